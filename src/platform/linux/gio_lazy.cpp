// GIO (with GObject) is loaded on first use instead of at program start: the window comes up
// without it, and only the drives, the copies and the listings of GVfs folders call it. It is
// part of GLib, which Qt loads anyway, so it is always there. This file defines the GIO and
// GObject functions the program calls (see lazy_library.h); libgio brings libgobject, whose
// functions are found through it.

#include "platform/linux/lazy_library.h"

#include <gio/gio.h>

namespace {

// Gives the program its own definitions of the GIO and GObject functions it calls, each passing
// its arguments on in order through VARNEL_FORWARD and this one shared object. The macro's third
// argument is a value of the function's return type, left empty in the void ones. Parameter lists
// must match the GIO headers exactly: with a different list, C++ would take the definition for a
// separate overload that callers never reach. constinit has the object ready before any dynamic
// initialisation runs.
constinit LazyLibrary gio("libgio-2.0.so.0");

} // namespace

// Cancelling only asks the operation to stop. mountShare therefore runs its context for up to 2000
// ms more, so that the callback can still come and release its share of Pending.
void g_cancellable_cancel(GCancellable* cancellable) {
    VARNEL_FORWARD(gio, g_cancellable_cancel, , cancellable);
}

GCancellable* g_cancellable_new(void) {
    VARNEL_FORWARD(gio, g_cancellable_new, nullptr, );
}

// G_DBUS_ERROR expands to this call, so a plain comparison of an error's domain comes through
// here. In unmountOnce that comparison decides whether unmount looks the mount up again and
// retries.
GQuark g_dbus_error_quark(void) {
    VARNEL_FORWARD(gio, g_dbus_error_quark, 0, );
}

GFileOutputStream* g_file_create(GFile* file, GFileCreateFlags flags, GCancellable* cancellable,
                                 GError** error) {
    VARNEL_FORWARD(gio, g_file_create, nullptr, file, flags, cancellable, error);
}

gboolean g_file_delete(GFile* file, GCancellable* cancellable, GError** error) {
    VARNEL_FORWARD(gio, g_file_delete, FALSE, file, cancellable, error);
}

GFileEnumerator* g_file_enumerate_children(GFile* file, const char* attributes,
                                           GFileQueryInfoFlags flags, GCancellable* cancellable,
                                           GError** error) {
    VARNEL_FORWARD(gio, g_file_enumerate_children, nullptr, file, attributes, flags, cancellable,
                   error);
}

gboolean g_file_enumerator_close(GFileEnumerator* enumerator, GCancellable* cancellable,
                                 GError** error) {
    VARNEL_FORWARD(gio, g_file_enumerator_close, FALSE, enumerator, cancellable, error);
}

// Null is GIO's answer both at the end of the listing and on a failure. Only error tells a
// complete listing from a broken one.
GFileInfo* g_file_enumerator_next_file(GFileEnumerator* enumerator, GCancellable* cancellable,
                                       GError** error) {
    VARNEL_FORWARD(gio, g_file_enumerator_next_file, nullptr, enumerator, cancellable, error);
}

// findMount passes a null error, so to it "no mount here" and a failed lookup are the same null.
GMount* g_file_find_enclosing_mount(GFile* file, GCancellable* cancellable, GError** error) {
    VARNEL_FORWARD(gio, g_file_find_enclosing_mount, nullptr, file, cancellable, error);
}

GFile* g_file_get_child(GFile* file, const char* name) {
    VARNEL_FORWARD(gio, g_file_get_child, nullptr, file, name);
}

// Null means that the location has no local path; mount() then ends with NoNetwork. Otherwise the
// string is the caller's to release with g_free, as rootPath does after copying it.
char* g_file_get_path(GFile* file) {
    VARNEL_FORWARD(gio, g_file_get_path, nullptr, file);
}

// Called by the G_FILE() cast macro, which needs the type number for its check; the mount callback
// uses it on its source object.
GType g_file_get_type(void) {
    VARNEL_FORWARD(gio, g_file_get_type, 0, );
}

char* g_file_get_uri(GFile* file) {
    VARNEL_FORWARD(gio, g_file_get_uri, nullptr, file);
}

gboolean g_file_has_uri_scheme(GFile* file, const char* uri_scheme) {
    VARNEL_FORWARD(gio, g_file_has_uri_scheme, FALSE, file, uri_scheme);
}

// FALSE stands for an attribute that is unset as well as for one that is false;
// g_file_info_has_attribute tells the two apart.
gboolean g_file_info_get_attribute_boolean(GFileInfo* info, const char* attribute) {
    VARNEL_FORWARD(gio, g_file_info_get_attribute_boolean, FALSE, info, attribute);
}

GFileType g_file_info_get_file_type(GFileInfo* info) {
    VARNEL_FORWARD(gio, g_file_info_get_file_type, G_FILE_TYPE_UNKNOWN, info);
}

// The name belongs to info: callers must not free it, and must copy it if they need it after
// releasing info.
const char* g_file_info_get_name(GFileInfo* info) {
    VARNEL_FORWARD(gio, g_file_info_get_name, nullptr, info);
}

gboolean g_file_info_has_attribute(GFileInfo* info, const char* attribute) {
    VARNEL_FORWARD(gio, g_file_info_has_attribute, FALSE, info, attribute);
}

gboolean g_file_is_native(GFile* file) {
    VARNEL_FORWARD(gio, g_file_is_native, FALSE, file);
}

// GIO delivers the callback on the main context that is the thread's default at the time of this
// call. PrivateContext must therefore be in place first, or waitFor would run a context on which
// the callback never arrives.
void g_file_mount_enclosing_volume(GFile* location, GMountMountFlags flags,
                                   GMountOperation* mount_operation, GCancellable* cancellable,
                                   GAsyncReadyCallback callback, gpointer user_data) {
    VARNEL_FORWARD(gio, g_file_mount_enclosing_volume, , location, flags, mount_operation,
                   cancellable, callback, user_data);
}

// An existing mount also comes back as FALSE, with G_IO_ERROR_ALREADY_MOUNTED. The error is
// therefore kept in Pending for mapping, and newlyMounted stays false.
gboolean g_file_mount_enclosing_volume_finish(GFile* location, GAsyncResult* result,
                                              GError** error) {
    VARNEL_FORWARD(gio, g_file_mount_enclosing_volume_finish, FALSE, location, result, error);
}

gboolean g_file_move(GFile* source, GFile* destination, GFileCopyFlags flags,
                     GCancellable* cancellable, GFileProgressCallback progress_callback,
                     gpointer progress_callback_data, GError** error) {
    VARNEL_FORWARD(gio, g_file_move, FALSE, source, destination, flags, cancellable,
                   progress_callback, progress_callback_data, error);
}

GFile* g_file_new_for_path(const char* path) {
    VARNEL_FORWARD(gio, g_file_new_for_path, nullptr, path);
}

GFile* g_file_new_for_uri(const char* uri) {
    VARNEL_FORWARD(gio, g_file_new_for_uri, nullptr, uri);
}

// When this gives null, isFolder looks at the error: a cancelled query becomes no answer, any
// other failure becomes false.
GFileInfo* g_file_query_info(GFile* file, const char* attributes, GFileQueryInfoFlags flags,
                             GCancellable* cancellable, GError** error) {
    VARNEL_FORWARD(gio, g_file_query_info, nullptr, file, attributes, flags, cancellable, error);
}

gboolean g_file_set_attribute_uint64(GFile* file, const char* attribute, guint64 value,
                                     GFileQueryInfoFlags flags, GCancellable* cancellable,
                                     GError** error) {
    VARNEL_FORWARD(gio, g_file_set_attribute_uint64, FALSE, file, attribute, value, flags,
                   cancellable, error);
}

// Reached through the G_IO_ERROR macro. Error codes are only unique within a domain, so errorCode
// compares the domain before it switches on the code.
GQuark g_io_error_quark(void) {
    VARNEL_FORWARD(gio, g_io_error_quark, 0, );
}

// The caller owns the returned reference; rootPath and findMount each release it once they have
// asked the root their question.
GFile* g_mount_get_root(GMount* mount) {
    VARNEL_FORWARD(gio, g_mount_get_root, nullptr, mount);
}

GType g_mount_get_type(void) {
    VARNEL_FORWARD(gio, g_mount_get_type, 0, );
}

GMountOperation* g_mount_operation_new(void) {
    VARNEL_FORWARD(gio, g_mount_operation_new, nullptr, );
}

// The reply lets the mount go on with what the operation holds at that moment, so askPassword sets
// user name, password, domain and saving first and replies last.
void g_mount_operation_reply(GMountOperation* op, GMountOperationResult result) {
    VARNEL_FORWARD(gio, g_mount_operation_reply, , op, result);
}

void g_mount_operation_set_anonymous(GMountOperation* op, gboolean anonymous) {
    VARNEL_FORWARD(gio, g_mount_operation_set_anonymous, , op, anonymous);
}

void g_mount_operation_set_domain(GMountOperation* op, const char* domain) {
    VARNEL_FORWARD(gio, g_mount_operation_set_domain, , op, domain);
}

void g_mount_operation_set_password(GMountOperation* op, const char* password) {
    VARNEL_FORWARD(gio, g_mount_operation_set_password, , op, password);
}

void g_mount_operation_set_password_save(GMountOperation* op, GPasswordSave save) {
    VARNEL_FORWARD(gio, g_mount_operation_set_password_save, , op, save);
}

void g_mount_operation_set_username(GMountOperation* op, const char* username) {
    VARNEL_FORWARD(gio, g_mount_operation_set_username, , op, username);
}

// unmountOnce passes no cancellable, so after its time limit the request goes on. The callback's
// own reference keeps Pending alive until then.
void g_mount_unmount_with_operation(GMount* mount, GMountUnmountFlags flags,
                                    GMountOperation* mount_operation, GCancellable* cancellable,
                                    GAsyncReadyCallback callback, gpointer user_data) {
    VARNEL_FORWARD(gio, g_mount_unmount_with_operation, , mount, flags, mount_operation,
                   cancellable, callback, user_data);
}

gboolean g_mount_unmount_with_operation_finish(GMount* mount, GAsyncResult* result,
                                               GError** error) {
    VARNEL_FORWARD(gio, g_mount_unmount_with_operation_finish, FALSE, mount, result, error);
}

// The g_clear_object macro ends up here too, which is why it needs no definition of its own.
void g_object_unref(gpointer object) {
    VARNEL_FORWARD(gio, g_object_unref, , object);
}

gboolean g_output_stream_close(GOutputStream* stream, GCancellable* cancellable, GError** error) {
    VARNEL_FORWARD(gio, g_output_stream_close, FALSE, stream, cancellable, error);
}

GType g_output_stream_get_type(void) {
    VARNEL_FORWARD(gio, g_output_stream_get_type, 0, );
}

// A failure can come after part of the buffer was written; bytes_written, when given, holds how
// much got through.
gboolean g_output_stream_write_all(GOutputStream* stream, const void* buffer, gsize count,
                                   gsize* bytes_written, GCancellable* cancellable,
                                   GError** error) {
    VARNEL_FORWARD(gio, g_output_stream_write_all, FALSE, stream, buffer, count, bytes_written,
                   cancellable, error);
}

// g_signal_connect expands to this call. Handlers run in the order they were connected, so
// askPassword has to be connected before keepOurAnswer, which ends the emission.
gulong g_signal_connect_data(gpointer instance, const gchar* detailed_signal, GCallback c_handler,
                             gpointer data, GClosureNotify destroy_data,
                             GConnectFlags connect_flags) {
    VARNEL_FORWARD(gio, g_signal_connect_data, 0, instance, detailed_signal, c_handler, data,
                   destroy_data, connect_flags);
}

// g_signal_handlers_disconnect_by_data expands to this with a mask that matches data alone. It
// removes the handlers holding pending before the waiter releases it, so a late question cannot
// reach freed memory.
guint g_signal_handlers_disconnect_matched(gpointer instance, GSignalMatchType mask,
                                           guint signal_id, GQuark detail, GClosure* closure,
                                           gpointer func, gpointer data) {
    VARNEL_FORWARD(gio, g_signal_handlers_disconnect_matched, 0, instance, mask, signal_id, detail,
                   closure, func, data);
}

void g_signal_stop_emission_by_name(gpointer instance, const gchar* detailed_signal) {
    VARNEL_FORWARD(gio, g_signal_stop_emission_by_name, , instance, detailed_signal);
}

// The checked cast macros, such as G_FILE() and G_MOUNT(), call this. A failed check logs a
// warning and still returns the same pointer.
GTypeInstance* g_type_check_instance_cast(GTypeInstance* instance, GType iface_type) {
    VARNEL_FORWARD(gio, g_type_check_instance_cast, nullptr, instance, iface_type);
}

// The returned object is GIO's own and is not to be released; available() just uses it.
GVfs* g_vfs_get_default(void) {
    VARNEL_FORWARD(gio, g_vfs_get_default, nullptr, );
}

// The array ends with a null entry, where the loop in available() stops, and it belongs to vfs.
const gchar* const* g_vfs_get_supported_uri_schemes(GVfs* vfs) {
    VARNEL_FORWARD(gio, g_vfs_get_supported_uri_schemes, nullptr, vfs);
}

gboolean g_vfs_is_active(GVfs* vfs) {
    VARNEL_FORWARD(gio, g_vfs_is_active, FALSE, vfs);
}
