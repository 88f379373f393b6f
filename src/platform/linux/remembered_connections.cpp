/*
 * Keeps the remembered connections in a text file that is read again on every call, so no state is
 * held between calls. remember and forget both fetch the list through readList, change it in
 * memory and pass it to save. A rewrite holds only the entries that parsed, under a fresh header.
 */
#include "platform/linux/remembered_connections.h"

#include "platform/linux/files_io.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace platform::remembered {
namespace {

constexpr const char* header = "# Varnel: network connections restored at logon\n";

bool save(const std::vector<Connection>& connections) {
    const fs::path path = filePath();
    std::error_code failure;
    // The error code is tested, not the return value, which is false when the folder already
    // exists.
    fs::create_directories(path.parent_path(), failure);
    if (failure)
        return false;
    std::ostringstream text;
    text << header;
    for (const Connection& connection : connections)
        text << connection.localName << '\t' << connection.remoteName << '\n';
    // Replaced as a whole, so a crash leaves the old or the new list; a link is kept.
    return linux_fs::writeFileAtomically(path.string(), text.str()).ok;
}

// The list; nothing when the file is there but cannot be read (a named pipe, a device, too
// large), which is then never replaced.
std::optional<std::vector<Connection>> readList() {
    const std::string path = filePath();
    const std::optional<std::string> bytes = linux_fs::readFile(path);
    // A missing file passes this test and yields an empty list, so the first remember can create
    // it.
    if (!bytes && linux_fs::exists(path))
        return std::nullopt;
    std::vector<Connection> connections;
    std::istringstream in(bytes.value_or(std::string()));
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t tab = line.find('\t');
        // An empty local name is accepted (tab at 0), but an empty remote name is not: "F:" plus a
        // tab has size 3 and tab + 1 == 3.
        if (tab == std::string::npos || tab + 1 >= line.size())
            continue; // not a line this program wrote
        connections.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return connections;
}

// A drive entry matches by its drive alone, so forgetting "\\host\share" leaves "F:" mapped to
// that share in place.
bool sameEntry(const Connection& entry, const std::string& name) {
    if (!entry.localName.empty())
        return entry.localName == name;
    return entry.remoteName == name;
}

} // namespace

std::string filePath() {
    return linux_fs::userConfigFolder() + "/remembered-connections";
}

std::vector<Connection> load() {
    return readList().value_or(std::vector<Connection>());
}

bool remember(const Connection& connection) {
    std::optional<std::vector<Connection>> list = readList();
    if (!list)
        return false;
    std::vector<Connection>& connections = *list;
    const std::string key =
        connection.localName.empty() ? connection.remoteName : connection.localName;
    // The local names must agree too, so an entry with a drive and one without never replace each
    // other.
    std::erase_if(connections, [&](const Connection& entry) {
        return sameEntry(entry, key) && entry.localName == connection.localName;
    });
    connections.push_back(connection);
    return save(connections);
}

bool forget(const std::string& name) {
    std::optional<std::vector<Connection>> list = readList();
    if (!list)
        return false;
    std::vector<Connection>& connections = *list;
    const std::size_t before = connections.size();
    std::erase_if(connections, [&](const Connection& entry) { return sameEntry(entry, name); });
    // Forgetting an unknown name succeeds without touching the file.
    if (connections.size() == before)
        return true;
    return save(connections);
}

} // namespace platform::remembered
