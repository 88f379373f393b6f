#pragma once

#include "platform/dialogs.h"
#include "platform/session.h"

#include <memory>

// The services that Qt provides on every platform.
namespace platform {

std::unique_ptr<Dialogs> makeDialogs();
std::unique_ptr<Session> makeSession();

} // namespace platform
