// The client side of the phone stand-in's channel, its start-up and the checks of its words.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "plat/device.h"
#include "plat/phone_standin.h"
#include "plat/process.h"
#include "plat/text.h"

extern char** environ;

namespace plat::phone {
namespace {

// Returns a connected socket that the caller must close, or -1.
int Connect(const std::string& path)
{
    sockaddr_un addr{};
    // The path must leave room for its terminator; where sun_path has 108 bytes, 107 characters
    // still fit.
    if (path.size() >= sizeof(addr.sun_path)) return -1;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // SOCK_CLOEXEC keeps the socket out of programs this process starts, which could otherwise
    // hold the connection open.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        // A stream socket may accept part of the data, hence the loop. MSG_NOSIGNAL turns a closed
        // peer into an error return where SIGPIPE would end the process.
        ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Reads until the peer closes, at most `limit` bytes, within `ms`.
bool ReadAll(int fd, std::string* out, size_t limit, int ms)
{
    // One deadline for the whole read, so a peer that sends a byte now and then cannot stretch it.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    char buf[1024];
    for (;;) {
        int left =
            int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        int rc = poll(&p, 1, left);
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) return false;
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // The peer closing is the sole way to succeed; a timeout, an error or too much data
        // returns false, possibly with part of the reply in out.
        if (n == 0) return true;
        out->append(buf, size_t(n));
        if (out->size() > limit) return false;
    }
}

std::string PhoneProgram()
{
    // A variable that is empty or names something not executable is passed over, and the search
    // goes on with the device's program and then the built-in path.
    if (const char* env = std::getenv("DORVANE_PHONE"); env && *env && access(env, X_OK) == 0) return env;
    std::string found = plat::FindDeviceProgram(u"phone");
    if (!found.empty()) return found;
#ifdef DORVANE_PHONE_PATH
    if (access(DORVANE_PHONE_PATH, X_OK) == 0) return DORVANE_PHONE_PATH;
#endif
    return "";
}

// Starts the program detached from this process (no zombie, no terminal).
bool Spawn(const std::string& program, std::string* error)
{
    std::vector<std::string> env_store;
    // Copies the environment without its DORVANE_DEVICE entry (15 characters with the equals sign)
    // and then adds the current one, so the child sees a single value that matches this process's
    // device.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DORVANE_DEVICE=", 15) != 0) env_store.emplace_back(*e);
    env_store.push_back("DORVANE_DEVICE=" + plat::DeviceDir());
    return plat::SpawnDetached(program, {program}, &env_store, std::getenv("DORVANE_PHONE_LOG") != nullptr, error);
}

}  // namespace

// Built again on each call, so it follows DeviceDir() if that changes.
std::string PhoneSocketPath() { return plat::DeviceDir() + "/run/phone.sock"; }

// Takes digits, common separators and the dialling letters p and w in either case. "+44 20p5"
// passes; "20x5" fails at the x. A tab is refused, so an accepted number fits into one word of a
// request.
bool IsValidNumber(const std::u16string& number)
{
    if (number.empty() || number.size() > kMaxNumberChars) return false;
    for (char16_t c : number) {
        bool ok = (c >= '0' && c <= '9') || c == '+' || c == '*' || c == '#' || c == ' ' || c == '-' || c == '(' ||
                  c == ')' || c == '.' || c == 'p' || c == 'P' || c == 'w' || c == 'W';
        if (!ok) return false;
    }
    return true;
}

// Empty text passes. The limit counts UTF-16 units, so a character outside the basic plane uses
// two. Tabs and newlines fall under the control characters and would break the request format.
bool IsValidText(const std::u16string& text, size_t max_chars)
{
    if (text.size() > max_chars) return false;
    for (char16_t c : text)
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0xFFFE || c == 0xFFFF) return false;
    return true;
}

// Checks a request line, without its newline, and splits it at tabs. On failure words is left
// empty.
bool ParsePhoneRequest(const std::string& line, std::vector<std::string>* words, std::string* error)
{
    words->clear();
    if (line.empty()) {
        *error = "empty request";
        return false;
    }
    if (line.size() > kMaxPhoneRequest) {
        *error = "request too long";
        return false;
    }
    // The bytes must be unsigned: with a signed char, UTF-8 bytes from 0x80 up would be negative
    // and count as control characters.
    for (unsigned char c : line) {
        if (c < 0x20 && c != '\t') {
            *error = "control character in request";
            return false;
        }
    }
    // Strict UTF-8: the text must survive the round trip.
    std::u16string wide = plat::Utf8ToWide(line);
    if (plat::WideToUtf8(wide.data(), wide.size()) != line) {
        *error = "request is not UTF-8";
        return false;
    }
    size_t start = 0;
    // N tabs give N + 1 words, empty ones included: "a", tab, tab, "b" yields "a", "" and "b".
    for (;;) {
        size_t tab = line.find('\t', start);
        words->push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos) break;
        start = tab + 1;
    }
    return true;
}

// Sends one request on its own connection and waits for the reply. The answer holds the reply's
// text on success and an error message on failure.
bool PhoneRequest(const std::vector<std::string>& words, std::string* answer)
{
    std::string line;
    for (size_t i = 0; i < words.size(); ++i) line += (i ? "\t" : "") + words[i];
    std::string check;
    std::vector<std::string> parsed;
    // Runs the joined line through the parser above. A tab inside a word shows up as a wrong
    // count: {"a", "b\tc"} comes back as three words, not two.
    if (!ParsePhoneRequest(line, &parsed, &check) || parsed.size() != words.size()) {
        *answer = check.empty() ? "a word holds a tab" : check;
        return false;
    }
    int fd = Connect(PhoneSocketPath());
    if (fd < 0) {
        *answer = "the phone program does not run";
        return false;
    }
    std::string reply;
    bool ok = WriteAll(fd, line + "\n");
    // Closing the sending side marks the end of the request, while the receiving side stays open
    // for the reply.
    if (ok) shutdown(fd, SHUT_WR);
    ok = ok && ReadAll(fd, &reply, 1 << 20, 10000);
    close(fd);
    if (!ok) {
        *answer = "no answer from the phone program";
        return false;
    }
    if (!reply.empty() && reply.back() == '\n') reply.pop_back();
    // Three forms are understood: "ok" alone, "ok" with a tab and text, and "error" with a tab and
    // text. The prefix is cut off, so "ok\t42" answers "42".
    if (reply == "ok") {
        answer->clear();
        return true;
    }
    if (reply.rfind("ok\t", 0) == 0) {
        *answer = reply.substr(3);
        return true;
    }
    *answer = reply.rfind("error\t", 0) == 0 ? reply.substr(6) : "malformed answer from the phone program";
    return false;
}

bool IsPhoneRunning()
{
    std::string answer;
    // Needs a real reply, so a socket file left behind by an ended program does not count as
    // running.
    return PhoneRequest({"ping"}, &answer);
}

bool StopPhone()
{
    std::string answer;
    // A failed quit still counts as stopped if a ping then finds nobody there.
    if (!PhoneRequest({"quit"}, &answer)) return !IsPhoneRunning();
    // The program holds its lock file until it has ended.
    std::string lock_path = plat::DeviceDir() + "/run/phone.lock";
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        // Opened without O_CREAT and anew in each round, so a lock file that is missing or has
        // been removed is taken as the program's end.
        int fd = open(lock_path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return true;
        // Getting the lock without waiting shows that its holder is gone. Closing the descriptor
        // gives it up again at once, so a newly started program is not kept out.
        bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
        close(fd);
        if (free) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

bool EnsurePhoneRunning(std::string* error)
{
    if (IsPhoneRunning()) return true;
    // The device has to exist first, since the program search, the child's environment and the
    // socket path depend on it.
    if (!plat::EnsureDevice(error)) return false;
    std::string program = PhoneProgram();
    if (program.empty()) {
        if (error) *error = "the phone program (phone) was not found; set $DORVANE_PHONE";
        return false;
    }
    if (!Spawn(program, error)) return false;
    // A successful Spawn does not yet mean the program listens, so this pings until it answers.
    // Time is checked between pings, and a slow last ping can run past the 15 seconds.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end) {
        if (IsPhoneRunning()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (error) *error = "the phone program did not start";
    return false;
}

}  // namespace plat::phone
