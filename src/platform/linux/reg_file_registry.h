#pragma once

#include "platform/linux/reg_file_parser.h"
#include "platform/registry.h"

#include <map>
#include <memory>
#include <mutex>

namespace platform {

// The machine's registry on Linux: a read-only store kept in one registry export file. The file
// is read afresh at every openKey of a root, so a store written while the program runs is seen
// at the next look-up; an open key keeps the contents it was opened with. A missing, unreadable
// or oversized file holds no keys below the roots. Names compare ignoring ASCII case.
class RegFileRegistry final : public Registry {
public:
    // Where the machine's store lives; written by the install step.
    static constexpr const char* SystemFile = "/etc/varnel/registry.reg";

    explicit RegFileRegistry(std::string path);

    std::int32_t openKey(Key root, const std::string& subKey, std::uint32_t access,
                         Key& result) override;
    std::int32_t queryValue(Key key, const std::string& valueName, std::uint32_t& type,
                            std::vector<std::uint8_t>& buffer, std::uint32_t& byteCount) override;
    std::int32_t closeKey(Key key) override;

private:
    struct OpenKey {
        std::shared_ptr<const regfile::Store> store;
        std::string path;
    };

    std::shared_ptr<const regfile::Store> load() const;

    std::string path_;
    std::mutex mutex_;
    std::map<Key, OpenKey> open_;
    Key nextHandle_ = 0x1000;
};

} // namespace platform
