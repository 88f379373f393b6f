// The source files of the copy benchmarks (bench/copy, bench/window_copy): folders and
// incompressible data, and the clock they are timed with.
#pragma once

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Prints the program's name and what failed, then ends it with 1; each benchmark defines it.
[[noreturn]] void fail(const std::string& what);

inline double now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

inline void makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST)
        fail("cannot create " + path + ": " + std::strerror(errno));
}

// Incompressible content, so no file system or protocol gets an easy ride.
inline void writeData(const std::string& path, long bytes, std::uint64_t seed) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && st.st_size == bytes)
        return; // left from an earlier run with --work
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        fail("cannot write " + path + ": " + std::strerror(errno));
    std::vector<std::uint64_t> block(1 << 17); // 1 MiB
    std::uint64_t x = seed * 0x9E3779B97F4A7C15ull + 1;
    for (long done = 0; done < bytes;) {
        for (auto& word : block) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            word = x;
        }
        const long chunk = std::min<long>(bytes - done, long(block.size() * 8));
        if (::write(fd, block.data(), size_t(chunk)) != chunk)
            fail("cannot write " + path + ": " + std::strerror(errno));
        done += chunk;
    }
    ::close(fd);
}
