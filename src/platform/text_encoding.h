#pragma once

#include <QString>
#include <string>

// The one place where Qt text meets the platform's 8-bit encoding (UTF-8 on Linux, the ANSI
// code page on Windows) and the UTF-8 paths of the files service.
namespace platform {

// lossless is set to false when a character has no form in the 8-bit encoding.
std::string toPlatform8Bit(const QString& text, bool* lossless = nullptr);
QString fromPlatform8Bit(const std::string& bytes);

std::string toPath(const QString& path);
QString fromPath(const std::string& path);

} // namespace platform
