/*
 * Runs a screen made of a contact header above a scrolling list. The list, frame images, default
 * picture and back arrow live in one block shared by the details screens, while the contact and
 * its finished picture belong to the single screen. OnCreate reads the contact and then has the
 * derived screen build its rows; OnSize works out the rectangles that drawing and tap handling
 * rely on. Choices from the list and the pop-up menu return through OnCommand, which passes them
 * to the virtual handlers.
 */
#include "QorDetailsWnd.h"

#include <strsafe.h>

#include "QorBitmapLoad.h"
#include "QorBitmapTransform.h"
#include "QorColorScheme.h"
#include "QorDraw.h"
#include "QorPopupMenu.h"
#include "QorStrings.h"
#include "QorUtils.h"

namespace {

// Pen input on the screen under the menu this soon after it closed belongs to the menu's
// closing tap.
const BOOL kMenuRecent = TRUE;

// The flags record a successful load, so an image that failed is tried again by the next
// LoadSharedImages and is left out of the drawing until then.
struct DetailsShared {
    CQorScrollList list;
    CQorFrameImage header;
    CQorFrameImage mask;
    CQorFrameImage border;
    CQorBitmap picture;  // default picture, masked and bordered
    CQorBitmap backArrow;
    bool headerLoaded = false, maskLoaded = false, borderLoaded = false;
};

DetailsShared* g_shared = nullptr;
// Not owned: QorDetailsReleaseShared clears this pointer without deleting the menu.
CQorPopupMenu* g_menu = nullptr;
const QorDetailsImageIds* g_ids = nullptr;
IQorDetailsContacts* g_contacts = nullptr;

DetailsShared& Shared()
{
    // Any use after a release builds a new, empty block, whose images have to be loaded again.
    if (!g_shared) g_shared = new DetailsShared;
    return *g_shared;
}

// One and a half icons: 48 pixels for a 32-pixel icon.
int PictureSide() { return GetSystemMetrics(SM_CXICON) * 3 / 2; }
int SmallIcon() { return GetSystemMetrics(SM_CXSMICON); }

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);

// Masks `picture` (P x P) with the shared mask and draws the shared border over it.
void MaskAndBorder(CQorBitmap* picture)
{
    // Mask and border are independent: when one is not loaded or cannot be sized, the other is
    // still applied.
    DetailsShared& s = Shared();
    const int P = picture->Width();
    if (s.maskLoaded && SUCCEEDED(s.mask.SetSize(P, P))) picture->SetAlphaFromMask(*s.mask.Image());
    if (s.borderLoaded && SUCCEEDED(s.border.SetSize(P, P))) s.border.Draw(picture, 0, 0, 3);
}

}  // namespace

void QorSetDetailsImages(const QorDetailsImageIds* ids) { g_ids = ids; }

void QorSetDetailsContacts(IQorDetailsContacts* contacts) { g_contacts = contacts; }

CQorScrollList& QorDetailsList() { return Shared().list; }

void QorDetailsReleaseShared()
{
    // The image ids and the contacts interface stay set, so the screens can be used again after a
    // new LoadSharedImages.
    delete g_shared;
    g_shared = nullptr;
    g_menu = nullptr;
}

CQorDetailsWnd::CQorDetailsWnd()
    : m_secondFont(nullptr), m_nameText(nullptr), m_rcPicture{0, 0, 0, 0}, m_rcHeader{0, 0, 0, 0},
      m_contactOid(0), m_contactName{}, m_contactIndex(-1)
{
    // The height follows the icon size: 13 for a 32-pixel icon, 26 for a 64-pixel one.
    m_secondFont = QorCreateFont(GetSystemMetrics(SM_CXICON) * 13 / 32, FW_BOLD, TRUE, u"Tahoma", 0, 0, FALSE);
}

CQorDetailsWnd::~CQorDetailsWnd()
{
    // Tests g_shared itself, because QorDetailsList() would build the shared block again if it had
    // already been released.
    if (g_shared) g_shared->list.DeleteAllItems();
    m_headerPicture.Destroy();
    if (CQorStrings* strings = CQorStrings::Instance()) strings->Free(&m_nameText);
    QorDeleteObject(&m_secondFont);
}

CQorPopupMenu* CQorDetailsWnd::SharedMenu() { return g_menu; }

void CQorDetailsWnd::LoadSharedImages(HWND window, HINSTANCE module, CQorBitmap* backBuffer, CQorPopupMenu* menu)
{
    // The menu is remembered before the check of the ids, so it works even in a program that names
    // no pictures.
    g_menu = menu;
    DetailsShared& s = Shared();
    if (!g_ids) return;
    const BOOL hi = IsHighRes();
    const int P = PictureSide();
    if (!s.headerLoaded)
        s.headerLoaded = SUCCEEDED(s.header.LoadGif(window, module, hi ? g_ids->headerHi : g_ids->header, FALSE));
    if (!s.maskLoaded)
        s.maskLoaded = SUCCEEDED(s.mask.LoadGif(window, module, hi ? g_ids->maskHi : g_ids->mask, FALSE));
    if (!s.borderLoaded)
        s.borderLoaded = SUCCEEDED(s.border.LoadGif(window, module, hi ? g_ids->borderHi : g_ids->border, FALSE));
    // Has to follow the mask and border loads, since MaskAndBorder goes by their flags. The
    // picture is stored already scaled and finished, and is not processed again while it exists.
    if (s.picture.IsEmpty()) {
        CQorBitmap loaded;
        if (SUCCEEDED(QorBitmapLoadGif(&loaded, hi ? g_ids->pictureHi : g_ids->picture, window, module, TRUE)) &&
            SUCCEEDED(QorBitmapScale(&loaded, &s.picture, P, P, FALSE, 0)))
            MaskAndBorder(&s.picture);
    }
    if (s.backArrow.IsEmpty()) LoadBackArrow(window, module);
}

void CQorDetailsWnd::LoadBackArrow(HWND window, HINSTANCE module)
{
    DetailsShared& s = Shared();
    // The old arrow goes first, so that an id of -1 or a failed load leaves no arrow rather than
    // that of the previous scheme.
    s.backArrow.Destroy();
    if (!g_ids || g_ids->backArrow < 0) return;
    const UINT id = g_ids->backArrowScheme ? GetSchemeImageId(UINT(g_ids->backArrow)) : UINT(g_ids->backArrow);
    QorBitmapLoadGif(&s.backArrow, id, window, module, TRUE);
}

void CQorDetailsWnd::SetNameText(const WCHAR* text)
{
    CQorStrings* strings = CQorStrings::Instance();
    if (!strings) return;
    // The old copy is freed before the new one is made, so `text` must not point into the current
    // name text. With null the name stays null and DrawContent falls back to the contact's name.
    strings->Free(&m_nameText);
    if (text) m_nameText = strings->Duplicate(text);
}

void CQorDetailsWnd::LoadContactPicture()
{
    // Everything is reset before the first check, so each early return leaves the screen without a
    // contact instead of with the previous one.
    m_contactOid = 0;
    m_contactName[0] = 0;
    m_headerPicture.Destroy();
    if (m_contactIndex < 1 || !g_contacts) return;
    const int P = PictureSide();
    QorDetailsContact contact = {};
    if (!g_contacts->ReadContact(m_contactIndex, P, &contact)) return;
    m_contactOid = contact.oid;
    StringCchCopyW(m_contactName, QOR_DETAILS_NAME_CHARS, contact.name);
    // The picture now belongs to this method, which deletes it at the end whether or not the
    // header picture could be made.
    CQorBitmap* loaded = contact.picture;
    if (!loaded) return;
    if (!loaded->IsEmpty() && SUCCEEDED(m_headerPicture.CreateSized(loaded->GetDC(), P, P, FALSE, TRUE, FALSE, 0))) {
        m_headerPicture.FillRect(RECT{0, 0, P, P}, kBlack);
        // The middle of the loaded picture, centred; a picture smaller than the square keeps
        // the black around it.
        const int w = loaded->Width(), h = loaded->Height();
        // With P = 48, a picture of 60 x 40 is read from (6, 0) and placed at (0, 4) with a size
        // of 48 x 40.
        const int srcX = w > P ? (w - P) / 2 : 0, srcY = h > P ? (h - P) / 2 : 0;
        const int dstX = w < P ? (P - w) / 2 : 0, dstY = h < P ? (P - h) / 2 : 0;
        const int cw = w < P ? w : P, ch = h < P ? h : P;
        // Mode 0 copies the colours and ignores any alpha of the loaded picture.
        QorDrawImage(&m_headerPicture, dstX, dstY, cw, ch, loaded, srcX, srcY, 0, 255);
        MaskAndBorder(&m_headerPicture);
    }
    delete loaded;
}

LRESULT CQorDetailsWnd::OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    CQorSkinWnd::OnCreate(hwnd, wParam, lParam);
    // The contact is read before the rows are built, so BuildList can already use its object id
    // and name.
    LoadContactPicture();
    BuildList();
    return 1;
}

void CQorDetailsWnd::CloseScreen(int result)
{
    // The menu and the list are shared, so they are emptied here for the next screen. Close comes
    // last, and no member is touched after it.
    if (g_menu) g_menu->DeleteAllItems();
    QorDetailsList().DeleteAllItems();
    m_headerPicture.Destroy();
    if (CQorStrings* strings = CQorStrings::Instance()) strings->Free(&m_nameText);
    Close(result);
}

// These defaults do nothing; a derived screen overrides the ones it needs.
void CQorDetailsWnd::BuildList() {}
void CQorDetailsWnd::OnItemAction2(int, QorListItem*) {}
void CQorDetailsWnd::OnItemAction1(int, QorListItem*) {}
void CQorDetailsWnd::OnRightAction() {}
void CQorDetailsWnd::DrawSubtitle(CQorBitmap*, int, int, int, int) {}

void CQorDetailsWnd::OnLeftSoftKey() { CloseScreen(1); }
void CQorDetailsWnd::OnRightSoftKey() { OnRightAction(); }

LRESULT CQorDetailsWnd::OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    CQorSkinWnd::OnSize(hwnd, wParam, lParam);
    if (!HasFullScreenClient(hwnd)) return 0;  // laid out at full screen only
    const RECT& c = m_rcContent;
    const int q = SmallIcon() / 4, P = PictureSide();
    // With a small icon of 16 and an icon of 32, q is 4 and P is 48, so the header is 8 + 48 + 4 =
    // 60 high.
    const int H = q * 2 + P + q;
    m_rcHeader = RECT{c.left + q / 4, c.top + q / 4, c.right - q / 4, c.top + q / 4 + H};
    DetailsShared& s = Shared();
    const int pictureHeight = s.picture.IsEmpty() ? P : s.picture.Height();
    // The same gap is used above and to the left of the picture: (60 - 48) / 2 = 6.
    const int g = (H - pictureHeight) / 2;
    m_rcPicture = RECT{m_rcHeader.left + g, m_rcHeader.top + g, m_rcHeader.left + g + P, m_rcHeader.top + g + P};
    // The list starts q below the header and ends q above the bottom of the content; the height
    // therefore loses q twice.
    s.list.SetRect(m_rcHeader.left, m_rcHeader.bottom + q, m_rcHeader.right - m_rcHeader.left,
                   c.bottom - q - q - m_rcHeader.bottom);
    return 1;
}

LRESULT CQorDetailsWnd::OnKeyDown(HWND, WPARAM wParam, LPARAM) { return QorDetailsList().OnKeyDown(UINT(wParam)); }

LRESULT CQorDetailsWnd::OnTimer(HWND, WPARAM wParam, LPARAM) { return QorDetailsList().OnTimer(UINT_PTR(wParam)); }

LRESULT CQorDetailsWnd::OnLButtonDown(HWND, const Position* pos)
{
    if (!pos) return 1;
    if (!g_menu || !g_menu->IsOpenOver(m_hwnd, kMenuRecent))
        QorDetailsList().OnLButtonDown(POINT{LONG(pos->x), LONG(pos->y)});
    return 1;
}

LRESULT CQorDetailsWnd::OnMouseMove(HWND, const Position* pos)
{
    if (pos) QorDetailsList().OnMouseMove(POINT{LONG(pos->x), LONG(pos->y)});
    return 1;
}

LRESULT CQorDetailsWnd::OnLButtonUp(HWND hwnd, const Position* pos)
{
    if (!pos || (g_menu && g_menu->IsOpenOver(hwnd, kMenuRecent))) return 1;
    const POINT pt{LONG(pos->x), LONG(pos->y)};
    // A tap goes to the first taker: the list, then the picture, then the base class.
    if (QorDetailsList().OnLButtonUp(pt)) return 1;
    if (PtInRect(&m_rcPicture, pt))
        OpenContactCard();
    else
        CQorSkinWnd::OnLButtonUp(hwnd, pos);
    return 1;
}

LRESULT CQorDetailsWnd::OnCommand(HWND, WPARAM wParam, LPARAM)
{
    CQorScrollList& list = QorDetailsList();
    switch (LOWORD(wParam)) {
    // The OK command is handled as the Return key, so both take the list's own path.
    case IDOK: list.OnKeyDown(VK_RETURN); return 1;
    case IDC_DETAILS_LIST_CHOICE: {
        const int index = list.GetSelection();
        // The range check covers a list without a selection, so the handler is not called with a
        // missing row.
        if (index >= 0 && index < list.GetCount()) OnItemAction1(index, list.GetItem(index));
        return 1;
    }
    case IDC_DETAILS_MENU_CHOICE:
        if (g_menu) {
            const int index = g_menu->GetSelection();
            if (index >= 0 && index < g_menu->GetCount()) OnItemAction2(index, g_menu->GetItem(index));
        }
        return 1;
    default: return QorUnhandledDefault();
    }
}

void CQorDetailsWnd::OpenContactCard()
{
    // The store is asked again because the contact may have gone since the header was read.
    if (!g_contacts || !m_contactOid || !g_contacts->HasContact(m_contactOid)) return;
    HWND parent = GetParent(m_hwnd);
    ShowWindow(m_hwnd, SW_HIDE);
    if (parent) ShowWindow(parent, SW_HIDE);
    g_contacts->ShowContactCard(m_contactOid);
    // The parent comes back before this screen, so that the screen is the last one activated.
    if (parent) ShowWindow(parent, SW_SHOW);
    ShowWindow(m_hwnd, SW_SHOW);
}

void CQorDetailsWnd::DrawBackLabel(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    RECT left = m_rcSoftKeyBar;
    left.right = client.right / 2;
    if (!QorRectsIntersect(dirty, left)) return;
    QorDrawShadowText(buffer->GetDC(), u"Back", &left, DT_CENTER | DT_VCENTER, m_titleFont, kWhite, kBlack,
                      TRANSPARENT);
    CQorBitmap& arrow = Shared().backArrow;
    if (!arrow.IsEmpty()) {
        // The arrow's right edge lies at an eighth of the bar's width: with a bar of 240 and an
        // arrow of 16, x is 30 - 16 = 14.
        const int x = (m_rcSoftKeyBar.right - m_rcSoftKeyBar.left) / 8 - arrow.Width();
        const int y = (m_rcSoftKeyBar.top + m_rcSoftKeyBar.bottom - arrow.Height()) / 2;
        QorDrawImage(buffer, x, y, arrow.Width(), arrow.Height(), &arrow, 0, 0, 1, 255);
    }
}

void CQorDetailsWnd::DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    DrawBackLabel(buffer, client, dirty);
    RECT right = m_rcSoftKeyBar;
    // Both labels split the bar at client.right / 2, so the halves meet without a gap at an odd
    // width too.
    right.left = client.right / 2;
    QorDrawShadowText(buffer->GetDC(), u"Menu", &right, DT_CENTER | DT_VCENTER, m_titleFont, kWhite, kBlack,
                      TRANSPARENT);
}

int CQorDetailsWnd::DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    DetailsShared& s = Shared();
    const int q = SmallIcon() / 4;
    const int headerW = m_rcHeader.right - m_rcHeader.left, headerH = m_rcHeader.bottom - m_rcHeader.top;
    // The frame is sized at each drawing because other screens share it. Before the first
    // full-screen OnSize the header rectangle is empty and nothing of it is drawn.
    if (headerW > 0 && headerH > 0 && QorRectsIntersect(dirty, m_rcHeader) && s.headerLoaded &&
        SUCCEEDED(s.header.SetSize(headerW, headerH)))
        s.header.Draw(buffer, m_rcHeader.left, m_rcHeader.top, 1);

    if (QorRectsIntersect(dirty, m_rcPicture)) {
        // The contact's own picture wins over the shared default; either is centred by its actual
        // size.
        CQorBitmap* picture = m_headerPicture.IsEmpty() ? &s.picture : &m_headerPicture;
        if (!picture->IsEmpty()) {
            const int x = (m_rcPicture.left + m_rcPicture.right - picture->Width()) / 2;
            const int y = (m_rcPicture.top + m_rcPicture.bottom - picture->Height()) / 2;
            QorDrawImage(buffer, x, y, picture->Width(), picture->Height(), picture, 0, 0, 1, 255);
        }
    }

    if (QorRectsIntersect(dirty, m_rcHeader)) {
        // Recovers the gap that OnSize put around the picture, to keep the same distance between
        // picture and text. The name takes the top third of the header, 20 of 60 pixels, and the
        // subtitle the rest.
        const int g = m_rcPicture.top - m_rcHeader.top;
        RECT text{m_rcPicture.right + g, m_rcHeader.top, m_rcHeader.right - q, m_rcHeader.top + headerH / 3};
        // A text set through SetNameText comes before the contact's name, and "Unknown" stands in
        // when there is neither.
        const WCHAR* shown = m_nameText ? m_nameText : (m_contactName[0] ? m_contactName : u"Unknown");
        QorDrawShadowText(buffer->GetDC(), shown, &text, DT_NOPREFIX | DT_VCENTER, m_titleFont, kWhite, kBlack,
                          TRANSPARENT);
        DrawSubtitle(buffer, text.left, m_rcHeader.top + headerH / 3, text.right, m_rcHeader.bottom);
    }

    if (s.list.GetCount() > 0) {
        s.list.Draw(buffer, client, dirty);
    } else {
        RECT empty{m_rcContent.left, m_rcHeader.bottom + q, m_rcContent.right, m_rcContent.bottom};
        QorDrawShadowText(buffer->GetDC(), u"No entries found", &empty, DT_CENTER, m_titleFont, kWhite, kBlack,
                          TRANSPARENT);
    }
    return 1;
}
