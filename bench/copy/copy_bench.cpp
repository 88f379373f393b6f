// Times the transfer page's copy engine against cp on the same files in the same run: one large
// file and many small ones, copied from one folder into another (a local folder or a mounted
// share). Prints the median of several runs and the ratios.
//
//   varnel_copy_bench [--work DIR] [--dest DIR] [--runs N] [--large-mib N] [--small-count N]
//                     [--small-kib N] [--routes] [--gio]

#include "../copy_files.h"
#include "../timing.h"
#include "platform/linux/file_copy.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Makes the source files once, then passes the same list of contenders to compare for four tables:
// the large file and the small ones, first into an emptied destination, then over existing copies.
// A contender pairs a name with a copy function and the times it collects; engine wraps the
// in-process copy in that shape and tool an external command. Each timed step in compare runs
// prepare, copy and verify in that order, with the clock around the copy alone. A failed copy or
// size check ends the program through fail, while a command's exit status is left to the size
// check.
extern char** environ;

// Outside the anonymous namespace because copy_files.h declares it and its inline helpers call it,
// so it needs external linkage.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "varnel_copy_bench: %s\n", what.c_str());
    std::exit(1);
}

namespace {

struct Options {
    std::string work;
    std::string dest;
    int runs = 5;
    long largeMiB = 1024;
    int smallCount = 2000;
    long smallKiB = 16;
    bool routes = false; // also the engine through GIO alone and through a share's FUSE folder
    bool gio = false;    // `gio copy` as a second peer
};

int run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The pointers borrow the strings in argv, which must outlive the spawn; the cast only
    // satisfies the char* array that posix_spawnp takes.
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        fail("cannot start " + argv[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit code and gives a flat 128, whichever signal it was.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// "/a/b.bin" gives "b.bin". Without a slash, find_last_of returns npos, adding 1 wraps to 0, and
// the whole path comes back.
std::string nameOf(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

// Empties the destination, or with `replace` fills it with older copies to be replaced.
void prepare(const std::vector<std::string>& sources, const std::string& dest, bool replace) {
    for (const auto& source : sources) {
        const std::string target = dest + "/" + nameOf(source);
        ::unlink(target.c_str());
        if (replace && !platform::linux_files::copyFile(source, target).ok)
            fail("cannot prepare " + target);
    }
    ::sync(); // earlier writes must not be paid for by the next contender
}

// Every copy must be complete, whoever made it.
void verify(const std::vector<std::string>& sources, const std::string& dest, const char* who) {
    // Compares sizes only, not content; a missing target counts as incomplete too.
    for (const auto& source : sources) {
        struct stat from {
        }, to{};
        if (::stat(source.c_str(), &from) != 0 ||
            ::stat((dest + "/" + nameOf(source)).c_str(), &to) != 0 || from.st_size != to.st_size)
            fail(std::string(who) + " left an incomplete copy of " + source);
    }
}

using benchtiming::median;

// The name also sets the role: compare treats names that begin with "engine" as the measured side
// and the others as its peers.
struct Contender {
    std::string name;
    // Copies sources into dest; false when something failed (and said so).
    std::function<bool(const std::vector<std::string>&, const std::string&)> copy;
    std::vector<double> times;
};

Contender engine(const std::string& name, platform::linux_files::ShareRoute route) {
    return {name,
            [route](const std::vector<std::string>& sources, const std::string& dest) {
                // The session's folder comes from the first source alone, so the list must not be
                // empty and its files must share one folder. Opening the session falls within the
                // timed call and counts towards the engine's time.
                const std::string folder = sources[0].substr(0, sources[0].find_last_of('/'));
                const auto session = platform::linux_files::beginCopy(folder, dest, nullptr, route);
                for (const auto& source : sources) {
                    const auto result = session->copyFile(source, dest + "/" + nameOf(source));
                    if (!result.ok) {
                        std::fprintf(stderr, "%s: %s\n", source.c_str(), result.message.c_str());
                        return false;
                    }
                }
                return true;
            },
            {}};
}

Contender tool(const std::string& name, std::vector<std::string> command) {
    return {name,
            [command](const std::vector<std::string>& sources, const std::string& dest) {
                // All the sources go on one command line, followed by the destination; the
                // trailing slash makes cp insist on an existing folder.
                std::vector<std::string> argv = command;
                argv.insert(argv.end(), sources.begin(), sources.end());
                argv.push_back(dest + "/");
                // A share may refuse to store permissions; cp says so but copies the data.
                run(argv);
                return true;
            },
            {}};
}

// Takes the contenders by value, so each table starts with empty times and the caller's list stays
// unused for the next one.
void compare(const std::string& what, const std::vector<std::string>& sources,
             const std::string& dest, int runs, bool replace, std::vector<Contender> contenders) {
    const std::string label = what + (replace ? ", replacing" : ", new");
    std::vector<std::function<bool()>> steps;
    for (Contender& c : contenders) {
        // The step keeps a reference to its element of contenders, so that vector must not be
        // resized before interleave is done. Each step prepares its own destination and so does
        // not depend on which contender ran before it.
        steps.push_back([&] {
            prepare(sources, dest, replace);
            const double start = now();
            if (!c.copy(sources, dest))
                fail(c.name + " failed");
            c.times.push_back(now() - start);
            verify(sources, dest, c.name.c_str());
            return true;
        });
    }
    benchtiming::interleave(runs, benchtiming::Order::Rotating, steps);
    // Clears out the last contender's copies, so nothing is left in a folder given with --dest.
    prepare(sources, dest, false);
    std::printf("%s\n", label.c_str());
    for (const Contender& c : contenders) {
        std::printf("  %-14s %8.3f s", c.name.c_str(), median(c.times));
        for (const Contender& peer : contenders) {
            // Ratios appear only on engine rows, against each peer that is not an engine: 2.0 s
            // against 4.0 s for cp prints "/cp  0.50", so below 1 the engine is faster.
            if (peer.name.rfind("engine", 0) != 0 && &peer != &c && c.name.rfind("engine", 0) == 0)
                std::printf("   /%s %5.2f", peer.name.c_str(),
                            median(c.times) / median(peer.times));
        }
        std::printf("\n");
    }
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Advances the loop's own i, so the value is not read again as an option: for "--runs 3"
        // it returns "3" and the loop goes on after it.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                fail("missing value after " + arg);
            return argv[++i];
        };
        // atoi and atol give 0 for text that is no number; runs is raised to at least 1, so median
        // has a time to work on.
        if (arg == "--work")
            options.work = value();
        else if (arg == "--dest")
            options.dest = value();
        else if (arg == "--runs")
            options.runs = std::max(1, std::atoi(value().c_str()));
        else if (arg == "--large-mib")
            options.largeMiB = std::atol(value().c_str());
        else if (arg == "--small-count")
            options.smallCount = std::atoi(value().c_str());
        else if (arg == "--small-kib")
            options.smallKiB = std::atol(value().c_str());
        else if (arg == "--routes")
            options.routes = true;
        else if (arg == "--gio")
            options.gio = true;
        else
            fail("unknown option " + arg);
    }
    bool ownWork = false;
    if (options.work.empty()) {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // made.
        char pattern[] = "/var/tmp/varnel-copy-bench-XXXXXX";
        if (!::mkdtemp(pattern))
            fail(std::string("cannot create a work folder: ") + std::strerror(errno));
        options.work = pattern;
        ownWork = true;
    }
    const std::string source = options.work + "/source";
    // makeFolder creates a single level, so the parent comes first, and a folder given with --work
    // must already exist.
    makeFolder(source);
    makeFolder(source + "/small");
    // Only the default destination is created here; one given with --dest must be there already.
    if (options.dest.empty()) {
        options.dest = options.work + "/dest";
        makeFolder(options.dest);
    }

    std::vector<std::string> large = {source + "/large.bin"};
    // 1024 << 20 is 1073741824 bytes. The large file has seed 1 and the small ones start at 2, so
    // no two files begin from the same generator state.
    writeData(large[0], options.largeMiB << 20, 1);
    std::vector<std::string> small;
    for (int i = 0; i < options.smallCount; ++i) {
        small.push_back(source + "/small/file" + std::to_string(i) + ".bin");
        writeData(small.back(), options.smallKiB << 10, std::uint64_t(i) + 2);
    }

    std::printf("source %s, destination %s, median of %d runs\n", source.c_str(),
                options.dest.c_str(), options.runs);
    const std::string largeLabel = std::to_string(options.largeMiB) + " MiB, 1 file";
    const std::string smallLabel =
        std::to_string(options.smallCount) + " x " + std::to_string(options.smallKiB) + " KiB";
    using platform::linux_files::ShareRoute;
    std::vector<Contender> contenders = {engine("engine", ShareRoute::Fastest)};
    if (options.routes) {
        contenders.push_back(engine("engine-gio", ShareRoute::Gio));
        contenders.push_back(engine("engine-fuse", ShareRoute::Fuse));
    }
    contenders.push_back(tool("cp", {"cp", "--preserve=mode,timestamps"}));
    // sh takes the word after the script as $0, so the final "cp" fills that place and "$@" holds
    // just the sources and the destination. Its time includes flushing the data with sync.
    contenders.push_back(
        tool("cp+sync", {"sh", "-c", "cp --preserve=mode,timestamps \"$@\" && sync", "cp"}));
    if (options.gio)
        contenders.push_back(tool("gio-copy", {"gio", "copy"}));
    for (const bool replace : {false, true}) {
        compare(largeLabel, large, options.dest, options.runs, replace, contenders);
        compare(smallLabel, small, options.dest, options.runs, replace, contenders);
    }

    // Only a folder made by this run is removed; one given with --work keeps its source files for
    // the next run.
    if (ownWork)
        run({"rm", "-rf", "--", options.work});
    return 0;
}
