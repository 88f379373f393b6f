// The lines --save-password reads from standard input when that is no terminal: a line is
// taken as it is, or refused for a NUL byte or its length, and of an endless line no more is
// read than that takes.
#include "app/password_command.h"
#include "platform/credentials.h"

#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace credentials = platform::credentials;

namespace {

const QByteArray Refused = "<refused>";
const QByteArray End = "<end>";

// What the command makes of each line in turn: the text it takes, Refused or End.
QByteArrayList outcomes(int lines) {
    QByteArrayList seen;
    for (int i = 0; i < lines; ++i) {
        const std::optional<std::string> line = credentials::readLine("", false);
        if (!line)
            seen << End;
        else if (app::refusalOf(*line, "the line"))
            seen << Refused;
        else
            seen << QByteArray::fromStdString(*line);
    }
    return seen;
}

} // namespace

class PasswordInputTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Unbuffered, so what a row leaves unread is left in its file, not in stdin's buffer.
        std::setvbuf(stdin, nullptr, _IONBF, 0);
    }

    void lines_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArrayList>("expected");
        QTest::addColumn<qint64>("mostRead"); // bytes of the input read at most; -1: all
        const QByteArray limit(int(credentials::LineLimit), 'x');
        QTest::newRow("user, empty domain, password")
            << QByteArray("alice\r\n\npass word\n") << QByteArrayList{"alice", "", "pass word", End}
            << qint64(-1);
        QTest::newRow("NUL in the user")
            << QByteArray("al\0ice\n\nP\n", 10) << QByteArrayList{Refused, "", "P"} << qint64(-1);
        QTest::newRow("NUL in the password") << QByteArray("alice\n\nP\0w\n", 11)
                                             << QByteArrayList{"alice", "", Refused} << qint64(-1);
        QTest::newRow("NUL alone")
            << QByteArray("\0", 1) << QByteArrayList{Refused, End} << qint64(-1);
        QTest::newRow("the longest line, CRLF") << limit + "\r\nnext\n"
                                                << QByteArrayList{limit, "next"} << qint64(-1);
        QTest::newRow("one byte too long")
            << limit + "y\nnext\n"
            << QByteArrayList{Refused} << qint64(credentials::LineLimit + 2);
        QTest::newRow("one byte too long before CR")
            << limit + "y\r\n"
            << QByteArrayList{Refused} << qint64(credentials::LineLimit + 2);
        QTest::newRow("10 MB without a line end")
            << QByteArray(10 << 20, 'p') << QByteArrayList{Refused}
            << qint64(credentials::LineLimit + 2);
    }
    void lines() {
        QFETCH(QByteArray, input);
        QFETCH(QByteArrayList, expected);
        QFETCH(qint64, mostRead);
        QTemporaryFile file;
        QVERIFY(file.open());
        QCOMPARE(file.write(input), input.size());
        QVERIFY(file.flush());
        const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY);
        QVERIFY(fd >= 0);
        const int saved = ::dup(STDIN_FILENO);
        QVERIFY(::dup2(fd, STDIN_FILENO) == STDIN_FILENO);
        ::close(fd);
        std::clearerr(stdin);
        const QByteArrayList seen = outcomes(int(expected.size()));
        const qint64 read = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
        ::dup2(saved, STDIN_FILENO);
        ::close(saved);
        std::clearerr(stdin);
        QCOMPARE(seen, expected);
        if (mostRead >= 0)
            QVERIFY2(read <= mostRead, QByteArray::number(read));
    }

    void refusalSaysWhatAndWhy_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("expected"); // empty: taken
        const QByteArray limit(int(credentials::LineLimit), 'x');
        QTest::newRow("empty") << QByteArray("") << QByteArray();
        QTest::newRow("longest") << limit << QByteArray();
        QTest::newRow("too long") << limit + "x"
                                  << QByteArray("the password is longer than 1024 bytes");
        QTest::newRow("NUL") << QByteArray("P\0w", 3)
                             << QByteArray("the password holds a NUL byte");
    }
    void refusalSaysWhatAndWhy() {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, expected);
        const std::optional<std::string> refusal =
            app::refusalOf(line.toStdString(), "the password");
        QCOMPARE(QByteArray::fromStdString(refusal.value_or("")), expected);
    }
};

QTEST_APPLESS_MAIN(PasswordInputTest)
#include "tst_password_input.moc"
