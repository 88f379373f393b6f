#pragma once

#include <cstdint>

// Windows system error numbers. The network client answers with these on every platform, so a
// message such as "ERROR: 85 - Net Connection Failed!" means the same thing everywhere.
namespace platform::error {

inline constexpr std::uint32_t Success = 0;
inline constexpr std::uint32_t FileNotFound = 2;
inline constexpr std::uint32_t PathNotFound = 3;
inline constexpr std::uint32_t AccessDenied = 5;
inline constexpr std::uint32_t InvalidHandle = 6;
inline constexpr std::uint32_t SharingViolation = 32;
inline constexpr std::uint32_t NotSupported = 50;
inline constexpr std::uint32_t BadNetPath = 53;
inline constexpr std::uint32_t BadNetName = 67;
inline constexpr std::uint32_t AlreadyAssigned = 85;
inline constexpr std::uint32_t InvalidParameter = 87;
inline constexpr std::uint32_t AlreadyExists = 183;
inline constexpr std::uint32_t MoreData = 234;
inline constexpr std::uint32_t NoMoreItems = 259;
inline constexpr std::uint32_t InvalidAddress = 487;
inline constexpr std::uint32_t BadDevice = 1200;
inline constexpr std::uint32_t NoNetOrBadPath = 1203;
inline constexpr std::uint32_t NotContainer = 1207;
inline constexpr std::uint32_t ExtendedError = 1208;
inline constexpr std::uint32_t NoNetwork = 1222;
inline constexpr std::uint32_t LogonFailure = 1326;
inline constexpr std::uint32_t NotConnected = 2250;
inline constexpr std::uint32_t DeviceInUse = 2404;

} // namespace platform::error
