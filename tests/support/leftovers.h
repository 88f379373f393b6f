#pragma once

#include <QString>

namespace testsupport {

// The template for a fixture's temporary folder: "TMP/varnel-KIND-PID-XXXXXX". The PID in the
// name tells the folders of runs that were killed before they could clean up (a test's time-out)
// from those of fixtures still running.
QString ownedFolderTemplate(const QString& kind);

// What killed runs of fixtures of `kind` left: for each such folder whose process has gone, ends
// the processes that name it (command line or environment), detaches the mounts below it and
// removes it. Call at the start of a fixture, before anything else of that kind is made.
void removeLeftovers(const QString& kind);

} // namespace testsupport
