// The Avahi client library is loaded on first use instead of at program start: only a listing
// of the network looks for DNS-SD announcements. This file defines the Avahi functions the
// program calls (see lazy_library.h); libavahi-client brings libavahi-common, whose functions
// are found through it. Without the library avahi_simple_poll_new returns null, and the
// listing goes on with its other sources, as it does without avahi-daemon.

#include "platform/linux/lazy_library.h"

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/simple-watch.h>

namespace {

constinit LazyLibrary avahi("libavahi-client.so.3");

} // namespace

AvahiSimplePoll* avahi_simple_poll_new(void) {
    VARNEL_FORWARD(avahi, avahi_simple_poll_new, nullptr, );
}

void avahi_simple_poll_free(AvahiSimplePoll* s) {
    VARNEL_FORWARD(avahi, avahi_simple_poll_free, , s);
}

const AvahiPoll* avahi_simple_poll_get(AvahiSimplePoll* s) {
    VARNEL_FORWARD(avahi, avahi_simple_poll_get, nullptr, s);
}

int avahi_simple_poll_iterate(AvahiSimplePoll* s, int sleep_time) {
    VARNEL_FORWARD(avahi, avahi_simple_poll_iterate, -1, s, sleep_time);
}

AvahiClient* avahi_client_new(const AvahiPoll* poll_api, AvahiClientFlags flags,
                              AvahiClientCallback callback, void* userdata, int* error) {
    VARNEL_FORWARD(avahi, avahi_client_new, nullptr, poll_api, flags, callback, userdata, error);
}

void avahi_client_free(AvahiClient* client) {
    VARNEL_FORWARD(avahi, avahi_client_free, , client);
}

AvahiServiceBrowser* avahi_service_browser_new(AvahiClient* client, AvahiIfIndex interface,
                                               AvahiProtocol protocol, const char* type,
                                               const char* domain, AvahiLookupFlags flags,
                                               AvahiServiceBrowserCallback callback,
                                               void* userdata) {
    VARNEL_FORWARD(avahi, avahi_service_browser_new, nullptr, client, interface, protocol, type,
                   domain, flags, callback, userdata);
}

AvahiServiceResolver* avahi_service_resolver_new(AvahiClient* client, AvahiIfIndex interface,
                                                 AvahiProtocol protocol, const char* name,
                                                 const char* type, const char* domain,
                                                 AvahiProtocol aprotocol, AvahiLookupFlags flags,
                                                 AvahiServiceResolverCallback callback,
                                                 void* userdata) {
    VARNEL_FORWARD(avahi, avahi_service_resolver_new, nullptr, client, interface, protocol, name,
                   type, domain, aprotocol, flags, callback, userdata);
}

int avahi_service_resolver_free(AvahiServiceResolver* r) {
    VARNEL_FORWARD(avahi, avahi_service_resolver_free, -1, r);
}

char* avahi_address_snprint(char* ret_s, size_t length, const AvahiAddress* a) {
    VARNEL_FORWARD(avahi, avahi_address_snprint, nullptr, ret_s, length, a);
}
