// libFuzzer entry for the settings file's text: any bytes must read and rewrite without a
// crash, a sanitizer report or a hang; a value set is the value read back, and setting it
// again changes nothing.
#include "platform/linux/ini_text.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    namespace ini = platform::ini_text;
    (void)ini::value(text, "Controls", "Shape1");
    const std::string once = ini::withValue(text, "Controls", "Shape1", "True");
    if (ini::value(once, "Controls", "Shape1") != std::optional<std::string>("True"))
        __builtin_trap();
    if (ini::withValue(once, "Controls", "Shape1", "True") != once)
        __builtin_trap();
    return 0;
}
