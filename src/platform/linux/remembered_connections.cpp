#include "platform/linux/remembered_connections.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace platform::remembered {
namespace {

constexpr const char* header = "# Varnel: network connections restored at logon\n";

bool save(const std::vector<Connection>& connections) {
    const fs::path path = filePath();
    std::error_code failure;
    fs::create_directories(path.parent_path(), failure);
    if (failure)
        return false;
    std::ostringstream text;
    text << header;
    for (const Connection& connection : connections)
        text << connection.localName << '\t' << connection.remoteName << '\n';
    const std::string contents = text.str();

    // Written beside the file and renamed over it, so a crash leaves the old or the new list.
    // The temporary file gets a fresh name and is created exclusively: never an existing file,
    // never through a link planted there.
    std::string temporary = path.string() + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    std::FILE* out = ::fdopen(fd, "wb");
    if (!out) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    bool ok = std::fwrite(contents.data(), 1, contents.size(), out) == contents.size();
    ok = std::fflush(out) == 0 && ok;
    ok = ::fsync(::fileno(out)) == 0 && ok;
    ok = std::fclose(out) == 0 && ok;
    if (ok)
        fs::rename(temporary, path, failure);
    if (!ok || failure) {
        fs::remove(temporary, failure);
        return false;
    }
    return true;
}

bool sameEntry(const Connection& entry, const std::string& name) {
    if (!entry.localName.empty())
        return entry.localName == name;
    return entry.remoteName == name;
}

} // namespace

std::string filePath() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return std::string(config) + "/varnel/remembered-connections";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config/varnel/remembered-connections";
}

std::vector<Connection> load() {
    std::vector<Connection> connections;
    std::ifstream in(filePath(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos || tab + 1 >= line.size())
            continue; // not a line this program wrote
        connections.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return connections;
}

bool remember(const Connection& connection) {
    std::vector<Connection> connections = load();
    const std::string key =
        connection.localName.empty() ? connection.remoteName : connection.localName;
    std::erase_if(connections, [&](const Connection& entry) {
        return sameEntry(entry, key) && entry.localName == connection.localName;
    });
    connections.push_back(connection);
    return save(connections);
}

bool forget(const std::string& name) {
    std::vector<Connection> connections = load();
    const std::size_t before = connections.size();
    std::erase_if(connections, [&](const Connection& entry) { return sameEntry(entry, name); });
    if (connections.size() == before)
        return true;
    return save(connections);
}

} // namespace platform::remembered
