/*
 * Drives state notifications end to end: tests write registry values, and the window procedure
 * appends each message at or above WM_USER to one shared log. The fixture registers its own
 * sentinel value, and Posted() writes it and pumps until its message arrives, so what stands
 * before it in the log is the effect of the earlier writes. Posted() then empties the log, so each
 * call covers only the writes since the last one. The reader and calendar tests skip messages and
 * check direct reads of the values, including missing and mistyped ones and a write from a forked
 * child.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "StateNotifications.h"
#include "plat/server.h"
#include "plat/state.h"
#include "registry_values.h"
#include "device_test.h"
#include "wait.h"

namespace {

using plat::testing::SetRegistryDword;
using plat::testing::SetRegistryText;

struct Note {
    HWND hwnd;
    UINT msg;
    WPARAM wparam;
};

// Static because the window procedure has no pointer to the fixture. It outlives each test, so
// SetUp has to clear it.
std::vector<Note>& Log()
{
    static std::vector<Note> log;
    return log;
}

LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Only a non-null creation parameter triggers registration, and what it points to is not read.
    // Windows from Make() pass null and stay unregistered until a test registers them. WM_CREATE
    // then still goes on to DefWindowProcW.
    if (msg == WM_CREATE && reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams) RegisterStateNotifications(hwnd);
    // WM_USER is 1024, so system messages such as WM_CREATE stay out of the log.
    if (msg >= WM_USER) {
        Log().push_back({hwnd, msg, wParam});
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// Has to be at least WM_USER, or Proc would not log it, and has to differ from every UWM_STATE
// message, or Posted() could not tell them apart.
constexpr UINT kSentinel = 1900;

const WCHAR kPhone[] = u"System\\State\\Phone";
const WCHAR kSuite[] = u"SOFTWARE\\Quillmark\\Dorvane";

class StateNotificationsTest : public plat::testing::DeviceTest {
protected:
    void SetUp() override
    {
        Log().clear();
        // A fatal failure inside the base SetUp only returns from that function; this macro makes
        // it end this one too.
        ASSERT_NO_FATAL_FAILURE(DeviceTest::SetUp());
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = u"StateTest";
        ASSERT_NE(0, RegisterClassW(&wc));
        main_ = Make();
        HREGNOTIFY h = nullptr;
        // The sentinel always goes to main_, whichever window the state notifications are
        // registered for.
        ASSERT_EQ(S_OK,
                  RegistryNotifyWindow(HKEY_CURRENT_USER, u"Test", u"Sentinel", main_, kSentinel, 0, nullptr, &h));
    }
    void TearDown() override
    {
        // The window goes first, since a class cannot be unregistered while a window of it exists.
        DestroyWindow(main_);
        UnregisterClassW(u"StateTest", nullptr);
        DeviceTest::TearDown();
    }
    HWND Make()
    {
        return CreateWindowExW(0, u"StateTest", u"State", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    }
    // Everything posted before a sentinel write that follows the writes so far.
    std::vector<Note> Posted()
    {
        // Counting up makes every write a real change and gives each call its own wparam: 1 for
        // the first, 2 for the next.
        EXPECT_TRUE(SetRegistryDword(u"Test", u"Sentinel", ++sentinel_));
        // Declared outside the predicate so that it still holds the sentinel's index after
        // pumping. Each scan restarts at 0.
        size_t at = 0;
        if (!plat::testing::PumpUntil([&] {
                for (at = 0; at < Log().size(); ++at)
                    if (Log()[at].msg == kSentinel && Log()[at].wparam == sentinel_) return true;
                return false;
            })) {
            // ASSERT macros need a void function, so the failure is added by hand and an empty
            // list returned.
            ADD_FAILURE() << "sentinel missing";
            return {};
        }
        // The sentinel itself is left out: with one message before it, at is 1 and one note is
        // copied.
        std::vector<Note> before(Log().begin(), Log().begin() + long(at));
        Log().clear();
        return before;
    }

    HWND main_ = nullptr;
    DWORD sentinel_ = 0;
};

TEST_F(StateNotificationsTest, EachValueReachesItsMessage)
{
    // Written before registering, so that an existing value is shown to post nothing, and the
    // later step from 15 to 0 is a real change.
    ASSERT_TRUE(SetRegistryDword(kSuite, u"Blocklistchanged", 15));
    RegisterStateNotifications(main_);
    EXPECT_TRUE(Posted().empty());  // nothing at registration

    // The steps build on each other, so their order matters. Status goes from 0x10000 to 0x10210,
    // which changes only low bits and posts nothing; adding 0x20000 posts CALLING, and adding
    // 0x20000000 posts TALKING. Likewise the battery value posts nothing when only its low word
    // changes, from 0x0001 to 0x0109. Number messages carry the whole value in wparam, text
    // messages 0.
    struct Step {
        const char* what;
        // An ASSERT in here leaves only the lambda; the loop still goes on to compare the
        // messages.
        std::function<void()> write;
        std::vector<std::pair<UINT, WPARAM>> expect;
    } steps[] = {
        {"incoming",
         [] { ASSERT_TRUE(SetRegistryDword(kPhone, u"Status", 0x10000, HKEY_LOCAL_MACHINE)); },
         {{UWM_STATE_INCOMINGCALL, 0x10000}}},
        {"other status bits",
         [] { ASSERT_TRUE(SetRegistryDword(kPhone, u"Status", 0x10210, HKEY_LOCAL_MACHINE)); },
         {}},
        {"outgoing",
         [] { ASSERT_TRUE(SetRegistryDword(kPhone, u"Status", 0x30210, HKEY_LOCAL_MACHINE)); },
         {{UWM_STATE_CALLING, 0x30210}}},
        {"connected",
         [] { ASSERT_TRUE(SetRegistryDword(kPhone, u"Status", 0x20030210, HKEY_LOCAL_MACHINE)); },
         {{UWM_STATE_TALKING, 0x20030210}}},
        {"empty name",
         [] { ASSERT_TRUE(SetRegistryText(kPhone, u"Incoming Caller Name", u"", HKEY_LOCAL_MACHINE)); },
         {}},
        {"name",
         [] { ASSERT_TRUE(SetRegistryText(kPhone, u"Incoming Caller Name", u"Anna", HKEY_LOCAL_MACHINE)); },
         {{UWM_STATE_INCOMINGNAME, 0}}},
        {"blocklist 15 to 0",
         [] { ASSERT_TRUE(SetRegistryDword(kSuite, u"Blocklistchanged", 0)); },
         {{UWM_STATE_BLOCKLIST, 0}}},
        {"ringtone rules",
         [] { ASSERT_TRUE(SetRegistryDword(kSuite, u"Ringtonerulechanged", 1)); },
         {{UWM_STATE_RINGTONERULES, 1}}},
        {"calling rules",
         [] { ASSERT_TRUE(SetRegistryDword(kSuite, u"Dialruleschanged", 3)); },
         {{UWM_STATE_CALLRULES, 3}}},
        {"battery level",
         [] { ASSERT_TRUE(SetRegistryDword(u"System\\State\\Battery", u"Main", 0x00500001, HKEY_LOCAL_MACHINE)); },
         {{UWM_STATE_BATTERY, 0x00500001}}},
        {"battery low word",
         [] { ASSERT_TRUE(SetRegistryDword(u"System\\State\\Battery", u"Main", 0x00500109, HKEY_LOCAL_MACHINE)); },
         {}},
        {"signal",
         [] { ASSERT_TRUE(SetRegistryDword(kPhone, u"Signal Strength Raw", 42, HKEY_LOCAL_MACHINE)); },
         {{UWM_STATE_SIGNAL, 42}}},
        {"operator",
         [] { ASSERT_TRUE(SetRegistryText(kPhone, u"Current Operator Name", u"Quillnet", HKEY_LOCAL_MACHINE)); },
         {{UWM_STATE_OPERATOR, 0}}},
        {"ring volume",
         [] { ASSERT_TRUE(SetRegistryDword(u"ControlPanel\\SoundCategories\\Ring", u"InitVol", 4)); },
         {{UWM_STATE_RINGVOLUME, 4}}},
        {"ring sound",
         [] { ASSERT_TRUE(SetRegistryText(u"ControlPanel\\Sounds\\RingTone0", u"Sound", u"\\windows\\ring.wav")); },
         {{UWM_STATE_RINGSOUND, 0}}},
        {"clock", [] { plat::PublishClockState(); }, {{UWM_STATE_CLOCK, 0}}},
        {"incoming oid",
         [] { ASSERT_TRUE(SetRegistryDword(kPhone, u"Incoming Caller OID", 77, HKEY_LOCAL_MACHINE)); },
         {{UWM_STATE_INCOMINGOID, 77}}},
        {"caller oid",
         [] { ASSERT_TRUE(SetRegistryDword(kPhone, u"Caller OID", 78, HKEY_LOCAL_MACHINE)); },
         {{UWM_STATE_CALLEROID, 78}}},
        {"general options",
         [] { ASSERT_TRUE(SetRegistryDword(kSuite, u"GeneralOptions", 7)); },
         {{UWM_STATE_GENERALOPTIONS, 7}}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.write();
        std::vector<std::pair<UINT, WPARAM>> got;
        for (const Note& n : Posted()) {
            EXPECT_EQ(main_, n.hwnd);
            got.emplace_back(n.msg, n.wparam);
        }
        // Compares the full list in order, so an extra or repeated message fails as well as a
        // missing one.
        EXPECT_EQ(s.expect, got);
    }
}

TEST_F(StateNotificationsTest, RegisteringAgainMovesTheSixteenToTheNewWindow)
{
    const size_t base = plat::BrokerRegistrationCount();  // the sentinel
    RegisterStateNotifications(main_);
    RegisterStateNotifications(main_);
    // Two registrations leave one set in the broker: the second replaces the first instead of
    // adding to it.
    EXPECT_EQ(base + STATE_NOTIFICATION_COUNT, plat::BrokerRegistrationCount());
    // Slots from STATE_NOTIFICATION_COUNT upwards have to stay null.
    for (int slot = 0; slot < STATE_NOTIFICATION_SLOTS; ++slot)
        EXPECT_EQ(slot < STATE_NOTIFICATION_COUNT, StateNotificationHandle(slot) != nullptr) << slot;

    HWND second = Make();
    RegisterStateNotifications(second);
    EXPECT_EQ(base + STATE_NOTIFICATION_COUNT, plat::BrokerRegistrationCount());
    ASSERT_TRUE(SetRegistryDword(kSuite, u"GeneralOptions", 5));
    std::vector<Note> got = Posted();
    // Both windows log to the same list, so a single note also shows that main_ no longer gets a
    // copy.
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(second, got[0].hwnd);
    EXPECT_EQ(UINT(UWM_STATE_GENERALOPTIONS), got[0].msg);
    DestroyWindow(second);
}

TEST_F(StateNotificationsTest, RegisteringWhileTheWindowIsCreated)
{
    // Dialcore registers from its hidden window's WM_CREATE.
    int marker = 1;
    // The non-null last argument makes Proc register during WM_CREATE, before this call returns.
    HWND w = CreateWindowExW(0, u"StateTest", u"Created", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, &marker);
    ASSERT_NE(nullptr, w);
    for (int slot = 0; slot < STATE_NOTIFICATION_COUNT; ++slot)
        EXPECT_NE(nullptr, StateNotificationHandle(slot)) << slot;
    ASSERT_TRUE(SetRegistryDword(kPhone, u"Status", 0x10000, HKEY_LOCAL_MACHINE));
    std::vector<Note> got = Posted();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(w, got[0].hwnd);
    EXPECT_EQ(UINT(UWM_STATE_INCOMINGCALL), got[0].msg);
    DestroyWindow(w);
}

TEST_F(StateNotificationsTest, ReadersReportFailureWithoutTouchingOutputs)
{
    ASSERT_TRUE(SetRegistryText(kPhone, u"Incoming Caller Number", u"+1 (425) 555-0100", HKEY_LOCAL_MACHINE));
    ASSERT_TRUE(SetRegistryText(kPhone, u"Caller Name", u"Anna Berg", HKEY_LOCAL_MACHINE));
    ASSERT_TRUE(SetRegistryText(kPhone, u"Last Incoming Caller PropName", u"MOB", HKEY_LOCAL_MACHINE));
    ASSERT_TRUE(
        SetRegistryText(kPhone, u"Caller Number", std::u16string(300, u'9'), HKEY_LOCAL_MACHINE));  // does not fit 64
    // All bits set is an ordinary value here; success is told by the return value alone.
    ASSERT_TRUE(SetRegistryDword(kPhone, u"Caller OID", 0xFFFFFFFF, HKEY_LOCAL_MACHINE));
    ASSERT_TRUE(SetRegistryDword(kPhone, u"Active Call Count", 2, HKEY_LOCAL_MACHINE));
    ASSERT_TRUE(SetRegistryText(kPhone, u"Incoming Caller OID", u"12", HKEY_LOCAL_MACHINE));  // wrong type

    struct TextCase {
        const char* what;
        bool (*read)(WCHAR*, UINT);
        UINT chars;
        bool ok;
        std::u16string expect;
    } texts[] = {
        {"incoming number", GetIncomingCallerNumber, 64, true, u"+1 (425) 555-0100"},
        {"caller name", GetCallerName, 256, true, u"Anna Berg"},
        {"prop name", GetLastCallerPropName, 8, true, u"MOB"},
        {"too long", GetCallerNumber, 64, false, u"untouched"},
        {"missing", GetIncomingCallerName, 256, false, u"untouched"},
        {"missing operator", GetOperatorName, 64, false, u"untouched"},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.what);
        // The prefilled text shows whether a failed read wrote anything. The buffer is larger than
        // any size passed to a reader.
        WCHAR buf[300] = u"untouched";
        EXPECT_EQ(t.ok, t.read(buf, t.chars));
        EXPECT_EQ(t.expect, std::u16string(buf));
    }
    struct DwordCase {
        const char* what;
        bool (*read)(DWORD*);
        bool ok;
        DWORD expect;
    } dwords[] = {
        {"caller oid", GetCallerOid, true, 0xFFFFFFFF},
        {"active calls", GetActiveCallCount, true, 2},
        {"incoming oid of the wrong type", GetIncomingCallerOid, false, 0x5A5A},
        {"missing signal", GetSignalStrength, false, 0x5A5A},
    };
    for (const auto& d : dwords) {
        SCOPED_TRACE(d.what);
        // An arbitrary prefill that has to survive a failed read.
        DWORD out = 0x5A5A;
        EXPECT_EQ(d.ok, d.read(&out));
        EXPECT_EQ(d.expect, out);
    }
}

TEST_F(StateNotificationsTest, CalendarBusy)
{
    EXPECT_EQ(0, IsCalendarBusy());  // missing
    // Statuses 1 and 2 both read as 1, and the final 0 shows that busy is left again.
    for (auto [status, busy] : {std::pair{0u, 0}, std::pair{1u, 1}, std::pair{2u, 1}, std::pair{0u, 0}}) {
        ASSERT_TRUE(SetRegistryDword(u"System\\State\\Appointments\\Current", u"Busy Status", status));
        EXPECT_EQ(busy, IsCalendarBusy()) << status;
    }
}

// The busy status as another process writes it is what the next read here answers, after reads
// of the value as it was.
TEST_F(StateNotificationsTest, CalendarBusyWrittenByAnotherProcessIsSeenAtOnce)
{
    // Each status flips the answer of the one before, so a stale read would fail.
    for (DWORD status : {1u, 0u, 2u, 0u}) {
        const bool was = IsCalendarBusy();
        EXPECT_EQ(was, IsCalendarBusy());
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        // _exit keeps the child from running the exit handlers and flushing the output buffers it
        // inherited. Its exit code carries the result, since a failure recorded in the child would
        // not reach the parent.
        if (pid == 0) _exit(SetRegistryDword(u"System\\State\\Appointments\\Current", u"Busy Status", status) ? 0 : 1);
        int exit_status = 0;
        // Waiting first guarantees that the write is finished before the read below.
        ASSERT_EQ(waitpid(pid, &exit_status, 0), pid);
        ASSERT_TRUE(WIFEXITED(exit_status) && WEXITSTATUS(exit_status) == 0);
        EXPECT_EQ(status != 0, IsCalendarBusy()) << status;
    }
}

}  // namespace
