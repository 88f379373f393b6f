// Kept apart from <windows.h>, whose HKEY_LOCAL_MACHINE macro hides the adapter's constant.
#include "platform/registry.h"

namespace wintest {

platform::Registry::Key machineRoot() {
    return platform::reg::HKEY_LOCAL_MACHINE;
}

} // namespace wintest
