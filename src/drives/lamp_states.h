#pragma once

#include "drives/drive_table.h"

namespace platform {
class Settings;
}

namespace drives {

// The lamps' states kept between runs, under MyApp, Controls, Shape1 to Shape10 ("True" for a
// lamp shown). Absent or unknown values show every button as not connected.
void restoreLampStates(const DriveButtonTable& table, platform::Settings& settings);
// False when a state could not be stored.
bool storeLampStates(const DriveButtonTable& table, platform::Settings& settings);

} // namespace drives
