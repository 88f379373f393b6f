#include "platform/text_encoding.h"

#include <QStringDecoder>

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
    // Without WC_NO_BEST_FIT_CHARS a character such as U+0101 silently becomes "a" and is not
    // reported as replaced. UTF-8 as the ANSI code page accepts neither flag nor usedDefault.
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultPointer = utf8 ? nullptr : &usedDefault;
    const int size = WideCharToMultiByte(CP_ACP, flags, wide.data(), int(wide.size()), nullptr, 0,
                                         nullptr, usedDefaultPointer);
    std::string bytes(size_t(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_ACP, flags, wide.data(), int(wide.size()), bytes.data(), size,
                            nullptr, usedDefaultPointer);
    }
    if (lossless)
        *lossless = size > 0 && !usedDefault && (!utf8 || fromPlatform8Bit(bytes) == text);
    return bytes;
}

QString fromPlatform8Bit(const std::string& bytes, bool* valid) {
    if (valid)
        *valid = true;
    if (bytes.empty())
        return {};
    int size = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()),
                                   nullptr, 0);
    DWORD flags = MB_ERR_INVALID_CHARS;
    if (size <= 0) {
        if (valid)
            *valid = false;
        flags = 0;
        size = MultiByteToWideChar(CP_ACP, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    }
    std::wstring wide(size_t(size > 0 ? size : 0), L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_ACP, flags, bytes.data(), int(bytes.size()), wide.data(), size);
    return QString::fromStdWString(wide);
}
#else
std::string toPlatform8Bit(const QString& text, bool* lossless) {
    const QByteArray bytes = text.toUtf8();
    // Every character has a UTF-8 form; only a broken UTF-16 text (a lone surrogate) does not.
    if (lossless)
        *lossless = QString::fromUtf8(bytes) == text;
    return bytes.toStdString();
}

QString fromPlatform8Bit(const std::string& bytes, bool* valid) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (valid)
        *valid = !decoder.hasError();
    return text;
}
#endif

QString firstUnencodableCharacter(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        bool lossless = true;
        toPlatform8Bit(character, &lossless);
        if (!lossless)
            return character;
        i += length - 1;
    }
    return {};
}

std::string toPath(const QString& path) {
    return path.toStdString();
}

QString fromPath(const std::string& path) {
    return QString::fromStdString(path);
}

} // namespace platform
