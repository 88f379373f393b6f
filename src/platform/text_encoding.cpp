#include "platform/text_encoding.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {

#ifdef _WIN32
std::string toPlatform8Bit(const QString& text, bool* lossless) {
    const std::wstring wide = text.toStdWString();
    if (lossless)
        *lossless = true;
    if (wide.empty())
        return {};
    BOOL usedDefault = FALSE;
    const int size = WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), nullptr, 0,
                                         nullptr, &usedDefault);
    std::string bytes(size_t(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), bytes.data(), size, nullptr,
                        &usedDefault);
    if (lossless)
        *lossless = !usedDefault;
    return bytes;
}

QString fromPlatform8Bit(const std::string& bytes) {
    if (bytes.empty())
        return {};
    const int size = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring wide(size_t(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), wide.data(), size);
    return QString::fromStdWString(wide);
}
#else
std::string toPlatform8Bit(const QString& text, bool* lossless) {
    if (lossless)
        *lossless = true;
    return text.toStdString();
}

QString fromPlatform8Bit(const std::string& bytes) {
    return QString::fromStdString(bytes);
}
#endif

std::string toPath(const QString& path) {
    return path.toStdString();
}

QString fromPath(const std::string& path) {
    return QString::fromStdString(path);
}

} // namespace platform
