// libFuzzer target for the parsers of name look-up and SMB identity replies: no input may crash
// them or read out of bounds, and what they accept must pass their own checks. The first byte
// picks the parser; the rest is the reply.
#include "platform/portable/name_query.h"
#include "platform/portable/smb_identity.h"
#include "platform/portable/wsd_discovery.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::uint8_t which = data[0];
    ++data;
    --size;
    namespace names = platform::names;
    namespace smb = platform::smb_identity;
    if (which % 2 == 0) {
        names::Address from = names::Address::v4(0x0c004d0a); // 10.77.0.12
        std::vector<names::Link> links = {{3, names::Address::v4(0x64004d0a), 24}};
        names::Lookup lookup("VNLLM", links, 0x4242);
        const auto found =
            lookup.datagram(which & 2 ? names::Protocol::Mdns : names::Protocol::Llmnr, data, size,
                            from, which & 2 ? 5353 : 5355);
        if (found && !(*found == from))
            std::abort();
    } else {
        // The same bytes answer every step, as far as they get.
        smb::Exchange exchange("10.77.0.11");
        exchange.start();
        for (int step = 0; step < 8 && !exchange.reply(data, size).empty(); ++step) {
        }
        if (const auto identity = exchange.identity())
            if (!platform::wsd::validHostName(identity->computer))
                std::abort();
    }
    return 0;
}
