// A folder of many files (100,000 by default), read by the program in three ways and timed
// against `gio list` on the same folder in the same run, rounds interleaved:
//  - listing: one listing of the folder by the files service;
//  - page: the transfer page's left pane opens the folder (its folder list and file list read
//    and show it), as a click on the folder does;
//  - start-up: the main window is created and shown with the folder as the working folder at
//    start (the six lists start there), minus the same with an empty folder.
// Prints the median of each and the ratios of the listing and the page to `gio list`.
// The folder can be made in one place and read through another (--make, --list, --peer): a
// share's own folder filled directly, read through its GVfs FUSE folder, and `gio list` given the
// share's smb:// address (bench/folder_listing/run_share.sh).

#include "../timing.h"
#include "components/dir_list_box.h"
#include "components/drive_list_box.h"
#include "components/file_list_box.h"
#include "components/fonts.h"
#include "platform/dialogs.h"
#include "platform/factories.h"
#include "platform/services.h"
#include "shell/form1.h"
#include "transfer/transfer_page.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

class SilentDialogs final : public platform::Dialogs {
public:
    void messageBox(const QString&, const QString&, platform::MessageIcon) override {}
    QString inputBox(const QString&, const QString&, const QString&) override { return {}; }
};

using benchtiming::median;

// "min-max" of the rounds.
QByteArray spread(const std::vector<double>& values) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return QByteArray::number(*low, 'f', 3) + '-' + QByteArray::number(*high, 'f', 3);
}

// Entries other than "." and "..", counted without a look at each (a QDir listing of a million
// files takes seconds).
qsizetype entriesIn(const QString& folder) {
    DIR* stream = ::opendir(QFile::encodeName(folder).constData());
    if (!stream)
        return 0;
    qsizetype count = 0;
    while (const dirent* entry = ::readdir(stream)) {
        const char* name = entry->d_name;
        if (!(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))))
            ++count;
    }
    ::closedir(stream);
    return count;
}

void makeFolder(const QString& folder, int count) {
    QDir().mkpath(folder);
    if (entriesIn(folder) == count)
        return;
    const QByteArray base = QFile::encodeName(folder);
    for (int i = 0; i < count; ++i) {
        const QByteArray name = base + "/file-" + QByteArray::number(i) + ".txt";
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
}

double listOnce(platform::Files& files, const QString& folder) {
    QElapsedTimer timer;
    timer.start();
    const platform::FolderListing listing =
        files.listFolder(QFile::encodeName(folder).toStdString());
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!listing.listed())
        std::fprintf(stderr, "the files service did not list the folder: %s\n",
                     listing.message.c_str());
    return seconds;
}

double gioList(const QString& folder) {
    QElapsedTimer timer;
    timer.start();
    QProcess gio;
    gio.setStandardOutputFile(QProcess::nullDevice());
    gio.start(QStringLiteral("gio"), {QStringLiteral("list"), folder});
    gio.waitForFinished(120000);
    return double(timer.nsecsElapsed()) / 1e9;
}

struct PageTimes {
    double open = 0;    // the left pane opens the folder
    double refresh = 0; // both panes on it, the six lists re-read as at a tab click
};

PageTimes paneOpens(platform::Files& files, const QString& big, const QString& empty) {
    SilentDialogs dialogs;
    QWidget window;
    DriveListBox drive1(&window), drive2(&window);
    DirListBox dir1(&window), dir2(&window);
    FileListBox file1(&window), file2(&window);
    QPushButton c20(&window), c21(&window), c16(&window), c17(&window);
    for (DriveListBox* drive : {&drive1, &drive2})
        drive->setFiles(&files);
    for (DirListBox* dir : {&dir1, &dir2})
        dir->setFiles(&files);
    for (FileListBox* file : {&file1, &file2})
        file->setFiles(&files);
    transfer::TransferControls controls;
    controls.left = {&drive1, &dir1, &file1, &c20};
    controls.right = {&drive2, &dir2, &file2, &c21};
    controls.copyRight = &c16;
    controls.copyLeft = &c17;
    transfer::TransferPage page(controls, files, dialogs);
    dir1.setPath(empty);
    window.resize(600, 400);
    file1.setGeometry(0, 0, 300, 400);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "the page was not shown\n");

    PageTimes times;
    QElapsedTimer timer;
    timer.start();
    dir1.setPath(big);
    QCoreApplication::processEvents(); // the lists lay out and paint
    times.open = double(timer.nsecsElapsed()) / 1e9;
    if (file1.ListCount() == 0)
        std::fprintf(stderr, "the file list is empty\n");

    dir2.setPath(big);
    QCoreApplication::processEvents();
    timer.restart();
    page.Refresh(); // what a tab click does
    QCoreApplication::processEvents();
    times.refresh = double(timer.nsecsElapsed()) / 1e9;
    return times;
}

double startUp(const QString& folder) {
    QDir::setCurrent(folder);
    QElapsedTimer timer;
    timer.start();
    double seconds = 0;
    {
        // Real services, but no box waits for a click (the bench has no drive-button files).
        platform::RealServices real;
        SilentDialogs dialogs;
        platform::Services& r = real.services();
        platform::Services services{r.network,  r.files, r.registry, r.shell,
                                    r.settings, dialogs, r.session};
        shell::Form1 form1(services);
        form1.show();
        if (!QTest::qWaitForWindowExposed(&form1))
            std::fprintf(stderr, "the window was not shown\n");
        QCoreApplication::processEvents();
        seconds = double(timer.nsecsElapsed()) / 1e9;
    }
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(varnel);
    registerClassicFonts();
    const QStringList args = app.arguments();
    auto option = [&](const QString& name, const QString& fallback) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
    };
    const QString work =
        option(QStringLiteral("--work"), QStringLiteral("/var/tmp/varnel-folder-bench"));
    const int count = option(QStringLiteral("--files"), QStringLiteral("100000")).toInt();
    const int rounds = option(QStringLiteral("--runs"), QStringLiteral("5")).toInt();
    const QString big = option(QStringLiteral("--list"), work + QStringLiteral("/big"));
    const QString empty = work + QStringLiteral("/empty");
    makeFolder(option(QStringLiteral("--make"), big), count);
    QDir().mkpath(empty);
    const QString peer = option(QStringLiteral("--peer"), big);

    const auto files = platform::makeFiles();
    std::vector<double> gio, listing, page, refresh, startBig, startEmpty;
    for (int round = 0; round < rounds; ++round) {
        gio.push_back(gioList(peer));
        listing.push_back(listOnce(*files, big));
        const PageTimes times = paneOpens(*files, big, empty);
        page.push_back(times.open);
        refresh.push_back(times.refresh);
        startEmpty.push_back(startUp(empty));
        startBig.push_back(startUp(big));
    }
    std::printf("folder of %d files, median of %d rounds (min-max)\n", count, rounds);
    std::printf("gio list                       %8.3f s   (%s)\n", median(gio),
                spread(gio).constData());
    std::printf("files service lists the folder %8.3f s   (%s)   ratio %.2f x gio list\n",
                median(listing), spread(listing).constData(), median(listing) / median(gio));
    std::printf("transfer page opens the folder %8.3f s   (%s)   ratio %.2f x gio list\n",
                median(page), spread(page).constData(), median(page) / median(gio));
    std::printf("tab click, both panes on it    %8.3f s   (%s)\n", median(refresh),
                spread(refresh).constData());
    std::printf("start-up, empty start folder   %8.3f s   (%s)\n", median(startEmpty),
                spread(startEmpty).constData());
    std::printf("start-up, this start folder    %8.3f s   (%s)   adds %.3f s\n", median(startBig),
                spread(startBig).constData(), median(startBig) - median(startEmpty));
    return 0;
}
