#pragma once

#include <string>

// The desktop keyring's network passwords for SMB servers, as GVfs reads and writes them
// (libsecret, schema org.gnome.keyring.NetworkPassword: user, domain, server, protocol "smb").
// gvfsd-smb looks there before it asks for a password, so an entry made here is what a connect
// uses. Every call is bounded by timeoutMs and never prompts: a locked keyring is reported,
// not unlocked. Server names are matched in any case, as GVfs matches them.
namespace platform::keyring {

enum class Status {
    Done,      // stored, removed, or an unlocked entry was found
    NotFound,  // no entry for the server
    Locked,    // the entries for the server, or the keyring to store in, are locked
    NoService, // no desktop keyring (Secret Service) on the session bus
    TimedOut,  // the keyring did not answer in time
    Failed,
};

// Stores the password for user (and domain, when not empty) at server, replacing an entry for
// the same user.
Status store(const std::string& server, const std::string& user, const std::string& domain,
             const std::string& password, int timeoutMs = 10000);

// Removes every SMB password stored for server; removed counts them.
Status forget(const std::string& server, int& removed, int timeoutMs = 10000);

// Whether a password for server can be read without unlocking anything: Done when an unlocked
// entry exists, Locked when the only entries are behind a locked keyring.
Status find(const std::string& server, int timeoutMs = 2000);

// A password stored for a server, with the user and domain it goes with.
struct Stored {
    std::string user;
    std::string domain;
    std::string password;
};

// The first unlocked password stored for server (and user, when not empty), as gvfsd-smb looks
// it up, with the user and domain it goes with: Done when one was found, Locked when the only
// entries are behind a locked keyring. Never unlocks anything.
Status lookup(const std::string& server, const std::string& user, Stored& found,
              int timeoutMs = 2000);

// A short English description for the terminal.
const char* describe(Status status);

} // namespace platform::keyring
