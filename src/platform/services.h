#pragma once

#include "platform/dialogs.h"
#include "platform/files.h"
#include "platform/network_client.h"
#include "platform/registry.h"
#include "platform/session.h"
#include "platform/settings.h"
#include "platform/shell.h"

#include <memory>

namespace platform {

// Every way the program reaches the outside world. Form1 is handed one of these and passes
// each subsystem what it needs; a test builds its own with fakes where it wants them.
struct Services {
    NetworkClient& network;
    Files& files;
    Registry& registry;
    Shell& shell;
    Settings& settings;
    Dialogs& dialogs;
    Session& session;
};

// The real services of this operating system, owned by the returned object.
class RealServices {
public:
    RealServices();
    ~RealServices();
    RealServices(const RealServices&) = delete;
    RealServices& operator=(const RealServices&) = delete;

    Services& services() { return *services_; }

private:
    std::unique_ptr<NetworkClient> network_;
    std::unique_ptr<Files> files_;
    std::unique_ptr<Registry> registry_;
    std::unique_ptr<Shell> shell_;
    std::unique_ptr<Settings> settings_;
    std::unique_ptr<Dialogs> dialogs_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<Services> services_;
};

} // namespace platform
