#pragma once

#include "platform/network_client.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One listing of a workgroup (its computers), a computer (its shares) or the whole network (its
// workgroups) through libsmbclient, read in one go, and the same look at one share when a
// connection to it failed for a reason GVfs does not tell. Guest or the user's Kerberos ticket
// only: no password is ever asked for.
namespace platform::smb_listing {

// What a remote name names.
enum class Target { Network, Workgroup, Computer, Invalid };

// "" with network set → Network; "NAME" → Workgroup; "\\NAME" → Computer; anything with a
// character that cannot be in a NetBIOS or DNS name, or "\\NAME\share", → Invalid.
Target classify(const std::string& remoteName, bool network);

// Lists what remoteName contains (classify() decides how) as NETRESOURCE records. Returns 0 with
// the records, or an error number. A computer that does not answer fails within a few seconds.
// knownAddress (numeric, as text) is where a computer found by discovery answered: it is used
// instead of resolving the name, which computers without NetBIOS do not answer to. Listings made
// on several threads take turns: libsmbclient allows one at a time in a process.
std::uint32_t list(Target target, const std::string& remoteName, std::vector<NetResource>& out,
                   const std::optional<std::string>& knownAddress = std::nullopt);

// The same listing made in a child process of its own, so that several can run at the same
// time; each waits only while the child is being started.
std::uint32_t listApart(Target target, const std::string& remoteName, std::vector<NetResource>& out,
                        const std::optional<std::string>& knownAddress = std::nullopt);

// Why the share at uri ("smb://host[:port]/share") cannot be opened, as the errno of a guest or
// Kerberos attempt through libsmbclient: 0 when it opens, EHOSTUNREACH when the host name does
// not resolve, ECONNREFUSED when the host does not answer on an SMB port (both checked first,
// so this is bounded by smb_reachability's few seconds).
int shareErrno(const std::string& uri);

} // namespace platform::smb_listing
