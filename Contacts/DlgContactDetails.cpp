/*
 * Shows one contact and lets the user act on it. The item index chooses the contact; on creation
 * its data is read into one summary, from which the header picture, its reflection, the title and
 * the list rows are made. Rows keep just a kind number and look their text up in that summary
 * whenever they are drawn or acted on, so summary and list must be renewed together. Taps, keys
 * and menu choices arrive as commands, and after a change the contact is found again by object id,
 * as its index may have moved. Init has to run before the menu can open.
 */
#include "DlgContactDetails.h"

#include <pimstore.h>

#include <new>

#include "Composer.h"
#include "ContactCamera.h"
#include "ContactsAccess.h"
#include "PhoneCall.h"
#include "PoomContacts.h"
#include "QorColorScheme.h"
#include "QorDraw.h"
#include "QorMessageBox.h"
#include "QorPopupMenu.h"
#include "QorStrings.h"
#include "QorUtils.h"
#include "resource.h"

namespace {

const COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kTitleColour = RGB(0x33, 0x33, 0x33);
const COLORREF kValueColour = RGB(0xA7, 0xA7, 0xA7);
// The menu's list: wrapping, with its selection shown.
constexpr UINT kMenuStyle = QOR_LIST_WRAP | QOR_LIST_SHOWSELECTION;
// Pen input this soon after the pop-up menu closed belongs to the menu's closing tap.
const BOOL kMenuRecent = TRUE;
// Time the started program gets to come up before the page closes.
const DWORD kLaunchPauseMs = 500;

// The labels are string literals, so RowLabel can hand out the pointer without anyone owning it.
struct RowText {
    UINT32 kind;
    const WCHAR* label;
};

// The rows in the order they appear, before "More Info".
const RowText kRows[] = {
    {DETAILS_ROW_MOBILE, u"Mobile"},  {DETAILS_ROW_HOME, u"Home"},
    {DETAILS_ROW_HOME2, u"Home2"},    {DETAILS_ROW_HOMEFAX, u"Home Fax"},
    {DETAILS_ROW_SMS, u"SMS"},        {DETAILS_ROW_WORK, u"Work"},
    {DETAILS_ROW_WORK2, u"Work2"},    {DETAILS_ROW_WORKFAX, u"Work Fax"},
    {DETAILS_ROW_PAGER, u"Pager"},    {DETAILS_ROW_CAR, u"Car"},
    {DETAILS_ROW_EMAIL, u"E-mail"},   {DETAILS_ROW_EMAIL2, u"E-mail2"},
    {DETAILS_ROW_EMAIL3, u"E-mail3"}, {DETAILS_ROW_MOREINFO, u"More Info"},
};

// The layout is measured in system icon sizes instead of fixed pixels. With a 16 pixel small icon
// the picture box is 6 * 16 = 96 wide and 9 * 16 = 144 high; with a 32 pixel icon a row is 32 * 3
// / 2 = 48 high.
int SmallIcon() { return GetSystemMetrics(SM_CXSMICON); }
int Icon() { return GetSystemMetrics(SM_CXICON); }

// The numbers that can be dialled are the kinds 3 to 12 without 7: the SMS row lies inside that
// range but starts a message instead of a call. A new kind placed in the range counts as a phone
// number unless it is excluded here too.
bool IsNumberRow(UINT32 kind)
{
    return (kind >= DETAILS_ROW_MOBILE && kind <= DETAILS_ROW_CAR && kind != DETAILS_ROW_SMS);
}

}  // namespace

// The value font is three sevenths of the icon size, 13 for a 32 pixel icon, and belongs to the
// page. The back buffer and menu stay null until Init lends them, which is why ShowMenu and
// MenuBusy test the menu first.
CDlgContactDetails::CDlgContactDetails(int nameOrder)
    : m_lentBackBuffer(nullptr), m_menu(nullptr),
      m_valueFont(QorCreateFont(Icon() * 3 / 7, FW_NORMAL, TRUE, u"Tahoma", 0, 0, FALSE)), m_rcPicture{0, 0, 0, 0},
      m_rcLeftSoftKey{0, 0, 0, 0}, m_rcRightSoftKey{0, 0, 0, 0}, m_nameOrder(nameOrder), m_conversation(1),
      m_itemIndex(0)
{
}

// Frees the font, the contact's data and the rows. The back buffer and the menu are borrowed, so
// they are left to their owner.
CDlgContactDetails::~CDlgContactDetails()
{
    QorDeleteObject(&m_valueFont);
    m_contact.Free();
    m_list.DeleteAllItems();
}

// ---- set-up -------------------------------------------------------------------------------------

void CDlgContactDetails::Init(HWND window, HINSTANCE module, CQorBitmap* backBuffer, CQorPopupMenu* menu)
{
    m_lentBackBuffer = backBuffer;
    m_menu = menu;
    const BOOL hi = IsHighRes();
    // A flag is set only by a successful load, so a later Init tries again what failed and skips
    // what is already there.
    if (!m_maskLoaded)
        m_maskLoaded =
            SUCCEEDED(m_maskFrame.LoadGif(window, module, hi ? IDG_PICTURE_MASK_HI : IDG_PICTURE_MASK, FALSE));
    if (!m_overlayLoaded)
        m_overlayLoaded =
            SUCCEEDED(m_overlayFrame.LoadGif(window, module, hi ? IDG_PICTURE_FRAME_HI : IDG_PICTURE_FRAME, FALSE));
    if (m_backArrow.IsEmpty()) m_backArrow.LoadGif(GetSchemeImageId(IDG_BACK_ARROW), window, module, TRUE);
    if (m_defaultPicture.IsEmpty()) {
        CQorBitmap loaded;
        // The default picture is scaled once to a square as wide as the picture box, 96 by 96 for
        // a 16 pixel small icon. LoadContact then uses it at that size.
        const int side = 6 * SmallIcon();
        if (SUCCEEDED(loaded.LoadGif(hi ? IDG_PICTURE_DEFAULT_HI : IDG_PICTURE_DEFAULT, window, module, TRUE)))
            loaded.Scale(m_defaultPicture, side, side, FALSE, 0);
    }
}

void CDlgContactDetails::ReloadSchemeImages(HWND window, HINSTANCE module)
{
    // The selected frame is only dropped here; clearing its flag makes DrawRow load the new
    // scheme's image when a selected row is next drawn. The normal row frame does not depend on
    // the scheme and stays.
    m_selectedFrame.Clear();
    m_selectedFrameLoaded = false;
    m_backArrow.Destroy();
    m_backArrow.LoadGif(GetSchemeImageId(IDG_BACK_ARROW), window, module, TRUE);
}

int CDlgContactDetails::SetItemIndex(int index)
{
    // Nothing is read yet: the index takes effect at the next LoadContact, so it has to be set
    // before the window is created.
    m_itemIndex = index;
    return 1;
}

void CDlgContactDetails::Close(int result)
{
    // Pointers got from RowValue or Contact() are dead from here on, so callers must have finished
    // with them. The item index is kept, while the conversation permission goes back to 1 for the
    // next run.
    m_contact.Free();
    m_reflection.Destroy();
    m_headerPicture.Destroy();
    m_list.DeleteAllItems();
    m_conversation = 1;
    CQorWindow::Close(result);
}

// ---- the contact --------------------------------------------------------------------------------

int CDlgContactDetails::LoadContact()
{
    CPoomContacts* poom = CPoomContacts::Instance();
    IContact* contact = poom ? poom->GetItemAt(m_itemIndex) : nullptr;
    // On this early return the previous summary and pictures are still in place. Reload relies on
    // the 0 to clear them itself.
    if (!contact) return 0;
    const int S = SmallIcon();
    const int filled = poom->FillSummary(contact, &m_contact, TRUE, 6 * S, 9 * S, kWhite);
    contact->Release();

    m_reflection.Destroy();
    m_headerPicture.Destroy();
    // A contact without a usable picture gets the default one. If that failed to load as well,
    // both header bitmaps stay empty and DrawContent leaves the area out.
    CQorBitmap* source = m_contact.pPicture && !m_contact.pPicture->IsEmpty() ? m_contact.pPicture : &m_defaultPicture;
    if (!source->IsEmpty()) {
        const int w = source->Width(), h = source->Height();
        if (SUCCEEDED(m_headerPicture.CreateSized(source->GetDC(), w, h, TRUE, TRUE, FALSE, 0))) {
            // The order matters: the mask cuts the shape, the frame goes over it, and the
            // reflection is made last so that it mirrors the finished picture. Mask and frame are
            // resized to this picture, and each is skipped on its own if it is not available.
            if (m_maskLoaded && SUCCEEDED(m_maskFrame.SetSize(w, h)))
                m_headerPicture.SetAlphaFromMask(*m_maskFrame.Image());
            if (m_overlayLoaded && SUCCEEDED(m_overlayFrame.SetSize(w, h)))
                m_overlayFrame.Draw(&m_headerPicture, 0, 0, 3);
            m_reflection.CreateReflection(m_headerPicture);
        }
    }
    // The picture was handed over with the summary and is no longer needed once the header picture
    // is made. The pointer is cleared so that the same bitmap is not deleted a second time.
    delete m_contact.pPicture;
    m_contact.pPicture = nullptr;
    return filled;
}

void CDlgContactDetails::Reload()
{
    // An edit can move the contact in the folder's order: it is found again by its object id.
    CPoomContacts* poom = CPoomContacts::Instance();
    // This must come before LoadContact, which fills the summary, and with it the object id, anew.
    if (poom && ValidOid()) m_itemIndex = poom->IndexOfOid(m_contact.oid);
    m_list.DeleteAllItems();
    if (LoadContact()) {
        // Rows are built only for a contact that was read; otherwise the list stays empty, without
        // even the "More Info" row.
        BuildList();
    } else {
        // The contact is gone: nothing of it stays to be called or mailed.
        m_contact.Free();
        m_reflection.Destroy();
        m_headerPicture.Destroy();
    }
    // Reload can run without a window. InvalidateRect with a null handle would repaint all windows
    // on the screen, hence the test.
    if (m_hwnd) InvalidateRect(m_hwnd, nullptr, FALSE);
}

const WCHAR* CDlgContactDetails::RowLabel(UINT32 kind) const
{
    for (const RowText& row : kRows)
        if (row.kind == kind) return row.label;
    return u"";
}

// The answer is never null, so callers may look at its first character straight away. It points
// into the summary and is valid only until the contact is freed or read again. The mobile and SMS
// rows share one number, and "More Info" has no value.
const WCHAR* CDlgContactDetails::RowValue(UINT32 kind) const
{
    const ContactSummary& c = m_contact;
    const WCHAR* value = nullptr;
    switch (kind) {
    case DETAILS_ROW_MOBILE:
    case DETAILS_ROW_SMS: value = c.pMobileTelephone; break;
    case DETAILS_ROW_HOME: value = c.pHomeTelephone; break;
    case DETAILS_ROW_HOME2: value = c.pHome2Telephone; break;
    case DETAILS_ROW_HOMEFAX: value = c.pHomeFax; break;
    case DETAILS_ROW_WORK: value = c.pBusinessTelephone; break;
    case DETAILS_ROW_WORK2: value = c.pBusiness2Telephone; break;
    case DETAILS_ROW_WORKFAX: value = c.pBusinessFax; break;
    case DETAILS_ROW_PAGER: value = c.pPager; break;
    case DETAILS_ROW_CAR: value = c.pCarTelephone; break;
    case DETAILS_ROW_EMAIL: value = c.pEmail1; break;
    case DETAILS_ROW_EMAIL2: value = c.pEmail2; break;
    case DETAILS_ROW_EMAIL3: value = c.pEmail3; break;
    default: break;
    }
    return value ? value : u"";
}

// Counterpart of the allocation in BuildList; the cast must name the same type that was allocated
// there.
void CDlgContactDetails::DeleteRowProc(void* userData) { delete static_cast<UINT32*>(userData); }

void CDlgContactDetails::DrawRowProc(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* self)
{
    // A row without user data gets kind 0, which matches no entry of the table, so its frame is
    // drawn with empty texts.
    const UINT32 kind = item && item->userData ? *static_cast<UINT32*>(item->userData) : 0;
    static_cast<CDlgContactDetails*>(self)->DrawRow(buffer, selected, rect, kind);
}

// Lists the kinds that have a value, in table order, and closes with "More Info". A contact with
// just a mobile number and one e-mail address gets four rows: Mobile, SMS, E-mail and More Info.
// The window handle must be set before, as the list is tied to it here.
void CDlgContactDetails::BuildList()
{
    m_list.SetColors(kWhite, kWhite, GetSchemeColor());
    m_list.Initialize(m_hwnd, m_hwnd, m_module, QOR_LIST_WRAP, FALSE);
    m_list.SetDrawCallback(DrawRowProc, this);
    // Set before the old rows are removed, so that their kind numbers are freed through it.
    m_list.SetDeleteCallback(DeleteRowProc);
    m_list.DeleteAllItems();
    for (const RowText& row : kRows) {
        const bool always = row.kind == DETAILS_ROW_MOREINFO;
        if (!always && !*RowValue(row.kind)) continue;
        UINT32* kind = new (std::nothrow) UINT32(row.kind);
        // When memory runs out the rows added so far remain usable; the later ones, "More Info"
        // among them, are missing.
        if (!kind) break;
        // The list takes over the kind number only if the row was added; after a failure it still
        // belongs to this loop. The command id separates "More Info" from the rows that ActOnRow
        // handles.
        if (FAILED(m_list.AddCustomItem(kind, always ? IDC_DETAILS_MOREINFO : IDC_DETAILS_ROW, 0, 0))) delete kind;
    }
    const int h = Icon() * 3 / 2;
    m_list.SetItemHeights(h, h);
    m_list.SetSelection(0, TRUE);
}

// ---- layout and drawing -------------------------------------------------------------------------

LRESULT CDlgContactDetails::OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    CQorSkinWnd::OnCreate(hwnd, wParam, lParam);
    // Set before BuildList, which passes the handle on to the list.
    m_hwnd = hwnd;
    // If no contact can be read the page still opens, with an empty list.
    if (LoadContact()) BuildList();
    return 1;
}

LRESULT CDlgContactDetails::OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    CQorSkinWnd::OnSize(hwnd, wParam, lParam);
    if (!HasFullScreenClient(hwnd)) return 0;  // laid out at full screen only
    const int S = SmallIcon(), d = S / 16;
    const RECT& c = m_rcContent;
    const RECT& bar = m_rcSoftKeyBar;
    // With a 16 pixel small icon the margin d is 1, so for a content area starting at 0,0 the
    // picture box runs from 1,1 to 97,145. The list begins one margin to the right of it, so the
    // box has to be set first.
    m_rcPicture = RECT{c.left + d, c.top + d, c.left + d + 6 * S, c.top + d + 9 * S};
    m_rcLeftSoftKey = RECT{bar.left, bar.top, (bar.right - bar.left) / 2, bar.bottom};
    m_rcRightSoftKey = RECT{(bar.right - bar.left) / 2, bar.top, bar.right, bar.bottom};
    m_list.SetRect(m_rcPicture.right + d, c.top + d, c.right - m_rcPicture.right, c.bottom - 2 * d - c.top);
    return -1;
}

void CDlgContactDetails::DrawRow(CQorBitmap* target, int selected, const RECT& rect, UINT32 kind)
{
    if (!target) return;
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    CQorFrameImage& frame = selected ? m_selectedFrame : m_rowFrame;
    bool& loaded = selected ? m_selectedFrameLoaded : m_rowFrameLoaded;
    // Frames are loaded at the first drawing that needs them, separately for normal and selected
    // rows. After a failed load the row is drawn without a frame and the next drawing tries again.
    if (!loaded) {
        const UINT id = selected ? GetSchemeImageId(IDG_DETAILS_ROW_SELECTED)
                                 : (IsHighRes() ? IDG_DETAILS_ROW_HI : IDG_DETAILS_ROW);
        loaded = SUCCEEDED(frame.LoadGif(m_hwnd, m_module, id, FALSE));
    }
    if (loaded && SUCCEEDED(frame.SetSize(w, h))) frame.Draw(target, rect.left, rect.top, 1);

    const int inset = SmallIcon() / 2;
    // The row is split in half, label above value: in a row from 0 to 48 the label takes 0 to 24
    // and the value, the same rectangle moved down by h / 2, takes 24 to 48.
    RECT label{rect.left + inset, rect.top, rect.right - inset, rect.top + h / 2};
    QorDrawShadowText(target->m_hDC, RowLabel(kind), &label, DT_END_ELLIPSIS | DT_VCENTER, m_titleFont, kWhite, kBlack,
                      TRANSPARENT);
    RECT value{label.left, label.top + h / 2, label.right, label.bottom + h / 2};
    QorDrawText(target->m_hDC, RowValue(kind), &value, DT_END_ELLIPSIS, m_valueFont, selected ? kBlack : kValueColour,
                TRANSPARENT);
}

void CDlgContactDetails::DrawTitle(CQorBitmap* buffer, const RECT&, const RECT&)
{
    CPoomContacts* poom = CPoomContacts::Instance();
    if (!buffer || !poom) return;
    WCHAR name[POOM_NAME_CHARS] = {};
    // The name is put together at each drawing, so a changed name order or an edited contact shows
    // at the next repaint without further work.
    poom->FormatName(name, m_contact.pFirstName, m_contact.pMiddleName, m_contact.pLastName, m_nameOrder);
    RECT r = m_rcTitle;
    r.left += SmallIcon() / 4;
    QorDrawText(buffer->m_hDC, name, &r, DT_NOPREFIX | DT_VCENTER, m_titleFont, kTitleColour, TRANSPARENT);
}

void CDlgContactDetails::DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    DrawSoftKeyLabels(buffer, dirty, u"Back", u"Menu");
    RECT left = m_rcSoftKeyBar;
    // The arrow lies in the left half of the bar, so it is skipped when the area to repaint does
    // not touch that half.
    left.right = client.right / 2;
    if (m_backArrow.IsEmpty() || !QorRectsIntersect(dirty, left)) return;
    // Places the arrow's right edge at an eighth of the bar's width: on a bar 240 wide that is 30,
    // so an arrow 20 wide starts at 10.
    const int x = (m_rcSoftKeyBar.right - m_rcSoftKeyBar.left) / 8 - m_backArrow.Width();
    const int y = (m_rcSoftKeyBar.top + m_rcSoftKeyBar.bottom - m_backArrow.Height()) / 2;
    QorDrawImage(buffer, x, y, m_backArrow.Width(), m_backArrow.Height(), &m_backArrow, 0, 0, 1, 255);
}

int CDlgContactDetails::DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    if (QorRectsIntersect(dirty, m_rcPicture) && !m_headerPicture.IsEmpty()) {
        const int w = m_headerPicture.Width(), h = m_headerPicture.Height();
        // The picture is centred in its box and the reflection follows directly below it. In a box
        // from 1 to 145 a picture 96 high starts at (1 + 145 - 96) / 2 = 25, and its reflection at
        // 121.
        const int x = (m_rcPicture.left + m_rcPicture.right - w) / 2;
        const int y = (m_rcPicture.top + m_rcPicture.bottom - h) / 2;
        QorDrawImage(buffer, x, y, w, h, &m_headerPicture, 0, 0, 1, 255);
        if (!m_reflection.IsEmpty())
            QorDrawImage(buffer, x, y + h, m_reflection.Width(), m_reflection.Height(), &m_reflection, 0, 0, 1, 255);
    }
    m_list.Draw(buffer, client, dirty);
    return 1;
}

// ---- input --------------------------------------------------------------------------------------

bool CDlgContactDetails::MenuBusy() const { return m_menu && m_menu->IsOpenOver(m_hwnd, kMenuRecent); }

// The three excluded values stand for no stored contact. Commands that need one test this first
// and do nothing when it fails.
bool CDlgContactDetails::ValidOid() const { return m_contact.oid != -1 && m_contact.oid != 0 && m_contact.oid != 1; }

// A missing store connection or an invalid id counts as "not gone", so the page is not closed
// merely because the question could not be answered. After true the page has been closed and its
// data freed, so callers must not go on to repaint it.
bool CDlgContactDetails::CloseIfGone()
{
    CPoomContacts* poom = CPoomContacts::Instance();
    if (!m_hwnd || !ValidOid() || !poom) return false;
    // The lookup only tests for existence; the reference it returns still has to be released.
    if (IContact* contact = poom->GetItemByOid(m_contact.oid)) {
        contact->Release();
        return false;
    }
    Close(1);
    return true;
}

LRESULT CDlgContactDetails::OnKeyDown(HWND, WPARAM wParam, LPARAM) { return m_list.OnKeyDown(UINT(wParam)); }

LRESULT CDlgContactDetails::OnTimer(HWND, WPARAM wParam, LPARAM) { return m_list.OnTimer(UINT_PTR(wParam)); }

LRESULT CDlgContactDetails::OnLButtonDown(HWND, const Position* pos)
{
    // A press is ignored while the menu is open or has just closed, otherwise the tap that closed
    // it would also press a row underneath.
    if (pos && !MenuBusy()) m_list.OnLButtonDown(POINT{LONG(pos->x), LONG(pos->y)});
    return 1;
}

LRESULT CDlgContactDetails::OnMouseMove(HWND, const Position* pos)
{
    if (pos) m_list.OnMouseMove(POINT{LONG(pos->x), LONG(pos->y)});
    return 1;
}

LRESULT CDlgContactDetails::OnLButtonUp(HWND, const Position* pos)
{
    if (!pos || MenuBusy()) return 1;
    const POINT pt{LONG(pos->x), LONG(pos->y)};
    // The list is asked first: a release it has handled, such as the end of a scroll, must not
    // also count as a tap on a soft key or the picture.
    if (m_list.OnLButtonUp(pt)) return 1;
    if (PtInRect(&m_rcLeftSoftKey, pt))
        Close(1);
    else if (PtInRect(&m_rcRightSoftKey, pt))
        ShowMenu();
    else if (PtInRect(&m_rcPicture, pt))
        EditContact();
    return 1;
}

void CDlgContactDetails::OnLeftSoftKey() { Close(1); }
void CDlgContactDetails::OnRightSoftKey() { ShowMenu(); }

LRESULT CDlgContactDetails::OnCommand(HWND, WPARAM wParam, LPARAM)
{
    switch (LOWORD(wParam)) {
    // The OK command is turned into the Return key, so it goes the same way through the list as a
    // key press.
    case IDOK: m_list.OnKeyDown(VK_RETURN); return 1;
    case IDM_DETAILS_TAKEN: return 1;
    case IDC_DETAILS_ROW: ActOnRow(); return 1;
    case IDC_DETAILS_MOREINFO:
        if (ValidOid()) ShowMoreInfo(m_hwnd, m_itemIndex);
        // The contact may have been deleted while the other screen was up. The repaint is done
        // only if the page is still open.
        if (!CloseIfGone()) InvalidateRect(m_hwnd, nullptr, FALSE);
        return 1;
    case IDM_DETAILS_EDIT: EditContact(); return 1;
    case IDM_DETAILS_SET_PICTURE: SetPicture(); return 1;
    case IDM_DETAILS_TAKE_PICTURE: TakePicture(); return 1;
    case IDM_DETAILS_RINGTONE:
        if (ValidOid()) ShowContactRingtone(m_hwnd, m_itemIndex);
        if (!CloseIfGone()) InvalidateRect(m_hwnd, nullptr, FALSE);
        return 1;
    case IDM_DETAILS_CONVERSATION:
        // The menu item is disabled when conversations are not allowed; testing again here holds
        // for a command that did not come from the menu.
        if (m_conversation) ShowConversation(m_hwnd, &m_contact);
        if (!CloseIfGone()) InvalidateRect(m_hwnd, nullptr, FALSE);
        return 1;
    case IDM_DETAILS_HELP: Help(); return 1;
    default: return QorUnhandledDefault();
    }
}

// ---- acting on a row ----------------------------------------------------------------------------

void CDlgContactDetails::ActOnRow()
{
    const int index = m_list.GetSelection();
    // The selection is checked against the list's bounds, as an empty list has no row to act on.
    QorListItem* item = index >= 0 && index < m_list.GetCount() ? m_list.GetItem(index) : nullptr;
    if (!item || !item->userData) return;
    const UINT32 kind = *static_cast<UINT32*>(item->userData);
    // The value points into the summary, so it must be used up before the Close at the end frees
    // it.
    const WCHAR* value = RowValue(kind);
    bool started = true;
    if (IsNumberRow(kind))
        started = PlaceCall(value) == 0;
    else if (kind == DETAILS_ROW_SMS)
        started = value && value[0] && StartComposer(u"SMS", value);
    else if (kind >= DETAILS_ROW_EMAIL && kind <= DETAILS_ROW_EMAIL3)
        started = value && value[0] && StartComposer(u"ActiveSync", value);
    if (!started) {
        // Nothing was started: the page stays, and the user hears that it did not work.
        MessageBeep(MB_ICONHAND);
        return;
    }
    Sleep(kLaunchPauseMs);
    // Must stay the last step, since closing frees the rows and the contact. Result 2 tells the
    // opener that a row was acted on, unlike the 1 of Back.
    Close(2);
}

// ---- the menu -----------------------------------------------------------------------------------

void CDlgContactDetails::ShowMenu()
{
    if (!m_menu) return;
    // The items are built afresh each time, as the menu is lent and the conversation item depends
    // on the current permission.
    m_menu->DeleteAllItems();
    m_menu->AddItemFromResource(IDS_EDIT_CONTACT, m_module, IDM_DETAILS_EDIT, 0, 0, FALSE);
    m_menu->AddItemFromResource(IDS_SET_CONTACT_PICTURE, m_module, IDM_DETAILS_SET_PICTURE, 0, 0, FALSE);
    m_menu->AddItemFromResource(IDS_SET_CONTACT_RINGTONE, m_module, IDM_DETAILS_RINGTONE, 0, 0, FALSE);
    m_menu->AddItemFromResource(IDS_TAKE_CONTACT_PICTURE, m_module, IDM_DETAILS_TAKE_PICTURE, 0, 0, FALSE);
    m_menu->AddItemFromResource(IDS_CONVERSATION_HISTORY, m_module, IDM_DETAILS_CONVERSATION,
                                m_conversation ? 0 : QOR_ITEM_DISABLED, 0, FALSE);
    m_menu->AddSeparator();
    m_menu->AddItemFromResource(IDS_MENU_HELP, m_module, IDM_DETAILS_HELP, 0, 0, FALSE);
    m_menu->SetSelection(0, TRUE);
    const int W = GetSystemMetrics(SM_CXSCREEN), H = GetSystemMetrics(SM_CYSCREEN);
    const int bar = m_rcSoftKeyBar.bottom - m_rcSoftKeyBar.top;
    m_menu->Show(m_hwnd, m_module, kMenuStyle, W / 4, 0, W * 3 / 4, H - bar, m_rcRightSoftKey.left,
                 m_rcRightSoftKey.top, 10, 10, QOR_MENU_FIT_BOTTOM);
}

// The page is hidden first and shown last, so when both return it comes up after the window below
// it. A call with 0 needs a matching call with 1 on each path that follows, or both windows stay
// hidden.
void CDlgContactDetails::ShowBoth(int show)
{
    HWND parent = GetParent(m_hwnd);
    if (show) {
        if (parent) ShowWindow(parent, SW_SHOW);
        ShowWindow(m_hwnd, SW_SHOW);
    } else {
        ShowWindow(m_hwnd, SW_HIDE);
        if (parent) ShowWindow(parent, SW_HIDE);
    }
}

void CDlgContactDetails::EditContact()
{
    CPoomContacts* poom = CPoomContacts::Instance();
    // Looked up by object id, not by index, so a contact that has moved in the folder is still the
    // one edited. If it cannot be found the method leaves before hiding anything.
    IContact* contact = poom ? poom->GetItemByOid(m_contact.oid) : nullptr;
    if (!contact) return;
    ShowBoth(0);
    contact->Display();
    contact->Release();
    ShowBoth(1);
    // What the editor changed shows at once: name, numbers and picture.
    Reload();
}

void CDlgContactDetails::SetPicture()
{
    CPoomContacts* poom = CPoomContacts::Instance();
    if (!ValidOid() || !poom) return;
    ShowBoth(0);
    WCHAR file[MAX_PATH] = {};
    const HRESULT picked = poom->PickPicture(file);
    // The start value counts as "not stored", but the notice also requires a chosen file, so
    // cancelling the choice brings no message.
    HRESULT stored = S_FALSE;
    if (picked == S_OK && file[0]) stored = poom->SetPictureFromFile(m_contact.oid, file);
    // The windows come back before the notice, because the message box is opened over this page.
    ShowBoth(1);
    if (picked == S_OK && file[0] && stored != S_OK)
        Notice(u"The file could not be used as the contact's picture. The contact keeps its picture.",
               u"Set Contact Picture");
    Reload();
}

void CDlgContactDetails::TakePicture()
{
    if (!ValidOid()) return;
    WCHAR kept[MAX_PATH] = {};
    const HRESULT taken = CaptureContactPicture(m_hwnd, m_contact.oid, kept);
    // Four outcomes are told apart: E_ABORT leaves the page as it is, S_FALSE only repaints it,
    // S_OK reads the contact again, and anything else shows a notice before reading it again.
    if (taken == E_ABORT) return;
    if (taken == S_FALSE) {
        InvalidateRect(m_hwnd, nullptr, FALSE);
        return;
    }
    if (taken != S_OK) {
        // The 96 extra characters hold the sentence around the path: it is 65 long, so with a path
        // of 259 and the closing zero 325 of the 356 places are used.
        WCHAR text[MAX_PATH + 96] = u"The picture could not be stored with the contact.";
        if (m_strings && kept[0])
            m_strings->Format(text, u"The picture could not be stored with the contact. It is kept as %ls.", kept);
        Notice(text, u"Take Picture");
    }
    Reload();
}

void CDlgContactDetails::Notice(const WCHAR* text, const WCHAR* title)
{
    CQorMessageBox box;
    // If the box cannot get its skin, a beep takes its place so that the failure is still noticed.
    if (box.SetSkin(m_lentBackBuffer, m_painter, 1, 1))
        box.Show(text, title, m_hwnd, m_module, 0);
    else
        MessageBeep(MB_ICONHAND);
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

void CDlgContactDetails::Help()
{
    ShowBoth(0);
    // A writable array and not a literal, because CreateProcessW takes a non-const command line
    // that it may change.
    WCHAR arguments[] = u"contactshelp.htm";
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(u"peghelp", arguments, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &process);
    // The windows return right after the start attempt, whether it worked or not; the page does
    // not wait for the help program to end.
    ShowBoth(1);
    if (!started) {
        MessageBeep(MB_ICONHAND);
        return;
    }
    // The handles are filled only after a successful start. Closing them does not end the help
    // program; it just gives up this page's hold on it.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}
