#include "platform/error_codes.h"
#include "platform/factories.h"
#include "platform/linux/drive_links.h"
#include "platform/linux/gvfs_mount.h"
#include "platform/linux/keyring.h"
#include "platform/linux/name_lookup.h"
#include "platform/linux/remembered_connections.h"
#include "platform/linux/smb_enumeration.h"

#include <glib.h>

#include <cctype>

namespace platform {
namespace {

// A network path "\\host\share\folder..." taken apart. code is 0 when it is well formed.
struct Unc {
    std::uint32_t code = error::Success;
    std::string host;
    std::string share;            // escaped for a location
    std::string uri;              // smb://host/share, the mount's location
    std::string subfolder;        // "folder/below", empty for the share itself
    std::string escapedSubfolder; // the same as it stands in a location
};

std::string escaped(const std::string& text) {
    char* escapedText = g_uri_escape_string(text.c_str(), nullptr, FALSE);
    std::string result(escapedText);
    g_free(escapedText);
    return result;
}

bool hasControlCharacter(const std::string& text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

// Checked here, before any part of it becomes a location or a path, so a typed name can never
// reach another host, another share or a folder outside the share.
Unc parseUnc(const std::string& remote) {
    Unc unc;
    if (remote.size() < 3 || remote[0] != '\\' || remote[1] != '\\' ||
        hasControlCharacter(remote)) {
        unc.code = error::BadNetName;
        return unc;
    }
    std::vector<std::string> parts;
    std::string part;
    for (std::size_t i = 2; i <= remote.size(); ++i) {
        if (i == remote.size() || remote[i] == '\\') {
            parts.push_back(part);
            part.clear();
        } else {
            part += remote[i];
        }
    }
    const std::string& host = parts[0];
    if (host.empty()) {
        unc.code = error::BadNetPath;
        return unc;
    }
    for (unsigned char c : host)
        if (!(std::isalnum(c) || c == '.' || c == '-' || c == '_') || c > 0x7f) {
            unc.code = error::BadNetPath;
            return unc;
        }
    if (parts.size() < 2 || parts[1].empty() || parts[1].find('/') != std::string::npos) {
        unc.code = error::BadNetName;
        return unc;
    }
    for (std::size_t i = 2; i < parts.size(); ++i) {
        const std::string& folder = parts[i];
        if (folder.empty())
            continue; // "\\host\share\" and doubled separators
        if (folder == "." || folder == ".." || folder.find('/') != std::string::npos) {
            unc.code = error::BadNetName;
            return unc;
        }
        if (!unc.subfolder.empty()) {
            unc.subfolder += '/';
            unc.escapedSubfolder += '/';
        }
        unc.subfolder += folder;
        unc.escapedSubfolder += escaped(folder);
    }
    unc.host = host;
    unc.share = escaped(parts[1]);
    unc.uri = "smb://" + host + "/" + unc.share;
    return unc;
}

// Where a share is mounted from. A computer that only LLMNR, multicast DNS or WS-Discovery can
// find is mounted by the address that answered for its name; everything else by its name.
std::string mountLocation(const Unc& unc, bool& byAddress) {
    byAddress = false;
    if (const auto found = name_lookup::locate(unc.host)) {
        byAddress = true;
        return "smb://" + found->uriHost + "/" + unc.share;
    }
    return unc.uri;
}

// The password stored for a computer by its name (as the user typed it), for a mount made by
// its address, where GVfs would look in the keyring under the address. code is 1326 when the
// password sits in a locked keyring.
gvfs::Credentials storedCredentials(const std::string& computer, std::uint32_t& code) {
    code = error::Success;
    keyring::Stored logon;
    switch (keyring::lookup(computer, {}, logon)) {
    case keyring::Status::Done:
        return {logon.user, logon.password, logon.domain};
    case keyring::Status::Locked:
    case keyring::Status::TimedOut:
        code = error::LogonFailure;
        return {};
    default:
        return {};
    }
}

bool atOrBelow(const std::string& path, const std::string& root) {
    return path.compare(0, root.size(), root) == 0 &&
           (path.size() == root.size() || path[root.size()] == '/');
}

// Whether a drive other than except points into the mount at root. Read from the links alone:
// a drive whose FUSE path does not answer (gvfsd-fuse gone or stopped) still counts, the mount
// is what it is made of.
bool otherDriveUses(const std::string& root, const std::string& except) {
    for (const linux_drives::MappedDrive& drive : linux_drives::mappedDrives(false))
        if (drive.name != except && atOrBelow(drive.target, root))
            return true;
    return false;
}

bool rememberedWithoutDrive(const std::string& remote) {
    for (const remembered::Connection& entry : remembered::load())
        if (entry.localName.empty() && entry.remoteName == remote)
            return true;
    return false;
}

class LinuxNetworkClient final : public NetworkClient {
public:
    std::uint32_t addConnection(const NetResource& resource,
                                const std::optional<std::string>& password,
                                const std::optional<std::string>& userName,
                                std::uint32_t flags) override {
        if (!resource.lpRemoteName)
            return error::InvalidParameter;
        const Unc unc = parseUnc(*resource.lpRemoteName);
        if (unc.code != error::Success)
            return unc.code;

        std::optional<std::string> drive;
        if (resource.lpLocalName && !resource.lpLocalName->empty()) {
            drive = linux_drives::driveName(*resource.lpLocalName);
            if (!drive)
                return error::BadDevice;
            // Our link whose mount is gone does not hold the name: it is replaced below.
            // Anything else there is the user's and stays.
            const linux_drives::NameState state = linux_drives::nameState(*drive);
            if (state == linux_drives::NameState::Other)
                return error::AlreadyAssigned;
            if (state == linux_drives::NameState::Ours && linux_drives::findDrive(*drive)->mounted)
                return error::AlreadyAssigned;
        }

        bool byAddress = false;
        const std::string uri = mountLocation(unc, byAddress);
        gvfs::Credentials credentials{userName, password, std::nullopt};
        if (byAddress && !userName && password.value_or("").empty()) {
            std::uint32_t code = error::Success;
            credentials = storedCredentials(unc.host, code);
            if (code != error::Success)
                return code;
        }
        const gvfs::MountResult mounted = gvfs::mount(uri, credentials);
        if (mounted.code != error::Success)
            return mounted.code;

        const std::string target =
            unc.subfolder.empty() ? mounted.localPath : mounted.localPath + "/" + unc.subfolder;
        if (!unc.subfolder.empty()) {
            const std::optional<bool> folder = gvfs::isFolder(uri + "/" + unc.escapedSubfolder);
            if (folder != true) {
                if (mounted.newlyMounted && !otherDriveUses(mounted.localPath, ""))
                    gvfs::unmount(uri);
                return folder ? error::BadNetName : error::BadNetPath;
            }
        }
        if (drive && !linux_drives::createLink(*drive, target, *resource.lpRemoteName)) {
            if (mounted.newlyMounted && !otherDriveUses(mounted.localPath, ""))
                gvfs::unmount(uri);
            return error::AccessDenied;
        }
        if (flags & net::CONNECT_UPDATE_PROFILE)
            remembered::remember({drive.value_or(""), *resource.lpRemoteName});
        return error::Success;
    }

    std::uint32_t cancelConnection(const std::optional<std::string>& name, std::uint32_t flags,
                                   bool force) override {
        if (!name || name->empty())
            return error::NotConnected;
        const bool update = flags & net::CONNECT_UPDATE_PROFILE;
        if (name->size() >= 2 && (*name)[0] == '\\' && (*name)[1] == '\\')
            return cancelDeviceless(*name, update, force);

        const std::optional<std::string> drive = linux_drives::driveName(*name);
        if (!drive)
            return error::NotConnected;
        // Whatever else holds the name is no network connection, and it is never removed.
        if (linux_drives::nameState(*drive) == linux_drives::NameState::Other)
            return error::NotConnected;
        // Nothing behind the link is touched: its FUSE path may not answer.
        const std::optional<linux_drives::MappedDrive> mapped =
            linux_drives::findDrive(*drive, false);
        if (!mapped)
            return forgetOnly(*drive, update);

        // GVfs, not the FUSE folder, says whether the share is still mounted: with gvfsd-fuse
        // gone the link leads nowhere while the mount stays. Found through the link's own
        // target: the mount may carry a user name in its location.
        const std::optional<std::string> root = gvfs::mountedPath(mapped->target);
        if (!root) {
            // Its mount is gone already (a restarted session, a vanished server).
            linux_drives::removeLink(*drive);
            if (update)
                remembered::forget(*drive);
            return error::Success;
        }
        const bool unmountShare = !otherDriveUses(*root, *drive);
        // Unmounting takes every open file of the share with it, whichever drive opened it.
        if (!force && linux_drives::inUse(unmountShare ? *root : mapped->target))
            return error::DeviceInUse;
        if (unmountShare) {
            const std::uint32_t code = gvfs::unmount(*root, force);
            if (code != error::Success && code != error::NotConnected)
                return code;
        }
        linux_drives::removeLink(*drive);
        if (update)
            remembered::forget(*drive);
        return error::Success;
    }

    std::uint32_t openEnum(std::uint32_t scope, std::uint32_t type, std::uint32_t usage,
                           const NetResource* request, EnumHandle& handle) override {
        return smb_enumeration::openEnum(scope, type, usage, request, handle);
    }
    std::uint32_t enumResource(EnumHandle handle, std::int32_t& count, std::uint32_t& bufferSize,
                               std::vector<NetResource>& records) override {
        return smb_enumeration::enumResource(handle, count, bufferSize, records);
    }
    std::uint32_t closeEnum(EnumHandle handle) override {
        return smb_enumeration::closeEnum(handle);
    }

private:
    // A remembered connection that is not attached now is still forgotten on request.
    static std::uint32_t forgetOnly(const std::string& name, bool update) {
        if (update) {
            for (const remembered::Connection& entry : remembered::load())
                if (entry.localName == name ||
                    (entry.localName.empty() && entry.remoteName == name)) {
                    remembered::forget(name);
                    return error::Success;
                }
        }
        return error::NotConnected;
    }

    // A connection without a drive, named by its network path as on Windows. Only one that
    // this program made (its remembered entry shows it) is detached: a mount of the share that
    // the user made elsewhere is not ours to end.
    static std::uint32_t cancelDeviceless(const std::string& remote, bool update, bool force) {
        const Unc unc = parseUnc(remote);
        if (unc.code != error::Success || !rememberedWithoutDrive(remote))
            return error::NotConnected;
        bool byAddress = false;
        std::optional<std::string> root = gvfs::mountedPath(unc.uri);
        if (!root) {
            // Mounted by the address that answered for the name.
            const std::string location = mountLocation(unc, byAddress);
            if (byAddress)
                root = gvfs::mountedPath(location);
        }
        if (!root)
            return forgetOnly(remote, update);
        // Drives mapped onto the same share keep it mounted.
        if (!otherDriveUses(*root, "")) {
            if (!force && linux_drives::inUse(*root))
                return error::DeviceInUse;
            const std::uint32_t code = gvfs::unmount(*root, force);
            if (code != error::Success && code != error::NotConnected)
                return code;
        }
        if (update)
            remembered::forget(remote);
        return error::Success;
    }
};

} // namespace

std::unique_ptr<NetworkClient> makeNetworkClient() {
    return std::make_unique<LinuxNetworkClient>();
}

} // namespace platform
