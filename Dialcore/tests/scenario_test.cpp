// Dialcore on a simulated phone: the device server in this process, the phone stand-in and
// Dialcore as programs of their own. Calls are placed through the phone's channel, the user's
// keys and taps go through the server, and what Dialcore does is read back from the windows,
// the sounds, the phone's state and the screen.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "BlockList.h"
#include "CallDisplay.h"
#include "CallOptionList.h"
#include "GeneralOptions.h"
#include "PhoneProfile.h"
#include "PoomContacts.h"
#include "PostCallWnd.h"
#include "QorRegistry.h"
#include "QorStrings.h"
#include "golden.h"
#include "pim_device.h"
#include "pim_store.h"
#include "plat/device.h"
#include "plat/phone_standin.h"
#include "plat/server.h"
#include "plat/sound.h"
#include "plat/state.h"
#include "dialcore_scenario.h"
#include "program_scenario.h"
#include "device_tool.h"
#include "registry_values.h"
#include "device_test.h"
#include "test_contacts.h"

namespace {

using namespace dialcore_scenario;
using Clock = std::chrono::steady_clock;

// A sample contact with a picture and a ringtone of her own.
const char kAvaNumber[] = "+1 (617) 555-0155";
const char16_t kAvaRingtone[] = u"Chimes.wav";

using plat::testing::AdvanceDeviceClocks;
using plat::testing::ContactOidByFirstName;
using plat::testing::PassTickGuard;
using plat::testing::RegistryDword;
using plat::testing::SetRegistryDword;
using plat::testing::WaitExit;
using plat::testing::WaitFor;
using plat::testing::WaitIdle;

const char16_t kSuiteKey[] = u"SOFTWARE\\Quillmark\\Dorvane";

// Sound events as text for a failure's message.
std::string EventText(const plat::SoundEvent& e)
{
    return std::string(e.play ? "play " : "stop ") + std::to_string(e.pid) + " " +
           std::string(e.category.begin(), e.category.end()) + " " + std::string(e.sound.begin(), e.sound.end()) + " " +
           std::string(e.script.begin(), e.script.end()) + "; ";
}
std::string Playing()
{
    std::string out;
    for (const plat::SoundEvent& e : plat::PlayingSounds()) out += EventText(e);
    return out;
}
std::string SoundLogText()
{
    std::string out;
    for (const plat::SoundEvent& e : plat::SoundEvents()) out += EventText(e);
    return out;
}

// A text value of the phone's state; empty when it is missing.
std::u16string PhoneText(const char16_t* name)
{
    return plat::testing::RegistryText(u"System\\State\\Phone", name, HKEY_LOCAL_MACHINE, u"");
}

void SetGeneralOptions(DWORD value) { ASSERT_TRUE(SetRegistryDword(kSuiteKey, u"GeneralOptions", value)); }

// Where the device server runs: in this test, or as a program of its own that can be killed.
enum class Server {
    InProcess,
    Process,
};

class DialcoreScenario : public plat::testing::DeviceTest {
protected:
    DialcoreScenario() : DeviceTest({}, plat::testing::DeviceStart::ByTest) {}

    void TearDown() override
    {
        StopDialcore();
        CPoomContacts::Release();
        DeviceTest::TearDown();
        if (serverPid_) {
            kill(serverPid_, SIGTERM);
            WaitExit(serverPid_);
        }
    }

    // A fresh phone: screen, a fixed clock (12:34 UTC), sample contacts, ring tones, the state
    // values of a new device, the server and the phone stand-in.
    void StartPhone(const char* screen = "qvga", Server server = Server::InProcess)
    {
        ASSERT_NO_FATAL_FAILURE(StartDevice({.screen = screen,
                                             .fixedClock = true,
                                             .server = server == Server::InProcess,
                                             .sampleContacts = true,
                                             .soundDefaults = true,
                                             .stateDefaults = true}));
        if (server == Server::Process) StartServerProgram();
        DeviceTest::StartPhone();
    }

    // The device server program on this test's device, until it is killed or the test ends.
    void StartServerProgram()
    {
        serverPid_ = plat::testing::SpawnProgram(DORVANE_DEVICE_SERVER);
        ASSERT_NE(serverPid_, 0);
        ASSERT_TRUE(WaitFor([] { return plat::IsServerRunning(); })) << "the device server did not start";
    }

    // The server finds Dialcore where the build made it.
    void UseBuildPrograms()
    {
        std::string dir = DIALCORE_PROGRAM;
        UseProgramsIn(dir.substr(0, dir.rfind('/')));
    }

    void KillServer()
    {
        ASSERT_NE(serverPid_, 0);
        kill(serverPid_, SIGKILL);
        WaitExit(serverPid_);
        serverPid_ = 0;
    }

    static pid_t Spawn() { return plat::testing::SpawnProgram(DIALCORE_PROGRAM); }

    // Starts Dialcore and waits until its start-up is over: its windows exist and it waits for
    // messages in its loop.
    void StartDialcore()
    {
        dialcore_ = Spawn();
        ASSERT_NE(dialcore_, 0);
        ASSERT_TRUE(WaitFor([] { return FindWindowInfo(kMainClass) && FindWindowInfo(kInCallClass); }))
            << "Dialcore did not start";
        ASSERT_TRUE(WaitIdle(FindWindowInfo(kMainClass)->hwnd)) << "Dialcore's start-up never ended";
        // The phone stand-in ends after ten seconds without another program's window; a start
        // slowed down by a loaded machine outlasts that, and the phone started again now stays
        // as long as Dialcore's windows exist.
        std::string error;
        ASSERT_TRUE(plat::phone::EnsurePhoneRunning(&error)) << error;
        // Both windows are made and put away: nothing of Dialcore shows while it waits.
        EXPECT_FALSE(FindWindowInfo(kMainClass)->visible);
        EXPECT_FALSE(FindWindowInfo(kInCallClass)->visible);
    }

    void StopDialcore()
    {
        if (!dialcore_) return;
        if (HWND main = FindWindowW(kMainClass, nullptr)) PostMessageW(main, WM_COMMAND, 32771, 0);
        EXPECT_EQ(WaitExit(dialcore_), 0);
        dialcore_ = 0;
    }

    void Phone(const std::vector<std::string>& words)
    {
        std::string answer;
        ASSERT_TRUE(plat::phone::PhoneRequest(words, &answer)) << answer;
    }

    void Incoming(const std::string& number, const std::string& lateOidMs = "-")
    {
        Phone({"incoming", number, "-", "-", "-", lateOidMs});
    }

    bool WaitScreenShown()
    {
        return WaitFor([] { return WindowShown(kInCallClass); });
    }

    // The framebuffer as RGB once it has stopped changing: the phone's own incoming window is
    // put away and five looks over a second agree (the globe has turned to its place). Pixels in
    // `blank` (a running clock) are left out.
    std::vector<uint8_t> SettledScreen(int* width, int* height, const RECT* blank)
    {
        WaitFor([] { return !WindowShown(u"Dialog", u"Phone - Incoming"); });
        return plat::testing::SettledScreen(250, blank, width, height);
    }

    InCallLayout Layout()
    {
        plat::ScreenInfo info;
        plat::GetScreenInfo(&info);
        bool high = GetSystemMetrics(SM_CXICON) > 44;
        InCallLayout l;
        ComputeInCallLayout(info.width, info.height, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CXICON),
                            high ? 26 : 13, info.height > info.width, &l);
        return l;
    }

    ::testing::AssertionResult ScreenMatches(const std::string& name, const RECT* blank = nullptr)
    {
        int w = 0, h = 0;
        std::vector<uint8_t> rgb = SettledScreen(&w, &h, blank);
        return plat::testing::MatchesGoldenRgb(w, h, rgb, "Dialcore/tests/golden/" + name + ".png");
    }

    void TapCentre(const RECT& r) { plat::InjectTap((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

    // The row of the incoming screen's Answer and Ignore keys, where the cheek guard shows its
    // slider, as RGB.
    std::vector<uint8_t> KeyRow() { return Pixels(Layout().track); }
    // What the screen shows in `r`, as RGB.
    static std::vector<uint8_t> Pixels(const RECT& r)
    {
        plat::ScreenInfo info;
        plat::GetScreenInfo(&info);
        const std::vector<uint8_t> all = plat::testing::CaptureScreen(info.width, info.height);
        std::vector<uint8_t> row;
        for (int y = r.top; y < r.bottom; ++y)
            row.insert(row.end(), all.begin() + (size_t(y) * info.width + r.left) * 3,
                       all.begin() + (size_t(y) * info.width + r.right) * 3);
        return row;
    }
    // Answers a ringing call with TALK and waits until the cheek guard has replaced the incoming
    // screen: Dialcore has taken the call as connected by then.
    void AnswerByTalk()
    {
        int w = 0, h = 0;
        SettledScreen(&w, &h, nullptr);
        const std::vector<uint8_t> keys = KeyRow();
        plat::InjectKeyPress(VK_F3);
        ASSERT_TRUE(WaitFor([] { return (PhoneStatus() & 0x20000000) != 0; }));
        ASSERT_TRUE(WaitFor([&] { return WindowShown(kInCallClass) && KeyRow() != keys; })) << "no cheek guard";
    }

    pid_t serverPid_ = 0;
    pid_t dialcore_ = 0;
};

// ---- The new device ---------------------------------------------------------------------------

// Every ringtone a sample contact names is a sound file of the new device, so that a call from
// that contact rings its own tone.
TEST_F(DialcoreScenario, SampleContactRingtonesAreFilesOfTheNewDevice)
{
    ASSERT_NO_FATAL_FAILURE(StartDevice({.sampleContacts = true, .soundDefaults = true}));
    CPoomContacts* store = CPoomContacts::Instance();
    ASSERT_NE(store, nullptr);
    int count = store->GetCount(), withTone = 0;
    ASSERT_GT(count, 0);
    for (int i = 1; i <= count; ++i) {
        IContact* c = store->GetItemAt(i);
        ASSERT_NE(c, nullptr) << i;
        SNDFILEINFO info{};
        if (store->GetRingtone(c, &info)) {
            ++withTone;
            EXPECT_NE(GetFileAttributesW(info.szPathName), INVALID_FILE_ATTRIBUTES)
                << "contact " << i << " rings a missing file";
        }
        c->Release();
    }
    EXPECT_GE(withTone, 4);
}

// ---- Start-up -------------------------------------------------------------------------------

TEST_F(DialcoreScenario, SecondStartAsksAndYesEndsTheFirstCopy)
{
    StartPhone();
    StartDialcore();
    // No: both the question and the running copy stay as they were.
    ASSERT_TRUE(plat::SetDeviceSetting("messagebox_answer", "no"));
    pid_t second = Spawn();
    EXPECT_EQ(WaitExit(second), 0);
    EXPECT_TRUE(FindWindowInfo(kMainClass).has_value());
    // Yes: the running copy ends through its message loop.
    ASSERT_TRUE(plat::SetDeviceSetting("messagebox_answer", "yes"));
    second = Spawn();
    EXPECT_EQ(WaitExit(second), 0);
    EXPECT_EQ(WaitExit(dialcore_), 0);
    dialcore_ = 0;
    auto boxes = plat::RecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    for (const auto& box : boxes) {
        EXPECT_EQ(box.text, u"Would you like to close Quillmark Ringala?");
        EXPECT_EQ(box.caption, u"Ringala");
        EXPECT_EQ(box.type, (UINT)MB_YESNO);
    }
    EXPECT_EQ(boxes[0].answer, IDNO);
    EXPECT_EQ(boxes[1].answer, IDYES);
    EXPECT_FALSE(FindWindowInfo(kInCallClass).has_value());
}

TEST_F(DialcoreScenario, CloseAndOtherCommandsLeaveDialcoreRunning)
{
    StartPhone();
    StartDialcore();
    HWND main = FindWindowW(kMainClass, nullptr);
    ASSERT_NE(main, nullptr);
    PostMessageW(main, WM_CLOSE, 0, 0);
    PostMessageW(main, WM_COMMAND, 32772, 0);
    Incoming(kAvaNumber);
    EXPECT_TRUE(WaitScreenShown()) << "Dialcore no longer answers calls";
    EXPECT_EQ(waitpid(dialcore_, nullptr, WNOHANG), 0);
}

TEST_F(DialcoreScenario, QuittingHandsTheRingSoundBack)
{
    StartPhone();
    StartDialcore();
    Incoming(kAvaNumber);
    ASSERT_TRUE(WaitFor([] { return RingsSuiteSound(); }));
    StopDialcore();
    EXPECT_FALSE(RingsSuiteSound()) << "the suite's ring goes on after Dialcore ended";
    // The platform's own ring sound is back in place, and the suite's category is gone.
    EXPECT_FALSE(plat::testing::RegistryKeyExists(u"ControlPanel\\Sounds\\RingToneKuvo"));
    ASSERT_TRUE(plat::testing::RegistryKeyExists(u"ControlPanel\\Sounds\\RingTone0"));
    EXPECT_NE(RingTone0Script(), u"a") << "the platform's ring stays silenced";
}

// ---- Lifetime -------------------------------------------------------------------------------

// The device server dies under Dialcore: Dialcore ends in its orderly way, with the phone's
// own ring sound handed back, instead of living on without windows.
TEST_F(DialcoreScenario, EndsInOrderWhenTheDeviceServerDies)
{
    StartPhone("qvga", Server::Process);
    StartDialcore();
    Incoming(kAvaNumber);
    ASSERT_TRUE(WaitFor([] { return RingsSuiteSound(); }));
    KillServer();
    EXPECT_EQ(WaitExit(dialcore_), 0) << "Dialcore outlived its device server";
    dialcore_ = 0;
    EXPECT_FALSE(RingsSuiteSound()) << "the suite's ring goes on after Dialcore ended";
    EXPECT_NE(RingTone0Script(), u"a") << "the platform's ring stays silenced";
}

// Dialcore's windows are made hidden: none is shown at start, not even for a moment (a window
// of this test covering the screen would be uncovered and asked to repaint).
TEST_F(DialcoreScenario, StartsWithoutShowingAWindow)
{
    StartPhone();
    static int paints = 0;
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg != WM_PAINT) return DefWindowProcW(hwnd, msg, wParam, lParam);
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        ++paints;
        return 0;
    };
    wc.lpszClassName = u"ScreenCover";
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND cover = CreateWindowExW(0, u"ScreenCover", u"Cover", WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                 GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(cover, nullptr);
    // Every repaint asked for so far is taken: the cover's thread is idle once it has handled
    // everything sent to it before and painted.
    auto settle = [cover] {
        ASSERT_TRUE(WaitIdle(cover));
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    };
    // The cover's own first paint is in before counting starts.
    ASSERT_TRUE(WaitFor([&] {
        MSG m;
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
        return paints > 0;
    })) << "the cover never painted";
    settle();
    paints = 0;
    StartDialcore();
    settle();
    EXPECT_EQ(paints, 0) << "a window of Dialcore was shown at start";
    DestroyWindow(cover);
    UnregisterClassW(u"ScreenCover", nullptr);
}

// Dialcore in the device's start-up folder: killed while a call rings, it is started again and
// the new copy takes up the call with the caller's own ring tone; asked to quit, it stays ended.
TEST_F(DialcoreScenario, KilledWhileACallRingsItIsStartedAgainAndRingsTheCallersTone)
{
    std::string error;
    ASSERT_TRUE(plat::AddStartupProgram("Dialcore", u"\\windows\\Dialcore.exe", &error)) << error;
    UseBuildPrograms();
    StartPhone("qvga", Server::Process);
    auto mainPid = [] {
        auto main = FindWindowInfo(kMainClass);
        return main && FindWindowInfo(kInCallClass) ? main->pid : 0;
    };
    int first = 0;
    ASSERT_TRUE(WaitFor([&] { return (first = mainPid()) != 0; })) << "the device did not start Dialcore";
    Incoming(kAvaNumber);
    std::u16string sound;
    ASSERT_TRUE(WaitFor([&] { return RingsSuiteSound(&sound); }));
    ASSERT_EQ(kill(first, SIGKILL), 0);
    int second = 0;
    ASSERT_TRUE(WaitFor([&] {
        second = mainPid();
        return second != 0 && second != first;
    })) << "Dialcore was not started again";
    // The new copy rings the caller's own tone, and shows its screen.
    EXPECT_TRUE(WaitFor([&] {
        for (const plat::SoundEvent& e : plat::PlayingSounds())
            if (e.category == u"RingToneKuvo" && e.pid == second && e.sound.find(kAvaRingtone) != std::u16string::npos)
                return true;
        return false;
    })) << "the call rings without the caller's tone; second "
        << second << ", playing: " << Playing() << " log: " << SoundLogText();
    EXPECT_TRUE(WaitScreenShown());
    // The caller gives up: the ring stops. Quitting in order ends Dialcore for good.
    Phone({"hangup"});
    EXPECT_TRUE(WaitFor([] { return !RingsSuiteSound(); }));
    PostMessageW(FindWindowW(kMainClass, nullptr), WM_COMMAND, 32771, 0);
    EXPECT_TRUE(WaitFor([] { return !FindWindowInfo(kMainClass); }));
    EXPECT_NE(RingTone0Script(), u"a") << "the platform's ring stays silenced";
}

// A copy killed while the suite rang left its ring sounding; the copy started after it stops
// that ring before anything else, even when the call is over by then.
TEST_F(DialcoreScenario, StartedAfterADeadCopyItStopsTheRingItLeft)
{
    StartPhone();
    StartDialcore();
    Incoming(kAvaNumber);
    ASSERT_TRUE(WaitFor([] { return RingsSuiteSound(); }));
    kill(dialcore_, SIGKILL);
    WaitExit(dialcore_);
    dialcore_ = 0;
    Phone({"hangup"});
    ASSERT_TRUE(WaitFor([] { return (PhoneStatus() & 0x10000) == 0; }));
    EXPECT_TRUE(RingsSuiteSound()) << "the dead copy's ring should still be recorded as sounding";
    StartDialcore();
    EXPECT_FALSE(RingsSuiteSound()) << "the ring of the dead copy goes on";
}

// ---- A call from a contact ------------------------------------------------------------------

TEST_F(DialcoreScenario, ContactCallsAnsweredByTalkThenCheekGuardAndHangUp)
{
    StartPhone();
    StartDialcore();
    Incoming(kAvaNumber);
    ASSERT_TRUE(WaitScreenShown());
    // The screen is in front, the phone program's own incoming window is put away.
    EXPECT_TRUE(WaitFor([] { return !WindowShown(u"Dialog", u"Phone - Incoming"); }));
    std::u16string sound;
    ASSERT_TRUE(WaitFor([&] { return RingsSuiteSound(&sound); }));
    EXPECT_NE(sound.find(kAvaRingtone), std::u16string::npos) << "rings " << std::string(sound.begin(), sound.end());
    EXPECT_TRUE(ScreenMatches("incoming_contact_qvga"));

    // TALK: answered, the ring stops, the cheek guard comes up.
    plat::InjectKeyPress(VK_F3);
    ASSERT_TRUE(WaitFor([] { return (PhoneStatus() & 0x20000000) != 0; }));
    EXPECT_TRUE(WaitFor([] { return !RingsSuiteSound(); }));
    ASSERT_TRUE(WaitScreenShown());
    InCallLayout l = Layout();
    EXPECT_TRUE(ScreenMatches("cheekguard_qvga", &l.durationLine));

    // TALK during the call puts the guard away; the call goes on.
    plat::InjectKeyPress(VK_F3);
    ASSERT_TRUE(WaitFor([] { return !WindowShown(kInCallClass); })) << "TALK left the cheek guard";
    EXPECT_TRUE(PhoneStatus() & 0x20000000);
    PostMessageW(FindWindowW(kInCallClass, nullptr), WM_CHAR, 'S', 0);  // the test key shows it again
    ASSERT_TRUE(WaitScreenShown());

    // A tap on the screen does nothing; a short drag slides back; a full drag opens the guard.
    TapCentre(l.namePanel);
    RECT knob = KnobRect(l.track, 0);
    int y = (knob.top + knob.bottom) / 2;
    plat::InjectPen(plat::PenAction::Down, knob.left + 4, y);
    plat::InjectPen(plat::PenAction::Move, knob.left + 34, y);
    plat::InjectPen(plat::PenAction::Up, knob.left + 34, y);
    EXPECT_TRUE(ScreenMatches("cheekguard_qvga", &l.durationLine)) << "the knob did not slide back";
    EXPECT_TRUE(WindowShown(kInCallClass));
    plat::InjectPen(plat::PenAction::Down, knob.left + 4, y);
    plat::InjectPen(plat::PenAction::Move, l.track.right - 2, y);
    plat::InjectPen(plat::PenAction::Up, l.track.right - 2, y);
    EXPECT_TRUE(WaitFor([] { return !WindowShown(kInCallClass); })) << "the guard did not open";
    EXPECT_TRUE(PhoneStatus() & 0x20000000) << "the call must go on";

    // END hangs up.
    plat::InjectKeyPress(VK_F4);
    EXPECT_TRUE(WaitFor([] { return (PhoneStatus() & 0x20000000) == 0; }));
    EXPECT_FALSE(WindowShown(kInCallClass));
    ASSERT_TRUE(WaitFor([] { return !LoggedCalls().empty(); }));
    EXPECT_TRUE(LoggedCalls()[0].flags & plat::phone::kCallConnected);
}

// Another program's window was in front before the call and came up again during it (as a
// program brings its dialog up when it is activated): once the cheek guard is unlocked, the
// call goes on with the phone's own call screen in front.
TEST_F(DialcoreScenario, UnlockedCheekGuardLeavesThePhonesCallScreenInFront)
{
    StartPhone();
    StartDialcore();
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"OtherProgram";
    ASSERT_NE(RegisterClassW(&wc), 0);
    struct Unregister {
        ~Unregister() { UnregisterClassW(u"OtherProgram", nullptr); }
    } unregister;
    HWND other = CreateWindowExW(0, u"OtherProgram", u"Options", WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                 GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(SetForegroundWindow(other));
    Incoming(kAvaNumber);
    ASSERT_TRUE(WaitScreenShown());
    ASSERT_NO_FATAL_FAILURE(AnswerByTalk());
    ASSERT_TRUE(WaitIdle(FindWindowW(kInCallClass, nullptr)));
    SetWindowPos(other, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    auto z = [](HWND h) {
        for (const plat::WindowInfo& w : plat::ListWindows())
            if (w.hwnd == h) return w.z;
        return -1;
    };
    const HWND phone = FindWindowW(u"Dialog", u"Phone");
    ASSERT_NE(phone, nullptr);
    ASSERT_LT(z(other), z(phone)) << plat::testing::WindowList();

    const InCallLayout l = Layout();
    const RECT knob = KnobRect(l.track, 0);
    const int y = (knob.top + knob.bottom) / 2;
    plat::InjectPen(plat::PenAction::Down, knob.left + 4, y);
    plat::InjectPen(plat::PenAction::Move, l.track.right - 2, y);
    plat::InjectPen(plat::PenAction::Up, l.track.right - 2, y);
    ASSERT_TRUE(WaitFor([] { return !WindowShown(kInCallClass); })) << "the guard did not open";
    EXPECT_TRUE(plat::testing::PumpUntil([&] { return GetForegroundWindow() == phone && z(phone) < z(other); }))
        << "the phone's call screen is not in front: " << plat::testing::WindowList();
    EXPECT_TRUE(PhoneStatus() & 0x20000000) << "the call must go on";
    DestroyWindow(other);
}

TEST_F(DialcoreScenario, TapOnAnswerAnswersAndEndHangsUp)
{
    StartPhone("vga");
    StartDialcore();
    Incoming(kAvaNumber);
    ASSERT_TRUE(WaitScreenShown());
    EXPECT_TRUE(ScreenMatches("incoming_contact_vga"));
    InCallLayout l = Layout();
    TapCentre(l.answerKey);
    ASSERT_TRUE(WaitFor([] { return (PhoneStatus() & 0x20000000) != 0; }));
    ASSERT_TRUE(WaitScreenShown());
    EXPECT_TRUE(ScreenMatches("cheekguard_vga", &l.durationLine));
    plat::InjectKeyPress(VK_F4);
    EXPECT_TRUE(WaitFor([] { return PhoneStatus() == 0; }));
    EXPECT_TRUE(WaitFor([] { return !WindowShown(kInCallClass); }));
}

// A caller who calls again shows the picture the contact has now, not the one of the last call.
TEST_F(DialcoreScenario, ACallerWhosePictureChangedShowsTheNewOneAtTheNextCall)
{
    StartPhone();
    StartDialcore();
    const LONG ava = ContactOidByFirstName(u"Ava");
    ASSERT_NE(0, ava);
    auto store = plat::pim::Store::Current();
    ASSERT_TRUE(store);
    std::vector<uint8_t> own;
    ASSERT_EQ(S_OK, store->ReadPicture(uint32_t(ava), &own));
    auto setPicture = [&](const std::vector<uint8_t>& png) {
        plat::pim::ContactRecord record;
        ASSERT_EQ(S_OK, store->Load(uint32_t(ava), &record));
        ASSERT_EQ(S_OK, store->Save(&record, &png));
    };
    // The caller's picture as the incoming screen shows it; the call is ignored after.
    const RECT box = Layout().picture;
    size_t calls = 0;
    auto ringAndIgnore = [&](std::vector<uint8_t>* shown) {
        Incoming(kAvaNumber);
        ASSERT_TRUE(WaitScreenShown());
        int w = 0, h = 0;
        const std::vector<uint8_t> all = SettledScreen(&w, &h, nullptr);
        shown->clear();
        for (int y = box.top; y < box.bottom; ++y)
            shown->insert(shown->end(), all.begin() + (size_t(y) * w + box.left) * 3,
                          all.begin() + (size_t(y) * w + box.right) * 3);
        TapCentre(Layout().ignoreKey);
        ++calls;
        ASSERT_TRUE(WaitFor([&] { return LoggedCalls().size() == calls && !WindowShown(kInCallClass); }));
    };

    std::vector<uint8_t> first, again, changed, back;
    ringAndIgnore(&first);
    ringAndIgnore(&again);
    EXPECT_EQ(first, again);
    setPicture(plat::pim::SampleAvatarPng(120, 160, 7));
    ringAndIgnore(&changed);
    EXPECT_NE(first, changed) << "the last call's picture stayed";
    setPicture(own);
    ringAndIgnore(&back);
    EXPECT_EQ(first, back);
}

TEST_F(DialcoreScenario, IgnoreRejectsTheCall)
{
    StartPhone();
    StartDialcore();
    Incoming(kAvaNumber);
    ASSERT_TRUE(WaitScreenShown());
    TapCentre(Layout().ignoreKey);
    ASSERT_TRUE(WaitFor([] { return !LoggedCalls().empty(); }));
    EXPECT_FALSE(LoggedCalls()[0].flags & plat::phone::kCallConnected);
    EXPECT_TRUE(WaitFor([] { return !WindowShown(kInCallClass); }));
    EXPECT_TRUE(WaitFor([] { return !RingsSuiteSound(); }));
}

// ---- Unknown and foreign callers --------------------------------------------------------------

// The incoming screens of callers who are no contact, checked against pictures at both
// resolutions.
class IncomingScreens : public DialcoreScenario, public ::testing::WithParamInterface<const char*> {};
INSTANTIATE_TEST_SUITE_P(Resolutions, IncomingScreens, ::testing::Values("qvga", "vga"));

TEST_P(IncomingScreens, UnknownAndForeignCallers)
{
    const std::string screen = GetParam();
    struct Case {
        const char* number;
        const char* golden;
    } cases[] = {
        {"555012", "incoming_unknown_"},
        {"+64 21 555 0199", "incoming_foreign_"},
    };
    StartPhone(screen.c_str());
    StartDialcore();
    for (const Case& c : cases) {
        Incoming(c.number);
        ASSERT_TRUE(WaitScreenShown()) << c.number;
        EXPECT_TRUE(ScreenMatches(c.golden + screen)) << c.number;
        Phone({"hangup"});
        ASSERT_TRUE(WaitFor([] { return PhoneStatus() == 0 && !WindowShown(kInCallClass); }))
            << c.number << " status " << PhoneStatus() << " shown " << WindowShown(kInCallClass);
    }
}

TEST_F(DialcoreScenario, CallerIdLongerThanEveryBufferIsShownAndScreened)
{
    StartPhone();
    StartDialcore();
    Incoming("+" + std::string(250, '6'));
    ASSERT_TRUE(WaitScreenShown());
    Phone({"hangup"});
    ASSERT_TRUE(WaitFor([] { return PhoneStatus() == 0 && !WindowShown(kInCallClass); }));
    EXPECT_EQ(waitpid(dialcore_, nullptr, WNOHANG), 0) << "Dialcore ended";
    Incoming(kAvaNumber);
    EXPECT_TRUE(WaitScreenShown());
}

// ---- Screening ------------------------------------------------------------------------------

// A contact whose last name is longer than any screen: the matched name is shown shortened on
// both screens, never as "Unknown".
TEST_F(DialcoreScenario, ContactWithAVeryLongNameIsShownByItsNameShortened)
{
    StartPhone();
    auto store = plat::pim::Store::Current();
    ASSERT_NE(store, nullptr);
    plat::pim::ContactRecord zed;
    zed.text[plat::pim::kFirstName] = u"Zed";
    zed.text[plat::pim::kLastName] = std::u16string(100000, u'L');
    zed.text[plat::pim::kMobile] = u"+1 (617) 555-0177";
    ASSERT_EQ(store->Save(&zed, nullptr), S_OK);
    StartDialcore();
    Incoming("+1 (617) 555-0177");
    ASSERT_TRUE(WaitScreenShown());
    EXPECT_TRUE(ScreenMatches("incoming_longname_qvga"));
    Phone({"hangup"});
    ASSERT_TRUE(WaitFor([] { return WindowShown(u"ClassPostCall"); }));
    EXPECT_TRUE(ScreenMatches("postcall_longname_qvga"));
}

TEST_F(DialcoreScenario, BlockedNumberIsRejectedWithoutScreenOrRing)
{
    StartPhone();
    ASSERT_TRUE(BlockNumber(u"6175550155"));
    StartDialcore();
    bool everShown = false;
    Incoming(kAvaNumber);
    ASSERT_TRUE(WaitFor([&] {
        everShown = everShown || WindowShown(kInCallClass);
        return !LoggedCalls().empty();
    })) << "the blocked call was not rejected";
    EXPECT_FALSE(everShown);
    EXPECT_EQ(SuiteRingStarts(), 0);
    auto calls = LoggedCalls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].flags & plat::phone::kCallConnected);
    EXPECT_TRUE(calls[0].flags & plat::phone::kCallEnded) << "rejected by END";
}

// One Dialcore takes call after call: each that rings starts the suite's ring once, with its
// screen already up when the screen is on; a blocked caller and one whom a calling rule never
// lets ring are rejected with neither screen nor ring.
TEST_F(DialcoreScenario, EveryRingingCallRingsAndNoRejectedCallShowsAScreen)
{
    StartPhone();
    ASSERT_TRUE(BlockNumber(u"3035550100"));
    LONG liam = ContactOidByFirstName(u"Liam");
    ASSERT_NE(liam, -1);
    ASSERT_TRUE(NeverAllow(liam, u"Carter, Liam"));
    StartDialcore();
    struct Case {
        const char* what;
        const char* number;
        DWORD options;
        bool rings, screen;
    };
    const Case cases[] = {
        {"a contact", kAvaNumber, 0xF, true, true},
        {"a caller who is no contact", "+1 (617) 555-0199", 0xF, true, true},
        {"a blocked number", "+1 (303) 555-0100", 0xF, false, false},
        {"a contact with the incoming screen off", "+1 (212) 555-0143", 0xE, true, false},
        {"a contact no calling rule lets ring", "+1 (415) 555-0112", 0xF, false, false},
        {"the first contact again", kAvaNumber, 0xF, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetGeneralOptions(c.options);
        const int rings = SuiteRingStarts();
        const size_t logged = LoggedCalls().size();
        bool everShown = false, shownAtRing = false;
        Incoming(c.number);
        if (c.rings) {
            ASSERT_TRUE(WaitFor([&] {
                everShown = everShown || WindowShown(kInCallClass);
                shownAtRing = WindowShown(kInCallClass);
                return SuiteRingStarts() > rings;
            })) << "no ring";
            EXPECT_EQ(shownAtRing, c.screen) << "the screen is up before the ring starts";
            if (c.screen) {
                EXPECT_TRUE(WaitFor([] { return !WindowShown(u"Dialog", u"Phone - Incoming"); }))
                    << "the phone's own screen was not put away";
            } else {
                EXPECT_FALSE(everShown);
            }
            Phone({"end"});
        }
        ASSERT_TRUE(WaitFor([&] {
            everShown = everShown || WindowShown(kInCallClass);
            return LoggedCalls().size() > logged;
        })) << "the call did not end";
        EXPECT_TRUE(WaitFor([] { return !RingsSuiteSound() && !WindowShown(kInCallClass); }));
        EXPECT_EQ(SuiteRingStarts(), rings + (c.rings ? 1 : 0));
        if (!c.rings) {
            EXPECT_FALSE(everShown) << "a rejected call showed a screen";
            EXPECT_TRUE(LoggedCalls()[0].flags & plat::phone::kCallEnded) << "rejected by END";
        }
    }
}

TEST_F(DialcoreScenario, CallerIgnoredByACallingRuleIsRejected)
{
    StartPhone();
    LONG ava = ContactOidByFirstName(u"Ava");
    ASSERT_NE(ava, -1);
    ASSERT_TRUE(NeverAllow(ava, u"Brown, Ava"));
    StartDialcore();
    Incoming(kAvaNumber);
    ASSERT_TRUE(WaitFor([] { return !LoggedCalls().empty(); })) << "the ignored call was not rejected";
    EXPECT_TRUE(LoggedCalls()[0].flags & plat::phone::kCallEnded) << "rejected by END";
    EXPECT_FALSE(WindowShown(kInCallClass));
    EXPECT_EQ(SuiteRingStarts(), 0);
}

// A timed silence whose stored end is damaged while Dialcore runs is over at the next minute:
// Dialcore sets the profile back to Normal with its ring volume and sound, as when the end passes.
TEST_F(DialcoreScenario, DamagedEndOfSilenceEndsTheSilenceAtTheNextMinute)
{
    StartPhone();
    {
        CPhoneProfile profile;
        profile.Apply(PROFILE_SILENT_3H);
    }
    StartDialcore();
    const BYTE damaged[4] = {1, 2, 3, 4};
    ASSERT_EQ(S_OK, QorRegSetBinary(kSuiteKey, PROFILE_END_SILENT_VALUE, damaged, sizeof(damaged)));
    ASSERT_TRUE(plat::testing::SetUtcClock(12, 35, 30));
    plat::PublishClockState();
    // The state is stored before the volume and the sound come back.
    EXPECT_TRUE(WaitFor([] { return RegistryDword(kSuiteKey, PROFILE_VALUE) == PROFILE_NORMAL; }))
        << "the silence goes on";
    EXPECT_TRUE(WaitFor([] { return RegistryDword(u"ControlPanel\\SoundCategories\\Ring", u"InitVol") == 3; }))
        << "the ring volume stays off";
}

TEST_F(DialcoreScenario, ContactIdArrivingLateIsScreenedAgainAfter600ms)
{
    StartPhone();
    LONG ava = ContactOidByFirstName(u"Ava");
    ASSERT_NE(ava, -1);
    ASSERT_TRUE(NeverAllow(ava, u"Brown, Ava"));
    SetGeneralOptions(0xE);  // no incoming screen: only the re-check screens again
    StartDialcore();
    // The contact id comes 400 ms after the ring: the first look finds no contact and lets the
    // call ring; the look 600 ms later finds Ava and her rule, and rejects.
    auto start = Clock::now();
    Incoming(kAvaNumber, "400");
    ASSERT_TRUE(WaitFor([] { return !LoggedCalls().empty(); })) << "the re-check did not reject";
    EXPECT_TRUE(LoggedCalls()[0].flags & plat::phone::kCallEnded) << "rejected by END";
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_GE(elapsed, 600) << "rejected before the re-check";
    EXPECT_FALSE(WindowShown(kInCallClass));
    EXPECT_EQ(SuiteRingStarts(), 0);
}

TEST_F(DialcoreScenario, IncomingScreenOffRingsButShowsNothing)
{
    StartPhone();
    SetGeneralOptions(0xE);
    StartDialcore();
    bool everShown = false;
    Incoming(kAvaNumber);
    std::u16string sound;
    EXPECT_TRUE(WaitFor([&] {
        everShown = everShown || WindowShown(kInCallClass);
        return RingsSuiteSound(&sound);
    }));
    EXPECT_NE(sound.find(kAvaRingtone), std::u16string::npos);
    EXPECT_FALSE(everShown);
    EXPECT_TRUE(WindowShown(u"Dialog", u"Phone - Incoming")) << "the phone's own screen stays";
    Phone({"hangup"});
    EXPECT_TRUE(WaitFor([] { return !RingsSuiteSound(); }));
}

// ---- Calls that end or connect at awkward moments ----------------------------------------------

TEST_F(DialcoreScenario, CallAnsweredBeforeTheRecheckIsNotRungDuringTheCall)
{
    StartPhone();
    StartDialcore();
    Incoming("+1 (999) 555-0100");  // no contact: screened again 600 ms after the ring
    ASSERT_TRUE(WaitScreenShown());
    int w = 0, h = 0;
    SettledScreen(&w, &h, nullptr);
    const std::vector<uint8_t> keys = KeyRow();
    Phone({"answer"});  // answered on the phone itself
    ASSERT_TRUE(WaitFor([] { return (PhoneStatus() & 0x20000000) != 0; }));
    ASSERT_TRUE(WaitFor([&] { return WindowShown(kInCallClass) && KeyRow() != keys; })) << "no cheek guard";
    ASSERT_TRUE(WaitIdle(FindWindowW(kInCallClass, nullptr)));
    const int rings = SuiteRingStarts();
    // The call's seconds tick first a second after the connection, later than the re-check was
    // due: its timer has come (or was put away) once the shown time has moved on.
    const RECT duration = Layout().durationLine;
    const std::vector<uint8_t> shown = Pixels(duration);
    ASSERT_TRUE(WaitFor([&] { return Pixels(duration) != shown; })) << "the call's time never moved";
    EXPECT_FALSE(RingsSuiteSound()) << "the re-check rang during the call";
    EXPECT_EQ(SuiteRingStarts(), rings) << "the re-check rang during the call";
    EXPECT_TRUE(PhoneStatus() & 0x20000000) << "the re-check hung up the call";
}

TEST_F(DialcoreScenario, CallerHangingUpAtOnceDoesNotBringTheScreenBack)
{
    StartPhone();
    SetGeneralOptions(GO_DEFAULT & ~GO_SHOW_POSTCALL_SCREEN);  // nothing else comes after the call
    StartDialcore();
    Incoming(kAvaNumber);
    ASSERT_TRUE(WaitScreenShown());
    Phone({"hangup"});
    ASSERT_TRUE(WaitFor([] { return PhoneStatus() == 0 && !WindowShown(kInCallClass); }));
    // The screen's re-show is due sooner than a screen counts as settled: once it is settled,
    // the re-show has come or was put away.
    ASSERT_TRUE(plat::WaitScreenSettled(plat::testing::kWaitLimitMs));
    EXPECT_FALSE(WindowShown(kInCallClass)) << "a closed screen came back";
}

// The phone program shows its own incoming-call window once the call screens have handled the
// call: by then the incoming-call screen is up in front of it, never behind it, call after call.
TEST_F(DialcoreScenario, TheIncomingScreenIsUpBeforeThePhonesWindowComes)
{
    StartPhone();
    SetGeneralOptions(GO_DEFAULT & ~GO_SHOW_POSTCALL_SCREEN);  // nothing else comes after the call
    StartDialcore();
    for (int call = 0; call < 5; ++call) {
        SCOPED_TRACE("call " + std::to_string(call));
        Incoming(kAvaNumber);
        // The phone has shown its window: Dialcore's screen was up before it, and stays in front.
        const std::vector<plat::WindowInfo> windows = plat::ListWindows();
        const auto screen = FindWindowInfo(windows, kInCallClass);
        const auto phone = FindWindowInfo(windows, u"Dialog", u"Phone - Incoming");
        ASSERT_TRUE(screen && phone);
        EXPECT_TRUE(screen->visible) << "the phone's window came before the incoming-call screen";
        EXPECT_TRUE(!phone->visible || screen->z < phone->z) << "the phone's window is in front";
        EXPECT_TRUE(WaitFor([] { return !WindowShown(u"Dialog", u"Phone - Incoming"); }));
        Phone({"hangup"});
        ASSERT_TRUE(WaitFor([] { return PhoneStatus() == 0 && !WindowShown(kInCallClass); }));
        ASSERT_TRUE(plat::WaitScreenSettled(plat::testing::kWaitLimitMs));
    }
}

TEST_F(DialcoreScenario, OutgoingCallAfterAContactCallShowsOnlyTheDialledNumber)
{
    StartPhone();
    StartDialcore();
    Incoming(kAvaNumber);
    ASSERT_TRUE(WaitScreenShown());
    Phone({"answer"});
    ASSERT_TRUE(WaitFor([] { return (PhoneStatus() & 0x20000000) != 0; }));
    plat::InjectKeyPress(VK_F4);
    ASSERT_TRUE(WaitFor([] { return PhoneStatus() == 0 && !WindowShown(kInCallClass); }));
    // A number that is no contact's: neither Ava's name nor her picture may stay.
    Phone({"outgoing", "+1 (999) 555-0100", "-", "100"});
    ASSERT_TRUE(WaitFor([] { return (PhoneStatus() & 0x20000000) != 0; }));
    ASSERT_TRUE(WaitScreenShown());
    InCallLayout l = Layout();
    EXPECT_TRUE(ScreenMatches("cheekguard_outgoing_qvga", &l.durationLine));
}

}  // namespace

// ---- The post-call screen ---------------------------------------------------------------------

namespace {

const char16_t kPostCallClass[] = u"ClassPostCall";
const char kUnknownNumber[] = "+1 (617) 555-0199";  // no contact
const char kOliviaNumber[] = "+1 (305) 555-0167";   // a sample contact's mobile
const char16_t kUnknownShown[] = u"+1 (617) 555-0199";
constexpr int kPostCallDelayMs = 300;  // from the end of the ringing to the post-call screen

DWORD BlocklistCounter() { return RegistryDword(kSuiteKey, u"Blocklistchanged", 0); }

// The block list as the file holds it now.
std::vector<std::u16string> BlockedTexts()
{
    CBlockList list(CQorStrings::Instance());
    list.Load();
    std::vector<std::u16string> texts;
    for (int i = 0; i < list.GetCount(); ++i) texts.push_back(list.GetAt(i)->text);
    return texts;
}

}  // namespace

class PostCallScenario : public DialcoreScenario {
protected:
    bool PostCallShown() { return WindowShown(kPostCallClass); }
    bool WaitPostCall()
    {
        return WaitFor([this] { return PostCallShown(); });
    }

    PostCallLayout Screen()
    {
        plat::ScreenInfo info;
        plat::GetScreenInfo(&info);
        const int L = GetSystemMetrics(SM_CXICON);
        PostCallLayout l;
        ComputePostCallLayout(info.width, GetSystemMetrics(SM_CXSMICON), L, L > 44 ? 26 : 13, info.height - L * 3 / 4,
                              &l);
        return l;
    }

    // The centre of option row `row` (0 first) below the portrait screen's "Options" heading.
    POINT OptionRow(int row)
    {
        const PostCallLayout l = Screen();
        const int L = GetSystemMetrics(SM_CXICON);
        return POINT{(l.options.left + l.options.right) / 2,
                     l.options.top + L * 3 / 4 + row * (7 * L / 8) + 7 * L / 16};
    }

    // Drags the block slider's knob from `fromX` to `toX` and waits until Dialcore has handled
    // the drag.
    void DragKnob(int fromX, int toX)
    {
        const RECT t = Screen().track;
        const int y = (t.top + t.bottom) / 2;
        plat::InjectPen(plat::PenAction::Down, fromX, y);
        plat::InjectPen(plat::PenAction::Move, (fromX + toX) / 2, y);
        plat::InjectPen(plat::PenAction::Move, toX, y);
        plat::InjectPen(plat::PenAction::Up, toX, y);
        EXPECT_TRUE(WaitIdle(FindWindowW(kPostCallClass, nullptr))) << "the drag was not handled";
    }

    // A ringing call from `number` that the caller gives up: the screen comes as "Missed Call".
    void MissedCall(const std::string& number)
    {
        Incoming(number);
        ASSERT_TRUE(WaitScreenShown());
        Phone({"hangup"});
        ASSERT_TRUE(WaitPostCall()) << "no post-call screen after the missed call";
    }

    // Waits until the SMS menu is shown, in front (where keys go) and ready for them.
    bool WaitSmsMenu()
    {
        HWND hwnd = nullptr;
        return WaitFor([&] {
                   auto menu = FindWindowInfo(u"ClassMenu", u"Menu");
                   hwnd = menu ? menu->hwnd : nullptr;
                   return menu && menu->visible && menu->foreground;
               }) &&
               WaitIdle(hwnd);
    }

    // A call that ended leaves no post-call screen: Dialcore has handled its end, the delay
    // after which the screen would come has passed, and Dialcore has handled what was due then.
    void ExpectNoPostCallAfterItsDelay()
    {
        const HWND inCall = FindWindowW(kInCallClass, nullptr);
        ASSERT_TRUE(WaitIdle(inCall));
        plat::testing::LetTimePass(kPostCallDelayMs);
        ASSERT_TRUE(WaitIdle(inCall));
        EXPECT_FALSE(PostCallShown()) << "a post-call screen for a call that gets none";
    }

    void ExpectHides()
    {
        EXPECT_TRUE(WaitFor([this] { return !PostCallShown(); })) << "the screen stays";
    }

    // The message composer: a device program that writes down its arguments into the file
    // answered. Dialcore started after this finds it.
    std::string InstallComposer()
    {
        std::string dir = device_.dir() + "/programs";
        mkdir(dir.c_str(), 0755);
        {
            std::ofstream script(dir + "/tmail");
            script << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" >> \"$DORVANE_DEVICE/fs/tmail.txt\"\n";
        }
        chmod((dir + "/tmail").c_str(), 0755);
        std::string own = DIALCORE_PROGRAM;
        own = own.substr(0, own.rfind('/'));
        setenv("DORVANE_PROGRAMS", (dir + ":" + own).c_str(), 1);
        return device_.fs("tmail.txt");
    }

    void TearDown() override
    {
        unsetenv("DORVANE_PROGRAMS");
        DialcoreScenario::TearDown();
    }
};

// The screens that are checked against pictures, at both resolutions.
class PostCallScreens : public PostCallScenario, public ::testing::WithParamInterface<const char*> {};
INSTANTIATE_TEST_SUITE_P(Resolutions, PostCallScreens, ::testing::Values("qvga", "vga"));

TEST_P(PostCallScreens, AnsweredContactCallShowsTheResultAndClosesByItsTimer)
{
    {
        const char* screen = GetParam();
        StartPhone(screen);
        StartDialcore();
        Incoming(kAvaNumber);
        ASSERT_TRUE(WaitScreenShown());
        ASSERT_NO_FATAL_FAILURE(AnswerByTalk());
        EXPECT_FALSE(PostCallShown()) << "shown during the call";
        AdvanceDeviceClocks(1100);  // a second of talk time
        plat::InjectKeyPress(VK_F4);
        ASSERT_TRUE(WaitPostCall());
        EXPECT_FALSE(WindowShown(kInCallClass));
        // "Call Ended" with the duration on the right of the title line; the seconds counted
        // depend on the machine's speed and are left out of the picture.
        PostCallLayout l = Screen();
        RECT duration = l.title;
        duration.left = (l.title.left + l.title.right) / 2;
        EXPECT_TRUE(ScreenMatches(std::string("postcall_contact_") + screen, &duration));
        // Twenty seconds without input close it; the close timer's tick is sent here.
        HWND postCall = FindWindowW(kPostCallClass, nullptr);
        ASSERT_NE(postCall, nullptr);
        PostMessageW(postCall, WM_TIMER, IDT_POSTCALL_CLOSE, 0);
        ExpectHides();
    }
}

TEST_P(PostCallScreens, UnansweredRingOpensMissedCallAndANewCallHidesIt)
{
    {
        const char* screen = GetParam();
        StartPhone(screen);
        StartDialcore();
        Incoming(kUnknownNumber);
        ASSERT_TRUE(WaitScreenShown());
        Phone({"hangup"});
        // Not at once: 300 ms after the ringing ends.
        auto ended = Clock::now();
        ASSERT_TRUE(WaitPostCall());
        EXPECT_GE(Clock::now() - ended, std::chrono::milliseconds(250));
        EXPECT_TRUE(ScreenMatches(std::string("postcall_missed_") + screen));
        // The next call puts it away at once and shows its own screen.
        Incoming(kAvaNumber);
        ASSERT_TRUE(WaitScreenShown());
        EXPECT_FALSE(PostCallShown());
        Phone({"hangup"});
        ASSERT_TRUE(WaitPostCall());
    }
}

TEST_F(PostCallScenario, BlockedCallGetsNoPostCallScreen)
{
    StartPhone();
    ASSERT_TRUE(BlockNumber(u"6175550155"));
    StartDialcore();
    Incoming(kAvaNumber);
    ASSERT_TRUE(WaitFor([] { return !LoggedCalls().empty(); }));
    ExpectNoPostCallAfterItsDelay();
}

TEST_P(PostCallScreens, SliderBlocksAndUnblocksTheCaller)
{
    {
        const char* screen = GetParam();
        StartPhone(screen);
        StartDialcore();
        MissedCall(kUnknownNumber);
        const PostCallLayout l = Screen();
        const RECT& t = l.track;
        const int h = t.bottom - t.top, s = GetSystemMetrics(SM_CXSMICON);
        const DWORD counter = BlocklistCounter();

        // A short push slides back and blocks nothing.
        DragKnob(t.left + h, t.left + h + 3 * s);
        EXPECT_TRUE(BlockedTexts().empty());
        EXPECT_EQ(BlocklistCounter(), counter);

        // To the end of its run: the number is blocked, the file rewritten, the counter bumped.
        DragKnob(t.left + h, t.right - 1);
        ASSERT_TRUE(WaitFor([] { return BlockedTexts() == std::vector<std::u16string>{kUnknownShown}; }));
        EXPECT_TRUE(WaitFor([&] { return BlocklistCounter() == ((counter + 1) & 0xF); }));
        EXPECT_TRUE(ScreenMatches(std::string("postcall_blocked_") + screen));
        EXPECT_TRUE(PostCallShown());

        // A short pull back leaves it blocked; all the way back unblocks.
        DragKnob(t.right - h, t.right - h - 3 * s);
        EXPECT_EQ(BlockedTexts().size(), 1u);
        DragKnob(t.right - h, t.left + 1);
        ASSERT_TRUE(WaitFor([] { return BlockedTexts().empty(); }));
        EXPECT_TRUE(WaitFor([&] { return BlocklistCounter() == ((counter + 2) & 0xF); }));
        EXPECT_TRUE(ScreenMatches(std::string("postcall_missed_") + screen)) << "the slider is not back at rest";

        // The next call from that number was screened by the list Dialcore holds: blocked again
        // by the slider, it is rejected without any screen.
        DragKnob(t.left + h, t.right - 1);
        ASSERT_TRUE(WaitFor([] { return BlockedTexts().size() == 1; }));
        const size_t before = LoggedCalls().size();
        Incoming(kUnknownNumber);
        ASSERT_TRUE(WaitFor([&] { return LoggedCalls().size() > before; }));
        EXPECT_FALSE(LoggedCalls()[0].flags & plat::phone::kCallConnected);
        ExpectNoPostCallAfterItsDelay();
        EXPECT_FALSE(WindowShown(kInCallClass));
    }
}

// The block list's contact records, as their contact ids.
std::vector<DWORD> BlockedContacts()
{
    CBlockList list(CQorStrings::Instance());
    list.Load();
    std::vector<DWORD> oids;
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetAt(i)->kind == BLOCK_CONTACT) oids.push_back(list.GetAt(i)->oid);
    return oids;
}

// A contact calls while Ava's call goes on and gives up: Ava's post-call screen is hers, and its
// slider blocks Ava, not the caller who waited.
TEST_F(PostCallScenario, WaitingCallerLeavesTheConnectedCallsRecordAlone)
{
    StartPhone();
    const LONG ava = ContactOidByFirstName(u"Ava"), olivia = ContactOidByFirstName(u"Olivia");
    ASSERT_NE(ava, -1);
    ASSERT_NE(olivia, -1);
    StartDialcore();
    Incoming(kAvaNumber);
    ASSERT_TRUE(WaitScreenShown());
    ASSERT_NO_FATAL_FAILURE(AnswerByTalk());
    // The keys of the answer are handled before the next call comes: they answer no other call.
    ASSERT_TRUE(WaitIdle(FindWindowW(kInCallClass, nullptr)));
    ASSERT_TRUE(WaitIdle(FindWindowW(u"Dialog", u"Phone")));
    Incoming(kOliviaNumber);
    ASSERT_TRUE(WaitFor([] { return PhoneText(u"Incoming Caller Number") == u"+1 (305) 555-0167"; }));
    ASSERT_TRUE(WaitFor([] { return (PhoneStatus() & 0x10000) != 0; }))
        << "the waiting call does not ring; calls logged: " << LoggedCalls().size();
    Phone({"hangup"});  // the waiting caller gives up
    ASSERT_TRUE(WaitFor([] { return (PhoneStatus() & 0x10000) == 0; }));
    EXPECT_TRUE(WaitScreenShown()) << "the call that went on lost its cheek guard";
    EXPECT_FALSE(PostCallShown()) << "a post-call screen for the waiting call";
    AdvanceDeviceClocks(1100);  // a second of talk time
    plat::InjectKeyPress(VK_F4);
    ASSERT_TRUE(WaitPostCall());
    PostCallLayout l = Screen();
    RECT duration = l.title;
    duration.left = (l.title.left + l.title.right) / 2;
    EXPECT_TRUE(ScreenMatches("postcall_contact_qvga", &duration)) << "not Ava's post-call screen";
    const RECT& t = l.track;
    DragKnob(t.left + (t.bottom - t.top), t.right - 1);
    ASSERT_TRUE(WaitFor([] { return !BlockedContacts().empty(); })) << "the slider blocked nobody";
    EXPECT_EQ(BlockedContacts(), std::vector<DWORD>{DWORD(ava)});
}

// Changes Ava's card as a user would in the contacts program: `edit` gets the contact.
void EditAva(const std::function<void(IContact*)>& edit)
{
    const LONG ava = ContactOidByFirstName(u"Ava");
    ASSERT_NE(ava, -1);
    IContact* c = CPoomContacts::Instance()->GetItemByOid(ava);
    ASSERT_NE(c, nullptr);
    edit(c);
    ASSERT_TRUE(SUCCEEDED(c->Save()));
    c->Release();
}

void PutText(IContact* c, HRESULT (IContact::*put)(BSTR), const char16_t* text)
{
    BSTR value = SysAllocString(text);
    EXPECT_TRUE(SUCCEEDED((c->*put)(value)));
    SysFreeString(value);
}

// The caller's name comes from the network after the ring, when the contact (and so the
// picture) is already known: both screens show the name once it is there.
TEST_P(PostCallScreens, NameArrivingAfterTheRingIsShownOnBothScreens)
{
    {
        const char* screen = GetParam();
        StartPhone(screen);
        StartDialcore();
        Phone({"incoming", kAvaNumber, "-", "-", "400", "-"});
        ASSERT_TRUE(WaitScreenShown());
        ASSERT_TRUE(WaitFor([] { return !PhoneText(u"Incoming Caller Name").empty(); })) << "the name never came";
        EXPECT_TRUE(ScreenMatches(std::string("incoming_contact_") + screen)) << "the late name is not shown";
        Phone({"hangup"});
        ASSERT_TRUE(WaitPostCall());
        EXPECT_TRUE(ScreenMatches(std::string("postcall_missed_contact_") + screen));
    }
}

// The contact id comes after the ring, with the number type the phone wrote just before it: the
// post-call screen names the type as for a contact known at once.
TEST_F(PostCallScenario, ContactIdArrivingLateBringsTheNumberType)
{
    StartPhone();
    StartDialcore();
    Incoming(kAvaNumber, "300");
    ASSERT_TRUE(WaitScreenShown());
    ASSERT_TRUE(WaitFor([] {
        return RegistryDword(u"System\\State\\Phone", u"Incoming Caller OID", 0, HKEY_LOCAL_MACHINE) != 0xFFFFFFFF;
    })) << "the contact id never came";
    ASSERT_TRUE(WaitIdle(FindWindowW(kInCallClass, nullptr)));
    Phone({"hangup"});
    ASSERT_TRUE(WaitPostCall());
    EXPECT_TRUE(ScreenMatches("postcall_missed_contact_qvga"));
}

// A contact with a company and no name (a shop, a firm) is blocked from the slider by its
// company's name.
TEST_F(PostCallScenario, CompanyOnlyContactIsBlockedByTheSlider)
{
    StartPhone();
    EditAva([](IContact* c) {
        PutText(c, &IContact::put_FirstName, u"");
        PutText(c, &IContact::put_LastName, u"");
        PutText(c, &IContact::put_CompanyName, u"Harbour Freight Lines");
    });
    StartDialcore();
    MissedCall(kAvaNumber);
    const RECT t = Screen().track;
    const int h = t.bottom - t.top;
    DragKnob(t.left + h, t.right - 1);
    ASSERT_TRUE(WaitFor([] { return BlockedTexts() == std::vector<std::u16string>{u"Harbour Freight Lines"}; }))
        << "the company-only contact was not blocked";
    EXPECT_TRUE(PostCallShown());
}

// On the small screen a long number with a long number type: the number is shortened, the
// type ("wfx", the work fax) is shown whole.
TEST_F(PostCallScenario, NumberTypeIsShownWholeOnTheSmallScreen)
{
    StartPhone("qvga");
    EditAva([](IContact* c) {
        PutText(c, &IContact::put_MobileTelephoneNumber, u"");
        PutText(c, &IContact::put_BusinessFaxNumber, u"+1 (617) 555-0155");
    });
    StartDialcore();
    MissedCall(kAvaNumber);
    EXPECT_TRUE(ScreenMatches("postcall_numbertype_qvga"));
}

// Callers without a number, played from outside with the device tool as a user would: the
// network gives no number, or the caller withholds it. Dialcore shows them as unknown with no
// place, and the post-call screen offers nothing to do with a number; the call log tells the
// two apart.
TEST_F(PostCallScenario, WithheldCallersFromTheDeviceToolAreUnknownWithoutPlace)
{
    StartPhone();
    StartDialcore();
    auto tool = [this](const std::string& args) { return plat::testing::RunDeviceToolLine(device_.dir(), args); };
    const struct {
        const char* option;
        const char* status;
        const char* logged;
    } cases[] = {{"--withheld", "no number", "-"}, {"--private", "private number", "private"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        plat::testing::ProgramResult r = tool(std::string("call incoming ") + c.option);
        ASSERT_EQ(r.code, 0) << r.out;
        ASSERT_TRUE(WaitScreenShown());
        EXPECT_NE(tool("call status").out.find(std::string("incoming, ringing, ") + c.status), std::string::npos);
        EXPECT_TRUE(PhoneText(u"Incoming Caller Number").empty());
        EXPECT_TRUE(ScreenMatches("incoming_withheld_qvga"));
        ASSERT_EQ(tool("call hangup").code, 0);
        ASSERT_TRUE(WaitPostCall());
        EXPECT_TRUE(ScreenMatches("postcall_withheld_qvga"));
        r = tool("calllog list");
        EXPECT_NE(r.out.find(std::string("\tmissed\t0\t") + c.logged + "\t"), std::string::npos) << r.out;
        PostMessageW(FindWindowW(kPostCallClass, nullptr), WM_TIMER, IDT_POSTCALL_CLOSE, 0);
        ExpectHides();
    }
}

// Call Back dials the caller's number with its country code: a caller and what is dialled.
struct CallBackCase {
    const char* name;
    const char* caller;
    const char16_t* dialled;
};
void PrintTo(const CallBackCase& c, std::ostream* os) { *os << c.name; }
class CallBackScenario : public PostCallScenario, public ::testing::WithParamInterface<CallBackCase> {};
INSTANTIATE_TEST_SUITE_P(Callers, CallBackScenario,
                         ::testing::Values(CallBackCase{"NorthAmerica", kUnknownNumber, u"+16175550199"},
                                           // Not 649 of the Turks and Caicos Islands.
                                           CallBackCase{"NewZealand", "+64 9 309 1234", u"+6493091234"}),
                         [](const ::testing::TestParamInfo<CallBackCase>& info) { return info.param.name; });

TEST_P(CallBackScenario, CallBackDialsTheCallersNumberWithItsCountryCode)
{
    StartPhone();
    StartDialcore();
    MissedCall(GetParam().caller);
    const POINT p = OptionRow(1);  // Add to Contacts, Call Back
    plat::InjectTap(p.x, p.y);
    ASSERT_TRUE(WaitFor([] { return (PhoneStatus() & 0x20000) != 0; })) << "no call placed";
    ExpectHides();
    Phone({"hangup"});
    ASSERT_TRUE(WaitFor([] { return LoggedCalls().size() >= 2; }));
    EXPECT_EQ(LoggedCalls()[0].number, GetParam().dialled);
}

TEST_F(PostCallScenario, AddToContactsSavesTheNumberAndOpensTheEditor)
{
    StartPhone();
    StartDialcore();
    MissedCall(kUnknownNumber);
    const POINT p = OptionRow(0);
    plat::InjectTap(p.x, p.y);
    ExpectHides();
    ASSERT_TRUE(WaitFor([] { return !plat::pim::ContactCardLog().empty(); })) << "the editor did not open";
    const std::string line = plat::pim::ContactCardLog().back();
    ASSERT_EQ(line.rfind("edit ", 0), 0u) << line;
    const LONG oid = std::stol(line.substr(5));
    CPoomContacts::Release();
    CPoomContacts* store = CPoomContacts::Instance();
    ASSERT_NE(store, nullptr);
    WCHAR* mobile = store->GetPropertyByOid(3, oid);
    ASSERT_NE(mobile, nullptr);
    EXPECT_EQ(std::u16string(mobile), kUnknownShown);
    CQorStrings::Instance()->Free(&mobile);
}

TEST_F(PostCallScenario, MissedContactGetsCannedSmsAnswersThroughTheComposer)
{
    const std::string log = InstallComposer();
    auto sent = [&] {
        std::ifstream in(log);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };

    StartPhone();
    StartDialcore();
    struct Case {
        int entry;  // in the SMS menu
        const char* body;
    } cases[] = {
        {0, "I'm busy, I'll call you back."},  // the text the menu shows is the text sent
        {3, "I'm in the car."},
        {4, ""},  // Custom...: the composer opens empty
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        std::remove(log.c_str());
        MissedCall(kAvaNumber);
        const POINT p = OptionRow(0);  // a contact: SMS Response, Call Back
        plat::InjectTap(p.x, p.y);
        ASSERT_TRUE(WaitSmsMenu()) << "no SMS menu";
        for (int i = 0; i < c.entry; ++i) plat::InjectKeyPress(VK_DOWN);
        plat::InjectKeyPress(VK_RETURN);
        ASSERT_TRUE(WaitFor([&] { return !sent().empty(); }));
        EXPECT_EQ(sent(), std::string("1|-service \"SMS\" -to \"+1 (617) 555-0155\" -body \"") + c.body + "\"|");
        ExpectHides();
        // Taps within a second of the menu's closing belong to the menu, not to the next screen.
        PassTickGuard(1100);
    }

    // After a call with talk time there is no SMS answer: the first option is Call Back.
    Incoming(kAvaNumber);
    ASSERT_TRUE(WaitScreenShown());
    ASSERT_NO_FATAL_FAILURE(AnswerByTalk());
    AdvanceDeviceClocks(1100);  // a second of talk time
    const size_t before = LoggedCalls().size();
    plat::InjectKeyPress(VK_F4);
    ASSERT_TRUE(WaitPostCall());
    ASSERT_TRUE(WaitFor([&] { return LoggedCalls().size() > before; }));
    const POINT p = OptionRow(0);
    plat::InjectTap(p.x, p.y);
    ASSERT_TRUE(WaitFor([] { return (PhoneStatus() & 0x20000) != 0; })) << "the first option is not Call Back";
    EXPECT_FALSE(FindWindowInfo(u"ClassMenu", u"Menu").has_value());
    Phone({"hangup"});
}

TEST_F(PostCallScenario, CallLengthIsThePhonesWhenTheNoticesComeLate)
{
    StartPhone();
    StartDialcore();
    Incoming(kAvaNumber);
    ASSERT_TRUE(WaitScreenShown());
    // Dialcore gets no processor while the call is answered, talked and ended (a loaded phone):
    // it learns of the connection and the end together, afterwards.
    {
        ASSERT_EQ(kill(dialcore_, SIGSTOP), 0);
        struct Resume {
            pid_t pid;
            ~Resume() { kill(pid, SIGCONT); }
        } resume{dialcore_};
        Phone({"answer"});
        // Five seconds of talk on the phone's clock.
        const long long offset = std::stoll(plat::GetDeviceSetting("clock_offset", "0"));
        ASSERT_TRUE(plat::SetDeviceSetting("clock_offset", std::to_string(offset + 5)));
        Phone({"end"});
    }
    ASSERT_TRUE(WaitPostCall());
    // Answered for seconds: no SMS answer, the first option is Call Back.
    const POINT p = OptionRow(0);
    plat::InjectTap(p.x, p.y);
    ASSERT_TRUE(WaitFor([] { return (PhoneStatus() & 0x20000) != 0; })) << "the first option is not Call Back";
    EXPECT_FALSE(FindWindowInfo(u"ClassMenu", u"Menu").has_value());
    Phone({"hangup"});
}

TEST_F(PostCallScenario, ShortNumbersGetNeitherSliderNorOptions)
{
    StartPhone();
    StartDialcore();
    MissedCall("555012");
    const PostCallLayout l = Screen();
    const RECT& t = l.track;
    DragKnob(t.left + (t.bottom - t.top), t.right - 1);
    const POINT p = OptionRow(0);
    plat::InjectTap(p.x, p.y);
    ASSERT_TRUE(WaitIdle(FindWindowW(kPostCallClass, nullptr))) << "the drag and the tap were not handled";
    EXPECT_TRUE(BlockedTexts().empty());
    EXPECT_TRUE(PostCallShown());
    EXPECT_TRUE(plat::pim::ContactCardLog().empty());
    // "Quit" in the soft-key bar closes it.
    plat::InjectTap(GetSystemMetrics(SM_CXSCREEN) / 4, GetSystemMetrics(SM_CYSCREEN) - 6);
    ExpectHides();
}

TEST_F(PostCallScenario, MoreInfoOpensTheCallDetailsAndBackReturns)
{
    StartPhone();
    StartDialcore();
    MissedCall(kUnknownNumber);
    auto detailsShown = [] {
        for (const plat::WindowInfo& w : plat::ListWindows())
            if (w.class_name == u"Dialog" && w.title.empty() && w.visible) return true;
        return false;
    };
    int w = 0, h = 0;
    const std::vector<uint8_t> before = SettledScreen(&w, &h, nullptr);
    TapCentre(Screen().moreInfo);
    ASSERT_TRUE(WaitFor(detailsShown)) << "no call details";
    EXPECT_NE(SettledScreen(&w, &h, nullptr), before) << "the details are not in front";
    // "Back" returns to the post-call screen, which is in front again.
    plat::InjectTap(GetSystemMetrics(SM_CXSCREEN) / 4, GetSystemMetrics(SM_CYSCREEN) - 6);
    ASSERT_TRUE(WaitFor([&] { return !detailsShown(); }));
    EXPECT_TRUE(WaitPostCall());
    EXPECT_TRUE(WaitFor([] { return GetForegroundWindow() == FindWindowW(kPostCallClass, nullptr); }));
    EXPECT_TRUE(ScreenMatches("postcall_missed_qvga"));

    // A new call puts both away, and neither comes back when it is shown.
    TapCentre(Screen().moreInfo);
    ASSERT_TRUE(WaitFor(detailsShown));
    Incoming(kAvaNumber);
    ASSERT_TRUE(WaitScreenShown());
    EXPECT_TRUE(WaitFor([&] { return !detailsShown() && !PostCallShown(); }));
    // Settled: the incoming screen's re-show and whatever its activation brings are over.
    ASSERT_TRUE(plat::WaitScreenSettled(plat::testing::kWaitLimitMs));
    EXPECT_FALSE(detailsShown() || PostCallShown());
    EXPECT_TRUE(WindowShown(kInCallClass));
}

TEST_F(PostCallScenario, MobileNumberThatCouldBreakTheCommandLineIsNotSent)
{
    const std::string log = InstallComposer();
    StartPhone();
    const LONG ava = ContactOidByFirstName(u"Ava");
    ASSERT_NE(ava, -1);
    {
        // Its digits still match the calling number's.
        IContact* c = CPoomContacts::Instance()->GetItemByOid(ava);
        ASSERT_NE(c, nullptr);
        BSTR mobile = SysAllocString(u"+1 (617) 555-0155\" -attach \"/x");
        ASSERT_TRUE(SUCCEEDED(c->put_MobileTelephoneNumber(mobile)));
        ASSERT_TRUE(SUCCEEDED(c->Save()));
        SysFreeString(mobile);
        c->Release();
    }
    StartDialcore();
    Phone({"incoming", kAvaNumber, "-", std::to_string(ava), "-", "-"});
    ASSERT_TRUE(WaitScreenShown());
    Phone({"hangup"});
    ASSERT_TRUE(WaitPostCall());
    const POINT p = OptionRow(0);  // SMS Response
    plat::InjectTap(p.x, p.y);
    ASSERT_TRUE(WaitSmsMenu()) << "no SMS menu";
    plat::InjectKeyPress(VK_RETURN);
    ExpectHides();
    // The refusal is heard, as the platform's refusals are.
    EXPECT_TRUE(WaitFor([] {
        std::vector<UINT> beeps = plat::RecordedBeeps();
        return std::find(beeps.begin(), beeps.end(), UINT(MB_ICONHAND)) != beeps.end();
    })) << "no beep for the refused answer";
    ASSERT_TRUE(WaitIdle(FindWindowW(kMainClass, nullptr)));
    // A later answer, to a caller whose number is a number, starts the composer: once its
    // arguments are written they are the only ones, so none was started for the refused answer.
    MissedCall(kOliviaNumber);
    PassTickGuard(1100);               // a tap within a second of the menu's close belongs to the menu
    const POINT again = OptionRow(0);  // SMS Response
    plat::InjectTap(again.x, again.y);
    ASSERT_TRUE(WaitSmsMenu()) << "no SMS menu";
    plat::InjectKeyPress(VK_RETURN);
    ExpectHides();
    std::string sent;
    EXPECT_TRUE(WaitFor([&] {
        std::ifstream in(log);
        sent.assign(std::istreambuf_iterator<char>(in), {});
        return !sent.empty();
    })) << "the composer was not started for the later answer";
    EXPECT_EQ(sent,
              std::string("1|-service \"SMS\" -to \"") + kOliviaNumber + "\" -body \"I'm busy, I'll call you back.\"|")
        << "the composer was started for the refused answer";
}
