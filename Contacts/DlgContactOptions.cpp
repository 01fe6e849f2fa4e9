/*
 * Edits a set of options through one static table of rows, in which a row's id selects its label,
 * its choices and the member holding its value. A row's IDC_OPTION_ROW command opens a pop-up of
 * its choices, and a choice's IDC_OPTION_VALUE command writes the chosen value into the members.
 * SetOptions supplies the option block, while OnCreate reads the scheme and the two shell switches
 * from the system. The switches are applied in OnLeftSoftKey; the other values stay in the members
 * for the caller to read. Row text is worked out while painting, so a changed value needs only a
 * repaint.
 */
#include "DlgContactOptions.h"

#include <new>

#include "QorColorScheme.h"
#include "QorDraw.h"
#include "QorFade.h"
#include "QorMessageBox.h"
#include "QorPaintExtras.h"
#include "resource.h"

namespace {

const COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
const COLORREF kBlack = RGB(0, 0, 0);
constexpr UINT kMenuStyle = QOR_LIST_WRAP | QOR_LIST_SHOWSELECTION;
constexpr double kFadeMs = 900.0;

const ContactOptionChoice kOnOff[] = {{1, TEXT("On")}, {0, TEXT("Off")}};
// Listed in display order, not value order: Green is the second entry but carries 0. Look-ups go
// by value, so entries can be moved freely as long as each keeps its number.
const ContactOptionChoice kSchemes[] = {{1, TEXT("Blue")}, {0, TEXT("Green")},  {2, TEXT("Orange")},
                                        {3, TEXT("Pink")}, {4, TEXT("Purple")}, {5, TEXT("Red")}};
const ContactOptionChoice kPictureSizes[] = {
    {PICTURE_SIZE_LARGE, TEXT("Large")}, {PICTURE_SIZE_NORMAL, TEXT("Normal")}, {PICTURE_SIZE_SMALL, TEXT("Small")}};
const ContactOptionChoice kSortOrders[] = {{SORT_FIRST_NAME, TEXT("First name")},
                                           {SORT_LAST_NAME, TEXT("Last name")},
                                           {SORT_EMAIL, TEXT("Email")},
                                           {SORT_COMPANY, TEXT("Company Name")}};
const ContactOptionChoice kRanges[] = {{HISTORY_RANGE_ALL, TEXT("All")},
                                       {HISTORY_RANGE_LAST_MONTH, TEXT("Last month")},
                                       {HISTORY_RANGE_LAST_100, TEXT("Last 100")},
                                       {HISTORY_RANGE_LAST_200, TEXT("Last 200")}};
const ContactOptionChoice kCalls[] = {{CALL_HISTORY_ALL, TEXT("All")},
                                      {CALL_HISTORY_INCOMING, TEXT("Incoming")},
                                      {CALL_HISTORY_OUTGOING, TEXT("Outgoing")},
                                      {CALL_HISTORY_MISSED, TEXT("Missed")},
                                      {CALL_HISTORY_OFF, TEXT("Off")}};
const ContactOptionChoice kSms[] = {{SMS_HISTORY_ALL, TEXT("All")},
                                    {SMS_HISTORY_INCOMING, TEXT("Incoming")},
                                    {SMS_HISTORY_OUTGOING, TEXT("Outgoing")},
                                    {SMS_HISTORY_OFF, TEXT("Off")}};

// One row of the screen. The choices point into the static arrays above, so nothing here is ever
// freed.
struct RowInfo {
    int id;
    const WCHAR* label;
    const ContactOptionChoice* choices;
    int count;
};

// The choices argument has to be the array itself, since ARRAYSIZE takes its length, and the label
// a string literal, since TEXT pastes a prefix onto it.
#define ROW(id, label, choices)                           \
    {                                                     \
        id, TEXT(label), choices, int(ARRAYSIZE(choices)) \
    }
// The order here is the order on screen, and kSections cuts it into groups by count alone. A row
// moved or inserted here can land under another heading unless the counts change with it.
const RowInfo kRows[] = {
    ROW(OPTION_COLOR_SCHEME, "Color scheme:", kSchemes),
    ROW(OPTION_REPLACE_CONTACTS, "Replace default contacts app:", kOnOff),
    ROW(OPTION_TODAY_SOFTKEY, "Set today screen menu:", kOnOff),
    ROW(OPTION_ALWAYS_SHOW_NAME, "Always show name:", kOnOff),
    ROW(OPTION_PICTURE_SIZE, "Picture size:", kPictureSizes),
    ROW(OPTION_SORT_ORDER, "Sort contact list by:", kSortOrders),
    ROW(OPTION_DETAIL_MODE, "Show contacts detail mode:", kOnOff),
    ROW(OPTION_HISTORY_RANGE, "Show history:", kRanges),
    ROW(OPTION_CALL_HISTORY, "Show call history:", kCalls),
    ROW(OPTION_SMS_HISTORY, "Show SMS history:", kSms),
};
#undef ROW

// The headings and how many rows of kRows follow each.
const struct {
    const WCHAR* title;
    // The counts must add up to the entries of kRows, now 3 + 2 + 2 + 3 = 10. A larger sum would
    // make BuildList read past the table, a smaller one would leave the last rows off the screen.
    int rows;
} kSections[] = {{TEXT("General"), 3}, {TEXT("Favorites"), 2}, {TEXT("Contacts"), 2}, {TEXT("History"), 3}};

// Null for an id that is not in the table. Row ids start at 1, so the 0 that SelectedRow gives for
// "no row" finds nothing here.
const RowInfo* FindRow(int id)
{
    for (const RowInfo& r : kRows)
        if (r.id == id) return &r;
    return nullptr;
}

// The list's delete callback. The cast has to name the type BuildList allocates, a single DWORD.
void FreeRowId(void* data) { delete static_cast<DWORD*>(data); }

// Rows whose value is read as zero or not zero instead of being looked up among the choices.
bool IsFlagRow(int row)
{
    return row == OPTION_REPLACE_CONTACTS || row == OPTION_TODAY_SOFTKEY || row == OPTION_ALWAYS_SHOW_NAME ||
           row == OPTION_DETAIL_MODE;
}

}  // namespace

CDlgContactOptions::CDlgContactOptions()
    : m_valueFont(QorCreateFont(GetSystemMetrics(SM_CXICON) * 3 / 7, FW_NORMAL, TRUE, TEXT("Tahoma"), 0, 0, FALSE))
{
    // Until SetOptions is called every option reads as 0.
    memset(&m_options, 0, sizeof m_options);
}

CDlgContactOptions::~CDlgContactOptions()
{
    // The items go while the members are still whole; the list's row ids are heap blocks that are
    // released through FreeRowId.
    m_menu.DeleteAllItems();
    m_list.DeleteAllItems();
    QorDeleteObject(&m_valueFont);
}

// Takes a copy, so the caller's block stays as it was until the caller reads Options() back. A
// scheme passed before the window exists is replaced in OnCreate by the global one.
void CDlgContactOptions::SetOptions(const ContactOptions& options, int scheme)
{
    m_options = options;
    m_scheme = scheme;
}

// ---- rows ---------------------------------------------------------------------------------------

const WCHAR* CDlgContactOptions::RowLabel(int row)
{
    const RowInfo* r = FindRow(row);
    // An empty string instead of null lets the drawing code and the pop-up heading use the result
    // unchecked.
    return r ? r->label : TEXT("");
}

const ContactOptionChoice* CDlgContactOptions::RowChoices(int row, int* count)
{
    const RowInfo* r = FindRow(row);
    // The count is optional. It becomes 0 for an unknown row, so a loop over it never touches the
    // null pointer returned with it.
    if (count) *count = r ? r->count : 0;
    return r ? r->choices : nullptr;
}

// Widens each value to DWORD so that it compares directly with ContactOptionChoice::value. An
// unknown row gives 0, which is also a real value (Off, Green), so the result cannot tell the two
// apart.
DWORD CDlgContactOptions::RowValue(int row) const
{
    switch (row) {
    case OPTION_SORT_ORDER: return m_options.sortOrder;
    case OPTION_SMS_HISTORY: return m_options.smsHistory;
    case OPTION_CALL_HISTORY: return m_options.callHistory;
    case OPTION_COLOR_SCHEME: return DWORD(m_scheme);
    case OPTION_PICTURE_SIZE: return m_options.pictureSize;
    case OPTION_HISTORY_RANGE: return m_options.historyRange;
    case OPTION_REPLACE_CONTACTS: return DWORD(m_replaceContacts);
    case OPTION_TODAY_SOFTKEY: return DWORD(m_todaySoftKey);
    case OPTION_ALWAYS_SHOW_NAME: return m_options.alwaysShowName;
    case OPTION_DETAIL_MODE: return m_options.detailMode;
    default: return 0;
    }
}

// Changes the members only: nothing is saved, applied to the shell or repainted here. An unknown
// row is ignored.
void CDlgContactOptions::SetRowValue(int row, DWORD value)
{
    switch (row) {
    case OPTION_SORT_ORDER: m_options.sortOrder = value; break;
    case OPTION_SMS_HISTORY: m_options.smsHistory = value; break;
    case OPTION_CALL_HISTORY: m_options.callHistory = value; break;
    case OPTION_COLOR_SCHEME: m_scheme = int(value); break;
    case OPTION_PICTURE_SIZE: m_options.pictureSize = value; break;
    case OPTION_HISTORY_RANGE: m_options.historyRange = value; break;
    // The two shell switches are reduced to 1 or 0, while the options below keep the value as
    // given.
    case OPTION_REPLACE_CONTACTS: m_replaceContacts = value ? 1 : 0; break;
    case OPTION_TODAY_SOFTKEY: m_todaySoftKey = value ? 1 : 0; break;
    case OPTION_ALWAYS_SHOW_NAME: m_options.alwaysShowName = value; break;
    case OPTION_DETAIL_MODE: m_options.detailMode = value; break;
    default: break;
    }
}

const WCHAR* CDlgContactOptions::ValueText(int row) const
{
    const DWORD value = RowValue(row);
    // A flag counts as On for whatever is not 0: a stored 5 still reads "On", where a search
    // through kOnOff would find no match and give an empty text.
    if (IsFlagRow(row)) return value ? TEXT("On") : TEXT("Off");
    // A size that is neither large nor small reads as Normal, so this row is never blank.
    if (row == OPTION_PICTURE_SIZE)
        return value == PICTURE_SIZE_LARGE   ? TEXT("Large")
               : value == PICTURE_SIZE_SMALL ? TEXT("Small")
                                             : TEXT("Normal");
    // The row reads "Company name" while the pop-up entry reads "Company Name"; returning early
    // keeps the search below from giving the pop-up's spelling.
    if (row == OPTION_SORT_ORDER && value == SORT_COMPANY) return TEXT("Company name");
    int count = 0;
    const ContactOptionChoice* choices = RowChoices(row, &count);
    for (int i = 0; i < count; ++i)
        if (choices[i].value == value) return choices[i].text;
    return TEXT("");
}

int CDlgContactOptions::SelectedRow() const
{
    // Only an owner-drawn item with user data is an option row. With a heading selected, or
    // nothing, the answer is 0, which callers treat as "no row".
    const QorListItem* item = m_list.GetItem(m_list.GetSelection());
    return item && item->type == QOR_ITEM_OWNERDRAW && item->userData ? int(*static_cast<DWORD*>(item->userData)) : 0;
}

// ---- set-up -------------------------------------------------------------------------------------

void CDlgContactOptions::SkinLists()
{
    // Colours and image ids are set before LoadImages, which needs them. ApplyValue calls this
    // again to reskin both controls, so it must stay free of one-time set-up.
    m_list.SetColors(kWhite, kWhite, GetSchemeColor());
    m_list.SetIconStripImage(GetSchemeImageId(IDG_LIST_ICONS));
    // The list's selection picture has one id for every scheme; the menu's goes through
    // GetSchemeImageId.
    m_list.SetSelectionImage(IDG_LIST_SELECTION);
    m_list.LoadImages(m_hwnd, m_module);
    m_menu.SetColors(kWhite, kWhite, GetSchemeColor());
    m_menu.SetIconStripImage(GetSchemeImageId(IDG_LIST_ICONS));
    m_menu.SetSelectionImage(GetSchemeImageId(IDG_MENU_SELECTION));
    m_menu.LoadImages(m_hwnd, m_module);
}

LRESULT CDlgContactOptions::OnCreate(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    // Set before the base class runs, because SkinLists loads images with this handle.
    m_hwnd = hwnd;
    m_list.Initialize(hwnd, hwnd, m_module, QOR_LIST_WRAP, FALSE);
    // Both callbacks are in place before BuildList adds rows, since a row is nothing but an id
    // that these two know how to draw and free.
    m_list.SetDrawCallback(DrawRowProc, this);
    m_list.SetDeleteCallback(FreeRowId);
    m_menu.SetFrameImage(IDG_MENU_FRAME);
    SkinLists();
    m_scheme = QorColorScheme;
    // The switches start from what the shell reports, not from the option block, so the screen
    // opens on the state in force.
    m_replaceContacts = m_shell.IsContactsLauncherSet();
    m_todaySoftKey = m_shell.IsTodaySoftKeySet();
    BuildList();
    // Arms the fade that DrawContent runs once, at the first paint.
    m_firstPaint = 1;
    return CQorSkinWnd::OnCreate(hwnd, wParam, lParam);
}

void CDlgContactOptions::BuildList()
{
    m_list.DeleteAllItems();
    // Runs on across the sections and is not reset for each: History starts at kRows[7], after 3 +
    // 2 + 2 rows.
    const RowInfo* row = kRows;
    for (const auto& section : kSections) {
        m_list.AddHeading(section.title);
        for (int i = 0; i < section.rows; ++i, ++row) {
            // Each item owns its own heap copy of the id, which FreeRowId deletes with the item.
            auto* id = new (std::nothrow) DWORD(DWORD(row->id));
            // An item that was not added leaves its id with this function, so it is deleted here
            // and the row is left out. When the allocation failed, the delete gets null and does
            // nothing.
            if (!id || FAILED(m_list.AddCustomItem(id, IDC_OPTION_ROW, 0, 0))) delete id;
        }
    }
    // Three quarters of the icon width, 24 for 32-pixel icons, passed for both heights.
    const int h = GetSystemMetrics(SM_CXICON) * 3 / 4;
    m_list.SetItemHeights(h, h);
    m_list.SetSelection(0, TRUE);
}

LRESULT CDlgContactOptions::OnSize(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    // The base handles the size first; m_rcContent is read only afterwards.
    CQorSkinWnd::OnSize(hwnd, wParam, lParam);
    if (!HasFullScreenClient(hwnd)) return 0;  // laid out at full screen only
    // SetRect takes a width and a height, not the right and bottom edges.
    m_list.SetRect(m_rcContent.left, m_rcContent.top, m_rcContent.right - m_rcContent.left,
                   m_rcContent.bottom - m_rcContent.top);
    return QorUnhandledDefault();
}

// ---- input --------------------------------------------------------------------------------------

LRESULT CDlgContactOptions::OnKeyDown(HWND, WPARAM wParam, LPARAM) { return m_list.OnKeyDown(UINT(wParam)); }

LRESULT CDlgContactOptions::OnLButtonUp(HWND hwnd, const Position* pos)
{
    // While the value menu is open the screen swallows the tap, so the list's selection, which
    // names the row being edited, cannot move under it.
    if (m_menu.IsOpen(TRUE) || !pos) return 1;
    // The list gets the first chance; only a tap it does not take goes on to the base class.
    if (m_list.OnLButtonUp(POINT{LONG(pos->x), LONG(pos->y)})) return 1;
    return CQorSkinWnd::OnLButtonUp(hwnd, pos);
}

LRESULT CDlgContactOptions::OnLButtonDown(HWND, const Position* pos)
{
    if (!m_menu.IsOpen(TRUE) && pos) m_list.OnLButtonDown(POINT{LONG(pos->x), LONG(pos->y)});
    return 1;
}

LRESULT CDlgContactOptions::OnMouseMove(HWND, const Position* pos)
{
    if (!m_menu.IsOpen(TRUE) && pos) m_list.OnMouseMove(POINT{LONG(pos->x), LONG(pos->y)});
    return 1;
}

LRESULT CDlgContactOptions::OnTimer(HWND, WPARAM wParam, LPARAM) { return m_list.OnTimer(wParam); }

LRESULT CDlgContactOptions::OnCommand(HWND, WPARAM wParam, LPARAM)
{
    switch (LOWORD(wParam)) {
    // Handled as the Return key in the list, so IDOK and the key take the same path.
    case IDOK: return m_list.OnKeyDown(VK_RETURN);
    case IDC_OPTION_ROW: ShowValuePopup(); return 1;
    case IDC_OPTION_VALUE: ApplyValue(); return 1;
    default: return QorUnhandledDefault();
    }
}

void CDlgContactOptions::ShowValuePopup()
{
    const int row = SelectedRow();
    int count = 0;
    const ContactOptionChoice* choices = RowChoices(row, &count);
    // A heading or an empty selection gives row 0, which has no choices, so no menu opens.
    if (!choices) return;
    m_menu.DeleteAllItems();
    m_menu.AddHeading(RowLabel(row));
    const DWORD current = RowValue(row);
    // Each entry carries the choice's value, not its position, so ApplyValue can store it as it
    // is: picking Green yields 0 though it is second. The icon flag marks the entry equal to the
    // current value; a value outside the choices marks none.
    for (int i = 0; i < count; ++i)
        m_menu.AddItem(choices[i].text, IDC_OPTION_VALUE, choices[i].value == current ? QOR_ITEM_ICON0 : 0,
                       choices[i].value, FALSE);
    m_menu.SetSelection(0, TRUE);
    RECT client{0, 0, 0, 0};
    GetClientRect(m_hwnd, &client);
    const int W = client.right - client.left;
    // The quarter points of the client width place the menu: for a width of 240 they are 60 and
    // 180.
    m_menu.Show(m_hwnd, m_module, kMenuStyle, W / 4, m_rcTitle.bottom, 3 * W / 4, m_rcContent.bottom - m_rcContent.top,
                0, 0, 0, 0, QOR_MENU_FIT_BOTTOM);
    // The repaint dims the content and drops the Ok label, both of which depend on the menu being
    // open.
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

void CDlgContactOptions::ApplyValue()
{
    const QorListItem* chosen = m_menu.GetItem(m_menu.GetSelection());
    // The row comes from the list's selection, which still stands where it was when the pop-up
    // opened.
    const int row = SelectedRow();
    if (!chosen || !row) return;
    SetRowValue(row, chosen->userValue);
    if (row == OPTION_COLOR_SCHEME) {
        // The preview reaches this screen's list and menu only.
        const int saved = QorColorScheme;
        // SkinLists takes no scheme, so the global one is swapped for the length of the call. No
        // return may come between the swap and the line that puts it back, or the rest of the
        // program would take on the preview.
        QorColorScheme = m_scheme;
        SkinLists();
        QorColorScheme = saved;
    }
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

void CDlgContactOptions::OnLeftSoftKey()
{
    // Read before the switches are applied, as the comparison below needs the earlier state.
    const int launcherBefore = m_shell.IsContactsLauncherSet();
    // Both switches are applied on every Ok, changed or not, and the second is tried even when the
    // first fails.
    const int launcher = m_replaceContacts ? m_shell.SetContactsLauncher() : m_shell.RestoreContactsLauncher();
    const int today = m_todaySoftKey ? m_shell.SetTodaySoftKey() : m_shell.RestoreTodaySoftKey();
    // A switch the system did not take is not passed off as done.
    if (!launcher || !today) MessageBeep(MB_ICONHAND);
    // Asks the shell again instead of trusting the wish: if the launcher was off and turning it on
    // was refused, both readings are 0 and no notice appears.
    if (m_shell.IsContactsLauncherSet() != launcherBefore) {
        CQorMessageBox notice;
        notice.SetSkin(m_backBuffer, m_painter, 1, 1);
        notice.Show(TEXT("You may have to soft reset your device in order for some of the changes to take effect"),
                    TEXT("Options"), m_hwnd, m_module, 0);
    }
    // Closes with 1 even when a switch failed, so the other options are still handed over. Cancel
    // closes with 2.
    Close(1);
}

// Nothing has to be undone: edits live only in the members, and the global scheme was put back
// after each preview.
void CDlgContactOptions::OnRightSoftKey() { Close(2); }

// ---- drawing ------------------------------------------------------------------------------------

void CDlgContactOptions::DrawTitle(CQorBitmap* buffer, const RECT&, const RECT&)
{
    RECT r = m_rcTitle;
    r.left += GetSystemMetrics(SM_CXSMICON) / 4;
    QorDrawText(buffer->m_hDC, TEXT("Options"), &r, DT_VCENTER, m_titleFont, RGB(0x33, 0x33, 0x33), TRANSPARENT);
}

void CDlgContactOptions::DrawSoftKeyBar(CQorBitmap* buffer, const RECT&, const RECT&)
{
    const int middle = (m_rcSoftKeyBar.left + m_rcSoftKeyBar.right) / 2;
    RECT left = m_rcSoftKeyBar, right = m_rcSoftKeyBar;
    left.right = middle;
    right.left = middle;
    // While the value menu is open only Cancel is labelled.
    if (!m_menu.IsOpen(FALSE))
        QorDrawShadowText(buffer->m_hDC, TEXT("Ok"), &left, DT_CENTER | DT_VCENTER, m_titleFont, kWhite, kBlack,
                          TRANSPARENT);
    QorDrawShadowText(buffer->m_hDC, TEXT("Cancel"), &right, DT_CENTER | DT_VCENTER, m_titleFont, kWhite, kBlack,
                      TRANSPARENT);
}

int CDlgContactOptions::DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    m_list.Draw(buffer, client, dirty);
    // Painted after the list so that the tint lies over the rows.
    if (m_menu.IsOpen(FALSE)) QorTintRect(buffer, m_rcContent, kBlack, 150);
    if (!m_firstPaint) return 1;
    // Cleared before the fade, so only one paint fades in. That paint returns 0, the others 1.
    m_firstPaint = 0;
    HDC dc = GetDC(m_hwnd);
    if (dc) {
        QorFadeFromScreen(dc, buffer, kFadeMs, nullptr, nullptr);
        ReleaseDC(m_hwnd, dc);
    }
    return 0;
}

// Static because the list takes a plain function; self is the pointer given to SetDrawCallback,
// and user data is the id made in BuildList.
void CDlgContactOptions::DrawRowProc(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* self)
{
    if (!self || !item || !item->userData) return;
    static_cast<CDlgContactOptions*>(self)->DrawRow(buffer, rect, int(*static_cast<DWORD*>(item->userData)), selected);
}

void CDlgContactOptions::DrawRow(CQorBitmap* buffer, const RECT& rect, int row, int selected)
{
    // The strip's cells are square, so its height is also the cell width. Without a strip, a
    // quarter of the icon width is kept free instead.
    const int c = m_list.m_strip.IsEmpty() ? GetSystemMetrics(SM_CXICON) / 4 : m_list.m_strip.Height();
    // Cell 2 is for the selected row and cell 3 for the rest: with a strip 16 high the source
    // starts at x = 32 or 48.
    if (!m_list.m_strip.IsEmpty())
        QorDrawImage(buffer, rect.right - c, rect.top + (rect.bottom - rect.top - c) / 2, c, c, &m_list.m_strip,
                     (selected ? 2 : 3) * c, 0, 1, 255);
    RECT label = rect;
    label.left += GetSystemMetrics(SM_CXSMICON) / 4;
    QorDrawShadowText(buffer->m_hDC, RowLabel(row), &label, DT_VCENTER, m_titleFont, kWhite, kBlack, TRANSPARENT);
    RECT value = rect;
    // Ends the right-aligned value where the icon begins. Label and value share the rest of the
    // row, drawn from opposite sides.
    value.right -= c;
    QorDrawText(buffer->m_hDC, ValueText(row), &value, DT_RIGHT | DT_VCENTER, m_valueFont,
                selected ? kBlack : RGB(0xA7, 0xA7, 0xA7), TRANSPARENT);
}
