// libFuzzer entry for the exact text of a path: any bytes become a text that gives back the very
// same bytes, a text that holds no escaped byte is the bytes' UTF-8, and any text at all, read
// as UTF-16 from the same input, gives bytes that survive the same round trip.
#include "platform/exact_path.h"

#include <QString>
#include <QStringDecoder>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

bool escapedByte(char16_t unit) {
    return unit >= 0xDC80 && unit <= 0xDCFF;
}

void roundTrip(const std::string& bytes) {
    const QString text = platform::exactPathText(bytes);
    if (platform::exactPathBytes(text) != bytes)
        __builtin_trap();
    bool escapes = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (escapedByte(unit)) {
            escapes = true;
        } else if (QChar::isHighSurrogate(unit)) {
            // Only whole pairs come from UTF-8.
            if (i + 1 >= text.size() || !QChar::isLowSurrogate(text.at(i + 1).unicode()))
                __builtin_trap();
            ++i;
        } else if (QChar::isLowSurrogate(unit)) {
            __builtin_trap();
        }
    }
    // A path may begin with a byte order mark: it is kept, as every other character.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    if (!escapes && text != QString(utf8(QByteArrayView(bytes.data(), qsizetype(bytes.size())))))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    roundTrip(bytes);

    QString text;
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text += QChar(char16_t(data[i] | (data[i + 1] << 8)));
    roundTrip(platform::exactPathBytes(text));
    return 0;
}
