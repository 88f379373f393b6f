// A small network provider for mpr.dll, loaded by Wine's (or Windows') multiple-provider router
// when it is listed in the machine's provider order. It serves one made-up workgroup from memory,
// so the network client adapters can be tested through the router's real connect, cancel,
// profile and enumeration code without any network.
//
//   TESTGROUP   \\ALPHA   docs, public (disk), laser (printer), secret (disk, password "letmein")
//               \\GAMMA   switched off: cannot be enumerated
//               \\BETA    music, photos, video, Grüße, busy (disk; "busy" has open files)
//
// Enumerations hand out at most two entries per call, so a listing takes several batches.
// Every call is written to a log that the test reads back through TestProviderCalls().

#include <windows.h>
#include <winnetwk.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// From npapi.h, whose prototypes use TCHAR and so do not fit a wide provider built without
// UNICODE.
constexpr DWORD WNNC_SPEC_VERSION = 0x00000001;
constexpr DWORD WNNC_SPEC_VERSION51 = 0x00050001;
// These index names are the questions the router puts to NPGetCaps; the WNNC_CON_ and WNNC_ENUM_
// names below are bits of the answers to two of them, so equal values in the two groups do not
// clash.
constexpr DWORD WNNC_NET_TYPE = 0x00000002;
constexpr DWORD WNNC_DRIVER_VERSION = 0x00000003;
constexpr DWORD WNNC_CONNECTION = 0x00000006;
constexpr DWORD WNNC_CON_ADDCONNECTION = 0x00000001;
constexpr DWORD WNNC_CON_CANCELCONNECTION = 0x00000002;
constexpr DWORD WNNC_CON_GETCONNECTIONS = 0x00000004;
constexpr DWORD WNNC_CON_ADDCONNECTION3 = 0x00000008;
constexpr DWORD WNNC_ENUMERATION = 0x0000000B;
constexpr DWORD WNNC_ENUM_GLOBAL = 0x00000001;
constexpr DWORD WNNC_START = 0x0000000C;
constexpr DWORD TestNetType = 0x00FA0000;
// Small enough that a full listing of either server needs several NPEnumResource calls. The five
// shares of BETA come as 2, 2 and 1, and a fourth call gets WN_NO_MORE_ENTRIES.
constexpr DWORD BatchSize = 2;

struct Entry {
    DWORD type;
    DWORD displayType;
    DWORD usage;
    std::wstring remote;
    std::wstring comment;
};

// State behind one enumeration handle. NPOpenEnum fills the entries once, NPEnumResource moves
// next forward past what it has delivered, and NPCloseEnum deletes the object.
struct Enumeration {
    std::vector<Entry> entries;
    size_t next = 0;
};

// Guards calls, connections and the position in each Enumeration. The exported functions that
// touch these take it on entry; the helpers do not, because a std::mutex must not be locked twice
// by one thread.
std::mutex lock;
std::string calls;
// upper-cased local name (or, without one, the remote name) -> remote name
std::map<std::wstring, std::wstring> connections;

const wchar_t* const ProviderName = L"Varnel Test Network";

// Names are compared without regard to case by passing both sides through here. sharesOf and
// NPOpenEnum compare with upper-case literals, so their input has to be converted first.
std::wstring upper(std::wstring text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return static_cast<wchar_t>(std::towupper(c)); });
    return text;
}

// Keeps a null pointer apart from an empty string in the log: null gives (null) without quotes, an
// empty string gives a pair of quotes.
std::string utf8(const wchar_t* text) {
    if (!text)
        return "(null)";
    // With -1 as the length the size returned includes the terminator, so "docs" gives 5 and the
    // string is made 4 long. A failed conversion gives 0, which the next line turns into an empty
    // string instead of a huge length.
    int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1)
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return "\"" + out + "\"";
}

// The caller must already hold lock.
void log(const std::string& line) {
    calls += line;
    calls += '\n';
}

// Expects an upper-case server name with its two leading backslashes. Another name, GAMMA among
// them, gives an empty list.
std::vector<Entry> sharesOf(const std::wstring& server) {
    if (server == L"\\\\ALPHA")
        return {{RESOURCETYPE_DISK, RESOURCEDISPLAYTYPE_SHARE, RESOURCEUSAGE_CONNECTABLE,
                 L"\\\\ALPHA\\docs", L"Documents"},
                {RESOURCETYPE_PRINT, RESOURCEDISPLAYTYPE_SHARE, RESOURCEUSAGE_CONNECTABLE,
                 L"\\\\ALPHA\\laser", L"Printer"},
                {RESOURCETYPE_DISK, RESOURCEDISPLAYTYPE_SHARE, RESOURCEUSAGE_CONNECTABLE,
                 L"\\\\ALPHA\\public", L""},
                {RESOURCETYPE_DISK, RESOURCEDISPLAYTYPE_SHARE, RESOURCEUSAGE_CONNECTABLE,
                 L"\\\\ALPHA\\secret", L"Password needed"}};
    if (server == L"\\\\BETA")
        return {{RESOURCETYPE_DISK, RESOURCEDISPLAYTYPE_SHARE, RESOURCEUSAGE_CONNECTABLE,
                 L"\\\\BETA\\music", L""},
                {RESOURCETYPE_DISK, RESOURCEDISPLAYTYPE_SHARE, RESOURCEUSAGE_CONNECTABLE,
                 L"\\\\BETA\\photos", L""},
                {RESOURCETYPE_DISK, RESOURCEDISPLAYTYPE_SHARE, RESOURCEUSAGE_CONNECTABLE,
                 L"\\\\BETA\\video", L""},
                {RESOURCETYPE_DISK, RESOURCEDISPLAYTYPE_SHARE, RESOURCEUSAGE_CONNECTABLE,
                 L"\\\\BETA\\Gr\u00fc\u00dfe", L""},
                {RESOURCETYPE_DISK, RESOURCEDISPLAYTYPE_SHARE, RESOURCEUSAGE_CONNECTABLE,
                 L"\\\\BETA\\busy", L"Files open"}};
    return {};
}

// True only for a disk share that exists. The search for a backslash starts at index 2, behind the
// leading pair, so it finds the end of the server name: for \\beta\music the server part is
// \\beta. The printer share is turned down here although sharesOf lists it, so connecting to it
// ends in WN_BAD_NETNAME.
bool isShare(const std::wstring& remote) {
    auto slash = remote.find(L'\\', 2);
    if (remote.rfind(L"\\\\", 0) != 0 || slash == std::wstring::npos)
        return false;
    for (const Entry& e : sharesOf(upper(remote.substr(0, slash))))
        if (upper(e.remote) == upper(remote) && e.type == RESOURCETYPE_DISK)
            return true;
    return false;
}

// Shared by both add calls. The checks run in a fixed order, and the first that fails decides the
// error: share, password, drive name, drive already in use. A wrong password for a drive letter
// that is taken therefore reports ERROR_LOGON_FAILURE.
DWORD addConnection(const char* function, LPNETRESOURCEW resource, LPWSTR password, LPWSTR userName,
                    DWORD flags) {
    std::lock_guard<std::mutex> guard(lock);
    if (!resource) {
        log(std::string(function) + " (null)");
        return WN_BAD_VALUE;
    }
    // Written before the checks, so a refused attempt shows up in the log as well.
    log(std::string(function) + " scope=" + std::to_string(resource->dwScope) + " type=" +
        std::to_string(resource->dwType) + " display=" + std::to_string(resource->dwDisplayType) +
        " usage=" + std::to_string(resource->dwUsage) + " local=" + utf8(resource->lpLocalName) +
        " remote=" + utf8(resource->lpRemoteName) + " password=" + utf8(password) +
        " user=" + utf8(userName) + " flags=" + std::to_string(flags));

    std::wstring remote = resource->lpRemoteName ? resource->lpRemoteName : L"";
    std::wstring local = upper(resource->lpLocalName ? resource->lpLocalName : L"");
    if (!isShare(remote))
        return remote.rfind(L"\\\\ALPHA\\", 0) == 0 || remote.rfind(L"\\\\BETA\\", 0) == 0
                   ? WN_BAD_NETNAME
                   : ERROR_BAD_NETPATH;
    if (upper(remote) == L"\\\\ALPHA\\SECRET" &&
        (!password || std::wstring(password) != L"letmein"))
        return ERROR_LOGON_FAILURE;
    // Only a letter and a colon will do. The name is upper-cased by now, so "x:" passes as "X:",
    // while "LPT1" is refused.
    if (!local.empty() &&
        (local.size() != 2 || local[1] != L':' || local[0] < L'A' || local[0] > L'Z'))
        return WN_BAD_LOCALNAME;
    // Applies to drive letters only. Connecting the same share twice without one succeeds again
    // and just rewrites its single map entry.
    if (connections.count(local) && !local.empty())
        return WN_ALREADY_CONNECTED;
    // A connection without a drive letter is known by its network path, as Windows' own
    // providers know it: that is the name it is cancelled by.
    connections[local.empty() ? upper(remote) : local] = remote;
    return WN_SUCCESS;
}

} // namespace

extern "C" {

// The router asks this before it uses the provider. An index without a case answers 0, which means
// the feature is not supported.
DWORD WINAPI NPGetCaps(DWORD index) {
    switch (index) {
    case WNNC_SPEC_VERSION:
        return WNNC_SPEC_VERSION51;
    case WNNC_NET_TYPE:
        return TestNetType;
    case WNNC_DRIVER_VERSION:
        return 1;
    case WNNC_CONNECTION:
        // Each bit promises that the matching NP function is exported, so the bits and the
        // functions below have to change together.
        return WNNC_CON_ADDCONNECTION | WNNC_CON_ADDCONNECTION3 | WNNC_CON_CANCELCONNECTION |
               WNNC_CON_GETCONNECTIONS;
    case WNNC_ENUMERATION:
        return WNNC_ENUM_GLOBAL;
    case WNNC_START:
        return 1; // started
    default:
        return 0;
    }
}

DWORD WINAPI NPAddConnection(LPNETRESOURCEW resource, LPWSTR password, LPWSTR userName) {
    return addConnection("NPAddConnection", resource, password, userName, 0);
}

DWORD WINAPI NPAddConnection3(HWND, LPNETRESOURCEW resource, LPWSTR password, LPWSTR userName,
                              DWORD flags) {
    return addConnection("NPAddConnection3", resource, password, userName, flags);
}

// The name is looked up as a map key: a drive letter, or the network path of a connection made
// without one. A share connected as X: is therefore not found by its path. A null name becomes an
// empty key, which addConnection never stores, and gives WN_NOT_CONNECTED.
DWORD WINAPI NPCancelConnection(LPWSTR name, BOOL force) {
    std::lock_guard<std::mutex> guard(lock);
    log("NPCancelConnection name=" + utf8(name) + " force=" + std::to_string(force));
    auto found = connections.find(upper(name ? name : L""));
    if (found == connections.end())
        return WN_NOT_CONNECTED;
    // Tests the stored remote name, not the key, so the share counts as busy whether it has a
    // drive letter or not. The connection stays in the map until a forced cancel.
    if (upper(found->second) == L"\\\\BETA\\BUSY" && !force)
        return WN_OPEN_FILES;
    connections.erase(found);
    return WN_SUCCESS;
}

// Sizes here are in characters and include the terminator: \\BETA\music has 12 characters and
// needs 13. A null or short buffer gets that number back with WN_MORE_DATA, so the caller can try
// again. This call adds nothing to the log.
DWORD WINAPI NPGetConnection(LPWSTR localName, LPWSTR remoteName, LPDWORD bufferSize) {
    std::lock_guard<std::mutex> guard(lock);
    if (!localName || !bufferSize)
        return WN_BAD_VALUE;
    auto found = connections.find(upper(localName));
    if (found == connections.end())
        return WN_NOT_CONNECTED;
    DWORD needed = static_cast<DWORD>(found->second.size() + 1);
    if (!remoteName || *bufferSize < needed) {
        *bufferSize = needed;
        return WN_MORE_DATA;
    }
    std::copy(found->second.c_str(), found->second.c_str() + needed, remoteName);
    return WN_SUCCESS;
}

// Which level is listed depends on the remote name: none gives the workgroup, the workgroup gives
// its servers, a server gives its shares. The type filters shares only, and the usage is logged
// but filters nothing. On success the handle owns a heap object until NPCloseEnum; on failure the
// handle is left unset.
DWORD WINAPI NPOpenEnum(DWORD scope, DWORD type, DWORD usage, LPNETRESOURCEW resource,
                        LPHANDLE handle) {
    std::lock_guard<std::mutex> guard(lock);
    log("NPOpenEnum scope=" + std::to_string(scope) + " type=" + std::to_string(type) + " usage=" +
        std::to_string(usage) + " remote=" + utf8(resource ? resource->lpRemoteName : nullptr) +
        " provider=" + utf8(resource ? resource->lpProvider : nullptr));
    if (!handle)
        return WN_BAD_VALUE;
    if (scope != RESOURCE_GLOBALNET)
        return WN_NOT_SUPPORTED;

    auto enumeration = new Enumeration;
    std::wstring remote = upper(resource && resource->lpRemoteName ? resource->lpRemoteName : L"");
    if (remote.empty()) {
        enumeration->entries = {{RESOURCETYPE_ANY, RESOURCEDISPLAYTYPE_DOMAIN,
                                 RESOURCEUSAGE_CONTAINER, L"TESTGROUP", L""}};
    } else if (remote == L"TESTGROUP") {
        // With two entries to a batch, ALPHA and GAMMA come first and BETA alone in the second, so
        // a caller reaches BETA only if it carries on beyond both the first batch and the server
        // that fails.
        for (const wchar_t* server : {L"\\\\ALPHA", L"\\\\GAMMA", L"\\\\BETA"})
            enumeration->entries.push_back({RESOURCETYPE_ANY, RESOURCEDISPLAYTYPE_SERVER,
                                            RESOURCEUSAGE_CONTAINER, server, L""});
    } else if (remote == L"\\\\GAMMA") {
        delete enumeration;
        return ERROR_BAD_NETPATH;
    } else if (remote == L"\\\\ALPHA" || remote == L"\\\\BETA") {
        for (const Entry& e : sharesOf(remote))
            if (type == RESOURCETYPE_ANY || e.type == type)
                enumeration->entries.push_back(e);
    } else {
        delete enumeration;
        return WN_BAD_NETNAME;
    }
    *handle = enumeration;
    return WN_SUCCESS;
}

// Delivers the next entries and moves the position on. The end of the list is reported by a
// separate call with WN_NO_MORE_ENTRIES, not together with the last batch.
DWORD WINAPI NPEnumResource(HANDLE handle, LPDWORD count, LPVOID buffer, LPDWORD bufferSize) {
    std::lock_guard<std::mutex> guard(lock);
    // The cast to LONG makes a request for as many entries as possible appear as -1.
    log("NPEnumResource count=" + std::to_string(static_cast<LONG>(count ? *count : 0)) +
        " size=" + std::to_string(bufferSize ? *bufferSize : 0));
    auto enumeration = static_cast<Enumeration*>(handle);
    if (!enumeration || !count || !buffer || !bufferSize)
        return WN_BAD_VALUE;
    if (enumeration->next >= enumeration->entries.size())
        return WN_NO_MORE_ENTRIES;

    // A count of -1 or 10 becomes 2, and a count of 1 stays 1.
    DWORD wanted = *count == static_cast<DWORD>(-1) ? BatchSize : std::min(*count, BatchSize);
    auto records = static_cast<NETRESOURCEW*>(buffer);
    auto end = static_cast<BYTE*>(buffer) + *bufferSize;
    auto used = static_cast<BYTE*>(buffer);
    DWORD delivered = 0;
    while (delivered < wanted && enumeration->next < enumeration->entries.size()) {
        const Entry& e = enumeration->entries[enumeration->next];
        // Characters are counted with one terminator per string, then turned into bytes. For
        // \\ALPHA\docs that is 13 + 10 + 20 = 43 characters, or 86 bytes, on top of the fixed
        // record.
        size_t strings = (e.remote.size() + 1 + e.comment.size() + 1 + wcslen(ProviderName) + 1) *
                         sizeof(wchar_t);
        size_t needed = sizeof(NETRESOURCEW) + strings;
        // The free space is the gap between the records growing up and the strings growing down.
        // If not even one entry fits, the size it needs is returned and the position stays, so a
        // retry gets the same entry. If some were delivered already, the batch ends early and
        // still succeeds.
        if (static_cast<size_t>(end - used) < needed) {
            if (delivered == 0) {
                *bufferSize = static_cast<DWORD>(needed);
                return WN_MORE_DATA;
            }
            break;
        }
        // Strings are placed from the end of the buffer down, the records from its start up.
        auto place = [&end](const std::wstring& text) {
            // end moves down first, so it marks both the start of this string and the limit for
            // the next one.
            end -= (text.size() + 1) * sizeof(wchar_t);
            std::copy(text.c_str(), text.c_str() + text.size() + 1,
                      reinterpret_cast<wchar_t*>(end));
            return reinterpret_cast<wchar_t*>(end);
        };
        NETRESOURCEW& record = records[delivered];
        record.dwScope = RESOURCE_GLOBALNET;
        record.dwType = e.type;
        record.dwDisplayType = e.displayType;
        record.dwUsage = e.usage;
        record.lpLocalName = nullptr;
        record.lpRemoteName = place(e.remote);
        record.lpComment = place(e.comment);
        record.lpProvider = place(ProviderName);
        used += sizeof(NETRESOURCEW);
        ++delivered;
        // Advanced only once the entry is completely in the buffer; the entry that did not fit is
        // then the first of the next call.
        ++enumeration->next;
    }
    *count = delivered;
    return WN_SUCCESS;
}

// Ends the life of the object NPOpenEnum allocated, so the handle must not be used afterwards.
DWORD WINAPI NPCloseEnum(HANDLE handle) {
    std::lock_guard<std::mutex> guard(lock);
    log("NPCloseEnum");
    delete static_cast<Enumeration*>(handle);
    return WN_SUCCESS;
}

// For the tests: the calls made since the last reset, one per line, texts in UTF-8.
const char* WINAPI TestProviderCalls() {
    std::lock_guard<std::mutex> guard(lock);
    // The caller gets a pointer into this copy and not into calls, which later log lines may
    // reallocate. The text stays valid until the next call of this function overwrites it.
    static std::string copy;
    copy = calls;
    return copy.c_str();
}

// Clears the log only. Connections survive, so a test that made some has to cancel them itself.
void WINAPI TestProviderReset() {
    std::lock_guard<std::mutex> guard(lock);
    calls.clear();
}

} // extern "C"
