// The favourite tile: what it reads from the contacts store, which part of the picture it shows,
// where it draws, when it draws the names and how far their shadow lies.
#include <gtest/gtest.h>
#include <windows.h>

#include <pimstore.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "FavoriteTile.h"
#include "PoomContacts.h"
#include "QorBitmap.h"
#include "QorDraw.h"
#include "QorStrings.h"
#include "golden.h"
#include "resource.h"
#include "TestContacts.h"
#include "skin_screen_test.h"

namespace {

using plat::testing::TestDib;

// A picture whose every pixel tells where it lies: red x * 4, green y * 3, blue 0x80.
COLORREF PatternAt(int x, int y) { return RGB((x * 4) & 0xFF, (y * 3) & 0xFF, 0x80); }

// Gives an exact-colour picture for the drawing tests. The pattern stays unambiguous up to 64
// columns and 85 rows, where red and green wrap round; the largest sizes used, 60 wide and 76
// high, reach red 59 * 4 = 236 and green 75 * 3 = 225.
std::unique_ptr<CQorBitmap> PatternPicture(int w, int h)
{
    auto bitmap = std::make_unique<CQorBitmap>();
    // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_EQ(S_OK, bitmap->CreateSized(nullptr, w, h, FALSE, TRUE, FALSE, 24));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) bitmap->SetPixel(x, y, PatternAt(x, y));
    return bitmap;
}

// A font for the life of a test step.
struct Font {
    explicit Font(HFONT h) : handle(h) {}
    ~Font() { DeleteObject(handle); }
    // A copy would hold the same handle and delete it a second time. The tests declare the font
    // before the bitmap they draw on, so it is destroyed after it.
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    operator HFONT() const { return handle; }
    HFONT handle;
};

// Every test calls Start first: the store, the screen metrics and the fonts sized from them belong
// to the device it starts. A test may call it again to go on with another screen.
class FavoriteTileTest : public skinscreen::SkinScreenTest {
protected:
    void TearDown() override
    {
        // The store is let go while the server it was opened against still runs.
        CPoomContacts::Release();
        StopServer();
    }

    void Start(const char* screen)
    {
        // On a second Start the instance still belongs to the previous device. Dropping it here
        // makes Instance() below open the store of the new one.
        CPoomContacts::Release();
        StartDevice(screen);
        poom_ = CPoomContacts::Instance();
        ASSERT_NE(nullptr, poom_);
    }

    LONG AddContact(const std::u16string& first, const std::u16string& last)
    {
        // Each pair is a property setter of IContact and the value to pass it; the result is the
        // id the tiles are initialised with.
        return contactstest::AddContact({{&IContact::put_FirstName, first}, {&IContact::put_LastName, last}});
    }
    void SetPicture(LONG oid, const std::vector<uint8_t>& bytes)
    {
        // The lookup hands over a reference, which the Release below gives back. The bytes are
        // stored as they come, so a test can also store some that do not decode.
        IContact* contact = poom_->GetItemByOid(oid);
        ASSERT_NE(nullptr, contact);
        contactstest::SetPicture(contact, bytes);
        contact->Release();
    }
    static HFONT TileFont()
    {
        // Multiplies before dividing, since 3 / 7 alone is 0 in integers: an icon width of 32
        // gives 96 / 7 = 13. The metric follows the running device, so call this after Start.
        return QorCreateFont(GetSystemMetrics(SM_CXICON) * 3 / 7, FW_BOLD, TRUE, u"Tahoma", 0, 0, FALSE);
    }

    // Borrowed from the singleton, not owned: stale after CPoomContacts::Release() until Start
    // sets it again.
    CPoomContacts* poom_ = nullptr;
};

// ---- what the tile reads ------------------------------------------------------------------------

TEST_F(FavoriteTileTest, InitReadsTheContactsNamesAndAMissingContactAnswersZero)
{
    Start("qvga");
    const LONG oid = AddContact(u"Ada", u"Byron");
    // The tile keeps a pointer to this pair instead of copying it, so the array must outlive the
    // tile.
    int pitch[2] = {57, 57};
    CFavoriteTile tile;
    ASSERT_EQ(1, tile.Init(oid, 2, 3, pitch));
    EXPECT_EQ(oid, tile.Oid());
    EXPECT_EQ(2, tile.Column());
    EXPECT_EQ(3, tile.Row());
    EXPECT_EQ(std::u16string(u"Ada"), tile.Summary().pFirstName);
    EXPECT_EQ(std::u16string(u"Byron"), tile.Summary().pLastName);
    EXPECT_EQ(nullptr, tile.Picture());  // read without its picture

    // A contact that is gone: 0, and the cell is still the one asked for.
    CFavoriteTile gone;
    EXPECT_EQ(0, gone.Init(oid + 1000, 1, 1, pitch));
    EXPECT_EQ(1, gone.Column());
    EXPECT_EQ(nullptr, gone.Summary().pFirstName);

    // Init again on the same tile starts afresh.
    const LONG other = AddContact(u"Grace", u"");
    // Name and cell both differ from the first Init, so a "Byron" or a column 2 left over from it
    // would show below.
    ASSERT_EQ(1, tile.Init(other, 0, 0, pitch));
    EXPECT_EQ(std::u16string(u"Grace"), tile.Summary().pFirstName);
    EXPECT_EQ(nullptr, tile.Summary().pLastName);
    tile.Clear();
    EXPECT_EQ(0, tile.Oid());
    EXPECT_EQ(0, tile.Column());
}

TEST_F(FavoriteTileTest, ThePictureCoversThePitchLessTwoAndFollowsTheSharedPitch)
{
    Start("qvga");
    const LONG oid = AddContact(u"Ada", u"Byron");
    SetPicture(oid, contactstest::PhotoPng(80, 60));
    int pitch[2] = {57, 57};
    CFavoriteTile tile;
    ASSERT_EQ(1, tile.Init(oid, 0, 0, pitch));
    ASSERT_EQ(1, tile.LoadPicture());
    ASSERT_NE(nullptr, tile.Picture());
    // The cell is 57 - 2 = 55 each way. To cover it the picture takes the larger of the scales
    // 55/80 and 55/60, so the height becomes 55 and the width 80 * 55 / 60 = 73, rounded down.
    // What juts out is cropped when drawing.
    EXPECT_EQ(73, tile.Picture()->Width());  // 80 x 60 covering 55 x 55
    EXPECT_EQ(55, tile.Picture()->Height());

    // The view's new layout reaches the tile through the pair it lent.
    pitch[0] = 31;
    pitch[1] = 41;
    // No new Init is needed: LoadPicture reads the pitch at each call and replaces the picture it
    // had. Here 39/60 is the larger scale, so the width is 80 * 39 / 60 = 52.
    ASSERT_EQ(1, tile.LoadPicture());
    ASSERT_NE(nullptr, tile.Picture());
    EXPECT_EQ(52, tile.Picture()->Width());  // covering 29 x 39
    EXPECT_EQ(39, tile.Picture()->Height());

    // Without a picture, and with a picture that is no picture, there is none.
    const LONG plain = AddContact(u"Grace", u"Hopper");
    CFavoriteTile none;
    ASSERT_EQ(1, none.Init(plain, 0, 0, pitch));
    // A result of 1 does not promise a picture; callers have to look at Picture() as well.
    EXPECT_EQ(1, none.LoadPicture());
    EXPECT_EQ(nullptr, none.Picture());
    SetPicture(plain, std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
    EXPECT_EQ(1, none.LoadPicture());
    EXPECT_EQ(nullptr, none.Picture());
}

// ---- where it draws -----------------------------------------------------------------------------

struct CropCase {
    // At least as large as the rectangle in both directions, so the tile has something to crop and
    // nothing to stretch.
    int pictureW, pictureH;
    RECT rect;
    bool atOrigin;
    bool positioned;
    POINT position;
    POINT expectTopLeft;  // where the tile's first pixel lands
    POINT expectSource;   // the picture pixel shown there
};

// The source offset is half the surplus, rounded down: 76 rows in 55 leave 21, so drawing starts
// at row 10; 60 columns leave 5, so it starts at column 2. The last four cases fix the precedence:
// the origin flag wins over a position, and a position wins over the rectangle's own corner.
TEST_F(FavoriteTileTest, ThePictureShowsItsMiddleAtTheRectanglePositionOrOrigin)
{
    Start("qvga");
    const CropCase cases[] = {
        {57, 57, {0, 0, 55, 55}, false, false, {}, {0, 0}, {1, 1}},
        {57, 76, {0, 0, 55, 55}, false, false, {}, {0, 0}, {1, 10}},
        {60, 55, {0, 0, 55, 55}, false, false, {}, {0, 0}, {2, 0}},
        {57, 57, {10, 12, 65, 67}, false, false, {}, {10, 12}, {1, 1}},
        {57, 57, {10, 12, 65, 67}, true, false, {}, {0, 0}, {1, 1}},
        {57, 57, {10, 12, 65, 67}, false, true, {20, 5}, {20, 5}, {1, 1}},
        {57, 57, {10, 12, 65, 67}, true, true, {20, 5}, {0, 0}, {1, 1}},
    };
    for (const CropCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pictureW << "x" << c.pictureH << " at " << c.rect.left << "," << c.rect.top
                                        << " origin " << c.atOrigin << " position " << c.positioned);
        CFavoriteTile tile;
        // The summary holds a plain pointer, so release() hands the bitmap over; a unique_ptr that
        // kept it would delete it under the tile.
        tile.Summary().pPicture = PatternPicture(c.pictureW, c.pictureH).release();
        TestDib target(100, 100, 24);
        target.Fill(RGB(0, 0, 0));
        // Default picture and font may be null here, because the tile has its own picture and the
        // names are off.
        ASSERT_EQ(1, tile.Draw(target.dc, c.rect.left, c.rect.top, c.rect.right, c.rect.bottom, nullptr, nullptr,
                               c.atOrigin, c.positioned ? &c.position : nullptr, 0));
        const int w = c.rect.right - c.rect.left, h = c.rect.bottom - c.rect.top;
        // Counted and checked once, so a shifted picture gives one failure instead of thousands.
        // The whole bitmap is compared, which also catches drawing outside the tile.
        int wrong = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                const int tx = x - c.expectTopLeft.x, ty = y - c.expectTopLeft.y;
                const bool inside = tx >= 0 && ty >= 0 && tx < w && ty < h;
                // For the 57 x 76 picture, target pixel (0, 0) must be PatternAt(1, 10), that is
                // RGB(4, 30, 0x80). The pattern's blue keeps it distinct from the black
                // background.
                const COLORREF want = inside ? PatternAt(c.expectSource.x + tx, c.expectSource.y + ty) : RGB(0, 0, 0);
                wrong += GetPixel(target.dc, x, y) != want;
            }
        EXPECT_EQ(0, wrong);
    }
}

// ---- names and their shadow ---------------------------------------------------------------------

int CountColour(const TestDib& dib, const RECT& area, COLORREF colour)
{
    // Right and bottom are exclusive, as in GDI rectangles. Blended edge pixels of smoothed glyphs
    // do not match, so the count tells whether there is text, not how much.
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) n += GetPixel(dib.dc, x, y) == colour;
    return n;
}

TEST_F(FavoriteTileTest, NamesShowWithoutPictureOrWhenAskedAndAnEmptyFirstNameLeavesTheUpperHalf)
{
    Start("qvga");
    // Row 27, the middle one of 55, belongs to neither half.
    const RECT upper{0, 0, 55, 27}, lower{0, 28, 55, 55};
    // White can come from the text alone: the pattern's blue is 0x80, the box is grey and the
    // bitmap starts black.
    const COLORREF white = RGB(255, 255, 255);
    Font font(TileFont());
    CQorStrings* strings = CQorStrings::Instance();
    struct Case {
        const char16_t* first;
        bool picture, showName;
        bool upperNames, lowerNames;
    } cases[] = {
        {u"Ada", true, false, false, false},  // picture, names off: the picture alone
        {u"Ada", true, true, true, true},     // names over the picture
        {u"Ada", false, false, true, true},   // no picture: names always
        {u"", false, false, false, true},     // no first name: nothing above the middle
        {nullptr, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "picture " << c.picture << " show " << c.showName);
        CFavoriteTile tile;
        // Duplicated, so that the tile gets a string of its own and not the literal. A null name
        // is left as the tile's constructor set it.
        if (c.first) tile.Summary().pFirstName = strings->Duplicate(c.first);
        tile.Summary().pLastName = strings->Duplicate(u"Lovelace");
        if (c.picture) tile.Summary().pPicture = PatternPicture(57, 57).release();
        TestDib target(55, 55, 24);
        target.Fill(RGB(0, 0, 0));
        tile.Draw(target.dc, 0, 0, 55, 55, nullptr, font, 0, nullptr, c.showName);
        EXPECT_EQ(c.upperNames, CountColour(target, upper, white) > 0);
        EXPECT_EQ(c.lowerNames, CountColour(target, lower, white) > 0);
        if (!c.picture) {
            // The box is grey where no name lies.
            EXPECT_EQ(RGB(0x7A, 0x7A, 0x7A), GetPixel(target.dc, 1, 1));
        }
    }
}

// The right and bottom edges of the pixels of exactly that colour.
POINT FarEdge(const TestDib& dib, COLORREF colour)
{
    // Stays at -1 when the colour does not occur, which the caller can test for.
    POINT edge{-1, -1};
    for (int y = 0; y < dib.height; ++y)
        for (int x = 0; x < dib.width; ++x)
            if (GetPixel(dib.dc, x, y) == colour) {
                // The type is spelled out because edge holds LONG and the loop counts in int, from
                // which std::max could not deduce one type.
                edge.x = std::max<LONG>(edge.x, x);
                edge.y = std::max<LONG>(edge.y, y);
            }
    return edge;
}

TEST_F(FavoriteTileTest, TheShadowLiesASixteenthOfTheIconSizeDownAndRight)
{
    // A sixteenth of 32 is 2 and of 64 is 4. The font is made after Start, inside the loop, to
    // take its size from the new screen.
    for (const auto& [screen, offset] : {std::pair{"qvga", 2}, std::pair{"vga", 4}}) {
        SCOPED_TRACE(screen);
        Start(screen);
        // One-bit glyphs, so that the text and its shadow have exactly their colours.
        Font font(QorCreateFont(GetSystemMetrics(SM_CXICON) * 3 / 7, FW_BOLD, FALSE, u"Tahoma", 0, 0, FALSE));
        CFavoriteTile tile;
        TestDib target(200, 80, 24);
        // Blue is neither the text's white nor the shadow's grey, so the search for exact colours
        // finds glyph pixels alone.
        target.Fill(RGB(0, 0, 255));
        // The text covers part of its shadow, but not the shadow's far right and bottom edges, so
        // those are compared. The margin of 10 pixels round the rectangle leaves room for the
        // largest offset, 4.
        tile.DrawShadowText(target.dc, u"HIL", font, RECT{10, 10, 190, 70}, DT_CENTER | DT_VCENTER);
        const POINT face = FarEdge(target, RGB(255, 255, 255)), shadow = FarEdge(target, RGB(0x32, 0x32, 0x32));
        // Without this check, text that was not drawn at all would show up merely as a wrong
        // offset.
        ASSERT_GE(face.x, 0);
        EXPECT_EQ(face.x + offset, shadow.x);
        EXPECT_EQ(face.y + offset, shadow.y);
    }
}

// ---- golden images ------------------------------------------------------------------------------

TEST_F(FavoriteTileTest, TilesWithAndWithoutPictureAndNames)
{
    for (const char* screen : {"qvga", "vga"}) {
        SCOPED_TRACE(screen);
        Start(screen);
        const bool hi = std::string(screen) == "vga";
        const int side = hi ? 112 : 55;
        // LoadPicture takes 2 off the pitch, so the picture is scaled to cover exactly the side
        // drawn below.
        int pitch[2] = {side + 2, side + 2};
        const LONG withPicture = AddContact(u"Ada", u"Lovelace");
        SetPicture(withPicture, contactstest::PhotoPng(160, 120));
        const LONG without = AddContact(u"Alexander", u"Hamilton-Burrfield");
        CQorBitmap defaultPicture;
        ASSERT_EQ(S_OK,
                  defaultPicture.LoadGif(hi ? IDG_PICTURE_DEFAULT_HI : IDG_PICTURE_DEFAULT, window_, module_, TRUE));
        Font font(TileFont());

        // Picture without names, picture with names, no picture: side by side on the grid's grey.
        TestDib target(3 * (side + 4) + 4, side + 8, 16);
        target.Fill(RGB(0x34, 0x34, 0x34));
        CFavoriteTile a, b;
        ASSERT_EQ(1, a.Init(withPicture, 0, 0, pitch));
        ASSERT_EQ(1, a.LoadPicture());
        ASSERT_EQ(1, b.Init(without, 2, 0, pitch));
        ASSERT_EQ(1, b.LoadPicture());
        for (int i = 0; i < 3; ++i) {
            const int left = 4 + i * (side + 4);
            // The first two cells draw the same tile and differ in the names flag alone; the third
            // draws the contact without a picture, with the flag off.
            CFavoriteTile& tile = i < 2 ? a : b;
            tile.Draw(target.dc, left, 4, left + side, 4 + side, &defaultPicture, font, 0, nullptr, i == 1);
        }
        // Not fatal, so a difference on the first screen still lets the second be compared with
        // its own image.
        EXPECT_TRUE(
            plat::testing::MatchesGolden(target.dc, std::string("Contacts/tests/golden/tiles_") + screen + ".png"));
    }
}

}  // namespace
