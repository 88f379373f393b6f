// Re-attaches the remembered network connections at logon. Each one is tried once, quietly; one
// that fails (server off, share gone) is skipped and stays remembered for the next logon.
#include "platform/factories.h"
#include "platform/linux/remembered_connections.h"

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    const bool verbose = argc > 1 && std::strcmp(argv[1], "--verbose") == 0;
    // Each connect is bounded (the keyring look-up, the mount, the probe after a failure); this
    // bounds the whole run too, so nothing can keep a logon waiting for it. A password behind a
    // locked keyring is skipped (1326) rather than asked for.
    ::alarm(120);
    std::unique_ptr<platform::NetworkClient> network = platform::makeNetworkClient();
    int failed = 0;
    for (const platform::remembered::Connection& connection : platform::remembered::load()) {
        platform::NetResource resource;
        resource.dwScope = platform::net::RESOURCE_REMEMBERED;
        resource.dwType = platform::net::RESOURCETYPE_DISK;
        resource.dwDisplayType = platform::net::RESOURCEDISPLAYTYPE_SHARE;
        resource.dwUsage = platform::net::RESOURCEUSAGE_CONNECTABLE;
        resource.lpLocalName = connection.localName;
        resource.lpRemoteName = connection.remoteName;
        // Flags 0: the list is being replayed, not changed.
        const std::uint32_t code = network->addConnection(resource, std::string(), std::nullopt, 0);
        // 85: that drive is attached already (the program, or an earlier run, did it).
        if (code != 0 && code != 85)
            ++failed;
        if (verbose)
            std::printf("%s\t%s\t%u\n", connection.localName.c_str(), connection.remoteName.c_str(),
                        code);
    }
    return failed == 0 ? 0 : 1;
}
