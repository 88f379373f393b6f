#include "platform/factories.h"

namespace platform {
namespace {

class LinuxShell final : public Shell {
public:
    std::intptr_t openLink(std::uintptr_t, const std::string&, const std::string&) override {
        return 0;
    }
    bool startProgram(const std::string&) override { return false; }
};

} // namespace

std::unique_ptr<Shell> makeShell() {
    return std::make_unique<LinuxShell>();
}

} // namespace platform
