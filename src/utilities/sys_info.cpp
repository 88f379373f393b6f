/*
 * Finds the system-information program through the registry and starts it. StartSysInfo asks
 * GetKeyValue for the program's full path first, and only if that read fails for a folder, to
 * which msinfoProgramIn adds the file name. A read that throws ends the search, and every failure
 * meets in one flag that decides on the message.
 */
#include "utilities/sys_info.h"

#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/shell.h"

#include <QString>
#include <vector>

namespace utilities {
namespace {

constexpr std::uint32_t BufferSize = 1024;

const char* const ToolKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
const char* const ToolValue = "PATH";
const char* const FolderKey = "SOFTWARE\\Microsoft\\Shared Tools Location";
const char* const FolderValue = "MSINFO";
const char* const ToolFile = "MSINFO32.EXE";

// Closes the key on every way out, the raised failure included.
class KeyCloser {
public:
    KeyCloser(platform::Registry& registry, platform::Registry::Key key)
        : registry_(registry), key_(key) {}
    ~KeyCloser() { registry_.closeKey(key_); }
    KeyCloser(const KeyCloser&) = delete;
    KeyCloser& operator=(const KeyCloser&) = delete;

private:
    platform::Registry& registry_;
    platform::Registry::Key key_;
};

} // namespace

bool GetKeyValue(platform::Registry& registry, platform::Registry::Key KeyRoot,
                 const std::string& KeyName, const std::string& SubKeyRef, std::string& KeyVal) {
    platform::Registry::Key key = 0;
    if (registry.openKey(KeyRoot, KeyName, platform::reg::KEY_QUERY_VALUE, key) != 0) {
        KeyVal.clear();
        return false;
    }
    // Declared right after the key is opened, so the returns and the throw below all close it.
    KeyCloser closer(registry, key);

    std::vector<std::uint8_t> buffer(BufferSize);
    std::uint32_t type = 0;
    std::uint32_t count = 0;
    // A count above the buffer size is refused here, which keeps the index of the last byte below
    // in range.
    if (registry.queryValue(key, SubKeyRef, type, buffer, count) != 0 || count > buffer.size()) {
        KeyVal.clear();
        return false;
    }
    if (count == 0)
        throw EmptyRegistryValue("the registry value " + SubKeyRef + " holds no data");

    // The count is at least 1 here, so the last byte exists. Only text uses the shortened length:
    // "AB" stored as 41 42 00 has count 3 and length 2.
    std::size_t length = count;
    if (buffer[length - 1] == 0)
        --length;

    if (type == platform::reg::REG_SZ) {
        KeyVal.assign(reinterpret_cast<const char*>(buffer.data()), length);
    } else if (type == platform::reg::REG_DWORD) {
        // The number lies in the first four bytes of what was read (a high zero byte is data,
        // not a terminator); shorter data counts the missing bytes as zero.
        std::uint32_t number = 0;
        // Lowest byte first: 10 01 00 00 gives 16 + 256 = 272, stored as "272".
        for (std::size_t i = 0; i < 4 && i < count; ++i)
            number |= static_cast<std::uint32_t>(buffer[i]) << (8 * i);
        KeyVal = std::to_string(number);
    }
    return true;
}

std::string msinfoProgramIn(const std::string& folder) {
    // An empty folder takes the backslash too, since front() may not be called on an empty string.
    const char separator = (!folder.empty() && folder.front() == '/') ? '/' : '\\';
    return folder + separator + ToolFile;
}

void StartSysInfo(platform::Registry& registry, platform::Files& files, platform::Shell& shell,
                  platform::Dialogs& dialogs) {
    bool started = false;
    try {
        std::string p;
        if (GetKeyValue(registry, platform::reg::HKEY_LOCAL_MACHINE, ToolKey, ToolValue, p)) {
            // Once the first place yields a path, the second is not tried, even if this start
            // fails.
            started = shell.startProgram(p);
        } else if (GetKeyValue(registry, platform::reg::HKEY_LOCAL_MACHINE, FolderKey, FolderValue,
                               p)) {
            const std::string program = msinfoProgramIn(p);
            if (files.isNormalFile(program))
                started = shell.startProgram(program);
        }
    } catch (...) {
        started = false;
    }
    if (!started)
        dialogs.messageBox(QStringLiteral("System Information Is Unavailable At This Time"),
                           QStringLiteral("Varnel"), platform::MessageIcon::None);
}

} // namespace utilities
