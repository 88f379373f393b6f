#include "platform/linux/smb_listing.h"

#include "platform/error_codes.h"
#include "platform/linux/smb_reachability.h"

#include <libsmbclient.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

// NetBIOS browsing, which lists the computers of a workgroup, exists only in SMB1. It is the
// only thing this program asks of SMB1: the protocol range is process-wide in libsmbclient, so
// it is widened for the one listing and put back to SMB2 and later as soon as it is done.
class ProtocolRange {
public:
    ProtocolRange(SMBCCTX* context, bool browsing) : context_(context), browsing_(browsing) {
        if (browsing_)
            smbc_setOptionProtocols(context_, "NT1", "NT1");
        else
            smbc_setOptionProtocols(context_, "SMB2_02", "SMB3");
    }
    ~ProtocolRange() {
        if (browsing_)
            smbc_setOptionProtocols(context_, "SMB2_02", "SMB3");
    }
    ProtocolRange(const ProtocolRange&) = delete;
    ProtocolRange& operator=(const ProtocolRange&) = delete;

private:
    SMBCCTX* context_;
    bool browsing_;
};

// Guest or the user's Kerberos ticket: never a password, never a prompt.
void noPassword(SMBCCTX*, const char*, const char*, char*, int, char* user, int userLength,
                char* password, int passwordLength) {
    if (userLength > 0)
        user[0] = '\0';
    if (passwordLength > 0)
        password[0] = '\0';
}

// Whether the user holds a Kerberos ticket cache that libsmbclient would use.
bool hasKerberosTicket() {
    const char* cache = std::getenv("KRB5CCNAME");
    if (cache && *cache)
        return true;
    const std::string standard = "/tmp/krb5cc_" + std::to_string(::getuid());
    return ::access(standard.c_str(), F_OK) == 0;
}

class Context {
public:
    explicit Context(bool kerberos) : context_(smbc_new_context()) {
        if (!context_)
            return;
        smbc_setFunctionAuthDataWithContext(context_, noPassword);
        smbc_setOptionUseKerberos(context_, kerberos);
        smbc_setOptionFallbackAfterKerberos(context_, 1);
        smbc_setOptionUseCCache(context_, kerberos);
        smbc_setOptionNoAutoAnonymousLogin(context_, 1);
        smbc_setTimeout(context_, 5000);
        if (!smbc_init_context(context_)) {
            smbc_free_context(context_, 1);
            context_ = nullptr;
        }
    }
    ~Context() {
        if (context_)
            smbc_free_context(context_, 1);
    }
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    SMBCCTX* get() const { return context_; }

private:
    SMBCCTX* context_;
};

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

std::uint32_t codeForErrno(int error) {
    switch (error) {
    case 0:
        return error::Success;
    case ENOENT:
    case EINVAL:
    case ENOTDIR:
        return error::BadNetName;
    case EACCES:
    case EPERM:
        return error::AccessDenied;
    case ECONNREFUSED:
    case ECONNRESET:
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case ENETUNREACH:
    case ETIMEDOUT:
        return error::BadNetPath;
    case ENODEV:
    case ENETDOWN:
        return error::NoNetwork;
    default:
        return error::ExtendedError;
    }
}

std::uint32_t list(Target target, const std::string& remoteName, std::vector<NetResource>& out,
                   std::optional<std::uint32_t> knownAddress) {
    out.clear();
    const bool kerberos = hasKerberosTicket();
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
            url += smb_reachability::addressText(*knownAddress) + "/";
            break;
        }
        const std::optional<std::uint32_t> address = smb_reachability::reachable(computer);
        if (!address)
            return error::BadNetPath;
        // Kerberos needs the computer's name; without a ticket the address saves libsmbclient
        // from resolving the name again, which takes it most of a second by broadcast.
        url += (kerberos ? computer : smb_reachability::addressText(*address)) + "/";
        break;
    }
    }

    Context context(kerberos);
    if (!context.get())
        return error::NoNetwork;
    const ProtocolRange protocols(context.get(), target != Target::Computer);
    errno = 0;
    SMBCFILE* dir = smbc_getFunctionOpendir(context.get())(context.get(), url.c_str());
    if (!dir) {
        const std::uint32_t code = codeForErrno(errno);
        return code == error::Success ? error::ExtendedError : code;
    }
    while (const smbc_dirent* entry = smbc_getFunctionReaddir(context.get())(context.get(), dir)) {
        if (auto r = fromEntry(*entry, computer))
            out.push_back(std::move(*r));
    }
    smbc_getFunctionClosedir(context.get())(context.get(), dir);
    return error::Success;
}

} // namespace platform::smb_listing
