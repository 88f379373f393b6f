// libFuzzer entry for the registry export-file reader: any bytes must parse without a crash,
// a sanitizer report or a hang, and the result must be a consistent tree.
#include "platform/linux/reg_file_parser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const platform::regfile::Store store = platform::regfile::parse(bytes);

    for (const auto& root : platform::regfile::rootNames())
        if (!store.find(root))
            __builtin_trap();
    for (const auto& [path, key] : store.keys) {
        // Every key hangs below a parent that exists, and no path has an empty component.
        const std::size_t cut = path.rfind('\\');
        if (cut != std::string::npos && !store.find(std::string_view(path).substr(0, cut)))
            __builtin_trap();
        if (path.empty() || path.back() == '\\' || path.find("\\\\") != std::string::npos)
            __builtin_trap();
        (void)key;
    }
    (void)platform::regfile::utf16leToUtf8(bytes);
    return 0;
}
