// Contacts comes to rest after everything a user or another program does: the device server in
// this process, Contacts as a program of its own with the sample contacts and a few favourites,
// the user's taps, drags, keys and tab switches injected through the server and contacts added
// and deleted through the store from this process. After every step the screen must settle
// (no paint, message or animation timer of any process pending), as the device tool's `wait`
// sees it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <windows.h>

#include "ContactsScenario.h"
#include "FavoriteRecord.h"
#include "FavoriteValues.h"
#include "PoomContacts.h"
#include "device_tool.h"
#include "pim_device.h"
#include "plat/device.h"
#include "plat/server.h"
#include "program_scenario.h"
#include "registry_values.h"
#include "test_contacts.h"

namespace {

using contactstest::FavoriteBytes;
using contactstest::FavoriteName;
using contactstest::kMainClass;
using plat::testing::WaitFor;

// Far longer than any animation of the program; a screen still busy then never settles.
constexpr int kSettleLimitMs = 15000;

// QVGA portrait: the views above a 40-pixel tab bar of four 60-pixel tabs.
constexpr int kViewBottom = 280;
POINT TabCentre(int tab) { return POINT{30 + 60 * tab, 300}; }
// Cell (c, r) of the favourites' 4 x 4 grid.
POINT Cell(int c, int r) { return POINT{4 + c * 59 + 27, 42 + r * 59 + 27}; }

// Deletes a contact through this process's store session, as another program would.
void DeleteContact(LONG oid)
{
    CPoomContacts* store = CPoomContacts::Instance();
    ASSERT_NE(nullptr, store);
    IContact* c = store->GetItemByOid(oid);
    if (!c) return;  // gone already
    EXPECT_EQ(S_OK, c->Delete());
    c->Release();
}

class SettleScenario : public contactstest::ScenarioTest {
protected:
    void StartPhone()
    {
        StartDevice();
        std::string error;
        ASSERT_TRUE(plat::pim::SeedSampleContacts(&error)) << error;
    }
    // Sample contacts as favourites at the cells given.
    void Favorite(const char16_t* first, int column, int row)
    {
        const LONG oid = plat::testing::ContactOidByFirstName(first);
        ASSERT_GT(oid, 0) << "no such sample contact";
        ASSERT_TRUE(plat::testing::SetRegistryData(FAVORITES_PERSONAL_KEY, FavoriteName(oid).c_str(),
                                                   FavoriteBytes(oid, column, row)));
    }
    // Contacts on its favourites, in front (the contact list never shown); the camera shows its
    // screen.
    void StartContacts()
    {
        main_ = plat::testing::SpawnProgram(CONTACTS_PROGRAM, {"-f"}, {"DORVANE_CAMERA_ANSWER=screen"});
        ASSERT_NE(0, main_);
        ASSERT_TRUE(WaitFor([] { return plat::testing::FrontShown(kMainClass); })) << "Contacts did not start";
        ASSERT_TRUE(SettlesNow("the start"));
    }
    // The screen settles within the limit; the busy processes are named when it does not.
    ::testing::AssertionResult SettlesNow(const std::string& after)
    {
        std::vector<int> busy;
        if (plat::WaitScreenSettled(kSettleLimitMs, &busy)) return ::testing::AssertionSuccess();
        std::ostringstream text;
        text << "the screen did not settle within " << kSettleLimitMs << " ms after " << after << "; busy:";
        for (int pid : busy) text << ' ' << pid << (pid == main_ ? " (Contacts)" : "");
        return ::testing::AssertionFailure() << text.str();
    }
    bool CameraShown() { return !plat::testing::ShownWindowsOf(main_, u"CameraWindow").empty(); }
    bool MenuOpen() { return !plat::testing::ShownWindowsOf(main_, u"ClassMenu").empty(); }
    static void Key(UINT vk, int times = 1)
    {
        for (int i = 0; i < times; ++i) ASSERT_TRUE(plat::InjectKeyPress(vk));
    }
};

// The favourite's own menu, "Take picture of contact" on the camera; the contact deleted by
// another program while the camera shows; Capture. The picture cannot be stored, and the
// program still comes to rest, its tile gone, though the contact list was never shown.
TEST_F(SettleScenario, CaptureAfterTheContactWasDeletedUnderTheCameraSettles)
{
    StartPhone();
    Favorite(u"Sophia", 0, 0);
    Favorite(u"Ethan", 1, 0);
    const LONG sophia = plat::testing::ContactOidByFirstName(u"Sophia");
    StartContacts();
    ASSERT_FALSE(HasFailure());
    const std::vector<uint8_t> before = Settled();
    Key(VK_UP, 4);  // the cursor onto the top-left tile
    ASSERT_TRUE(SettlesNow("the cursor keys"));
    Key(VK_F1);
    ASSERT_TRUE(WaitFor([&] { return MenuOpen(); })) << "no menu";
    ASSERT_TRUE(SettlesNow("the menu opened"));
    Settled();
    Key(VK_DOWN, 3);  // Remove, Set picture, Set ringtone, Take picture
    Key(VK_RETURN);
    ASSERT_TRUE(WaitFor([&] { return CameraShown(); })) << "no camera";
    ASSERT_TRUE(SettlesNow("the camera opened"));
    plat::testing::ProgramResult deleted =
        plat::testing::RunDeviceTool(device_.dir(), {"contacts", "delete", std::to_string(sophia)});
    ASSERT_EQ(0, deleted.code) << deleted.out;
    ASSERT_TRUE(SettlesNow("the deletion under the camera"));
    Key(VK_RETURN);  // Capture
    ASSERT_TRUE(WaitFor([&] { return !CameraShown(); })) << "the camera stayed";
    ASSERT_TRUE(SettlesNow("Capture"));
    // Once more after the screen has stayed the same over several looks, time for any timer of
    // the program to come round.
    const std::vector<uint8_t> after = Settled();
    EXPECT_TRUE(SettlesNow("the screen stayed the same"));
    // Sophia's tile went from the grid.
    ASSERT_EQ(before.size(), after.size());
    auto cellDiffers = [&](POINT centre) {
        for (int y = centre.y - 20; y < centre.y + 20; ++y)
            for (int x = centre.x - 20; x < centre.x + 20; ++x)
                for (int c = 0; c < 3; ++c) {
                    const size_t i = (size_t(y) * width_ + x) * 3 + c;
                    if (before[i] != after[i]) return true;
                }
        return false;
    };
    EXPECT_TRUE(cellDiffers(Cell(0, 0))) << "the deleted contact's tile is still shown";
    EXPECT_FALSE(cellDiffers(Cell(2, 2))) << "an empty cell changed";
}

// A seeded sequence of random user steps and store changes; the screen settles after each. The
// seed is logged; DORVANE_SETTLE_SEED runs one other seed.
class RandomSteps : public contactstest::ScenarioFixture<::testing::WithParamInterface<unsigned>> {};

struct StepRunner {
    std::mt19937 random;
    std::vector<LONG> oids;  // contacts that may be deleted
    std::vector<std::string> log;
    int added = 0;

    int Below(int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); }
};

TEST_P(RandomSteps, EveryStepSettles)
{
    unsigned seed = GetParam();
    if (const char* chosen = getenv("DORVANE_SETTLE_SEED")) seed = unsigned(strtoul(chosen, nullptr, 10));
    std::printf("settle seed %u\n", seed);
    SCOPED_TRACE("seed " + std::to_string(seed));

    StartDevice();
    std::string error;
    ASSERT_TRUE(plat::pim::SeedSampleContacts(&error)) << error;
    StepRunner run{std::mt19937(seed), {}, {}, 0};
    const char16_t* favourites[] = {u"Mia", u"Ethan", u"Charlotte", u"Evelyn"};
    for (int i = 0; i < 4; ++i) {
        const LONG oid = plat::testing::ContactOidByFirstName(favourites[i]);
        ASSERT_GT(oid, 0);
        ASSERT_TRUE(plat::testing::SetRegistryData(FAVORITES_PERSONAL_KEY, FavoriteName(oid).c_str(),
                                                   FavoriteBytes(oid, i % 2, i / 2)));
        run.oids.push_back(oid);
    }
    for (const char16_t* first : {u"Ava", u"Oliver", u"Liam", u"Noah"}) {
        const LONG oid = plat::testing::ContactOidByFirstName(first);
        if (oid > 0) run.oids.push_back(oid);
    }
    main_ = plat::testing::SpawnProgram(CONTACTS_PROGRAM, {"-f"});
    ASSERT_NE(0, main_);
    ASSERT_TRUE(WaitFor([] { return plat::testing::FrontShown(kMainClass); })) << "Contacts did not start";
    plat::testing::ContactMaker maker;

    auto screensOverMain = [&] {
        size_t n = 0;
        for (const plat::WindowInfo& w : plat::ListWindows())
            if (w.pid == main_ && w.visible && w.class_name != kMainClass) ++n;
        return n;
    };
    auto settles = [&]() -> ::testing::AssertionResult {
        std::vector<int> busy;
        if (plat::WaitScreenSettled(kSettleLimitMs, &busy)) return ::testing::AssertionSuccess();
        std::ostringstream text;
        text << "seed " << seed << ": not settled within " << kSettleLimitMs << " ms after the steps:";
        for (const std::string& s : run.log) text << "\n  " << s;
        text << "\nbusy:";
        for (int pid : busy) text << ' ' << pid << (pid == main_ ? " (Contacts)" : "");
        return ::testing::AssertionFailure() << text.str();
    };
    ASSERT_TRUE(settles());

    constexpr int kSteps = 30;
    for (int step = 0; step < kSteps; ++step) {
        std::ostringstream what;
        if (screensOverMain() > 0) {
            // A page, picker or menu over the main window: its left soft key (Back, Ok, close).
            what << "left soft key over a screen";
            ASSERT_TRUE(plat::InjectKeyPress(VK_F1));
            // A tap within a second of a closing screen is not taken: the tick clock passes it.
            plat::testing::PassTickGuard(1100);
        } else {
            switch (run.Below(7)) {
            case 0: {
                const int x = run.Below(240), y = run.Below(kViewBottom);
                what << "tap " << x << "," << y;
                ASSERT_TRUE(plat::InjectTap(x, y));
                break;
            }
            case 1:
            case 2: {
                // A flick or a slow drag, along the view or across it.
                const int x0 = run.Below(240), y0 = run.Below(kViewBottom);
                const int x1 = run.Below(240), y1 = run.Below(kViewBottom), moves = 2 + run.Below(8);
                what << "drag " << x0 << "," << y0 << " to " << x1 << "," << y1 << " in " << moves;
                ASSERT_TRUE(plat::InjectPen(plat::PenAction::Down, x0, y0));
                for (int i = 1; i <= moves; ++i)
                    ASSERT_TRUE(
                        plat::InjectPen(plat::PenAction::Move, x0 + (x1 - x0) * i / moves, y0 + (y1 - y0) * i / moves));
                ASSERT_TRUE(plat::InjectPen(plat::PenAction::Up, x1, y1));
                break;
            }
            case 3: {
                const UINT keys[] = {VK_UP, VK_DOWN, VK_LEFT, VK_RIGHT, 'B', 'M', 'S'};
                const UINT key = keys[run.Below(7)];
                what << "key " << key;
                if (key >= 'A' && key <= 'Z')
                    ASSERT_TRUE(plat::InjectChar(char16_t(key)));
                else
                    ASSERT_TRUE(plat::InjectKeyPress(key));
                break;
            }
            case 4: {
                const int tab = run.Below(3);
                what << "tab " << tab;
                const POINT p = TabCentre(tab);
                ASSERT_TRUE(plat::InjectTap(p.x, p.y));
                break;
            }
            case 5: {
                const std::u16string first = u"Zed" + std::u16string(1, char16_t(u'a' + run.added % 26));
                const LONG oid = maker.Add(first, u"Settle", u"");
                ASSERT_GT(oid, 0);
                ++run.added;
                run.oids.push_back(oid);
                what << "contact " << oid << " added";
                break;
            }
            default: {
                if (run.oids.empty()) {
                    what << "nothing to delete";
                    break;
                }
                const int i = run.Below(int(run.oids.size()));
                const LONG oid = run.oids[size_t(i)];
                run.oids.erase(run.oids.begin() + i);
                DeleteContact(oid);
                what << "contact " << oid << " deleted";
                break;
            }
            }
        }
        run.log.push_back(std::to_string(step) + ": " + what.str());
        ASSERT_TRUE(settles());
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomSteps, ::testing::Values(11u, 2027u, 90125u));

}  // namespace
