#pragma once

#include "platform/registry.h"

#include <stdexcept>
#include <string>

namespace platform {
class Dialogs;
class Files;
class Shell;
} // namespace platform

namespace utilities {

// The failure GetKeyValue raises for a value that exists but holds no data at all.
class EmptyRegistryValue : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the value SubKeyRef of the key KeyName below KeyRoot into KeyVal (8-bit text).
// REG_SZ data becomes the text (one trailing zero byte dropped), REG_DWORD the number in
// decimal; any other type leaves KeyVal as it was. False, with KeyVal emptied, when the key
// cannot be opened or the value cannot be read into 1024 bytes. Throws EmptyRegistryValue for
// a value with no data.
bool GetKeyValue(platform::Registry& registry, platform::Registry::Key KeyRoot,
                 const std::string& KeyName, const std::string& SubKeyRef, std::string& KeyVal);

// Finds the system-information tool through the two registry places and starts it; every way
// this can fail ends in the one message "System Information Is Unavailable At This Time".
void StartSysInfo(platform::Registry& registry, platform::Files& files, platform::Shell& shell,
                  platform::Dialogs& dialogs);

// Where the tool's program file lies when the second place names its folder. A folder written
// as a POSIX path (starting with "/") is joined with "/", any other with "\".
std::string msinfoProgramIn(const std::string& folder);

} // namespace utilities
