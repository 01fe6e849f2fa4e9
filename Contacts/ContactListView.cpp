/*
 * Shows the contacts as a sorted list with group headings and a bar of letters beside it. Each
 * contact row owns a ContactSummary; headings are rows of their own, placed by the same sort and
 * dropped when no contact follows them. Painting composes into m_tabBarBuffer and copies to the
 * window, and the letter bubble later restores what it covered from that buffer. Letters and typed
 * text search the rows by the key they were sorted by. Store reports change single rows, then sort
 * again where needed. The sort order and the sort keys are process-wide variables, set before each
 * use.
 */
#include "ContactListView.h"

#include <aygshell.h>
#include <pimstore.h>

#include <new>
#include <string>
#include <unordered_set>
#include <vector>

#include "ContactsAccess.h"
#include "DetailPages.h"
#include "DlgContactDetails.h"
#include "PoomContacts.h"
#include "QorColorScheme.h"
#include "QorDraw.h"
#include "QorMessageBox.h"
#include "QorPaintExtras.h"
#include "QorPopupMenu.h"
#include "QorSkinPainter.h"
#include "QorStrings.h"
#include "QorUtils.h"
#include "TabBar.h"
#include "resource.h"

namespace {

// The name order the comparison sorts by (the sort passes no context).
int g_sortOrder = SORT_FIRST_NAME;

const WCHAR kLastHeading[] = TEXT("...");
// Once folded, ASCII names end at 'z' (0x7A), "{" is 0x7B and "|" is 0x7C. The "..." heading
// therefore sorts after those names, and contacts with an empty key come right below it.
const WCHAR kLastHeadingKey[] = TEXT("{");
const WCHAR kEmptyKey[] = TEXT("|");
const COLORREF kWhite = RGB(0xFF, 0xFF, 0xFF);
const COLORREF kIndexGrey = RGB(0xB4, 0xB4, 0xB4);

WCHAR UpperAscii(WCHAR c) { return c >= 'a' && c <= 'z' ? WCHAR(c - 'a' + 'A') : c; }

// Copies at most CONTACT_KEY_CHARS - 1 characters.
void CopyKey(WCHAR* out, const WCHAR* text)
{
    int n = 0;
    if (text)
        while (n < CONTACT_KEY_CHARS - 1 && text[n]) {
            out[n] = text[n];
            ++n;
        }
    out[n] = 0;
}

// "First Middle Last" or "Last, First Middle" of the summary's names.
void FormatNames(WCHAR* out, const ContactSummary* s, BOOL lastFirst)
{
    out[0] = 0;
    CPoomContacts* store = CPoomContacts::Instance();
    if (!store) return;
    // The copies are terminated and bounded, and a null name becomes an empty one, so the store
    // gets three proper strings.
    WCHAR first[CONTACT_KEY_CHARS], middle[CONTACT_KEY_CHARS], last[CONTACT_KEY_CHARS];
    CopyKey(first, s->pFirstName);
    CopyKey(middle, s->pMiddleName);
    CopyKey(last, s->pLastName);
    store->FormatName(out, first, middle, last, lastFirst);
}

bool IsHeading(const QorListItem* item) { return item && item->type == QOR_ITEM_HEADING; }

// The text with every character upper-cased and then lowered, as CompareNoCase compares them: two
// texts fold alike when it finds them equal.
WCHAR FoldChar(WCHAR c) { return c < 0x80 ? (c >= 'A' && c <= 'Z' ? WCHAR(c + 32) : c) : WCHAR(towlower(towupper(c))); }

std::u16string FoldCase(const WCHAR* text)
{
    std::u16string folded;
    for (const WCHAR* p = text; p && *p; ++p) folded += FoldChar(*p);
    return folded;
}

// Folds the text where it is, as FoldCase does; its length.
size_t FoldInPlace(WCHAR* text)
{
    size_t n = 0;
    // Folding replaces one character by one, so the length stays the same and no second buffer is
    // needed.
    for (; text[n]; ++n) text[n] = FoldChar(text[n]);
    return n;
}

// The first character of the text into `out` (terminated): both halves of one outside the basic
// plane, so that a heading never shows half a character.
void CopyFirstChar(WCHAR* out, const WCHAR* text)
{
    out[0] = 0;
    if (!text || !text[0]) return;
    int n = 1;
    // The buffer needs room for three characters here: the two halves and the terminator. A first
    // half without its second is copied alone.
    if (text[0] >= 0xD800 && text[0] <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF) n = 2;
    for (int i = 0; i < n; ++i) out[i] = text[i];
    out[n] = 0;
}

// The key the contact sorts by in this pass (0 to 2) of the process-wide name order.
void BuildSortKey(WCHAR* buffer, const ContactSummary* s, int pass)
{
    if (!s || !buffer) return;
    buffer[0] = 0;
    switch (g_sortOrder) {
    case SORT_FIRST_NAME: FormatNames(buffer, s, FALSE); break;
    case SORT_LAST_NAME: FormatNames(buffer, s, TRUE); break;
    case SORT_EMAIL:
        if (pass == 0)
            CopyKey(buffer, s->pEmail1);
        else
            FormatNames(buffer, s, TRUE);
        break;
    case SORT_COMPANY:
        // The suffix puts the contacts of a company below its heading: "Acme" becomes "ACME a",
        // which folds to "acme a", while the heading folds to "acme" and, being the shorter
        // prefix, comes first. The passes after this one order the people within a company by
        // "Last, First".
        if (pass == 0) {
            CopyKey(buffer, s->pCompanyName);
            if (buffer[0]) {
                for (WCHAR* p = buffer; *p; ++p) *p = UpperAscii(*p);
                int n = int(wcslen(buffer));
                // Leaves room for the space, the 'a' and the terminator, so the last write lands
                // at CONTACT_KEY_CHARS - 1 at most; a longer company name is cut.
                if (n > CONTACT_KEY_CHARS - 3) n = CONTACT_KEY_CHARS - 3;
                buffer[n] = ' ';
                buffer[n + 1] = 'a';
                buffer[n + 2] = 0;
            }
        } else {
            FormatNames(buffer, s, TRUE);
        }
        break;
    default: break;
    }
    // The key never stays empty for a contact: without a name, address or company it becomes "|"
    // and the contact sorts below the "..." heading.
    if (!buffer[0]) CopyKey(buffer, kEmptyKey);
}

// How many of the passes of the name order make keys of their own: the name orders make one key
// for all three, e-mail and company one for the first and another for the two after it.
int DistinctPasses() { return g_sortOrder == SORT_EMAIL || g_sortOrder == SORT_COMPANY ? 2 : 1; }

// The keys one item sorts by in the distinct passes of the name order, each made when first
// compared and kept case-folded: two folded keys compare as CompareNoCase compares the keys
// themselves.
struct SortKeys {
    QorListItem* item = nullptr;
    UINT32 value = 0;  // the item's own value, kept while the sort uses it
    std::u16string key[2];
    bool made[2] = {false, false};

    const std::u16string& Key(int pass)
    {
        if (!made[pass]) {
            WCHAR buffer[CONTACT_KEY_CHARS] = {};
            if (IsHeading(item)) {
                CQorStrings* strings = CQorStrings::Instance();
                // A heading sorts by its own text in both passes, except that "..." is swapped for
                // its key; its dots would otherwise put it ahead of the letters.
                CopyKey(buffer, strings->Compare(item->text, kLastHeading) ? item->text : kLastHeadingKey);
            } else {
                BuildSortKey(buffer, static_cast<const ContactSummary*>(item->userData), pass);
            }
            // FoldInPlace runs while the arguments are evaluated, before assign copies, so the
            // folded text is what gets stored.
            key[pass].assign(buffer, FoldInPlace(buffer));
            made[pass] = true;
        }
        return key[pass];
    }
};

// The keys of the sort under way, by item value.
std::vector<SortKeys>* g_sortKeys = nullptr;

}  // namespace

// Sizes follow the system icons: with 32-pixel icons a plain row is 16 high and a picture 40, with
// 64-pixel icons 32 and 80.
CContactListView::CContactListView()
    : m_details(nullptr), m_store(nullptr),
      m_nameFont(QorCreateFont(GetSystemMetrics(SM_CXSMICON), FW_BOLD, TRUE, TEXT("Tahoma"), 0, 0, FALSE)),
      m_boldFont(QorCreateFont(GetSystemMetrics(SM_CXSMICON), FW_BOLD, TRUE, TEXT("Tahoma"), 0, 0, FALSE)),
      m_plainFont(QorCreateFont(GetSystemMetrics(SM_CXSMICON), FW_NORMAL, TRUE, TEXT("Tahoma"), 0, 0, FALSE)),
      m_rowHeight(GetSystemMetrics(SM_CXICON) / 2),
      m_pictureSize(GetSystemMetrics(SM_CXICON) * 40 / 32), m_rcIndexBar{0, 0, 0, 0}, m_rcLetters{0, 0, 0, 0},
      m_letterHeight(0), m_indexDrag(0), m_pictureReady(0), m_typedShown(0), m_penDown{0, 0}, m_bubbleTop(0),
      m_bubbleShown(false), m_picturesShown(0), m_imagesTimer(false)
{
}

CContactListView::~CContactListView()
{
    QorDeleteObject(&m_nameFont);
    QorDeleteObject(&m_boldFont);
    QorDeleteObject(&m_plainFont);
    m_letterFont.Clear();
    DeleteAllItems();
    m_loader.Stop();
    m_indexBar.Destroy();
    m_bubble.Destroy();
    Destroy();
}

int CContactListView::Create(HWND parent, HINSTANCE module, CQorBitmap* backBuffer, CQorBitmap* tabBarBuffer,
                             CQorSkinPainter* painter, ContactOptions* options, CDlgContactDetails* details)
{
    Init(parent, module, backBuffer, tabBarBuffer, painter, options);
    m_details = details;
    m_store = CPoomContacts::Instance();
    m_loader.Start(m_pictureSize, m_pictureSize, parent, module);
    SetColors(kWhite, kWhite, GetSchemeColor());
    Initialize(parent, parent, module, 0, FALSE);
    SetDrawCallback(DrawRowProc, this);
    // Registered before any contact is loaded. From then on the list owns the summaries, and this
    // callback supplies their real type, which the list sees as a void pointer.
    SetDeleteCallback(DeleteSummary);
    SetIconStripImage(GetSchemeImageId(IDG_LIST_ICONS));
    SetSelectionImage(IDG_LIST_SELECTION);
    LoadImages(parent, module);
    // Loading needs the store and the options and returns without rows if either is missing. It
    // also sorts and sets row heights, so it comes after the rest of the setup.
    LoadContacts();
    return 1;
}

void CContactListView::ApplySkin()
{
    SetColors(kWhite, kWhite, GetSchemeColor());
    SetIconStripImage(GetSchemeImageId(IDG_LIST_ICONS));
    SetSelectionImage(IDG_LIST_SELECTION);
    m_selectionLoaded = false;
    m_headingLoaded = false;
    LoadImages(m_parent, CTabView::m_module);
    InvalidateAll();
}

// ---- layout and images ----------------------------------------------------------------------

int CContactListView::SetRect(int left, int top, int right, int bottom)
{
    const RECT wanted{left, top, right, bottom};
    // A new layout redraws the index bar letter by letter, so an unchanged rectangle is answered
    // at once.
    if (EqualRect(&wanted, &m_rcView)) return 1;
    CTabView::SetRect(left, top, right, bottom);
    const bool hi = IsHighRes() != 0;
    const int m = QorScreenMargin();
    m_rcIndexBar = RECT{right - (hi ? 32 : 16) - m, top, right, bottom};
    // The base list is given a width and a height here, not the right and bottom edges. For a view
    // from 0 to 480 in high resolution it starts at 12 and is 480 - 32 - 24 = 424 wide, which
    // leaves 12 pixels before the 32-pixel bar column.
    if (hi)
        CQorScrollList::SetRect(left + 12, top + 6, (right - 32) - left - 24, bottom - top - 6);
    else
        CQorScrollList::SetRect(left + 6, top + 3, (right - 16) - left - 12, bottom - top - 3);
    // Must follow both rectangles, since the bar's bitmap is sized from m_rcIndexBar and its
    // letters are placed by m_rcView.
    DrawIndexBar();
    return 1;
}

// The bubble and the big letters show only once a letter is touched or typed. They are loaded
// after the list's first paint, by a timer that it sets, or at the first touch or key if that
// comes sooner: never before the list is on the screen, and not in the first tap's frame.
void CContactListView::LoadImagesOnce()
{
    // Each image is loaded only while it is missing, so repeated calls cost little and a load that
    // failed is tried again at the next call. In high resolution the bubble is the small image
    // doubled, whereas the letters have an image of their own.
    if (m_bubble.IsEmpty()) {
        if (IsHighRes()) {
            CQorBitmap small;
            if (SUCCEEDED(small.LoadGif(IDG_LETTER_BUBBLE, m_parent, CTabView::m_module, TRUE)))
                small.Scale(m_bubble, small.Width() * 2, small.Height() * 2, FALSE, 0);
        } else {
            m_bubble.LoadGif(IDG_LETTER_BUBBLE, m_parent, CTabView::m_module, TRUE);
        }
    }
    if (!m_letterFont.IsLoaded())
        m_letterFont.Load(IsHighRes() ? IDG_LETTER_FONT_HI : IDG_LETTER_FONT, m_parent, CTabView::m_module, -1);
}

void CContactListView::DrawIndexBar()
{
    const int w = m_rcIndexBar.right - m_rcIndexBar.left, h = m_rcIndexBar.bottom - m_rcIndexBar.top;
    if (w <= 0 || h <= 0) return;
    const int m = QorScreenMargin();
    // For a bar 268 pixels high each letter gets 10, the 26 letters take 260, and they start 4
    // below the top, centred. LetterAt divides by the same height, so the drawn letters and the
    // touched ones agree.
    m_letterHeight = h / 26;
    const int g = m_letterHeight;
    const int viewH = m_rcView.bottom - m_rcView.top;
    const int lettersTop = m_rcView.top + viewH / 2 - 13 * g;
    m_rcLetters = RECT{m_rcIndexBar.left + m, lettersTop, m_rcIndexBar.right, lettersTop + 26 * g};
    // A view less than 26 pixels high has no room for the letters. The rectangles are set by now,
    // and LetterAt guards its own division.
    if (g <= 0) return;
    // The bitmap is kept while its size fits and is drawn over again; a resize replaces it.
    if (m_indexBar.IsEmpty() || m_indexBar.Width() != w || m_indexBar.Height() != h) {
        m_indexBar.Destroy();
        HDC screen = GetDC(m_parent);
        HRESULT hr = m_indexBar.CreateSized(screen, w, h, FALSE, TRUE, FALSE, -1);
        ReleaseDC(m_parent, screen);
        if (FAILED(hr)) return;
    }
    HDC dc = m_indexBar.m_hDC;
    QorOutlineRect(dc, RECT{m, 0, w, h}, kIndexGrey, kIndexGrey);
    HFONT font = QorCreateFont(g + 2, FW_NORMAL, TRUE, TEXT("Tahoma"), 0, 0, FALSE);
    for (int i = 0; i < 26; ++i) {
        WCHAR letter[2] = {WCHAR('A' + i), 0};
        // The bitmap begins at the top of the bar, so the top of the view is taken off the window
        // position.
        RECT cell{m, lettersTop - m_rcView.top + i * g, w, lettersTop - m_rcView.top + (i + 1) * g};
        QorDrawText(dc, letter, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, font, RGB(0, 0, 0),
                    TRANSPARENT);
    }
    QorDeleteObject(&font);
    // The strip left of the bar shows the background's right edge.
    if (m_painter && m > 0) {
        if (m_painter->m_background.IsEmpty()) m_painter->Build();
        CQorBitmap& bg = m_painter->m_background;
        if (!bg.IsEmpty()) {
            // The source row is the bar's top in the window, so the copied strip continues the
            // background drawn around it.
            const int srcX = bg.Width() - m > 0 ? bg.Width() - m : 0;
            BitBlt(dc, 0, 0, m, h, bg.m_hDC, srcX, m_rcIndexBar.top, SRCCOPY);
        }
    }
}

// ---- loading and sorting --------------------------------------------------------------------

void CContactListView::DeleteSummary(void* summary) { delete static_cast<ContactSummary*>(summary); }

void CContactListView::LoadContacts()
{
    if (!m_store || !m_options) return;
    const int n = m_store->GetCount();
    // An empty store leaves the list without even the "..." heading, and OnDraw then shows "no
    // entries".
    if (n == 0) return;
    // The headings the list holds, folded as CompareNoCase compares them: each contact's heading
    // is looked up here instead of along the whole list.
    std::unordered_set<std::u16string> headings;
    for (int i = 0; i < GetCount(); ++i) {
        const QorListItem* item = GetItem(i);
        if (IsHeading(item) && item->text) headings.insert(FoldCase(item->text));
    }
    // Room for every contact at once: the array would otherwise be copied at each few added.
    m_items.Reserve(GetCount() + n);
    // The store counts its contacts from 1.
    for (int i = 1; i <= n; ++i) {
        ContactSummary* summary = new (std::nothrow) ContactSummary();
        if (!summary) break;
        // A contact that cannot be read is left out; the list goes on with the next.
        if (!m_store->FillSummaryAt(i, summary)) {
            delete summary;
            continue;
        }
        // Until the row is added the summary belongs to this function, and afterwards to the list.
        // A failure ends the loading, but the rows added so far are still sorted and shown.
        if (FAILED(AddCustomItem(summary, IDC_CONTACT_ITEM, 0, 0))) {
            delete summary;
            break;
        }
        WCHAR text[CONTACT_KEY_CHARS];
        GroupHeadingText(summary, text);
        // The insertion succeeds for the first contact of a group alone: after "Acme", a contact
        // of "ACME" folds to the same text and adds no second heading. The heading may be added
        // after its contact, as the sort below puts it in place.
        if (text[0] && headings.insert(FoldCase(text)).second) AddHeading(text);
    }
    SortItems();
    SetSelection(0, TRUE);
    Reset();
}

void CContactListView::AddGroupHeading(const ContactSummary* s)
{
    WCHAR text[CONTACT_KEY_CHARS];
    GroupHeadingText(s, text);
    // Walks the list for the heading, which is enough for one changed contact; a full load uses
    // its set instead.
    if (text[0] && !HasHeading(text)) AddHeading(text);
}

void CContactListView::GroupHeadingText(const ContactSummary* s, WCHAR* text)
{
    // The text stays empty for a contact that lacks the field the list is ordered by, and both
    // callers then add no heading for it.
    for (int i = 0; i < CONTACT_KEY_CHARS; ++i) text[i] = 0;
    if (!s || !m_options) return;
    switch (m_options->sortOrder) {
    // The heading keeps the case of the contact that made it: if "bob" is read before "Bea", the
    // heading "b" serves both. E-mail headings are upper-cased instead.
    case SORT_FIRST_NAME: CopyFirstChar(text, s->pFirstName); break;
    case SORT_LAST_NAME: CopyFirstChar(text, s->pLastName); break;
    case SORT_EMAIL:
        CopyFirstChar(text, s->pEmail1);
        text[0] = UpperAscii(text[0]);
        break;
    case SORT_COMPANY: CopyKey(text, s->pCompanyName); break;
    default: break;
    }
}

int CContactListView::HasHeading(const WCHAR* text)
{
    for (int i = 0; i < GetCount(); ++i) {
        QorListItem* item = GetItem(i);
        if (IsHeading(item) && item->text && !CTabView::m_strings->CompareNoCase(item->text, text)) return 1;
    }
    return 0;
}

void CContactListView::FormatSortKey(WCHAR* buffer, const ContactSummary* summary, int pass)
{
    BuildSortKey(buffer, summary, pass);
}

int CContactListView::CompareContacts(const void* a, const void* b)
{
    // The sort passes pointers to array elements, and the elements are themselves item pointers.
    const QorListItem* x = *static_cast<QorListItem* const*>(a);
    const QorListItem* y = *static_cast<QorListItem* const*>(b);
    // Without a sort under way there are no keys to look up, and the items count as equal.
    if (!x || !y || !g_sortKeys) return 0;
    // During a sort userValue is the item's index in the key array, which stays right however the
    // items move.
    SortKeys& kx = (*g_sortKeys)[x->userValue];
    SortKeys& ky = (*g_sortKeys)[y->userValue];
    for (int pass = 0; pass < DistinctPasses(); ++pass) {
        const int c = kx.Key(pass).compare(ky.Key(pass));
        if (c) return c;
    }
    return 0;
}

void CContactListView::SortItems()
{
    if (!m_options) return;
    // Added before the keys are sized, because each item in the list needs an entry. If no contact
    // ends up below it, RemoveOrphanHeadings takes it out again.
    if (!HasHeading(kLastHeading)) AddHeading(kLastHeading);
    g_sortOrder = m_options->sortOrder;
    // Each item's keys are made once for the sort, not at each comparison; the comparison finds
    // them through the item's value, which is the list's own and put back after.
    std::vector<SortKeys> keys(static_cast<size_t>(GetCount()));
    for (int i = 0; i < GetCount(); ++i) {
        QorListItem* item = GetItem(i);
        keys[size_t(i)].item = item;
        keys[size_t(i)].value = item->userValue;
        item->userValue = UINT32(i);
    }
    g_sortKeys = &keys;
    SortWith(CompareContacts);
    g_sortKeys = nullptr;
    // The items have new positions by now, so each value goes back through the pointer saved with
    // it.
    for (SortKeys& k : keys) k.item->userValue = k.value;
    RemoveOrphanHeadings();
    SetHeights();
}

void CContactListView::RemoveOrphanHeadings()
{
    // A heading with no contact after it (before the next heading or at the end) goes.
    for (int i = GetCount() - 1; i >= 0; --i) {
        if (!IsHeading(GetItem(i))) continue;
        // Going from the bottom up, the row below has been settled already and a removal moves no
        // row still to be visited. With the rows "A", "B", Bob, "...", the last heading goes, "B"
        // stays because of Bob, and "A" goes because a heading follows it.
        const QorListItem* next = GetItem(i + 1);
        if (next && !IsHeading(next)) continue;
        FreeItem(i);
        m_items.RemoveAt(i);
        // Keeps the selection on the same row when a heading above it disappears.
        if (m_selected > i) --m_selected;
    }
    if (m_selected >= GetCount()) m_selected = GetCount() > 0 ? GetCount() - 1 : 0;
    m_totalHeight = -1;
}

void CContactListView::SetHeights()
{
    const int S = GetSystemMetrics(SM_CXSMICON);
    // With 16-pixel small icons and 40-pixel pictures a detailed row is 36 high, and the second
    // height passed below is 44. That is what a selected row needs, since DrawRow places the
    // picture 4 pixels below the row's top.
    const int normal = m_options && m_options->detailMode ? m_pictureSize - S / 4 : m_rowHeight;
    SetItemHeights(normal, m_pictureSize + S / 4);
    m_totalHeight = -1;
}

void CContactListView::Reload()
{
    // Lives to the end of the function, so it spans both the emptying and the refilling of the
    // list.
    HiddenListChange change(*this, *this);
    DeleteAllItems();
    LoadContacts();
    InvalidateAll();
}

// ---- queries --------------------------------------------------------------------------------

ContactSummary* CContactListView::ContactAt(int index) const
{
    QorListItem* item = GetItem(index);
    // Headings and positions outside the list give null, which callers use to skip whatever is not
    // a contact.
    if (!item || item->type != QOR_ITEM_OWNERDRAW) return nullptr;
    return static_cast<ContactSummary*>(item->userData);
}

ContactSummary* CContactListView::FindByOid(LONG oid, int* index)
{
    // The index is -1 unless the contact is found. The summary returned is still the list's and is
    // gone once its row is deleted.
    if (index) *index = -1;
    for (int i = GetCount() - 1; i >= 0; --i) {
        ContactSummary* s = ContactAt(i);
        if (s && s->oid == oid) {
            if (index) *index = i;
            return s;
        }
    }
    return nullptr;
}

const WCHAR* CContactListView::SecondLine(const ContactSummary* s)
{
    if (!s) return TEXT("");
    // The result points into the summary and is valid only as long as the summary keeps its
    // strings.
    for (const WCHAR* text : {s->pHomeTelephone, s->pMobileTelephone, s->pBusinessTelephone, s->pEmail1})
        if (text && text[0]) return text;
    return TEXT("");
}

void CContactListView::FormatDisplayName(WCHAR* buffer, const ContactSummary* s)
{
    buffer[0] = 0;
    if (!s || !m_options) return;
    switch (m_options->sortOrder) {
    case SORT_FIRST_NAME: FormatNames(buffer, s, FALSE); break;
    case SORT_EMAIL:
        if (s->pEmail1 && s->pEmail1[0])
            CopyKey(buffer, s->pEmail1);
        else
            FormatNames(buffer, s, TRUE);
        break;
    // Company order shows the person as well, since the company already stands in the heading.
    default: FormatNames(buffer, s, TRUE); break;
    }
    // A contact without names is shown by what it has, never as an empty row.
    for (const WCHAR* text :
         {s->pCompanyName, s->pEmail1, s->pMobileTelephone, s->pHomeTelephone, s->pBusinessTelephone})
        if (!buffer[0] && text && text[0]) CopyKey(buffer, text);
}

LONG CContactListView::SelectedOid() const
{
    const ContactSummary* s = ContactAt(m_selected);
    // Contact ids in use are not 0, so 0 tells callers that a heading or nothing is selected.
    return s ? s->oid : 0;
}

WCHAR CContactListView::LetterAt(int y) const
{
    // With letters 10 pixels high, a touch 27 pixels below the first one's top gives 27 / 10 = 2,
    // the letter C. Touches above or below the letters count as A or Z, and a height of 0 is
    // replaced so that the division stays defined.
    const int g = m_letterHeight > 0 ? m_letterHeight : 1;
    if (y < m_rcLetters.top) y = m_rcLetters.top;
    if (y > m_rcLetters.bottom - 1) y = m_rcLetters.bottom - 1;
    int n = (y - m_rcLetters.top) / g;
    if (n < 0) n = 0;
    if (n > 25) n = 25;
    return WCHAR('A' + n);
}

// ---- drawing --------------------------------------------------------------------------------

void CContactListView::DrawRowProc(CQorBitmap* buffer, const RECT& rect, QorListItem* item, int selected, void* self)
{
    static_cast<CContactListView*>(self)->DrawRow(buffer, rect, item, selected);
}

void CContactListView::DrawRow(CQorBitmap* buffer, const RECT& rowRect, QorListItem* item, int selected)
{
    const ContactSummary* s = item ? static_cast<const ContactSummary*>(item->userData) : nullptr;
    if (!s || !m_options || !buffer) return;
    const int S = GetSystemMetrics(SM_CXSMICON);
    const int b = S / 8;
    RECT r{rowRect.left + b, rowRect.top + b, rowRect.right - b, rowRect.bottom - b};
    WCHAR name[CONTACT_KEY_CHARS];
    FormatDisplayName(name, s);
    HDC dc = buffer->m_hDC;
    if (selected) {
        const int P = m_pictureSize;
        const int x = r.right - 3 * b - P, y = r.top + b;
        m_loader.Request(s->oid);
        // Once a new picture is reported ready, the cached one is held back here so that the fade
        // further down can bring it in.
        if (!m_pictureReady) m_loader.DrawCached(buffer, s->oid, x, y);
        RECT line{r.left + 4 * b, r.top + 2 * b, x - b, r.top + 2 * b + S};
        QorDrawText(dc, name, &line, DT_NOPREFIX | DT_SINGLELINE | DT_END_ELLIPSIS, m_nameFont, kWhite, TRANSPARENT);
        RECT second{r.left + 4 * b, r.top + 2 * b + S, x - b, r.top + 2 * b + 2 * S};
        QorDrawText(dc, SecondLine(s), &second, DT_NOPREFIX | DT_SINGLELINE | DT_END_ELLIPSIS, GetNormalFont(), kWhite,
                    TRANSPARENT);
        // While the list is dragged the mark stays set, so the fade waits for a paint after the
        // drag instead of holding it up.
        if (m_pictureReady && m_state != QOR_LIST_DRAGGING) {
            // Cleared first: a paint the fade lets through must not start a fade of its own.
            m_pictureReady = 0;
            HDC screen = GetDC(m_parent);
            if (screen) {
                // The fade draws straight on the window, whereas x and y count from the list's
                // corner in the buffer; hence the offset by m_rcItems.
                m_loader.FadeIn(s->oid, screen, m_rcItems.left + x, m_rcItems.top + y, 500);
                ReleaseDC(m_parent, screen);
            }
            // The finished picture goes into the buffer too, or the copy to the window that ends
            // this paint would wipe it out.
            m_loader.DrawCached(buffer, s->oid, x, y);
            ++m_picturesShown;
        }
        return;
    }
    if (m_options->detailMode) {
        RECT line{r.left + 4 * b, r.top + 2 * b, r.right, r.top + 2 * b + S};
        QorDrawText(dc, name, &line, DT_NOPREFIX | DT_SINGLELINE | DT_END_ELLIPSIS, m_nameFont, kWhite, TRANSPARENT);
        RECT second{r.left + 4 * b, r.top + 2 * b + S, r.right, r.top + 2 * b + 2 * S};
        QorDrawText(dc, SecondLine(s), &second, DT_NOPREFIX | DT_SINGLELINE | DT_END_ELLIPSIS, GetNormalFont(), kWhite,
                    TRANSPARENT);
    } else {
        RECT line{r.left + 4 * b, rowRect.top, r.right, rowRect.bottom};
        QorDrawText(dc, name, &line, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS, GetNormalFont(),
                    m_colorNormal, TRANSPARENT);
    }
}

void CContactListView::DrawSelection(CQorBitmap* buffer, const RECT& rect)
{
    const int n = GetSystemMetrics(SM_CXICON) / 8;
    // The selection is inset on both sides, by 4 pixels with 32-pixel icons.
    CQorScrollList::DrawSelection(buffer, RECT{rect.left + n, rect.top, rect.right - n, rect.bottom});
}

int CContactListView::OnDraw(HDC dc, const RECT& view, const RECT& clip)
{
    RECT area;
    if (!IntersectRect(&area, &view, &clip)) return 1;
    // Everything is composed off screen and copied in one step, which avoids flicker. Afterwards
    // the buffer still holds the list without a bubble, and ShowLetterBubble depends on that.
    CQorBitmap* target = m_tabBarBuffer;
    if (!target) return 1;
    // The buffer is made as large as the whole client area because window coordinates are used on
    // it unchanged.
    if (target->IsEmpty()) {
        HDC screen = GetDC(m_parent);
        RECT client{0, 0, 0, 0};
        GetClientRect(m_parent, &client);
        target->CreateSized(screen, client.right, client.bottom, FALSE, TRUE, FALSE, -1);
        ReleaseDC(m_parent, screen);
        if (target->IsEmpty()) return 1;
    }
    PaintSkinBackground(target, area);
    if (!m_indexBar.IsEmpty() && QorRectsIntersect(m_rcIndexBar, area))
        BitBlt(target->m_hDC, m_rcIndexBar.left, m_rcIndexBar.top, m_indexBar.Width(), m_indexBar.Height(),
               m_indexBar.m_hDC, 0, 0, SRCCOPY);
    if (GetCount() > 0) {
        Draw(target, view, area);
    } else {
        RECT items = m_rcItems;
        QorDrawText(target->m_hDC, TEXT("no entries"), &items, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
                    GetNormalFont(), m_colorNormal, TRANSPARENT);
    }
    // Drawn after the rows, so that the typed letters lie on top of them.
    if (m_typedShown && !m_typeAhead.IsEmpty() && m_letterFont.IsLoaded()) m_typeAhead.Draw(target, view, m_letterFont);
    BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, target->m_hDC, area.left, area.top,
           SRCCOPY);
    // Set after the copy, when the list is on the window. The mark records whether the timer could
    // be created, so a failed attempt is repeated at the next paint and a successful one is not.
    if (!m_imagesTimer && !ImagesLoaded())
        m_imagesTimer = SetTimer(m_parent, IDT_LIST_IMAGES, LIST_IMAGES_MS, nullptr) != 0;
    return 1;
}

void CContactListView::ShowLetterBubble(int x, int y)
{
    LoadImagesOnce();
    if (m_bubble.IsEmpty() || !m_backBuffer || m_backBuffer->IsEmpty() || !m_tabBarBuffer || m_tabBarBuffer->IsEmpty())
        return;
    const int bw = m_bubble.Width(), bh = m_bubble.Height(), L = m_rcIndexBar.left;
    if (y < m_rcLetters.top) y = m_rcLetters.top;
    if (y > m_rcLetters.bottom - 1) y = m_rcLetters.bottom - 1;
    const WCHAR letter[2] = {LetterAt(y), 0};
    // No earlier bubble exists at first, so the pen's height stands in for one; restoring that
    // area just copies what is there anyway.
    if (!m_bubbleShown) {
        m_bubbleTop = y;
        m_bubbleShown = true;
    }
    const RECT previous{L - bw, m_bubbleTop, L, m_bubbleTop + bh};
    // Takes the old bubble out of the back buffer by copying the plain list over it.
    BitBlt(m_backBuffer->m_hDC, previous.left, previous.top, bw, bh, m_tabBarBuffer->m_hDC, previous.left, previous.top,
           SRCCOPY);
    // The bubble is centred on the pen and kept within the bar. The top is checked last, so it
    // wins if the bubble is taller than the bar.
    int top = y - bh / 2;
    if (top > m_rcIndexBar.bottom - bh) top = m_rcIndexBar.bottom - bh;
    if (top < m_rcIndexBar.top) top = m_rcIndexBar.top;
    QorDrawImageRect(m_backBuffer, L - bw, top, L, top + bh, &m_bubble, 0, 0, 1, 255);
    if (m_letterFont.IsLoaded()) {
        const int gh = m_letterFont.Strip().Height() - 1;
        // The letter is centred in the left three quarters of the bubble and set a twelfth of its
        // height lower: a bubble 64 high and a letter 24 high give an offset of 20 + 2 = 22.
        const RECT box{L - bw, top + (bh - gh) / 2 + gh / 12, L - bw + 3 * bw / 4, top + bh};
        m_letterFont.Draw(m_backBuffer, letter, box, QOR_IMAGEFONT_CENTER, -1);
    }
    RECT shown{L - bw, top, L, top + bh}, both;
    // Old and new place reach the window in a single copy, so the bubble moves without a moment in
    // which it is missing.
    UnionRect(&both, &previous, &shown);
    if (HDC screen = GetDC(m_parent)) {
        BitBlt(screen, both.left, both.top, both.right - both.left, both.bottom - both.top, m_backBuffer->m_hDC,
               both.left, both.top, SRCCOPY);
        ReleaseDC(m_parent, screen);
    }
    // The next call restores the list at this position, so it has to be the top actually drawn,
    // after the limits were applied.
    m_bubbleTop = top;
}

void CContactListView::Repaint()
{
    InvalidateAll();
    if (m_parent) {
        InvalidateRect(m_parent, nullptr, FALSE);
        // Forces the paint to happen before this returns instead of when the message queue runs
        // empty.
        UpdateWindow(m_parent);
    }
}

// ---- pen, keys and timers -------------------------------------------------------------------

LRESULT CContactListView::OnLButtonDown(int x, int y)
{
    const POINT pt{x, y};
    if (!PtInRect(&m_rcView, pt)) {
        m_penZone = QOR_PEN_NONE;
        return 0;
    }
    m_penDown = pt;
    if (PtInRect(&m_rcIndexBar, pt)) {
        // From here until the pen is lifted, moves go to the bubble and no longer to the scrolling
        // list, even if the pen leaves the bar.
        m_indexDrag = 1;
        ShowLetterBubble(x, y);
        CQorScrollList::OnLButtonDown(pt);
        return 1;
    }
    return CQorScrollList::OnLButtonDown(pt);
}

LRESULT CContactListView::OnMouseMove(int x, int y)
{
    if (m_indexDrag) {
        ShowLetterBubble(x, y);
        return 1;
    }
    return CQorScrollList::OnMouseMove(POINT{x, y});
}

LRESULT CContactListView::OnLButtonUp(int x, int y)
{
    const POINT pt{x, y};
    // A release outside the view still counts when the press began in the list or on the letters;
    // otherwise the drag would never end.
    if (!PtInRect(&m_rcView, pt) && m_penZone == QOR_PEN_NONE && !m_indexDrag) return 0;
    if (m_indexDrag) {
        m_indexDrag = 0;
        InvalidateAll();
        InvalidateRect(m_parent, nullptr, FALSE);
        // The letter at the pen's height, kept within A to Z like the bubble's.
        JumpToLetter(LetterAt(y));
        return -1;
    }
    // Taken before the base class handles the release, so the answer depends on where the pen went
    // down, whatever happens to m_penZone in that call.
    const int onItems = m_penZone == QOR_PEN_ITEMS ? 1 : 0;
    return CQorScrollList::OnLButtonUp(pt) | onItems;
}

LRESULT CContactListView::OnTimer(UINT_PTR id, LPARAM)
{
    // The base list gets each timer first, and an answer of 0 ends the handling here.
    if (CQorScrollList::OnTimer(id) == 0) return 1;
    if (id == IDT_PICTURE_REQUEST) {
        // Windows timers repeat until they are killed, so each of these one-time timers is stopped
        // as it fires.
        KillTimer(m_parent, IDT_PICTURE_REQUEST);
        if (LONG oid = SelectedOid()) m_loader.Request(oid);
        return 1;
    }
    if (id == IDT_LIST_IMAGES) {
        KillTimer(m_parent, IDT_LIST_IMAGES);
        LoadImagesOnce();
        return 1;
    }
    if (id == IDT_TYPEAHEAD) {
        KillTimer(m_parent, IDT_TYPEAHEAD);
        // After the pause the next key starts a new word instead of extending the old one.
        m_typeAhead.Clear();
        m_typedShown = 0;
        InvalidateAll();
        InvalidateRect(m_parent, nullptr, FALSE);
        return 1;
    }
    return -1;
}

LRESULT CContactListView::OnChar(WPARAM wParam, LPARAM)
{
    if (!m_typeAhead.Type(WCHAR(wParam))) return -1;
    LoadImagesOnce();
    // Restarting the timer gives each key the full TYPEAHEAD_MS, counted from the latest one.
    KillTimer(m_parent, IDT_TYPEAHEAD);
    SetTimer(m_parent, IDT_TYPEAHEAD, TYPEAHEAD_MS, nullptr);
    m_typedShown = 1;
    // Needed even though a jump repaints: when the search ends on the row already selected,
    // SelectAtTop does nothing and the new letter would not show.
    InvalidateAll();
    InvalidateRect(m_parent, nullptr, FALSE);
    FindTypedPrefix(m_typeAhead.Text());
    return -1;
}

LRESULT CContactListView::OnKeyDown(HWND, UINT key, LPARAM) { return HasFocus() ? CQorScrollList::OnKeyDown(key) : 0; }

LRESULT CContactListView::OnKeyUp(HWND, UINT, LPARAM) { return 0; }

LRESULT CContactListView::OnActivate(HWND, WPARAM, LPARAM) { return -1; }

int CContactListView::HasFocus()
{
    CTabBar* bar = CTabBar::Instance();
    // Without a tab bar the list counts as having the focus. Keys are passed to the list only
    // while the bar does not have it.
    return bar && bar->HasFocus() ? 0 : 1;
}

LRESULT CContactListView::OnUserMessage(HWND window, UINT message, WPARAM, LPARAM)
{
    if (message != UWM_PICTURE_READY) return -1;
    // The next paint of the selected row sees the mark and fades the picture in.
    m_pictureReady = 1;
    InvalidateRect(window, nullptr, FALSE);
    return 1;
}

// ---- jumps ----------------------------------------------------------------------------------

void CContactListView::SelectAtTop(int index)
{
    // Leaves the scroll position alone when the row is already selected.
    if (index == m_selected) return;
    SetSelection(index, TRUE);
    // The position is asked for after the selection has changed, because the selected row has a
    // height of its own and can shift the rows below it.
    ScrollTo(GetItemTopAt(m_selected), TRUE);
    Repaint();
}

void CContactListView::JumpToLetter(WCHAR letter)
{
    letter = UpperAscii(letter);
    WCHAR key[CONTACT_KEY_CHARS];
    // The keys are made from the process-wide order, so it is set to this list's order first;
    // otherwise the search could compare by something other than what the rows are sorted by.
    g_sortOrder = m_options ? int(m_options->sortOrder) : int(SORT_FIRST_NAME);
    int target = 0, lastSeen = -1;
    WCHAR lastFirst = 0;
    bool found = false;
    for (int i = 0; i < GetCount(); ++i) {
        QorListItem* item = GetItem(i);
        if (!item) return;
        if (item->type != QOR_ITEM_OWNERDRAW) continue;
        FormatSortKey(key, static_cast<const ContactSummary*>(item->userData), 0);
        if (!key[0]) continue;
        const WCHAR first = UpperAscii(key[0]);
        lastFirst = first;
        if (first == letter) {
            target = i;
            found = true;
            break;
        }
        // No contact starts with the letter, so the nearest one before it is taken: with Adam and
        // Carl in the list, B stops at Carl and selects Adam. If nothing comes before it, the
        // target is row 0.
        if (first > letter) {
            target = lastSeen >= 0 ? lastSeen : 0;
            found = true;
            break;
        }
        lastSeen = i;
    }
    // All keys lie before the letter, so the last contact is chosen.
    if (!found) target = lastSeen >= 0 ? lastSeen : 0;
    // A second jump to the letter steps to the next contact starting with it.
    const ContactSummary* selected = ContactAt(m_selected);
    if (selected && lastFirst) {
        WCHAR own[CONTACT_KEY_CHARS], next[CONTACT_KEY_CHARS];
        FormatSortKey(own, selected, 0);
        const ContactSummary* following = ContactAt(m_selected + 1);
        // Compared without regard to case, so that "Bea" and "bob" are stepped through alike.
        if (UpperAscii(own[0]) == lastFirst && following) {
            FormatSortKey(next, following, 0);
            // With Bea selected, another B goes to Bob in the row below. From Bob, the row below
            // is the next heading, for which ContactAt gives null, so the target remains the first
            // B and the jumps go round.
            if (UpperAscii(next[0]) == UpperAscii(own[0])) target = m_selected + 1;
        }
    }
    SelectAtTop(target);
}

void CContactListView::FindTypedPrefix(const WCHAR* text)
{
    if (!text || !text[0]) return;
    g_sortOrder = m_options ? int(m_options->sortOrder) : int(SORT_FIRST_NAME);
    WCHAR key[CONTACT_KEY_CHARS];
    int target = -1, candidate = 0;
    for (int i = 0; i < GetCount() && target < 0; ++i) {
        QorListItem* item = GetItem(i);
        if (!item) return;
        if (item->type != QOR_ITEM_OWNERDRAW) continue;
        FormatSortKey(key, static_cast<const ContactSummary*>(item->userData), 0);
        if (!key[0]) continue;
        // Position 0 means that the key begins with the typed text. Failing that, the last key not
        // above the text is chosen: with Adam, Bea and Carl, typing "bo" passes Adam and Bea,
        // stops at Carl and selects Bea.
        if (CTabView::m_strings->FindNoCase(key, text, 0) == 0) {
            target = i;
        } else if (CTabView::m_strings->CompareNoCase(key, text) <= 0) {
            candidate = i;
        } else {
            // The candidate is never negative, so this also ends the loop; keys further down are
            // larger still.
            target = candidate;
        }
    }
    // The end was reached without a larger key, so the last candidate is taken.
    if (target < 0) target = candidate;
    SelectAtTop(target);
}

// ---- commands -------------------------------------------------------------------------------

int CContactListView::BuildMenu()
{
    if (!m_menu) return 1;
    m_menu->AddItemFromResource(IDS_NEW_CONTACT, CTabView::m_module, IDM_NEW_CONTACT, 0, 0, FALSE);
    m_menu->AddItemFromResource(IDS_EDIT_CONTACT, CTabView::m_module, IDM_EDIT_CONTACT, 0, 0, FALSE);
    m_menu->AddItemFromResource(IDS_DELETE_CONTACT, CTabView::m_module, IDM_DELETE_CONTACT, 0, 0, FALSE);
    return 1;
}

LRESULT CContactListView::OnCommand(UINT id, LPARAM)
{
    switch (id) {
    case IDM_NEW_CONTACT:
        // Brings back the taskbar and the input panel button before the contact form opens.
        SHFullScreen(m_parent, SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON);
        if (m_store) m_store->NewContact(m_parent, nullptr);
        break;
    case IDM_EDIT_CONTACT:
        if (LONG oid = SelectedOid()) {
            SHFullScreen(m_parent, SHFS_SHOWTASKBAR | SHFS_SHOWSIPBUTTON);
            if (m_store) m_store->EditContactByOid(oid);
        }
        break;
    case IDM_DELETE_CONTACT: {
        const ContactSummary* s = ContactAt(m_selected);
        CQorBitmap* backBuffer = GetMainBackBuffer();
        if (!s || !m_store || !backBuffer) break;
        WCHAR text[CONTACT_KEY_CHARS];
        CopyKey(text, TEXT("Are you sure you want to permanently delete contact: "));
        int n = CTabView::m_strings->Length(text);
        auto append = [&](const WCHAR* part) {
            // Stops one short of the buffer's end to keep room for the terminator, so long names
            // are cut in the question.
            for (int i = 0; part && part[i] && n < CONTACT_KEY_CHARS - 1; ++i) text[n++] = part[i];
            text[n] = 0;
        };
        if (s->pFirstName && s->pFirstName[0]) append(s->pFirstName);
        if (s->pLastName && s->pLastName[0]) {
            append(TEXT(" "));
            append(s->pLastName);
        }
        // The box waits for the user, and a change reported meanwhile could replace or free the
        // summary, so the id is copied beforehand.
        const LONG oid = s->oid;
        CQorMessageBox box;
        box.SetSkin(backBuffer, GetMainPainter(), 1, 1);
        if (box.Show(text, TEXT("Delete Contact"), m_parent, CTabView::m_module, 1) == IDYES) {
            // The row goes when the store reports the deletion; a refusal is said.
            if (FAILED(m_store->DeleteContact(oid))) MessageBeep(MB_ICONHAND);
        }
        InvalidateAll();
        break;
    }
    default: break;
    }
    return 1;
}

bool CContactListView::ChooseItem(int index) { return OpenContact(index) != 0; }

int CContactListView::OpenContact(int index)
{
    const ContactSummary* s = ContactAt(index);
    if (!m_store || !s) return 0;
    // A row number is no use to the store, because the list has headings and an order of its own;
    // the id is turned into the store's index instead.
    const int folderIndex = m_store->IndexOfOid(s->oid);
    if (folderIndex < 0) return 0;
    CDetailPages* pages = GetDetailPages();
    if (!m_details || !pages) return 0;
    // The details get 0 for first name first and 1 for the orders in which the list shows "Last,
    // First".
    m_details->SetNameOrder(m_options && m_options->sortOrder == SORT_FIRST_NAME ? 0 : 1);
    m_details->SetItemIndex(folderIndex);
    pages->Run(m_details, m_parent);
    // The pages covered the list while they ran, so it is drawn afresh once they return.
    Repaint();
    return 1;
}

// ---- store changes --------------------------------------------------------------------------

void CContactListView::OnHide()
{
    StopListMotion(*this);
    KillListTimers();
    // These timers belong to the parent window and would go on firing with another view on
    // display.
    KillTimer(m_parent, IDT_PICTURE_REQUEST);
    KillTimer(m_parent, IDT_TYPEAHEAD);
    m_typeAhead.Clear();
    m_typedShown = 0;
    m_indexDrag = 0;
    // The next bubble starts afresh instead of restoring the place of one shown before the list
    // was hidden.
    m_bubbleShown = false;
    InvalidateAll();
}

LRESULT CContactListView::OnPoomNotify(UINT message, WPARAM wParam, LPARAM)
{
    const LONG oid = LONG(wParam);
    // Not shown, the list follows the change at once, with no scrolling on the window.
    HiddenListChange change(*this, *this);
    // Changes made on the device and those from outside are treated alike; the report carries the
    // contact's id.
    switch (message) {
    case PIM_ITEM_CREATED_LOCAL:
    case PIM_ITEM_CREATED_REMOTE: AddContact(oid); break;
    case PIM_ITEM_DELETED_LOCAL:
    case PIM_ITEM_DELETED_REMOTE: RemoveContact(oid); break;
    case PIM_ITEM_CHANGED_LOCAL:
    case PIM_ITEM_CHANGED_REMOTE: UpdateContact(oid); break;
    default: break;
    }
    if (!IsCurrent()) InvalidateAll();
    return 1;
}

HRESULT CContactListView::AddContact(LONG oid)
{
    if (!m_store || !m_options) return E_FAIL;
    // A contact already listed (a report that came twice) is read again instead.
    if (FindByOid(oid, nullptr)) return UpdateContact(oid);
    IContact* item = m_store->GetItemByOid(oid);
    if (!item) return E_POINTER;
    ContactSummary* summary = new (std::nothrow) ContactSummary();
    HRESULT hr = S_OK;
    if (!summary)
        hr = E_OUTOFMEMORY;
    else if (!m_store->FillSummary(item, summary, FALSE, 0, 0, 0))
        hr = E_FAIL;
    else
        hr = AddCustomItem(summary, IDC_CONTACT_ITEM, 0, 0);
    // The summary holds what the row needs, so the store's item is released whether filling it
    // worked or not.
    item->Release();
    if (FAILED(hr)) {
        // Nothing has taken over the summary on these paths, and deleting null is harmless.
        delete summary;
        return hr;
    }
    // The heading is added before the sort, which then places it and the contact in one go.
    AddGroupHeading(summary);
    SortItems();
    int index = 0;
    // The sort has moved the new row, so it is found again by its summary's address.
    for (int i = 0; i < GetCount(); ++i)
        if (GetItem(i)->userData == summary) index = i;
    SetSelection(index, TRUE);
    EnsureSelectionVisible(FALSE);
    Repaint();
    return S_OK;
}

HRESULT CContactListView::RemoveContact(LONG oid)
{
    int index = -1;
    if (!FindByOid(oid, &index)) return E_INVALIDARG;
    // Read before the deletion, after which m_selected may stand for another row.
    const LONG selected = SelectedOid();
    DeleteItem(index);
    RemoveOrphanHeadings();
    // The contact that was selected stays so; the one after a deleted selection takes its place.
    int keep = -1;
    if (selected != oid && selected) FindByOid(selected, &keep);
    if (keep < 0) keep = m_selected < GetCount() ? m_selected : GetCount() - 1;
    if (GetCount() > 0) SetSelection(keep < 0 ? 0 : keep, TRUE);
    // Drops the picture held for a contact that no longer exists.
    m_loader.Forget(oid);
    EnsureSelectionVisible(FALSE);
    Repaint();
    return S_OK;
}

HRESULT CContactListView::UpdateContact(LONG oid)
{
    if (!m_store || !m_options) return E_FAIL;
    int index = -1;
    ContactSummary* old = FindByOid(oid, &index);
    // AddContact calls back here for a contact that is listed, but both use the same search, so
    // the two cannot call each other in a circle.
    if (!old) return AddContact(oid);
    IContact* item = m_store->GetItemByOid(oid);
    if (!item) return E_POINTER;
    ContactSummary fresh;
    const int filled = m_store->FillSummary(item, &fresh, FALSE, 0, 0, 0);
    item->Release();
    // The row has not been touched yet, so a failed read leaves it with its former data.
    if (!filled) return E_FAIL;
    g_sortOrder = m_options->sortOrder;
    WCHAR before[CONTACT_KEY_CHARS], after[CONTACT_KEY_CHARS];
    // The old keys must be made before the strings are exchanged below. Passes 0 and 1 are enough,
    // since no order has more than two distinct keys.
    FormatSortKey(before, old, 0);
    FormatSortKey(after, &fresh, 0);
    WCHAR nameBefore[CONTACT_KEY_CHARS], nameAfter[CONTACT_KEY_CHARS];
    FormatSortKey(nameBefore, old, 1);
    FormatSortKey(nameAfter, &fresh, 1);
    // Every string is taken, so the row shows all of the new data.
    for (int i = 0; i < ContactSummary::kStringCount; ++i) {
        // Exchanging the strings keeps the summary itself in place, so the pointer held by the row
        // stays valid, and the former strings leave with the local summary.
        WCHAR*& mine = old->String(i);
        WCHAR*& theirs = fresh.String(i);
        WCHAR* swap = mine;
        mine = theirs;
        theirs = swap;
    }
    // The picture may be part of the change, so the next paint of the selected row has to request
    // it again.
    m_loader.Forget(oid);
    // The place in the list depends on these keys alone. A new phone number leaves them as they
    // are and needs just a repaint, while a new last name calls for a sort.
    if (CTabView::m_strings->Compare(before, after) || CTabView::m_strings->Compare(nameBefore, nameAfter)) {
        const LONG selected = SelectedOid();
        // By now this summary holds the new data, so the new group gets its heading. If the old
        // group has lost its last contact, the sort removes that heading.
        AddGroupHeading(old);
        SortItems();
        int keep = -1;
        // The selection follows the contact, not the row number, as the sort may have moved both.
        if (selected) FindByOid(selected, &keep);
        if (keep >= 0) SetSelection(keep, TRUE);
        EnsureSelectionVisible(FALSE);
    }
    Repaint();
    return S_OK;
}
