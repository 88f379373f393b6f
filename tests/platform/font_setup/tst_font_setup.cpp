// The font configuration is read on a helper thread while Qt opens the display, and Qt takes a
// launcher's start-up token out of the environment meanwhile: reading ahead puts the tokens last,
// so that taking them out moves nothing else the reader may be looking at.

#include "platform/font_setup.h"

#include <fontconfig/fontconfig.h>

#include <QTest>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::vector<std::string> environment() {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry)
        entries.emplace_back(*entry);
    return entries;
}

// Where each entry is, by its address in the environment's array.
std::vector<const char*> places() {
    std::vector<const char*> entries;
    for (char** entry = environ; *entry; ++entry)
        entries.push_back(*entry);
    return entries;
}

bool isToken(const std::string& entry) {
    return entry.rfind("DESKTOP_STARTUP_ID=", 0) == 0 ||
           entry.rfind("XDG_ACTIVATION_TOKEN=", 0) == 0;
}

} // namespace

class FontSetupTest : public QObject {
    Q_OBJECT
private slots:
    void tokensGoLast_data() {
        QTest::addColumn<QStringList>("tokens");
        QTest::newRow("no token") << QStringList{};
        QTest::newRow("start-up notification") << QStringList{"DESKTOP_STARTUP_ID"};
        QTest::newRow("activation token") << QStringList{"XDG_ACTIVATION_TOKEN"};
        QTest::newRow("both") << QStringList{"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"};
    }
    void tokensGoLast() {
        QFETCH(QStringList, tokens);
        for (const char* name :
             {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN", "VARNEL_AFTER_TOKEN"})
            ::unsetenv(name);
        // The tokens first, other variables after them.
        for (const QString& token : tokens)
            ::setenv(token.toLatin1().constData(), "launcher-token_TIME42", 1);
        ::setenv("VARNEL_AFTER_TOKEN", "kept", 1);
        std::vector<std::string> others;
        for (const std::string& entry : environment()) {
            if (!isToken(entry))
                others.push_back(entry);
        }

        platform::startReadingFonts();
        const std::vector<std::string> after = environment();
        const size_t firstToken = after.size() - size_t(tokens.size());
        QCOMPARE(std::vector<std::string>(after.begin(), after.begin() + long(firstToken)), others);
        for (size_t i = firstToken; i < after.size(); ++i) {
            QVERIFY(isToken(after[i]));
            QVERIFY(after[i].find("=launcher-token_TIME42") != std::string::npos);
        }

        // What Qt does meanwhile: the other variables stay where they are.
        const std::vector<const char*> before = places();
        for (const QString& token : tokens)
            ::unsetenv(token.toLatin1().constData());
        const std::vector<const char*> left = places();
        QCOMPARE(left.size(), before.size() - size_t(tokens.size()));
        QVERIFY(std::equal(left.begin(), left.end(), before.begin()));

        platform::finishReadingFonts();
        // The configuration is there and lists the fonts, whoever read it.
        FcConfig* config = FcConfigGetCurrent();
        QVERIFY(config);
        QVERIFY(FcConfigGetFonts(config, FcSetSystem));
    }
};

QTEST_GUILESS_MAIN(FontSetupTest)
#include "tst_font_setup.moc"
