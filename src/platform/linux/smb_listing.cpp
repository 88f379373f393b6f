#include "platform/linux/smb_listing.h"

#include "platform/error_codes.h"
#include "platform/linux/error_map.h"
#include "platform/linux/keyring.h"
#include "platform/linux/smb_context.h"
#include "platform/linux/smb_reachability.h"
#include "platform/portable/wsd_discovery.h"

#include <libsmbclient.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::smb_listing {

namespace {

constexpr const char* Provider = "Microsoft Windows Network";
constexpr std::size_t LongestName = 255;

// Characters that cannot appear in a workgroup, computer or DNS name, and would change what
// an smb:// URL means.
bool validName(const std::string& name) {
    if (name.empty() || name.size() > LongestName)
        return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || std::strchr("\\/:*?\"<>|@#%+[];,=", c))
            return false;
    }
    return name.front() != '.' && name.find("..") == std::string::npos;
}

// libsmbclient is not safe to use from two threads at once, even with a context each: every
// listing and probe made in this process holds this lock. Listings that should run side by side
// run in child processes instead (listApart). The copy's own connection (file_copy_smb.cpp) is
// made without it, on the copy's worker, while the window takes no other input.
std::mutex& libraryLock() {
    static std::mutex lock;
    return lock;
}

// A numeric address as the host of an smb:// URL. libsmbclient takes no bracketed IPv6 literal,
// but the UNC form Windows uses for one: "fe80--1s2.ipv6-literal.net" for fe80::1%2.
std::string urlHost(const std::string& address) {
    if (address.find(':') == std::string::npos)
        return address;
    std::string host = address;
    for (char& c : host)
        c = c == ':' ? '-' : c == '%' ? 's' : c;
    return host + ".ipv6-literal.net";
}

NetResource record(std::uint32_t type, std::uint32_t displayType, std::uint32_t usage,
                   std::string remoteName, const char* comment) {
    NetResource r;
    r.dwScope = net::RESOURCE_GLOBALNET;
    r.dwType = type;
    r.dwDisplayType = displayType;
    r.dwUsage = usage;
    r.lpRemoteName = std::move(remoteName);
    r.lpComment = std::string(comment ? comment : "");
    r.lpProvider = std::string(Provider);
    return r;
}

// What one directory entry of smb://, smb://WORKGROUP/ or smb://COMPUTER/ stands for, or
// nothing for entries that the platform's own client does not list (hidden "$" shares).
std::optional<NetResource> fromEntry(const smbc_dirent& entry, const std::string& computer) {
    const std::string name = entry.name;
    const char* comment = entry.comment;
    if (name.empty())
        return std::nullopt;
    switch (entry.smbc_type) {
    case SMBC_WORKGROUP:
        return record(net::RESOURCETYPE_ANY, net::RESOURCEDISPLAYTYPE_DOMAIN,
                      net::RESOURCEUSAGE_CONTAINER, name, comment);
    case SMBC_SERVER:
        return record(net::RESOURCETYPE_ANY, net::RESOURCEDISPLAYTYPE_SERVER,
                      net::RESOURCEUSAGE_CONTAINER, "\\\\" + name, comment);
    case SMBC_FILE_SHARE:
    case SMBC_PRINTER_SHARE:
    case SMBC_IPC_SHARE:
        break;
    default:
        return std::nullopt;
    }
    if (name.back() == '$')
        return std::nullopt;
    const std::uint32_t type = entry.smbc_type == SMBC_FILE_SHARE      ? net::RESOURCETYPE_DISK
                               : entry.smbc_type == SMBC_PRINTER_SHARE ? net::RESOURCETYPE_PRINT
                                                                       : net::RESOURCETYPE_ANY;
    return record(type, net::RESOURCEDISPLAYTYPE_SHARE, net::RESOURCEUSAGE_CONNECTABLE,
                  "\\\\" + computer + "\\" + name, comment);
}

} // namespace

Target classify(const std::string& remoteName, bool network) {
    if (network)
        return Target::Network;
    if (remoteName.rfind("\\\\", 0) == 0)
        return validName(remoteName.substr(2)) ? Target::Computer : Target::Invalid;
    return validName(remoteName) ? Target::Workgroup : Target::Invalid;
}

namespace {

// list() without taking libraryLock().
std::uint32_t listHere(Target target, const std::string& remoteName, std::vector<NetResource>& out,
                       const std::optional<std::string>& knownAddress,
                       const keyring::Stored* stored = nullptr) {
    out.clear();
    const bool kerberos = smb_context::hasKerberosTicket();
    std::string url = "smb://";
    std::string computer;
    switch (target) {
    case Target::Invalid:
        return error::BadNetName;
    case Target::Network:
        break;
    case Target::Workgroup:
        computer = remoteName; // for when the name turns out to be a computer's
        url += remoteName + "/";
        break;
    case Target::Computer: {
        computer = remoteName.substr(2);
        if (knownAddress) {
            // Found by discovery, so possibly without NetBIOS: only its address is sure to work.
            if (!smb_reachability::acceptsConnections(*knownAddress, 445, 2500))
                return error::BadNetPath;
            url += urlHost(*knownAddress) + "/";
            break;
        }
        const std::optional<std::uint32_t> address = smb_reachability::reachable(computer);
        if (!address)
            return error::BadNetPath;
        // Kerberos needs the computer's name; without a ticket the address saves libsmbclient
        // from resolving the name again, which takes it most of a second by broadcast.
        url += (kerberos ? computer : wsd::addressText(*address)) + "/";
        break;
    }
    }

    const smb_context::Context context({.kerberos = kerberos,
                                        .logon = stored,
                                        .protocols = target == Target::Computer
                                                         ? smb_context::Protocols::Files
                                                         : smb_context::Protocols::Browsing});
    if (!context.get())
        return error::NoNetwork;
    errno = 0;
    SMBCFILE* dir = smbc_getFunctionOpendir(context.get())(context.get(), url.c_str());
    if (!dir)
        return error_map::codeForErrno(errno, error_map::Operation::List);
    while (const smbc_dirent* entry = smbc_getFunctionReaddir(context.get())(context.get(), dir)) {
        if (auto r = fromEntry(*entry, computer))
            out.push_back(std::move(*r));
    }
    smbc_getFunctionClosedir(context.get())(context.get(), dir);
    return error::Success;
}

} // namespace

std::uint32_t list(Target target, const std::string& remoteName, std::vector<NetResource>& out,
                   const std::optional<std::string>& knownAddress) {
    const std::lock_guard<std::mutex> lock(libraryLock());
    return listHere(target, remoteName, out, knownAddress);
}

namespace {

// What a child process sends back: the code, then each record's three numbers and two texts,
// each text as its length and its bytes.
void put(std::string& to, std::uint32_t number) {
    to.append(reinterpret_cast<const char*>(&number), sizeof number);
}
void putText(std::string& to, const std::optional<std::string>& text) {
    const std::string& t = text ? *text : std::string();
    put(to, std::uint32_t(t.size()));
    to += t;
}
bool take(const std::string& from, std::size_t& at, std::uint32_t& number) {
    if (from.size() - at < sizeof number)
        return false;
    std::memcpy(&number, from.data() + at, sizeof number);
    at += sizeof number;
    return true;
}
bool takeText(const std::string& from, std::size_t& at, std::string& text) {
    std::uint32_t size = 0;
    if (!take(from, at, size) || from.size() - at < size)
        return false;
    text.assign(from, at, size);
    at += size;
    return true;
}

void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0 && errno != EINTR)
            return;
        if (n > 0)
            done += std::size_t(n);
    }
}

// Reads until the end, or gives up when nothing came for boundMs.
bool readAll(int fd, std::string& bytes, int boundMs) {
    char chunk[16384];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, boundMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes.append(chunk, std::size_t(n));
    }
}

std::uint32_t runApart(Target target, const std::string& remoteName, std::vector<NetResource>& out,
                       const std::optional<std::string>& knownAddress,
                       const keyring::Stored* stored) {
    out.clear();
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        const std::lock_guard<std::mutex> lock(libraryLock());
        return listHere(target, remoteName, out, knownAddress, stored);
    }
    pid_t child;
    {
        // No other thread is inside libsmbclient while the child is made, so it starts from a
        // library in a consistent state; it is the only thread there is in the child.
        const std::lock_guard<std::mutex> lock(libraryLock());
        child = ::fork();
        if (child == 0) {
            // The parent's signal handlers are not this process's business: a signal ends it.
            for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT})
                std::signal(signal, SIG_DFL);
            ::close(pipeFds[0]);
            std::vector<NetResource> records;
            std::string message;
            put(message, listHere(target, remoteName, records, knownAddress, stored));
            for (const NetResource& r : records) {
                put(message, r.dwType);
                put(message, r.dwDisplayType);
                put(message, r.dwUsage);
                putText(message, r.lpRemoteName);
                putText(message, r.lpComment);
            }
            writeAll(pipeFds[1], message);
            ::_exit(0);
        }
    }
    ::close(pipeFds[1]);
    if (child < 0) {
        ::close(pipeFds[0]);
        const std::lock_guard<std::mutex> lock(libraryLock());
        return listHere(target, remoteName, out, knownAddress, stored);
    }
    std::string message;
    // The child's own bounds end it well before this.
    const bool complete = readAll(pipeFds[0], message, 20000);
    ::close(pipeFds[0]);
    if (!complete)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::size_t at = 0;
    std::uint32_t code = error::ExtendedError;
    if (!complete || !take(message, at, code))
        return error::ExtendedError;
    while (at < message.size()) {
        std::uint32_t type = 0, display = 0, usage = 0;
        std::string remote, comment;
        if (!take(message, at, type) || !take(message, at, display) || !take(message, at, usage) ||
            !takeText(message, at, remote) || !takeText(message, at, comment)) {
            out.clear();
            return error::ExtendedError;
        }
        out.push_back(record(type, display, usage, remote, comment.c_str()));
    }
    return code;
}

} // namespace

std::uint32_t listApart(Target target, const std::string& remoteName, std::vector<NetResource>& out,
                        const std::optional<std::string>& knownAddress) {
    const std::uint32_t code = runApart(target, remoteName, out, knownAddress, nullptr);

    // A computer that refuses guests (SMB encryption or signing required, guests off) is
    // listed with the password stored for it, as connect would use it. The keyring is asked
    // here, not in the child: the session bus connection cannot be used across fork().
    if (target != Target::Computer || (code != error::AccessDenied && code != error::LogonFailure &&
                                       code != error::ExtendedError))
        return code;
    keyring::Stored stored;
    if (keyring::lookup(remoteName.substr(2), {}, stored) != keyring::Status::Done)
        return code;
    return runApart(target, remoteName, out, knownAddress, &stored);
}

int shareErrno(const std::string& uri) {
    constexpr std::string_view scheme = "smb://";
    if (uri.compare(0, scheme.size(), scheme) != 0)
        return EINVAL;
    const std::size_t hostEnd = uri.find('/', scheme.size());
    std::string host = uri.substr(scheme.size(), hostEnd - scheme.size());
    int port = 0;
    if (const std::size_t colon = host.rfind(':'); colon != std::string::npos) {
        port = std::atoi(host.c_str() + colon + 1);
        host.resize(colon);
    }
    const std::optional<std::uint32_t> address = smb_reachability::resolve(host, 1000);
    if (!address)
        return EHOSTUNREACH;
    if (!smb_reachability::answers(*address, port))
        return ECONNREFUSED;

    const std::lock_guard<std::mutex> lock(libraryLock());
    const smb_context::Context context({.kerberos = true});
    if (!context.get())
        return ENOMEM;
    if (SMBCFILE* folder = smbc_getFunctionOpendir(context.get())(context.get(), uri.c_str())) {
        smbc_getFunctionClosedir(context.get())(context.get(), folder);
        return 0;
    }
    return errno ? errno : EIO;
}

} // namespace platform::smb_listing
