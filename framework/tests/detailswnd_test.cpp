// The details screen base through a small demonstration screen: the header with a contact's
// picture over the shared list at both resolutions, the empty screen, layout, the soft keys,
// list and menu choices as commands, the pen guard after the menu, and the contact card.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../../Dialrules/DialrulesSkin.h"
#include "DetailsDemoIds.h"
#include "modal_steps.h"
#include "QorColorScheme.h"
#include "QorDetailsWnd.h"
#include "QorDraw.h"
#include "QorPopupMenu.h"
#include "QorSkinPainter.h"
#include "QorStrings.h"
#include "QorUtils.h"
#include "SkinDemo.h"
#include "skin_screen_test.h"
#include "SkinTestIds.h"
#include "plat/device.h"
#include "plat/server.h"
#include "geometry.h"

namespace {

using modalsteps::StepUntil;

// The demonstration's pictures: Dialcore's header art and, as Contacts has, a scheme-mapped back
// arrow (the Dialrules row arrow).
constexpr QorDetailsImageIds kDemoImages = {IDG_DEMO_HEADER,
                                            IDG_DEMO_HEADER_HI,
                                            IDG_DEMO_MASK,
                                            IDG_DEMO_MASK_HI,
                                            IDG_DEMO_BORDER,
                                            IDG_DEMO_BORDER_HI,
                                            IDG_DEMO_PICTURE,
                                            IDG_DEMO_PICTURE_HI,
                                            147,
                                            1};

// The contacts a program hands its details screens: the first with a picture wider than the
// square (its middle shows), the second without one.
class FakeContacts : public IQorDetailsContacts {
public:
    static constexpr LONG kAva = 0x10001, kBen = 0x10002;

    bool ReadContact(int index, int side, QorDetailsContact* out) override
    {
        if (index != 1 && index != 2) return false;
        out->oid = index == 1 ? kAva : kBen;
        const std::u16string name = index == 1 ? u"Ava Brooks" : u"Ben Carter";
        std::copy(name.begin(), name.end(), out->name);
        out->name[name.size()] = 0;
        out->picture = nullptr;
        if (index == 1) {
            // Thirds of red, green and blue across a picture one and a half squares wide.
            const int w = side * 3 / 2;
            auto* picture = new CQorBitmap();
            HDC screen = GetDC(nullptr);
            picture->CreateSized(screen, w, side, FALSE, TRUE, FALSE, 0);
            ReleaseDC(nullptr, screen);
            picture->FillRect(RECT{0, 0, w / 3, side}, RGB(255, 0, 0));
            picture->FillRect(RECT{w / 3, 0, 2 * w / 3, side}, RGB(0, 255, 0));
            picture->FillRect(RECT{2 * w / 3, 0, w, side}, RGB(0, 0, 255));
            out->picture = picture;
        }
        return true;
    }
    bool HasContact(LONG oid) override { return oid == kAva || oid == kBen; }
    void ShowContactCard(LONG oid) override
    {
        shown.push_back(oid);
        if (onShow) onShow();
    }

    std::vector<LONG> shown;
    std::function<void()> onShow;  // while the card shows
};

enum : UINT {
    kMenuCall = 701,
    kMenuText = 702,
    kMenuDelete = 703
};

// A details screen with `rows` text rows, a second line, and a menu on its right soft key.
class CDetailsDemoWnd : public CQorDetailsWnd {
public:
    int rows = 0;
    std::vector<UINT32> listChoices;  // user values of the rows chosen
    std::vector<UINT> menuChoices;    // user values of the menu entries chosen
    int rightActions = 0;
    std::vector<int> activations;  // WM_ACTIVATE states received
    // Each tap the screen was given and has handled: the tick count before it handled the pen
    // going down and after it handled the pen going up.
    std::vector<std::pair<DWORD, DWORD>> taps;

    void BuildList() override
    {
        CQorScrollList& list = QorDetailsList();
        list.Initialize(m_hwnd, m_hwnd, GetModule(), QOR_LIST_SHOWSELECTION, FALSE);
        list.SetColors(RGB(255, 255, 255), RGB(255, 255, 255), GetSchemeColor());
        list.SetSelectionImage(GetSchemeImageId(146));
        for (int n = 1; n <= rows; ++n) {
            const std::u16string text = u"Detail " + std::u16string(1, char16_t(u'0' + n % 10));
            list.AddItem(text.c_str(), IDC_DETAILS_LIST_CHOICE, 0, UINT32(n), FALSE);
        }
        list.LoadImages(m_hwnd, GetModule());
        list.SetSelection(0, TRUE);
    }
    void DrawSubtitle(CQorBitmap* buffer, int left, int top, int right, int bottom) override
    {
        RECT r{left, top, right, bottom};
        QorDrawShadowText(buffer->GetDC(), u"Mobile 425-555-0100", &r, DT_NOPREFIX | DT_VCENTER, m_secondFont,
                          RGB(255, 255, 255), RGB(0, 0, 0), TRANSPARENT);
    }
    void OnItemAction1(int index, QorListItem* item) override { listChoices.push_back(item->userValue); }
    void OnItemAction2(int index, QorListItem* item) override { menuChoices.push_back(item->userValue); }
    void OnRightAction() override
    {
        ++rightActions;
        CQorPopupMenu* menu = SharedMenu();
        if (!menu) return;
        menu->Initialize(m_hwnd, nullptr, GetModule(), 0, FALSE);
        menu->SetColors(RGB(255, 255, 255), RGB(255, 255, 255), GetSchemeColor());
        menu->SetSelectionImage(GetSchemeImageId(146));
        menu->SetFrameImage(IsHighRes() ? IDG_MENU_FRAME_HI : IDG_MENU_FRAME);
        menu->AddItem(u"Call", IDC_DETAILS_MENU_CHOICE, 0, kMenuCall, FALSE);
        menu->AddItem(u"Send text", IDC_DETAILS_MENU_CHOICE, 0, kMenuText, FALSE);
        menu->AddItem(u"Delete", IDC_DETAILS_MENU_CHOICE, 0, kMenuDelete, FALSE);
        menu->LoadImages(m_hwnd, GetModule());
        const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
        menu->Show(m_hwnd, GetModule(), QOR_LIST_SHOWSELECTION, W / 2, H / 2, W / 2 - W / 24, H / 2 - H / 12, W * 3 / 4,
                   H - H / 24, W / 2, H / 24, QOR_MENU_FIT_BOTTOM);
    }
    LRESULT OnActivate(HWND hwnd, WPARAM wParam, LPARAM lParam) override
    {
        activations.push_back(int(LOWORD(wParam)));
        return CQorDetailsWnd::OnActivate(hwnd, wParam, lParam);
    }
    LRESULT OnLButtonDown(HWND hwnd, const Position* pos) override
    {
        downTick_ = GetTickCount();
        return CQorDetailsWnd::OnLButtonDown(hwnd, pos);
    }
    LRESULT OnLButtonUp(HWND hwnd, const Position* pos) override
    {
        const LRESULT r = CQorDetailsWnd::OnLButtonUp(hwnd, pos);
        taps.emplace_back(downTick_, GetTickCount());
        return r;
    }

private:
    DWORD downTick_ = 0;
};

class DetailsWndTest : public skinscreen::SkinScreenTest {
protected:
    void SetUp() override
    {
        QorSetSkinProgram(&DialrulesSkin);
        QorSetDetailsImages(&kDemoImages);
        QorSetDetailsContacts(&contacts_);
    }
    void TearDown() override
    {
        below_.reset();
        menu_.reset();
        QorDetailsReleaseShared();
        QorScrollListReleaseShared();
        QorSetDetailsContacts(nullptr);
        QorSetDetailsImages(nullptr);
        QorSetSkinProgram(nullptr);
        SkinScreenTest::TearDown();
    }
    // A device with the program's painter and a screen below the details.
    void Start(const char* screen)
    {
        below_.reset();
        menu_.reset();
        QorDetailsReleaseShared();
        QorScrollListReleaseShared();
        StartDevice(screen);
        painter_.Reset();
        buffer_.Destroy();
        ASSERT_EQ(S_OK, painter_.SetWindow(GetDesktopWindow(), module_));
        ASSERT_EQ(S_OK, painter_.Build());
        below_ = std::make_unique<CSkinDemoWnd>(u"Below");
        below_->closeOnKeys = 0;
        ASSERT_EQ(1, below_->SetSkin(&buffer_, &painter_, 1, 1));
        ASSERT_EQ(1, below_->Create(u"Below", nullptr, module_, u"DetailsBelowClass", 0, 0, 100, 100, 0, WS_VISIBLE));
        Pump();
        menu_ = std::make_unique<CQorPopupMenu>();
        CQorDetailsWnd::LoadSharedImages(below_->GetHwnd(), module_, &buffer_, menu_.get());
    }
    // The 1-based index of the contact with (or without) a picture.
    static int ContactIndex(bool withPicture) { return withPicture ? 1 : 2; }
    // Runs the screen modally over the screen below; once it is shown and painted, `steps` run
    // one per timer tick of the screen below; the last one closes the screen.
    INT_PTR Run(CDetailsDemoWnd& demo, std::vector<modalsteps::Step> steps)
    {
        steps.insert(steps.begin(), modalsteps::StepShown([&] { return demo.GetHwnd(); }));
        modalsteps::StepRunner runner(std::move(steps), [&] { demo.CloseScreen(99); });
        below_->onTimer = [&] { runner.Tick(); };
        EXPECT_EQ(1, demo.SetSkin(&buffer_, &painter_, 1, 1));
        SetTimer(below_->GetHwnd(), 5, 80, nullptr);
        const INT_PTR result = demo.ShowModal(below_->GetHwnd(), module_, 0);
        KillTimer(below_->GetHwnd(), 5);
        below_->onTimer = nullptr;
        EXPECT_TRUE(runner.AllRan());
        return result;
    }
    static POINT Centre(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    // The centre of row `index` of the shared list on the screen.
    static POINT RowPoint(int index)
    {
        CQorScrollList& list = QorDetailsList();
        return POINT{(list.m_rcItems.left + list.m_rcItems.right) / 2,
                     list.m_rcItems.top + list.GetItemTop(list.GetItem(index)) - list.GetOffset() +
                         list.GetItem(index)->height / 2};
    }

    std::unique_ptr<CSkinDemoWnd> below_;
    std::unique_ptr<CQorPopupMenu> menu_;
    CQorSkinPainter painter_;
    CQorBitmap buffer_;
    FakeContacts contacts_;
};

}  // namespace

TEST_F(DetailsWndTest, ContactHeaderOverTheListAtBothResolutions)
{
    struct Case {
        const char* screen;
        RECT header, picture, list;
    } cases[] = {
        {"qvga", {6, 23, 234, 83}, {12, 29, 60, 77}, {6, 87, 234, 291}},
        {"vga", {12, 45, 468, 165}, {24, 57, 120, 153}, {12, 173, 468, 583}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        Start(c.screen);
        CDetailsDemoWnd demo;
        demo.rows = 6;
        demo.SetContactIndex(ContactIndex(true));
        ASSERT_GT(demo.ContactIndex(), 0);
        bool shot = false;
        const INT_PTR result =
            Run(demo, {[&] {
                           EXPECT_EQ(c.header, demo.HeaderRect());
                           EXPECT_EQ(c.picture, demo.PictureRect());
                           EXPECT_EQ(c.list, QorDetailsList().m_rcList);
                           const int P = GetSystemMetrics(SM_CXICON) * 3 / 2;
                           EXPECT_EQ(P, demo.HeaderPicture().Width());
                           EXPECT_EQ(P, demo.HeaderPicture().Height());
                           EXPECT_EQ(FakeContacts::kAva, demo.ContactOid());
                           EXPECT_EQ(6, QorDetailsList().GetCount());
                           EXPECT_TRUE(ScreenMatchesGolden(std::string("framework/tests/golden/details_contact_") +
                                                           c.screen + ".png"));
                           shot = true;
                       },
                       [] { plat::InjectKeyPress(VK_F1); }});
        EXPECT_TRUE(shot);
        EXPECT_EQ(1, result);  // "Back"
        // Closing empties the shared list and frees the header picture.
        EXPECT_EQ(0, QorDetailsList().GetCount());
        EXPECT_TRUE(demo.HeaderPicture().IsEmpty());
        EXPECT_EQ(nullptr, demo.GetHwnd());
    }
}

TEST_F(DetailsWndTest, WithoutContactOrRowsTheFallbacksShow)
{
    Start("qvga");
    std::vector<uint8_t> unknown, named;
    for (const WCHAR* name : {static_cast<const WCHAR*>(nullptr), u"Front desk"}) {
        CDetailsDemoWnd demo;
        demo.SetNameText(name);
        // An index past the folder's end finds no contact either.
        demo.SetContactIndex(name ? 10000 : -1);
        Run(demo, {[&] {
                       EXPECT_TRUE(demo.HeaderPicture().IsEmpty());
                       EXPECT_EQ(0, demo.ContactOid());
                       int w = 0, h = 0;
                       (name ? named : unknown) = Screen(&w, &h);
                       if (!name) {
                           EXPECT_TRUE(ScreenMatchesGolden("framework/tests/golden/details_empty_qvga.png"));
                       }
                   },
                   [] { plat::InjectTap(40, 310); }});  // the left half of the soft-key bar
    }
    // Only the name line differs: the default picture and "No entries found" are the same.
    ASSERT_EQ(unknown.size(), named.size());
    ASSERT_FALSE(unknown.empty());
    const int W = 240;
    int differing = 0, outsideName = 0;
    for (size_t i = 0; i < unknown.size(); i += 3) {
        if (unknown[i] == named[i] && unknown[i + 1] == named[i + 1] && unknown[i + 2] == named[i + 2]) continue;
        ++differing;
        const int x = int(i / 3) % W, y = int(i / 3) / W;
        if (!(x >= 66 && x < 232 && y >= 23 && y < 45)) ++outsideName;
    }
    EXPECT_GT(differing, 0);
    EXPECT_EQ(0, outsideName);
}

TEST_F(DetailsWndTest, NoLayoutAtTheTemplateSize)
{
    Start("qvga");
    CDetailsDemoWnd demo;
    ASSERT_EQ(1, demo.SetSkin(&buffer_, &painter_, 1, 1));
    // window_ is 10 x 10: not the full screen.
    EXPECT_EQ(0, demo.OnSize(window_, 0, MAKELPARAM(10, 10)));
    EXPECT_EQ((RECT{0, 0, 0, 0}), demo.HeaderRect());
    EXPECT_EQ((RECT{0, 0, 0, 0}), demo.PictureRect());
}

TEST_F(DetailsWndTest, ListChoicesByKeysAndPenArriveAsCommands)
{
    Start("qvga");
    CDetailsDemoWnd demo;
    demo.rows = 4;
    const INT_PTR result = Run(
        demo, {[] { plat::InjectKeyPress(VK_DOWN); }, [] { plat::InjectKeyPress(VK_RETURN); },  // the action key: IDOK
               StepUntil([&] { return demo.listChoices.size() == 1; }),
               [] {
                   const POINT p = RowPoint(3);
                   plat::InjectTap(p.x, p.y);
               },
               StepUntil([&] { return demo.listChoices.size() == 2; }), [&] { EXPECT_EQ(0, demo.rightActions); },
               [] { plat::InjectKeyPress(VK_F1); }});
    EXPECT_EQ(1, result);
    EXPECT_EQ((std::vector<UINT32>{2, 4}), demo.listChoices);
    EXPECT_TRUE(demo.menuChoices.empty());
}

TEST_F(DetailsWndTest, MenuChoicesArriveAndTheClosingTapIsNotARowChoice)
{
    for (bool byKey : {true, false}) {
        SCOPED_TRACE(byKey ? "soft key" : "soft-key half");
        Start("qvga");
        CDetailsDemoWnd demo;
        demo.rows = 4;
        POINT entry{};
        const INT_PTR result = Run(
            demo, {[&] {
                       if (byKey)
                           plat::InjectKeyPress(VK_F2);
                       else
                           plat::InjectTap(200, 310);
                   },
                   // Open, then shown, painted and in front over a repainted owner.
                   StepUntil([&] { return menu_->IsOpen(FALSE) == 1; }),
                   modalsteps::StepShown([&] { return menu_->GetHwnd(); }),
                   StepUntil([&] { return plat::testing::Painted(demo.GetHwnd()); }),
                   [&] {
                       ASSERT_EQ(1, menu_->IsOpen(FALSE));
                       EXPECT_EQ(1, demo.rightActions);
                       if (!byKey) {
                           EXPECT_TRUE(ScreenMatchesGolden("framework/tests/golden/details_menu_qvga.png"));
                       }
                       RECT wr;
                       GetWindowRect(menu_->GetHwnd(), &wr);
                       int y = menu_->m_rcItems.top;
                       for (int i = 0; i < 1; ++i) y += menu_->GetItem(i)->height;
                       entry = POINT{wr.left + menu_->m_rcItems.left + 20, wr.top + y + menu_->GetItem(1)->height / 2};
                       plat::InjectTap(entry.x, entry.y);
                   },
                   StepUntil([&] { return !demo.menuChoices.empty(); }),
                   [&] {
                       EXPECT_EQ(0, menu_->IsOpen(FALSE));
                       EXPECT_EQ((std::vector<UINT>{kMenuText}), demo.menuChoices);
                       // Within a second of the menu closing a tap on a row does nothing.
                       const POINT p = RowPoint(2);
                       plat::InjectTap(p.x, p.y);
                   },
                   [&] {
                       EXPECT_TRUE(demo.listChoices.empty());
                       EXPECT_EQ(0, QorDetailsList().GetSelection());
                       plat::InjectKeyPress(VK_F1);
                   }});
        EXPECT_EQ(1, result);
        // Closing empties the menu's entries too.
        EXPECT_EQ(0, menu_->GetCount());
        EXPECT_EQ(0, QorDetailsList().GetCount());
    }
}

// The guard after the menu closes holds on the screen it was opened over for exactly its
// second of the tick clock, and a page that shows after the menu closed over another window
// takes its first tap. The tick clock runs on while a tap is on its way, and a busy machine may
// hand a tap over late: a tap is judged by the ticks at which the screen handled it, and one
// handled across the end of the second, telling nothing, is made again.
TEST_F(DetailsWndTest, TheMenuGuardHoldsItsSecondOnlyOnTheScreenUnderIt)
{
    Start("qvga");
    {
        CDetailsDemoWnd demo;
        demo.rows = 4;
        DWORD closed = 0;
        // A tap on the third row `ms` after the close.
        const auto tapAfter = [&](DWORD ms) {
            plat::testing::AdvanceTickClockTo(closed, ms);
            const POINT p = RowPoint(2);
            plat::InjectTap(p.x, p.y);
        };
        bool guarded = false, chosen = false;
        int tries = 0;
        // True once the tap made `ms` after the close is handled and judged.
        const auto judged = [&](DWORD ms) {
            if (demo.taps.empty()) return false;
            const DWORD from = demo.taps.back().first - closed, to = demo.taps.back().second - closed;
            demo.taps.clear();
            EXPECT_GE(from, ms);
            if (to < 1000) {
                EXPECT_TRUE(demo.listChoices.empty()) << "a tap " << from << " to " << to << " ms after the close";
                guarded = true;
            } else if (from >= 1000) {
                EXPECT_EQ((std::vector<UINT32>{3}), demo.listChoices) << "a tap " << from << " ms after the close";
                chosen = true;
            }
            demo.listChoices.clear();
            if (!guarded && ms < 1000 && ++tries < 50) {
                tapAfter(ms);
                return false;
            }
            return true;
        };
        const INT_PTR result =
            Run(demo, {[] { plat::InjectKeyPress(VK_F2); }, StepUntil([&] { return menu_->IsOpen(FALSE) == 1; }),
                       modalsteps::StepShown([&] { return menu_->GetHwnd(); }),
                       [&] {
                           menu_->Close();
                           closed = menu_->m_closeTick;
                       },
                       [&] { tapAfter(900); }, StepUntil([&] { return judged(900); }),
                       [&] {
                           EXPECT_TRUE(guarded) << "no tap was handled within the second, in " << tries << " tries";
                           chosen = false;
                           tapAfter(1000);
                       },
                       StepUntil([&] { return judged(1000); }),
                       [&] {
                           EXPECT_TRUE(chosen) << "the tap at the end of the second chose nothing";
                           plat::InjectKeyPress(VK_F1);
                       }});
        EXPECT_EQ(1, result);
    }
    // The menu closes over the screen below, and a page opens at once.
    menu_->AddItem(u"Ringtone", 1, 0, 0, FALSE);
    ASSERT_EQ(S_OK, menu_->Show(below_->GetHwnd(), module_, QOR_LIST_SHOWSELECTION, 0, 0, 100, 100, 0, 0, 10, 10,
                                QOR_MENU_FIT_NONE));
    Pump();
    menu_->Close();
    CDetailsDemoWnd page;
    page.rows = 4;
    const INT_PTR result = Run(page, {[&] {
                                          const POINT p = RowPoint(3);
                                          plat::InjectTap(p.x, p.y);
                                      },
                                      StepUntil([&] { return !page.listChoices.empty(); }),
                                      [&] {
                                          EXPECT_EQ((std::vector<UINT32>{4}), page.listChoices);
                                          plat::InjectKeyPress(VK_F1);
                                      }});
    EXPECT_EQ(1, result);
}

TEST_F(DetailsWndTest, ThePictureOpensTheContactCardWithTheScreensHidden)
{
    Start("qvga");
    CDetailsDemoWnd demo;
    demo.rows = 2;
    demo.SetContactIndex(ContactIndex(true));
    HWND screen = nullptr;
    bool hiddenWhileShown = false;
    contacts_.onShow = [&] { hiddenWhileShown = !IsWindowVisible(screen) && !IsWindowVisible(below_->GetHwnd()); };
    size_t activationsBefore = 0;
    const INT_PTR result = Run(demo, {[&] {
                                          screen = demo.GetHwnd();
                                          activationsBefore = demo.activations.size();
                                          const POINT p = Centre(demo.PictureRect());
                                          plat::InjectTap(p.x, p.y);
                                      },
                                      StepUntil([&] { return !contacts_.shown.empty(); }),
                                      [&] {
                                          // Shown again, in front, over the screen below.
                                          EXPECT_TRUE(IsWindowVisible(screen));
                                          EXPECT_TRUE(IsWindowVisible(below_->GetHwnd()));
                                          EXPECT_EQ(screen, GetForegroundWindow());
                                          plat::InjectKeyPress(VK_F1);
                                      }});
    EXPECT_EQ(1, result);
    EXPECT_EQ(std::vector<LONG>{FakeContacts::kAva}, contacts_.shown);
    EXPECT_TRUE(hiddenWhileShown);
    // Hiding took the screen out of the front, and showing it brought it back.
    std::vector<int> around(demo.activations.begin() + std::min(activationsBefore, demo.activations.size()),
                            demo.activations.end());
    ASSERT_GE(around.size(), 2u);
    EXPECT_EQ(WA_INACTIVE, around[0]);
    EXPECT_NE(WA_INACTIVE, around[1]);
}

TEST_F(DetailsWndTest, AScreenWithoutContactOpensNoCard)
{
    Start("qvga");
    CDetailsDemoWnd demo;
    const INT_PTR result = Run(demo, {[&] {
                                          const POINT p = Centre(demo.PictureRect());
                                          plat::InjectTap(p.x, p.y);
                                      },
                                      [&] {
                                          EXPECT_TRUE(IsWindowVisible(demo.GetHwnd()));
                                          plat::InjectKeyPress(VK_F1);
                                      }});
    EXPECT_EQ(1, result);
    EXPECT_TRUE(contacts_.shown.empty());
}

TEST_F(DetailsWndTest, ContactPictureIsMaskedCentredAndBordered)
{
    Start("vga");
    const int P = GetSystemMetrics(SM_CXICON) * 3 / 2;
    CDetailsDemoWnd withPicture, without;
    withPicture.SetContactIndex(ContactIndex(true));
    withPicture.LoadContactPicture();
    ASSERT_FALSE(withPicture.HeaderPicture().IsEmpty());
    const CQorBitmap& pic = withPicture.HeaderPicture();
    EXPECT_EQ(P, pic.Width());
    EXPECT_EQ(P, pic.Height());
    // Rounded corners from the mask, opaque in the middle.
    EXPECT_EQ(0, pic.GetAlpha(0, 0));
    EXPECT_EQ(0, pic.GetAlpha(P - 1, P - 1));
    EXPECT_GE(pic.GetAlpha(P / 2, P / 2), 250);
    // The middle of the wider picture: its green third in the middle, a part of each other.
    auto colour = [&](int x) {
        const COLORREF c = pic.GetPixel(x, P / 2);
        return GetRValue(c) > 128 ? 'r' : GetGValue(c) > 128 ? 'g' : GetBValue(c) > 128 ? 'b' : '?';
    };
    EXPECT_EQ('g', colour(P / 2));
    EXPECT_EQ('r', colour(P / 6));
    EXPECT_EQ('b', colour(P - 1 - P / 6));
    EXPECT_EQ(FakeContacts::kAva, withPicture.ContactOid());
    // A contact without picture is still the screen's contact and shows the default picture.
    without.SetContactIndex(ContactIndex(false));
    ASSERT_GT(without.ContactIndex(), 0);
    without.LoadContactPicture();
    EXPECT_TRUE(without.HeaderPicture().IsEmpty());
    EXPECT_EQ(FakeContacts::kBen, without.ContactOid());
    // Reloading without contact clears both.
    withPicture.SetContactIndex(-1);
    withPicture.LoadContactPicture();
    EXPECT_TRUE(withPicture.HeaderPicture().IsEmpty());
    EXPECT_EQ(0, withPicture.ContactOid());
}
