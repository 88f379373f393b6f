#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>

// The names of the program's temporary files, made and recognised in one place so that the
// cleanup of leftovers removes exactly what the program itself makes. Plain C++ for both
// platforms' adapters; Char is char on Linux and wchar_t on Windows.
namespace platform::temporary_names {

// The random part of every made name. One generator for all makers, seeded once; copies and
// drive writes make names on several threads.
inline std::uint64_t randomNumber() {
    static std::mt19937_64 random{std::random_device{}()};
    static std::mutex lock;
    const std::lock_guard hold(lock);
    return random();
}

template <class Char> std::basic_string<Char> ascii(const char* text) {
    std::basic_string<Char> out;
    for (; *text; ++text)
        out += Char(*text);
    return out;
}

// A stored file being replaced: ".NAME.tmp-PID-COUNT-TICKS". The process id, a counter and the
// clock keep writers apart; the process id tells a leftover from a file still being written.
template <class Char> std::basic_string<Char> storedPrefix(const std::basic_string<Char>& name) {
    return ascii<Char>(".") + name + ascii<Char>(".tmp-");
}

template <class Char>
std::basic_string<Char> stored(const std::basic_string<Char>& name, unsigned long pid,
                               unsigned long count, unsigned long long ticks) {
    const std::string numbers =
        std::to_string(pid) + "-" + std::to_string(count) + "-" + std::to_string(ticks % 1000000);
    return storedPrefix(name) + ascii<Char>(numbers.c_str());
}

// A fresh such name for the calling process, whose id the adapter gives.
template <class Char>
std::basic_string<Char> nextStored(const std::basic_string<Char>& name, unsigned long pid) {
    static std::atomic<unsigned long> count{0};
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return stored(name, pid, ++count, static_cast<unsigned long long>(ticks));
}

// True when candidate is a stored file's temporary name for `name`: the prefix, then
// PID-COUNT-TICKS, exactly three runs of digits joined by two hyphens. The process id starts
// right after storedPrefix(name).
template <class Char>
bool isStored(const std::basic_string<Char>& candidate, const std::basic_string<Char>& name) {
    const std::basic_string<Char> prefix = storedPrefix(name);
    if (candidate.size() <= prefix.size() || candidate.compare(0, prefix.size(), prefix) != 0)
        return false;
    int runs = 0;
    bool inDigits = false;
    for (std::size_t i = prefix.size(); i < candidate.size(); ++i) {
        const Char c = candidate[i];
        if (c >= Char('0') && c <= Char('9')) {
            runs += inDigits ? 0 : 1;
            inDigits = true;
        } else if (c == Char('-') && inDigits && runs < 3) {
            inDigits = false;
        } else {
            return false;
        }
    }
    return runs == 3 && inDigits;
}

// A file being copied on Linux: ".varnel-copy-" and ten letters or digits. Earlier versions
// also left six from mkostemp's "XXXXXX" (either case): those are leftovers too.
inline constexpr char linuxCopyPrefix[] = ".varnel-copy-";

inline std::string linuxCopy() {
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string name = linuxCopyPrefix;
    std::uint64_t random = randomNumber();
    for (int i = 0; i < 10; ++i, random /= 36)
        name += digits[random % 36];
    return name;
}

inline bool isLinuxCopy(const std::string& name) {
    const std::size_t prefix = sizeof linuxCopyPrefix - 1;
    if (name.compare(0, prefix, linuxCopyPrefix) != 0)
        return false;
    const std::size_t rest = name.size() - prefix;
    if (rest != 6 && rest != 10)
        return false;
    for (std::size_t i = prefix; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

// A drive's note and link being replaced on Linux, beside the note NOTE (".F.remote"): NOTE and
// mkostemp's ".XXXXXX" for the note, NOTE, ".link." and sixteen hexadecimal digits for the link.
// A failed write removes its own file, so no cleanup looks for these.
inline std::string linuxNoteTemplate(const std::string& note) {
    return note + ".XXXXXX";
}

inline std::string linuxLinkCandidate(const std::string& note) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx",
                  static_cast<unsigned long long>(randomNumber()));
    return note + ".link." + suffix;
}

// A file being copied on Windows: "~varnel-copy-", eight hexadecimal digits and ".tmp".
inline constexpr wchar_t windowsCopyPrefix[] = L"~varnel-copy-";

inline std::wstring windowsCopy(std::uint32_t random) {
    static constexpr wchar_t hex[] = L"0123456789abcdef";
    std::wstring name = windowsCopyPrefix;
    for (int shift = 28; shift >= 0; shift -= 4)
        name += hex[(random >> shift) & 0xf];
    return name + L".tmp";
}

inline std::wstring windowsCopy() {
    return windowsCopy(static_cast<std::uint32_t>(randomNumber()));
}

inline bool isWindowsCopy(const std::wstring& name) {
    const std::size_t prefix = sizeof windowsCopyPrefix / sizeof windowsCopyPrefix[0] - 1;
    if (name.size() != prefix + 8 + 4 || name.compare(0, prefix, windowsCopyPrefix) != 0 ||
        name.compare(prefix + 8, 4, L".tmp") != 0)
        return false;
    for (std::size_t i = prefix; i < prefix + 8; ++i) {
        const wchar_t c = name[i];
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F')))
            return false;
    }
    return true;
}

} // namespace platform::temporary_names
