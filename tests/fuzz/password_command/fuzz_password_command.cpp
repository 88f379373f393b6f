// libFuzzer entry for the password commands' input: the first line of the input is the network
// path given on the command line, the rest is standard input. Whatever comes, a password is
// stored only for a computer name taken from the path, with lines taken as they were typed, and
// of the input no more is read than three lines of the longest length.
#include "app/password_command.h"
#include "platform/credentials.h"
#include "platform/linux/keyring.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The keyring as the commands reached it in one run.
struct Call {
    bool stored = false;
    bool forgotten = false;
    std::string server, user, domain, password;
};
Call call;

bool hostCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

// The server a path names, as the commands must read it: "\\NAME" or "\\NAME\...".
bool namesServer(const std::string& path, const std::string& server) {
    if (server.empty() || server.size() > 253 || server.front() == '.' || server.front() == '-' ||
        server.find("..") != std::string::npos)
        return false;
    for (char c : server)
        if (!hostCharacter(c))
            return false;
    const std::string prefix = "\\\\" + server;
    return path.compare(0, prefix.size(), prefix) == 0 &&
           (path.size() == prefix.size() || path[prefix.size()] == '\\');
}

// Line n (from 0) of the input as the commands are to take it: without its "\n" or "\r\n".
std::optional<std::string> line(const std::string& input, int n) {
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) {
        at = input.find('\n', at);
        if (at == std::string::npos)
            return std::nullopt;
        ++at;
    }
    if (at >= input.size())
        return std::nullopt;
    std::string text = input.substr(at, input.find('\n', at) - at);
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    return text;
}

// Runs one command with the path and the input on standard input; the bytes of it read.
int run(const char* command, const std::string& path, const std::string& input, off_t& read) {
    const int fd = ::memfd_create("input", 0);
    if (fd < 0 || ::write(fd, input.data(), input.size()) != ssize_t(input.size()) ||
        ::lseek(fd, 0, SEEK_SET) != 0 || ::dup2(fd, STDIN_FILENO) != STDIN_FILENO)
        __builtin_trap();
    ::close(fd);
    std::clearerr(stdin);
    char program[] = "varnel";
    std::string commandText = command, pathText = path;
    char* argv[] = {program, commandText.data(), pathText.data(), nullptr};
    call = {};
    const std::optional<int> status = app::runPasswordCommand(3, argv);
    read = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
    if (!status)
        __builtin_trap();
    return *status;
}

} // namespace

namespace platform::keyring {

Status store(const std::string& server, const std::string& user, const std::string& domain,
             const std::string& password, int) {
    call.stored = true;
    call.server = server;
    call.user = user;
    call.domain = domain;
    call.password = password;
    return Status::Done;
}

Status forget(const std::string& server, int& removed, int) {
    call.forgotten = true;
    call.server = server;
    removed = 1;
    return Status::Done;
}

const char* describe(Status) {
    return "not reached";
}

} // namespace platform::keyring

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // What one run leaves unread stays in its file, not in stdin's buffer.
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t eol = bytes.find('\n');
    // A command-line argument ends at its first NUL.
    const std::string path = bytes.substr(0, std::min(eol, bytes.find('\0')));
    const std::string input = eol == std::string::npos ? std::string() : bytes.substr(eol + 1);
    constexpr std::size_t Limit = platform::credentials::LineLimit;

    off_t read = 0;
    const int saved = run("--save-password", path, input, read);
    if (std::size_t(read) > 3 * (Limit + 2))
        __builtin_trap();
    if (call.stored) {
        const std::optional<std::string> user = line(input, 0), domain = line(input, 1),
                                         password = line(input, 2);
        if (saved != 0 || !namesServer(path, call.server) || !user || user->empty() ||
            call.user != *user || !domain || call.domain != *domain || !password ||
            call.password != *password)
            __builtin_trap();
        for (const std::string* text : {&call.user, &call.domain, &call.password})
            if (text->size() > Limit || text->find('\0') != std::string::npos)
                __builtin_trap();
    } else if (saved == 0) {
        __builtin_trap();
    }

    const int forgot = run("--forget-password", path, input, read);
    if (call.forgotten != (forgot == 0) || (call.forgotten && !namesServer(path, call.server)) ||
        read != 0)
        __builtin_trap();
    return 0;
}
