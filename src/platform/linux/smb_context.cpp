/*
 * Builds one libsmbclient context per object and tears it down again. The constructor leaves the
 * logon pointer in the context, and giveLogon reads it back when libsmbclient asks for credentials
 * during a connect. Protocol limits go in last and are put back before a browsing context is
 * freed.
 */
#include "platform/linux/smb_context.h"

#include "platform/linux/keyring.h"

#include <libsmbclient.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace platform::smb_context {

namespace {

void setProtocols(SMBCCTX* context, Protocols protocols) {
    switch (protocols) {
    case Protocols::Unchanged:
        break;
    case Protocols::Files:
        smbc_setOptionProtocols(context, "SMB2_02", "SMB3");
        break;
    case Protocols::Browsing:
        smbc_setOptionProtocols(context, "NT1", "NT1");
        break;
    }
}

// The logon in the context's user data, or guest (empty user and password) without one.
void giveLogon(SMBCCTX* context, const char*, const char*, char* workgroup, int workgroupLength,
               char* user, int userLength, char* password, int passwordLength) {
    const auto* logon = static_cast<const keyring::Stored*>(smbc_getOptionUserData(context));
    // Cuts text that is too long to length - 1 characters and still ends it with a zero byte.
    const auto copy = [](char* to, int length, const std::string& from) {
        if (length > 0)
            std::snprintf(to, std::size_t(length), "%s", from.c_str());
    };
    copy(user, userLength, logon ? logon->user : std::string());
    copy(password, passwordLength, logon ? logon->password : std::string());
    // Without a domain the workgroup buffer keeps what libsmbclient put there.
    if (logon && !logon->domain.empty())
        copy(workgroup, workgroupLength, logon->domain);
}

} // namespace

Context::Context(const Options& options)
    : context_(smbc_new_context()), protocols_(options.protocols) {
    if (!context_)
        return;
    if (options.logon)
        smbc_setOptionUserData(context_, const_cast<keyring::Stored*>(options.logon));
    smbc_setFunctionAuthDataWithContext(context_, giveLogon);
    smbc_setOptionUseKerberos(context_, options.kerberos);
    smbc_setOptionFallbackAfterKerberos(context_, 1);
    smbc_setOptionUseCCache(context_, options.kerberos);
    // Without this a refused logon (a wrong password on a share that admits guests) silently
    // becomes a guest session.
    smbc_setOptionNoAutoAnonymousLogin(context_, 1);
    smbc_setTimeout(context_, options.timeoutMs);
    // After a failure context_ is null, so the destructor neither frees it twice nor resets
    // protocols that were never set.
    if (!smbc_init_context(context_)) {
        smbc_free_context(context_, 1);
        context_ = nullptr;
        return;
    }
    setProtocols(context_, protocols_);
}

Context::~Context() {
    if (!context_)
        return;
    // Files is set outright; the limits in force before are not remembered.
    if (protocols_ == Protocols::Browsing)
        setProtocols(context_, Protocols::Files);
    smbc_free_context(context_, 1);
}

bool hasKerberosTicket() {
    const char* cache = std::getenv("KRB5CCNAME");
    if (cache && *cache)
        return true;
    // User id 1000 gives /tmp/krb5cc_1000. Only the file's existence counts; its tickets are not
    // read.
    const std::string standard = "/tmp/krb5cc_" + std::to_string(::getuid());
    return ::access(standard.c_str(), F_OK) == 0;
}

} // namespace platform::smb_context
