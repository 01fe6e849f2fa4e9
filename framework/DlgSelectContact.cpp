/*
 * Shows a modal list of contacts and records the one chosen. The list, its image keys and the keep
 * flag live in one program-wide PickerShared, so they outlast each dialog, and two pickers open
 * together would work on the same list. OnCreate trims a kept list or has Fill read the store;
 * keys, mouse and timer messages then go to the list. Ok or a row command runs Choose and closes
 * with 1, Cancel closes with 2, and the caller reads ChosenOid afterwards.
 */
#include "DlgSelectContact.h"

#include "QorColorScheme.h"
#include "QorDraw.h"
#include "QorStrings.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);

// The list gets arrows and a scroll bar from this many contacts on.
const int kLongListItems = 21;

// The picker's state of the program, kept between runs.
struct PickerShared {
    CQorScrollList list;
    // Counts excluded and nameless contacts too, so it can be larger than the number of rows.
    // OnCreate compares it with the store, not with the list.
    int count = 0;  // the store's contact count at the last fill
    DWORD fillTick = 0;
    BOOL keep = FALSE;
    UINT iconStrip = 0;
    UINT selectionBar = 0;
};

// A pointer and not a static object, so the list is destroyed when ReleaseShared is called and not
// at some point during program exit.
PickerShared* g_picker = nullptr;

// A call after ReleaseShared builds a new, empty state with the keep flag off and image keys of 0,
// so both have to be set again.
PickerShared& Shared()
{
    if (!g_picker) g_picker = new PickerShared;
    return *g_picker;
}

// The first character of an item's text, upper-cased (ASCII letters); 0 without text.
WCHAR Initial(const QorListItem* item)
{
    if (!item || !item->text || !item->text[0]) return 0;
    WCHAR c = item->text[0];
    return c >= 'a' && c <= 'z' ? WCHAR(c - 'a' + 'A') : c;
}

}  // namespace

CDlgSelectContact::CDlgSelectContact(HWND, CQorContactSource* contacts, const CQorPtrArray* excluded,
                                     QorRecordOidProc oidOf, BOOL lastFirst)
    : m_contacts(contacts), m_excluded(excluded), m_oidOf(oidOf), m_chosenOid(-1), m_lastFirst(lastFirst)
{
}

CDlgSelectContact::~CDlgSelectContact()
{
    // Tests g_picker directly, since Shared() would create the state again after ReleaseShared.
    // Only the list and its count go; the image keys stay for the next picker.
    if (g_picker && !g_picker->keep) {
        g_picker->list.Destroy();
        g_picker->count = 0;
    }
}

void CDlgSelectContact::SetListImages(UINT iconStrip, UINT selectionBar)
{
    Shared().iconStrip = iconStrip;
    Shared().selectionBar = selectionBar;
}

void CDlgSelectContact::SetKeepList(BOOL keep) { Shared().keep = keep; }

CQorScrollList& CDlgSelectContact::List() { return Shared().list; }

DWORD CDlgSelectContact::LastFillTick() { return g_picker ? g_picker->fillTick : 0; }

void CDlgSelectContact::ReleaseShared()
{
    delete g_picker;
    g_picker = nullptr;
}

bool CDlgSelectContact::DropKeptList(DWORD maxAgeMs)
{
    if (!g_picker || !g_picker->count) return false;
    // Unsigned subtraction stays right when the tick counter wraps: filled at 0xFFFFFF00 and asked
    // at 0x100 gives an age of 512 ms. A list exactly maxAgeMs old is kept.
    if (maxAgeMs && GetTickCount() - g_picker->fillTick <= maxAgeMs) return false;
    g_picker->list.Destroy();
    g_picker->count = 0;
    return true;
}

// Without a list or a reader function nothing is excluded. The scan is linear and runs once for
// each contact of a fill.
bool CDlgSelectContact::IsExcluded(LONG oid) const
{
    if (!m_excluded || !m_oidOf) return false;
    for (int i = 0; i < m_excluded->GetCount(); ++i) {
        const void* record = m_excluded->GetAt(i);
        if (record && m_oidOf(record) == oid) return true;
    }
    return false;
}

// Depends on the rows present at the moment of the call, so it has to be asked after they are
// added or removed: 20 rows give a plain list, 21 add arrows and a scroll bar.
UINT CDlgSelectContact::ListStyle() const
{
    return Shared().list.GetCount() < kLongListItems
               ? UINT(QOR_LIST_WRAP | QOR_LIST_SHOWSELECTION)
               : UINT(QOR_LIST_WRAP | QOR_LIST_SHOWSELECTION | QOR_LIST_ARROWS | QOR_LIST_SCROLLBAR);
}

void CDlgSelectContact::Fill()
{
    PickerShared& s = Shared();
    CQorScrollList& list = s.list;
    list.SetColors(kWhite, kWhite, GetSchemeColor());
    list.SetIconStripImage(GetSchemeImageId(s.iconStrip));
    list.SetSelectionImage(GetSchemeImageId(s.selectionBar));
    list.LoadImages(m_hwnd, m_module);
    list.DeleteAllItems();
    s.count = m_contacts->GetCount();
    s.fillTick = GetTickCount();
    WCHAR name[QOR_CONTACT_NAME_CHARS];
    // The store numbers its contacts from 1, so the last index is the count itself.
    for (int i = 1; i <= s.count; ++i) {
        LONG oid = -1;
        name[0] = 0;
        if (!m_contacts->GetContactAt(i, m_lastFirst, &oid, name)) continue;
        // Ends the name even if the store filled the whole buffer, so that later reads stop inside
        // it.
        name[QOR_CONTACT_NAME_CHARS - 1] = 0;
        if (!name[0] || IsExcluded(oid)) continue;
        // The contact id travels as the row's unsigned user value; Choose and OnCreate cast it
        // back to LONG, which restores negative ids.
        list.AddItem(name, IDC_CONTACT_ROW, 0, UINT32(oid), FALSE);
    }
    list.Initialize(m_hwnd, m_hwnd, m_module, ListStyle(), TRUE);
    list.SortByText();
    // Selects after sorting, so that the selection starts on the first name in order and not on
    // the first one read.
    list.SetSelection(0, TRUE);
}

LRESULT CDlgSelectContact::OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    CQorSkinWnd::OnCreate(hwnd, wParam, lParam);
    if (!m_contacts) return 1;
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    PickerShared& s = Shared();
    // Equal counts are the only sign that the kept list still fits. A renamed contact leaves the
    // count as it was, so its new name appears only after a fresh fill, which DropKeptList brings
    // about.
    if (s.keep && s.list.GetCount() > 0 && m_contacts->GetCount() == s.count) {
        // The kept list: only the contacts excluded meanwhile go.
        for (int i = s.list.GetCount() - 1; i >= 0; --i) {
            // Going from the last row down, a deletion does not shift the rows still to be
            // visited.
            const QorListItem* item = s.list.GetItem(i);
            if (item && IsExcluded(LONG(item->userValue))) s.list.DeleteItem(i);
        }
        // The kept list was tied to the previous picker's window, so it is initialized again for
        // this one, with a style for its present row count.
        s.list.Initialize(hwnd, hwnd, m_module, ListStyle(), TRUE);
        s.list.SetSelection(0, TRUE);
    } else {
        Fill();
    }
    SetCursor(previous);
    return 1;
}

LRESULT CDlgSelectContact::OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    CQorSkinWnd::OnSize(hwnd, wParam, lParam);
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd, &client);
    // The list is laid out only when the window spans the whole screen width; at another width it
    // keeps the rectangle it had.
    if (client.right - client.left == GetSystemMetrics(SM_CXSCREEN)) {
        const RECT& c = m_rcContent;
        Shared().list.SetRect(c.left, c.top, c.right - c.left, c.bottom - c.top);
    }
    return 1;
}

// Expects an upper-case letter and a sorted list. Picks the first name with that initial or, if
// there is none, the last name before it: with Adam, Bob and Dora, C selects Bob.
void CDlgSelectContact::JumpToLetter(WCHAR letter)
{
    CQorScrollList& list = Shared().list;
    const int count = list.GetCount();
    if (count == 0) return;
    int target = 0;
    for (int i = 0; i < count; ++i) {
        const WCHAR c = Initial(list.GetItem(i));
        // A row without text cannot be placed in the order, so the jump is given up and the
        // selection stays.
        if (c == 0) return;
        if (c == letter) {
            target = i;
            break;
        }
        if (c > letter) break;
        target = i;
    }
    // Pressing the letter again steps through the names with that initial.
    const int selected = list.GetSelection();
    // With B names in rows 4 to 6, repeated presses go from 4 to 5 to 6. At row 6 the next initial
    // differs, so the target found by the loop, row 4, stands and the cycle starts again.
    if (Initial(list.GetItem(selected)) == letter && Initial(list.GetItem(selected + 1)) == letter)
        target = selected + 1;
    if (target != selected) {
        list.SetSelection(target, TRUE);
        list.EnsureSelectionVisible(TRUE);
    }
}

LRESULT CDlgSelectContact::OnChar(HWND hwnd, WPARAM wParam, LPARAM)
{
    const WCHAR c = WCHAR(wParam);
    if (iswctype(c, _ALPHA)) {
        JumpToLetter(towupper(c));
        InvalidateRect(hwnd, nullptr, FALSE);
    }
    return QorUnhandledDefault();
}

LRESULT CDlgSelectContact::OnKeyDown(HWND, WPARAM wParam, LPARAM) { return Shared().list.OnKeyDown(UINT(wParam)); }

LRESULT CDlgSelectContact::OnLButtonDown(HWND, const Position* pos)
{
    if (!pos) return 1;
    return Shared().list.OnLButtonDown(POINT{LONG(pos->x), LONG(pos->y)});
}

LRESULT CDlgSelectContact::OnMouseMove(HWND, const Position* pos)
{
    if (!pos) return 1;
    return Shared().list.OnMouseMove(POINT{LONG(pos->x), LONG(pos->y)});
}

LRESULT CDlgSelectContact::OnLButtonUp(HWND, const Position* pos)
{
    if (!pos) return 1;
    const POINT pt{LONG(pos->x), LONG(pos->y)};
    // The list sees the release first; a soft key acts only when the list did not use it.
    if (Shared().list.OnLButtonUp(pt)) return 1;
    if (PtInRect(&m_rcSoftKeyBar, pt)) {
        // On a bar from 0 to 240, x = 119 is the left key and x = 120 the right one.
        if (pt.x < (m_rcSoftKeyBar.right - m_rcSoftKeyBar.left) / 2)
            OnLeftSoftKey();
        else
            OnRightSoftKey();
    }
    return 1;
}

LRESULT CDlgSelectContact::OnTimer(HWND, WPARAM wParam, LPARAM) { return Shared().list.OnTimer(UINT_PTR(wParam)); }

LRESULT CDlgSelectContact::OnCommand(HWND, WPARAM wParam, LPARAM)
{
    switch (LOWORD(wParam)) {
    case 1:
    // A row's command acts like Ok, and Choose reads the list's selection, not the command's
    // parameters.
    case IDC_CONTACT_ROW:
    case IDM_OK: OnLeftSoftKey(); return 1;
    case IDM_CANCEL: OnRightSoftKey(); return 1;
    default: return QorUnhandledDefault();
    }
}

void CDlgSelectContact::Choose()
{
    CQorScrollList& list = Shared().list;
    const QorListItem* item = list.GetItem(list.GetSelection());
    // Without a selected item the id stays -1.
    if (item) m_chosenOid = LONG(item->userValue);
}

void CDlgSelectContact::DrawTitle(CQorBitmap* buffer, const RECT&, const RECT&)
{
    DrawTitleText(buffer, u"Select Contact");
}

void CDlgSelectContact::DrawSoftKeyBar(CQorBitmap* buffer, const RECT&, const RECT& dirty)
{
    DrawSoftKeyLabels(buffer, dirty, u"Ok", u"Cancel");
}

int CDlgSelectContact::DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    if (!buffer) return 1;
    CQorScrollList& list = Shared().list;
    if (list.GetCount() > 0) {
        list.Draw(buffer, client, dirty);
    } else {
        RECT r = client;
        QorDrawShadowText(buffer->m_hDC, u"No profiles found", &r, DT_CENTER | DT_VCENTER, m_titleFont, kWhite, kBlack,
                          TRANSPARENT);
    }
    return 1;
}

// Closes with 1 even when Choose found no item, as in an empty list, so a caller must also check
// ChosenOid for -1.
void CDlgSelectContact::OnLeftSoftKey()
{
    Choose();
    Close(1);
}

void CDlgSelectContact::OnRightSoftKey() { Close(2); }
