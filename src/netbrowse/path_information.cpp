#include "netbrowse/path_information.h"

namespace netbrowse {

PathInformation::PathInformation(platform::NetworkClient& network, platform::Dialogs& dialogs,
                                 QObject* parent)
    : QObject(parent), network_(network), dialogs_(dialogs) {}

PathInformation::~PathInformation() = default;

void PathInformation::Open() {}

bool PathInformation::isOpen() const {
    return false;
}

} // namespace netbrowse
