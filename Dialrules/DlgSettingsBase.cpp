/*
 * Carries the behaviour the settings screens share around one main list, one pop-up menu and one
 * set of drawing resources, all reached through DialrulesResources and DialrulesList. Pen, key and
 * timer input goes to the list, which answers with commands that the derived screen handles in
 * OnCommand. As the list belongs to no screen, each screen fills it anew and the destructor takes
 * back what still points to the screen. A value chooser works in two steps: ShowValueChooser fills
 * and opens the menu, and ChosenValue reads the selected item when the choice command arrives.
 */
#include "DlgSettingsBase.h"

#include <new>

#include "DialrulesShared.h"
#include "QorColorScheme.h"
#include "QorDraw.h"
#include "QorRegistry.h"
#include "RecordFile.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);

// Pen input on the screen under the menu this soon after it closed belongs to the menu's
// closing tap.
const BOOL kMenuRecent = TRUE;

// The recent flag also covers a menu that has just closed, so the pen-up of its closing tap does
// not reach the list or the soft keys below.
bool MenuBusy(HWND screen) { return DialrulesResources().menu.IsOpenOver(screen, kMenuRecent); }

POINT Pen(const CQorWindow::Position* pos) { return POINT{LONG(pos->x), LONG(pos->y)}; }

}  // namespace

// Hands a heap integer to the list as the row's user data. Once the row is added the integer is
// freed through the list's delete callback, so a screen using these rows must set
// DeleteValueRowData. When adding fails no row refers to it, and it is freed here.
HRESULT AddValueRow(CQorScrollList& list, int value, UINT command)
{
    int* data = new (std::nothrow) int(value);
    if (!data) return E_OUTOFMEMORY;
    HRESULT hr = list.AddCustomItem(data, command, 0, 0);
    if (FAILED(hr)) delete data;
    return hr;
}

// The fallback covers both a missing item and one without user data. Callers pass -1, a value none
// of their rows carries.
int RowValue(const QorListItem* item, int fallback)
{
    return item && item->userData ? *static_cast<const int*>(item->userData) : fallback;
}

void DeleteValueRowData(void* data) { delete static_cast<int*>(data); }

// The arguments point to elements of an array of item pointers, hence the double indirection. A
// missing item or text counts as empty, and empties are settled before the real comparison: ""
// against "Work" gives -1, "Work" against "" gives 1, two empties give 0.
int CompareRowTexts(const void* a, const void* b)
{
    const auto* x = *static_cast<QorListItem* const*>(a);
    const auto* y = *static_cast<QorListItem* const*>(b);
    const WCHAR* p = x && x->text ? x->text : u"";
    const WCHAR* q = y && y->text ? y->text : u"";
    if (!p[0] || !q[0]) return p[0] ? 1 : (q[0] ? -1 : 0);
    return RecordTextCompare(p, q, 256);
}

// Call it once per removed record. With record 2 removed, rows naming 0, 1, 3 and 4 end up naming
// 0, 1, 2 and 3, in whatever order they are shown. A row that still names the removed record is
// not changed, so it has to be taken out separately.
void RenumberRowsAfterRemoval(CQorScrollList& list, UINT32 removed)
{
    for (int i = 0; i < list.GetCount(); ++i) {
        QorListItem* row = list.GetItem(i);
        if (row && row->userValue > removed) --row->userValue;
    }
}

CDlgSettingsBase::CDlgSettingsBase()
{
    DWORD scheme = 0;
    // Read at construction, before a Fill asks for scheme images. If the value can't be read, the
    // global scheme keeps what it had.
    if (SUCCEEDED(QorRegGetDword(DIALRULES_SCHEME_KEY, TEXT("ColorScheme"), &scheme))) QorColorScheme = int(scheme);
}

CDlgSettingsBase::~CDlgSettingsBase()
{
    // Rows drawn by this screen must not outlive it in the shared list.
    CQorScrollList& list = DialrulesList();
    // The list may already belong to another screen, whose rows and callback must stay. Only the
    // screen registered as the callback's user data clears them.
    if (list.m_drawUserData == this) {
        list.DeleteAllItems();
        list.m_drawCallback = nullptr;
        list.m_drawUserData = nullptr;
    }
}

INT_PTR CDlgSettingsBase::RunModal(HWND parent, HINSTANCE module, int animate)
{
    DialrulesShared& s = DialrulesResources();
    // The skin is lent before the window runs. The call below is qualified because the virtual
    // ShowModal leads back to this method and would recurse without end.
    SetSkin(&s.backBuffer, &s.painter, 1, 1);
    return CQorSkinWnd::ShowModal(parent, module, animate);
}

INT_PTR CDlgSettingsBase::ShowModal(HWND parent, HINSTANCE module, int animate)
{
    return RunModal(parent, module, animate);
}

LRESULT CDlgSettingsBase::OnCreate(HWND, WPARAM, LPARAM) { return 1; }

int CDlgSettingsBase::DrawContent(CQorBitmap*, const RECT&, const RECT&) { return 1; }

LRESULT CDlgSettingsBase::OnKeyDown(HWND, WPARAM wParam, LPARAM) { return DialrulesList().OnKeyDown(UINT(wParam)); }

LRESULT CDlgSettingsBase::OnTimer(HWND, WPARAM wParam, LPARAM) { return DialrulesList().OnTimer(UINT_PTR(wParam)); }

LRESULT CDlgSettingsBase::OnLButtonDown(HWND hwnd, const Position* pos)
{
    // Answering 1 reports the pen as handled, so neither the list nor the caller acts on it.
    if (!pos || MenuBusy(hwnd)) return 1;
    return DialrulesList().OnLButtonDown(Pen(pos));
}

LRESULT CDlgSettingsBase::OnMouseMove(HWND hwnd, const Position* pos)
{
    if (!pos || MenuBusy(hwnd)) return 1;
    return DialrulesList().OnMouseMove(Pen(pos));
}

LRESULT CDlgSettingsBase::OnLButtonUp(HWND hwnd, const Position* pos)
{
    if (!pos || MenuBusy(hwnd)) return 1;
    const POINT pt = Pen(pos);
    // The list is asked first; only a pen-up it did not take can reach the soft keys.
    if (DialrulesList().OnLButtonUp(pt)) return 1;
    if (m_showSoftKeyBar && PtInRect(&m_rcSoftKeyBar, pt)) {
        // On a bar from x 0 to 240, a tap at 119 runs the left key and one at 120 the right.
        if (pt.x < (m_rcSoftKeyBar.right - m_rcSoftKeyBar.left) / 2)
            OnLeftSoftKey();
        else
            OnRightSoftKey();
    }
    return 0;
}

void CDlgSettingsBase::DrawRowBackground(CQorBitmap* buffer, int selected, const RECT& row)
{
    DialrulesShared& s = DialrulesResources();
    // The two frames are shared by all rows, so the frame is fitted to this row just before it is
    // drawn. An empty row or a failed resize draws nothing.
    CQorFrameImage& frame = selected ? s.selectedRow : s.normalRow;
    const int w = row.right - row.left, h = row.bottom - row.top;
    if (!buffer || w <= 0 || h <= 0 || FAILED(frame.SetSize(w, h))) return;
    frame.Draw(buffer, row.left, row.top, 1);
}

int CDlgSettingsBase::DrawValueArrow(CQorBitmap* buffer, int selected, const RECT& row)
{
    CQorBitmap& strip = DialrulesList().m_strip;
    if (!buffer || strip.IsEmpty()) return 0;
    // The strip's cells are square, so its height is also the cell width. With a 16-pixel strip
    // and a row ending at x 240 between y 40 and 72, the arrow lands at 224, 48, taken from strip
    // offset 32 when selected and 48 otherwise. Without a strip the answer is 0, and the caller's
    // text may use that room.
    const int cell = strip.Height();
    const int x = row.right - cell, y = (row.top + row.bottom - cell) / 2;
    QorDrawImage(buffer, x, y, cell, cell, &strip, cell * (selected ? 2 : 3), 0, 1, 255);
    return cell;
}

bool CDlgSettingsBase::DrawListContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    DialrulesList().Draw(buffer, client, dirty);
    return true;
}

bool CDlgSettingsBase::DrawListOrEmpty(CQorBitmap* buffer, const RECT& client, const RECT& dirty, const WCHAR* empty)
{
    // The unreadable flag outranks the row count, so rows left in the list are not shown as if
    // they were the record file's content.
    if (!m_listUnreadable && DialrulesList().GetCount() > 0) return DrawListContent(buffer, client, dirty);
    if (!buffer) return true;
    RECT r = m_rcContent;
    r.top += GetSystemMetrics(SM_CXSMICON) / 4;
    QorDrawShadowText(buffer->m_hDC, m_listUnreadable ? SETTINGS_LIST_UNREADABLE : empty, &r, DT_CENTER, m_titleFont,
                      kWhite, kBlack, TRANSPARENT);
    return true;
}

bool CDlgSettingsBase::RefuseWhileUnreadable()
{
    // Meant to be asked before a change is made. The beep comes even without a window; only the
    // repaint needs one.
    if (!m_listUnreadable) return false;
    MessageBeep(MB_ICONHAND);
    if (m_hwnd) InvalidateRect(m_hwnd, nullptr, FALSE);
    return true;
}

void CDlgSettingsBase::DrawBackSoftKey(CQorBitmap* buffer, const RECT& dirty)
{
    DrawSoftKeyLabels(buffer, dirty, u"Back", nullptr);
    RECT left = m_rcSoftKeyBar;
    left.right = m_rcSoftKeyBar.right / 2;
    CQorBitmap& arrow = DialrulesResources().backArrow;
    // The labels are already drawn, so the arrow lies over them. It is skipped when the dirty area
    // misses the left half.
    if (!buffer || arrow.IsEmpty() || !QorRectsIntersect(dirty, left)) return;
    // The arrow's right edge sits at an eighth of the bar's width: on a 240-pixel bar a 16-pixel
    // arrow starts at x 14 and ends at 30.
    const int x = (m_rcSoftKeyBar.right - m_rcSoftKeyBar.left) / 8 - arrow.Width();
    const int y = (m_rcSoftKeyBar.top + m_rcSoftKeyBar.bottom - arrow.Height()) / 2;
    QorDrawImage(buffer, x, y, arrow.Width(), arrow.Height(), &arrow, 0, 0, 1, 255);
}

void CDlgSettingsBase::DrawOkCancel(CQorBitmap* buffer, const RECT& dirty, BOOL hideOkWithMenu)
{
    const bool hideOk = hideOkWithMenu && DialrulesResources().menu.IsOpen(FALSE);
    DrawSoftKeyLabels(buffer, dirty, hideOk ? nullptr : u"Ok", u"Cancel");
}

bool CDlgSettingsBase::IsFullScreen(HWND hwnd) const
{
    RECT client{0, 0, 0, 0};
    GetClientRect(hwnd, &client);
    // Both sides must match exactly, so a client area reduced by, say, the taskbar does not count
    // and the layout methods leave the list where it was.
    return client.right - client.left == GetSystemMetrics(SM_CXSCREEN) &&
           client.bottom - client.top == GetSystemMetrics(SM_CYSCREEN);
}

LRESULT CDlgSettingsBase::SizeListToContent(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    CQorSkinWnd::OnSize(hwnd, wParam, lParam);
    if (!IsFullScreen(hwnd)) return 0;
    const RECT& c = m_rcContent;
    DialrulesList().SetRect(c.left, c.top, c.right - c.left, c.bottom - c.top);
    return 1;
}

bool CDlgSettingsBase::LayoutButtonRow(HWND hwnd, CQorImageButton* (&buttons)[3], const WCHAR* const (&labels)[3],
                                       UINT firstId)
{
    CQorSkinWnd::OnSize(hwnd, 0, 0);
    if (!IsFullScreen(hwnd)) return false;
    const RECT& c = m_rcContent;
    const int s = GetSystemMetrics(SM_CXSMICON), cy = GetSystemMetrics(SM_CYICON);
    // With a content width of 240 from x 0 and a small icon of 16, a is 78. The buttons then span
    // 0 to 78, 80 to 160 and 162 to 240: the middle one takes the rounding remainder and the gaps
    // are 2 pixels.
    const int a = (c.right - s / 4 - c.left) / 3;
    const int top = c.bottom - cy, bottom = c.bottom - s / 8;
    const RECT rects[3] = {
        {c.left, top, c.left + a, bottom},
        {c.left + a + s / 8, top, c.right - a - s / 8, bottom},
        {c.right - a, top, c.right, bottom},
    };
    for (int i = 0; i < 3; ++i) CreateStandardButton(buttons[i], rects[i], labels[i], firstId + UINT(i));
    // The list gives up exactly the height where the buttons begin, so the two never overlap.
    DialrulesList().SetRect(c.left, c.top, c.right - c.left, c.bottom - c.top - cy);
    return true;
}

void CDlgSettingsBase::PenToButtons(CQorImageButton* const* buttons, int count, const Position* pos, bool down)
{
    if (!pos) return;
    const POINT pt = Pen(pos);
    // The first button that takes the pen ends the search, so array order decides. Null entries
    // are skipped, as in DrawButtons.
    for (int i = 0; i < count; ++i)
        if (buttons[i] && (down ? buttons[i]->OnLButtonDown(pt) : buttons[i]->OnLButtonUp(pt))) return;
}

void CDlgSettingsBase::DrawButtons(CQorImageButton* const* buttons, int count, HFONT font, CQorBitmap* buffer)
{
    if (!buffer) return;
    for (int i = 0; i < count; ++i)
        if (buttons[i]) buttons[i]->Draw(font, buffer->m_hDC, nullptr, nullptr, nullptr);
}

LRESULT CDlgSettingsBase::EnterCommand()
{
    DialrulesList().OnKeyDown(VK_RETURN);
    return 1;
}

HRESULT CDlgSettingsBase::CreateStandardButton(CQorImageButton* button, const RECT& rect, const WCHAR* label, UINT id)
{
    // The button gets m_hwnd as its window, so the screen's window must exist by now.
    if (!button) return E_INVALIDARG;
    button->SetFaceColours(RGB(0xC3, 0xC3, 0xC3), RGB(0x5C, 0x5D, 0x5C), RGB(0x12, 0x13, 0x12), RGB(0x8A, 0x8C, 0x8A),
                           0, 0, 0);
    button->SetTextColours(kWhite, 0, 0);
    return button->Create(rect.left, rect.top, rect.right, rect.bottom, label, m_hwnd, id, 0, 9, nullptr);
}

void CDlgSettingsBase::ShowValueChooser(const WCHAR* heading, const WCHAR* const* labels, const UINT32* values,
                                        int count, UINT32 current, UINT style)
{
    CQorPopupMenu& menu = DialrulesResources().menu;
    menu.DeleteAllItems();
    menu.AddHeading(heading);
    // The heading is item 0, so choice i is item i + 1. Starting at 1 selects the first choice
    // when no value equals the current one. For the hours 0 to 23 with 13 current, item 14 is
    // selected.
    int selection = 1;
    for (int i = 0; i < count; ++i) {
        const bool isCurrent = values[i] == current;
        menu.AddItem(labels[i], IDC_SETTINGS_CHOICE, isCurrent ? QOR_ITEM_ICON0 : 0, values[i], FALSE);
        if (isCurrent) selection = i + 1;
    }
    menu.SetSelection(selection, TRUE);
    RECT client{0, 0, 0, 0};
    GetClientRect(m_hwnd, &client);
    menu.Show(m_hwnd, m_module, style, client.right / 4, m_rcTitle.bottom, client.right * 3 / 4,
              m_rcContent.bottom - m_rcContent.top, 0, 0, 0, 0, QOR_MENU_FIT_BOTTOM);
}

bool CDlgSettingsBase::ChosenValue(UINT32* value)
{
    CQorPopupMenu& menu = DialrulesResources().menu;
    const QorListItem* item = menu.GetItem(menu.GetSelection());
    // Anything but a text item is no choice, and the output is then left untouched. Read the value
    // before the menu is emptied, since it lives in the menu's item.
    if (!item || item->type != QOR_ITEM_TEXT || !value) return false;
    *value = item->userValue;
    return true;
}
