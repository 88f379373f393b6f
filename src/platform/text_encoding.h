#pragma once

#include <QString>
#include <string>

// The one place where Qt text meets the platform's 8-bit encoding (UTF-8 on Linux, the ANSI
// code page on Windows) and the UTF-8 paths of the files service.
namespace platform {

// lossless is set to false when a character has no form in the 8-bit encoding (it would be
// replaced by another one).
std::string toPlatform8Bit(const QString& text, bool* lossless = nullptr);
// valid is set to false when the bytes are not text in the 8-bit encoding (they are decoded
// with replacement characters then).
QString fromPlatform8Bit(const std::string& bytes, bool* valid = nullptr);

// The text of a stored file: UTF-8 when the bytes are UTF-8, otherwise Windows-1252, the code
// page of files brought over from a Windows install (on Windows the ANSI code page then).
QString fromStoredText(const std::string& bytes);
// Windows-1252 on every platform; its five unassigned bytes become the C1 controls of the
// same number, as Windows reads them.
QString fromWindows1252(const std::string& bytes);

// The first character of text that the 8-bit encoding cannot hold, or an empty text.
QString firstUnencodableCharacter(const QString& text);

std::string toPath(const QString& path);
QString fromPath(const std::string& path);

} // namespace platform
