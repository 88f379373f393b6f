// libsmbclient is loaded on first use instead of at program start. Linked directly it brings
// about a hundred Samba libraries with it, and loading them costs more than the whole start-up of
// the window; most runs never list a network. This file defines the libsmbclient functions the
// program calls; each one loads the library once and calls the real function. Without the
// library a context cannot be made: smbc_new_context returns null with errno ENOSYS, and the
// callers report that as they report any failed context.
//
// A function of libsmbclient.h that is called anywhere must be listed here, or linking fails
// (see lazy_library.h).

#include "platform/linux/lazy_library.h"

#include <libsmbclient.h>

namespace {

constinit LazyLibrary smbclient("libsmbclient.so.0");

} // namespace

SMBCCTX* smbc_new_context(void) {
    VARNEL_FORWARD(smbclient, smbc_new_context, nullptr, );
}

SMBCCTX* smbc_init_context(SMBCCTX* context) {
    VARNEL_FORWARD(smbclient, smbc_init_context, nullptr, context);
}

int smbc_free_context(SMBCCTX* context, int shutdown_ctx) {
    VARNEL_FORWARD(smbclient, smbc_free_context, -1, context, shutdown_ctx);
}

smbc_opendir_fn smbc_getFunctionOpendir(SMBCCTX* c) {
    VARNEL_FORWARD(smbclient, smbc_getFunctionOpendir, nullptr, c);
}

smbc_readdir_fn smbc_getFunctionReaddir(SMBCCTX* c) {
    VARNEL_FORWARD(smbclient, smbc_getFunctionReaddir, nullptr, c);
}

smbc_closedir_fn smbc_getFunctionClosedir(SMBCCTX* c) {
    VARNEL_FORWARD(smbclient, smbc_getFunctionClosedir, nullptr, c);
}

void smbc_setFunctionAuthDataWithContext(SMBCCTX* c, smbc_get_auth_data_with_context_fn fn) {
    VARNEL_FORWARD(smbclient, smbc_setFunctionAuthDataWithContext, , c, fn);
}

void smbc_setOptionUseKerberos(SMBCCTX* c, smbc_bool b) {
    VARNEL_FORWARD(smbclient, smbc_setOptionUseKerberos, , c, b);
}

void smbc_setOptionFallbackAfterKerberos(SMBCCTX* c, smbc_bool b) {
    VARNEL_FORWARD(smbclient, smbc_setOptionFallbackAfterKerberos, , c, b);
}

void smbc_setOptionNoAutoAnonymousLogin(SMBCCTX* c, smbc_bool b) {
    VARNEL_FORWARD(smbclient, smbc_setOptionNoAutoAnonymousLogin, , c, b);
}

void smbc_setOptionUseCCache(SMBCCTX* c, smbc_bool b) {
    VARNEL_FORWARD(smbclient, smbc_setOptionUseCCache, , c, b);
}

smbc_bool smbc_setOptionProtocols(SMBCCTX* c, const char* min_proto, const char* max_proto) {
    VARNEL_FORWARD(smbclient, smbc_setOptionProtocols, false, c, min_proto, max_proto);
}

void smbc_setTimeout(SMBCCTX* c, int timeout) {
    VARNEL_FORWARD(smbclient, smbc_setTimeout, , c, timeout);
}

void* smbc_getOptionUserData(SMBCCTX* c) {
    VARNEL_FORWARD(smbclient, smbc_getOptionUserData, nullptr, c);
}

void smbc_setOptionUserData(SMBCCTX* c, void* data) {
    VARNEL_FORWARD(smbclient, smbc_setOptionUserData, , c, data);
}

smbc_open_fn smbc_getFunctionOpen(SMBCCTX* c) {
    VARNEL_FORWARD(smbclient, smbc_getFunctionOpen, nullptr, c);
}

smbc_write_fn smbc_getFunctionWrite(SMBCCTX* c) {
    VARNEL_FORWARD(smbclient, smbc_getFunctionWrite, nullptr, c);
}

smbc_close_fn smbc_getFunctionClose(SMBCCTX* c) {
    VARNEL_FORWARD(smbclient, smbc_getFunctionClose, nullptr, c);
}

smbc_unlink_fn smbc_getFunctionUnlink(SMBCCTX* c) {
    VARNEL_FORWARD(smbclient, smbc_getFunctionUnlink, nullptr, c);
}

smbc_rename_fn smbc_getFunctionRename(SMBCCTX* c) {
    VARNEL_FORWARD(smbclient, smbc_getFunctionRename, nullptr, c);
}

smbc_stat_fn smbc_getFunctionStat(SMBCCTX* c) {
    VARNEL_FORWARD(smbclient, smbc_getFunctionStat, nullptr, c);
}

smbc_utimes_fn smbc_getFunctionUtimes(SMBCCTX* c) {
    VARNEL_FORWARD(smbclient, smbc_getFunctionUtimes, nullptr, c);
}
