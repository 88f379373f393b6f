#pragma once

#include <chrono>
#include <string>

// What a copy tells the user when a file or folder cannot be made, in the same words on Linux
// and Windows (and whichever way a file reaches a share). A reason is the system's own text for
// its error code, without a final full stop.
namespace platform::copy_texts {

inline constexpr char fileNameNotValid[] = "The file name is not valid.";
inline constexpr char folderNameNotValid[] = "The folder name is not valid.";
inline constexpr char noLongerExists[] = "The file no longer exists.";
inline constexpr char notOrdinary[] = "Only ordinary files can be copied.";
inline constexpr char ontoItself[] = "The file cannot be copied onto itself.";
inline constexpr char folderInTheWay[] = "A folder of the same name is in the way.";
inline constexpr char readOnly[] = "The file at the destination is read-only.";
inline constexpr char noSpace[] = "There is not enough space on the destination drive.";
inline constexpr char givenUp[] = "The copy was given up.";

inline std::string couldNotCopy(const std::string& reason) {
    return "The file could not be copied: " + reason + ".";
}

inline std::string cannotRead(const std::string& reason) {
    return "The file cannot be read: " + reason + ".";
}

inline std::string cannotWriteFolder(const std::string& reason) {
    return "The destination folder cannot be written to: " + reason + ".";
}

inline std::string cannotReach(const std::string& reason) {
    return "The destination cannot be reached: " + reason + ".";
}

inline std::string alreadyExists(const std::string& name) {
    return "A folder or file named \"" + name + "\" already exists.";
}

inline std::string folderNotCreated(const std::string& reason) {
    return "The folder could not be created: " + reason + ".";
}

// A copy given up after stallLimit without progress, and every later file of it.
inline std::string notAnswering(std::chrono::milliseconds stallLimit) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(stallLimit).count();
    return "The drive did not answer for " + std::to_string(seconds) + " seconds.";
}

} // namespace platform::copy_texts
