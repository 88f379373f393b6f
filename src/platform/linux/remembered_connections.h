#pragma once

#include <string>
#include <vector>

// Connections to restore at the user's next logon, kept in a small per-user text file:
// one connection per line, the local name (a drive "F:" or empty), a tab, the network path.
// No user names or passwords are ever stored.
namespace platform::remembered {

struct Connection {
    std::string localName;  // "F:", or empty for a connection without a drive
    std::string remoteName; // "\\host\share"
    bool operator==(const Connection&) const = default;
};

// $XDG_CONFIG_HOME/varnel/remembered-connections, or ~/.config/varnel/... (an unset or
// relative XDG_CONFIG_HOME is ignored).
std::string filePath();

std::vector<Connection> load();

// Each rewrites the whole file atomically; false when it cannot be written.
// Remembering a drive replaces what that drive was remembered as before.
bool remember(const Connection& connection);
// Forgets the drive of that name, or (for a network path) the connection without a drive.
bool forget(const std::string& name);

} // namespace platform::remembered
