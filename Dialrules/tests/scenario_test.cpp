// Dialrules on a simulated phone: the device server in this process, Dialrules, Dialcore and the
// phone stand-in as programs of their own. The user's taps and keys go through the server; what
// Dialrules shows is read back from the screen, what it stores from the calling-rule file, and
// what Dialcore then does from the phone's call log and the sounds.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>
#include <aygshell.h>
#include <soundfile.h>

#include "CallOptionList.h"
#include "GeneralOptions.h"
#include "PoomContacts.h"
#include "golden.h"
#include "pim_device.h"
#include "plat/device.h"
#include "plat/phone_standin.h"
#include "plat/server.h"
#include "plat/sound.h"
#include "plat/state.h"
#include "program_scenario.h"
#include "device_test.h"

namespace {

using plat::testing::WaitExit;
using plat::testing::WaitFor;

const char16_t kDialrulesClass[] = u"DialrulesClass";
const char16_t kMenuClass[] = u"ClassMenu";
const char16_t kDialcoreClass[] = u"ClassDialcore";
const char kAvaNumber[] = "+1 (617) 555-0155";   // Ava Brown, category Personal
const char kLiamNumber[] = "+1 (415) 555-0112";  // Liam Carter, category Business
const char16_t kSuiteKey[] = u"SOFTWARE\\Quillmark\\Dorvane";

// The rows of Select Calling Rule, top to bottom.
enum KindRow {
    ROW_RINGER_OFF,
    ROW_BUSY,
    ROW_ALWAYS_CONTACT,
    ROW_ALWAYS_CATEGORY,
    ROW_NEVER_CONTACT,
    ROW_NEVER_CATEGORY
};

// One record of the calling-rule file, written by hand from its layout: kind, 256 UTF-16LE
// characters of text, object id, from-hour, to-hour, each number 32-bit little-endian.
std::string RuleRecord(uint32_t kind, const std::u16string& text, uint32_t oid, uint32_t from, uint32_t to)
{
    std::string r;
    auto u32 = [&r](uint32_t v) {
        for (int i = 0; i < 4; ++i) r.push_back(char((v >> (8 * i)) & 0xFF));
    };
    u32(kind);
    for (size_t i = 0; i < 256; ++i) {
        const char16_t c = i < text.size() ? text[i] : u'\0';
        r.push_back(char(c & 0xFF));
        r.push_back(char(c >> 8));
    }
    u32(oid);
    u32(from);
    u32(to);
    return r;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

DWORD RegistryDword(HKEY root, const char16_t* path, const char16_t* name)
{
    DWORD value = 0, size = sizeof(value), type = 0;
    HKEY key;
    if (RegOpenKeyExW(root, path, 0, 0, &key) != ERROR_SUCCESS) return 0;
    if (RegQueryValueExW(key, name, nullptr, &type, (BYTE*)&value, &size) != ERROR_SUCCESS) value = 0;
    RegCloseKey(key);
    return value;
}

void SetRegistryDword(const char16_t* path, const char16_t* name, DWORD value)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, 0, nullptr, &key, nullptr), ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_DWORD, (const BYTE*)&value, sizeof(value));
    RegCloseKey(key);
}

DWORD PhoneStatus() { return RegistryDword(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", u"Status"); }

std::vector<plat::phone::CallRecord> LoggedCalls()
{
    std::vector<plat::phone::CallRecord> calls;
    plat::phone::ListCalls(&calls);
    return calls;
}

// The suite's ring that is sounding, if any.
std::optional<plat::SoundEvent> SuiteRing()
{
    for (const plat::SoundEvent& e : plat::PlayingSounds())
        if (e.category == u"RingToneKuvo") return e;
    return std::nullopt;
}

LONG ContactOid(const char16_t* first)
{
    CPoomContacts* store = CPoomContacts::Instance();
    for (int i = 1; store && i <= store->GetCount(); ++i) {
        IContact* c = store->GetItemAt(i);
        if (!c) continue;
        BSTR name = nullptr;
        LONG oid = -1;
        if (SUCCEEDED(c->get_FirstName(&name)) && name && std::u16string(name) == first) c->get_Oid(&oid);
        SysFreeString(name);
        c->Release();
        if (oid != -1) return oid;
    }
    return -1;
}

// The screen geometry a user taps on, as the screens lay themselves out.
struct Layout {
    int I = 0, s = 0, width = 0, height = 0;
    RECT content{};
    void Read()
    {
        plat::ScreenInfo info;
        plat::GetScreenInfo(&info);
        width = info.width;
        height = info.height;
        I = GetSystemMetrics(SM_CXICON);
        s = GetSystemMetrics(SM_CXSMICON);
        const int m = I > 44 ? 10 : 5;
        content = RECT{m, I / 2 + m + 1, width - m, height - I * 3 / 4 - 1};
    }
    POINT MainMenuRow(int row) const { return POINT{width / 2, I + row * I + I / 2}; }
    POINT AddButton() const
    {
        const int top = content.bottom - GetSystemMetrics(SM_CYICON), bottom = content.bottom - s / 8;
        return POINT{content.left + (content.right - content.left) / 4, (top + bottom) / 2};
    }
    POINT RemoveButton() const
    {
        const int top = content.bottom - GetSystemMetrics(SM_CYICON), bottom = content.bottom - s / 8;
        return POINT{content.right - (content.right - content.left) / 4, (top + bottom) / 2};
    }
    POINT RuleListRow(int row) const { return POINT{width / 2, content.top + row * (I * 3 / 4) + I * 3 / 8}; }
    // The three buttons below Phone Block List and Ringtones, left to right.
    POINT ButtonOfThree(int i) const
    {
        const int a = (content.right - s / 4 - content.left) / 3;
        const int top = content.bottom - GetSystemMetrics(SM_CYICON), bottom = content.bottom - s / 8;
        const int x = i == 0   ? content.left + a / 2
                      : i == 1 ? (content.left + content.right) / 2
                               : content.right - a / 2;
        return POINT{x, (top + bottom) / 2};
    }
    // A digit key of Add Number.
    POINT DigitKey(int digit) const
    {
        const int h = I * 3 / 4, y = content.top + 3 * h + 1, cy = GetSystemMetrics(SM_CYICON);
        const int w = (content.right - 2 * (s / 4) - content.left) / 5;
        const int left = content.left + s / 8 + (digit % 5) * (w + s / 8);
        const int top = digit < 5 ? y + cy + s / 8 : y + 2 * cy + s / 4;
        return POINT{left + w / 2, top + cy / 2};
    }
    // A row of General Options, Add Number and the rule editor.
    POINT OptionRow(int row) const { return POINT{width / 2, content.top + row * (I * 3 / 4) + I * 3 / 8}; }
    POINT KindRow(int row) const { return POINT{width / 2, content.top + row * (I * 5 / 4) + I * 5 / 8}; }
    POINT TimeRow(int row) const { return POINT{width / 2, content.top + row * (I * 3 / 4) + I * 3 / 8}; }
    POINT SoftKey(bool left) const { return POINT{left ? width / 4 : width * 3 / 4, height - I * 3 / 8}; }
};

class DialrulesScenario : public plat::testing::DeviceTest {
protected:
    DialrulesScenario() : DeviceTest({}, plat::testing::DeviceStart::ByTest) {}
    void TearDown() override
    {
        StopDialrules();
        StopDialcore();
        CPoomContacts::Release();
        DeviceTest::TearDown();
    }

    // A fresh phone at 12:34 UTC with the sample contacts (or none), its ring tones, the state
    // values of a new device and the phone stand-in.
    void StartPhone(const char* screen, bool contacts = true)
    {
        ASSERT_NO_FATAL_FAILURE(StartDevice({.screen = screen,
                                             .fixedClock = true,
                                             .sampleContacts = contacts,
                                             .soundDefaults = true,
                                             .stateDefaults = true,
                                             .phone = true}));
        layout_.Read();
    }

    // The Dialrules windows on the screen, the pop-up menu left out.
    int Depth() const
    {
        int n = 0;
        for (const plat::WindowInfo& w : plat::ListWindows())
            if (w.pid == dialrules_ && w.visible && w.class_name != kMenuClass) ++n;
        return n;
    }
    bool DialcoreShown() const
    {
        for (const plat::WindowInfo& w : plat::ListWindows())
            if (w.pid == dialcore_ && w.visible) return true;
        return false;
    }
    HWND FrontDialrulesWindow() const
    {
        for (const plat::WindowInfo& w : plat::ListWindows())
            if (w.pid == dialrules_ && w.visible && w.foreground) return w.hwnd;
        return nullptr;
    }
    bool MenuOpen() const
    {
        for (const plat::WindowInfo& w : plat::ListWindows())
            if (w.pid == dialrules_ && w.visible && w.class_name == kMenuClass) return true;
        return false;
    }
    ::testing::AssertionResult WaitDepth(int depth)
    {
        if (WaitFor([&] { return Depth() == depth; })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << depth << " screens expected, " << Depth() << " shown: " << WindowsShown();
    }

    // The visible windows, front first, for failure messages.
    static std::string WindowsShown()
    {
        std::string out;
        for (const plat::WindowInfo& w : plat::ListWindows())
            if (w.visible)
                out += std::string(w.class_name.begin(), w.class_name.end()) + "/" +
                       std::string(w.title.begin(), w.title.end()) + "(" + std::to_string(w.pid) +
                       (w.foreground ? ",front" : "") + ",z" + std::to_string(w.z) + ",owner" +
                       std::to_string(reinterpret_cast<uintptr_t>(w.owner)) + ",h" +
                       std::to_string(reinterpret_cast<uintptr_t>(w.hwnd)) + ") ";
        return out;
    }

    void StartDialrules()
    {
        dialrules_ = plat::testing::SpawnProgram(DIALRULES_PROGRAM);
        ASSERT_NE(dialrules_, 0);
        ASSERT_TRUE(WaitFor([this] { return Depth() == 1; })) << "Dialrules did not show its main menu";
        Settled();
        std::string error;
        ASSERT_TRUE(plat::phone::EnsurePhoneRunning(&error)) << error;  // see StartDialcore
    }
    // Exit on the main menu ends the program with 0. A tap within a second of a closing pop-up
    // menu is not taken, so Exit is tapped again while the main menu stays.
    void StopDialrules()
    {
        if (!dialrules_) return;
        if (Depth() == 1) {
            int status = -1;
            bool ended = false;
            auto exited = [&] {
                int s = 0;
                if (ended || waitpid(dialrules_, &s, WNOHANG) != dialrules_) return ended;
                status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
                return ended = true;
            };
            for (int i = 0; i < 10 && !exited() && Depth() == 1; ++i) {
                Tap(layout_.SoftKey(true));
                WaitFor([&] { return exited() || Depth() == 0; }, 1500);
            }
            if (!WaitFor(exited)) status = WaitExit(dialrules_, 0);
            EXPECT_EQ(status, 0) << "Exit did not end Dialrules";
        } else {
            ADD_FAILURE() << "Dialrules is not at its main menu";
            kill(dialrules_, SIGTERM);
            WaitExit(dialrules_);
        }
        dialrules_ = 0;
    }

    // Dialcore with the suite ringing but none of its screens, so that Dialrules stays in front.
    void StartDialcore(DWORD options = 8)
    {
        SetRegistryDword(kSuiteKey, u"GeneralOptions", options);
        dialcore_ = plat::testing::SpawnProgram(DIALCORE_PROGRAM);
        ASSERT_NE(dialcore_, 0);
        ASSERT_TRUE(WaitFor([] { return FindWindowW(kDialcoreClass, nullptr) != nullptr; }));
        // The phone stand-in ends after ten seconds without another program's window; a start
        // slowed down by a loaded machine outlasts that.
        std::string error;
        ASSERT_TRUE(plat::phone::EnsurePhoneRunning(&error)) << error;
    }
    void StopDialcore()
    {
        if (!dialcore_) return;
        if (HWND main = FindWindowW(kDialcoreClass, nullptr)) PostMessageW(main, WM_COMMAND, 32771, 0);
        EXPECT_EQ(WaitExit(dialcore_), 0);
        dialcore_ = 0;
    }

    std::vector<uint8_t> Settled() { return plat::testing::SettledScreen(120, nullptr, &width_, &height_); }
    ::testing::AssertionResult ScreenMatches(const std::string& name)
    {
        std::vector<uint8_t> rgb = Settled();
        return plat::testing::MatchesGoldenRgb(width_, height_, rgb, "Dialrules/tests/golden/" + name + ".png");
    }

    void Tap(POINT p) { ASSERT_TRUE(plat::InjectTap(p.x, p.y)); }
    void Key(UINT vk, int times = 1)
    {
        for (int i = 0; i < times; ++i) ASSERT_TRUE(plat::InjectKeyPress(vk));
    }
    // Taps `p` until `done`. A tap within a second of a closing pop-up or screen is not taken:
    // once the device has settled after a tap that changed nothing, that second is passed on
    // the tick clock and the tap made again. A tap is never repeated before the last one was
    // handled, so a slow screen does not take a second tap meant for the one under it.
    void TapUntil(POINT p, const std::function<bool()>& done)
    {
        for (int i = 0; i < 10 && !done(); ++i) {
            Tap(p);
            if (WaitFor(done, 100)) return;
            Settled();
            if (done()) return;
            plat::testing::PassTickGuard(1100);
        }
        ASSERT_TRUE(done()) << "after taps at " << p.x << "," << p.y << " on " << WindowsShown();
    }
    void TapToDepth(POINT p, int depth)
    {
        TapUntil(p, [&] { return Depth() == depth; });
    }
    // Opens a time row's hour chooser and moves `steps` hours on (negative: back) from the hour
    // shown, then chooses.
    void ChooseHour(int row, int steps)
    {
        TapUntil(layout_.TimeRow(row), [this] { return MenuOpen(); });
        Key(steps < 0 ? VK_UP : VK_DOWN, steps < 0 ? -steps : steps);
        Key(VK_RETURN);
        ASSERT_TRUE(WaitFor([this] { return !MenuOpen(); }));
    }

    // From the main menu to Calling Rules.
    void OpenCallingRules()
    {
        TapToDepth(layout_.MainMenuRow(2), 2);
        Settled();
    }
    // In Calling Rules: Add, then a kind's row of Select Calling Rule.
    void AddKind(int row, int depthAfter)
    {
        TapToDepth(layout_.AddButton(), 3);
        Settled();
        TapToDepth(layout_.KindRow(row), depthAfter);
        Settled();
    }
    // Adds "Ringer off: 10 pm - 7 am".
    void AddRingerOff()
    {
        AddKind(ROW_RINGER_OFF, 4);
        ChooseHour(0, -2);  // 12 am back to 10 pm
        ChooseHour(1, 7);   // 12 am on to 7 am
        Key(VK_F1);
        ASSERT_TRUE(WaitDepth(2));
        Settled();
    }
    // Adds a contact rule for the first contact whose last name starts with `letter`, the
    // letter pressed `presses` times.
    void AddContactRule(int row, char16_t letter, int presses)
    {
        AddKind(row, 4);
        for (int i = 0; i < presses; ++i) {
            ASSERT_TRUE(plat::InjectChar(letter));
            Settled();
        }
        Key(VK_F1);
        ASSERT_TRUE(WaitDepth(2));
        Settled();
    }
    // Adds a category rule for the first category.
    void AddCategoryRule(int row)
    {
        AddKind(row, 4);
        Key(VK_F1);
        ASSERT_TRUE(WaitDepth(2));
        Settled();
    }
    // Removes the rule of a row of Calling Rules.
    void RemoveRule(int row)
    {
        const std::string before = RulesFile();
        Tap(layout_.RuleListRow(row));
        Settled();
        TapUntil(layout_.RemoveButton(), [&] { return RulesFile() != before; });
        Settled();
    }
    // Brings the running copy to the front the way the home screen starts it again.
    void BringDialrulesForward()
    {
        pid_t second = plat::testing::SpawnProgram(DIALRULES_PROGRAM);
        ASSERT_NE(second, 0);
        EXPECT_EQ(WaitExit(second), 1) << "a second copy ran";
        Settled();
    }

    // ---- Phone Block List ----
    std::string BlockFile() const { return ReadFile(device_.fs("windows/kuvo_blocklist.dat")); }
    std::string RingtoneFile() const { return ReadFile(device_.fs("windows/kuvo_ringtonerulelist.dat")); }
    void OpenMainEntry(int row)
    {
        TapToDepth(layout_.MainMenuRow(row), 2);
        Settled();
    }
    // In Phone Block List: "+ New", a match mode (0 number, 1 prefix, 2 area code), the digits
    // tapped on the pad, then Ok.
    void OpenAddNumber(int mode, const std::string& digits)
    {
        TapToDepth(layout_.ButtonOfThree(0), 3);
        Settled();
        if (mode != 0) {
            Tap(layout_.OptionRow(mode));
            Settled();
        }
        for (char d : digits) {
            Tap(layout_.DigitKey(d - '0'));
            Settled();
        }
    }
    void AddBlockNumber(int mode, const std::string& digits)
    {
        const std::string before = BlockFile();
        OpenAddNumber(mode, digits);
        Key(VK_F1);
        ASSERT_TRUE(WaitDepth(2));
        ASSERT_TRUE(WaitFor([&] { return BlockFile() != before; })) << "nothing was blocked";
        Settled();
    }
    // "+ Contact" and Ava Brown in the picker (B twice: Bennett, then Brown).
    void AddBlockContact()
    {
        const std::string before = BlockFile();
        TapToDepth(layout_.ButtonOfThree(1), 3);
        Settled();
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(plat::InjectChar(u'b'));
            Settled();
        }
        Key(VK_F1);
        ASSERT_TRUE(WaitDepth(2));
        ASSERT_TRUE(WaitFor([&] { return BlockFile() != before; }));
        Settled();
    }
    // Selects the first row of Phone Block List and removes it.
    void RemoveFirstBlockEntry()
    {
        const std::string before = BlockFile();
        Tap(layout_.RuleListRow(0));
        Settled();
        TapUntil(layout_.ButtonOfThree(2), [&] { return BlockFile() != before; });
        Settled();
    }
    // A row's value chooser of the screen in front, `steps` down from the current choice, chosen.
    void ChooseValue(POINT row, int steps)
    {
        TapUntil(row, [this] { return MenuOpen(); });
        Settled();
        Key(VK_DOWN, steps);
        Key(VK_RETURN);
        ASSERT_TRUE(WaitFor([this] { return !MenuOpen(); }));
        Settled();
    }

    std::string RulesFile() const { return ReadFile(device_.fs("windows/kuvo_calloptionlist.dat")); }

    // A call from `number`: true when Dialcore let it ring (the sound is in *ring), false when
    // it rejected it; the call is ended either way.
    bool Call(const char* number, std::optional<plat::SoundEvent>* ring)
    {
        const size_t before = LoggedCalls().size();
        std::string answer;
        EXPECT_TRUE(plat::phone::PhoneRequest({"incoming", number, "-", "-", "-", "-"}, &answer)) << answer;
        bool rang = false;
        EXPECT_TRUE(WaitFor([&] {
            if (auto r = SuiteRing()) {
                *ring = r;
                rang = true;
                return true;
            }
            return LoggedCalls().size() > before;
        })) << "neither rung nor rejected";
        if (rang) {
            plat::phone::PhoneRequest({"hangup"}, &answer);
            EXPECT_TRUE(WaitFor([] { return PhoneStatus() == 0 && !SuiteRing(); }));
        } else {
            EXPECT_TRUE(LoggedCalls()[0].flags & plat::phone::kCallEnded) << "rejected by END";
        }
        EXPECT_TRUE(WaitFor([&] { return LoggedCalls().size() > before; }));
        // Keys pressed next go to the front window: Dialcore's call screen must be gone and what
        // Dialcore does at a call's end (the END key of a rejection among it) must be done.
        EXPECT_TRUE(WaitFor([&] { return !DialcoreShown(); })) << "call screen still shown: " << WindowsShown();
        for (const plat::WindowInfo& w : plat::ListWindows())
            if (w.pid == dialcore_) {
                EXPECT_TRUE(plat::testing::WaitIdle(w.hwnd)) << "Dialcore is never idle";
            }
        EXPECT_TRUE(plat::testing::ShownWindowsIdle());
        return rang;
    }

    pid_t dialrules_ = 0, dialcore_ = 0;
    Layout layout_;
    int width_ = 0, height_ = 0;
    std::string programs_;
};

class DialrulesScreens : public DialrulesScenario, public ::testing::WithParamInterface<const char*> {};

// The main menu, Calling Rules empty, the rule kinds, the time slot with its hour chooser, the
// contact and category pickers, and the list with one rule of four kinds, all by the user's taps
// and keys, at both resolutions. The file then holds exactly the records of those rules.
TEST_P(DialrulesScreens, CallingRulesOfFourKindsThroughTheScreens)
{
    const std::string screen = GetParam();
    StartPhone(screen.c_str());
    const LONG ava = ContactOid(u"Ava");
    ASSERT_NE(ava, -1);
    StartDialrules();
    EXPECT_TRUE(ScreenMatches(screen + "_main_menu"));

    OpenCallingRules();
    EXPECT_TRUE(ScreenMatches(screen + "_calling_rules_empty"));

    // Ringer off from 10 pm to 7 am, through the time slot and its hour chooser.
    TapToDepth(layout_.AddButton(), 3);
    EXPECT_TRUE(ScreenMatches(screen + "_rule_kinds"));
    TapToDepth(layout_.KindRow(ROW_RINGER_OFF), 4);
    ChooseHour(0, -2);
    TapUntil(layout_.TimeRow(1), [this] { return MenuOpen(); });
    EXPECT_TRUE(ScreenMatches(screen + "_hour_chooser"));
    Key(VK_DOWN, 7);
    Key(VK_RETURN);
    ASSERT_TRUE(WaitFor([this] { return !MenuOpen(); }));
    EXPECT_TRUE(ScreenMatches(screen + "_time_slot"));
    Key(VK_F1);
    ASSERT_TRUE(WaitDepth(2));

    // Ignore during busy appointments: no parameter.
    AddKind(ROW_BUSY, 2);

    // Never Ava Brown: the contact picker, B twice (Bennett, then Brown).
    AddKind(ROW_NEVER_CONTACT, 4);
    EXPECT_TRUE(ScreenMatches(screen + "_contact_picker"));
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(plat::InjectChar(u'b'));
        Settled();
    }
    Key(VK_F1);
    ASSERT_TRUE(WaitDepth(2));

    // Always the first category, Business.
    AddKind(ROW_ALWAYS_CATEGORY, 4);
    EXPECT_TRUE(ScreenMatches(screen + "_category_picker"));
    Key(VK_F1);
    ASSERT_TRUE(WaitDepth(2));
    EXPECT_TRUE(ScreenMatches(screen + "_calling_rules_four"));

    // Each new rule went before the first rule of the next kind, or to the top; the category
    // rule to the end.
    const std::string expected = RuleRecord(CO_AllowContactNever, u"Brown, Ava", uint32_t(ava), 0, 0) +
                                 RuleRecord(CO_PhoneOffBusy, u"", 0, 0, 0) +
                                 RuleRecord(CO_RingerOffTime, u"", 0, 22, 7) +
                                 RuleRecord(CO_AllowCategoryAlways, u"Business", 0, 0, 0);
    EXPECT_TRUE(RulesFile() == expected) << "the file is not the four records";
    EXPECT_EQ(RegistryDword(HKEY_CURRENT_USER, kSuiteKey, u"Dialruleschanged"), 4u);

    Key(VK_F1);  // Back
    ASSERT_TRUE(WaitDepth(1));
}

INSTANTIATE_TEST_SUITE_P(Screens, DialrulesScreens, ::testing::Values("qvga", "vga"));

// Without contacts the contact picker says so; Ok in it makes no rule, and the rule kinds stay
// open.
TEST_P(DialrulesScreens, ContactPickerOfAnEmptyStore)
{
    const std::string screen = GetParam();
    StartPhone(screen.c_str(), false);
    StartDialrules();
    OpenCallingRules();
    AddKind(ROW_ALWAYS_CONTACT, 4);
    EXPECT_TRUE(ScreenMatches(screen + "_contact_picker_empty"));
    Key(VK_F1);
    ASSERT_TRUE(WaitDepth(3));
    Settled();
    Key(VK_F2);
    ASSERT_TRUE(WaitDepth(2));
    EXPECT_EQ(RulesFile(), "");
    Key(VK_F1);
    ASSERT_TRUE(WaitDepth(1));
}

// ---- The main menu ----------------------------------------------------------------------------

// Digit keys open their screens ('2' Calling Rules, the third row); Help starts the help viewer
// with the program's page; a second start brings the running copy forward and ends with 1.
TEST_F(DialrulesScenario, DigitKeysHelpAndASecondStart)
{
    programs_ = device_.dir() + "/programs";
    ASSERT_EQ(0, mkdir(programs_.c_str(), 0755));
    const std::string viewer = programs_ + "/peghelp";
    {
        std::ofstream out(viewer);
        out << "#!/bin/sh\nprintf '%s' \"$1\" > \"$DORVANE_DEVICE/help.log\"\n";
    }
    ASSERT_EQ(0, chmod(viewer.c_str(), 0755));
    ASSERT_TRUE(UseProgramsIn(programs_));
    StartPhone("qvga");
    StartDialrules();
    const std::vector<uint8_t> menu = Settled();

    ASSERT_TRUE(plat::InjectChar(u'2'));
    ASSERT_TRUE(WaitDepth(2));
    Key(VK_F1);
    ASSERT_TRUE(WaitDepth(1));
    EXPECT_EQ(Settled(), menu) << "the menu came back with another row selected";

    // Help: the last row.
    TapUntil(layout_.MainMenuRow(5), [&] { return access((device_.dir() + "/help.log").c_str(), F_OK) == 0; });
    std::string args;
    WaitFor([&] {
        args = ReadFile(device_.dir() + "/help.log");
        return !args.empty();
    });
    EXPECT_EQ(args, "incominghelp.htm");
    EXPECT_EQ(Depth(), 1);

    BringDialrulesForward();
    EXPECT_EQ(Depth(), 1);
}

// ---- What Dialcore does with the rules --------------------------------------------------------

// "Ringer off: 10 pm - 7 am": at 23:00 the call rings unheard, at 08:00 aloud; once the rule is
// removed, 23:00 rings aloud again.
TEST_F(DialrulesScenario, RingerOffWindowSilencesTheRingUntilRemoved)
{
    StartPhone("qvga");
    StartDialcore();
    StartDialrules();
    OpenCallingRules();
    AddRingerOff();
    ASSERT_EQ(RulesFile(), RuleRecord(CO_RingerOffTime, u"", 0, 22, 7));

    std::optional<plat::SoundEvent> ring;
    ASSERT_TRUE(plat::testing::SetUtcClock(23, 0, 0));
    EXPECT_TRUE(WaitFor([&] { return Call(kAvaNumber, &ring) && !ring->audible; }, 30000))
        << "rang aloud in the ringer-off window";
    ASSERT_TRUE(plat::testing::SetUtcClock(8, 0, 0));
    ASSERT_TRUE(Call(kAvaNumber, &ring));
    EXPECT_TRUE(ring->audible) << "silent outside the window";

    ASSERT_TRUE(plat::testing::SetUtcClock(23, 0, 0));
    BringDialrulesForward();
    RemoveRule(0);
    EXPECT_EQ(RulesFile(), "");
    ASSERT_TRUE(WaitFor([&] { return Call(kAvaNumber, &ring) && ring->audible; }, 30000))
        << "still silent after the rule was removed";
    Key(VK_F1);
    ASSERT_TRUE(WaitDepth(1));
}

// "Never: Brown, Ava" rejects Ava's next call and no one else's; removing it lets her ring.
TEST_F(DialrulesScenario, NeverContactRejectsHerCallsUntilRemoved)
{
    StartPhone("qvga");
    StartDialcore();
    std::optional<plat::SoundEvent> ring;
    ASSERT_TRUE(Call(kAvaNumber, &ring));
    StartDialrules();
    OpenCallingRules();
    AddContactRule(ROW_NEVER_CONTACT, u'b', 2);
    ASSERT_EQ(RulesFile(), RuleRecord(CO_AllowContactNever, u"Brown, Ava", uint32_t(ContactOid(u"Ava")), 0, 0));

    EXPECT_TRUE(WaitFor([&] { return !Call(kAvaNumber, &ring); }, 30000)) << "Ava still rings";
    EXPECT_TRUE(Call(kLiamNumber, &ring)) << "another contact was rejected";

    BringDialrulesForward();
    RemoveRule(0);
    EXPECT_TRUE(WaitFor([&] { return Call(kAvaNumber, &ring); }, 30000)) << "Ava is still rejected";
    Key(VK_F1);
    ASSERT_TRUE(WaitDepth(1));
}

// While the calendar is busy, "Ignore during busy appointments" rejects every caller;
// "Always: Business" lets Liam (Business) ring, not Ava (Personal), also inside a ringer-off
// window. Removing the category rule rejects Liam again.
TEST_F(DialrulesScenario, AlwaysCategoryLetsAMemberRingDuringABusyAppointment)
{
    StartPhone("qvga");
    SetRegistryDword(u"System\\State\\Appointments\\Current", u"Busy Status", 2);
    StartDialcore();
    StartDialrules();
    OpenCallingRules();
    AddKind(ROW_BUSY, 2);
    Settled();
    std::optional<plat::SoundEvent> ring;
    EXPECT_TRUE(WaitFor([&] { return !Call(kLiamNumber, &ring); }, 30000)) << "Liam rings while busy";

    AddCategoryRule(ROW_ALWAYS_CATEGORY);
    ASSERT_EQ(RulesFile(),
              RuleRecord(CO_PhoneOffBusy, u"", 0, 0, 0) + RuleRecord(CO_AllowCategoryAlways, u"Business", 0, 0, 0));
    EXPECT_TRUE(WaitFor([&] { return Call(kLiamNumber, &ring); }, 30000)) << "the member is still rejected";
    EXPECT_TRUE(ring->audible);
    EXPECT_FALSE(Call(kAvaNumber, &ring)) << "a Personal contact rang";

    // A ringer-off window goes first; the busy rule after it ignores the call (which also drops
    // the ringer-off), and the category rule at the end lets the member ring: aloud.
    BringDialrulesForward();
    AddRingerOff();
    ASSERT_EQ(RulesFile(), RuleRecord(CO_RingerOffTime, u"", 0, 22, 7) + RuleRecord(CO_PhoneOffBusy, u"", 0, 0, 0) +
                               RuleRecord(CO_AllowCategoryAlways, u"Business", 0, 0, 0));
    ASSERT_TRUE(plat::testing::SetUtcClock(23, 30, 0));
    EXPECT_TRUE(Call(kLiamNumber, &ring)) << "the member was rejected in the ringer-off window";
    EXPECT_TRUE(ring->audible);
    EXPECT_FALSE(Call(kAvaNumber, &ring)) << "a Personal contact rang";

    BringDialrulesForward();
    RemoveRule(2);  // Ignore, Ringer off, Always: Business
    EXPECT_TRUE(WaitFor([&] { return !Call(kLiamNumber, &ring); }, 30000)) << "Liam still rings";
    Key(VK_F1);
    ASSERT_TRUE(WaitDepth(1));
}

// ---- Phone Block List -------------------------------------------------------------------------

// One block-list record written by hand: kind, 256 UTF-16LE characters of text, object id.
std::string BlockRecord(uint32_t kind, const std::u16string& text, uint32_t oid)
{
    std::string r = RuleRecord(kind, text, oid, 0, 0);
    return r.substr(0, 4 + 512 + 4);
}

// The records of a block-list file as "kind text oid" lines, for failure messages.
std::string BlockRecordsText(const std::string& file)
{
    std::string out;
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(file[at + i])) << (8 * i);
        return v;
    };
    for (size_t at = 0; at + 520 <= file.size(); at += 520) {
        out += std::to_string(u32(at)) + " ";
        for (size_t i = 0; i < 256 && file[at + 4 + 2 * i]; ++i) out.push_back(file[at + 4 + 2 * i]);
        out += " " + std::to_string(u32(at + 516)) + "\n";
    }
    return out + std::to_string(file.size() % 520) + " bytes over";
}

// The block list empty and with four entries, and Add Number with a twelfth digit refused, at
// both resolutions; the file then holds exactly the four records, in the order they were added.
TEST_P(DialrulesScreens, BlockListThroughTheScreens)
{
    const std::string screen = GetParam();
    StartPhone(screen.c_str());
    const LONG ava = ContactOid(u"Ava");
    ASSERT_NE(ava, -1);
    StartDialrules();
    OpenMainEntry(1);
    EXPECT_TRUE(ScreenMatches(screen + "_block_list_empty"));

    OpenAddNumber(0, "130355501009");  // the twelfth digit is refused
    EXPECT_TRUE(ScreenMatches(screen + "_add_number"));
    Key(VK_F1);
    ASSERT_TRUE(WaitDepth(2));
    AddBlockNumber(1, "1212");
    AddBlockNumber(2, "718");
    AddBlockContact();
    EXPECT_TRUE(ScreenMatches(screen + "_block_list_four"));

    // The file keeps the list sorted by text; the contact added last stays last.
    const std::string expected = BlockRecord(2, u"#'s beginning with: +1 (212", 0) +
                                 BlockRecord(3, u"#'s with area code: (718)", 0) +
                                 BlockRecord(1, u"+1 (303) 555-0100", 0) + BlockRecord(0, u"Brown, Ava", uint32_t(ava));
    EXPECT_TRUE(BlockFile() == expected) << BlockRecordsText(BlockFile()) << "\nexpected\n"
                                         << BlockRecordsText(expected);
    Key(VK_F1);
    ASSERT_TRUE(WaitDepth(1));
}

// Ok on digits that make no pattern of their mode ("1" as the start of numbers, two digits of an
// area code, a whole number of eight digits) blocks nobody and leaves the pad open as typed.
TEST_F(DialrulesScenario, AddNumberRefusesPatternsThatBlockTooMuch)
{
    StartPhone("qvga");
    StartDialrules();
    OpenMainEntry(1);
    const struct {
        int mode;
        const char* digits;
    } cases[] = {{1, "1"}, {1, ""}, {2, "12"}, {2, "71"}, {0, "30355501"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("mode ") + std::to_string(c.mode) + " digits " + c.digits);
        OpenAddNumber(c.mode, c.digits);
        Key(VK_F1);
        Settled();
        EXPECT_EQ(Depth(), 3) << "Ok closed the pad";
        Key(VK_F2);  // Cancel
        ASSERT_TRUE(WaitDepth(2));
        Settled();
    }
    EXPECT_EQ(BlockFile(), "");
    Key(VK_F1);
    ASSERT_TRUE(WaitDepth(1));
}

// A number, a prefix, an area code and a contact blocked through the screens: Dialcore rejects
// each next call from them (no ring, no screen) and lets another caller ring; once they are
// removed, they ring again.
TEST_F(DialrulesScenario, BlockedCallersAreRejectedUntilRemoved)
{
    StartPhone("qvga");
    StartDialcore();
    StartDialrules();
    OpenMainEntry(1);
    AddBlockNumber(0, "3035550100");
    AddBlockNumber(1, "1212");
    AddBlockNumber(2, "718");
    AddBlockContact();

    const char* const blocked[] = {"(303) 555-0100", "+1 (212) 555-0199", "+1 (718) 555-0123", kAvaNumber};
    std::optional<plat::SoundEvent> ring;
    for (const char* number : blocked) {
        EXPECT_TRUE(WaitFor([&] { return !Call(number, &ring); }, 30000)) << number << " still rings";
        EXPECT_FALSE(DialcoreShown());
    }
    EXPECT_TRUE(Call(kLiamNumber, &ring)) << "a caller who is not blocked was rejected";

    for (int i = 0; i < 4; ++i) RemoveFirstBlockEntry();
    EXPECT_EQ(BlockFile(), "");
    for (const char* number : blocked)
        EXPECT_TRUE(WaitFor([&] { return Call(number, &ring); }, 30000)) << number << " is still rejected";
    Key(VK_F1);
    ASSERT_TRUE(WaitDepth(1));
}

// ---- General Options --------------------------------------------------------------------------

// Without "GeneralOptions" every option shows Yes, as Dialcore reads it; "Silent 3 hours" shows
// its end time. Both resolutions.
TEST_P(DialrulesScreens, GeneralOptionsAndTheSilenceEndTime)
{
    const std::string screen = GetParam();
    StartPhone(screen.c_str());
    StartDialrules();
    OpenMainEntry(0);
    EXPECT_TRUE(ScreenMatches(screen + "_general_options"));
    TapUntil(layout_.OptionRow(4), [this] { return MenuOpen(); });
    EXPECT_TRUE(ScreenMatches(screen + "_profile_chooser"));
    Key(VK_DOWN, 4);  // Normal on to Silent 3 hours
    Key(VK_RETURN);
    ASSERT_TRUE(WaitFor([this] { return !MenuOpen(); }));
    EXPECT_TRUE(ScreenMatches(screen + "_general_options_silent"));
    EXPECT_EQ(RegistryDword(HKEY_CURRENT_USER, kSuiteKey, u"PhoneProfile"), 7u);
    EXPECT_EQ(RegistryDword(HKEY_CURRENT_USER, kSuiteKey, u"GeneralOptions"), 15u)
        << "a profile choice changed the options";
    Key(VK_F1);
    ASSERT_TRUE(WaitDepth(1));
}

// "Show incoming call screen: No": the next call rings with no Dialcore screen (with Yes it
// showed one).
TEST_F(DialrulesScenario, IncomingScreenOffRingsWithoutAScreen)
{
    StartPhone("qvga");
    StartDialcore(GO_SHOW_INCOMING_SCREEN | GO_RINGTONE_HANDLING);
    // Whether a call from Liam, once it rings and Dialcore is idle, shows a Dialcore screen.
    auto ringShowsScreen = [&] {
        std::string answer;
        EXPECT_TRUE(plat::phone::PhoneRequest({"incoming", kLiamNumber, "-", "-", "-", "-"}, &answer)) << answer;
        EXPECT_TRUE(WaitFor([] { return SuiteRing().has_value(); })) << "no ring";
        for (const plat::WindowInfo& w : plat::ListWindows()) {
            if (w.pid == dialcore_) {
                EXPECT_TRUE(plat::testing::WaitIdle(w.hwnd));
            }
        }
        const bool shown = DialcoreShown();
        plat::phone::PhoneRequest({"hangup"}, &answer);
        EXPECT_TRUE(WaitFor([] { return PhoneStatus() == 0 && !SuiteRing(); }));
        EXPECT_TRUE(WaitFor([&] { return !DialcoreShown(); }));
        EXPECT_TRUE(plat::testing::ShownWindowsIdle());
        return shown;
    };
    ASSERT_TRUE(ringShowsScreen()) << "no incoming-call screen with the option on";

    StartDialrules();
    OpenMainEntry(0);
    ChooseValue(layout_.OptionRow(0), 1);  // Yes on to No
    ASSERT_EQ(RegistryDword(HKEY_CURRENT_USER, kSuiteKey, u"GeneralOptions"), DWORD(GO_RINGTONE_HANDLING));
    EXPECT_TRUE(WaitFor([&] { return !ringShowsScreen(); }, 30000)) << "Dialcore still shows its screen";
    BringDialrulesForward();
    Key(VK_F1);
    ASSERT_TRUE(WaitDepth(1));
}

// "Silent 3 hours" at 12:34: the next call rings unheard; once the device clock passes the end
// time, aloud.
TEST_F(DialrulesScenario, SilentThreeHoursEndsAtItsEndTime)
{
    StartPhone("qvga");
    StartDialcore();
    StartDialrules();
    OpenMainEntry(0);
    ChooseValue(layout_.OptionRow(4), 4);
    ASSERT_EQ(RegistryDword(HKEY_CURRENT_USER, kSuiteKey, u"PhoneProfile"), 7u);
    std::optional<plat::SoundEvent> ring;
    EXPECT_TRUE(WaitFor([&] { return Call(kLiamNumber, &ring) && !ring->audible; }, 30000))
        << "rang aloud during the silence";
    ASSERT_TRUE(plat::testing::SetUtcClock(15, 40, 0));
    EXPECT_TRUE(WaitFor([&] { return Call(kLiamNumber, &ring) && ring->audible; }, 30000))
        << "still silent after the end time";
    Key(VK_F1);
    ASSERT_TRUE(WaitDepth(1));
}

// ---- Ringtones --------------------------------------------------------------------------------

// The Ringtones list holds the default rule (the phone's ring tone) before any rule was added;
// Add opens an empty rule editor; Ok on it keeps it open (no rule, no ring type), Cancel adds
// nothing. Both resolutions.
TEST_P(DialrulesScreens, RingtonesDefaultRuleAndAnEmptyEditor)
{
    const std::string screen = GetParam();
    StartPhone(screen.c_str());
    SetRegistryDword(kSuiteKey, u"GeneralOptions", 15);
    StartDialrules();
    OpenMainEntry(3);
    EXPECT_TRUE(ScreenMatches(screen + "_ringtones_default"));
    const std::string before = RingtoneFile();
    TapToDepth(layout_.ButtonOfThree(0), 3);
    EXPECT_TRUE(ScreenMatches(screen + "_add_ringtone_empty"));
    Key(VK_F1);
    Settled();
    EXPECT_EQ(Depth(), 3) << "Ok took an incomplete rule";
    Key(VK_F2);
    ASSERT_TRUE(WaitDepth(2));
    EXPECT_EQ(RingtoneFile(), before);
    Key(VK_F1);
    ASSERT_TRUE(WaitDepth(1));
}

// A ringtone rule for Ava Brown made through the editor's three choosers one after another (the
// rule with the contact picker, the ring type, the ringtone): her next call rings that sound,
// Liam's still the phone's own.
TEST_F(DialrulesScenario, ContactRingtoneRuleThroughTheChoosersRingsItsSound)
{
    StartPhone("qvga");
    StartDialcore();
    std::optional<plat::SoundEvent> ring;
    ASSERT_TRUE(Call(kLiamNumber, &ring)) << "Liam was rejected";
    const std::u16string phoneRing = ring->sound;

    // The ringtone chooser lists the ring sounds that are files or "None", in this order.
    SNDFILEINFO* sounds = nullptr;
    int count = 0;
    ASSERT_TRUE(SUCCEEDED(SndGetSoundFileList(SND_EVENT_RINGTONELINE1, SND_LOCATION_ALL, &sounds, &count)) && sounds);
    std::vector<SNDFILEINFO> listed;
    for (int i = 0; i < count; ++i)
        if ((sounds[i].sstType == SND_SOUNDTYPE_FILE || sounds[i].sstType == SND_SOUNDTYPE_NONE) &&
            sounds[i].szDisplayName[0] && sounds[i].szPathName[0])
            listed.push_back(sounds[i]);
    LocalFree(sounds);
    int pick = -1;
    for (size_t i = 0; i < listed.size() && pick < 0; ++i)
        if (listed[i].sstType == SND_SOUNDTYPE_FILE && std::u16string(listed[i].szPathName) != phoneRing) pick = int(i);
    ASSERT_GE(pick, 0) << "no ring sound other than the phone's";

    StartDialrules();
    OpenMainEntry(3);
    const std::string before = RingtoneFile();
    TapToDepth(layout_.ButtonOfThree(0), 3);
    // Rule: "Contacts..." (one down from "Categories..."), then Ava Brown in the picker.
    ChooseValue(layout_.OptionRow(0), 1);
    ASSERT_TRUE(WaitDepth(4)) << "no contact picker";
    Settled();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(plat::InjectChar(u'b'));
        Settled();
    }
    Key(VK_F1);
    ASSERT_TRUE(WaitDepth(3));
    Settled();
    ChooseValue(layout_.OptionRow(1), 0);     // Ring type: "Ring", the first
    ChooseValue(layout_.OptionRow(2), pick);  // Ringtone
    Key(VK_F1);
    ASSERT_TRUE(WaitDepth(2)) << "Ok did not take the rule";
    ASSERT_TRUE(WaitFor([&] { return RingtoneFile() != before; })) << "no rule was written";

    EXPECT_TRUE(WaitFor([&] { return Call(kAvaNumber, &ring) && ring->sound == listed[pick].szPathName; }, 30000))
        << "Ava's call rang "
        << std::string(ring ? ring->sound.begin() : phoneRing.begin(), ring ? ring->sound.end() : phoneRing.end());
    EXPECT_TRUE(ring->audible);
    ASSERT_TRUE(Call(kLiamNumber, &ring));
    EXPECT_EQ(ring->sound, phoneRing) << "the rule changed another contact's ring";
    Key(VK_F1);
    ASSERT_TRUE(WaitDepth(1));
}

// With the ringtone handling off, Add first offers "Handle Ringtones": No leaves every option as it
// was, Yes adds only the handling; the editor opens after the answer either way.
TEST_F(DialrulesScenario, AddOffersRingtoneHandlingAndYesSwitchesOnlyItOn)
{
    StartPhone("qvga");
    SetRegistryDword(kSuiteKey, u"GeneralOptions", GO_DEFAULT & ~DWORD(GO_RINGTONE_HANDLING));
    const DWORD before = RegistryDword(HKEY_CURRENT_USER, kSuiteKey, u"GeneralOptions");
    ASSERT_EQ(before & GO_RINGTONE_HANDLING, 0u);
    StartDialrules();
    OpenMainEntry(3);
    for (const UINT answer : {UINT(VK_F2), UINT(VK_F1)}) {
        SCOPED_TRACE(answer == VK_F1 ? "Yes" : "No");
        TapToDepth(layout_.ButtonOfThree(0), 3);  // the offer over Ringtones
        Settled();
        const HWND offer = FrontDialrulesWindow();
        Key(answer);
        // The offer gives way to the editor: three screens again, the editor's Cancel leaves two.
        ASSERT_TRUE(WaitFor([&] {
            const HWND front = FrontDialrulesWindow();
            return front && front != offer && Depth() == 3;
        })) << "no editor after the offer: "
            << WindowsShown();
        EXPECT_EQ(RegistryDword(HKEY_CURRENT_USER, kSuiteKey, u"GeneralOptions"),
                  answer == VK_F1 ? (before | GO_RINGTONE_HANDLING) : before);
        Settled();
        Key(VK_F2);
        ASSERT_TRUE(WaitDepth(2));
        Settled();
    }
    // With the handling on, Add goes straight to the editor.
    TapToDepth(layout_.ButtonOfThree(0), 3);
    Settled();
    Key(VK_F2);
    ASSERT_TRUE(WaitDepth(2));
    EXPECT_EQ(RegistryDword(HKEY_CURRENT_USER, kSuiteKey, u"GeneralOptions"), before | GO_RINGTONE_HANDLING);
    Key(VK_F1);
    ASSERT_TRUE(WaitDepth(1));
}

// ---- Today Screen Options ---------------------------------------------------------------------

// Whether a visible window of `cls` stands, of Dialrules' process (`own`) or of another.
bool WindowShown(const char16_t* cls, pid_t dialrules, bool own, std::u16string* title = nullptr)
{
    for (const plat::WindowInfo& w : plat::ListWindows())
        if (w.visible && w.class_name == cls && (w.pid == dialrules) == own) {
            if (title) *title = w.title;
            return true;
        }
    return false;
}

// Whether the front window is one of `cls`: keys go there.
bool WindowInFront(const char16_t* cls)
{
    for (const plat::WindowInfo& w : plat::ListWindows())
        if (w.visible && w.foreground && w.class_name == cls) return true;
    return false;
}

// The full-screen state that Dialrules' front-most window last asked for: it gives the taskbar
// back when it starts another screen, and hides it again once it is active.
DWORD FrontFullScreenState(pid_t dialrules)
{
    const plat::WindowInfo* front = nullptr;
    const std::vector<plat::WindowInfo> windows = plat::ListWindows();
    for (const plat::WindowInfo& w : windows)
        if (w.visible && w.pid == dialrules && (!front || w.z < front->z)) front = &w;
    return front ? front->fullscreen : 0;
}

// The first row starts the device's settings program at the Today settings; the second opens the
// Today plug-in's options over the screen. Cancel in each comes back to the screen unchanged.
// A row's tap is repeated only until Dialrules took it, so that no screen is started twice.
TEST_P(DialrulesScreens, TodayOptionsOpenTheSettingsAndThePluginOptions)
{
    const std::string screen = GetParam();
    StartPhone(screen.c_str());
    StartDialrules();
    OpenMainEntry(4);
    EXPECT_TRUE(ScreenMatches(screen + "_today_options"));
    const int h = layout_.I * 5 / 4;
    const DWORD items = RegistryDword(HKEY_CURRENT_USER, u"SOFTWARE\\Quillmark\\Dorvane\\Today", u"Items");
    auto started = [&](const char16_t* cls, bool own) {
        return WindowShown(cls, dialrules_, own) || (FrontFullScreenState(dialrules_) & SHFS_SHOWTASKBAR) != 0;
    };
    auto activeAgain = [&] { return (FrontFullScreenState(dialrules_) & SHFS_HIDETASKBAR) != 0; };
    ASSERT_TRUE(WaitFor(activeAgain)) << WindowsShown();

    std::u16string title;
    TapUntil(POINT{layout_.width / 2, layout_.content.top + h / 2},
             [&] { return started(u"TodaySettingsWindow", false); });
    ASSERT_TRUE(WaitFor([] { return WindowInFront(u"TodaySettingsWindow"); })) << WindowsShown();
    EXPECT_TRUE(WindowShown(u"TodaySettingsWindow", dialrules_, false, &title));
    EXPECT_EQ(title, u"Today") << "the settings program did not open the Today settings";
    Settled();
    Key(VK_F2);
    ASSERT_TRUE(WaitFor([&] { return !WindowShown(u"TodaySettingsWindow", dialrules_, false); })) << WindowsShown();
    ASSERT_TRUE(WaitDepth(2));
    ASSERT_TRUE(WaitFor(activeAgain)) << WindowsShown();
    Settled();

    TapUntil(POINT{layout_.width / 2, layout_.content.top + h + h / 2},
             [&] { return started(u"DorvaneTodayOptions", true); });
    ASSERT_TRUE(WaitFor([] { return WindowInFront(u"DorvaneTodayOptions"); })) << WindowsShown();
    Settled();
    Key(VK_F2);
    ASSERT_TRUE(WaitFor([&] { return !WindowShown(u"DorvaneTodayOptions", dialrules_, true); })) << WindowsShown();
    ASSERT_TRUE(WaitDepth(2));
    EXPECT_EQ(RegistryDword(HKEY_CURRENT_USER, u"SOFTWARE\\Quillmark\\Dorvane\\Today", u"Items"), items)
        << "Cancel changed the plug-in's options";
    Key(VK_F1);
    ASSERT_TRUE(WaitDepth(1));
}

}  // namespace
