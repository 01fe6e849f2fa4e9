// Seeded random sequences of calls on a device started as the run script starts it: made by the
// device tool, its server started by the tool, which starts the home screen and Dialcore from
// the start-up folder; the calls, keys, taps and drags come from the device tool. After every
// step the test checks that the screen shown is the current call's, the post-call screen the
// ended call's, that what the window list says is shown is what the display shows, that only a
// ringing call rings and that blocked callers get neither screen nor ring. The seed is logged;
// DORVANE_CALL_SEQUENCE_SEED runs one other seed.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <windows.h>

#include "BlockList.h"
#include "CallDisplay.h"
#include "PostCallWnd.h"
#include "QorStrings.h"
#include "dialcore_scenario.h"
#include "device_tool.h"
#include "plat/device.h"
#include "plat/phone_standin.h"
#include "plat/server.h"
#include "plat/sound.h"
#include "program_scenario.h"
#include "temp_device.h"
#include "test_contacts.h"
#include "wait.h"

namespace {

using namespace dialcore_scenario;
using plat::testing::WaitFor;
using plat::testing::WaitIdle;

enum class Kind {
    Contact,
    Stranger,
    Withheld,
    Private,
    Blocked,
    Ignored,  // a contact whose calling rule never lets it ring
};

struct Caller {
    const char* label;
    Kind kind;
    const char* number;         // as the network gives it; null for none
    const char16_t* firstName;  // a sample contact's
    const char16_t* ringtone;   // the contact's own ring tone, else null
};

const Caller kCallers[] = {
    {"Ava", Kind::Contact, "+1 (617) 555-0155", u"Ava", u"Chimes.wav"},
    {"Olivia", Kind::Contact, "+1 (305) 555-0167", u"Olivia", nullptr},
    {"a stranger", Kind::Stranger, "+1 (503) 555-0188", nullptr, nullptr},
    {"a withheld number", Kind::Withheld, nullptr, nullptr, nullptr},
    {"a private number", Kind::Private, nullptr, nullptr, nullptr},
    {"a blocked number", Kind::Blocked, "+1 (212) 555-0199", nullptr, nullptr},
    {"Liam, never allowed", Kind::Ignored, "+1 (415) 555-0112", u"Liam", nullptr},
    // Ten digits after the "+" whose first three are a North American area code.
    {"a caller from New Zealand", Kind::Stranger, "+64 9 309 1234", nullptr, nullptr},
};
constexpr size_t kCallerCount = sizeof(kCallers) / sizeof(kCallers[0]);

bool Rings(const Caller& c) { return c.kind != Kind::Blocked && c.kind != Kind::Ignored; }

constexpr DWORD kIncomingBit = 0x10000, kCallingBit = 0x20000, kTalkingBit = 0x20000000;
constexpr int kPostCallDelayMs = 300;  // from the end of the ringing to the post-call screen

// One call as the phone holds it.
struct LiveCall {
    const Caller* caller;
    bool connected = false;
    bool waiting = false;  // came while another call went on
};

struct Run {
    unsigned seed;
    const char* orientation;
};

void PrintTo(const Run& r, std::ostream* os) { *os << "seed " << r.seed << ", " << r.orientation; }

class CallSequence : public ::testing::TestWithParam<Run> {
protected:
    void SetUp() override
    {
        const std::string dialcore = DIALCORE_PROGRAM, phone = DORVANE_PHONE_PROGRAM;
        setenv("DORVANE_PROGRAMS",
               (dialcore.substr(0, dialcore.rfind('/')) + ":" + phone.substr(0, phone.rfind('/'))).c_str(), 1);
        ASSERT_EQ(Tool({"create", "--replace", "--orientation", GetParam().orientation}).code, 0);
        // A call placed back is never answered by the other side: the test ends it.
        std::ofstream(device_.dir() + "/device.conf", std::ios::app) << "phone_answer_ms = 600000\n";
        ASSERT_TRUE(BlockNumber(u"2125550199"));
        const LONG liam = plat::testing::ContactOidByFirstName(u"Liam");
        ASSERT_NE(liam, -1);
        ASSERT_TRUE(NeverAllow(liam, u"Liam Carter"));
        for (const Caller& c : kCallers)
            if (c.firstName) {
                contacts_[&c] = plat::testing::ContactOidByFirstName(c.firstName);
                ASSERT_NE(contacts_[&c], -1) << c.label;
            }
        const plat::testing::ProgramResult started = Tool({"server", "start"});
        ASSERT_EQ(started.code, 0) << started.out;
        ASSERT_NO_FATAL_FAILURE(WaitForDialcore(0));
        plat::ScreenInfo info;
        ASSERT_TRUE(plat::GetScreenInfo(&info));
        width_ = info.width;
        height_ = info.height;
        const int s = GetSystemMetrics(SM_CXSMICON), L = GetSystemMetrics(SM_CXICON);
        ComputeInCallLayout(width_, height_, s, L, L > 44 ? 26 : 13, height_ > width_, &inCall_);
        ComputePostCallLayout(width_, s, L, L > 44 ? 26 : 13, height_ - L * 3 / 4, &postCall_);
    }

    void TearDown() override
    {
        Tool({"server", "stop"});
        unsetenv("DORVANE_PROGRAMS");
    }

    plat::testing::ProgramResult Tool(std::vector<std::string> args)
    {
        return plat::testing::RunDeviceTool(device_.dir(), std::move(args));
    }
    // A step through the device tool, which must succeed.
    void Do(std::vector<std::string> args)
    {
        std::string line;
        for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
        steps_.push_back(line);
        const plat::testing::ProgramResult r = Tool(std::move(args));
        ASSERT_EQ(r.code, 0) << line << ": " << r.out << Where();
    }
    void Tap(const RECT& r)
    {
        ASSERT_NO_FATAL_FAILURE(
            Do({"tap", std::to_string((r.left + r.right) / 2), std::to_string((r.top + r.bottom) / 2)}));
    }
    std::string Where() const
    {
        std::string out = "\nseed " + std::to_string(seed_) + ", steps so far:";
        for (const std::string& s : steps_) out += "\n  " + s;
        return out + "\nwindows: " + plat::testing::WindowList();
    }

    void WaitForDialcore(int old) { ASSERT_TRUE(DialcoreStarted(old, &dialcore_)) << Where(); }

    // ---- What the screen shows --------------------------------------------------------------

    std::vector<uint8_t> Pixels(const std::vector<RECT>& rects)
    {
        const std::vector<uint8_t> all = plat::testing::CaptureScreen(width_, height_);
        std::vector<uint8_t> out;
        for (const RECT& r : rects)
            for (int y = r.top; y < r.bottom && y < height_; ++y)
                for (int x = r.left; x < r.right && x < width_; ++x)
                    out.insert(out.end(), all.begin() + (size_t(y) * width_ + x) * 3,
                               all.begin() + (size_t(y) * width_ + x) * 3 + 3);
        return out;
    }
    // Who the in-call window draws: the picture and the name panel.
    std::vector<uint8_t> InCallCaller() { return Pixels({inCall_.picture, inCall_.namePanel}); }
    std::vector<uint8_t> PostCallCaller() { return Pixels({postCall_.picture, postCall_.name, postCall_.number}); }

    bool Settle()
    {
        if (!plat::WaitScreenSettled(plat::testing::kWaitLimitMs)) {
            ADD_FAILURE() << "the screen never settled" << Where();
            return false;
        }
        return true;
    }

    // The whole screen once settled, the parts that change by themselves left out: the call's
    // seconds and the local time on Dialcore's screens, the status bars, and the time of the call
    // on the phone's own call screen when it shows.
    std::vector<uint8_t> Screen()
    {
        Settle();
        std::vector<uint8_t> rgb = plat::testing::CaptureScreen(width_, height_);
        std::vector<RECT> moving{inCall_.durationLine, inCall_.localTime, inCall_.statusBar, postCall_.statusBar};
        if (WindowShown(u"Dialog", u"Phone")) {
            const int line = std::max(18, height_ / 12);  // the phone's rows; its second tells the time
            moving.push_back(RECT{0, 2 * line, width_, 3 * line});
        }
        for (const RECT& r : moving)
            for (int y = std::max(0, int(r.top)); y < r.bottom && y < height_; ++y)
                for (int x = std::max(0, int(r.left)); x < r.right && x < width_; ++x)
                    for (int c = 0; c < 3; ++c) rgb[(size_t(y) * width_ + x) * 3 + c] = 0;
        return rgb;
    }

    // What the display shows is what the windows in front draw: covered for a moment and shown
    // again, every window paints what it shows, and the display is the same. When the minute
    // turned meanwhile, the home screen's clock has moved on and the look proves nothing.
    void ExpectDisplayIsWhatIsDrawn()
    {
        SYSTEMTIME at{}, now{};
        GetLocalTime(&at);
        const std::vector<uint8_t> before = Screen();
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"Cover";
        RegisterClassW(&wc);
        HWND cover = CreateWindowExW(WS_EX_TOPMOST | WS_EX_NOACTIVATE, u"Cover", u"", WS_POPUP, 0, 0, width_, height_,
                                     nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(cover, nullptr);
        ShowWindow(cover, SW_SHOWNOACTIVATE);
        plat::testing::PumpUntil([&] { return plat::testing::Painted(cover); });
        DestroyWindow(cover);
        UnregisterClassW(u"Cover", nullptr);
        const std::vector<uint8_t> after = Screen();
        GetLocalTime(&now);
        if (now.wMinute != at.wMinute) return;
        EXPECT_TRUE(before == after) << "the display showed what the windows in front do not draw" << Where();
    }

    // ---- The device's state -----------------------------------------------------------------

    DWORD Status() { return PhoneStatus(); }
    bool PhoneIdle() { return (Status() & (kIncomingBit | kCallingBit | kTalkingBit)) == 0; }
    bool PostCallShown() { return WindowShown(u"ClassPostCall"); }
    bool InCallShown() { return WindowShown(kInCallClass); }
    bool FrontIs(const char16_t* cls, const char16_t* title = nullptr)
    {
        auto w = FindWindowInfo(cls, title);
        return w && w->visible && w->foreground;
    }

    std::vector<std::string> IncomingArgs(const Caller& c, bool late)
    {
        std::vector<std::string> args{"call", "incoming"};
        if (c.kind == Kind::Withheld)
            args.push_back("--withheld");
        else if (c.kind == Kind::Private)
            args.push_back("--private");
        else
            args.push_back(c.number);
        if (late) {
            args.push_back(random_() % 2 ? "--late-name" : "--late-oid");
            args.push_back(std::to_string(100 + random_() % 400));
        }
        return args;
    }

    // The phone has written what it had late of the ringing call.
    bool LateDataWritten()
    {
        std::string answer;
        return plat::phone::PhoneRequest({"status"}, &answer) && answer.find("(late)") == std::string::npos;
    }

    // ---- References: each caller's screens as a call of its own shows them -----------------

    struct Looks {
        std::vector<uint8_t> inCall, guard, postCall;
    };

    void Calibrate()
    {
        for (const Caller& c : kCallers) {
            if (c.kind == Kind::Blocked) continue;
            SCOPED_TRACE(c.label);
            Looks& looks = looks_[&c];
            ASSERT_NO_FATAL_FAILURE(Do(IncomingArgs(c, false)));
            if (Rings(c)) {
                ASSERT_TRUE(WaitFor([&] { return InCallShown(); })) << Where();
                Settle();
                looks.inCall = InCallCaller();
                ASSERT_NO_FATAL_FAILURE(Do({"call", "answer"}));
                ASSERT_TRUE(WaitFor([&] { return (Status() & kTalkingBit) != 0; })) << Where();
                ASSERT_TRUE(WaitFor([&] { return InCallShown(); })) << Where();
                ASSERT_TRUE(WaitIdle(FindWindowW(kInCallClass, nullptr)));
                Settle();
                looks.guard = InCallCaller();
                ASSERT_NO_FATAL_FAILURE(Do({"call", "hangup"}));
            }
            ASSERT_TRUE(WaitFor([&] { return PostCallShown(); })) << Where();
            Settle();
            looks.postCall = PostCallCaller();
            ASSERT_NO_FATAL_FAILURE(Do({"key", "left"}));  // Quit
            ASSERT_TRUE(WaitFor([&] { return !PostCallShown() && PhoneIdle(); })) << Where();
        }
        // Each caller looks like no other, but for the two without a number.
        const Looks& ava = looks_[&kCallers[0]];
        EXPECT_NE(ava.inCall, looks_[&kCallers[1]].inCall);
        EXPECT_NE(ava.postCall, looks_[&kCallers[2]].postCall);
        EXPECT_EQ(looks_[&kCallers[3]].postCall, looks_[&kCallers[4]].postCall);
    }

    // ---- The checks after each step ---------------------------------------------------------

    void Check()
    {
        Settle();
        const LiveCall* ringing = nullptr;
        const LiveCall* connected = nullptr;
        bool waiting = false;
        for (const LiveCall& c : calls_) {
            if (c.connected) connected = &c;
            if (!c.connected && !c.waiting) ringing = &c;
            if (c.waiting) waiting = true;
        }
        // The phone agrees with what was played.
        EXPECT_EQ(ActiveCallCount(), int(calls_.size())) << Where();
        EXPECT_EQ((Status() & kIncomingBit) != 0, ringing != nullptr || waiting) << Where();

        // Only a ringing call that rings, and no waiting call, rings the suite's ring.
        std::u16string sound;
        const bool suiteRings = RingsSuiteSound(&sound);
        EXPECT_EQ(suiteRings, ringing != nullptr && Rings(*ringing->caller))
            << "rings " << std::string(sound.begin(), sound.end()) << Where();
        if (suiteRings && ringing && ringing->caller->ringtone) {
            EXPECT_NE(sound.find(ringing->caller->ringtone), std::u16string::npos)
                << "not the caller's ring" << Where();
        }

        if (waiting) {
            EXPECT_FALSE(InCallShown()) << "Dialcore's screen over a waiting call" << Where();
            EXPECT_TRUE(WindowShown(u"Dialog", u"Phone - Incoming")) << Where();
        } else if (ringing) {
            EXPECT_FALSE(PostCallShown()) << Where();
            if (Rings(*ringing->caller)) {
                EXPECT_TRUE(InCallShown() && FrontIs(kInCallClass)) << "no incoming-call screen" << Where();
                EXPECT_FALSE(WindowShown(u"Dialog", u"Phone - Incoming")) << Where();
                EXPECT_TRUE(InCallCaller() == looks_[ringing->caller].inCall)
                    << "the incoming-call screen is not " << ringing->caller->label << "'s" << Where();
            }
        } else if (connected) {
            EXPECT_FALSE(PostCallShown()) << Where();
            if (guard_) {
                EXPECT_TRUE(InCallShown() && FrontIs(kInCallClass)) << "no cheek guard" << Where();
                EXPECT_TRUE(InCallCaller() == looks_[connected->caller].guard)
                    << "the cheek guard is not " << connected->caller->label << "'s" << Where();
            } else {
                EXPECT_FALSE(InCallShown()) << Where();
                EXPECT_TRUE(FrontIs(u"Dialog", u"Phone")) << "the call's screen is not in front" << Where();
            }
        } else {
            EXPECT_FALSE(InCallShown()) << Where();
            if (postCallOf_) {
                EXPECT_TRUE(WaitFor([&] { return PostCallShown(); })) << "no post-call screen" << Where();
                Settle();
                EXPECT_TRUE(FrontIs(u"ClassPostCall")) << Where();
                EXPECT_TRUE(PostCallCaller() == looks_[postCallOf_].postCall)
                    << "the post-call screen is not " << postCallOf_->label << "'s" << Where();
            } else {
                EXPECT_FALSE(PostCallShown()) << Where();
            }
        }
        ExpectDisplayIsWhatIsDrawn();
    }

    int ActiveCallCount()
    {
        return int(plat::testing::RegistryDword(u"System\\State\\Phone", u"Active Call Count", 0, HKEY_LOCAL_MACHINE));
    }

    // ---- The steps ----------------------------------------------------------------------------

    void Incoming(const Caller& c)
    {
        const bool first = calls_.empty();
        const bool late = first && c.kind == Kind::Contact && random_() % 3 == 0;
        const size_t logged = LoggedCalls().size();
        const int rings = SuiteRingStarts();
        ASSERT_NO_FATAL_FAILURE(Do(IncomingArgs(c, late)));
        if (!first) {
            calls_.push_back({&c, false, true});
            ASSERT_TRUE(WaitFor([&] { return ActiveCallCount() == 2; })) << Where();
            return;
        }
        postCallOf_ = nullptr;  // a new call puts the last one's screen away
        guard_ = true;
        if (!Rings(c)) {
            ASSERT_TRUE(WaitFor([&] { return LoggedCalls().size() > logged && PhoneIdle(); }))
                << "the call was not rejected" << Where();
            EXPECT_FALSE(LoggedCalls()[0].flags & plat::phone::kCallConnected) << Where();
            EXPECT_EQ(SuiteRingStarts(), rings) << c.label << " rang" << Where();
            if (c.kind == Kind::Ignored) postCallOf_ = &c;  // a missed call
            return;
        }
        calls_.push_back({&c});
        ASSERT_TRUE(WaitFor([&] { return InCallShown(); })) << Where();
        // A caller not known as a contact rings once screened again (600 ms after the ring).
        ASSERT_TRUE(WaitFor([&] { return RingsSuiteSound(); })) << c.label << " does not ring" << Where();
        if (late) {
            ASSERT_TRUE(WaitFor([&] { return LateDataWritten(); })) << Where();
            ASSERT_TRUE(WaitIdle(FindWindowW(kInCallClass, nullptr)));
        }
    }

    // The ringing call (never a waiting one) is answered.
    void Answer()
    {
        switch (random_() % 3) {
        case 0: ASSERT_NO_FATAL_FAILURE(Tap(inCall_.answerKey)); break;
        case 1: ASSERT_NO_FATAL_FAILURE(Do({"key", "talk"})); break;
        default: ASSERT_NO_FATAL_FAILURE(Do({"call", "answer"})); break;
        }
        ASSERT_TRUE(WaitFor([&] { return (Status() & kTalkingBit) != 0 && (Status() & kIncomingBit) == 0; }))
            << Where();
        calls_.back().connected = true;
        guard_ = true;
        // The cheek guard has replaced the incoming-call screen, and the answer's own key
        // presses are handled before anything else comes.
        ASSERT_TRUE(WaitFor([&] { return InCallShown(); })) << Where();
        ASSERT_TRUE(WaitIdle(FindWindowW(kInCallClass, nullptr)));
        ASSERT_TRUE(WaitIdle(FindWindowW(u"Dialog", u"Phone")));
    }

    // The call ends: unanswered, by IGNORE, END or the caller giving up ("Missed Call"), or
    // connected, by END or the other side ("Call Ended").
    void EndCall()
    {
        const Caller* caller = calls_.back().caller;
        const bool ringing = !calls_.back().connected;
        const size_t logged = LoggedCalls().size();
        switch (random_() % (ringing ? 4 : 3)) {
        case 0: ASSERT_NO_FATAL_FAILURE(Do({"key", "end"})); break;
        case 1: ASSERT_NO_FATAL_FAILURE(Do({"call", "end"})); break;
        case 2: ASSERT_NO_FATAL_FAILURE(Do({"call", "hangup"})); break;
        default: ASSERT_NO_FATAL_FAILURE(Tap(inCall_.ignoreKey)); break;
        }
        ASSERT_TRUE(WaitFor([&] { return LoggedCalls().size() > logged && PhoneIdle(); })) << Where();
        calls_.clear();
        postCallOf_ = caller;
    }

    // The waiting call goes: its caller gives up, or the user's END rejects it.
    void EndWaiting()
    {
        const size_t logged = LoggedCalls().size();
        ASSERT_NO_FATAL_FAILURE(Do({"call", random_() % 2 ? "hangup" : "end"}));
        ASSERT_TRUE(WaitFor([&] { return LoggedCalls().size() > logged && ActiveCallCount() == 1; })) << Where();
        calls_.pop_back();
        // The connected call's cheek guard, if it had it, comes back.
        if (guard_) {
            ASSERT_TRUE(WaitFor([&] { return InCallShown(); })) << "the cheek guard did not come back" << Where();
        }
    }

    // The connected call's cheek guard is put away: unlocked by its slider, or by TALK.
    void Unlock()
    {
        if (random_() % 3) {
            const RECT knob = KnobRect(inCall_.track, 0);
            const int y = (knob.top + knob.bottom) / 2;
            ASSERT_NO_FATAL_FAILURE(Do({"drag", std::to_string(knob.left + 4), std::to_string(y),
                                        std::to_string(inCall_.track.right - 2), std::to_string(y)}));
        } else {
            ASSERT_NO_FATAL_FAILURE(Do({"key", "talk"}));
        }
        ASSERT_TRUE(WaitFor([&] { return !InCallShown(); })) << "the guard did not open" << Where();
        guard_ = false;
        // The key presses that go with it are handled before anything else comes.
        ASSERT_TRUE(WaitIdle(FindWindowW(kInCallClass, nullptr)));
        ASSERT_TRUE(WaitIdle(FindWindowW(u"Dialog", u"Phone")));
    }

    // The post-call screen's block slider blocks its caller; pulled back, it unblocks again.
    void BlockAndUnblock()
    {
        const Caller* caller = postCallOf_;
        const RECT& t = postCall_.track;
        const int h = t.bottom - t.top, y = (t.top + t.bottom) / 2;
        ASSERT_NO_FATAL_FAILURE(Do(
            {"drag", std::to_string(t.left + h), std::to_string(y), std::to_string(t.right - 1), std::to_string(y)}));
        auto blocked = [&] {
            CBlockList list(CQorStrings::Instance());
            list.Load();
            for (int i = 0; i < list.GetCount(); ++i) {
                const BlockEntry* e = list.GetAt(i);
                if (caller->firstName && e->kind == BLOCK_CONTACT && LONG(e->oid) == contacts_[caller]) return true;
                if (!caller->firstName && e->kind == BLOCK_NUMBER &&
                    std::u16string(e->text) == std::u16string(caller->number, caller->number + strlen(caller->number)))
                    return true;
            }
            return false;
        };
        auto count = [] {
            CBlockList list(CQorStrings::Instance());
            list.Load();
            return list.GetCount();
        };
        ASSERT_TRUE(WaitFor([&] { return count() == 2; })) << "the slider blocked nothing" << Where();
        EXPECT_TRUE(blocked()) << "the slider did not block " << caller->label << Where();
        ASSERT_NO_FATAL_FAILURE(Do(
            {"drag", std::to_string(t.right - h), std::to_string(y), std::to_string(t.left + 1), std::to_string(y)}));
        ASSERT_TRUE(WaitFor([&] { return count() == 1; })) << "the slider did not unblock" << Where();
    }

    // Call Back on a stranger's post-call screen dials the number the call had.
    void CallBack()
    {
        const Caller* caller = postCallOf_;
        const PostCallLayout& l = postCall_;
        const int L = GetSystemMetrics(SM_CXICON);
        const int heading = height_ > width_ ? L * 3 / 4 : 0;
        const int row = 1;  // Add to Contacts, Call Back
        const int x = (l.options.left + l.options.right) / 2,
                  y = l.options.top + heading + row * (7 * L / 8) + 7 * L / 16;
        ASSERT_NO_FATAL_FAILURE(Do({"tap", std::to_string(x), std::to_string(y)}));
        ASSERT_TRUE(WaitFor([&] { return (Status() & kCallingBit) != 0; })) << "no call placed" << Where();
        // Its digits, after a "+" when the number was written with its country code.
        std::string digits;
        for (const char* p = caller->number; *p; ++p)
            if ((*p >= '0' && *p <= '9') || (*p == '+' && digits.empty())) digits += *p;
        const std::u16string dialled =
            plat::testing::RegistryText(u"System\\State\\Phone", u"Caller Number", HKEY_LOCAL_MACHINE, u"");
        EXPECT_EQ(std::string(dialled.begin(), dialled.end()), digits) << "Call Back dialled another number" << Where();
        const size_t logged = LoggedCalls().size();
        ASSERT_NO_FATAL_FAILURE(Do({"call", "end"}));  // never connected: no post-call screen
        ASSERT_TRUE(WaitFor([&] { return LoggedCalls().size() > logged && PhoneIdle(); })) << Where();
        postCallOf_ = nullptr;
    }

    // Dialcore dies and the device starts it again. The calls it was following are ended and
    // whatever screen the new copy put up for them is closed: the next call starts afresh.
    void KillDialcore()
    {
        steps_.push_back("kill Dialcore");
        const int old = dialcore_;
        ASSERT_EQ(kill(old, SIGKILL), 0);
        ASSERT_NO_FATAL_FAILURE(WaitForDialcore(old));
        while (!calls_.empty()) {
            ASSERT_NO_FATAL_FAILURE(Do({"call", "hangup"}));
            calls_.pop_back();
        }
        ASSERT_TRUE(WaitFor([&] { return PhoneIdle() && !RingsSuiteSound(); })) << Where();
        // Once the post-call delay has passed, the new copy has put up what it will.
        const HWND inCall = FindWindowW(kInCallClass, nullptr);
        ASSERT_TRUE(WaitIdle(inCall));
        plat::testing::LetTimePass(kPostCallDelayMs);
        ASSERT_TRUE(WaitIdle(inCall));
        if (PostCallShown()) {
            ASSERT_NO_FATAL_FAILURE(Do({"key", "left"}));
        }
        ASSERT_TRUE(WaitFor([&] { return !PostCallShown() && !InCallShown(); })) << Where();
        postCallOf_ = nullptr;
    }

    const Caller& AnyCaller(bool waiting)
    {
        for (;;) {
            const Caller& c = kCallers[random_() % kCallerCount];
            if (!waiting || Rings(c)) return c;
        }
    }

    void Step()
    {
        const unsigned roll = random_() % 100;
        if (calls_.empty()) {
            if (postCallOf_ && postCallOf_->number && roll < 20) return BlockAndUnblock();
            if (postCallOf_ && postCallOf_->kind == Kind::Stranger && roll < 35) return CallBack();
            if (postCallOf_ && roll < 45) {
                ASSERT_NO_FATAL_FAILURE(Do({"key", "left"}));  // Quit
                ASSERT_TRUE(WaitFor([&] { return !PostCallShown(); })) << Where();
                postCallOf_ = nullptr;
                return;
            }
            if (roll > 95) return KillDialcore();
            return Incoming(AnyCaller(false));
        }
        const LiveCall& last = calls_.back();
        if (last.waiting) return EndWaiting();
        if (!last.connected) {
            if (roll < 50) return Answer();
            if (roll < 95) return EndCall();
            return KillDialcore();
        }
        if (roll < 20 && guard_) return Unlock();
        if (roll < 45) return Incoming(AnyCaller(true));
        if (roll < 95) return EndCall();
        return KillDialcore();
    }

    plat::testing::TempDevice device_;
    std::mt19937 random_;
    unsigned seed_ = 0;
    std::vector<std::string> steps_;
    int dialcore_ = 0;
    int width_ = 0, height_ = 0;
    InCallLayout inCall_{};
    PostCallLayout postCall_{};
    std::map<const Caller*, LONG> contacts_;
    std::map<const Caller*, Looks> looks_;
    std::vector<LiveCall> calls_;
    const Caller* postCallOf_ = nullptr;  // the call whose post-call screen is to show
    bool guard_ = true;                   // the connected call's cheek guard is up
};

constexpr int kSteps = 36;

TEST_P(CallSequence, EveryStepShowsRingsAndActsForItsOwnCall)
{
    seed_ = GetParam().seed;
    if (const char* chosen = std::getenv("DORVANE_CALL_SEQUENCE_SEED")) seed_ = unsigned(strtoul(chosen, nullptr, 10));
    std::printf("call sequence seed %u\n", seed_);
    random_.seed(seed_);
    ASSERT_NO_FATAL_FAILURE(Calibrate());
    steps_.clear();
    for (int i = 0; i < kSteps && !HasFailure(); ++i) {
        ASSERT_NO_FATAL_FAILURE(Step());
        ASSERT_NO_FATAL_FAILURE(Check());
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, CallSequence,
                         ::testing::Values(Run{7, "portrait"}, Run{1913, "portrait"}, Run{40221, "landscape"}),
                         [](const ::testing::TestParamInfo<Run>& info) {
                             return std::string(info.param.orientation) + std::to_string(info.param.seed);
                         });

}  // namespace
