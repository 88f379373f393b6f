// Start-up of the program against a bare Qt Widgets window, both under a private Xvfb: the time
// from starting the process to its main window being mapped, the processor time it used until
// then, and its memory (RSS, PSS) once it has settled after start-up. Rounds alternate which
// program goes first; the figures are the medians.
//
//   varnel_startup_bench [--rounds N] [--settle MS] [--varnel PATH] [--bare PATH]
//                        [--startup-id]
//
// Both programs run with a fresh HOME and XDG folders of their own, no session bus
// (DBUS_SESSION_BUS_ADDRESS=disabled:) and the xcb platform. Run it under dbus-run-session
// with --session to keep the caller's bus instead. --startup-id starts both as a desktop launcher
// does, with a start-up notification token (DESKTOP_STARTUP_ID) in the environment.

#include "../timing.h"
#include "support/x_server.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Starts two programs in turn on one private X server and compares how long each takes to show its
// window, and what processor time and memory it uses. main builds the work folder, the display and
// the environment, then interleaved rounds call startOnce, which spawns a program, waits on the
// shared MapWatch, reads /proc and stops the program again. Each result goes into its Program's
// samples, from which valuesOf picks one field at a time for the final table. MapWatch has to be
// connected before the first start, because the X server reports only maps that happen after the
// subscription.
extern char** environ;

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "varnel_startup_bench: %s\n", what.c_str());
    std::exit(1);
}

// Seconds on a clock that changes to the system time do not move; only differences between two
// calls mean anything.
double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// `env` is the whole environment of the new process, with nothing inherited from this one. The
// pointer arrays borrow the strings of `argv` and `env`, so both must stay unchanged until the
// spawn returns, and `argv` must hold at least the program.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    std::vector<char*> args, envp;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    for (const auto& entry : env)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and error are discarded, so that a program's messages do not mix with the
    // figures printed here.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The error number is the return value, not errno, which is why strerror gets `error` below.
    const int error = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        fail("cannot start " + argv[0] + ": " + std::strerror(error));
    return pid;
}

// Ends a process this benchmark started: politely, then for sure.
void stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    testsupport::waitForEnd(pid, 3);
}

// Watches the X server for top-level windows being mapped.
class MapWatch {
public:
    explicit MapWatch(const std::string& display) {
        connection_ = xcb_connect(display.c_str(), nullptr);
        if (xcb_connection_has_error(connection_))
            fail("cannot connect to " + display);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        // On the root window this mask reports its direct children, which is what top-level
        // windows are when no window manager puts them inside frames.
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        // Requests wait in a client-side buffer; without the flush a program could start before
        // the server had been sent the mask.
        xcb_flush(connection_);
    }
    ~MapWatch() { xcb_disconnect(connection_); }

    // Waits for a window titled `title` to be mapped; false after `timeout` seconds.
    bool waitForMap(const std::string& title, double timeout) {
        const double end = now() + timeout;
        const int fd = xcb_get_file_descriptor(connection_);
        while (now() < end) {
            // Empties the queue before sleeping: poll sees only the socket, so an event that xcb
            // has already read, for example while titleOf waited for its reply, would not wake it.
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                // The top bit marks events sent by another client, so it is masked off before the
                // type is compared.
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
                const xcb_window_t window =
                    mapped ? reinterpret_cast<xcb_map_notify_event_t*>(event)->window : 0;
                std::free(event);
                if (mapped && titleOf(window) == title)
                    return true;
            }
            // Sleeps at most 50 ms at a time, so the deadline is checked even when no event
            // arrives.
            pollfd wait{fd, POLLIN, 0};
            ::poll(&wait, 1, 50);
        }
        return false;
    }

private:
    // Asks the server and blocks for the answer. A window that has already gone, or has no title,
    // gives an empty string. The length 256 counts four-byte units, so up to 1024 bytes are read.
    std::string titleOf(xcb_window_t window) {
        xcb_get_property_cookie_t cookie = xcb_get_property(
            connection_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection_, cookie, nullptr);
        std::string title;
        if (reply) {
            // The property's bytes have no terminating zero, so the length must be passed.
            title.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                         size_t(xcb_get_property_value_length(reply)));
            std::free(reply);
        }
        return title;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
};

// One start's figures. A figure whose /proc file cannot be read stays 0.
struct Sample {
    double seconds = 0; // start to mapped window
    double cpu = 0;     // processor seconds used until then
    double rssMiB = 0;  // after settling
    double pssMiB = 0;
};

// Time on a processor of all the process's threads, from the scheduler's nanosecond counts.
double cpuSeconds(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    if (DIR* dir = ::opendir(tasks.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            // The first number in schedstat is the thread's time on a processor in nanoseconds:
            // 1500000 adds 0.0015 s. A thread that ends before its file is opened adds nothing.
            std::ifstream schedstat(tasks + "/" + entry->d_name + "/schedstat");
            double ns = 0;
            if (schedstat >> ns)
                total += ns / 1e9;
        }
        ::closedir(dir);
    }
    return total;
}

// Reads word by word and compares whole keys, so "Pss_Anon:" is not taken for "Pss:". "Rss: 51200
// kB" becomes 50 MiB. PSS counts a page shared by several processes only in part for each, unlike
// RSS.
void readMemory(pid_t pid, Sample& sample) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long kib = 0;
    std::string unit;
    while (rollup >> key) {
        if (key == "Rss:" || key == "Pss:") {
            rollup >> kib >> unit;
            (key == "Rss:" ? sample.rssMiB : sample.pssMiB) = double(kib) / 1024.0;
        }
    }
}

// A contender and its measured starts; `title` must equal the window's title exactly, or
// waitForMap runs into its timeout.
struct Program {
    std::string name;
    std::string path;
    std::string title;
    std::vector<Sample> samples;
};

// Runs one complete start and leaves no process behind for the next. If no matching window appears
// within 20 seconds, the program is stopped and the whole benchmark ends.
Sample startOnce(Program& program, MapWatch& watch, const std::vector<std::string>& env,
                 int settleMs) {
    Sample sample;
    const double start = now();
    const pid_t pid = spawn({program.path}, env);
    if (!watch.waitForMap(program.title, 20)) {
        stop(pid);
        fail(program.name + ": no window \"" + program.title + "\" was mapped");
    }
    sample.seconds = now() - start;
    // Read before the settling pause, so that work done after the window appeared is not counted.
    sample.cpu = cpuSeconds(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    // Must come before stop, since the /proc entries go away with the process.
    readMemory(pid, sample);
    stop(pid);
    return sample;
}

using benchtiming::median;

// `field` is a pointer to a Sample member. The values come back sorted, so the caller can take
// front and back as minimum and maximum; that needs at least one sample.
template <typename Field> std::vector<double> valuesOf(const Program& program, Field field) {
    std::vector<double> values;
    for (const Sample& sample : program.samples)
        values.push_back(sample.*field);
    std::sort(values.begin(), values.end());
    return values;
}

// An existing folder is accepted with the mode it already has. Returning the path lets main create
// folders inside the environment list.
std::string makeFolder(const std::string& path, mode_t mode = 0755) {
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST)
        fail("cannot create " + path + ": " + std::strerror(errno));
    return path;
}

} // namespace

int main(int argc, char* argv[]) {
    int rounds = 5;
    int settleMs = 1000;
    bool session = false;
    bool startupId = false;
    Program varnel{"varnel", VARNEL_PROGRAM, "Varnel Drives", {}};
    // The title has to match the one bare_window.cpp sets.
    Program bare{"bare Qt window", BARE_WINDOW, "Bare", {}};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but comes last matches no branch and ends in the usage
        // message.
        const bool hasValue = i + 1 < argc;
        if (arg == "--rounds" && hasValue)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--settle" && hasValue)
            settleMs = std::max(0, std::atoi(argv[++i]));
        else if (arg == "--varnel" && hasValue)
            varnel.path = argv[++i];
        else if (arg == "--bare" && hasValue)
            bare.path = argv[++i];
        else if (arg == "--session")
            session = true;
        else if (arg == "--startup-id")
            startupId = true;
        else
            fail("usage: varnel_startup_bench [--rounds N] [--settle MS] [--varnel PATH] "
                 "[--bare PATH] [--session] [--startup-id]");
    }

    // mkdtemp writes the chosen name over the X characters, so this must be a writable array.
    char folderTemplate[] = "/var/tmp/varnel-startup-XXXXXX";
    if (!::mkdtemp(folderTemplate))
        fail("cannot create a work folder");
    const std::string folder = folderTemplate;
    ::chmod(folder.c_str(), 0755);
    const std::string home = makeFolder(folder + "/home");
    // The XDG runtime folder is meant to be accessible to its owner alone.
    const std::string runtime = makeFolder(folder + "/runtime", 0700);

    testsupport::XDisplay xvfb;
    if (const std::string why = xvfb.start(true); !why.empty())
        fail(why);
    const std::string display = xvfb.display();
    // Declared after the X server, so it is destroyed first and disconnects while the server
    // object still exists.
    MapWatch watch(display);

    std::vector<std::string> env = {
        "DISPLAY=" + display,
        "QT_QPA_PLATFORM=xcb",
        "HOME=" + home,
        "XDG_CONFIG_HOME=" + makeFolder(home + "/.config"),
        "XDG_DATA_HOME=" + makeFolder(home + "/.local"),
        "XDG_CACHE_HOME=" + makeFolder(home + "/.cache"),
        "XDG_RUNTIME_DIR=" + runtime,
        "PATH=/usr/local/bin:/usr/bin:/bin",
        "LANG=C.UTF-8",
    };
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // With --session but no bus address in the caller's environment, the bus is disabled as well.
    env.push_back(std::string("DBUS_SESSION_BUS_ADDRESS=") + (session && bus ? bus : "disabled:"));
    if (startupId)
        env.push_back("DESKTOP_STARTUP_ID=varnel-bench_TIME0");

    // One unmeasured start each warms the caches (fonts, shared libraries) for both.
    startOnce(varnel, watch, env, 200);
    // The returned samples are dropped, so these starts do not reach the medians, and a short
    // settling time is enough.
    startOnce(bare, watch, env, 200);
    // Returns true without a check because a failed start does not return: fail ends the process.
    auto startVarnel = [&] {
        varnel.samples.push_back(startOnce(varnel, watch, env, settleMs));
        return true;
    };
    auto startBare = [&] {
        bare.samples.push_back(startOnce(bare, watch, env, settleMs));
        return true;
    };
    // Round 1 starts varnel first, round 2 the bare window, and so on. The callback runs after
    // both, so back() is that round's sample for each.
    benchtiming::interleave(
        rounds, benchtiming::Order::Alternating, {startVarnel, startBare}, [&](int round) {
            std::printf("round %d: varnel %.1f ms, bare %.1f ms\n", round + 1,
                        varnel.samples.back().seconds * 1e3, bare.samples.back().seconds * 1e3);
        });

    std::printf(
        "\nmedian of %d rounds          varnel      bare    ratio   spread (min-max): varnel, "
        "bare\n",
        rounds);
    struct Row {
        const char* label;
        double Sample::*field;
        double scale;
        const char* unit;
    };
    // The scale turns stored seconds into milliseconds; memory is already in MiB.
    const Row rows[] = {
        {"start to mapped window", &Sample::seconds, 1e3, "ms"},
        {"processor time until then", &Sample::cpu, 1e3, "ms"},
        {"memory after start-up, RSS", &Sample::rssMiB, 1, "MiB"},
        {"memory after start-up, PSS", &Sample::pssMiB, 1, "MiB"},
    };
    for (const Row& row : rows) {
        const std::vector<double> a = valuesOf(varnel, row.field);
        const std::vector<double> b = valuesOf(bare, row.field);
        const double ma = median(a) * row.scale;
        const double mb = median(b) * row.scale;
        // The ratio is varnel over bare: 300 ms against 150 ms prints 2.00x. A bare median of 0,
        // as when /proc gave nothing, prints 0.00x instead of dividing by zero.
        std::printf("%-28s %7.1f %-3s %7.1f %-3s %6.2fx   %.1f-%.1f, %.1f-%.1f\n", row.label, ma,
                    row.unit, mb, row.unit, mb > 0 ? ma / mb : 0.0, a.front() * row.scale,
                    a.back() * row.scale, b.front() * row.scale, b.back() * row.scale);
    }
    // A folder that cannot be removed is only reported; the exit code stays 0 because the figures
    // are already printed.
    std::string remove = "rm -rf '" + folder + "'";
    if (std::system(remove.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", folder.c_str());
    return 0;
}
