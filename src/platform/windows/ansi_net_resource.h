#pragma once

#include "platform/network_client.h"

#include <windows.h>
#include <winnetwk.h>

namespace platform::windows_net {

// A present text as its characters, an absent one as a null pointer.
inline const char* textOrNull(const std::optional<std::string>& text) {
    return text ? text->c_str() : nullptr;
}

// The ANSI NETRESOURCEA form of a record. It keeps its own copy of the texts, because the
// system's record holds non-const pointers.
class AnsiNetResource {
public:
    explicit AnsiNetResource(const NetResource& resource) : texts_(resource) {
        record_.dwScope = texts_.dwScope;
        record_.dwType = texts_.dwType;
        record_.dwDisplayType = texts_.dwDisplayType;
        record_.dwUsage = texts_.dwUsage;
        record_.lpLocalName = pointer(texts_.lpLocalName);
        record_.lpRemoteName = pointer(texts_.lpRemoteName);
        record_.lpComment = pointer(texts_.lpComment);
        record_.lpProvider = pointer(texts_.lpProvider);
    }
    AnsiNetResource(const AnsiNetResource&) = delete;
    AnsiNetResource& operator=(const AnsiNetResource&) = delete;

    NETRESOURCEA* get() { return &record_; }

private:
    static char* pointer(std::optional<std::string>& text) { return text ? text->data() : nullptr; }

    NetResource texts_;
    NETRESOURCEA record_{};
};

} // namespace platform::windows_net
