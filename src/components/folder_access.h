#pragma once

#include <QString>

// Empty when the folder can be listed, else the system's reason ("Permission denied", ...).
// Listing is the test because a folder can look readable and still fail, as a mapped drive
// whose share has gone does.
QString unreadableReason(const QString& folder);
