// A copy through the program's real transfer page, on a real window under X, against cp (and
// gio copy when given a GIO destination) on the same files in the same run. The time runs from
// the click on "Copy Files Right" to the closing message "Your file has transfered
// successfully" being shown. Rounds alternate who goes first; the figures are medians.
//
//   varnel_window_copy_bench [--rounds N] [--work DIR] [--dest DIR] [--gio-dest URI]
//                            [--smbclient //HOST/SHARE [--smbclient-port N]]
//                            [--small-count N] [--small-kib N] [--large-mib N] [--case small|large]
//
// Without DISPLAY it starts its own Xvfb. --dest is the destination folder as the window sees it
// (a share's FUSE folder for a mapped drive); --gio-dest the same folder as a GIO location
// (smb://...), for gio copy; --smbclient the same share for smbclient's mput and put, one SMB
// connection, the pace a copy into a share is measured against.

#include "../copy_files.h"
#include "../timing.h"
#include "platform/services.h"
#include "shell/form1.h"
#include "support/x_server.h"

#if __has_include("components/cached_icon_style.h")
#include "components/cached_icon_style.h"
#define HAVE_CACHED_ICON_STYLE 1
#endif
#include "components/dir_list_box.h"
#include "components/file_list_box.h"
#include "components/fonts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Times the same set of files being copied by the application's own window, cp and, when asked
// for, gio copy and smbclient. The main function prepares the display and environment, then
// creates the QApplication and one Window that serves all cases. For each case runCase() writes
// the sources and, in every round, lets each copier fill the emptied destination, checking the
// file sizes outside the timed part. The window runs inside this process and is driven through its
// widgets, while the other copiers are child processes whose start-up is part of their time.
extern char** environ;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "varnel_window_copy_bench: %s\n", what.c_str());
    std::exit(1);
}

namespace {

// The child gets the current environment, so variables set by main() beforehand reach it. Quiet
// drops only standard error; standard output stays visible.
pid_t spawn(const std::vector<std::string>& argv, bool quiet = false) {
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet)
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        fail("cannot start " + argv[0] + ": " + std::strerror(error));
    return pid;
}

// Waits for the child to end and returns its exit code, or 128 when a signal ended it, so that a
// killed tool never looks like success.
int run(const std::vector<std::string>& argv, bool quiet = false) {
    const pid_t pid = spawn(argv, quiet);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// Deletes the files directly inside the folder, including any that were there before the
// benchmark, so a folder given with --dest should hold nothing worth keeping. Subfolders stay,
// since unlink() does not remove them. The names are gathered first so that the folder does not
// change while it is being read.
void emptyFolder(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        fail("cannot open " + folder);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const auto& name : names)
        ::unlink((folder + "/" + name).c_str());
}

// Before each contender: an empty destination, and nothing of the one before it still being
// written out to the disk (a copy that follows a 1 GiB one otherwise pays for its writeback).
void clearDestination(const std::string& folder) {
    emptyFolder(folder);
    ::sync();
}

// Every source is in `dest` with its size.
void verify(const std::vector<std::string>& sources, const std::string& dest, const char* who,
            long size) {
    for (const auto& source : sources) {
        // The substring keeps its slash: "/w/small/f00007.bin" gives dest + "/f00007.bin". Only
        // presence and size are compared, not the contents.
        const std::string target = dest + source.substr(source.find_last_of('/'));
        struct stat st {};
        if (::stat(target.c_str(), &st) != 0 || st.st_size != size)
            fail(std::string(who) + " did not copy " + target);
    }
}

using benchtiming::median;

struct Options {
    int rounds = 5;
    std::string work;
    std::string dest;
    std::string gioDest;
    std::string smbService; // //host/share for smbclient
    std::string smbPort = "445";
    int smallCount = 2000;
    long smallKiB = 16;
    long largeMiB = 1024;
    std::vector<std::string> cases{"small", "large"};
    bool cp = true; // cp into a share's FUSE folder takes longer than all the others together
};

// The program's main window with its real services, driven as a user would: the transfer page,
// the folders chosen in the two panes, every file selected on the left, a click on
// "Copy Files Right".
class Window {
public:
    Window() : form1_(services_.services()) {
        form1_.show();
        QElapsedTimer waited;
        waited.start();
        // Pumps events until the window is really exposed, for at most 10 seconds, so that the
        // first timed copy does not include the first showing of the window.
        while (!(form1_.windowHandle() && form1_.windowHandle()->isExposed()) &&
               waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        auto* tabs = form1_.findChild<QTabWidget*>(QStringLiteral("SSTab1"));
        if (!tabs)
            fail("no SSTab1");
        tabs->setCurrentIndex(1); // "Transfer"
        QCoreApplication::processEvents();
    }

    // Seconds from the click to the closing message; negative when the message tells of a
    // failure (it is printed).
    double copy(const std::string& from, const std::string& to) {
        auto* dir1 = find<DirListBox>("Dir1");
        auto* dir2 = find<DirListBox>("Dir2");
        auto* file1 = find<FileListBox>("File1");
        auto* file2 = find<FileListBox>("File2");
        if (!dir1->setPath(QString::fromStdString(from)) ||
            !dir2->setPath(QString::fromStdString(to)))
            fail("the panes cannot show " + from + " and " + to);
        // The folders' contents change between rounds while their paths stay the same, so both
        // lists are refreshed before the files are selected.
        file1->Refresh();
        file2->Refresh();
        file1->selectAll(); // as Ctrl+A does
        QCoreApplication::processEvents();

        QString message;
        double shown = 0;
        QTimer watch;
        // The closing message is modal, so click() does not return while it is open; this timer
        // fires inside the message's own event loop and closes it. If several boxes appear, the
        // time is that of the first and the text that of the last.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            if (shown == 0)
                shown = now();
            message = box->text();
            box->done(QMessageBox::Ok);
        });
        watch.start(1);
        const double start = now();
        // Runs the whole copy before returning. The timer is stopped straight afterwards, as its
        // handler refers to local variables of this function.
        find<QAbstractButton>("Command16")->click();
        watch.stop();
        // Any other text counts as failure, and so does no message at all, which leaves the string
        // empty.
        if (message != QStringLiteral("Your file has transfered successfully")) {
            std::fprintf(stderr, "the window's copy failed:\n%s\n",
                         message.left(400).toLocal8Bit().constData());
            return -1;
        }
        return shown - start;
    }

private:
    // Looks widgets up by object name and type, so renaming one in the form ends the benchmark
    // with a message instead of a null pointer.
    template <typename T> T* find(const char* name) {
        T* found = form1_.findChild<T*>(QString::fromLatin1(name));
        if (!found)
            fail(std::string("no ") + name);
        return found;
    }

    // Must be declared before form1_, which is built from it; members are destroyed in reverse, so
    // the services also outlive the form.
    platform::RealServices services_;
    shell::Form1 form1_;
};

void runCase(Window& window, const Options& options, const std::string& name) {
    const bool small = name == "small";
    const std::string source = options.work + "/" + name;
    makeFolder(source);
    std::vector<std::string> sources;
    const int count = small ? options.smallCount : 1;
    const long size = small ? options.smallKiB * 1024 : options.largeMiB * 1024 * 1024;
    for (int i = 0; i < count; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, small ? "/f%05d.bin" : "/large.bin", i);
        sources.push_back(source + file);
        writeData(sources.back(), size, std::uint64_t(i + 1));
    }
    const std::string dest = options.dest.empty() ? options.work + "/dest" : options.dest;
    makeFolder(dest);

    std::vector<double> varnel, cp, gio, smb;
    bool windowFailed = false;
    auto byWindow = [&] {
        clearDestination(dest);
        const double seconds = window.copy(source, dest);
        if (seconds < 0) {
            windowFailed = true;
            return true;
        }
        varnel.push_back(seconds);
        verify(sources, dest, "the window", size);
        return true;
    };
    auto byCp = [&] {
        if (!options.cp)
            return true;
        clearDestination(dest);
        std::vector<std::string> argv{"cp", "--preserve=mode,timestamps", "-t", dest};
        argv.insert(argv.end(), sources.begin(), sources.end());
        const double start = now();
        // A share may refuse to store permissions; cp says so but copies the data.
        run(argv, true);
        cp.push_back(now() - start);
        verify(sources, dest, "cp", size);
        return true;
    };
    auto byGio = [&] {
        if (options.gioDest.empty())
            return true;
        clearDestination(dest);
        std::vector<std::string> argv{"gio", "copy"};
        argv.insert(argv.end(), sources.begin(), sources.end());
        argv.push_back(options.gioDest);
        const double start = now();
        if (run(argv) != 0)
            fail("gio copy failed");
        gio.push_back(now() - start);
        verify(sources, dest, "gio copy", size);
        return true;
    };
    // One SMB connection, as smbclient's own mput and put make: the floor for a share.
    auto bySmbclient = [&] {
        if (options.smbService.empty())
            return true;
        clearDestination(dest);
        const std::string commands =
            "lcd " + source + "; prompt off; " + (small ? "mput *" : "put large.bin");
        const double start = now();
        if (run({"smbclient", "-N", "-p", options.smbPort, options.smbService, "-c", commands},
                true) != 0)
            fail("smbclient failed");
        smb.push_back(now() - start);
        verify(sources, dest, "smbclient", size);
        return true;
    };
    benchtiming::interleave(
        options.rounds, benchtiming::Order::Alternating, {byWindow, byCp, byGio, bySmbclient},
        [&](int round) {
            std::fprintf(
                stderr,
                "%s round %d: window %.3f s, cp %.3f s, gio copy %.3f s, smbclient %.3f s\n",
                name.c_str(), round + 1, varnel.empty() ? -1.0 : varnel.back(),
                cp.empty() ? -1.0 : cp.back(), gio.empty() ? -1.0 : gio.back(),
                smb.empty() ? -1.0 : smb.back());
        });
    emptyFolder(dest);
    const double w = varnel.empty() || windowFailed ? -1 : median(varnel);
    const double c = cp.empty() ? -1 : median(cp);
    char label[64];
    if (small)
        std::snprintf(label, sizeof label, "%d x %ld KiB", count, options.smallKiB);
    else
        std::snprintf(label, sizeof label, "1 x %ld MiB", options.largeMiB);
    if (w < 0)
        std::printf("%-18s window   FAILED", label);
    else
        std::printf("%-18s window %8.3f s", label, w);
    if (c > 0)
        std::printf("   cp %8.3f s   window/cp %6.2f", c, w > 0 ? w / c : -1.0);
    if (!gio.empty()) {
        const double g = median(gio);
        if (w < 0)
            std::printf("   gio copy %8.3f s   window/gio     -", g);
        else
            std::printf("   gio copy %8.3f s   window/gio %5.2f", g, w / g);
    }
    if (!smb.empty()) {
        const double m = median(smb);
        if (w < 0)
            std::printf("   smbclient %8.3f s   window/smbclient     -", m);
        else
            std::printf("   smbclient %8.3f s   window/smbclient %5.2f", m, w / m);
    }
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--rounds" && hasValue)
            options.rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--work" && hasValue)
            options.work = argv[++i];
        else if (arg == "--dest" && hasValue)
            options.dest = argv[++i];
        else if (arg == "--gio-dest" && hasValue)
            options.gioDest = argv[++i];
        else if (arg == "--smbclient" && hasValue)
            options.smbService = argv[++i];
        else if (arg == "--smbclient-port" && hasValue)
            options.smbPort = argv[++i];
        else if (arg == "--small-count" && hasValue)
            options.smallCount = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--small-kib" && hasValue)
            options.smallKiB = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--large-mib" && hasValue)
            options.largeMiB = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--case" && hasValue)
            options.cases = {argv[++i]};
        else if (arg == "--no-cp")
            options.cp = false;
        else
            fail("usage: varnel_window_copy_bench [--rounds N] [--work DIR] [--dest DIR] "
                 "[--gio-dest URI] [--smbclient //HOST/SHARE [--smbclient-port N]] [--small-count "
                 "N] [--small-kib N] [--large-mib N] "
                 "[--case small|large] [--no-cp]");
    }
    bool removeWork = false;
    if (options.work.empty()) {
        char folder[] = "/var/tmp/varnel-window-copy-XXXXXX";
        if (!::mkdtemp(folder))
            fail("cannot create a work folder");
        options.work = folder;
        removeWork = true;
    }

    testsupport::XDisplay xvfb;
    if (!std::getenv("DISPLAY")) {
        if (const std::string why = xvfb.start(true); !why.empty())
            fail(why);
        ::setenv("DISPLAY", xvfb.display().c_str(), 1);
    }
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("QT_XCB_NO_MITSHM", "1", 0);
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);

    {
        QApplication application(argc, argv);
        QApplication::setQuitOnLastWindowClosed(false);
        Q_INIT_RESOURCE(varnel);
        // As the program starts itself.
#ifdef HAVE_CACHED_ICON_STYLE
        QApplication::setStyle(new CachedIconStyle);
#endif
        registerClassicFonts();
        // A message at start (a drive-button file missing beside this program) is answered.
        QTimer startMessages;
        QObject::connect(&startMessages, &QTimer::timeout, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->done(QMessageBox::Ok);
        });
        startMessages.start(10);
        Window window;
        startMessages.stop();
        for (const auto& name : options.cases)
            runCase(window, options, name);
    }
    if (removeWork) {
        const std::string remove = "rm -rf '" + options.work + "'";
        if (std::system(remove.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", options.work.c_str());
    }
    return 0;
}
