/*
 * Stores, removes and looks up SMB passwords through libsecret's blocking calls, each operation
 * run as one piece of work under a time limit. An operation first gets the service object, then
 * searches or writes with an attribute table whose server name is in lower case, and turns each
 * GError into a Status. A locked keyring or entry is detected before the call that would need it
 * open, because that call could raise an unlock prompt. Results are gathered in locals inside the
 * work and handed to the caller's output arguments once the bounded call has returned.
 */
#include "platform/linux/keyring.h"

#include "platform/linux/cancellable_call.h"

#include <libsecret/secret.h>

#include <functional>

namespace platform::keyring {
namespace {

constexpr const char* Protocol = "smb";

// GVfs looks passwords up by the server name in lower case, whatever case was typed.
std::string serverKey(const std::string& server) {
    // Only ASCII letters change, so the result does not depend on the locale; "NAS-2" becomes
    // "nas-2". Storing and searching must both go through here, or an entry would not be found
    // again.
    std::string key = server;
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// No error counts as Done, so a caller that also needs an object must check its pointer
// separately. The cancelled case is the time limit as seen from inside a libsecret call. The error
// is only read here; the caller still has to clear it.
Status statusOf(const GError* failure) {
    if (!failure)
        return Status::Done;
    if (g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return Status::TimedOut;
    if (g_error_matches(failure, SECRET_ERROR, SECRET_ERROR_IS_LOCKED))
        return Status::Locked;
    // The bus answered that nobody owns the keyring's name, or could not start it.
    if (failure->domain == G_DBUS_ERROR ||
        g_error_matches(failure, G_IO_ERROR, G_IO_ERROR_DBUS_ERROR))
        return Status::NoService;
    return Status::Failed;
}

// Cancellation has an effect only where the work passes its GCancellable on, so each blocking
// libsecret call inside must be given it.
Status bounded(int timeoutMs, const std::function<Status(GCancellable*)>& work) {
    return cancellable_call::run(timeoutMs, Status::TimedOut, work);
}

// Owns the string table libsecret matches or stores entries by. Both keys and values are
// duplicated on insertion and freed by the table, so temporaries such as the result of serverKey
// can be passed in. Copying is disabled because a second destructor would release the same table
// again.
struct Attributes {
    Attributes() : table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free)) {}
    ~Attributes() { g_hash_table_unref(table); }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    void set(const char* name, const std::string& value) {
        g_hash_table_insert(table, g_strdup(name), g_strdup(value.c_str()));
    }
    GHashTable* table;
};

// The schema belongs to libsecret and must not be released by callers.
const SecretSchema* networkSchema() {
    return secret_get_schema(SECRET_SCHEMA_TYPE_COMPAT_NETWORK);
}

// The keyring service, or the reason there is none.
SecretService* service(GCancellable* cancellable, Status& status) {
    GError* failure = nullptr;
    SecretService* found = secret_service_get_sync(SECRET_SERVICE_NONE, cancellable, &failure);
    status = statusOf(failure);
    // Whatever kept it from reaching the service (no session bus at all, one that cannot be
    // started without a display): there is no keyring to talk to.
    if (!found && status != Status::TimedOut)
        status = Status::NoService;
    g_clear_error(&failure);
    return found;
}

// Every entry stored for server, locked or not.
GList* entries(SecretService* keyring, const std::string& server, GCancellable* cancellable,
               Status& status) {
    // The user is left out of the search on purpose: one server may have entries for several
    // users, and all of them should match.
    Attributes attributes;
    attributes.set("server", serverKey(server));
    attributes.set("protocol", Protocol);
    GError* failure = nullptr;
    GList* items = secret_service_search_sync(keyring, networkSchema(), attributes.table,
                                              SECRET_SEARCH_ALL, cancellable, &failure);
    status = statusOf(failure);
    g_clear_error(&failure);
    return items;
}

// Releases the list and the reference it holds on each item. An empty GLib list is a null pointer,
// which is accepted.
void freeEntries(GList* items) {
    g_list_free_full(items, g_object_unref);
}

} // namespace

Status store(const std::string& server, const std::string& user, const std::string& domain,
             const std::string& password, int timeoutMs) {
    return bounded(timeoutMs, [&](GCancellable* cancellable) {
        Status status;
        SecretService* keyring = service(cancellable, status);
        if (!keyring)
            return status;
        // Storing into a locked keyring would make it ask to be unlocked.
        GError* failure = nullptr;
        SecretCollection* collection = secret_collection_for_alias_sync(
            keyring, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, cancellable, &failure);
        status = statusOf(failure);
        g_clear_error(&failure);
        // A null collection without an error means that no collection stands behind the default
        // alias. Status would then still be Done, so it is turned into Failed to avoid reporting a
        // password as stored.
        if (!collection) {
            g_object_unref(keyring);
            return status == Status::Done ? Status::Failed : status;
        }
        const bool locked = secret_collection_get_locked(collection);
        g_object_unref(collection);
        if (locked) {
            g_object_unref(keyring);
            return Status::Locked;
        }
        Attributes attributes;
        attributes.set("user", user);
        attributes.set("server", serverKey(server));
        attributes.set("protocol", Protocol);
        if (!domain.empty())
            attributes.set("domain", domain);
        const std::string label =
            "smb://" + (domain.empty() ? "" : domain + ";") + user + "@" + serverKey(server) + "/";
        secret_password_storev_sync(networkSchema(), attributes.table, SECRET_COLLECTION_DEFAULT,
                                    label.c_str(), password.c_str(), cancellable, &failure);
        status = statusOf(failure);
        g_clear_error(&failure);
        g_object_unref(keyring);
        return status;
    });
}

Status forget(const std::string& server, int& removed, int timeoutMs) {
    removed = 0;
    int deleted = 0;
    const Status result = bounded(timeoutMs, [&](GCancellable* cancellable) {
        Status status;
        SecretService* keyring = service(cancellable, status);
        if (!keyring)
            return status;
        GList* items = entries(keyring, server, cancellable, status);
        bool lockedLeft = false;
        // A failed search leaves status other than Done, so the loop is not entered, and the first
        // failed deletion ends it. Locked entries are passed over without stopping the deletion of
        // unlocked ones.
        for (GList* item = items; item && status == Status::Done; item = item->next) {
            auto* entry = static_cast<SecretItem*>(item->data);
            // Deleting a locked entry would ask for the keyring to be unlocked.
            if (secret_item_get_locked(entry)) {
                lockedLeft = true;
                continue;
            }
            GError* failure = nullptr;
            if (secret_item_delete_sync(entry, cancellable, &failure))
                ++deleted;
            status = statusOf(failure);
            g_clear_error(&failure);
        }
        freeEntries(items);
        g_object_unref(keyring);
        if (status != Status::Done)
            return status;
        // A locked leftover outweighs successful deletions: with two entries deleted and one
        // locked, the result is Locked while removed is 2.
        if (lockedLeft)
            return Status::Locked;
        return deleted > 0 ? Status::Done : Status::NotFound;
    });
    // Set whatever the status, so entries deleted before a failure are still counted.
    removed = deleted;
    return result;
}

// Uses the same search as lookup, secrets included, so Done means that a secret was really
// obtained. The password itself is dropped.
Status find(const std::string& server, int timeoutMs) {
    Stored unused;
    return lookup(server, {}, unused, timeoutMs);
}

Status lookup(const std::string& server, const std::string& user, Stored& found, int timeoutMs) {
    // Filled inside the work and copied out only on Done, so the caller's found stays unchanged on
    // every other result.
    Stored password;
    const Status result = bounded(timeoutMs, [&](GCancellable* cancellable) {
        Status status;
        SecretService* keyring = service(cancellable, status);
        if (!keyring)
            return status;
        Attributes attributes;
        attributes.set("server", serverKey(server));
        attributes.set("protocol", Protocol);
        if (!user.empty())
            attributes.set("user", user);
        GError* failure = nullptr;
        GList* items = secret_service_search_sync(
            keyring, networkSchema(), attributes.table,
            SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), cancellable,
            &failure);
        status = statusOf(failure);
        g_clear_error(&failure);
        bool any = false;
        bool taken = false;
        for (GList* item = items; item && !taken; item = item->next) {
            auto* entry = static_cast<SecretItem*>(item->data);
            any = true;
            // A locked item is not asked for its secret. An item without one still sets any, so if
            // no other entry can be used the result is Locked rather than NotFound.
            SecretValue* secret =
                secret_item_get_locked(entry) ? nullptr : secret_item_get_secret(entry);
            if (!secret)
                continue;
            // This table comes with a reference of its own, released below. The lambda copies each
            // text into a std::string first, and a missing attribute becomes an empty string.
            GHashTable* stored = secret_item_get_attributes(entry);
            auto text = [stored](const char* name) {
                const auto* value = static_cast<const char*>(g_hash_table_lookup(stored, name));
                return std::string(value ? value : "");
            };
            password.user = text("user");
            password.domain = text("domain");
            password.password = secret_value_get_text(secret) ? secret_value_get_text(secret) : "";
            g_hash_table_unref(stored);
            secret_value_unref(secret);
            taken = true;
        }
        freeEntries(items);
        g_object_unref(keyring);
        if (status != Status::Done)
            return status;
        return taken ? Status::Done : any ? Status::Locked : Status::NotFound;
    });
    if (result == Status::Done)
        found = password;
    return result;
}

// Returns string literals, so the caller never frees them. Failed leaves the switch and shares the
// final text with any value outside the enum.
const char* describe(Status status) {
    switch (status) {
    case Status::Done:
        return "done";
    case Status::NotFound:
        return "no password is stored for that computer";
    case Status::Locked:
        return "the keyring is locked; unlock it (log in to the desktop, or open Passwords and "
               "Keys) and try again";
    case Status::NoService:
        return "no desktop keyring is running in this session (gnome-keyring or another Secret "
               "Service)";
    case Status::TimedOut:
        return "the desktop keyring did not answer in time";
    case Status::Failed:
        break;
    }
    return "the desktop keyring refused the request";
}

} // namespace platform::keyring
