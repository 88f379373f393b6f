/*
 * Checks how errno values and GIO errors become the numeric codes of a connection, a listing or an
 * unmount, and which of them make a copy give up its destination. Qt Test runs each checking slot
 * once per row of the slot with the same name plus _data, so the column names and types must agree
 * in both. Errors are built in memory and the server probe is a lambda returning the row's errno,
 * so no share or mount is needed.
 */
#include "platform/linux/error_map.h"

#include <gio/gio.h>

#include <QtTest>

#include <cerrno>
#include <functional>

using namespace platform::error_map;

// The codes users see for each error the system gives, and what a copy makes of it.
class ErrorMapTest : public QObject {
    Q_OBJECT
private slots:
    void errnoTable_data();
    void errnoTable();
    void gioErrorTable_data();
    void gioErrorTable();
    void gioFileErrors_data();
    void gioFileErrors();
};

// One errno can give two codes, by operation: EACCES is 1326 for a connection but 5 for a listing.
// The lost flag has no operation, so it is checked once per row.
void ErrorMapTest::errnoTable_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<uint>("connect"); // the share probe's errno after a failed connection
    QTest::addColumn<uint>("list");
    QTest::addColumn<bool>("lost"); // a copy gives up the rest of the destination
    // The typed parameters turn the plain int literals of the rows into uint; streaming an int
    // straight into a uint column would fail Qt Test's type check.
    auto row = [](const char* name, int error, uint connect, uint list, bool lost) {
        QTest::newRow(name) << error << connect << list << lost;
    };
    // Zero is not success here: with no errno to go by, the caller gets the same 1208 as for an
    // errno that has no code of its own.
    row("no errno", 0, 1208, 1208, false);
    row("ENOENT", ENOENT, 67, 67, false);
    row("ENOTDIR", ENOTDIR, 67, 67, false);
    // Where a listing answers otherwise.
    row("EACCES", EACCES, 1326, 5, false);
    row("EPERM", EPERM, 1326, 5, false);
    row("EINVAL", EINVAL, 53, 67, false);
    row("EBUSY", EBUSY, 2404, 1208, false);

    // Refused and reset both give 53, but only the reset counts as lost, so the code alone cannot
    // tell a copy whether to stop.
    row("ECONNREFUSED", ECONNREFUSED, 53, 53, false);
    row("ECONNRESET", ECONNRESET, 53, 53, true);
    row("EHOSTUNREACH", EHOSTUNREACH, 53, 53, true);
    row("EHOSTDOWN", EHOSTDOWN, 53, 53, true);
    row("ENETUNREACH", ENETUNREACH, 53, 53, true);
    row("ETIMEDOUT", ETIMEDOUT, 53, 53, true);
    // Same split as above: ENODEV and ENETDOWN share 1222, and only ENETDOWN is lost.
    row("ENODEV", ENODEV, 1222, 1222, false);
    row("ENETDOWN", ENETDOWN, 1222, 1222, true);
    row("EIO", EIO, 1208, 1208, true);
    row("ENOTCONN", ENOTCONN, 1208, 1208, true);
    row("ECONNABORTED", ECONNABORTED, 1208, 1208, true);
    row("ESTALE", ESTALE, 1208, 1208, true);
    row("EPIPE", EPIPE, 1208, 1208, true);
    row("ENOSPC", ENOSPC, 1208, 1208, false);
    // ENOMEM stands for any errno without an entry: 1208, and the copy goes on.
    row("other", ENOMEM, 1208, 1208, false);
}

void ErrorMapTest::errnoTable() {
    QFETCH(int, error);
    QFETCH(uint, connect);
    QFETCH(uint, list);
    QFETCH(bool, lost);
    QCOMPARE(codeForErrno(error, Operation::Connect), std::uint32_t(connect));
    QCOMPARE(codeForErrno(error, Operation::List), std::uint32_t(list));
    QCOMPARE(isLostError(error), lost);
}

// The domain is kept as text and turned into the GLib quark in the check, because a code number
// means something only together with its domain.
void ErrorMapTest::gioErrorTable_data() {
    QTest::addColumn<QString>("domain");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("unmount");
    QTest::addColumn<int>("shareErrno"); // what the server probe finds; -1: no probe
    QTest::addColumn<uint>("expected");
    // The message goes through fromUtf8 because the German text below holds UTF-8 bytes.
    auto row = [](const char* name, const char* domain, int code, const char* message, bool unmount,
                  int shareErrno, uint expected) {
        QTest::newRow(name) << domain << code << QString::fromUtf8(message) << unmount << shareErrno
                            << expected;
    };
    const char* english = "Failed to mount Windows share: No such file or directory";
    // The umlaut is spelled as its two UTF-8 bytes, so the encoding of the source does not matter.
    // The escape ends by itself at the n that follows, which is no hex digit.
    const char* german =
        "Windows-Freigabe konnte nicht eingeh\xc3\xa4ngt werden: Datei oder Verzeichnis nicht "
        "gefunden";
    // The only row that expects 0 from a real error: a share that is mounted already counts as
    // connected.
    row("already mounted is success", "io", G_IO_ERROR_ALREADY_MOUNTED, "", false, -1, 0);
    row("not found", "io", G_IO_ERROR_NOT_FOUND, "", false, -1, 67);
    row("our time limit", "io", G_IO_ERROR_CANCELLED, "", false, -1, 53);
    row("host not found", "io", G_IO_ERROR_HOST_NOT_FOUND, "", false, -1, 53);
    row("password refused", "io", G_IO_ERROR_FAILED_HANDLED, "", false, -1, 1326);
    row("permission denied", "io", G_IO_ERROR_PERMISSION_DENIED, "", false, -1, 1326);
    row("files open", "io", G_IO_ERROR_BUSY, "", true, -1, 2404);
    row("not connected", "io", G_IO_ERROR_NOT_MOUNTED, "", true, -1, 2250);
    row("no GVfs", "io", G_IO_ERROR_NOT_SUPPORTED, "Operation not supported", false, -1, 1222);
    row("no daemon", "io", G_IO_ERROR_DBUS_ERROR, "", false, -1, 1222);
    row("no session bus", "dbus", G_DBUS_ERROR_NO_SERVER, "", false, -1, 1222);
    // The generic code: the server's errno decides, whatever the text and its language.
    row("missing share, German text", "io", G_IO_ERROR_FAILED, german, false, ENOENT, 67);
    row("missing share, English text", "io", G_IO_ERROR_FAILED, english, false, ENOENT, 67);
    row("refused host, text of another error", "io", G_IO_ERROR_FAILED, english, false,
        ECONNREFUSED, 53);
    row("unreachable host", "io", G_IO_ERROR_FAILED, "", false, EHOSTUNREACH, 53);
    row("host timing out", "io", G_IO_ERROR_FAILED, "", false, ETIMEDOUT, 53);
    row("unresolved host name", "io", G_IO_ERROR_FAILED, "", false, EINVAL, 53);
    row("logon refused", "io", G_IO_ERROR_FAILED, "", false, EACCES, 1326);
    row("not permitted", "io", G_IO_ERROR_FAILED, "", false, EPERM, 1326);
    row("no network", "io", G_IO_ERROR_FAILED, "", false, ENETDOWN, 1222);
    // An errno of 0 still installs a probe, unlike -1. It finds nothing wrong, so there is no
    // better answer than 1208.
    row("share opens after all", "io", G_IO_ERROR_FAILED, "", false, 0, 1208);
    row("errno of no meaning here", "io", G_IO_ERROR_FAILED, "", false, ENOSPC, 1208);
    // The text says "No such file or directory", yet the result is 1208 and not 67: without a
    // probe the message is not used as a substitute.
    row("no probe", "io", G_IO_ERROR_FAILED, english, false, -1, 1208);
    // The same error and ENOENT give 67 when connecting. For an unmount the probe is left alone
    // and the code stays 1208.
    row("unmount failing", "io", G_IO_ERROR_FAILED, english, true, ENOENT, 1208);
}

void ErrorMapTest::gioErrorTable() {
    QFETCH(QString, domain);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(bool, unmount);
    QFETCH(int, shareErrno);
    QFETCH(uint, expected);
    // Any domain other than "io" is taken as D-Bus, so a mistyped name in a row would test the
    // wrong domain. GLib copies the message, so the temporary byte array may go at the end of the
    // statement.
    GError* failure = g_error_new_literal(domain == "io" ? G_IO_ERROR : G_DBUS_ERROR, code,
                                          message.toUtf8().constData());
    int probes = 0;
    std::function<int()> probe;
    // With -1 the function stays empty, which is how codeForGio learns that there is no server to
    // ask.
    if (shareErrno >= 0)
        probe = [&] {
            // Counted so that the check below can tell a probe that was run needlessly from one
            // that was not run, even where the code comes out right.
            ++probes;
            return shareErrno;
        };
    QCOMPARE(codeForGio(failure, unmount ? Operation::Disconnect : Operation::Connect, probe),
             std::uint32_t(expected));
    // The error stays the test's own; codeForGio only reads it.
    g_error_free(failure);
    // The server is asked only when GIO's own code says nothing.
    QCOMPARE(probes, shareErrno >= 0 && code == G_IO_ERROR_FAILED && !unmount ? 1 : 0);
    // No error at all means success, and the probe may be left out.
    QCOMPARE(codeForGio(nullptr, Operation::Connect), 0u);
}

// The lost flag cannot be derived from the errno in the same row. Host not found and host
// unreachable both become EHOSTUNREACH, but only the second is lost, so the GError itself must be
// asked before it is reduced to an errno.
void ErrorMapTest::gioFileErrors_data() {
    QTest::addColumn<QString>("domain");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("error"); // what a folder listing reports
    QTest::addColumn<bool>("lost");
    auto row = [](const char* name, const char* domain, int code, int error, bool lost) {
        QTest::newRow(name) << domain << code << error << lost;
    };
    row("not found", "io", G_IO_ERROR_NOT_FOUND, ENOENT, false);
    row("not a folder", "io", G_IO_ERROR_NOT_DIRECTORY, ENOTDIR, false);
    row("permission denied", "io", G_IO_ERROR_PERMISSION_DENIED, EACCES, false);
    // EIO here only means that no closer errno is reported. As an errno, EIO is lost, while these
    // two GIO errors are not.
    row("no space", "io", G_IO_ERROR_NO_SPACE, EIO, false);
    row("exists", "io", G_IO_ERROR_EXISTS, EIO, false);
    row("host not found", "io", G_IO_ERROR_HOST_NOT_FOUND, EHOSTUNREACH, false);
    row("host unreachable", "io", G_IO_ERROR_HOST_UNREACHABLE, EHOSTUNREACH, true);
    row("network unreachable", "io", G_IO_ERROR_NETWORK_UNREACHABLE, EHOSTUNREACH, true);
    // Differs from the errno table, where ECONNREFUSED is not lost: a refusal reported by GIO ends
    // the copy.
    row("connection refused", "io", G_IO_ERROR_CONNECTION_REFUSED, ECONNREFUSED, true);
    row("timed out", "io", G_IO_ERROR_TIMED_OUT, ETIMEDOUT, true);
    row("cancelled", "io", G_IO_ERROR_CANCELLED, ECANCELED, true);
    // GVfs reports a dropped connection as a plain failure.
    row("failed", "io", G_IO_ERROR_FAILED, EIO, true);
    row("not mounted", "io", G_IO_ERROR_NOT_MOUNTED, EIO, true);
    row("closed", "io", G_IO_ERROR_CLOSED, EIO, true);
    row("broken pipe", "io", G_IO_ERROR_BROKEN_PIPE, EIO, true);
    row("daemon gone", "io", G_IO_ERROR_DBUS_ERROR, EIO, true);
    row("no session bus", "dbus", G_DBUS_ERROR_NO_SERVER, EIO, true);
}

void ErrorMapTest::gioFileErrors() {
    QFETCH(QString, domain);
    QFETCH(int, code);
    QFETCH(int, error);
    QFETCH(bool, lost);
    // The message is empty, so both answers must come from the domain and code alone.
    GError* failure = g_error_new_literal(domain == "io" ? G_IO_ERROR : G_DBUS_ERROR, code, "");
    // The two overloads of isLostError take an int or a GError; this one gets the error before
    // conversion, for the reason given at the table.
    QCOMPARE(errnoOfGio(failure), error);
    QCOMPARE(isLostError(failure), lost);
    g_error_free(failure);
}

// Guiless, so the test runs without a display.
QTEST_GUILESS_MAIN(ErrorMapTest)
#include "tst_error_map.moc"
