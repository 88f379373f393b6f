// libFuzzer entry for the HTTP answers of device metadata: any bytes must give a body or
// nothing without a crash, a sanitizer report or a hang; the body is never longer than the
// answer, and an answer said to be complete reads the same however many bytes follow it (the
// reader stops there).
#include "platform/portable/wsd_discovery.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace wsd = platform::wsd;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string response(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> body = wsd::httpBody(response);
    if (body && body->size() > response.size())
        __builtin_trap();
    if (wsd::httpComplete(response)) {
        if (!body)
            __builtin_trap();
        for (const char* more : {"\r\n0\r\n\r\n", "<more/>", "5\r\nabcde\r\n0\r\n\r\n"})
            if (wsd::httpBody(response + more) != body)
                __builtin_trap();
    }
    return 0;
}
