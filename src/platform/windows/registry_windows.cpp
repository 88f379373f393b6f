#include "platform/factories.h"

// windows.h defines the root names as macros, so take our numbers for them before it is read.
namespace {
constexpr platform::Registry::Key ClassesRoot = platform::reg::HKEY_CLASSES_ROOT;
constexpr platform::Registry::Key CurrentUser = platform::reg::HKEY_CURRENT_USER;
constexpr platform::Registry::Key LocalMachine = platform::reg::HKEY_LOCAL_MACHINE;
constexpr platform::Registry::Key Users = platform::reg::HKEY_USERS;
} // namespace

#include <windows.h>

namespace platform {
namespace {

// The predefined roots are sign-extended handles on 64-bit Windows; map our numbers onto the
// system's own values rather than casting them.
HKEY toHandle(Registry::Key key) {
    switch (key) {
    case ClassesRoot:
        return HKEY_CLASSES_ROOT;
    case CurrentUser:
        return HKEY_CURRENT_USER;
    case LocalMachine:
        return HKEY_LOCAL_MACHINE;
    case Users:
        return HKEY_USERS;
    default:
        return reinterpret_cast<HKEY>(key);
    }
}

class WindowsRegistry final : public Registry {
public:
    std::int32_t openKey(Key root, const std::string& subKey, std::uint32_t access,
                         Key& result) override {
        HKEY opened = nullptr;
        LONG rc = ::RegOpenKeyExA(toHandle(root), subKey.c_str(), 0, access, &opened);
        if (rc == ERROR_SUCCESS)
            result = reinterpret_cast<Key>(opened);
        return rc;
    }

    std::int32_t queryValue(Key key, const std::string& valueName, std::uint32_t& type,
                            std::vector<std::uint8_t>& buffer, std::uint32_t& byteCount) override {
        // With no buffer at all the call would only report the size and succeed; an empty
        // buffer must still answer "more data" for a value that has some.
        BYTE none = 0;
        BYTE* data = buffer.empty() ? &none : buffer.data();
        DWORD size = static_cast<DWORD>(buffer.size());
        DWORD valueType = 0;
        LONG rc =
            ::RegQueryValueExA(toHandle(key), valueName.c_str(), nullptr, &valueType, data, &size);
        type = valueType;
        byteCount = size;
        return rc;
    }

    std::int32_t closeKey(Key key) override { return ::RegCloseKey(toHandle(key)); }
};

} // namespace

std::unique_ptr<Registry> makeRegistry() {
    return std::make_unique<WindowsRegistry>();
}

} // namespace platform
