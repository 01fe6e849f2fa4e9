/*
 * Reads a contact's properties from the store into strings the page keeps, and lists each one
 * found as an owner-drawn row. The kRows table sets the order, labels and layout; each row's item
 * carries only a property index, from which drawing and copying find the label and, through Slot,
 * the string. BuildList has to run before there is anything to show: it also fetches the company
 * and job title, which have no row and appear in the header. Row heights are fixed when the list
 * is built, so measuring and drawing have to agree on font and wrapping.
 */
#include "DlgMoreInfo.h"

#include <cstring>
#include <new>

#include "DetailPages.h"
#include "PoomContacts.h"
#include "QorDraw.h"
#include "QorMessageBox.h"
#include "QorStrings.h"
#include "resource.h"

namespace {

const COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
const COLORREF kBlack = RGB(0, 0, 0);

// The rows in the order they are listed, with their labels.
struct RowKind {
    int property;
    const WCHAR* label;
    const WCHAR* copyLabel;
    bool below;  // the value goes below the label, wrapped
};
// Every property listed here also needs a case in Slot, because BuildList dereferences Slot's
// result without testing it.
const RowKind kRows[] = {
    {POOM_CATEGORIES, u"Category:", u"Category", false},
    {POOM_BIRTHDAY, u"Birthday:", u"Birthday", false},
    {POOM_HOMEADDRESS, u"Home address:", u"Home address", true},
    {POOM_DEPARTMENT, u"Department:", u"Department", false},
    {POOM_BUSINESSADDRESS, u"Business address:", u"Business address", true},
    {POOM_WEBPAGE, u"Website:", u"Webpage", true},
    {POOM_BODY, u"Notes:", u"Notes", true},
};

const RowKind* Row(int property)
{
    for (const RowKind& r : kRows)
        if (r.property == property) return &r;
    return nullptr;
}

// Sizes follow the system icon width: 32-pixel icons give a margin of 3 and a line of 14, 64-pixel
// icons 6 and 28. Multiplying before dividing keeps the integer fractions from becoming 0.
int Icon() { return GetSystemMetrics(SM_CXICON); }
// Margin of a row, width of the values and height of one value line.
int Margin() { return Icon() * 3 / 32; }
int LineUnit() { return Icon() * 14 / 32; }

}  // namespace

int CopyTextToClipboard(const WCHAR* text, HWND window)
{
    const size_t n = text ? wcslen(text) : 0;
    if (!OpenClipboard(window)) return 0;
    int copied = 0;
    if (EmptyClipboard()) {
        // Two bytes per character and two for the terminator, so "abc" takes 8 bytes. The
        // clipboard needs a movable block.
        HLOCAL block = LocalAlloc(LMEM_MOVEABLE, (n + 1) * 2);
        if (block) {
            auto* chars = static_cast<WCHAR*>(LocalLock(block));
            // The zero fill supplies the terminator, and for a null text it is the whole content.
            std::memset(chars, 0, (n + 1) * 2);
            if (n) std::memcpy(chars, text, n * 2);
            LocalUnlock(block);
            // Once this succeeds the block belongs to the system and must be neither freed nor
            // written here.
            if (SetClipboardData(CF_UNICODETEXT, block))
                copied = 1;
            else
                LocalFree(block);  // not taken: still ours
        }
    }
    CloseClipboard();
    return copied;
}

CDlgMoreInfo::CDlgMoreInfo()
    : m_jobTitle(nullptr), m_birthday(nullptr), m_department(nullptr), m_category(nullptr), m_website(nullptr),
      m_homeAddress(nullptr), m_businessAddress(nullptr), m_notes(nullptr), m_company(nullptr)
{
    // The font held so far is released before its handle is overwritten. The new one is 13/32 of
    // an icon, just under the 14/32 line that MeasureLines wraps with.
    QorDeleteObject(&m_titleFont);
    m_titleFont = QorCreateFont(Icon() * 13 / 32, FW_BOLD, TRUE, u"Tahoma", 0, 0, FALSE);
}

CDlgMoreInfo::~CDlgMoreInfo() { FreeStrings(); }

void CDlgMoreInfo::FreeStrings()
{
    CQorStrings* strings = CQorStrings::Instance();
    if (!strings) return;
    for (WCHAR** s : {&m_jobTitle, &m_birthday, &m_department, &m_category, &m_website, &m_homeAddress,
                      &m_businessAddress, &m_notes, &m_company})
        strings->Free(s);
}

// Gives the member's address rather than its value, so that BuildList can store through it and
// Value can read through it.
WCHAR** CDlgMoreInfo::Slot(int property)
{
    switch (property) {
    case POOM_CATEGORIES: return &m_category;
    case POOM_BIRTHDAY: return &m_birthday;
    case POOM_HOMEADDRESS: return &m_homeAddress;
    case POOM_DEPARTMENT: return &m_department;
    case POOM_BUSINESSADDRESS: return &m_businessAddress;
    case POOM_WEBPAGE: return &m_website;
    case POOM_BODY: return &m_notes;
    default: return nullptr;
    }
}

const WCHAR* CDlgMoreInfo::Value(int property) const
{
    WCHAR** slot = const_cast<CDlgMoreInfo*>(this)->Slot(property);
    return slot ? *slot : nullptr;
}

const WCHAR* CDlgMoreInfo::RowLabel(int property)
{
    const RowKind* r = Row(property);
    return r ? r->label : nullptr;
}

const WCHAR* CDlgMoreInfo::CopyLabel(int property)
{
    const RowKind* r = Row(property);
    return r ? r->copyLabel : nullptr;
}

// Items that are not owner-drawn or carry no data are passed over uncounted, so `row` counts
// property rows and not list positions. The result is -1 past the last row.
int CDlgMoreInfo::RowProperty(int row) const
{
    CQorScrollList& list = QorDetailsList();
    int seen = 0;
    for (int i = 0; i < list.GetCount(); ++i) {
        QorListItem* item = list.GetItem(i);
        if (item->type != QOR_ITEM_OWNERDRAW || !item->userData) continue;
        if (seen++ == row) return *static_cast<int*>(item->userData);
    }
    return -1;
}

int CDlgMoreInfo::MeasureLines(const WCHAR* value)
{
    // Wrapped in a font one line unit high, a little wider than the page font, so that a value
    // never needs more lines when drawn than it was given.
    const int m = Margin(), W = GetSystemMetrics(SM_CXSCREEN) - 2 * m, P = LineUnit();
    HFONT font = QorCreateFont(P, FW_BOLD, TRUE, u"Tahoma", 0, 0, FALSE);
    // Measures on the back buffer's DC if there is one, else on a screen DC, which is the only one
    // that has to be released below.
    HDC dc = m_backBuffer && m_backBuffer->GetDC() ? m_backBuffer->GetDC() : GetDC(nullptr);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    RECT r{0, 0, W, P};
    const int H = DrawTextW(dc, value, -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_RIGHT);
    if (old) SelectObject(dc, old);
    if (!m_backBuffer || dc != m_backBuffer->GetDC()) ReleaseDC(nullptr, dc);
    QorDeleteObject(&font);
    // Rounds up to whole lines: with P = 14, a height of 30 gives (30 + 13) / 14 = 3. Anything up
    // to one line, even 0, counts as 1.
    const int n = H <= P ? 1 : (H + P - 1) / P;
    return n;
}

void CDlgMoreInfo::AddRow(int property, int lines)
{
    CQorScrollList& list = QorDetailsList();
    int* data = new (std::nothrow) int(property);
    if (!data) return;
    // The item keeps the pointer when it is added; when adding fails nothing else holds it, so it
    // is freed here.
    if (FAILED(list.AddCustomItem(data, IDC_DETAILS_LIST_CHOICE, 0, 0))) {
        delete data;
        return;
    }
    // Two margins and the text lines in the page font.
    SIZE a{0, 0};
    HDC dc = m_backBuffer && m_backBuffer->GetDC() ? m_backBuffer->GetDC() : GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, m_titleFont);
    GetTextExtentExPointW(dc, u"A", 1, 0, nullptr, nullptr, &a);
    SelectObject(dc, old);
    if (!m_backBuffer || dc != m_backBuffer->GetDC()) ReleaseDC(nullptr, dc);
    // The new row is the last item only until the separator is added, so its height has to be set
    // first.
    QorListItem* item = list.GetItem(list.GetCount() - 1);
    // With a margin of 3, a text height of 13 and 3 lines this is 6 + 39 = 45. Both heights are
    // equal, so a row does not change size when selected.
    item->height = item->selectedHeight = 2 * Margin() + lines * a.cy;
    list.AddSeparator();
}

void CDlgMoreInfo::BuildList()
{
    CQorScrollList& list = CDetailPages::StartPageList(this, DrawRow, this, IDG_LIST_SELECTION);
    list.LoadImages(m_hwnd, m_module);
    // The rows go before the strings they display are freed.
    list.DeleteAllItems();
    FreeStrings();

    CPoomContacts* store = CPoomContacts::Instance();
    // Without a store or a contact the page stays an empty list.
    if (!store || m_contactOid == 0) return;
    auto read = [&](int property) { return store->GetPropertyByOid(property, m_contactOid); };
    m_jobTitle = read(POOM_JOBTITLE);
    m_company = read(POOM_COMPANY);
    for (const RowKind& r : kRows) {
        WCHAR*& value = *Slot(r.property);
        value = read(r.property);
        if (!value) continue;
        // A value below its label needs one line more for the label, so one wrapping to 2 lines
        // gets 3. The others share a single line, label on the left and value on the right.
        AddRow(r.property, r.below ? MeasureLines(value) + 1 : 1);
    }
}

// A static callback: `page` is the `this` that BuildList handed to StartPageList.
void CDlgMoreInfo::DrawRow(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int, void* page)
{
    auto* self = static_cast<CDlgMoreInfo*>(page);
    if (!self || !item || !item->userData) return;
    const int property = *static_cast<int*>(item->userData);
    const RowKind* kind = Row(property);
    if (!kind) return;
    const int m = Margin();
    RECT r{rect.left + 2, rect.top + m, rect.right - 2, rect.bottom - m};
    HDC dc = buffer->GetDC();
    QorDrawShadowText(dc, kind->label, &r, 0, self->m_titleFont, kWhite, kBlack, TRANSPARENT);
    if (kind->below) r.top += LineUnit();
    const WCHAR* value = self->Value(property);
    if (value)
        QorDrawShadowText(dc, value, &r, DT_RIGHT | DT_WORDBREAK | DT_NOPREFIX, self->m_titleFont, kWhite, kBlack,
                          TRANSPARENT);
}

void CDlgMoreInfo::OnItemAction1(int, QorListItem* item)
{
    if (!item || !item->userData) return;
    const int property = *static_cast<int*>(item->userData);
    const WCHAR* label = CopyLabel(property);
    if (!label) return;
    const int copied = CopyTextToClipboard(Value(property), m_hwnd);
    // The longest text, "Business address" with the failure wording, takes 59 characters with its
    // terminator.
    WCHAR message[96];
    wcscpy(message, label);
    wcscat(message, copied ? u" text copied to the clipboard" : u" text could not be copied to the clipboard");
    if (!copied) MessageBeep(MB_ICONHAND);
    CQorMessageBox box;
    box.SetSkin(m_backBuffer, m_painter, 1, 1);
    box.Show(message, u"Copy to Clipboard", m_hwnd, m_module, 0);
}

void CDlgMoreInfo::DrawTitle(CQorBitmap* buffer, const RECT&, const RECT&) { DrawTitleText(buffer, u"More Info"); }

void CDlgMoreInfo::DrawSoftKeyBar(CQorBitmap* buffer, const RECT& client, const RECT& dirty)
{
    DrawBackLabel(buffer, client, dirty);
}

// The company has the upper half and the job title the lower. If one is missing its half stays
// blank and the other does not move.
void CDlgMoreInfo::DrawSubtitle(CQorBitmap* buffer, int left, int top, int right, int bottom)
{
    CQorStrings* strings = CQorStrings::Instance();
    const int middle = top + (bottom - top) / 2;
    HDC dc = buffer->GetDC();
    if (strings && !strings->IsEmpty(m_company)) {
        RECT r{left, top, right, middle};
        QorDrawShadowText(dc, m_company, &r, DT_VCENTER | DT_END_ELLIPSIS, m_titleFont, kWhite, kBlack, TRANSPARENT);
    }
    if (strings && !strings->IsEmpty(m_jobTitle)) {
        RECT r{left, middle, right, bottom};
        QorDrawShadowText(dc, m_jobTitle, &r, DT_VCENTER | DT_END_ELLIPSIS, m_titleFont, kWhite, kBlack, TRANSPARENT);
    }
}
