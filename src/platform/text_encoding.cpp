/*
 * Converts between QString and byte strings and reports loss on request. On Windows the system's
 * code page calls do the work and tell of replaced or invalid characters, with a round trip in
 * place of the replacement report when the code page is UTF-8; elsewhere the encoding is UTF-8,
 * checked by a round trip or by the decoder's error state. fromStoredText tries strict UTF-8
 * before a one-byte code page, and firstUnencodableCharacter probes toPlatform8Bit one character
 * at a time.
 */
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
    // This first call only measures. The length is passed explicitly, so embedded nulls are
    // converted too and no terminator is counted.
    const int size = WideCharToMultiByte(CP_ACP, flags, wide.data(), int(wide.size()), nullptr, 0,
                                         nullptr, usedDefaultPointer);
    std::string bytes(size_t(size > 0 ? size : 0), '\0');
    if (size > 0) {
        WideCharToMultiByte(CP_ACP, flags, wide.data(), int(wide.size()), bytes.data(), size,
                            nullptr, usedDefaultPointer);
    }
    // A failed conversion (size 0) returns empty bytes and counts as lossy. With UTF-8,
    // usedDefault stays FALSE, so decoding the bytes again is what reveals a lone surrogate.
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
        // The strict attempt failed, so measure again leniently; the conversion below must use the
        // same flags, or it would fail on the same bytes.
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
    // Stateless makes a sequence cut off at the end an error instead of holding it back for a next
    // call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    if (valid)
        *valid = !decoder.hasError();
    return text;
}
#endif

QString fromWindows1252(const std::string& bytes) {
    // 0x80 to 0x9F; the rest is ISO 8859-1.
    static constexpr char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString text;
    text.reserve(qsizetype(bytes.size()));
    for (const char byte : bytes) {
        // char may be signed: without the cast, bytes from 0x80 up could be negative and miss the
        // table range.
        const auto value = static_cast<unsigned char>(byte);
        // Byte 0x80 takes high[0], U+20AC (the euro sign); byte 0xE9 lies outside the table and
        // becomes U+00E9.
        text += QChar(value >= 0x80 && value < 0xA0 ? high[value - 0x80] : char16_t(value));
    }
    return text;
}

QString fromStoredText(const std::string& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    // Plain ASCII passes here unchanged. A lone 0xE9 is not valid UTF-8, so the whole text is
    // decoded again below, not just that byte.
    if (!utf8.hasError())
        return text;
#ifdef _WIN32
    return fromPlatform8Bit(bytes);
#else
    return fromWindows1252(bytes);
#endif
}

QString firstUnencodableCharacter(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is tested as one character, since either half alone would be reported
        // as lossy.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, length);
        bool lossless = true;
        toPlatform8Bit(character, &lossless);
        if (!lossless)
            return character;
        // Together with the loop's own increment this steps over both halves of a pair.
        i += length - 1;
    }
    return {};
}

// UTF-8 on every platform, unlike toPlatform8Bit, which follows the ANSI code page on Windows.
std::string toPath(const QString& path) {
    return path.toStdString();
}

QString fromPath(const std::string& path) {
    return QString::fromStdString(path);
}

} // namespace platform
