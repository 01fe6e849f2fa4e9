/*
 * Shows the block list as rows and lets the user add a number, add a contact or remove an entry,
 * from buttons, menu or commands. Fill loads the entries into the shared main list, and each row
 * carries its entry's index, because sorting separates row order from entry order. Changes go
 * through CBlockList, whose result decides whether the rows are updated or the file is read again.
 * A held press is noted in OnTimer and opens the menu when the pen is lifted.
 */
#include "DlgBlockList.h"

#include <strsafe.h>
#include <new>

#include "DialrulesShared.h"
#include "DlgAddNumber.h"
#include "DlgSelectContact.h"
#include "PoomContacts.h"
#include "QorColorScheme.h"
#include "QorDraw.h"
#include "QorStrings.h"
#include "RecordFile.h"
#include "resource.h"

namespace {

// Room for a menu text of the string table.
const int kMenuTextChars = 256;

}  // namespace

// The button font is 14/16 of the small icon width: 14 for 16, 28 for 32.
CDlgBlockList::CDlgBlockList()
    : m_buttons{&m_new, &m_contact, &m_remove}, m_entries(CQorStrings::Instance()),
      m_buttonFont(QorCreateFont(GetSystemMetrics(SM_CXSMICON) * 14 / 16, FW_BOLD, TRUE, u"Tahoma", 0, 0, FALSE)),
      m_menuOnRelease(false)
{
}

CDlgBlockList::~CDlgBlockList() { QorDeleteObject(&m_buttonFont); }

LRESULT CDlgBlockList::OnCreate(HWND, WPARAM, LPARAM)
{
    Fill();
    return 1;
}

void CDlgBlockList::Fill()
{
    CQorScrollList& list = DialrulesList();
    list.Initialize(m_hwnd, m_hwnd, m_module, QOR_LIST_WRAP, FALSE);
    list.SetSelectionImage(GetSchemeImageId(IDG_SELECTION_BAR));
    list.DeleteAllItems();
    // A file that cannot be read shows no rows: the entries in it are not known.
    m_listUnreadable = m_entries.Load() == RECFILE_READ_FAILED;
    // The rows are already cleared and the flag stays set, which is what makes RefuseChange try
    // another read before the next addition.
    if (m_listUnreadable) return;
    // Each row carries its entry's index in the list; the rows are sorted by the entries' texts.
    BlockEntry scratch;
    for (int i = 0; i < m_entries.GetCount(); ++i)
        list.AddItem(m_entries.PeekAt(i, scratch).text, IDC_SETTINGS_ROW, 0, UINT32(i), FALSE);
    if (list.GetCount() > 1) list.SortWith(&CompareRowTexts);
    list.SetSelection(0, TRUE);
}

int CDlgBlockList::IndexOf(const BlockEntry* entry) const { return m_entries.IndexOf(entry); }

void CDlgBlockList::ShowUnsaved()
{
    MessageBeep(MB_ICONHAND);
    Fill();
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

bool CDlgBlockList::RefuseChange()
{
    if (m_listUnreadable) Fill();  // it may be readable again
    return RefuseWhileUnreadable();
}

void CDlgBlockList::AddNumber()
{
    if (RefuseChange()) return;
    CDlgAddNumber pad;
    // The pad must close with 1 and also hold a formatted text; a cancelled pad goes straight to
    // the refill below.
    if (pad.RunModal(m_hwnd, m_module, 0) == 1 && pad.EntryText()[0]) {
        BlockEntry* entry = new (std::nothrow) BlockEntry;
        if (entry) {
            InitBlockEntry(entry);
            entry->kind = pad.Mode();
            StringCchCopyW(entry->text, BLOCK_TEXT_CHARS, pad.EntryText());
            const RecordResult result = RecordResult(m_entries.Add(entry));
            // A refused entry still belongs to this method. After any other result it is left to
            // the list and must not be deleted here.
            if (result == REC_REFUSED) delete entry;
            // Refused (the same pattern is there) or not saved: nothing was added.
            if (result != REC_SAVED) MessageBeep(MB_ICONHAND);
        }
    }
    // Needed even after a cancel, because the pad replaced this screen's rows in the shared list
    // with its modes.
    Fill();
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

void CDlgBlockList::AddContact()
{
    if (RefuseChange()) return;
    // The picker has a list of its own: this screen's rows stay as they are.
    CPoomContacts* store = CPoomContacts::Instance();
    CDlgSelectContact picker(m_hwnd, store, nullptr, nullptr, TRUE);
    picker.SetSkin(m_backBuffer, m_painter, 1, 1);
    const INT_PTR chosen = picker.ShowModal(m_hwnd, m_module, 0);
    const LONG oid = picker.ChosenOid();
    WCHAR name[POOM_NAME_CHARS] = {};
    // A cancelled picker, no chosen contact, no store or a name that cannot be found all end here
    // with nothing changed.
    if (chosen != 1 || oid == -1 || !store || !store->GetDisplayNameByOid(name, oid, TRUE)) return;
    BlockEntry* entry = new (std::nothrow) BlockEntry;
    if (!entry) return;
    InitBlockEntry(entry);
    entry->kind = BLOCK_CONTACT;
    entry->oid = DWORD(oid);
    StringCchCopyW(entry->text, BLOCK_TEXT_CHARS, name);
    const RecordResult result = RecordResult(m_entries.Add(entry));
    if (result == REC_REFUSED) {
        // The contact is blocked already.
        delete entry;
        MessageBeep(MB_ICONHAND);
        return;
    }
    if (result != REC_SAVED) {
        ShowUnsaved();
        return;
    }
    // The new entry is the last row until the screen is opened again.
    CQorScrollList& list = DialrulesList();
    // The index has to come from the entries, not from the row's position, since the sorted rows
    // before it follow another order.
    list.AddItem(entry->text, IDC_SETTINGS_ROW, 0, UINT32(IndexOf(entry)), FALSE);
    list.SetSelection(list.GetCount() - 1, TRUE);
    list.EnsureSelectionVisible(TRUE);
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

void CDlgBlockList::Remove()
{
    CQorScrollList& list = DialrulesList();
    const int index = list.GetSelection();
    const QorListItem* row = list.GetItem(index);
    if (list.GetCount() == 0 || !row) return;
    // Taken from the row before DeleteItem, as it is needed again for renumbering. It is the
    // entry's index, while `index` is the row's place: after sorting, row 0 may well hold entry 3.
    const UINT32 removed = row->userValue;
    auto* entry = m_entries.GetAt(int(removed));
    if (!entry) return;
    const RecordResult result = RecordResult(m_entries.Remove(entry));
    if (result == REC_REFUSED) return;
    if (result != REC_SAVED) {
        ShowUnsaved();
        return;
    }
    list.DeleteItem(index);
    // Entries behind the removed one move down by one, so the rows must follow: with entry 1 gone,
    // a row holding 3 has to hold 2. Otherwise the next Remove would take the wrong entry.
    RenumberRowsAfterRemoval(list, removed);
    // The row that moves up into the gap is selected. Removing row 4 of five leaves four rows, so
    // the selection falls back to row 3; removing the only row gives -1.
    list.SetSelection(index < list.GetCount() ? index : list.GetCount() - 1, TRUE);
    list.EnsureSelectionVisible(TRUE);
    InvalidateRect(m_hwnd, nullptr, FALSE);
}

void CDlgBlockList::ShowMenu()
{
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    const struct {
        UINT text;
        UINT command;
    } items[] = {{IDS_ADD_NEW, IDM_ADDNEW}, {IDS_ADD_CONTACT, IDM_ADDCONTACT}, {IDS_REMOVE, IDM_REMOVE}};
    for (const auto& item : items) {
        WCHAR text[kMenuTextChars] = {};
        // A text that cannot be loaded leaves its command out of the menu instead of adding a
        // blank line.
        if (LoadStringW(m_module, item.text, text, kMenuTextChars) > 0)
            AppendMenuW(menu, MF_STRING, item.command, text);
    }
    RECT window{0, 0, 0, 0};
    GetWindowRect(m_hwnd, &window);
    // The menu's bottom edge sits as far above the screen's bottom as the window's top lies below
    // the screen's top: with a top of 26 on a 320 screen, at 294. The choice comes back as a
    // WM_COMMAND to this window and is handled in OnCommand.
    TrackPopupMenuEx(menu, TPM_BOTTOMALIGN, window.left + GetSystemMetrics(SM_CXVSCROLL),
                     GetSystemMetrics(SM_CYSCREEN) - window.top, m_hwnd, nullptr);
    DestroyMenu(menu);
}

LRESULT CDlgBlockList::OnSize(HWND hwnd, WPARAM, LPARAM)
{
    static const WCHAR* const kLabels[3] = {u"+ New", u"+ Contact", u"Remove"};
    // The labels follow the order of m_buttons, and only the first id is passed, so the three
    // button ids must stay consecutive in that same order.
    return LayoutButtonRow(hwnd, m_buttons, kLabels, IDB_BLOCKLIST_NEW) ? 1 : 0;
}

void CDlgBlockList::DrawTitle(CQorBitmap* buffer, const RECT&, const RECT&)
{
    DrawTitleText(buffer, u"Phone Block List");
}

void CDlgBlockList::DrawSoftKeyBar(CQorBitmap* buffer, const RECT&, const RECT& dirty)
{
    DrawBackSoftKey(buffer, dirty);
}

int CDlgBlockList::DrawContent(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    DrawListOrEmpty(buffer, client, dirty, u"No entries found");
    DrawButtons(m_buttons, 3, m_buttonFont, buffer);
    return 1;
}

LRESULT CDlgBlockList::OnTimer(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    CQorScrollList& list = DialrulesList();
    // Read before the base class handles the timer, because that call may let the press go; only
    // the change from pressed to released tells that the hold took effect.
    const bool pressed = list.m_penZone == QOR_PEN_ITEMS;
    LRESULT result = CDlgSettingsBase::OnTimer(hwnd, wParam, lParam);
    // The list selects the row under a held press and lets the press go.
    if (wParam == IDT_QORLIST_HOLD && pressed && list.m_penZone == QOR_PEN_NONE) m_menuOnRelease = true;
    return result;
}

LRESULT CDlgBlockList::OnLButtonDown(HWND hwnd, const Position* pos)
{
    // A new press forgets an earlier hold whose release never arrived here.
    m_menuOnRelease = false;
    if (CDlgSettingsBase::OnLButtonDown(hwnd, pos) == 0) PenToButtons(m_buttons, 3, pos, true);
    return 1;
}

LRESULT CDlgBlockList::OnLButtonUp(HWND hwnd, const Position* pos)
{
    // The release that ends a hold goes neither to the list nor to the buttons, so it does not
    // count as a tap too. Posting the command lets this handler return before the menu starts its
    // own message loop.
    if (m_menuOnRelease) {
        m_menuOnRelease = false;
        PostMessageW(hwnd, WM_COMMAND, IDM_MENU, 0);
        return 1;
    }
    if (CDlgSettingsBase::OnLButtonUp(hwnd, pos) == 0) PenToButtons(m_buttons, 3, pos, false);
    return 1;
}

LRESULT CDlgBlockList::OnUserMessage(HWND, UINT msg, WPARAM, LPARAM)
{
    switch (msg) {
    // Buttons report with their id as the message; the menu reaches the same three methods through
    // OnCommand.
    case IDB_BLOCKLIST_NEW: AddNumber(); break;
    case IDB_BLOCKLIST_CONTACT: AddContact(); break;
    case IDB_BLOCKLIST_REMOVE: Remove(); break;
    default: break;
    }
    return QorUnhandledDefault();
}

LRESULT CDlgBlockList::OnCommand(HWND, WPARAM wParam, LPARAM)
{
    switch (LOWORD(wParam)) {
    case IDM_MENU: ShowMenu(); return 1;
    case 1:
    case IDM_BACK: return 1;
    case IDM_REMOVE: Remove(); return 1;
    case IDM_ADDNEW: AddNumber(); return 1;
    case IDM_ADDCONTACT: AddContact(); return 1;
    default: return QorUnhandledDefault();
    }
}

void CDlgBlockList::OnLeftSoftKey() { Close(1); }
