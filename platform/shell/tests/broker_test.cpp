/*
 * Tests registry change notifications across process borders. A helper program makes the writes,
 * and the notifications posted to the fixture's window are collected in one shared list. Every
 * batch sent through the fixture ends with a write to a sentinel value; once its message arrives,
 * whatever stands before it in the list is the batch's result, so even "nothing was posted" can be
 * checked without a fixed delay. Other tests turn this round: the helper listens, and its printed
 * lines are read through a pipe. Marker and socket files in the change folder show which processes
 * are listening.
 */
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "plat/device.h"
#include "plat/registry.h"
#include "plat/server.h"
#include "plat/state.h"
#include "regext.h"
#include "device_test.h"
#include "wait.h"
#include "windows.h"

namespace {

struct Note {
    UINT msg;
    WPARAM wparam;
    // Lets whole lists be compared with EXPECT_EQ, so a missing, extra or misplaced message fails
    // a test.
    bool operator==(const Note& o) const { return msg == o.msg && wparam == o.wparam; }
};

// Filled by Proc while messages are pumped. The list outlives a single test, which is why SetUp
// clears it.
std::vector<Note>& Received()
{
    static std::vector<Note> notes;
    return notes;
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Messages below WM_USER, such as those of creating and destroying the window, stay out of the
    // list and so out of the expected results.
    if (msg >= WM_USER) {
        Received().push_back({msg, wParam});
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The helper's listen mode registers the same value with the same number, so its output shows a
// sentinel write as "1999 N".
constexpr UINT kSentinel = 1999;

// Builds one operation for the helper, such as "HKCU|Test|Sentinel|dword|1". The helper splits at
// each bar, so no part may contain one.
std::string Dword(const char* root, const char* key, const char* value, unsigned long v)
{
    return std::string(root) + "|" + key + "|" + value + "|dword|" + std::to_string(v);
}
// An empty text leaves a bar at the end, which the helper still splits into the five fields it
// requires.
std::string Text(const char* root, const char* key, const char* value, const char* text)
{
    return std::string(root) + "|" + key + "|" + value + "|sz|" + text;
}
std::string Delete(const char* root, const char* key, const char* value)
{
    return std::string(root) + "|" + key + "|" + value + "|delete";
}

const char* kSuite = "SOFTWARE\\Quillmark\\Dorvane";
const char* kPhone = "System\\State\\Phone";

// A child process of the helper program, with its output on a pipe.
struct Child {
    // Above 0 only while there is a child to reap. Wait sets it back to -1, so that Kill cannot
    // signal a process id that the system may have given to another process.
    pid_t pid = -1;
    int out = -1;
    // Output read from the pipe but not yet handed out by Line.
    std::string buffered;

    // `before` runs once the child's process id is known and before the program starts.
    bool Start(const std::vector<std::string>& args, const std::function<void(pid_t)>& before = nullptr)
    {
        // Made before the fork: this process has other threads, and a child that allocates
        // before exec can hang on a lock one of them held.
        std::vector<char*> argv{const_cast<char*>(BROKER_TEST_CHILD)};
        // These pointers lead into args, which must stay unchanged until the fork has copied the
        // memory.
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // The first pipe carries the child's output; the second is a gate that holds the child
        // back until the parent has run `before`.
        int fds[2], gate[2];
        if (pipe(fds) != 0 || pipe(gate) != 0) return false;
        pid = fork();
        if (pid == 0) {
            // Without this the child would itself keep the gate's write end open, and its read
            // could never see end of file if the parent went away.
            close(gate[1]);
            char go;
            if (read(gate[0], &go, 1) != 1) _exit(126);
            dup2(fds[1], 1);
            close(fds[0]);
            execv(BROKER_TEST_CHILD, argv.data());
            // _exit skips the exit handlers and buffered output that the fork copied from the test
            // process.
            _exit(127);
        }
        // With the parent's copy closed, the pipe reports end of file when the child ends, so Line
        // returns at once instead of waiting out its time.
        close(fds[1]);
        close(gate[0]);
        if (pid > 0 && before) before(pid);
        const char go = 1;
        // This byte opens the gate: the child's read returns 1 and it goes on to exec.
        const bool released = write(gate[1], &go, 1) == 1;
        close(gate[1]);
        out = fds[0];
        return pid > 0 && released;
    }
    // The next output line, or "" after `ms` without one.
    std::string Line(int ms = 30000)  // generous: a loaded machine under sanitizers
    {
        // One read may bring half a line or several, so complete lines are served from the buffer
        // before polling again. The time limit starts afresh with each poll.
        for (;;) {
            size_t nl = buffered.find('\n');
            if (nl != std::string::npos) {
                std::string line = buffered.substr(0, nl);
                buffered.erase(0, nl + 1);
                return line;
            }
            pollfd p{out, POLLIN, 0};
            if (poll(&p, 1, ms) <= 0) return "";
            char buf[256];
            ssize_t n = read(out, buf, sizeof(buf));
            // At end of output an unfinished last line stays in the buffer and is not returned.
            if (n <= 0) return "";
            buffered.append(buf, size_t(n));
        }
    }
    // Blocks until the child ends, then gives its exit code, or -1 if a signal ended it, as after
    // Kill.
    int Wait()
    {
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void Kill()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            Wait();
        }
    }
    // Ends a child that is still running, so a test that stops at a failed assertion leaves no
    // listener behind for the next one.
    ~Child()
    {
        Kill();
        if (out >= 0) close(out);
    }
};

// Returns after the helper has ended: 0 if all writes succeeded, 1 for a registry error, 2 for a
// malformed operation, -1 if it did not start or was killed by a signal.
int RunWriter(const std::vector<std::string>& ops)
{
    Child c;
    std::vector<std::string> args{"write"};
    args.insert(args.end(), ops.begin(), ops.end());
    if (!c.Start(args)) return -1;
    return c.Wait();
}

// The names in the change folder ending in `suffix`: "" for the markers, ".sock" for the
// sockets.
std::vector<std::string> NotifyEntries(const std::string& suffix)
{
    std::vector<std::string> names;
    // A folder that cannot be opened gives an empty list, the same as one without entries.
    if (DIR* d = opendir(plat::RegistryNotifyDir().c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            const bool dot = name.find('.') != std::string::npos;
            // Markers have no dot in their names and sockets do: for process 1234 they are "1234"
            // and "1234.sock". A name is skipped if its kind is not the one asked for.
            if (name[0] == '.' || dot != !suffix.empty()) continue;
            if (suffix.empty() ||
                name.compare(name.size() - std::min(name.size(), suffix.size()), suffix.size(), suffix) == 0)
                names.push_back(name);
        }
        closedir(d);
    }
    return names;
}
std::vector<std::string> Markers() { return NotifyEntries(""); }
std::vector<std::string> Sockets() { return NotifyEntries(".sock"); }

class BrokerTest : public plat::testing::DeviceTest {
protected:
    void SetUp() override
    {
        Received().clear();
        // A fatal failure in the base class only returns from its own SetUp; the macro makes this
        // one stop as well.
        ASSERT_NO_FATAL_FAILURE(DeviceTest::SetUp());
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = u"BrokerTest";
        ASSERT_NE(0, RegisterClassW(&wc));
        hwnd_ = CreateWindowExW(0, u"BrokerTest", u"Broker test", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, hwnd_);
        // Without a condition each change of the value posts its number, which WaitForSentinel
        // relies on.
        ASSERT_EQ(S_OK, RegistryNotifyWindow(HKEY_CURRENT_USER, u"Test", u"Sentinel", hwnd_, kSentinel, 0, nullptr,
                                             &sentinel_));
    }
    void TearDown() override
    {
        // The window goes before its class, since a class with a living window cannot be
        // unregistered. The check covers a SetUp that stopped before creating it and a test that
        // destroyed it.
        if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
        UnregisterClassW(u"BrokerTest", nullptr);
        DeviceTest::TearDown();
    }

    // Registers for the fixture's window. The call gets a writable copy of the condition, so the
    // caller's own stays as it was. A failure is recorded but does not stop the test.
    HREGNOTIFY Register(HKEY root, const char16_t* key, const char16_t* value, UINT msg,
                        const NOTIFICATIONCONDITION* condition)
    {
        HREGNOTIFY h = nullptr;
        NOTIFICATIONCONDITION copy{};
        if (condition) copy = *condition;
        EXPECT_EQ(S_OK, RegistryNotifyWindow(root, key, value, hwnd_, msg, 0, condition ? &copy : nullptr, &h));
        return h;
    }

    // Runs the writes in another process, then waits until the sentinel write that follows
    // them has arrived; answers what arrived before it.
    std::vector<Note> WriteElsewhere(std::vector<std::string> ops)
    {
        // The number goes up each time because writing an unchanged value posts nothing, and so
        // that an old sentinel cannot be taken for this one.
        ops.push_back(Dword("HKCU", "Test", "Sentinel", ++sentinel_value_));
        EXPECT_EQ(0, RunWriter(ops));
        return WaitForSentinel();
    }
    std::vector<Note> WaitForSentinel()
    {
        auto& r = Received();
        size_t at = 0;
        // The predicate leaves the sentinel's index in `at`, which is used below once the wait has
        // succeeded.
        if (!plat::testing::PumpUntil([&] {
                for (at = 0; at < r.size(); ++at)
                    if (r[at].msg == kSentinel && r[at].wparam == sentinel_value_) return true;
                return false;
            })) {
            ADD_FAILURE() << "the sentinel never arrived";
            return {};
        }
        std::vector<Note> before(r.begin(), r.begin() + long(at));
        // The sentinel is removed with the messages before it; anything that came later is kept
        // for the next call.
        r.erase(r.begin(), r.begin() + long(at) + 1);
        return before;
    }

    HWND hwnd_ = nullptr;
    HREGNOTIFY sentinel_ = nullptr;
    // Last number written to the sentinel; the first batch writes 1.
    unsigned long sentinel_value_ = 0;
};

TEST_F(BrokerTest, ConditionsDecideWhatIsPosted)
{
    // With REG_CT_ANYCHANGE the mask picks the bits whose change matters. Three registrations
    // watch different bits of the same Status value, so one write can post none, one or several
    // messages.
    NOTIFICATIONCONDITION incoming{REG_CT_ANYCHANGE, 0x00010000, {}};
    NOTIFICATIONCONDITION calling{REG_CT_ANYCHANGE, 0x00020000, {}};
    NOTIFICATIONCONDITION talking{REG_CT_ANYCHANGE, 0x20000000, {}};
    NOTIFICATIONCONDITION counter{REG_CT_ANYCHANGE, 0x0000000F, {}};
    NOTIFICATIONCONDITION battery{REG_CT_ANYCHANGE, 0xFFFF0000, {}};
    NOTIFICATIONCONDITION named{REG_CT_NOT_EQUAL, 0, {}};
    // Not equal to the empty text: a message is due when a name appears, but not when it is
    // cleared.
    named.TargetValue.psz = u"";
    Register(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", u"Status", 1524, &incoming);
    Register(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", u"Incoming Caller Name", 1525, &named);
    Register(HKEY_CURRENT_USER, u"SOFTWARE\\Quillmark\\Dorvane", u"Blocklistchanged", 1526, &counter);
    Register(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", u"Status", 1529, &calling);
    Register(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", u"Status", 1530, &talking);
    Register(HKEY_LOCAL_MACHINE, u"System\\State\\Battery", u"Main", 1531, &battery);
    Register(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", u"Signal Strength Raw", 1532, nullptr);
    Register(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", u"Current Operator Name", 1533, nullptr);

    // The steps build on each other, since each starts from the values the earlier ones left. From
    // 0x20010010 to 0x20020010 the bits 0x10000 and 0x20000 change while 0x20000000 stays: 1524
    // and 1529 are posted, 1530 is not. The wParam is the whole new value, not its masked part.
    struct Step {
        std::string write;
        std::vector<Note> posted;
    } steps[] = {
        {Dword("HKCU", kSuite, "Blocklistchanged", 1), {{1526, 1}}},  // missing counts as 0
        {Dword("HKCU", kSuite, "Blocklistchanged", 15), {{1526, 15}}},
        {Dword("HKCU", kSuite, "Blocklistchanged", 0), {{1526, 0}}},  // 15 -> 0
        {Dword("HKCU", kSuite, "Blocklistchanged", 0x10), {}},        // outside the mask
        {Dword("HKCU", "software\\QUILLMARK\\dorvane", "BLOCKLISTCHANGED", 0x13), {{1526, 0x13}}},
        {Dword("HKLM", kPhone, "Status", 0x10), {}},  // radio bit only
        {Dword("HKLM", kPhone, "Status", 0x10010), {{1524, 0x10010}}},
        {Dword("HKLM", kPhone, "Status", 0x20010010), {{1530, 0x20010010}}},
        {Dword("HKLM", kPhone, "Status", 0x20020010), {{1524, 0x20020010}, {1529, 0x20020010}}},
        {Dword("HKLM", kPhone, "Status", 0x20020010), {}},           // unchanged
        {Delete("HKLM", kPhone, "Status"), {{1529, 0}, {1530, 0}}},  // deleted counts as 0
        {Text("HKLM", kPhone, "Incoming Caller Name", ""), {}},
        {Text("HKLM", kPhone, "Incoming Caller Name", "Anna"), {{1525, 0}}},
        {Text("HKLM", kPhone, "Incoming Caller Name", "Anna"), {}},
        {Text("HKLM", kPhone, "Incoming Caller Name", ""), {}},
        {Dword("HKLM", "System\\State\\Battery", "Main", 0x00500001), {{1531, 0x00500001}}},
        {Dword("HKLM", "System\\State\\Battery", "Main", 0x00500109), {}},  // low word only
        {Dword("HKLM", kPhone, "Signal Strength Raw", 50), {{1532, 50}}},
        {Dword("HKLM", kPhone, "Signal Strength Raw", 50), {}},
        {Delete("HKLM", kPhone, "Signal Strength Raw"), {{1532, 0}}},
        {Text("HKLM", kPhone, "Current Operator Name", "Quillnet"), {{1533, 0}}},  // text: wParam 0
        {Dword("HKCU", kPhone, "Status", 0x10000), {}},                            // the other hive
    };
    // Nothing is posted at registration.
    EXPECT_TRUE(WriteElsewhere({}).empty());
    for (const auto& s : steps) {
        // Names the failing step in the output; the steps after it still run.
        SCOPED_TRACE(s.write);
        EXPECT_EQ(s.posted, WriteElsewhere({s.write}));
    }
}

TEST_F(BrokerTest, BurstOfChangesArrivesWholeAndInOrder)
{
    NOTIFICATIONCONDITION counter{REG_CT_ANYCHANGE, 0xF, {}};
    Register(HKEY_CURRENT_USER, u"SOFTWARE\\Quillmark\\Dorvane", u"Blocklistchanged", 1526, &counter);
    std::vector<std::string> ops;
    std::vector<Note> expect;
    // The low four bits run 1 to 15, then 0, 1 and so on, so neighbouring writes differ under the
    // mask. The last, 200 & 0xF, is 8.
    for (unsigned i = 1; i <= 200; ++i) {
        ops.push_back(Dword("HKCU", kSuite, "Blocklistchanged", i & 0xF));  // every write a change
        expect.push_back({1526, i & 0xF});
    }
    EXPECT_EQ(expect, WriteElsewhere(ops));
}

TEST_F(BrokerTest, TextTargetsAndDwordTargets)
{
    // "Anna" as the target, registered while the value is a text: everything but Anna posts.
    ASSERT_EQ(0, RunWriter({Text("HKLM", kPhone, "Caller Name", "Bob")}));
    NOTIFICATIONCONDITION not_anna{REG_CT_NOT_EQUAL, 0, {}};
    not_anna.TargetValue.psz = u"Anna";
    Register(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", u"Caller Name", 1600, &not_anna);
    // A DWORD target under a mask.
    ASSERT_EQ(0, RunWriter({Dword("HKLM", kPhone, "Active Call Count", 0)}));
    // Only the low byte is compared with 2: of the writes 2, 3 and 0x102 the first and last match,
    // and 0x102 arrives unmasked.
    NOTIFICATIONCONDITION two{REG_CT_EQUAL, 0xFF, {}};
    two.TargetValue.dw = 2;
    Register(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", u"Active Call Count", 1601, &two);

    EXPECT_EQ((std::vector<Note>{{1600, 0}}), WriteElsewhere({Text("HKLM", kPhone, "Caller Name", "Carl")}));
    EXPECT_EQ((std::vector<Note>{}), WriteElsewhere({Text("HKLM", kPhone, "Caller Name", "Anna")}));
    EXPECT_EQ((std::vector<Note>{{1601, 2}}), WriteElsewhere({Dword("HKLM", kPhone, "Active Call Count", 2)}));
    EXPECT_EQ((std::vector<Note>{}), WriteElsewhere({Dword("HKLM", kPhone, "Active Call Count", 3)}));
    EXPECT_EQ((std::vector<Note>{{1601, 0x102}}), WriteElsewhere({Dword("HKLM", kPhone, "Active Call Count", 0x102)}));

    // A DWORD target while the value is (for now) a text: taken as the number it is.
    ASSERT_EQ(0, RunWriter({Text("HKLM", kPhone, "Line Count", "two")}));
    // A zero mask means no masking here: ANDed with 0, no value could equal the target 2, yet the
    // write of 2 below is posted.
    NOTIFICATIONCONDITION line_two{REG_CT_EQUAL, 0, {}};
    line_two.TargetValue.dw = 2;
    Register(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", u"Line Count", 1603, &line_two);
    EXPECT_EQ((std::vector<Note>{}), WriteElsewhere({Text("HKLM", kPhone, "Line Count", "three")}));
    EXPECT_EQ((std::vector<Note>{{1603, 2}}), WriteElsewhere({Dword("HKLM", kPhone, "Line Count", 2)}));

    NOTIFICATIONCONDITION unsupported{REG_CT_GREATER, 0, {}};
    // Starts as a non-null dummy, so the check below proves that the failed call itself cleared
    // it.
    HREGNOTIFY h = reinterpret_cast<HREGNOTIFY>(1);
    EXPECT_EQ(E_NOTIMPL, RegistryNotifyWindow(HKEY_CURRENT_USER, u"Test", u"X", hwnd_, 1602, 0, &unsupported, &h));
    EXPECT_EQ(nullptr, h);
    EXPECT_EQ(E_INVALIDARG, RegistryNotifyWindow(HKEY_CURRENT_USER, u"Test", u"X", nullptr, 1602, 0, nullptr, &h));
    EXPECT_EQ(E_INVALIDARG, RegistryNotifyWindow(HKEY_CURRENT_USER, u"Test", u"X", hwnd_, 1602, 0, nullptr, nullptr));
}

TEST_F(BrokerTest, ClosedRegistrationsAndDestroyedWindowsStop)
{
    NOTIFICATIONCONDITION counter{REG_CT_ANYCHANGE, 0xF, {}};
    HREGNOTIFY blocklist =
        Register(HKEY_CURRENT_USER, u"SOFTWARE\\Quillmark\\Dorvane", u"Blocklistchanged", 1526, &counter);
    // A second registration on the same key shows that closing the first stops only that one.
    Register(HKEY_CURRENT_USER, u"SOFTWARE\\Quillmark\\Dorvane", u"Dialruleschanged", 1528, &counter);
    EXPECT_EQ(
        (std::vector<Note>{{1526, 1}, {1528, 1}}),
        WriteElsewhere({Dword("HKCU", kSuite, "Blocklistchanged", 1), Dword("HKCU", kSuite, "Dialruleschanged", 1)}));
    EXPECT_EQ(S_OK, RegistryCloseNotification(blocklist));
    // A handle that is already closed must be refused, not accepted a second time.
    EXPECT_EQ(E_INVALIDARG, RegistryCloseNotification(blocklist));
    EXPECT_EQ((std::vector<Note>{{1528, 2}}), WriteElsewhere({Dword("HKCU", kSuite, "Blocklistchanged", 2),
                                                              Dword("HKCU", kSuite, "Dialruleschanged", 2)}));

    // A second window whose registration outlives it.
    HWND other = CreateWindowExW(0, u"BrokerTest", u"Other", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, other);
    HREGNOTIFY h = nullptr;
    ASSERT_EQ(S_OK, RegistryNotifyWindow(HKEY_CURRENT_USER, u"Test", u"Gone", other, 1700, 0, nullptr, &h));
    // The count still includes the registration of the second window. That one is never closed by
    // the test: destroying the window has to be enough for it to drop out.
    const size_t before = plat::BrokerRegistrationCount();
    DestroyWindow(other);
    EXPECT_TRUE(WriteElsewhere({Dword("HKCU", "Test", "Gone", 1)}).empty());
    EXPECT_EQ(before - 1, plat::BrokerRegistrationCount());
}

TEST_F(BrokerTest, AnotherProcessSeesTheBump)
{
    // The counter starts at 15, so the write of 0 below is the wrap-around, a change within the
    // listener's mask of 0xF.
    ASSERT_EQ(0, RunWriter({Dword("HKCU", kSuite, "Blocklistchanged", 15)}));
    Child b;
    ASSERT_TRUE(b.Start({"listen"}));
    // The helper prints this after its registrations succeeded, so writes from here on must reach
    // it.
    ASSERT_EQ("ready", b.Line());
    EXPECT_EQ(2u, Markers().size());  // this process and the listener

    // This process bumps the counter the way the block list does: (15 + 1) & 0xF.
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Quillmark\\Dorvane", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &k, nullptr));
    DWORD v = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, u"Blocklistchanged", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4));
    RegFlushKey(k);
    RegCloseKey(k);
    EXPECT_EQ("1526 0", b.Line());

    const std::u16string empty = u"", anna = u"Anna";
    HKEY phone = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &phone, nullptr));
    // Sizes are in bytes with the terminator: 2 for the empty text, 10 for the four letters of the
    // name.
    RegSetValueExW(phone, u"Incoming Caller Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(empty.c_str()), 2);
    RegSetValueExW(phone, u"Incoming Caller Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(anna.c_str()), 10);
    RegCloseKey(phone);
    EXPECT_EQ("1525 0", b.Line());  // the empty name posted nothing

    // Killed: its registrations go with it, and the next write clears its marker and socket.
    b.Kill();
    // Kill has already waited for the process to end, so this write meets a marker whose owner is
    // really gone.
    ASSERT_EQ(0, RunWriter({Dword("HKCU", kSuite, "Blocklistchanged", 1)}));
    EXPECT_EQ(std::vector<std::string>{std::to_string(getpid())}, Markers());
    EXPECT_EQ(std::vector<std::string>{std::to_string(getpid()) + ".sock"}, Sockets());
}

// A writer keeps the listeners it found between writes: one that comes later, one that comes
// in the place of a killed one, and one that ends its last registration are each seen at the
// writer's next write.
TEST_F(BrokerTest, AWriterThatKeepsItsListenersSeesThemComeAndGo)
{
    // The key stays open for the whole test, so the same writer makes all the bumps.
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Quillmark\\Dorvane", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &k, nullptr));
    DWORD v = 0;
    // Counts 1, 2, 3 and so on within the low four bits, so every call is a change under the
    // listener's mask.
    auto bump = [&] {
        v = (v + 1) & 0xF;
        return RegSetValueExW(k, u"Blocklistchanged", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
    };
    ASSERT_EQ(ERROR_SUCCESS, bump());  // nobody else listens yet
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("listener " + std::to_string(round));
        Child b;
        ASSERT_TRUE(b.Start({"listen"}));
        ASSERT_EQ("ready", b.Line());
        // The first bump has to discover the new listener; the second has to reach it again once
        // it is known.
        ASSERT_EQ(ERROR_SUCCESS, bump());
        EXPECT_EQ("1526 " + std::to_string(v), b.Line());
        ASSERT_EQ(ERROR_SUCCESS, bump());
        EXPECT_EQ("1526 " + std::to_string(v), b.Line());
        b.Kill();
        // The next write finds it gone and clears its marker and socket.
        ASSERT_EQ(ERROR_SUCCESS, bump());
        EXPECT_EQ(std::vector<std::string>{std::to_string(getpid())}, Markers());
    }
    // This process's own last registration goes, and with it its marker; writes go on.
    ASSERT_EQ(S_OK, RegistryCloseNotification(sentinel_));
    sentinel_ = nullptr;
    EXPECT_TRUE(Markers().empty());
    ASSERT_EQ(ERROR_SUCCESS, bump());
    RegCloseKey(k);
}

TEST_F(BrokerTest, OtherUsersCanNeitherReachNorTakeTheChangeSockets)
{
    if (getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    HREGNOTIFY h = Register(HKEY_CURRENT_USER, u"Test", u"Forged", 1800, nullptr);
    ASSERT_NE(nullptr, h);
    // Describes HKEY_CURRENT_USER (0x80000001), key Test, value Forged, with a little-endian DWORD
    // of 1: a change the registration above would report as {1800, 1} if it got through.
    plat::RegistryChange forged;
    forged.root = 0x80000001u;
    forged.key_fold = u"test";
    forged.value_fold = u"forged";
    forged.sequence = 1u << 30;
    forged.type = REG_DWORD;
    forged.data = {1, 0, 0, 0};
    const std::vector<BYTE> packet = plat::EncodeRegistryChange(forged);
    pid_t pid = fork();
    if (pid == 0) {
        // The group is changed first, because after giving up root the process could no longer
        // change it.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        // The attempts must fail, and each has its own exit code: 4 if connecting worked, 5 if
        // sending did, 6 if binding did. 3 means the change of user failed.
        if (plat::ConnectRegistryNotifySocket(fd, getppid())) _exit(4);
        if (send(fd, packet.data(), packet.size(), 0) >= 0) _exit(5);
        // Nor can it put a socket of its own where a process of the device would bind.
        int squat = socket(AF_UNIX, SOCK_DGRAM, 0);
        if (plat::BindRegistryNotifySocket(squat, getppid() + 1)) _exit(6);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_TRUE(WriteElsewhere({}).empty());  // nothing was posted
    // A genuine write still arrives, so the silence above was not that of a registration that had
    // stopped working.
    EXPECT_EQ((std::vector<Note>{{1800, 2}}), WriteElsewhere({Dword("HKCU", "Test", "Forged", 2)}));
}

// The abstract socket name a process of this device was once reached at: anyone on the machine
// could bind it first.
std::string OldAbstractName(pid_t pid)
{
    // The folder's device and inode numbers keep the names of different devices apart, and the
    // process id those of their processes. On Linux the leading null byte marks a name that is not
    // a file path.
    struct stat st {};
    stat(plat::DeviceDir().c_str(), &st);
    return std::string(1, '\0') + "dorvane-registry/" + std::to_string(st.st_dev) + "/" + std::to_string(st.st_ino) +
           "/" + std::to_string(pid);
}

TEST_F(BrokerTest, ANameTakenFirstByAnotherProcessDoesNotSilenceAListener)
{
    // Before the listener starts, another process holds the abstract name it was once given.
    int taken = -1;
    Child listener;
    // The callback runs while the child waits at the gate, so the name is taken before the
    // listener's program starts.
    ASSERT_TRUE(listener.Start({"listen"}, [&](pid_t pid) {
        const std::string name = OldAbstractName(pid);
        sockaddr_un sa{};
        sa.sun_family = AF_UNIX;
        // Copied by length, because a string copy would stop at the leading null byte.
        std::memcpy(sa.sun_path, name.data(), name.size());
        taken = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // The exact length is part of an abstract name; passing the full structure size would bind
        // a different name, padded with nulls.
        bind(taken, reinterpret_cast<sockaddr*>(&sa), socklen_t(offsetof(sockaddr_un, sun_path) + name.size()));
    }));
    ASSERT_EQ("ready", listener.Line());
    ASSERT_EQ(0, RunWriter({Dword("HKCU", kSuite, "Blocklistchanged", 3)}));
    EXPECT_EQ("1526 3", listener.Line());
    // Held until the listener's line was checked, so the name stayed taken during the whole
    // exchange.
    close(taken);
}

TEST_F(BrokerTest, DeviceSwitchDropsRegistrationsAndNewOnesWork)
{
    // Setting the device folder drops the registrations even when the folder is the same one.
    plat::SetDeviceDir(device_.dir());  // the same device, opened afresh
    EXPECT_EQ(0u, plat::BrokerRegistrationCount());
    // WriteElsewhere needs the sentinel, so it is registered again before the next batch; its
    // number simply counts on.
    ASSERT_EQ(S_OK,
              RegistryNotifyWindow(HKEY_CURRENT_USER, u"Test", u"Sentinel", hwnd_, kSentinel, 0, nullptr, &sentinel_));
    Register(HKEY_CURRENT_USER, u"Test", u"Again", 1801, nullptr);
    EXPECT_EQ((std::vector<Note>{{1801, 5}}), WriteElsewhere({Dword("HKCU", "Test", "Again", 5)}));
}

TEST_F(BrokerTest, AListenersReceivingEndsWithItsProcess)
{
    Child listener;
    ASSERT_TRUE(listener.Start({"end"}));
    ASSERT_EQ("ready", listener.Line());
    // In this mode the first notification makes the helper quit, and the sentinel is one of the
    // values it watches.
    ASSERT_EQ(0, RunWriter({Dword("HKCU", "Test", "Sentinel", 7)}));
    EXPECT_EQ("1999 7", listener.Line());
    // The helper gives up after 30 seconds and says so; waiting 60 lets that message show up here
    // instead of an empty line.
    EXPECT_EQ("receiving ended", listener.Line(60000));
    EXPECT_EQ(0, listener.Wait());
}

TEST_F(BrokerTest, NoMarkerWithoutRegistrations)
{
    // The fixture's sentinel is the only registration, and it alone accounts for the one marker.
    EXPECT_EQ(1u, Markers().size());
    EXPECT_EQ(S_OK, RegistryCloseNotification(sentinel_));
    EXPECT_TRUE(Markers().empty());  // writers no longer send here
    EXPECT_EQ(0u, plat::BrokerRegistrationCount());
}

}  // namespace
