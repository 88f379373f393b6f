#pragma once

#include "drives/drive_table.h"

#include <QString>
#include <array>
#include <string>

namespace platform {
class Files;
class Dialogs;
} // namespace platform

namespace drives {

// The three texts of one configuration file, in the platform's 8-bit encoding.
using ConfigLines = std::array<std::string, 3>;

// The first three lines of a file's bytes. A line ends at CR LF (or a lone LF or CR, as left by
// an editor); a last line needs no line end; missing lines are empty; the rest is not read.
ConfigLines parseConfigFile(const std::string& bytes);
// Exactly three lines, each ended by CR LF, nothing else.
std::string formatConfigFile(const ConfigLines& lines);

// The five drive-button configuration files: three lines each (button name, network path,
// local drive), CR LF, no quoting, in the platform's 8-bit encoding. They live in the files
// service's configuration folder (the program's folder when it is writable).
//
// Text is read as UTF-8, and a file that is not UTF-8 as Windows-1252 (as files brought over
// from a Windows install are). Problems never cost data: a file that cannot be read (not an
// ordinary file, too large, not text, a line longer than its box takes) leaves its button's
// boxes empty and is named in one message at start-up; Save leaves such a file as it is until
// the user types into one of its boxes or clicks Reset. A file that cannot be written keeps its
// old content, the others are still written, and one message names each failure instead of
// "Configuration Saved".
class DriveConfiguration {
public:
    DriveConfiguration(const DriveButtonTable& table, platform::Files& files,
                       platform::Dialogs& dialogs);

    void Load();  // the five files into the boxes, then the names into the captions
    void Save();  // Command14
    void Reset(); // Command11

    // Where the file of button N (1 to 5) is read and written.
    std::string filePath(int button);

private:
    void copyNamesToCaptions();
    // The texts of one file's bytes, or why they cannot go into the boxes.
    QString readTexts(const std::string& bytes, const DriveButtonRow& row, QString texts[3]) const;
    // Why the button's texts cannot be written as a configuration file, or an empty text.
    QString whyNotStorable(const DriveButtonRow& row) const;

    DriveButtonTable table_;
    // Per button: its file is there but could not be read, and its boxes are unchanged since.
    std::array<bool, 5> keepFile_{};
    platform::Files& files_;
    platform::Dialogs& dialogs_;
};

} // namespace drives
