// libsecret is loaded on first use instead of at program start: only a connect that asks for a
// password, the password commands and the keyring's own checks reach the desktop keyring, and
// the window comes up sooner without it. This file defines the libsecret functions the program
// calls (see lazy_library.h). Without the library there is no keyring: secret_service_get_sync
// returns null, which the callers report as no keyring service.

#include "platform/linux/lazy_library.h"

#include <libsecret/secret.h>

namespace {

constinit LazyLibrary secret("libsecret-1.so.0");

} // namespace

SecretService* secret_service_get_sync(SecretServiceFlags flags, GCancellable* cancellable,
                                       GError** error) {
    VARNEL_FORWARD(secret, secret_service_get_sync, nullptr, flags, cancellable, error);
}

GList* secret_service_search_sync(SecretService* service, const SecretSchema* schema,
                                  GHashTable* attributes, SecretSearchFlags flags,
                                  GCancellable* cancellable, GError** error) {
    VARNEL_FORWARD(secret, secret_service_search_sync, nullptr, service, schema, attributes, flags,
                   cancellable, error);
}

SecretCollection* secret_collection_for_alias_sync(SecretService* service, const gchar* alias,
                                                   SecretCollectionFlags flags,
                                                   GCancellable* cancellable, GError** error) {
    VARNEL_FORWARD(secret, secret_collection_for_alias_sync, nullptr, service, alias, flags,
                   cancellable, error);
}

gboolean secret_collection_get_locked(SecretCollection* self) {
    VARNEL_FORWARD(secret, secret_collection_get_locked, TRUE, self);
}

gboolean secret_password_storev_sync(const SecretSchema* schema, GHashTable* attributes,
                                     const gchar* collection, const gchar* label,
                                     const gchar* password, GCancellable* cancellable,
                                     GError** error) {
    VARNEL_FORWARD(secret, secret_password_storev_sync, FALSE, schema, attributes, collection,
                   label, password, cancellable, error);
}

const SecretSchema* secret_get_schema(SecretSchemaType type) {
    VARNEL_FORWARD(secret, secret_get_schema, nullptr, type);
}

GQuark secret_error_get_quark(void) {
    VARNEL_FORWARD(secret, secret_error_get_quark, 0, );
}

gboolean secret_item_get_locked(SecretItem* self) {
    VARNEL_FORWARD(secret, secret_item_get_locked, TRUE, self);
}

gboolean secret_item_delete_sync(SecretItem* self, GCancellable* cancellable, GError** error) {
    VARNEL_FORWARD(secret, secret_item_delete_sync, FALSE, self, cancellable, error);
}

SecretValue* secret_item_get_secret(SecretItem* self) {
    VARNEL_FORWARD(secret, secret_item_get_secret, nullptr, self);
}

GHashTable* secret_item_get_attributes(SecretItem* self) {
    VARNEL_FORWARD(secret, secret_item_get_attributes, nullptr, self);
}

const gchar* secret_value_get_text(SecretValue* value) {
    VARNEL_FORWARD(secret, secret_value_get_text, nullptr, value);
}

void secret_value_unref(gpointer value) {
    VARNEL_FORWARD(secret, secret_value_unref, , value);
}
