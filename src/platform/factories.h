#pragma once

#include "platform/files.h"
#include "platform/network_client.h"
#include "platform/registry.h"
#include "platform/shell.h"

#include <memory>

// The operating-system adapters, one definition of each per platform (linux/ or windows/).
namespace platform {

std::unique_ptr<NetworkClient> makeNetworkClient();
std::unique_ptr<Files> makeFiles();
std::unique_ptr<Registry> makeRegistry();
std::unique_ptr<Shell> makeShell();

} // namespace platform
