#pragma once

typedef struct _SMBCCTX SMBCCTX;

namespace platform::keyring {
struct Stored;
}

// Every libsmbclient context of the program is made here, set up alike: the user's Kerberos
// ticket when asked for, else the given logon or guest; never a prompt; a refused logon never
// quietly becomes a guest session; each request to the server bounded.
namespace platform::smb_context {

// The SMB versions a context speaks. libsmbclient keeps them for the whole process, not for one
// context, so a context that sets them changes every other one too.
enum class Protocols {
    // As the process has them: SMB2 and later, unless a browsing context is open. Contexts that
    // are made outside smb_listing's lock leave them alone, so as not to take SMB1 away from a
    // browsing listing on another thread.
    Unchanged,
    // SMB2 and later.
    Files,
    // SMB1 only, for NetBIOS browsing (the workgroups, and the computers of a workgroup), which
    // exists only there. It is the only thing the program asks of SMB1: put back to Files as
    // soon as the context goes.
    Browsing,
};

struct Options {
    // Log on with the user's Kerberos ticket first, then as below.
    bool kerberos = false;
    // The password to log on with, which must outlive the context; guest when null.
    const keyring::Stored* logon = nullptr;
    // How long one request to the server may take.
    int timeoutMs = 5000;
    Protocols protocols = Protocols::Unchanged;
};

// One context; get() is null when none could be made (also when libsmbclient is missing).
class Context {
public:
    explicit Context(const Options& options);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    SMBCCTX* get() const { return context_; }

private:
    SMBCCTX* context_;
    Protocols protocols_;
};

// Whether the user holds a Kerberos ticket cache that libsmbclient would use.
bool hasKerberosTicket();

} // namespace platform::smb_context
