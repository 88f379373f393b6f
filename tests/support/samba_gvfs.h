#pragma once

#include "platform/network_client.h"
#include "support/gvfs_session.h"
#include "support/samba_server.h"

#include <QString>

namespace testsupport {

// What a test against a real share starts first: the private smbd on 127.0.0.1:445 and a GVfs
// session of its own, in that order. Both end when the fixture goes.
class SambaGvfs {
public:
    SambaGvfs() = default;
    // A server of one guest share on 127.0.0.1:port (SambaServer's second form).
    SambaGvfs(int port, const QString& share) : samba(port, share) {}

    // False with the reason ("no Samba server: ...", "no GVfs session: ...") when either cannot
    // run here; the test skips with it.
    bool start(QString* why);
    // The session first, then the server.
    void stop();

    // Disconnects every drive GVfs shows as mapped and forgets the remembered connections, so
    // that the next case starts with none.
    static void disconnectAll(platform::NetworkClient& network);

    SambaServer samba;
    GvfsSession session;
};

} // namespace testsupport
