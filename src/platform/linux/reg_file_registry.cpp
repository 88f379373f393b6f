#include "platform/linux/reg_file_registry.h"

#include "platform/error_codes.h"
#include "platform/linux/files_io.h"

#include <optional>

namespace platform {
namespace {

constexpr std::int32_t InvalidHandle = error::InvalidHandle;
// A store is a handful of lines; anything this large is not one.
constexpr std::size_t MaxFileSize = 16 * 1024 * 1024;
// The read rights (KEY_READ, KEY_EXECUTE) and the 32/64-bit view flags; a read-only store
// refuses everything else as Windows refuses an ordinary user write access to the machine's keys.
constexpr std::uint32_t AllowedAccess = 0x00020019u | 0x0100u | 0x0200u;

const char* rootName(Registry::Key root) {
    switch (root) {
    case reg::HKEY_CLASSES_ROOT:
        return "HKEY_CLASSES_ROOT";
    case reg::HKEY_CURRENT_USER:
        return "HKEY_CURRENT_USER";
    case reg::HKEY_LOCAL_MACHINE:
        return "HKEY_LOCAL_MACHINE";
    case reg::HKEY_USERS:
        return "HKEY_USERS";
    case 0x80000005u:
        return "HKEY_CURRENT_CONFIG";
    default:
        return nullptr;
    }
}

} // namespace

RegFileRegistry::RegFileRegistry(std::string path) : path_(std::move(path)) {}

std::shared_ptr<const regfile::Store> RegFileRegistry::load() const {
    // Through the stored-file reader: a named pipe or device put in the store's place is
    // refused without being opened, and the cap counts the bytes read, not a claimed size.
    const std::optional<std::string> bytes = linux_fs::readFile(path_, nullptr, MaxFileSize);
    return std::make_shared<const regfile::Store>(regfile::parse(bytes.value_or(std::string())));
}

std::int32_t RegFileRegistry::openKey(Key root, const std::string& subKey, std::uint32_t access,
                                      Key& result) {
    if ((access & ~AllowedAccess) != 0)
        return static_cast<std::int32_t>(error::AccessDenied);

    std::shared_ptr<const regfile::Store> store;
    std::string base;
    if (const char* name = rootName(root)) {
        store = load();
        base = name;
    } else {
        std::lock_guard lock(mutex_);
        auto it = open_.find(root);
        if (it == open_.end())
            return InvalidHandle;
        store = it->second.store;
        base = it->second.path;
    }

    std::string path = base;
    if (!subKey.empty())
        path += '\\' + subKey;
    auto found = store->keys.find(path);
    if (found == store->keys.end())
        return static_cast<std::int32_t>(error::FileNotFound);

    std::lock_guard lock(mutex_);
    result = nextHandle_;
    nextHandle_ += 4;
    open_.emplace(result, OpenKey{store, found->first});
    return 0;
}

std::int32_t RegFileRegistry::queryValue(Key key, const std::string& valueName, std::uint32_t& type,
                                         std::vector<std::uint8_t>& buffer,
                                         std::uint32_t& byteCount) {
    std::shared_ptr<const regfile::Store> store;
    std::string path;
    {
        std::lock_guard lock(mutex_);
        auto it = open_.find(key);
        if (it == open_.end())
            return InvalidHandle;
        store = it->second.store;
        path = it->second.path;
    }
    const regfile::Key* found = store->find(path);
    if (!found)
        return static_cast<std::int32_t>(error::FileNotFound);
    auto value = found->values.find(valueName);
    if (value == found->values.end())
        return static_cast<std::int32_t>(error::FileNotFound);

    const auto& data = value->second.data;
    type = value->second.type;
    byteCount = static_cast<std::uint32_t>(data.size());
    if (data.size() > buffer.size())
        return static_cast<std::int32_t>(error::MoreData);
    std::copy(data.begin(), data.end(), buffer.begin());
    return 0;
}

std::int32_t RegFileRegistry::closeKey(Key key) {
    if (rootName(key))
        return 0;
    std::lock_guard lock(mutex_);
    return open_.erase(key) ? 0 : InvalidHandle;
}

} // namespace platform
