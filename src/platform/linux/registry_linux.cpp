#include "platform/error_codes.h"
#include "platform/factories.h"

namespace platform {
namespace {

class LinuxRegistry final : public Registry {
public:
    std::int32_t openKey(Key, const std::string&, std::uint32_t, Key&) override {
        return error::FileNotFound;
    }
    std::int32_t queryValue(Key, const std::string&, std::uint32_t&, std::vector<std::uint8_t>&,
                            std::uint32_t&) override {
        return error::FileNotFound;
    }
    std::int32_t closeKey(Key) override { return 0; }
};

} // namespace

std::unique_ptr<Registry> makeRegistry() {
    return std::make_unique<LinuxRegistry>();
}

} // namespace platform
