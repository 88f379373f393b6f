// The discovery sources of Linux, first listed first. A new source is one file that defines its
// factory and one line here (its declaration and its entry in the list below).
#include "platform/portable/discovery.h"

namespace platform::discovery {

std::unique_ptr<Source> netbiosSource(); // netbios_source.cpp
std::unique_ptr<Source> wsdSource();     // portable/wsd_search.cpp
std::unique_ptr<Source> dnssdSource();   // dnssd_source.cpp

Sources platformSources() {
    Sources all;
    for (auto make : {netbiosSource, wsdSource, dnssdSource})
        all.push_back(make());
    return all;
}

} // namespace platform::discovery
