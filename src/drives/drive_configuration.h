#pragma once

#include "drives/drive_table.h"

namespace platform {
class Files;
class Dialogs;
} // namespace platform

namespace drives {

// The five drive-button configuration files: three lines each (button name, network path,
// local drive), CR LF, no quoting, in the platform's 8-bit encoding.
class DriveConfiguration {
public:
    DriveConfiguration(const DriveButtonTable& table, platform::Files& files,
                       platform::Dialogs& dialogs);

    void Load();  // the five files into the boxes, then the names into the captions
    void Save();  // Command14
    void Reset(); // Command11

private:
    DriveButtonTable table_;
    platform::Files& files_;
    platform::Dialogs& dialogs_;
};

} // namespace drives
