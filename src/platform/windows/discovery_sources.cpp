// The discovery sources of Windows besides the system's own NetBIOS enumeration, first listed
// first. A new source is one file that defines its factory and one line here.
#include "platform/portable/discovery.h"

namespace platform::discovery {

std::unique_ptr<Source> wsdSource();   // portable/wsd_search.cpp
std::unique_ptr<Source> dnssdSource(); // dnssd_source.cpp

Sources platformSources() {
    Sources all;
    for (auto make : {wsdSource, dnssdSource})
        all.push_back(make());
    return all;
}

} // namespace platform::discovery
