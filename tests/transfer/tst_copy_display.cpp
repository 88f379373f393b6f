// The copy-progress window on a real X server (a private Xvfb): it is on screen, centred and
// painted while a file is copied, and a click that arrives during the copy waits for its end.

#include "support/fake_files.h"
#include "transfer_fixture.h"

#include "transfer/copy_progress_window.h"

#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

using namespace transfertest;

namespace {

pid_t spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    return ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0 ? pid : -1;
}

bool runToEnd(const std::vector<std::string>& argv) {
    const pid_t pid = spawn(argv);
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// A private X server on a display number it picks itself; stopped by PID.
class Xvfb {
public:
    ~Xvfb() { stop(); }
    std::string start() {
        int fds[2];
        if (::pipe(fds) != 0)
            return "no pipe";
        pid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                      "-nolisten", "tcp"});
        ::close(fds[1]);
        if (pid_ <= 0) {
            ::close(fds[0]);
            return "Xvfb cannot be started";
        }
        std::string display;
        pollfd wait{fds[0], POLLIN, 0};
        char buffer[32];
        while (display.find('\n') == std::string::npos && ::poll(&wait, 1, 10000) > 0) {
            const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            display.append(buffer, size_t(got));
        }
        ::close(fds[0]);
        if (display.find('\n') == std::string::npos)
            return "Xvfb did not report its display";
        display.resize(display.find('\n'));
        display.insert(display.begin(), ':');
        display_ = std::move(display);
        return {};
    }
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

} // namespace

class CopyDisplayTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        dir_.reset(new QTemporaryDir);
        QVERIFY(dir_->isValid());
        QVERIFY(QDir(dir_->path()).mkdir("left"));
        QVERIFY(QDir(dir_->path()).mkdir("right"));
        files_ = std::make_unique<testsupport::FakeFiles>();
        page_ = std::make_unique<Page>(*files_);
        page_->dir1.setPath(dir_->filePath("left"));
        page_->dir2.setPath(dir_->filePath("right"));
        for (const char* name : {"a.txt", "b.txt"})
            writeFile(dir_->filePath("left/") + name, QByteArray(100000, 'x'));
        page_->file1.Refresh();
        page_->file1.setSelected(0, true);
        page_->file1.setSelected(1, true);
    }
    void cleanup() { page_.reset(); }

    void theWindowIsOnScreenAndPaintedDuringTheCopy() {
        bool exposed = false;
        bool painted = false;
        QRect geometry;
        files_->onCopy = [&] {
            if (files_->copies.size() > 1)
                return; // the first file tells
            transfer::CopyProgressWindow* window = page_->page->progressWindow();
            exposed = window->windowHandle() && window->windowHandle()->isExposed();
            geometry = window->geometry();
            const QImage shot = window->screen()
                                    ->grabWindow(window->winId())
                                    .toImage()
                                    .convertToFormat(QImage::Format_RGB32);
            // A window that was never painted is black on Xvfb; the empty bar is light.
            for (int y = 0; y < shot.height() && !painted; ++y) {
                for (int x = 0; x < shot.width() && !painted; ++x)
                    painted = qGray(shot.pixel(x, y)) > 128;
            }
        };
        QTest::mouseClick(&page_->command16, Qt::LeftButton);
        QCOMPARE(files_->copies.size(), size_t(2));
        QVERIFY(exposed);
        QVERIFY(painted);
        const QPoint centre = QGuiApplication::primaryScreen()->geometry().center();
        QVERIFY2((geometry.center() - centre).manhattanLength() <= 4,
                 qPrintable(QStringLiteral("at %1,%2").arg(geometry.x()).arg(geometry.y())));
        QCOMPARE(geometry.size(), QSize(418, 24));
        QVERIFY(!page_->page->progressWindow()->isVisible());
    }

    void aClickDuringTheCopyWaitsForItsEnd() {
        QPushButton probe;
        probe.setWindowFlag(Qt::X11BypassWindowManagerHint);
        probe.setGeometry(100, 100, 120, 40);
        probe.show();
        QVERIFY(QTest::qWaitForWindowExposed(&probe));
        int clicks = 0;
        connect(&probe, &QPushButton::clicked, this, [&] { ++clicks; });
        int clicksDuringCopy = -1;
        files_->onCopy = [&] {
            if (clicksDuringCopy < 0)
                clicksDuringCopy = clicks;
        };
        // The X server has the click before the copy starts; only the copy handler's own wait
        // for its window could take it early.
        const QPoint at = probe.mapToGlobal(probe.rect().center());
        if (!runToEnd({"xdotool", "mousemove", std::to_string(at.x()), std::to_string(at.y()),
                       "click", "1"}))
            QSKIP("xdotool cannot click on this display");
        QTest::mouseClick(&page_->command16, Qt::LeftButton);
        QCOMPARE(clicksDuringCopy, 0);
        QTRY_COMPARE(clicks, 1);
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<testsupport::FakeFiles> files_;
    std::unique_ptr<Page> page_;
};

int main(int argc, char** argv) {
    Xvfb xvfb;
    if (const std::string why = xvfb.start(); !why.empty()) {
        std::printf("SKIP   : CopyDisplayTest %s\n", why.c_str());
        return 0;
    }
    ::setenv("DISPLAY", xvfb.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    int result = 0;
    {
        QApplication app(argc, argv);
        CopyDisplayTest test;
        result = QTest::qExec(&test, argc, argv);
    }
    xvfb.stop();
    return result;
}

#include "tst_copy_display.moc"
