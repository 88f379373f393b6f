#pragma once

#include <QString>
#include <string>

// A path's exact bytes held in a QString, for path arithmetic with QDir: bytes that do not form
// UTF-8 are kept as the code units U+DC80 to U+DCFF, so the text converts back to the very same
// bytes. Such a text is never shown: fromPath() of the bytes gives the text to show, with
// replacement marks. On Windows paths are always UTF-8 and nothing is escaped.
namespace platform {

QString exactPathText(const std::string& bytes);
std::string exactPathBytes(const QString& text);

} // namespace platform
