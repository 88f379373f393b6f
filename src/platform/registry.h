#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The names below are also macros of the Windows headers (winnt.h, winreg.h), which would turn
// these declarations into syntax errors. Include this header before <windows.h>; after
// <windows.h>, use the system's own macros in place of platform::reg.
#if defined(HKEY_LOCAL_MACHINE) || defined(KEY_QUERY_VALUE) || defined(REG_SZ)
#error "Include platform/registry.h before <windows.h>: its HKEY_*, KEY_*, REG_* macros clash"
#endif

namespace platform {

namespace reg {
inline constexpr std::uintptr_t HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr std::uintptr_t HKEY_CURRENT_USER = 0x80000001u;
inline constexpr std::uintptr_t HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr std::uintptr_t HKEY_USERS = 0x80000003u;
inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;
inline constexpr std::uint32_t REG_QWORD = 11;
} // namespace reg

// Read access to the machine's registry with the semantics of advapi32's RegOpenKeyExA,
// RegQueryValueExA and RegCloseKey. Results are Windows system error numbers.
class Registry {
public:
    using Key = std::uintptr_t;

    virtual ~Registry() = default;

    virtual std::int32_t openKey(Key root, const std::string& subKey, std::uint32_t access,
                                 Key& result) = 0;
    // buffer.size() is the room offered. On success byteCount is the number of bytes written;
    // when the data does not fit the result is 234 and byteCount the size needed.
    virtual std::int32_t queryValue(Key key, const std::string& valueName, std::uint32_t& type,
                                    std::vector<std::uint8_t>& buffer,
                                    std::uint32_t& byteCount) = 0;
    virtual std::int32_t closeKey(Key key) = 0;
};

} // namespace platform
