// The Favorites tab on a simulated phone: the device server in this process, Contacts, Dialcore
// and the phone stand-in as programs of their own, the sample contacts in the store. The user's
// taps, drags and keys go through the server; what Contacts stores is read from the registry,
// what it shows from the screen and what it starts from the phone.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include <soundfile.h>

#include "ContactsScenario.h"
#include "FavoriteRecord.h"
#include "FavoriteValues.h"
#include "PoomContacts.h"
#include "RingtoneRuleList.h"
#include "golden.h"
#include "pim_device.h"
#include "plat/device.h"
#include "plat/phone_standin.h"
#include "plat/server.h"
#include "plat/sound.h"
#include "plat/state.h"
#include "program_scenario.h"
#include "registry_values.h"
#include "temp_device.h"
#include "test_contacts.h"

namespace {

using contactstest::FavoriteBytes;
using contactstest::FavoriteName;

using plat::testing::RegistryData;
using plat::testing::WaitExit;
using plat::testing::WaitFor;

using contactstest::kMainClass;
const char16_t kSuiteKey[] = u"SOFTWARE\\Quillmark\\Dorvane";

// The favourite of a sample contact: how the picker reaches it (the first letter of the last
// name, pressed once) and its numbers.
struct Sample {
    const char16_t* first;
    char16_t letter;
    const char* mobile;
};
const Sample kAnderson{u"Mia", u'a', "+1 (604) 555-0153"};
const Sample kDavis{u"Ethan", u'd', "+1 (312) 555-0119"};
const Sample kJackson{u"Charlotte", u'j', "+1 (720) 555-0162"};
const Sample kKing{u"Evelyn", u'k', "+1 (202) 555-0136"};
const Sample kYoung{u"Alexander", u'y', "+1 (214) 555-0103"};
const Sample kHarris{u"Amelia", u'h', "+1 (650) 555-0125"};

LONG OidOf(const Sample& s) { return plat::testing::ContactOidByFirstName(s.first); }

std::optional<plat::SoundEvent> SuiteRing()
{
    for (const plat::SoundEvent& e : plat::PlayingSounds())
        if (e.category == u"RingToneKuvo") return e;
    return std::nullopt;
}

class FavoritesScenario : public contactstest::ScenarioTest {
protected:
    void StartPhone(const char* screen = "qvga")
    {
        StartDevice(screen);
        std::string error;
        ASSERT_TRUE(plat::pim::SeedSampleContacts(&error)) << error;
        ASSERT_TRUE(plat::InstallSoundDefaults(&error)) << error;
    }
    void StartContacts()
    {
        main_ = plat::testing::SpawnProgram(CONTACTS_PROGRAM, {"-f"});
        ASSERT_NE(0, main_);
        ASSERT_TRUE(WaitFor([&] { return ScreensOfContacts() == 1 && MainInFront(); })) << "Contacts did not start";
        Settled();
        // The layout the program uses on this screen (see the grid's geometry).
        strip_ = RECT{0, 0, 240, 38};
    }
    // The main window shown with no other shown window above it.
    static bool MainInFront() { return plat::testing::FrontShown(kMainClass); }
    // Contacts' visible windows: the main window and the screens over it.
    int ScreensOfContacts()
    {
        int n = 0;
        for (const plat::WindowInfo& w : plat::ListWindows())
            if (w.pid == main_ && w.visible && w.class_name != u"ClassMenu") ++n;
        return n;
    }
    bool MenuOpen() { return !plat::testing::ShownWindowsOf(main_, u"ClassMenu").empty(); }
    void Settled() { contactstest::ScenarioTest::Settled(150); }
    void Key(UINT vk, int times = 1)
    {
        for (int i = 0; i < times; ++i) ASSERT_TRUE(plat::InjectKeyPress(vk));
    }
    // Cell (c, r) of the 4 x 4 grid at picture size 4 (tiles 55 pixels at a pitch of 59).
    static POINT Cell(int c, int r) { return POINT{4 + c * 59 + 27, 42 + r * 59 + 27}; }
    void Tap(POINT p) { ASSERT_TRUE(plat::InjectTap(p.x, p.y)); }
    void Drag(POINT from, POINT to)
    {
        ASSERT_TRUE(plat::InjectPen(plat::PenAction::Down, from.x, from.y));
        for (int i = 1; i <= 8; ++i)
            ASSERT_TRUE(plat::InjectPen(plat::PenAction::Move, from.x + (to.x - from.x) * i / 8,
                                        from.y + (to.y - from.y) * i / 8));
        ASSERT_TRUE(plat::InjectPen(plat::PenAction::Up, to.x, to.y));
        Settled();
    }
    size_t Stored(int set) { return plat::testing::RegistryValues(FavoriteSetKey(set)).size(); }
    // A tap on the empty cell opens the picker; the letter picks the contact, Ok adds it.
    void AddByPicker(int set, POINT cell, const Sample& s)
    {
        const size_t before = Stored(set);
        Tap(cell);
        ASSERT_TRUE(WaitFor([&] { return ScreensOfContacts() == 2; })) << "no contact picker";
        Settled();
        ASSERT_TRUE(plat::InjectChar(s.letter));
        Settled();
        Key(VK_F1);
        ASSERT_TRUE(WaitFor([&] { return ScreensOfContacts() == 1; })) << "the picker stayed";
        ASSERT_TRUE(WaitFor([&] { return Stored(set) == before + 1; })) << "nothing was stored";
        Settled();
        // A tap within a second of a closing screen is not taken.
        plat::testing::PassTickGuard(1100);
    }
    void SwitchTo(int set)
    {
        Tap(POINT{set == FAVSET_BUSINESS ? strip_.right - 15 : strip_.left + 15, strip_.bottom / 2});
        Settled();
    }
    std::string PhoneStatus()
    {
        std::string answer;
        plat::phone::PhoneRequest({"status"}, &answer);
        return answer;
    }

    RECT strip_{0, 0, 0, 0};
};

// Four favourites in Personal and two in Business by taps on empty cells and the picker; a drag
// swaps two tiles, and the registry holds exactly the records built by hand, also after a
// restart; the strip switches the sets; smart arrange packs them.
TEST_F(FavoritesScenario, AddDragSwitchAndRestartKeepTheSetsAsStored)
{
    StartPhone();
    StartContacts();
    const Sample personal[] = {kAnderson, kDavis, kJackson, kKing};
    for (int i = 0; i < 4; ++i) AddByPicker(FAVSET_PERSONAL, Cell(i, 0), personal[i]);
    SwitchTo(FAVSET_BUSINESS);
    AddByPicker(FAVSET_BUSINESS, Cell(1, 1), kYoung);
    AddByPicker(FAVSET_BUSINESS, Cell(0, 2), kHarris);
    SwitchTo(FAVSET_PERSONAL);

    // Anderson (0, 0) dragged onto King (3, 0): they change places.
    Drag(Cell(0, 0), Cell(3, 0));
    const LONG a = OidOf(kAnderson), d = OidOf(kDavis), j = OidOf(kJackson), k = OidOf(kKing);
    const LONG y = OidOf(kYoung), h = OidOf(kHarris);
    ASSERT_GT(a, 0);
    plat::testing::RegistrySnapshot personalExpected, businessExpected;
    personalExpected[FavoriteName(a)] = {REG_BINARY, FavoriteBytes(a, 3, 0).bytes};
    personalExpected[FavoriteName(d)] = {REG_BINARY, FavoriteBytes(d, 1, 0).bytes};
    personalExpected[FavoriteName(j)] = {REG_BINARY, FavoriteBytes(j, 2, 0).bytes};
    personalExpected[FavoriteName(k)] = {REG_BINARY, FavoriteBytes(k, 0, 0).bytes};
    businessExpected[FavoriteName(y)] = {REG_BINARY, FavoriteBytes(y, 1, 1).bytes};
    businessExpected[FavoriteName(h)] = {REG_BINARY, FavoriteBytes(h, 0, 2).bytes};
    EXPECT_TRUE(WaitFor([&] { return plat::testing::RegistryValues(FAVORITES_PERSONAL_KEY) == personalExpected; }));
    EXPECT_EQ(businessExpected, plat::testing::RegistryValues(FAVORITES_BUSINESS_KEY));

    // A restart shows the same sets; its exit saves them unchanged.
    QuitContacts();
    StartContacts();
    QuitContacts();
    EXPECT_EQ(personalExpected, plat::testing::RegistryValues(FAVORITES_PERSONAL_KEY));
    EXPECT_EQ(businessExpected, plat::testing::RegistryValues(FAVORITES_BUSINESS_KEY));

    // Smart arrange (a command of the program's own) packs Business into the first cells in
    // the order stored; the exit saves it so.
    StartContacts();
    SwitchTo(FAVSET_BUSINESS);
    HWND w = FindWindowW(kMainClass, nullptr);
    ASSERT_NE(nullptr, w);
    PostMessageW(w, WM_COMMAND, 32763, 0);
    Settled();
    QuitContacts();
    businessExpected[FavoriteName(y)] = {REG_BINARY, FavoriteBytes(y, 0, 0).bytes};
    businessExpected[FavoriteName(h)] = {REG_BINARY, FavoriteBytes(h, 1, 0).bytes};
    EXPECT_EQ(businessExpected, plat::testing::RegistryValues(FAVORITES_BUSINESS_KEY));
    EXPECT_EQ(personalExpected, plat::testing::RegistryValues(FAVORITES_PERSONAL_KEY));
}

// The dial commands call the cursor tile's number through the phone; a tile without that
// number calls nothing.
TEST_F(FavoritesScenario, DialCommandsCallTheTilesNumberAndNothingWithoutOne)
{
    StartPhone();
    const LONG mia = OidOf(kAnderson);
    ASSERT_GT(mia, 0);
    ASSERT_TRUE(
        plat::testing::SetRegistryData(FAVORITES_PERSONAL_KEY, FavoriteName(mia).c_str(), FavoriteBytes(mia, 0, 0)));
    std::string error;
    ASSERT_TRUE(plat::phone::EnsurePhoneRunning(&error)) << error;
    StartContacts();
    // The cursor to the top-left tile by keys: up puts it on the bottom row, up again climbs.
    Key(VK_UP, 4);
    Settled();
    HWND w = FindWindowW(kMainClass, nullptr);
    ASSERT_NE(nullptr, w);
    // Mia has no home number: nothing is called.
    PostMessageW(w, WM_COMMAND, 32768, 0);
    Settled();
    EXPECT_EQ(std::string::npos, PhoneStatus().find("outgoing")) << PhoneStatus();
    PostMessageW(w, WM_COMMAND, 32769, 0);
    EXPECT_TRUE(WaitFor([&] { return PhoneStatus().find(std::string("outgoing")) != std::string::npos; }))
        << PhoneStatus();
    EXPECT_NE(std::string::npos, PhoneStatus().find(kAnderson.mobile)) << PhoneStatus();
    std::string answer;
    plat::phone::PhoneRequest({"hangup"}, &answer);
}

// A tap on a tile opens its contact's page; Back returns to the grid.
TEST_F(FavoritesScenario, TappingATileOpensItsContactsPage)
{
    StartPhone();
    const LONG mia = OidOf(kAnderson);
    ASSERT_GT(mia, 0);
    ASSERT_TRUE(
        plat::testing::SetRegistryData(FAVORITES_PERSONAL_KEY, FavoriteName(mia).c_str(), FavoriteBytes(mia, 1, 0)));
    StartContacts();
    Tap(Cell(1, 0));
    ASSERT_TRUE(WaitFor([&] { return ScreensOfContacts() == 2; })) << "no contact page";
    EXPECT_TRUE(plat::testing::SettledScreenMatches("Contacts/tests/golden/fav_opened_tile_qvga.png"));
    Key(VK_F1);
    EXPECT_TRUE(WaitFor([&] { return ScreensOfContacts() == 1 && MainInFront(); }));
}

class RingtonePageScenario : public FavoritesScenario, public ::testing::WithParamInterface<const char*> {};

// "Set contact ringtone" from the menu of a tile, a ringtone chosen by keys and Ok: the rule
// file gets the contact's rule, and Dialcore rings that sound at the contact's next call.
TEST_P(RingtonePageScenario, ARingtoneChosenOnTheRingtonePageRingsTheContactsNextCall)
{
    StartPhone(GetParam());
    const LONG mia = OidOf(kAnderson);
    ASSERT_GT(mia, 0);
    ASSERT_TRUE(
        plat::testing::SetRegistryData(FAVORITES_PERSONAL_KEY, FavoriteName(mia).c_str(), FavoriteBytes(mia, 0, 0)));
    {
        // The suite's rule file with its default rule, as Dialrules leaves it.
        CRingtoneRuleList rules;
        rules.Load();
        ASSERT_TRUE(rules.Save(false));
        CPoomContacts::Release();
    }
    // The page lists "- No Ringtone -" and then the usable ring sounds in this order.
    SNDFILEINFO* sounds = nullptr;
    int count = 0;
    ASSERT_TRUE(SUCCEEDED(SndGetSoundFileList(SND_EVENT_RINGTONELINE1, SND_LOCATION_ALL, &sounds, &count)) && sounds);
    std::vector<SNDFILEINFO> listed;
    for (int i = 0; i < count; ++i)
        if ((sounds[i].sstType == SND_SOUNDTYPE_FILE || sounds[i].sstType == SND_SOUNDTYPE_NONE) &&
            sounds[i].szDisplayName[0] && sounds[i].szPathName[0] && std::u16string(sounds[i].szPathName) != u"*none*")
            listed.push_back(sounds[i]);
    LocalFree(sounds);
    ASSERT_GE(listed.size(), 2u);
    const int pick = 1;  // the second sound, row 2 of the page
    ASSERT_EQ(SND_SOUNDTYPE_FILE, int(listed[pick].sstType));

    // Dialcore handles the ringtones.
    ASSERT_TRUE(plat::testing::SetRegistryDword(kSuiteKey, u"GeneralOptions", 8));
    StartDialcore();
    StartContacts();
    ASSERT_FALSE(HasFailure());
    Key(VK_UP, 4);
    Settled();
    // The soft-key menu: the view's items first, "Set contact ringtone" the third.
    Key(VK_F1);
    ASSERT_TRUE(WaitFor([&] { return MenuOpen(); }));
    Settled();
    Key(VK_DOWN, 2);
    Key(VK_RETURN);
    ASSERT_TRUE(WaitFor([&] { return ScreensOfContacts() == 2 && !MenuOpen(); })) << "no ringtone page";
    Settled();
    EXPECT_TRUE(plat::testing::SettledScreenMatches(std::string("Contacts/tests/golden/fav_ringtone_page_") +
                                                    GetParam() + ".png"));
    // The page starts on the contact's current ringtone (none); down to the pick, Ok.
    Key(VK_DOWN, pick + 1);
    Settled();
    Key(VK_F1);
    ASSERT_TRUE(WaitFor([&] { return ScreensOfContacts() == 1; })) << "Ok did not close the page";

    std::string answer;
    ASSERT_TRUE(plat::phone::EnsurePhoneRunning(&answer)) << answer;
    ASSERT_TRUE(plat::phone::PhoneRequest({"incoming", kAnderson.mobile, "-", "-", "-", "-"}, &answer)) << answer;
    std::optional<plat::SoundEvent> ring;
    EXPECT_TRUE(WaitFor([&] { return (ring = SuiteRing()).has_value(); })) << "no ring";
    ASSERT_TRUE(ring.has_value());
    EXPECT_EQ(std::u16string(listed[pick].szPathName), ring->sound);
    plat::phone::PhoneRequest({"hangup"}, &answer);
    EXPECT_TRUE(WaitFor([] { return !SuiteRing(); }));

    // Exactly one contact rule for Mia, ringing and vibrating, with the chosen sound.
    CRingtoneRuleList rules;
    rules.Load();
    int found = 0;
    for (int i = 0; i < rules.GetCount(); ++i)
        if (RingtoneRule* r = rules.GetAt(i); r->kind == RINGRULE_CONTACT && LONG(r->oid) == mia) {
            ++found;
            EXPECT_EQ(DWORD(RING_VIBRATE_AND_RING), r->ring_type);
            EXPECT_EQ(std::u16string(listed[pick].szPathName), std::u16string(r->sound.szPathName));
        }
    EXPECT_EQ(1, found);
    CPoomContacts::Release();
}

INSTANTIATE_TEST_SUITE_P(Screens, RingtonePageScenario, ::testing::Values("qvga", "vga"));

}  // namespace
