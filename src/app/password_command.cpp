/*
 * Stores or removes the password for a computer from the terminal. runPasswordCommand looks for
 * either command among the arguments, insists on its exact form and reduces the network path to a
 * computer name through serverOf. Saving then asks for three lines, each checked by acceptable
 * before the next is read; forgetting needs the name only. The exit status is 0 when done, 1 for a
 * failure or missing input, 2 for wrong arguments or a line that cannot be stored.
 */
#include "app/password_command.h"

#include "platform/credentials.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace app {

namespace {

constexpr int Ok = 0;
constexpr int Failed = 1;
constexpr int Usage = 2;

// The computer's name from "\\server" or "\\server\share...", or nothing when the text is not
// such a path or the name could not be a host name (it becomes a keyring attribute and, through
// GVfs, a location).
std::optional<std::string> serverOf(const std::string& path) {
    if (path.size() < 3 || path[0] != '\\' || path[1] != '\\')
        return std::nullopt;
    // For \\nas\share the next backslash is at index 5, so 5 - 2 = 3 characters give nas. Without
    // a further backslash npos - 2 is still a huge count, and substr takes all that is left.
    const std::string server = path.substr(2, path.find('\\', 2) - 2);
    if (server.empty() || server.size() > 253 || server.front() == '.' || server.front() == '-' ||
        server.find("..") != std::string::npos)
        return std::nullopt;
    // unsigned char matters, as isalnum is undefined for negative values. Bytes above 0x7f are
    // refused before it is asked, so the locale cannot let them in.
    for (unsigned char c : server)
        if (c > 0x7f || !(std::isalnum(c) || c == '.' || c == '-' || c == '_'))
            return std::nullopt;
    return server;
}

int usage(const char* why) {
    std::fprintf(stderr, "varnel: %s\nTry 'varnel --help'.\n", why);
    return Usage;
}

int say(const platform::credentials::Outcome& outcome) {
    std::fprintf(outcome.ok ? stdout : stderr, "%s\n", outcome.message.c_str());
    return outcome.ok ? Ok : Failed;
}

// True when the line can be stored; otherwise says why and wipes it (it may be a password).
bool acceptable(std::optional<std::string>& line, const char* what) {
    // A missing line passes here; savePassword tests for the end of input itself.
    if (!line)
        return true;
    const std::optional<std::string> refusal = refusalOf(*line, what);
    if (!refusal)
        return true;
    // The refusal names only the field and the reason, so it can still be printed after the wipe.
    platform::credentials::wipe(*line);
    std::fprintf(stderr, "varnel: %s; nothing was stored.\n", refusal->c_str());
    return false;
}

int savePassword(const std::string& server) {
    namespace credentials = platform::credentials;
    std::optional<std::string> user = credentials::readLine("User name: ", false);
    if (!acceptable(user, "the user name"))
        return Usage;
    if (!user || user->empty()) {
        std::fputs("varnel: no user name given; nothing was stored.\n", stderr);
        return Failed;
    }
    std::optional<std::string> domain = credentials::readLine("Domain (empty for none): ", false);
    if (!acceptable(domain, "the domain"))
        return Usage;
    std::optional<std::string> password = credentials::readLine("Password: ", true);
    if (!acceptable(password, "the password"))
        return Usage;
    // Only a missing line stops here; an empty domain or password goes on to save.
    if (!domain || !password) {
        std::fputs("varnel: the input ended before the password; nothing was stored.\n", stderr);
        return Failed;
    }
    const int status = say(credentials::save(server, *user, *domain, *password));
    // The status is held so that the wipe follows whether saving succeeded or not.
    credentials::wipe(*password);
    return status;
}

} // namespace

std::optional<std::string> refusalOf(const std::string& line, const char* what) {
    if (line.find('\0') != std::string::npos)
        return std::string(what) + " holds a NUL byte";
    // A line of exactly LineLimit bytes still passes.
    if (line.size() > platform::credentials::LineLimit)
        return std::string(what) + " is longer than " +
               std::to_string(platform::credentials::LineLimit) + " bytes";
    return std::nullopt;
}

std::optional<int> runPasswordCommand(int argc, char* argv[]) {
    // 0 can mean "not found" because the search starts at 1, behind the program's name.
    int at = 0;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--save-password") == 0 ||
            std::strcmp(argv[i], "--forget-password") == 0)
            at = i;
    if (at == 0)
        return std::nullopt;
    platform::credentials::attachTerminal();
    const bool saving = std::strcmp(argv[at], "--save-password") == 0;
    // The search covers all arguments so that a misplaced command gets this message instead of
    // starting the program: with "varnel x --save-password \\nas\share" argc is 4 and at is 2.
    if (argc != 3 || at != 1)
        return usage(saving ? "--save-password takes one network path and nothing else"
                            : "--forget-password takes one network path and nothing else");
    const std::optional<std::string> server = serverOf(argv[2]);
    if (!server)
        return usage("give the network path as \\\\server\\share (a computer name or address)");
    return saving ? savePassword(*server) : say(platform::credentials::forget(*server));
}

} // namespace app
