// The phone program as a separate process beside this test's server: the state values it
// writes and their order as another program's broker registrations see them, its windows, the
// TALK and END keys, PhoneMakeCall, the ring and the call log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <atomic>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "phone.h"
#include "pim_store.h"
#include "plat/device.h"
#include "plat/phone_standin.h"
#include "plat/server.h"
#include "plat/sound.h"
#include "plat/state.h"
#include "snapi.h"
#include "golden.h"
#include "device_test.h"
#include "peer.h"
#include "wait.h"
#include "windows.h"

namespace {

// Runs the phone as a process of its own and judges it by the registry values it writes. The
// fixture's window gets one message per watched value; Proc appends each to Notes, and the tests
// read values and order from there. Calls are driven by requests, keys and taps. Notes arrive only
// while messages are pumped, so a test waits in Until or UntilStatus before it looks, and clears
// the notes between steps so that an old status cannot satisfy a new wait. Other tests add a
// second thread or a peer process.
enum Msg : UINT {
    kNumber = WM_APP + 10,
    kName,
    kOid,
    kCount,
    kStatus,
    kCallerNumber,
    kMissed,
};

// One change notice as the test window received it. The position in Notes gives the order of the
// writes.
struct Note {
    UINT msg;
    // The new value for the number values, such as the call count; the text values are read from
    // the registry instead.
    WPARAM wparam;
    // When the window procedure ran, which can be later than the phone's write.
    DWORD tick;
};

// Filled and read on the test's own thread only, since Proc runs while that thread pumps; so there
// is no lock. Code on another thread needs its own atomics, as CallScreenThread has.
std::vector<Note>& Notes()
{
    static std::vector<Note> notes;
    return notes;
}

bool g_hotkey = false;

LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    // Relies on the message numbers running without a gap from kNumber to kMissed; a new one
    // belongs between these two.
    if (msg >= kNumber && msg <= kMissed) {
        Notes().push_back({msg, wp, GetTickCount()});
        return 0;
    }
    if (msg == WM_HOTKEY) {
        g_hotkey = true;
        return 0;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

// Has to name the same number as the contact saved in SetUp, or the phone finds no name for the
// caller.
const char kMiaNumber[] = "+1 (604) 555-0153";

// Gives each test a device with one contact, a watching window and a phone that starts on the
// first request. The helpers send requests, wait for notes and read back values, windows and the
// call log.
class PhoneProgram : public plat::testing::DeviceTest {
protected:
    PhoneProgram() : DeviceTest({.stateDefaults = true}) {}
    void SetUp() override
    {
        // These globals outlive a test, so what the one before left behind must go first.
        Notes().clear();
        g_hotkey = false;
        // Must be in the environment before anything can start the phone; TearDown takes it out
        // again last.
        setenv("DORVANE_PHONE", DORVANE_PHONE_PROGRAM, 1);
        // A fatal failure inside the base SetUp would only leave that function; this wrapper ends
        // the present one too.
        ASSERT_NO_FATAL_FAILURE(DeviceTest::SetUp());
        auto store = plat::pim::Store::Current();
        ASSERT_NE(nullptr, store);
        plat::pim::ContactRecord mia;
        mia.text[plat::pim::kFirstName] = u"Mia";
        mia.text[plat::pim::kLastName] = u"Anderson";
        mia.text[plat::pim::kMobile] = u"+1 (604) 555-0153";
        ASSERT_EQ(S_OK, store->Save(&mia, nullptr));
        // Save has filled in the record's id, which the tests later expect in the caller's contact
        // value.
        mia_ = mia.oid;

        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = u"PhoneTest";
        ASSERT_NE(0, RegisterClassW(&wc));
        hwnd_ = CreateWindowExW(0, u"PhoneTest", u"Phone test", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, hwnd_);
        // The notices are registered before any call exists, so the first write of each value is
        // noted too.
        Watch(SN_PHONEINCOMINGCALLERNUMBER_VALUE, kNumber);
        Watch(SN_PHONEINCOMINGCALLERNAME_VALUE, kName);
        Watch(SN_PHONEINCOMINGCALLERCONTACT_VALUE, kOid);
        Watch(SN_PHONEACTIVECALLCOUNT_VALUE, kCount);
        Watch(SN_PHONESTATUS_VALUE, kStatus);
        Watch(SN_PHONECALLERNUMBER_VALUE, kCallerNumber);
        // Missed calls lie under a root and path of their own, which Watch does not cover.
        HREGNOTIFY h = nullptr;
        ASSERT_EQ(S_OK, RegistryNotifyWindow(SN_PHONEMISSEDCALLS_ROOT, SN_PHONEMISSEDCALLS_PATH,
                                             SN_PHONEMISSEDCALLS_VALUE, hwnd_, kMissed, 0, nullptr, &h));
    }
    void TearDown() override
    {
        // The phone is a separate process and is stopped first, while the device it works on still
        // exists.
        EXPECT_TRUE(plat::phone::StopPhone());
        // Some tests destroy the window themselves to stop counting as a program with a window.
        if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
        UnregisterClassW(u"PhoneTest", nullptr);
        DeviceTest::TearDown();
        unsetenv("DORVANE_PHONE");
    }

    void Watch(LPCWSTR value, UINT msg)
    {
        HREGNOTIFY h = nullptr;
        ASSERT_EQ(S_OK, RegistryNotifyWindow(SN_PHONE_ROOT, SN_PHONE_PATH, value, hwnd_, msg, 0, nullptr, &h));
    }

    // Starts the phone if it is not running and expects the request to succeed. A test of a
    // refusal calls PhoneRequest directly, since a refusal here counts as a failure.
    std::string Ask(const std::vector<std::string>& words)
    {
        std::string error, answer;
        EXPECT_TRUE(plat::phone::EnsurePhoneRunning(&error)) << error;
        EXPECT_TRUE(plat::phone::PhoneRequest(words, &answer)) << answer;
        return answer;
    }
    // The late values are delays in milliseconds, such as "300"; "-" means the name or contact id
    // comes with the call.
    void Incoming(const std::string& number, const std::string& late_name = "-", const std::string& late_oid = "-")
    {
        Ask({"incoming", number, "-", "-", late_name, late_oid});
    }

    // Once the phone's window `title` has handled what was sent to it, pumps messages for `ms`:
    // the time in which a notice that must not come would arrive.
    void Watch(const char16_t* title, int ms)
    {
        EXPECT_TRUE(plat::testing::WaitIdle(FindWindowW(nullptr, title)));
        // The unsigned difference stays right even if the tick count wraps to zero during the
        // wait.
        Until([start = GetTickCount(), ms] { return GetTickCount() - start >= DWORD(ms); });
    }
    // Pumps messages until `done` holds; false after the shared limit.
    static bool Until(const std::function<bool()>& done) { return plat::testing::PumpUntil(done); }
    // Looks through all notes since the last clear, so a value seen earlier ends the wait at once.
    // The match is exact apart from the radio bit: a status of talking plus incoming does not
    // satisfy a wait for talking alone.
    bool UntilStatus(DWORD value)
    {
        return Until([&] {
            for (const auto& n : Notes())
                if (n.msg == kStatus && (n.wparam & ~DWORD(SN_PHONERADIOOFF_BITMASK)) == value) return true;
            return false;
        });
    }
    // Status values noted so far, in order.
    std::vector<DWORD> Statuses()
    {
        std::vector<DWORD> out;
        // Unlike in UntilStatus, the values are kept whole, with the radio bit if it was set.
        for (const auto& n : Notes())
            if (n.msg == kStatus) out.push_back(DWORD(n.wparam));
        return out;
    }
    // Position of the first note of `msg`, or -1.
    int First(UINT msg)
    {
        for (size_t i = 0; i < Notes().size(); ++i)
            if (Notes()[i].msg == msg) return int(i);
        // As a position, -1 lies before every real one, so a missing note compares as the
        // earliest.
        return -1;
    }
    // When no dialog has the title the answer is an empty record, so callers can read visible or
    // foreground without asking first whether the window exists.
    plat::WindowInfo Window(const std::u16string& title)
    {
        for (const auto& w : plat::ListWindows())
            if (w.class_name == u"Dialog" && w.title == title) return w;
        return {};
    }
    std::u16string Foreground()
    {
        WCHAR title[64] = {};
        GetWindowTextW(GetForegroundWindow(), title, 64);
        return title;
    }
    std::u16string Text(LPCWSTR value)
    {
        WCHAR buf[300] = {};
        // A value that cannot be read gives a text of its own, which keeps it apart from one that
        // is there but empty.
        if (FAILED(RegistryGetString(SN_PHONE_ROOT, SN_PHONE_PATH, value, buf, 300))) return u"(none)";
        return buf;
    }
    // Writes a phone value from outside the phone, to set up what an earlier phone could have
    // left.
    void SetNumberValue(LPCWSTR value, DWORD v)
    {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS,
                  RegCreateKeyExW(SN_PHONE_ROOT, SN_PHONE_PATH, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
        RegSetValueExW(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof(v));
        RegCloseKey(key);
    }
    DWORD Number(HKEY root, LPCWSTR path, LPCWSTR value)
    {
        // A start value no test expects, so that an unreadable value is not taken for 0.
        DWORD v = 0xDEAD;
        RegistryGetDWORD(root, path, value, &v);
        return v;
    }
    // Sends a press and its release as a program does it. The user's own key comes from
    // InjectKeyPress, and a hot key test depends on that difference.
    void PressSynthesised(BYTE vk)
    {
        keybd_event(vk, 0x45, KEYEVENTF_EXTENDEDKEY, 0);
        keybd_event(vk, 0x45, KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
    }
    std::vector<plat::phone::CallRecord> Log()
    {
        std::vector<plat::phone::CallRecord> calls;
        EXPECT_EQ(S_OK, plat::phone::ListCalls(&calls));
        return calls;
    }

    HWND hwnd_ = nullptr;
    uint32_t mia_ = 0;
};

TEST_F(PhoneProgram, IncomingCallWritesTheCallerThenCountThenStatusAndShowsItsWindow)
{
    Incoming(kMiaNumber);
    // The status is written last, so once it is seen the other notes are already in the list and
    // their positions can be compared.
    ASSERT_TRUE(UntilStatus(SN_PHONEINCOMINGCALL_BITMASK));
    int number = First(kNumber), name = First(kName), oid = First(kOid), count = First(kCount), status = First(kStatus);
    ASSERT_TRUE(number >= 0 && name >= 0 && oid >= 0 && count >= 0);
    EXPECT_LT(number, count);
    EXPECT_LT(name, count);
    EXPECT_LT(oid, count);
    EXPECT_LT(count, status);
    EXPECT_EQ(1u, Notes()[count].wparam);
    EXPECT_EQ(mia_, Notes()[oid].wparam);
    EXPECT_EQ(u"Mia Anderson", Text(SN_PHONEINCOMINGCALLERNAME_VALUE));
    EXPECT_EQ(u"+1 (604) 555-0153", Text(SN_PHONEINCOMINGCALLERNUMBER_VALUE));
    // The number was saved as the contact's mobile one, and this is the short name reported for
    // it.
    EXPECT_EQ(u"m", Text(SN_PHONELASTINCOMINGCALLERPROPNAME_VALUE));
    // The window may come after the status, so it is waited for and not just looked up.
    ASSERT_TRUE(Until([&] { return Window(u"Phone - Incoming").foreground; }));
    EXPECT_TRUE(Window(u"Phone - Incoming").visible);
    EXPECT_FALSE(Window(u"Phone").visible);
}

// A program that shows incoming calls on a top-most screen of its own: on another thread, so
// that it answers while this one waits for the phone's answers.
class CallScreenThread {
public:
    CallScreenThread()
    {
        // Started in the body and not in the initialiser list: thread_ is declared before the
        // flags, and Run must not touch them until they are constructed.
        thread_ = std::thread([this] { Run(); });
        plat::testing::WaitFor([this] { return ready_.load(); });
    }
    ~CallScreenThread()
    {
        // Ends either wait in Run. The join then keeps the object alive until the thread has made
        // its last use of it.
        stop_ = true;
        thread_.join();
    }
    // The first flag says that the setup is over, the second that it worked; a failed setup sets
    // only the first.
    bool ready() const { return ready_ && window_; }
    bool noticed() const { return noticed_; }
    // The phone's incoming-call window was up when this screen heard of the call.
    bool phoneFirst() const { return phone_first_; }

private:
    static constexpr UINT kStatusNotice = WM_APP + 50;
    static bool PhoneShown() { return IsWindowVisible(FindWindowW(u"Dialog", u"Phone - Incoming")) != FALSE; }
    static LRESULT CALLBACK ScreenProc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
    {
        // Null for the messages that arrive while the window is being created, before Run has
        // stored the pointer.
        auto* self = reinterpret_cast<CallScreenThread*>(GetWindowLongPtrW(w, GWLP_USERDATA));
        // Only the first ringing status counts; later ones must not overwrite what was seen then.
        if (msg == kStatusNotice && self && (wp & SN_PHONEINCOMINGCALL_BITMASK) && !self->noticed_) {
            // Stored before noticed_, because the test waits for noticed_ and then reads this
            // answer at once.
            self->phone_first_ = PhoneShown();
            self->noticed_ = true;
            ShowWindow(w, SW_SHOW);
            UpdateWindow(w);
            return 0;
        }
        return DefWindowProcW(w, msg, wp, lp);
    }
    void Run()
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = ScreenProc;
        wc.lpszClassName = u"CallScreen";
        RegisterClassW(&wc);
        HWND w = CreateWindowExW(WS_EX_TOPMOST, u"CallScreen", u"Call screen", 0, 0, 0, 240, 320, nullptr, nullptr,
                                 nullptr, nullptr);
        HREGNOTIFY h = nullptr;
        // Stored before the registration, so that no notice can find the pointer missing.
        if (w) SetWindowLongPtrW(w, GWLP_USERDATA, LONG_PTR(this));
        window_ = w && RegistryNotifyWindow(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESTATUS_VALUE, w, kStatusNotice, 0,
                                            nullptr, &h) == S_OK;
        // Set after window_, so whoever sees this flag also reads the final outcome of the setup.
        ready_ = true;
        if (window_) {
            // Busy until the call is either shown by the phone already or both its notice and a
            // question whether this thread is idle wait: only then is anything taken.
            const DWORD both = QS_SENDMESSAGE | QS_POSTMESSAGE;
            // The phone's window ends the wait as well: a phone that shows itself without asking
            // is then recorded as first, where the wait would otherwise run to its limit.
            plat::testing::WaitFor([&] { return stop_ || PhoneShown() || (GetQueueStatus(both) & both) == both; });
            // Now the waiting notice is handled, and the thread goes on answering until the
            // destructor stops it.
            plat::testing::PumpUntil([&] { return stop_.load(); });
        }
        // Undone in reverse order; a class cannot be unregistered while a window of it exists.
        if (h) RegistryCloseNotification(h);
        if (w) DestroyWindow(w);
        UnregisterClassW(u"CallScreen", nullptr);
    }

    std::thread thread_;
    std::atomic<bool> ready_{false}, window_{false}, stop_{false}, noticed_{false}, phone_first_{false};
};

// A program that puts up a top-most screen for an incoming call has it up before the phone's
// own window comes: the phone's window never shows over it.
TEST_F(PhoneProgram, IncomingWindowComesAfterTheProgramsThatShowTheCall)
{
    // Must be registered before the call comes in, or its notice would be missed.
    CallScreenThread screen;
    ASSERT_TRUE(screen.ready());
    Incoming(kMiaNumber);
    ASSERT_TRUE(Until([&] { return Window(u"Phone - Incoming").visible; }));
    ASSERT_TRUE(plat::testing::WaitFor([&] { return screen.noticed(); }));
    EXPECT_FALSE(screen.phoneFirst()) << "the phone's window came before the call's own screen";
}

TEST_F(PhoneProgram, TalkConnectsOnceAndEndLowersTheCountBeforeTheStatus)
{
    Incoming(kMiaNumber);
    ASSERT_TRUE(UntilStatus(SN_PHONEINCOMINGCALL_BITMASK));
    // Drops the ringing status, so that the list below begins with what TALK caused.
    Notes().clear();
    PressSynthesised(VK_F3);
    ASSERT_TRUE(UntilStatus(SN_PHONECALLTALKING_BITMASK));
    // The ringing bit clears first, then the connected bit is set.
    EXPECT_EQ((std::vector<DWORD>{0, SN_PHONECALLTALKING_BITMASK}), Statuses());
    ASSERT_TRUE(Until([&] { return Foreground() == u"Phone"; }));
    EXPECT_FALSE(Window(u"Phone - Incoming").visible);

    // Further TALK presses (the call manager sends two more) change nothing.
    PressSynthesised(VK_F3);
    PressSynthesised(VK_F3);
    Watch(u"Phone", 300);
    // Still the two statuses from the first press; a repeated write would have made a third.
    EXPECT_EQ(2u, Statuses().size());
    EXPECT_EQ(1u, Number(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONEACTIVECALLCOUNT_VALUE));

    Notes().clear();
    PressSynthesised(VK_F4);
    ASSERT_TRUE(UntilStatus(0));
    int count = First(kCount), status = First(kStatus);
    ASSERT_GE(count, 0);
    // The note carries the new value: the count is already 0 while the status still shows the
    // call.
    EXPECT_EQ(0u, Notes()[count].wparam);
    EXPECT_LT(count, status);
    auto calls = Log();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(uint32_t(IOM_INCOMING), calls[0].iom);
    EXPECT_EQ(uint32_t(plat::phone::kCallConnected | plat::phone::kCallEnded), calls[0].flags);
    EXPECT_EQ(u"Mia Anderson", calls[0].name);
    EXPECT_EQ(u"m", calls[0].name_type);
    EXPECT_EQ(mia_, calls[0].contact);
    // The record spans the connected time: from the answer to the END, well under a minute.
    EXPECT_GE(calls[0].end, calls[0].start);
    // Times are in units of 100 nanoseconds, so 600000000 of them are 60 seconds.
    EXPECT_LT(calls[0].end - calls[0].start, 600000000ull);
}

TEST_F(PhoneProgram, TheUsersTalkReachesThePhonePastAnotherProgramsHotKey)
{
    // The test's window takes the key for itself, as another program might. The press must then
    // reach both: the phone connects and WM_HOTKEY still arrives.
    ASSERT_TRUE(RegisterHotKey(hwnd_, 7, 0x2001, VK_F3));
    Incoming("5551234");
    ASSERT_TRUE(UntilStatus(SN_PHONEINCOMINGCALL_BITMASK));
    ASSERT_TRUE(plat::InjectKeyPress(VK_F3));
    ASSERT_TRUE(UntilStatus(SN_PHONECALLTALKING_BITMASK));
    EXPECT_TRUE(Until([] { return g_hotkey; }));
}

TEST_F(PhoneProgram, TheWindowsButtonsAnswerAndEnd)
{
    Incoming(kMiaNumber);
    // A tap goes to whatever window lies at the point, so the phone's window has to be in front
    // first.
    ASSERT_TRUE(Until([&] { return Window(u"Phone - Incoming").foreground; }));
    // The taps are placed by the screen's size: at 240 by 320, Answer is tapped at (60, 300) and
    // End at (120, 300).
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    // Answer is the left button at the bottom, End spans the call window's bottom.
    ASSERT_TRUE(plat::InjectTap(w / 4, h - h / 16));
    ASSERT_TRUE(UntilStatus(SN_PHONECALLTALKING_BITMASK));
    // Both windows have buttons at the same height, so End is tapped only after the call window
    // has replaced the incoming one.
    ASSERT_TRUE(Until([&] { return Window(u"Phone").foreground; }));
    ASSERT_TRUE(plat::InjectTap(w / 2, h - h / 16));
    ASSERT_TRUE(UntilStatus(0));
    EXPECT_TRUE(Until([&] { return !Window(u"Phone").visible; }));
    auto calls = Log();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(uint32_t(plat::phone::kCallConnected | plat::phone::kCallEnded), calls[0].flags);
}

TEST_F(PhoneProgram, RingingCallEndsRejectedByTheUserOrMissedWhenTheCallerGivesUp)
{
    // Rejecting with "end" logs an incoming call marked as ended and leaves the missed count at 0.
    // With "hangup" the caller gives up: the entry is a missed one without flags, and the count
    // becomes 1.
    struct Case {
        const char* action;
        uint32_t iom;
        uint32_t flags;
        DWORD missed;
    } cases[] = {
        {"end", IOM_INCOMING, plat::phone::kCallEnded, 0},
        {"hangup", IOM_MISSED, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // The log and the missed count last from one case to the next, so both are reset to let
        // each case count from zero.
        ASSERT_EQ(S_OK, plat::phone::ClearCalls());
        ASSERT_EQ(S_OK,
                  RegistrySetDWORD(SN_PHONEMISSEDCALLS_ROOT, SN_PHONEMISSEDCALLS_PATH, SN_PHONEMISSEDCALLS_VALUE, 0));
        Notes().clear();
        Incoming("+44 7700 900999");
        ASSERT_TRUE(UntilStatus(SN_PHONEINCOMINGCALL_BITMASK));
        Ask({c.action});
        ASSERT_TRUE(UntilStatus(0));
        EXPECT_LT(First(kCount), int(Notes().size()) - 1);
        auto calls = Log();
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(c.iom, calls[0].iom);
        EXPECT_EQ(c.flags, calls[0].flags);
        // No contact has this number, so the entry carries the number alone.
        EXPECT_FALSE(calls[0].has_name);
        EXPECT_EQ(u"+44 7700 900999", calls[0].number);
        // A notice is awaited only where one is due; the value itself is checked in both cases.
        if (c.missed) {
            EXPECT_TRUE(Until([&] { return First(kMissed) >= 0; }));
        }
        EXPECT_EQ(c.missed, Number(SN_PHONEMISSEDCALLS_ROOT, SN_PHONEMISSEDCALLS_PATH, SN_PHONEMISSEDCALLS_VALUE));
        EXPECT_TRUE(Until([&] { return !Window(u"Phone - Incoming").visible; }));
    }
}

TEST_F(PhoneProgram, LateCallerDataArrivesAfterItsDelay)
{
    struct Case {
        const char* late_name;
        const char* late_oid;
        UINT msg;
    } cases[] = {
        {"300", "-", kName},
        {"-", "300", kOid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.msg == kName ? "name" : "contact id");
        Notes().clear();
        // Taken before the request, so the measured time cannot come out shorter than the phone's
        // own delay.
        DWORD asked = GetTickCount();
        Incoming(kMiaNumber, c.late_name, c.late_oid);
        ASSERT_TRUE(UntilStatus(SN_PHONEINCOMINGCALL_BITMASK));
        // While it is late the value says nothing.
        if (c.msg == kName) {
            EXPECT_EQ(u"(none)", Text(SN_PHONEINCOMINGCALLERNAME_VALUE));
        } else {
            // All bits set stands for no contact while the id is still on its way.
            EXPECT_EQ(0xFFFFFFFFu, Number(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONEINCOMINGCALLERCONTACT_VALUE));
        }
        // Drops what was noted at the ring, so the next note of this value is the late one.
        Notes().clear();
        ASSERT_TRUE(Until([&] { return First(c.msg) >= 0; }));
        // The bound lies 10 ms under the 300 asked for, which leaves room for a coarse tick count.
        EXPECT_GE(Notes()[First(c.msg)].tick - asked, 290u);
        if (c.msg == kName) {
            EXPECT_EQ(u"Mia Anderson", Text(SN_PHONEINCOMINGCALLERNAME_VALUE));
        } else {
            EXPECT_EQ(mia_, Notes()[First(kOid)].wparam);
            EXPECT_EQ(u"m", Text(SN_PHONELASTINCOMINGCALLERPROPNAME_VALUE));
        }
        // Ends the call, so that the next case rings as a first call and not as a second one.
        Ask({"end"});
        ASSERT_TRUE(UntilStatus(0));
    }
}

TEST_F(PhoneProgram, SecondCallWhileOneIsConnectedRaisesTheCountToTwo)
{
    Incoming(kMiaNumber);
    ASSERT_TRUE(UntilStatus(SN_PHONEINCOMINGCALL_BITMASK));
    Ask({"answer"});
    ASSERT_TRUE(UntilStatus(SN_PHONECALLTALKING_BITMASK));
    Notes().clear();
    Incoming("5550199");
    // Both bits together: the connected call stays talking while the new one rings.
    ASSERT_TRUE(UntilStatus(SN_PHONECALLTALKING_BITMASK | SN_PHONEINCOMINGCALL_BITMASK));
    ASSERT_GE(First(kCount), 0);
    EXPECT_EQ(2u, Notes()[First(kCount)].wparam);
    EXPECT_LT(First(kCount), First(kStatus));
    EXPECT_TRUE(Until([&] { return Window(u"Phone - Incoming").foreground; }));

    // END rejects the waiting call; the first one stays connected.
    Notes().clear();
    Ask({"end"});
    ASSERT_TRUE(UntilStatus(SN_PHONECALLTALKING_BITMASK));
    EXPECT_EQ(1u, Number(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONEACTIVECALLCOUNT_VALUE));
    // With no call waiting any more, the same request now ends the connected one.
    Ask({"end"});
    ASSERT_TRUE(UntilStatus(0));
    auto calls = Log();
    ASSERT_EQ(2u, calls.size());
    // The order of the log is not relied on. The rejected call is found by its number, and 1 minus
    // its index is the other entry.
    int rejected = calls[0].number == u"5550199" ? 0 : 1;
    EXPECT_EQ(uint32_t(plat::phone::kCallEnded), calls[rejected].flags);
    EXPECT_EQ(uint32_t(plat::phone::kCallConnected | plat::phone::kCallEnded), calls[1 - rejected].flags);
}

TEST_F(PhoneProgram, PhoneMakeCallDialsThenConnectsInOneStatusWrite)
{
    // Makes the other side answer after 200 ms, so the test needs no request for it.
    ASSERT_TRUE(plat::SetDeviceSetting("phone_answer_ms", "200"));
    PHONEMAKECALLINFO info{};
    info.cbSize = sizeof(info);
    info.pszDestAddress = u"16045550153";
    ASSERT_EQ(0, PhoneMakeCall(&info));
    ASSERT_TRUE(UntilStatus(SN_PHONECALLTALKING_BITMASK));
    // There is no 0 between the two values, unlike when a ringing call is answered: one write
    // takes the calling bit away and sets the talking bit.
    EXPECT_EQ((std::vector<DWORD>{SN_PHONECALLCALLING_BITMASK, SN_PHONECALLTALKING_BITMASK}), Statuses());
    EXPECT_LT(First(kCallerNumber), First(kCount));
    EXPECT_LT(First(kCount), First(kStatus));
    EXPECT_EQ(u"16045550153", Text(SN_PHONECALLERNUMBER_VALUE));
    // Dialled as plain digits and saved with a plus sign, blanks and brackets, the number still
    // finds the contact.
    EXPECT_EQ(u"Mia Anderson", Text(SN_PHONECALLERNAME_VALUE));
    EXPECT_EQ(mia_, Number(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONECALLERCONTACT_VALUE));
    // No incoming caller lingers for the call manager's readers to fall back on.
    EXPECT_EQ(u"(none)", Text(SN_PHONEINCOMINGCALLERNUMBER_VALUE));
    EXPECT_TRUE(Until([&] { return Foreground() == u"Phone"; }));
    Ask({"end"});
    ASSERT_TRUE(UntilStatus(0));

    // A call nobody answers: the outgoing bit goes, the connected bit never came.
    Notes().clear();
    // The answer time of 200 ms is still set on the device; the last "-" is what leaves this call
    // unanswered.
    Ask({"outgoing", "5550100", "-", "-"});
    ASSERT_TRUE(UntilStatus(SN_PHONECALLCALLING_BITMASK));
    Ask({"hangup"});
    ASSERT_TRUE(UntilStatus(0));
    EXPECT_EQ((std::vector<DWORD>{SN_PHONECALLCALLING_BITMASK, 0}), Statuses());

    auto calls = Log();
    ASSERT_EQ(2u, calls.size());
    for (const auto& c : calls) EXPECT_EQ(uint32_t(IOM_OUTGOING), c.iom);
    int answered = calls[0].number == u"16045550153" ? 0 : 1;
    EXPECT_EQ(uint32_t(plat::phone::kCallOutgoing | plat::phone::kCallConnected | plat::phone::kCallEnded),
              calls[answered].flags);
    // Ended by the other side before it was answered: still a normal end.
    EXPECT_EQ(uint32_t(plat::phone::kCallOutgoing | plat::phone::kCallEnded), calls[1 - answered].flags);
}

TEST_F(PhoneProgram, RingsItsRingToneUnlessTheScriptIsSilent)
{
    auto set = [](LPCWSTR name, const std::u16string& v) {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Sounds\\RingTone0", 0, nullptr, 0,
                                                 KEY_WRITE, nullptr, &key, nullptr));
        // The size is in bytes and includes the closing zero: "p" takes (1 + 1) * 2 = 4.
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()), DWORD((v.size() + 1) * 2));
        RegCloseKey(key);
    };
    // The ring is recognised by its sound category, so other sounds on the device do not count.
    auto ringing = [] {
        for (const auto& e : plat::PlayingSounds())
            if (e.category == u"RingTone0") return true;
        return false;
    };
    set(u"Sound", u"\\windows\\rings\\Chimes.wav");
    set(u"Script", u"p");
    Incoming("5551234");
    ASSERT_TRUE(UntilStatus(SN_PHONEINCOMINGCALL_BITMASK));
    EXPECT_TRUE(Until(ringing));
    Ask({"answer"});
    EXPECT_TRUE(Until([&] { return !ringing(); }));
    Ask({"end"});
    ASSERT_TRUE(UntilStatus(0));

    set(u"Script", u"a");
    Incoming("5551234");
    ASSERT_TRUE(UntilStatus(SN_PHONEINCOMINGCALL_BITMASK));
    // A missing sound could also mean that it has not begun yet, so the phone's own answer and its
    // log must both say that the ring was silent.
    std::string status = Ask({"status"});
    EXPECT_NE(std::string::npos, status.find("silent")) << status;
    EXPECT_FALSE(ringing());
    std::ifstream log(device_.dir() + "/run/phone.log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(std::string::npos, text.str().find("ring\tsilent")) << text.str();
}

// The bits that describe calls. Masking with them leaves others, such as the radio's, out of a
// comparison.
constexpr DWORD kCallBits = SN_PHONEINCOMINGCALL_BITMASK | SN_PHONECALLCALLING_BITMASK | SN_PHONECALLTALKING_BITMASK;

// A phone that died in a call left the call in the state values; the next phone starts with
// no call, so that the next call's ring bit is a change every program sees.
TEST_F(PhoneProgram, StartsFromNoCallAndTheNextCallIsSeen)
{
    // Written while no phone runs, so the one started below finds them as left by a dead one.
    SetNumberValue(SN_PHONESTATUS_VALUE, kCallBits);
    SetNumberValue(SN_PHONEACTIVECALLCOUNT_VALUE, 2);
    std::string error;
    ASSERT_TRUE(plat::phone::EnsurePhoneRunning(&error)) << error;
    EXPECT_TRUE(Until([&] {
        return (Number(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESTATUS_VALUE) & kCallBits) == 0 &&
               Number(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONEACTIVECALLCOUNT_VALUE) == 0;
    })) << "the dead phone's call is still in the state values";
    // The reset may have sent notices of its own; only those of the new call are wanted from here.
    Notes().clear();
    Incoming(kMiaNumber);
    EXPECT_TRUE(UntilStatus(SN_PHONEINCOMINGCALL_BITMASK)) << "the new call's ring bit was never seen";
}

// A program with a window, until it is killed.
const peer::Register kWindowProgram("window-program", [](const std::vector<std::string>& a) {
    // Runs in the process that peer::Spawn starts; a[0] is the path of the file that reports
    // readiness.
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"PeerProgram";
    // Different exit codes tell which step failed.
    if (!RegisterClassW(&wc)) return 90;
    if (!CreateWindowExW(0, u"PeerProgram", u"Peer", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr)) return 91;
    // Written only after the window exists. The temporary stream closes at the end of the
    // statement, so the waiting test can read the word at once.
    std::ofstream(a[0]) << "ready";
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) DispatchMessageW(&m);
    return 0;
});

// Idle, the phone is wanted while another program has a window, and ends once the last such
// program has ended (it learns of that end from the process itself, not at a later look).
TEST_F(PhoneProgram, EndsOnceTheLastProgramWithAWindowHasEnded)
{
    std::string error;
    ASSERT_TRUE(plat::phone::EnsurePhoneRunning(&error)) << error;
    const std::string ready = plat::DeviceDir() + "/peer.ready";
    const pid_t program = peer::Spawn("window-program", {ready});
    ASSERT_TRUE(Until([&] { return !peer::ReadFile(ready).empty(); })) << "the program made no window";
    // The test's own window would otherwise keep the phone wanted and hide what the peer's window
    // does.
    DestroyWindow(hwnd_);
    // Long idle by the phone's clock: only the program's window keeps it.
    plat::testing::AdvanceTickClock(60000);
    std::string answer;
    ASSERT_TRUE(plat::phone::PhoneRequest({"status"}, &answer)) << answer;
    plat::testing::AdvanceTickClock(60000);
    EXPECT_TRUE(plat::phone::IsPhoneRunning());
    // A killed program gets no chance to destroy its window or report its end, so the phone has to
    // notice that the process is gone.
    kill(program, SIGKILL);
    EXPECT_EQ(-1, plat::testing::WaitExit(program));
    EXPECT_TRUE(Until([] { return !plat::phone::IsPhoneRunning(); })) << "the phone outlived the last program";
}

// The phone ends when its device server goes away, and its calls end with it.
TEST_F(PhoneProgram, EndsWithItsServerLeavingNoCall)
{
    Incoming(kMiaNumber);
    ASSERT_TRUE(UntilStatus(SN_PHONEINCOMINGCALL_BITMASK));
    Ask({"answer"});
    ASSERT_TRUE(UntilStatus(SN_PHONECALLTALKING_BITMASK));
    // The test's window belongs to the device as well, so it goes while the server can still take
    // it down.
    DestroyWindow(hwnd_);
    plat::StopInProcessServer();
    EXPECT_TRUE(Until([] { return !plat::phone::IsPhoneRunning(); })) << "the phone outlived its server";
    // Read only after the phone has ended, so these are the values it left behind.
    EXPECT_EQ(0u, Number(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESTATUS_VALUE) & kCallBits);
    EXPECT_EQ(0u, Number(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONEACTIVECALLCOUNT_VALUE));
}

TEST_F(PhoneProgram, RefusesMalformedAndImpossibleRequests)
{
    std::string error, answer;
    ASSERT_TRUE(plat::phone::EnsurePhoneRunning(&error)) << error;
    // Covers a number without digits, a name without its leading "=" or with nothing after it, one
    // of 300 letters, a contact id of 0, a negative delay, missing and surplus words and an
    // unknown request. "answer" and "end" are well formed but impossible, since no call exists
    // yet.
    const std::vector<std::vector<std::string>> bad = {
        {"incoming", "abc", "-", "-", "-", "-"},
        {"incoming", "555", "Ann", "-", "-", "-"},
        {"incoming", "555", "=", "-", "-", "-"},
        {"outgoing", "555", "Ann", "default"},
        {"outgoing", "555", "=" + std::string(300, 'a'), "default"},
        {"incoming", "555", "-", "0", "-", "-"},
        {"incoming", "555", "-", "-", "-1", "-"},
        {"incoming", "555"},
        {"answer"},
        {"end"},
        {"answer", "now"},
        {"dial", "555"},
    };
    for (const auto& words : bad) {
        EXPECT_FALSE(plat::phone::PhoneRequest(words, &answer)) << words[0];
        EXPECT_FALSE(answer.empty());
    }
    // A third call while two are active is refused.
    Incoming("5550001");
    Ask({"answer"});
    Incoming("5550002");
    EXPECT_FALSE(plat::phone::PhoneRequest({"incoming", "5550003", "-", "-", "-", "-"}, &answer));
    // A search that may match only at position 0 gives 0 exactly when the answer begins with the
    // word.
    EXPECT_EQ(0u, answer.rfind("refused", 0)) << answer;
    EXPECT_EQ(2u, Number(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONEACTIVECALLCOUNT_VALUE));
    // The first request rejects the waiting call, the second ends the connected one.
    Ask({"end"});
    Ask({"end"});
    ASSERT_TRUE(UntilStatus(0));

    // Nothing comes in or goes out while the radio is off.
    ASSERT_EQ(S_OK, RegistrySetDWORD(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESTATUS_VALUE, SN_PHONERADIOOFF_BITMASK));
    EXPECT_FALSE(plat::phone::PhoneRequest({"incoming", "5550003", "-", "-", "-", "-"}, &answer));
    EXPECT_NE(std::string::npos, answer.find("radio")) << answer;
    PHONEMAKECALLINFO info{};
    info.cbSize = sizeof(info);
    info.pszDestAddress = u"5550004";
    EXPECT_EQ(ERROR_OPERATION_ABORTED, PhoneMakeCall(&info));
    // Neither attempt may leave a call bit behind; the radio bit is still the whole status.
    EXPECT_EQ(DWORD(SN_PHONERADIOOFF_BITMASK), Number(SN_PHONE_ROOT, SN_PHONE_PATH, SN_PHONESTATUS_VALUE));
}

// The phone's two windows as the user sees them, at both screen sizes.
class PhoneScreens : public PhoneProgram, public ::testing::WithParamInterface<const char*> {
protected:
    // The inherited constructor sets no screen size, so the parameter is applied here, while the
    // device is being prepared.
    void PrepareDevice() override { plat::SetDeviceSetting("screen", GetParam()); }

    // Waits until the window has painted its last part (the right-hand button) and shows it.
    ::testing::AssertionResult Screen(const std::string& golden, int bx, int by)
    {
        // The colour is 0xRRGGBB, and a strong red with little green counts as the button:
        // 0xC03020 has red 192 and green 48 and passes. White fails because its green is 255.
        bool red = Until([&] {
            uint32_t rgb = 0;
            return plat::ReadScreenPixel(bx, by, &rgb) && (rgb >> 16) > 150 && ((rgb >> 8) & 0xFF) < 60;
        });
        if (!red) return ::testing::AssertionFailure() << "the window was never painted";
        // The button alone does not prove that painting is over, so each visible window must
        // become idle as well. One that vanishes during the wait is no failure.
        for (const plat::WindowInfo& w : plat::ListWindows())
            if (w.visible && !plat::testing::WaitIdle(w.hwnd) && IsWindow(w.hwnd))
                return ::testing::AssertionFailure() << "the phone never finished painting";
        HDC screen = GetDC(nullptr);
        auto result = plat::testing::MatchesGolden(screen, golden);
        ReleaseDC(nullptr, screen);
        return result;
    }
};

TEST_P(PhoneScreens, IncomingAndCallingWindows)
{
    const std::string size = GetParam();
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    // Makes sure the size took effect before pictures are compared; a wrong one would fail less
    // clearly.
    ASSERT_EQ(size == "vga" ? 480 : 240, w);
    Incoming(kMiaNumber);
    ASSERT_TRUE(Until([&] { return Window(u"Phone - Incoming").foreground; }));
    // The point probed is the middle of the right-hand button; in the call window below, where End
    // spans the width, it is the middle of the screen.
    EXPECT_TRUE(Screen("platform/standins/tests/golden/phone_incoming_" + size + ".png", w * 3 / 4, h - h / 16));
    Ask({"end"});
    ASSERT_TRUE(UntilStatus(0));
    // The name is given in the request after "=", so this caller needs no contact.
    Ask({"outgoing", "+44 7700 900123", "=Oliver Bennett", "-"});
    ASSERT_TRUE(Until([&] { return Window(u"Phone").foreground; }));
    EXPECT_TRUE(Screen("platform/standins/tests/golden/phone_calling_" + size + ".png", w / 2, h - h / 16));
}

INSTANTIATE_TEST_SUITE_P(Sizes, PhoneScreens, ::testing::Values("qvga", "vga"));

}  // namespace
