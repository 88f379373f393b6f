// Before Qt's headers, whose "signals" keyword GIO's headers use as a name.
#include <gio/gio.h>

#include "platform/linux/keyring.h"
#include "platform/portable/discovery.h"

#include <QFile>
#include <QTest>

#include <libsmbclient.h>

#include <chrono>
#include <functional>

namespace platform::discovery {
std::unique_ptr<Source> dnssdSource(); // dnssd_source.cpp
}

namespace {

bool loaded(const QByteArray& soname) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    return maps.readAll().contains('/' + soname);
}

} // namespace

using FirstUse = std::function<bool()>;
Q_DECLARE_METATYPE(FirstUse)

class LazyLibrariesTest : public QObject {
    Q_OBJECT
private slots:
    void loadedOnFirstUse_data();
    void loadedOnFirstUse();
};

// Each library comes with the first call that needs it, and the call behaves as the linked
// library's would: the root folder is a native file, no keyring without a session bus, a DNS-SD
// search that ends within its bound, a context that can be made and freed.
void LazyLibrariesTest::loadedOnFirstUse_data() {
    QTest::addColumn<QByteArray>("soname");
    QTest::addColumn<FirstUse>("firstUse");
    QTest::newRow("GIO") << QByteArray("libgio-2.0.so.0") << FirstUse([] {
        GFile* file = g_file_new_for_path("/");
        const bool native = g_file_is_native(file);
        g_object_unref(file);
        return native;
    });
    QTest::newRow("libsecret") << QByteArray("libsecret-1.so.0") << FirstUse([] {
        return platform::keyring::find("server", 2000) == platform::keyring::Status::NoService;
    });
    QTest::newRow("Avahi client") << QByteArray("libavahi-client.so.3") << FirstUse([] {
        platform::discovery::dnssdSource()->find("WORKGROUP", std::chrono::milliseconds(200),
                                                 [](const platform::discovery::Computer&) {});
        return true;
    });
    QTest::newRow("libsmbclient") << QByteArray("libsmbclient.so.0") << FirstUse([] {
        SMBCCTX* context = smbc_new_context();
        return context && smbc_free_context(context, 1) == 0;
    });
}

void LazyLibrariesTest::loadedOnFirstUse() {
    QFETCH(QByteArray, soname);
    QFETCH(FirstUse, firstUse);
    QVERIFY2(!loaded(soname), soname.constData());
    QVERIFY(firstUse());
    QVERIFY2(loaded(soname), soname.constData());
}

QTEST_GUILESS_MAIN(LazyLibrariesTest)
#include "tst_lazy_libraries.moc"
