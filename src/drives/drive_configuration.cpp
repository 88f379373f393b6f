#include "drives/drive_configuration.h"

namespace drives {

DriveConfiguration::DriveConfiguration(const DriveButtonTable& table, platform::Files& files,
                                       platform::Dialogs& dialogs)
    : table_(table), files_(files), dialogs_(dialogs) {}

void DriveConfiguration::Load() {}
void DriveConfiguration::Save() {}
void DriveConfiguration::Reset() {}

} // namespace drives
