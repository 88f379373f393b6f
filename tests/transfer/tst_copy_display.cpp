// The copy-progress window on a real X server (a private Xvfb): it is on screen, centred and
// painted while a file is copied, and a click that arrives during the copy waits for its end.

#include "support/fake_files.h"
#include "support/x_display.h"
#include "transfer_fixture.h"

#include "transfer/copy_progress_window.h"

#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

using namespace transfertest;
using testsupport::runToEnd;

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
    return testsupport::runOnXDisplay<CopyDisplayTest>(argc, argv, false);
}

#include "tst_copy_display.moc"
