// NetBIOS browsing as a discovery source: the workgroup's browse list, through libsmbclient.
#include "platform/linux/smb_listing.h"
#include "platform/portable/discovery.h"
#include "platform/portable/wsd_discovery.h"

namespace platform::discovery {

namespace {

class NetbiosSource final : public Source {
public:
    // The browse list comes in one piece; libsmbclient's own timeout bounds it.
    void find(const std::string& group, std::chrono::milliseconds, const Found& found) override {
        std::vector<NetResource> records;
        if (smb_listing::list(smb_listing::Target::Workgroup, group, records) != 0)
            return;
        for (const NetResource& r : records) {
            if (!(r.dwUsage & net::RESOURCEUSAGE_CONTAINER) || !r.lpRemoteName ||
                r.lpRemoteName->size() <= 2)
                continue;
            const std::string name = r.lpRemoteName->substr(2);
            if (wsd::validHostName(name))
                found({name, std::string()});
        }
    }
};

} // namespace

std::unique_ptr<Source> netbiosSource() {
    return std::make_unique<NetbiosSource>();
}

} // namespace platform::discovery
