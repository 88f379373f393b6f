/*
 * Builds one implementation of each service through the factories and bundles references to them
 * in a Services record.
 */
#include "platform/services.h"

#include "platform/factories.h"
#include "platform/qt/factories.h"

namespace platform {

// services_ must stay the last member declared: its initializer dereferences the others.
RealServices::RealServices()
    : network_(makeNetworkClient()), files_(makeFiles()), registry_(makeRegistry()),
      shell_(makeShell()), settings_(makeSettings()), dialogs_(makeDialogs()),
      session_(makeSession()),
      services_(std::make_unique<Services>(
          Services{*network_, *files_, *registry_, *shell_, *settings_, *dialogs_, *session_})) {}

RealServices::~RealServices() = default;

} // namespace platform
