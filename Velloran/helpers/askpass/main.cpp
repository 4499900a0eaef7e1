// velloran-askpass: the program ssh runs for every question when a connection of the application
// sets SSH_ASKPASS to it (with SSH_ASKPASS_REQUIRE=force). ssh passes the question as the only
// argument and reads the answer from standard output; a non-zero exit status means no answer.
//
// Only a question for the login password of the host is answered from the application's password
// port, and only once per connection: the account and the port come from the environment that the
// connect wrapper sets (VELLORAN_PASSWORD_ACCOUNT, VELLORAN_PASSWORD_PORT, and
// VELLORAN_ASKPASS_STATE, a private folder that remembers that the password was handed out).
//
// Every ssh below the wrapper inherits that environment, a jump host's as well as the target's, and
// a hop can ask the very question the target asks (same user and host name on another port): the
// environment cannot tell them apart, the process tree can. A hop's ssh always runs below the ssh that
// the connection started (ProxyJump and ProxyCommand are its children). So the password goes only
// to an asking process (the helper's parent) that is an ssh with no other ssh between it and the
// wrapper, whose pid the wrapper records in VELLORAN_WRAPPER_PID. A process that cannot be read, or
// a chain that never reaches the wrapper (a terminal multiplexer's server, a parent that is gone),
// gets no automatic answer.
//
// The question must also name the host's own user and host as ssh prints them
// (VELLORAN_PASSWORD_USER and VELLORAN_PASSWORD_HOST). Every other question (host keys, key
// passphrases, one-time codes, another host's password, a hop's password, a password asked a second
// time) is put to the user on the terminal, /dev/tty; without a terminal it gets no answer.

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr size_t maxAnswerBytes = 64 * 1024;
constexpr size_t maxTypedBytes = 4096;
// A little more than the port's own limit for one request.
constexpr int portTimeoutMs = 125 * 1000;

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

// The "user@host" of ssh's own question for the password of the password method
// ("user@host's password: ") or of the keyboard-interactive method ("(user@host) Password: "); none
// for any other question. A key's passphrase question ends in "': " and host-key questions span
// several lines, so neither can take this shape.
std::optional<std::string_view> passwordPromptOwner(std::string_view prompt)
{
    if (prompt.find_first_of("\r\n") != std::string_view::npos || startsWith(prompt, "Enter passphrase")) {
        return std::nullopt;
    }
    constexpr std::string_view passwordSuffix = "'s password: ";
    constexpr std::string_view interactiveSuffix = ") Password: ";
    if (endsWith(prompt, passwordSuffix)) {
        return prompt.substr(0, prompt.size() - passwordSuffix.size());
    }
    if (startsWith(prompt, "(") && endsWith(prompt, interactiveSuffix) && prompt.size() > interactiveSuffix.size()) {
        return prompt.substr(1, prompt.size() - 1 - interactiveSuffix.size());
    }
    return std::nullopt;
}

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// Whether "user@host" names exactly the connection's user and host (ssh prints the host key alias
// when one is set, else the host name); the user may hold "@" itself, the host never does.
bool isOwnAccount(std::string_view owner, std::string_view user, std::string_view host)
{
    return owner.size() == user.size() + 1 + host.size() && startsWith(owner, user) && owner[user.size()] == '@'
        && equalIgnoringAsciiCase(owner.substr(user.size() + 1), host);
}

const char* environment(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

bool writeAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t count = ::write(fd, data.data(), data.size());
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(size_t(count));
    }
    return true;
}

// Reads a small file of /proc whole; none when it cannot be read.
std::optional<std::string> readProcFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string content;
    char buffer[1024];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        content.append(buffer, size_t(count));
    }
    ::close(fd);
    return content;
}

struct ProcessInfo {
    pid_t parent = 0;
    bool isSsh = false;
};

// A process's parent, and whether it is an ssh: its name (what it was started as) or its program
// is "ssh". None when the process is gone or cannot be read.
std::optional<ProcessInfo> processInfo(pid_t pid)
{
    const std::string folder = "/proc/" + std::to_string(pid);
    // "pid (name) state ppid ...": the name may hold blanks and ")", so the fields after it are
    // found from its last ")".
    const std::optional<std::string> stat = readProcFile(folder + "/stat");
    if (!stat) {
        return std::nullopt;
    }
    const size_t open = stat->find('(');
    const size_t close = stat->rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open || close + 4 > stat->size()) {
        return std::nullopt;
    }
    const std::string_view name = std::string_view(*stat).substr(open + 1, close - open - 1);
    const char* fields = stat->c_str() + close + 4; // past ") S "
    char* end = nullptr;
    errno = 0;
    const long parent = std::strtol(fields, &end, 10);
    if (errno != 0 || end == fields || *end != ' ' || parent < 0) {
        return std::nullopt;
    }
    ProcessInfo info;
    info.parent = pid_t(parent);
    info.isSsh = name == "ssh";
    // The program, where it may be read (a process that forbids tracing hides it): a link that the
    // kernel marks " (deleted)" once the file was replaced.
    char target[PATH_MAX];
    const ssize_t length = ::readlink((folder + "/exe").c_str(), target, sizeof(target) - 1);
    if (length > 0) {
        std::string_view program(target, size_t(length));
        constexpr std::string_view deleted = " (deleted)";
        if (endsWith(program, deleted)) {
            program.remove_suffix(deleted.size());
        }
        info.isSsh = info.isSsh || program.substr(program.rfind('/') + 1) == "ssh";
    }
    return info;
}

// More processes than any real chain from the wrapper to ssh holds.
constexpr int maxAncestors = 64;

// Whether the helper's parent is the ssh that the connection started: an ssh with no other ssh
// between it and the wrapper's process.
bool askedByOutermostSsh()
{
    const char* recorded = environment("VELLORAN_WRAPPER_PID");
    if (!recorded) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long wrapper = std::strtol(recorded, &end, 10);
    if (errno != 0 || *end != '\0' || wrapper <= 1 || wrapper > INT_MAX) {
        return false;
    }
    const std::optional<ProcessInfo> asking = processInfo(::getppid());
    if (!asking || !asking->isSsh) {
        return false;
    }
    pid_t at = asking->parent;
    for (int step = 0; step < maxAncestors; ++step) {
        if (at == pid_t(wrapper)) {
            return true;
        }
        if (at <= 1) {
            return false;
        }
        const std::optional<ProcessInfo> ancestor = processInfo(at);
        if (!ancestor || ancestor->isSsh) {
            return false;
        }
        at = ancestor->parent;
    }
    return false;
}

// The password is handed out once per connection: the first question claims it, later ones (ssh asks
// again after a wrong password) go to the terminal.
bool claimPassword(const char* stateFolder)
{
    const std::string marker = std::string(stateFolder) + "/password-asked";
    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

long long millisecondsSince(const timespec& start)
{
    timespec now = {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000LL;
}

// Sends the account to the port and reads the answer; none when the port cannot be reached.
std::optional<std::string> askPort(const char* portPath, const char* account)
{
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (std::strlen(portPath) >= sizeof(address.sun_path)) {
        return std::nullopt;
    }
    std::strcpy(address.sun_path, portPath);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 || !writeAll(fd, account)
        || ::shutdown(fd, SHUT_WR) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    timespec start = {};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    std::string answer;
    char buffer[4096];
    for (;;) {
        const long long left = portTimeoutMs - millisecondsSince(start);
        pollfd pfd = { fd, POLLIN, 0 };
        const int ready = left > 0 ? ::poll(&pfd, 1, int(left)) : 0;
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            ::close(fd);
            return std::nullopt;
        }
        const ssize_t count = ::read(fd, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0 || answer.size() + size_t(count) > maxAnswerBytes) {
            ::close(fd);
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        answer.append(buffer, size_t(count));
    }
    ::close(fd);
    return answer;
}

int ttyFd = -1;
termios savedTermios;
volatile sig_atomic_t echoOff = 0;

void restoreEcho(int signal)
{
    if (echoOff) {
        ::tcsetattr(ttyFd, TCSAFLUSH, &savedTermios);
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// Puts the question on the terminal and reads one line; a question that asks for a secret is read
// without echo.
std::optional<std::string> askTerminal(std::string_view prompt, bool echo)
{
    ttyFd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ttyFd < 0) {
        return std::nullopt;
    }
    if (!echo && ::tcgetattr(ttyFd, &savedTermios) == 0) {
        termios quiet = savedTermios;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        for (int signal : { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP }) {
            std::signal(signal, restoreEcho);
        }
        if (::tcsetattr(ttyFd, TCSAFLUSH, &quiet) == 0) {
            echoOff = 1;
        }
    }
    std::optional<std::string> line;
    if (writeAll(ttyFd, prompt)) {
        std::string typed;
        char c = 0;
        for (;;) {
            const ssize_t count = ::read(ttyFd, &c, 1);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                break;
            }
            if (c == '\n' || c == '\r') {
                line = typed;
                break;
            }
            if (typed.size() >= maxTypedBytes) {
                break;
            }
            typed.push_back(c);
        }
        if (!line && !typed.empty()) {
            line = typed;
        }
    }
    if (echoOff) {
        ::tcsetattr(ttyFd, TCSAFLUSH, &savedTermios);
        echoOff = 0;
        writeAll(ttyFd, "\n");
    }
    ::close(ttyFd);
    return line;
}

bool isYes(const std::string& answer)
{
    return answer == "yes" || answer == "YES" || answer == "Yes" || answer == "y" || answer == "Y";
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view prompt = argc > 1 ? argv[1] : "";
    // ssh's hint: "confirm" asks for a yes or no (the exit status answers), "none" only informs.
    const char* hint = environment("SSH_ASKPASS_PROMPT");
    const std::string_view kind = hint ? hint : "";

    const std::optional<std::string_view> owner = passwordPromptOwner(prompt);
    if (kind.empty() && owner) {
        const char* account = environment("VELLORAN_PASSWORD_ACCOUNT");
        const char* port = environment("VELLORAN_PASSWORD_PORT");
        const char* state = environment("VELLORAN_ASKPASS_STATE");
        const char* user = environment("VELLORAN_PASSWORD_USER");
        const char* host = environment("VELLORAN_PASSWORD_HOST");
        if (account && port && state && user && host && isOwnAccount(*owner, user, host) && askedByOutermostSsh()
            && claimPassword(state)) {
            const std::optional<std::string> password = askPort(port, account);
            if (password && !password->empty()) {
                return writeAll(STDOUT_FILENO, *password + "\n") ? 0 : 1;
            }
        }
    }

    if (kind == "none") {
        const int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            writeAll(fd, std::string(prompt) + "\n");
            ::close(fd);
        }
        return 0;
    }
    if (kind == "confirm") {
        const std::optional<std::string> answer = askTerminal(std::string(prompt) + " (yes/no) ", true);
        return answer && isYes(*answer) ? 0 : 1;
    }
    // Host-key questions want "yes", "no" or a fingerprint typed visibly; everything else is a secret.
    const bool echo = prompt.find("(yes/no") != std::string_view::npos;
    const std::optional<std::string> answer = askTerminal(prompt, echo);
    if (!answer) {
        return 1;
    }
    return writeAll(STDOUT_FILENO, *answer + "\n") ? 0 : 1;
}
