/*
 * Reads and edits the device's contacts through the Pocket Outlook object model. Logon opens a
 * session and keeps the application, the contacts folder and its item collection, on which the
 * later calls depend. Contacts are taken by 1-based position, by object id or as an IContact, and
 * the id forms look the contact up and release it again. Property texts come back as heap copies
 * for the caller to free, while names and categories go into the caller's buffers. Pictures are
 * read as streams, decoded by the imaging factory and kept in a small cache shared by all threads.
 */
#include "PoomContacts.h"

#include <aygshell.h>
#include <imaging.h>
#include <strsafe.h>

#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "QorBitmap.h"
#include "QorStrings.h"

namespace {

// The instance that Instance hands out and Release deletes. The constructor with an owner window
// replaces it, and the destructor clears it when it still points at the object being destroyed.
CPoomContacts* g_pInstance = nullptr;

// Ids that stand for no contact stop here instead of reaching the store; -1 is also what
// GetContactAt reports when it finds nothing.
bool ValidOid(LONG oid) { return oid != -1 && oid != 0 && oid != 1; }

// Shell sound type of SNDFILEINFO: no sound.
const DWORD kSoundTypeNone = 3;

// FindMatchingContact flags of FindContactByName: names by FileAs, and numbers.
const DWORD kFindContactFlags = 0x80000004;

// Largest side of a decoded picture, as a multiple of the box's larger side.
const int kPictureOversize = 4;

// A copy of a picture, null when memory runs out.
CQorBitmap* CopyPicture(const CQorBitmap& from)
{
    CQorBitmap* to = new (std::nothrow) CQorBitmap();
    // A half-made copy is deleted, so the caller gets either a complete picture, which it then
    // owns, or null.
    if (to && FAILED(to->CopyFrom(from))) {
        delete to;
        return nullptr;
    }
    return to;
}

// The box a picture is decoded for.
struct PictureBox {
    int width, height;
    COLORREF background;
    BOOL crop;
    bool operator==(const PictureBox& o) const
    {
        // crop is a BOOL, where any nonzero value means yes: the negations make 1 and -1 compare
        // equal.
        return width == o.width && height == o.height && background == o.background && !crop == !o.crop;
    }
};

// The last pictures decoded, each with the stored bytes and the box it came from: a caller's
// picture is decoded again at every call otherwise. Equal bytes decode to equal pixels, so a
// changed picture is never answered from here. Shared by every thread of the process.
class DecodedPictures {
public:
    static constexpr size_t kKept = 4;
    // Measured on the stored bytes, not the decoded pixels: 1 << 20 is 1,048,576, and a picture of
    // exactly that size is still kept.
    static constexpr ULONGLONG kLargest = 1 << 20;  // larger pictures are decoded each time

    // Hands out a copy made under the lock, because another thread may drop the entry as soon as
    // the lock is free. Null means no match or no memory for the copy; the caller then decodes the
    // picture itself.
    CQorBitmap* Find(const PictureBox& box, const std::vector<BYTE>& bytes)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            // The box is compared first, so the longer comparison of the bytes runs only for
            // pictures decoded for the same box.
            if (!(it->box == box) || it->bytes != bytes) continue;
            // splice relinks the node without copying it. With each hit moved to the front, the
            // last entry is the one unused for longest.
            m_entries.splice(m_entries.begin(), m_entries, it);
            return CopyPicture(*m_entries.front().picture);
        }
        return nullptr;
    }
    // Takes the bytes by value so that the caller can move them in. Two threads that miss on the
    // same picture may both store it; the duplicate only takes up a place until it is pushed out.
    void Keep(const PictureBox& box, std::vector<BYTE> bytes, const CQorBitmap& picture)
    {
        // The pixels are copied before the lock is taken, so other threads don't wait for that.
        // Without memory for the copy the picture is simply not kept.
        Entry entry{box, std::move(bytes), std::unique_ptr<CQorBitmap>(CopyPicture(picture))};
        if (!entry.picture) return;
        std::lock_guard<std::mutex> lock(m_lock);
        m_entries.push_front(std::move(entry));
        // Each call adds one entry, so dropping one restores the limit: a fifth picture pushes out
        // the least recently used of the four.
        if (m_entries.size() > kKept) m_entries.pop_back();
    }

private:
    struct Entry {
        PictureBox box;
        std::vector<BYTE> bytes;
        std::unique_ptr<CQorBitmap> picture;
    };
    // Guards m_entries in Find as well as in Keep, since a hit reorders the list.
    std::mutex m_lock;
    std::list<Entry> m_entries;  // the most recent first
};

DecodedPictures& Decoded()
{
    // Allocated once and not deleted, so no destructor run at process exit can take the cache from
    // a thread still using it. C++ initializes a local static once even when threads race for it.
    static DecodedPictures* pictures = new DecodedPictures;  // used until exit
    return *pictures;
}

// The whole stream from its start; false when it cannot be read.
bool ReadWhole(IStream* stream, ULONGLONG size, std::vector<BYTE>* bytes)
{
    // The size must fit in memory and in a ULONG; LoadPictureByOid ensures this by checking it
    // against kLargest before the call.
    bytes->resize(size_t(size));
    ULONG total = 0;
    // A stream may deliver less than was asked for, so reading goes on until size bytes are there.
    // A read of no bytes means the stream ended early, and counts as a failure because the loop
    // would otherwise not end.
    while (total < size) {
        ULONG got = 0;
        if (FAILED(stream->Read(bytes->data() + total, ULONG(size - total), &got)) || got == 0) return false;
        total += got;
    }
    return true;
}

// Appends src to out without passing the buffer's end (cap characters with the terminator).
void AppendBounded(WCHAR* out, const WCHAR* src, int cap)
{
    // Looks for the end of the present text first, so out must already be terminated. With cap 5,
    // appending "de" to "abc" gives "abcd": the last cell is kept for the terminator.
    int n = 0;
    while (n < cap - 1 && out[n]) ++n;
    while (n < cap - 1 && *src) out[n++] = *src++;
    out[n] = 0;
}

// One of IContact's string getters, so that a field can be chosen as a value and read by shared
// code. The BSTR it yields belongs to the caller, who frees it with SysFreeString.
typedef HRESULT (STDMETHODCALLTYPE IContact::*TextGetter)(BSTR*);

// GetProperty's plain text properties; null entries are dates, addresses or out of range.
TextGetter TextGetterOf(int index)
{
    // GetProperty calls the returned getter without a null test, so a new index up to POOM_BODY
    // needs either a case here or a branch of its own there. Both mobile indexes read the same
    // number.
    switch (index) {
    case POOM_FIRSTNAME: return &IContact::get_FirstName;
    case POOM_MIDDLENAME: return &IContact::get_MiddleName;
    case POOM_LASTNAME: return &IContact::get_LastName;
    case POOM_MOBILE:
    case POOM_MOBILE2: return &IContact::get_MobileTelephoneNumber;
    case POOM_HOME: return &IContact::get_HomeTelephoneNumber;
    case POOM_HOME2: return &IContact::get_Home2TelephoneNumber;
    case POOM_HOMEFAX: return &IContact::get_HomeFaxNumber;
    case POOM_BUSINESS: return &IContact::get_BusinessTelephoneNumber;
    case POOM_BUSINESS2: return &IContact::get_Business2TelephoneNumber;
    case POOM_BUSINESSFAX: return &IContact::get_BusinessFaxNumber;
    case POOM_PAGER: return &IContact::get_PagerNumber;
    case POOM_CAR: return &IContact::get_CarTelephoneNumber;
    case POOM_EMAIL1: return &IContact::get_Email1Address;
    case POOM_EMAIL2: return &IContact::get_Email2Address;
    case POOM_EMAIL3: return &IContact::get_Email3Address;
    case POOM_COMPANY: return &IContact::get_CompanyName;
    case POOM_FILEAS: return &IContact::get_FileAs;
    case POOM_DEPARTMENT: return &IContact::get_Department;
    case POOM_JOBTITLE: return &IContact::get_JobTitle;
    case POOM_CATEGORIES: return &IContact::get_Categories;
    case POOM_WEBPAGE: return &IContact::get_WebPage;
    case POOM_BODY: return &IContact::get_Body;
    default: return nullptr;
    }
}

// Summary word -> property index.
const int kSummaryProperties[ContactSummary::kStringCount] = {
    POOM_FIRSTNAME, POOM_MIDDLENAME,  POOM_LASTNAME, POOM_HOME, POOM_HOME2,  POOM_HOMEFAX, POOM_MOBILE, POOM_BUSINESS,
    POOM_BUSINESS2, POOM_BUSINESSFAX, POOM_PAGER,    POOM_CAR,  POOM_EMAIL1, POOM_EMAIL2,  POOM_EMAIL3, POOM_COMPANY,
};

// The same properties as the list reads them, by id.
const CEPROPID kSummaryPropIds[ContactSummary::kStringCount] = {
    PIMPR_FIRST_NAME,
    PIMPR_MIDDLE_NAME,
    PIMPR_LAST_NAME,
    PIMPR_HOME_TELEPHONE_NUMBER,
    PIMPR_HOME2_TELEPHONE_NUMBER,
    PIMPR_HOME_FAX_NUMBER,
    PIMPR_MOBILE_TELEPHONE_NUMBER,
    PIMPR_BUSINESS_TELEPHONE_NUMBER,
    PIMPR_BUSINESS2_TELEPHONE_NUMBER,
    PIMPR_BUSINESS_FAX_NUMBER,
    PIMPR_PAGER_NUMBER,
    PIMPR_CAR_TELEPHONE_NUMBER,
    PIMPR_EMAIL1_ADDRESS,
    PIMPR_EMAIL2_ADDRESS,
    PIMPR_EMAIL3_ADDRESS,
    PIMPR_COMPANY_NAME,
};

// Nulls the pointer after the release, so cleanup code can run over pointers that were never set
// or were released before.
template <typename T>
void SafeRelease(T*& p)
{
    if (p) p->Release();
    p = nullptr;
}

}  // namespace

// Leaves COM and the store untouched: until Logon succeeds the interface pointers are null, and
// the methods that need them return their empty result or an error.
CPoomContacts::CPoomContacts()
    : m_pStrings(CQorStrings::Instance()), m_pApp(nullptr), m_pFolder(nullptr), m_pItems(nullptr), m_pItems2(nullptr),
      m_bLoggedOn(FALSE), m_bComStarted(FALSE)
{
}

// Takes over as the shared instance and deletes the former one, so pointers obtained earlier from
// Instance must not be used afterwards. The result of Logon is not reported; a failed one shows as
// a count of 0.
CPoomContacts::CPoomContacts(HWND owner) : CPoomContacts()
{
    if (g_pInstance && g_pInstance != this) Release();
    g_pInstance = this;
    Logon(owner);
}

CPoomContacts::~CPoomContacts()
{
    // The interfaces must be released before CoUninitialize, which may unload the code behind
    // them. That call is made only when this object's own CoInitializeEx succeeded, to keep the
    // two balanced.
    Logoff();
    if (m_bComStarted) CoUninitialize();
    if (g_pInstance == this) g_pInstance = nullptr;
}

// Creates the instance on first use and logs it on. After a failed logon the object stays in place
// and later calls return it without another try; null means there was no memory for it.
CPoomContacts* CPoomContacts::Instance()
{
    if (!g_pInstance) {
        g_pInstance = new (std::nothrow) CPoomContacts();
        if (g_pInstance) g_pInstance->Logon(nullptr);
    }
    return g_pInstance;
}

void CPoomContacts::Release()
{
    CPoomContacts* p = g_pInstance;
    // Cleared before the delete, so that Instance can't return an object whose destructor is
    // already running.
    g_pInstance = nullptr;
    delete p;
}

// Lets go in the reverse order of Logon: collections, folder, then the application, which is
// logged off only if its logon had succeeded. It copes with a half-finished logon, which Logon
// relies on when a later step fails.
void CPoomContacts::Logoff()
{
    SafeRelease(m_pItems2);
    SafeRelease(m_pItems);
    SafeRelease(m_pFolder);
    if (m_pApp) {
        if (m_bLoggedOn) m_pApp->Logoff();
        SafeRelease(m_pApp);
    }
    m_bLoggedOn = FALSE;
}

// Works in stages: COM, application object, session, then folder and collections. A failure undoes
// all stages but COM, which stays started for another try and is ended by the destructor. A
// repeated call on an open session returns at once.
bool CPoomContacts::Logon(HWND owner)
{
    if (m_bLoggedOn) return true;
    if (!m_bComStarted) {
        // S_FALSE, for COM already started on this thread, passes as success and needs its
        // CoUninitialize as well. A thread already set up as single-threaded gets
        // RPC_E_CHANGED_MODE, and the logon fails.
        if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return false;
        m_bComStarted = TRUE;
    }
    if (FAILED(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp2,
                                reinterpret_cast<void**>(&m_pApp))) ||
        !m_pApp) {
        m_pApp = nullptr;
        return false;
    }
    if (FAILED(m_pApp->Logon(reinterpret_cast<LONG_PTR>(owner)))) {
        SafeRelease(m_pApp);
        return false;
    }
    // Set before the folder is opened, so that the Logoff in the failure branch below also ends
    // the session.
    m_bLoggedOn = TRUE;
    // Each step needs the pointer from the one before it, and the chain stops at the first
    // failure. A success code with a null pointer counts as a failure too.
    if (FAILED(m_pApp->GetDefaultFolder(olFolderContacts, &m_pFolder)) || !m_pFolder ||
        FAILED(m_pFolder->get_Items(&m_pItems)) || !m_pItems ||
        FAILED(m_pItems->QueryInterface(IID_IPOlItems2, reinterpret_cast<void**>(&m_pItems2))) || !m_pItems2) {
        Logoff();
        return false;
    }
    m_pItems2->Refresh();
    IItem* folderItem = nullptr;
    // Change notifications are an extra: a folder without IItem, or a refused SetProps, doesn't
    // fail the logon.
    if (SUCCEEDED(m_pFolder->QueryInterface(IID_IItem, reinterpret_cast<void**>(&folderItem))) && folderItem) {
        CEPROPVAL value = {};
        value.propid = PIMPR_FOLDERNOTIFICATIONS;
        value.val.ulVal = PIMFOLDERNOTIFICATION_ALL;
        folderItem->SetProps(0, 1, &value);
        folderItem->Release();
    }
    return true;
}

int CPoomContacts::GetCount()
{
    int count = 0;
    // A count that can't be read is reported as an empty folder, at which IndexOfOid, EditContact
    // and FindContactByName stop.
    if (!m_pItems || FAILED(m_pItems->get_Count(&count))) return 0;
    return count;
}

// name must hold POOM_NAME_CHARS characters. A contact whose three names are all blank gives false
// and an empty name, but its oid has been filled in by then.
bool CPoomContacts::GetContactAt(int index, BOOL lastFirst, LONG* oid, WCHAR* name)
{
    if (!oid || !name) return false;
    *oid = -1;
    name[0] = 0;
    IContact* contact = index >= 1 ? GetItemAt(index) : nullptr;
    if (!contact) return false;
    bool found = SUCCEEDED(contact->get_Oid(oid)) && GetDisplayName(name, contact, lastFirst);
    contact->Release();
    return found;
}

// Positions start at 1. The contact returned carries a reference that the caller must release.
IContact* CPoomContacts::GetItemAt(int index)
{
    // The collection refuses an index outside 1..count itself: asking for the count first
    // would read the store's version once more for every item of a list.
    if (!m_pItems || index < 1) return nullptr;
    IContact* contact = nullptr;
    if (FAILED(m_pItems->Item(index, reinterpret_cast<IUnknown**>(&contact)))) return nullptr;
    return contact;
}

// Gives the position that GetItemAt and EditContact take, or -1 when the id is invalid or not in
// the collection.
int CPoomContacts::IndexOfOid(LONG oid)
{
    if (!m_pItems2 || !ValidOid(oid) || GetCount() == 0) return -1;
    DWORD index = 0;
    // An index of all ones under a success code also means not found; without this test the + 1
    // below would turn it into 0.
    if (FAILED(GetItemIndexFromOid(m_pItems2, CEOID(oid), &index)) || index == 0xFFFFFFFFu) return -1;
    // The lookup counts from 0 and this class from 1: index 4 is returned as 5.
    return int(index) + 1;
}

IContact* CPoomContacts::GetItemByOid(LONG oid)
{
    if (!m_pApp || !m_bLoggedOn || !ValidOid(oid)) return nullptr;
    IUnknown* item = nullptr;
    if (FAILED(m_pApp->GetItemFromOid(oid, &item)) || !item) return nullptr;
    IContact* contact = nullptr;
    // QueryInterface takes a reference of its own, so the item can be released right after it. For
    // an item that is no contact the pointer stays null, and that is what the caller gets.
    item->QueryInterface(IID_IContact, reinterpret_cast<void**>(&contact));
    item->Release();
    return contact;
}

// Sorts the index by kind: two dates, two addresses, and plain text for the rest. The result is a
// heap string for the caller to free through CQorStrings::Free, or null when the field is missing,
// blank or unreadable.
WCHAR* CPoomContacts::GetProperty(int index, IContact* contact)
{
    if (!contact || index < 0 || index > POOM_BODY || !m_pStrings) return nullptr;
    if (index == POOM_BIRTHDAY) return DateProperty(contact, &IContact::get_Birthday);
    if (index == POOM_ANNIVERSARY) return DateProperty(contact, &IContact::get_Anniversary);
    if (index == POOM_HOMEADDRESS) return AddressProperty(contact, false);
    if (index == POOM_BUSINESSADDRESS) return AddressProperty(contact, true);
    BSTR text = nullptr;
    HRESULT hr = (contact->*TextGetterOf(index))(&text);
    if (FAILED(hr) || !text) {
        // SysFreeString accepts null, so this one call serves both a failed getter and an empty
        // field.
        SysFreeString(text);
        return nullptr;
    }
    WCHAR* copy = OwnedText(index, text);
    SysFreeString(text);
    return copy;
}

WCHAR* CPoomContacts::OwnedText(int index, const WCHAR* text)
{
    // The trimmed part alone is copied.
    size_t begin = 0, end = wcslen(text);
    // The third e-mail address is copied untrimmed, so one made of blanks alone still comes back
    // as text; in the other fields blanks alone count as nothing.
    if (index != POOM_EMAIL3) {
        while (end > 0 && iswspace(text[end - 1])) --end;
        while (begin < end && iswspace(text[begin])) ++begin;
    }
    if (begin == end) return nullptr;
    // For "  Ann " begin is 2 and end is 5, so the three characters from index 2 are copied.
    return m_pStrings->SubString(text, int(begin), int(end - begin));
}

WCHAR* CPoomContacts::GetPropertyByOid(int index, LONG oid)
{
    IContact* contact = GetItemByOid(oid);
    if (!contact) return nullptr;
    WCHAR* text = GetProperty(index, contact);
    // The text is a copy of its own and outlives the contact released here.
    contact->Release();
    return text;
}

WCHAR* CPoomContacts::DateProperty(IContact* contact, HRESULT (STDMETHODCALLTYPE IContact::*get)(DATE*))
{
    DATE date = 0;
    // A date of zero counts as not set and gives no text.
    if (FAILED((contact->*get)(&date)) || date == 0.0 || !m_pApp) return nullptr;
    SYSTEMTIME st = {};
    if (FAILED(m_pApp->VariantTimeToSystemTime(date, &st))) return nullptr;
    SYSTEMTIME now = {};
    GetLocalTime(&now);
    // Only the years are compared: a date later this year is still shown, one in the next year is
    // treated as missing.
    if (st.wYear > now.wYear) return nullptr;
    WCHAR text[64] = {};
    // The text follows the user's locale. One too long for the 64 characters makes the call return
    // 0, and the property is then null instead of cut short.
    if (GetDateFormatW(LOCALE_USER_DEFAULT, DATE_LONGDATE, &st, nullptr, text, 64) <= 0) return nullptr;
    text[63] = 0;
    return m_pStrings->Duplicate(text);
}

// Puts the street, the city with the state, the country and the postal code on lines of their own
// and leaves out blank parts. City and state are joined by a comma only when both are there.
WCHAR* CPoomContacts::AddressProperty(IContact* contact, bool business)
{
    TextGetter parts[5];
    if (business) {
        parts[0] = &IContact::get_BusinessAddressStreet;
        parts[1] = &IContact::get_BusinessAddressCity;
        parts[2] = &IContact::get_BusinessAddressState;
        parts[3] = &IContact::get_BusinessAddressCountry;
        parts[4] = &IContact::get_BusinessAddressPostalCode;
    } else {
        parts[0] = &IContact::get_HomeAddressStreet;
        parts[1] = &IContact::get_HomeAddressCity;
        parts[2] = &IContact::get_HomeAddressState;
        parts[3] = &IContact::get_HomeAddressCountry;
        parts[4] = &IContact::get_HomeAddressPostalCode;
    }
    BSTR value[5] = {};
    int total = 16;
    for (int i = 0; i < 5; ++i) {
        if (FAILED((contact->*parts[i])(&value[i]))) value[i] = nullptr;
        // Two characters per part and the 16 spare ones cover what is added: at most three line
        // breaks and one comma with its blank, eight characters, and the terminator. A null part
        // has length 0.
        total += int(SysStringLen(value[i])) + 2;
    }
    WCHAR* text = new (std::nothrow) WCHAR[size_t(total)];
    WCHAR* result = nullptr;
    if (text) {
        text[0] = 0;
        auto has = [&](int i) { return value[i] && !m_pStrings->IsEmpty(value[i]); };
        if (has(0)) AppendBounded(text, value[0], total);
        if (has(1) || has(2)) {
            AppendBounded(text, u"\r\n", total);
            if (has(1)) AppendBounded(text, value[1], total);
            if (has(1) && has(2)) AppendBounded(text, u", ", total);
            if (has(2)) AppendBounded(text, value[2], total);
        }
        if (has(3)) {
            AppendBounded(text, u"\r\n", total);
            AppendBounded(text, value[3], total);
        }
        if (has(4)) {
            AppendBounded(text, u"\r\n", total);
            AppendBounded(text, value[4], total);
        }
        // Without a street the text begins with a line break, so it is trimmed before the test for
        // emptiness.
        m_pStrings->Trim(text);
        if (!m_pStrings->IsEmpty(text)) result = m_pStrings->Duplicate(text);
        delete[] text;
    }
    // Runs even when the text buffer could not be allocated; parts that were not read are null,
    // which SysFreeString accepts.
    for (BSTR b : value) SysFreeString(b);
    return result;
}

// out must hold POOM_NAME_CHARS characters, and longer names are cut there. The three names are
// trimmed in place, so they must be writable; null counts as empty. Ann, B and Lee give "Ann B
// Lee", or "Lee, Ann B" with lastFirst. False means that there was nothing to show.
bool CPoomContacts::FormatName(WCHAR* out, WCHAR* first, WCHAR* middle, WCHAR* last, BOOL lastFirst)
{
    if (!out || !m_pStrings) return false;
    out[0] = 0;
    // A writable array replaces null names, because Trim is given them as text it may change.
    WCHAR empty[1] = {0};
    if (!first) first = empty;
    if (!middle) middle = empty;
    if (!last) last = empty;
    m_pStrings->Trim(first);
    m_pStrings->Trim(middle);
    m_pStrings->Trim(last);
    bool f = first[0] != 0, m = middle[0] != 0, l = last[0] != 0;
    if (!f && !m && !l) return false;
    const int cap = POOM_NAME_CHARS;
    if (!lastFirst) {
        const WCHAR* parts[3] = {first, middle, last};
        for (const WCHAR* p : parts) {
            if (!p[0]) continue;
            // The blank is added only after earlier text, so a missing middle name doesn't leave
            // two blanks in a row.
            if (out[0]) AppendBounded(out, u" ", cap);
            AppendBounded(out, p, cap);
        }
        return true;
    }
    if (l) {
        AppendBounded(out, last, cap);
        if (f || m) {
            AppendBounded(out, u", ", cap);
            if (f) AppendBounded(out, first, cap);
            if (f && m) AppendBounded(out, u" ", cap);
            if (m) AppendBounded(out, middle, cap);
        }
    } else if (m) {
        // Without a last name the middle one takes its place: Ann and B give "B, Ann".
        AppendBounded(out, middle, cap);
        if (f) {
            AppendBounded(out, u", ", cap);
            AppendBounded(out, first, cap);
        }
    } else {
        AppendBounded(out, first, cap);
    }
    return true;
}

bool CPoomContacts::GetDisplayName(WCHAR* out, IContact* contact, BOOL lastFirst)
{
    if (!out) return false;
    out[0] = 0;
    if (!contact) return false;
    // GetProperty returns private copies, so FormatName may trim them without touching the
    // contact. A missing name is null, which FormatName accepts.
    WCHAR* first = GetProperty(POOM_FIRSTNAME, contact);
    WCHAR* middle = GetProperty(POOM_MIDDLENAME, contact);
    WCHAR* last = GetProperty(POOM_LASTNAME, contact);
    bool result = FormatName(out, first, middle, last, lastFirst);
    m_pStrings->Free(&first);
    m_pStrings->Free(&middle);
    m_pStrings->Free(&last);
    return result;
}

bool CPoomContacts::GetDisplayNameByOid(WCHAR* out, LONG oid, BOOL lastFirst)
{
    if (!out) return false;
    out[0] = 0;
    IContact* contact = GetItemByOid(oid);
    if (!contact) return false;
    bool result = GetDisplayName(out, contact, lastFirst);
    contact->Release();
    return result;
}

bool CPoomContacts::GetCategories(WCHAR* out, LONG oid)
{
    if (!out) return false;
    out[0] = 0;
    IContact* contact = GetItemByOid(oid);
    if (!contact) return false;
    bool result = GetCategories(out, contact);
    contact->Release();
    return result;
}

// out must hold POOM_CATEGORY_CHARS characters. True doesn't mean that there are categories: a
// contact without any, or one whose property can't be read, gives true and an empty text.
bool CPoomContacts::GetCategories(WCHAR* out, IContact* contact)
{
    if (!out) return false;
    out[0] = 0;
    HANDLE heap = GetProcessHeap();
    if (!contact || !heap) return false;
    IItem* item = nullptr;
    if (SUCCEEDED(contact->QueryInterface(IID_IItem, reinterpret_cast<void**>(&item))) && item) {
        CEPROPID id = PIMPR_CATEGORIES;
        CEPROPVAL* values = nullptr;
        ULONG size = 0;
        // With CEDB_ALLOWREALLOC and a null pointer the store allocates the values on the heap
        // passed in, and the caller must free them. The text lies in the same block, so it is
        // copied out before HeapFree.
        if (SUCCEEDED(item->GetProps(&id, CEDB_ALLOWREALLOC, 1, &values, &size, heap)) && values) {
            // GetProps can succeed for a contact that lacks the property; the flag on the value
            // tells the two apart.
            if (!(values[0].wFlags & CEDB_PROPNOTFOUND) && values[0].val.lpwstr)
                StringCchCopyW(out, POOM_CATEGORY_CHARS, values[0].val.lpwstr);
            HeapFree(heap, 0, values);
        }
        item->Release();
    }
    return true;
}

// Stores the sound's path as the contact's ringtone and saves the contact. A null sound, the
// no-sound type and an empty path all store a null string, which GetRingtone reports as no
// ringtone; ClearRingtone builds on that.
bool CPoomContacts::SetRingtone(IContact* contact, const SNDFILEINFO* sound)
{
    if (!contact) return false;
    IItem* item = nullptr;
    if (FAILED(contact->QueryInterface(IID_IItem, reinterpret_cast<void**>(&item))) || !item) return false;
    WCHAR path[MAX_PATH] = {};
    if (sound && sound->sstType != kSoundTypeNone) StringCchCopyW(path, MAX_PATH, sound->szPathName);
    CEPROPVAL value = {};
    value.propid = PIMPR_RINGTONE;
    value.val.lpwstr = path[0] ? path : nullptr;
    bool ok = SUCCEEDED(item->SetProps(0, 1, &value)) && SUCCEEDED(item->Save());
    item->Release();
    return ok;
}

bool CPoomContacts::ClearRingtone(IContact* contact) { return SetRingtone(contact, nullptr); }

int CPoomContacts::GetCategoryList(WCHAR* out)
{
    if (!out) return 0;
    out[0] = 0;
    std::u16string list;
    const int result = GetCategoryList(&list);
    // The fixed buffer takes at most POOM_CATEGORY_CHARS - 1 characters and a longer list is cut;
    // the string overload returns it whole.
    if (result == 1) StringCchCopyW(out, POOM_CATEGORY_CHARS, list.c_str());
    return result;
}

// Returns 1 once the output is cleared and the heap is there, even when the folder or its
// categories can't be read; the list is then empty. A null output gives 0.
int CPoomContacts::GetCategoryList(std::u16string* out)
{
    if (!out) return 0;
    out->clear();
    HANDLE heap = GetProcessHeap();
    if (!heap) return E_FAIL;
    IItem* item = nullptr;
    if (!m_pFolder || FAILED(m_pFolder->QueryInterface(IID_IItem, reinterpret_cast<void**>(&item))) || !item) return 1;
    CEPROPID id = PIMPR_FOLDER_CATEGORIES;
    CEPROPVAL* values = nullptr;
    ULONG size = 0;
    if (SUCCEEDED(item->GetProps(&id, CEDB_ALLOWREALLOC, 1, &values, &size, heap)) && values) {
        if (!(values[0].wFlags & CEDB_PROPNOTFOUND) && values[0].val.lpwstr) *out = values[0].val.lpwstr;
        HeapFree(heap, 0, values);
    }
    item->Release();
    return 1;
}

// False covers both a failure and a contact without a ringtone. In the second case info is filled
// in with the name "None" and an empty path; after a failure it is left as it was.
bool CPoomContacts::GetRingtone(IContact* contact, SNDFILEINFO* info)
{
    if (!contact || !info) return false;
    IItem* item = nullptr;
    if (FAILED(contact->QueryInterface(IID_IItem, reinterpret_cast<void**>(&item))) || !item) return false;
    HANDLE heap = GetProcessHeap();
    CEPROPID id = PIMPR_RINGTONE;
    CEPROPVAL* values = nullptr;
    ULONG size = 0;
    HRESULT hr = item->GetProps(&id, CEDB_ALLOWREALLOC, 1, &values, &size, heap);
    // The values lie on the process heap and not in the item, so the item can go before they are
    // read.
    item->Release();
    if (FAILED(hr) || !values) return false;
    bool result;
    if ((values[0].wFlags & CEDB_PROPNOTFOUND) || !values[0].val.lpwstr) {
        info->sstType = decltype(info->sstType)(3);
        m_pStrings->Copy(info->szDisplayName, u"None");
        info->szPathName[0] = 0;
        result = false;
    } else {
        const WCHAR* path = values[0].val.lpwstr;
        // AppendBounded continues after existing text, so the path is emptied first. A path of
        // MAX_PATH characters or more is cut to fit.
        info->szPathName[0] = 0;
        AppendBounded(info->szPathName, path, MAX_PATH);
        // The name is the part after the last backslash and before the last dot.
        const WCHAR* p = info->szPathName;
        // Starting both at -1 lets a bare file name work: "a.wma" has its dot at 1, which gives a
        // name of one character.
        int slash = -1, dot = -1;
        for (int i = 0; p[i]; ++i) {
            if (p[i] == '\\') slash = i;
            if (p[i] == '.') dot = i;
        }
        info->szDisplayName[0] = 0;
        // For "\Sounds\ring.wma" slash is 7 and dot is 12, so the four characters "ring" are
        // copied. Without a dot after the last backslash the display name stays empty.
        if (dot > slash) {
            int n = dot - slash - 1;
            for (int i = 0; i < n; ++i) info->szDisplayName[i] = p[slash + 1 + i];
            info->szDisplayName[n] = 0;
            m_pStrings->Trim(info->szDisplayName);
        }
        info->sstType = decltype(info->sstType)(1);
        result = true;
    }
    HeapFree(heap, 0, values);
    return result;
}

// Reads the strings one getter at a time. A missing property or picture leaves its pointer null
// and the result is still true; false is returned only for a null argument.
bool CPoomContacts::FillSummary(IContact* contact, ContactSummary* summary, BOOL withPicture, int width, int height,
                                COLORREF background)
{
    if (!contact || !summary) return false;
    // Releases what the summary held, so one object can be filled again and again without leaking
    // its strings.
    summary->Free();
    LONG oid = 0;
    contact->get_Oid(&oid);
    summary->oid = oid;
    for (int i = 0; i < ContactSummary::kStringCount; ++i)
        summary->String(i) = GetProperty(kSummaryProperties[i], contact);
    if (withPicture) summary->pPicture = LoadPicture(contact, width, height, background, FALSE);
    return true;
}

// Does the work of FillSummary for a position in the list, but fetches all the properties with a
// single request and loads no picture.
bool CPoomContacts::FillSummaryAt(int index, ContactSummary* summary)
{
    if (!m_pItems2 || !summary || !m_pStrings || index < 1) return false;
    CEPROPID ids[ContactSummary::kStringCount + 1];
    for (int i = 0; i < ContactSummary::kStringCount; ++i) ids[i] = kSummaryPropIds[i];
    // The object id goes last, at index 16, so that value i still belongs to String(i).
    ids[ContactSummary::kStringCount] = PIMPR_OID;
    CEPROPVAL* values = nullptr;
    ULONG size = 0;
    HANDLE heap = GetProcessHeap();
    if (FAILED(m_pItems2->GetProps(index, ids, CEDB_ALLOWREALLOC, WORD(ContactSummary::kStringCount + 1), &values,
                                   &size, heap)) ||
        !values)
        return false;
    // Emptied only after the read has succeeded: on failure the summary keeps its former contents.
    summary->Free();
    summary->oid = LONG(values[ContactSummary::kStringCount].val.ulVal);
    for (int i = 0; i < ContactSummary::kStringCount; ++i) {
        const CEPROPVAL& v = values[i];
        // The texts belong to the block freed below, so the summary gets copies, trimmed by the
        // same rule as in GetProperty.
        summary->String(i) =
            (v.wFlags & CEDB_PROPNOTFOUND) || !v.val.lpwstr ? nullptr : OwnedText(kSummaryProperties[i], v.val.lpwstr);
    }
    HeapFree(heap, 0, values);
    return true;
}

CQorBitmap* CPoomContacts::LoadPicture(IContact* contact, int width, int height, COLORREF background, BOOL crop)
{
    if (!contact || width == 0 || height == 0) return nullptr;
    LONG oid = 0;
    if (FAILED(contact->get_Oid(&oid))) return nullptr;
    return LoadPictureByOid(oid, width, height, background, crop);
}

// Finds the stored picture by id, then answers from the cache when the same bytes were decoded for
// the same box, and decodes otherwise. The caller owns the bitmap; null means no picture, no
// session, a bad id or box, or a failed decode.
CQorBitmap* CPoomContacts::LoadPictureByOid(LONG oid, int width, int height, COLORREF background, BOOL crop)
{
    if (!m_pApp || !m_bLoggedOn || !ValidOid(oid) || width <= 0 || height <= 0) return nullptr;
    IItem* item = nullptr;
    if (FAILED(m_pApp->GetItemFromOidEx(oid, 0, &item)) || !item) return nullptr;
    IStream* stream = nullptr;
    CQorBitmap* bitmap = nullptr;
    if (SUCCEEDED(item->OpenProperty(PIMPR_PICTURE, GENERIC_READ, &stream)) && stream) {
        LARGE_INTEGER zero = {};
        ULARGE_INTEGER size = {};
        // Seeking to the end yields the size, and the second seek returns to the start for
        // reading. An empty stream counts as no picture.
        if (SUCCEEDED(stream->Seek(zero, STREAM_SEEK_END, &size)) &&
            SUCCEEDED(stream->Seek(zero, STREAM_SEEK_SET, nullptr)) && size.QuadPart != 0) {
            const PictureBox box{width, height, background, crop};
            std::vector<BYTE> bytes;
            // The size is tested first, so a larger picture isn't read into memory here. A failed
            // read only rules out the cache; decoding is still tried.
            const bool kept = size.QuadPart <= DecodedPictures::kLargest && ReadWhole(stream, size.QuadPart, &bytes);
            if (kept) bitmap = Decoded().Find(box, bytes);
            // ReadWhole leaves the position at the end, so the stream is rewound for the decoder.
            if (!bitmap && SUCCEEDED(stream->Seek(zero, STREAM_SEEK_SET, nullptr))) {
                bitmap = DecodePicture(stream, width, height, background, crop);
                // Moving the bytes is fine here because they are not used again; Keep stores a
                // copy of the bitmap, and this one still goes to the caller.
                if (bitmap && kept) Decoded().Keep(box, std::move(bytes), *bitmap);
            }
        }
        stream->Release();
    }
    item->Release();
    return bitmap;
}

// W and H are the picture's size, w and h the box's. Without crop the picture is fitted inside the
// box. With crop its shorter side takes the box's length and the other side follows in proportion,
// possibly past the box.
void CPoomContacts::PictureTargetSize(int W, int H, int w, int h, BOOL crop, int* outW, int* outH)
{
    if (!outW || !outH) return;
    int64_t tw, th;
    if (W <= 0 || H <= 0 || w <= 0 || h <= 0) {
        // No shape to keep: the box itself, at least one pixel each way.
        tw = w;
        th = h;
    } else if (!crop) {
        // Doubling and adding the divisor rounds to nearest, and 64 bits keep the products from
        // overflowing. A picture of 640 by 480 in a box of 100 by 100 gives 133, too wide, so the
        // width becomes 100 and the height 75.
        int64_t fitW = (int64_t(W) * h * 2 + H) / (int64_t(H) * 2);  // MulDiv(W, h, H), rounded
        if (fitW >= 0 && fitW <= w) {
            tw = fitW;
            th = h;
        } else {
            tw = w;
            th = (int64_t(H) * w * 2 + W) / (int64_t(W) * 2);
        }
    } else if (W < H) {
        tw = w;
        th = int64_t(H) * w / W;
    } else {
        // With crop, 640 by 480 in a box of 100 by 100 becomes 133 by 100; this division rounds
        // down.
        tw = int64_t(W) * h / H;
        th = h;
    }
    // Caps extreme shapes: cropping 10 by 1000 to a box of 100 by 100 would ask for a height of
    // 10000, and gets 400. The proportions are given up in that case.
    int64_t limit = int64_t(w > h ? w : h) * kPictureOversize;
    if (tw > limit) tw = limit;
    if (th > limit) th = limit;
    // A very flat picture can round to nothing: 1000 by 1 fitted into 100 by 100 has height 0,
    // which is raised to 1.
    if (tw < 1) tw = 1;
    if (th < 1) th = 1;
    *outW = int(tw);
    *outH = int(th);
}

// Reads from the stream's current position, so the caller rewinds it first, and needs COM to be
// running, which Logon sees to. The caller owns the bitmap returned.
CQorBitmap* CPoomContacts::DecodePicture(IStream* stream, int width, int height, COLORREF background, BOOL crop)
{
    IImagingFactory* factory = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                                reinterpret_cast<void**>(&factory))) ||
        !factory)
        return nullptr;
    IImage* image = nullptr;
    IImage* thumb = nullptr;
    CQorBitmap* bitmap = nullptr;
    ImageInfo info = {};
    // The limits on the unsigned sizes let them be cast to int without turning negative, and zero
    // sizes are refused.
    if (SUCCEEDED(factory->CreateImageFromStream(stream, &image)) && image && SUCCEEDED(image->GetImageInfo(&info)) &&
        info.Width != 0 && info.Height != 0 && info.Width <= 0x7FFFFFFF && info.Height <= 0x7FFFFFFF) {
        int tw, th;
        PictureTargetSize(int(info.Width), int(info.Height), width, height, crop, &tw, &th);
        if (SUCCEEDED(image->GetThumbnail(UINT(tw), UINT(th), &thumb)) && thumb) {
            ImageInfo ti = {};
            // The thumbnail's own size replaces the requested one where it is known, so the bitmap
            // matches what is really drawn.
            if (SUCCEEDED(thumb->GetImageInfo(&ti)) && ti.Width && ti.Height) {
                tw = int(ti.Width);
                th = int(ti.Height);
            }
            bitmap = new (std::nothrow) CQorBitmap();
            RECT rect = {0, 0, tw, th};
            // The order matters: the bitmap must exist before it is filled, and the background
            // must be down before the picture, so that pixels the drawing leaves alone keep that
            // colour. A failure at any step discards the bitmap.
            if (!bitmap || FAILED(bitmap->CreateSized(nullptr, tw, th, FALSE, TRUE, FALSE, -1)) ||
                FAILED(bitmap->FillRect(rect, background)) || FAILED(thumb->Draw(bitmap->GetDC(), &rect, nullptr))) {
                delete bitmap;
                bitmap = nullptr;
            }
        }
    }
    SafeRelease(thumb);
    SafeRelease(image);
    factory->Release();
    return bitmap;
}

// Saves a contact, with the number as its mobile telephone if one is given, and then opens its
// form. The contact is in the store before the form appears, so a failure of Edit doesn't remove
// it.
HRESULT CPoomContacts::NewContact(HWND owner, const WCHAR* number)
{
    if (!m_pApp || !m_pFolder) return E_UNEXPECTED;
    IContact* contact = nullptr;
    HRESULT hr = m_pApp->CreateItem(olContactItem, reinterpret_cast<IUnknown**>(&contact));
    // A success code without an object is turned into E_FAIL, so the caller can't take it for a
    // created contact.
    if (FAILED(hr) || !contact) return FAILED(hr) ? hr : E_FAIL;
    if (number) {
        BSTR text = SysAllocString(number);
        hr = contact->put_MobileTelephoneNumber(text);
        SysFreeString(text);
    }
    if (SUCCEEDED(hr)) hr = contact->Save();
    if (SUCCEEDED(hr)) {
        IItem* item = nullptr;
        hr = contact->QueryInterface(IID_IItem, reinterpret_cast<void**>(&item));
        if (SUCCEEDED(hr) && item) {
            hr = item->Edit(owner);
            item->Release();
        }
    }
    contact->Release();
    return hr;
}

// Reads the whole file into memory, writes it with one call and commits. With setSize the stream
// first takes the file's length, so a shorter file leaves no tail of longer content behind.
HRESULT CPoomContacts::WriteFileToStream(const WCHAR* path, IStream* stream, BOOL setSize)
{
    if (!path || !stream) return E_INVALIDARG;
    // Share mode 0 keeps others from opening the file during the copy; it also makes the call fail
    // while the file is open elsewhere.
    HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return E_INVALIDARG;
    HRESULT hr = S_OK;
    DWORD size = GetFileSize(file, nullptr);
    // 0xFFFFFFFF is the error value but could also be the low half of a real size, so GetLastError
    // decides.
    if (size == 0xFFFFFFFFu && GetLastError() != 0) hr = E_FAIL;
    if (SUCCEEDED(hr) && setSize) {
        ULARGE_INTEGER wanted = {};
        wanted.QuadPart = size;
        hr = stream->SetSize(wanted);
    }
    BYTE* buffer = nullptr;
    if (SUCCEEDED(hr)) {
        buffer = new (std::nothrow) BYTE[size ? size : 1];
        if (!buffer) hr = E_INVALIDARG;
    }
    if (SUCCEEDED(hr) && size) {
        DWORD read = 0;
        if (!ReadFile(file, buffer, size, &read, nullptr) || read != size) hr = E_FAIL;
    }
    if (SUCCEEDED(hr)) {
        ULONG written = 0;
        // A write that succeeds but stores fewer bytes is reported as a full medium, and the
        // stream isn't committed.
        hr = stream->Write(buffer, size, &written);
        if (SUCCEEDED(hr) && written == size)
            hr = stream->Commit(STGC_DEFAULT);
        else if (SUCCEEDED(hr))
            hr = STG_E_MEDIUMFULL;
    }
    delete[] buffer;
    CloseHandle(file);
    return hr;
}

// Writes the file into the contact's picture stream, checks the result as an image and saves the
// item last. When any step fails, Save is skipped and the first error is returned.
HRESULT CPoomContacts::SetPictureFromFile(LONG oid, const WCHAR* path)
{
    if (!m_pApp || !m_bLoggedOn) return E_UNEXPECTED;
    IItem* item = nullptr;
    HRESULT hr = m_pApp->GetItemFromOidEx(oid, 0, &item);
    if (FAILED(hr)) return hr;
    if (!item || !path) {
        SafeRelease(item);
        return E_INVALIDARG;
    }
    IStream* stream = nullptr;
    hr = item->OpenProperty(PIMPR_PICTURE, GENERIC_READ | GENERIC_WRITE, &stream);
    if (SUCCEEDED(hr) && !stream) hr = E_INVALIDARG;
    if (SUCCEEDED(hr)) hr = WriteFileToStream(path, stream, TRUE);
    // Only a picture the imaging layer can read is stored: anything else would leave the
    // contact with a picture that never shows.
    if (SUCCEEDED(hr)) hr = CheckPicture(stream);
    if (SUCCEEDED(hr)) hr = item->Save();
    SafeRelease(stream);
    item->Release();
    return hr;
}

HRESULT CPoomContacts::CheckPicture(IStream* stream)
{
    LARGE_INTEGER zero = {};
    // Writing has left the position at the end, so the stream is rewound for the imaging factory
    // to read it from the start.
    HRESULT hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr)) return hr;
    IImagingFactory* factory = nullptr;
    hr = CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                          reinterpret_cast<void**>(&factory));
    if (FAILED(hr) || !factory) return FAILED(hr) ? hr : E_FAIL;
    IImage* image = nullptr;
    hr = factory->CreateImageFromStream(stream, &image);
    if (SUCCEEDED(hr) && !image) hr = POOM_E_NOT_A_PICTURE;
    if (SUCCEEDED(hr)) {
        ImageInfo info = {};
        hr = image->GetImageInfo(&info);
        // An image that opens but has no width or height is refused too, since DecodePicture would
        // not draw it.
        if (SUCCEEDED(hr) && (info.Width == 0 || info.Height == 0)) hr = POOM_E_NOT_A_PICTURE;
    }
    // A stream that is no picture at all (an empty file among them) is refused as such.
    if (hr == E_INVALIDARG) hr = POOM_E_NOT_A_PICTURE;
    SafeRelease(image);
    factory->Release();
    return hr;
}

// path must hold MAX_PATH characters and is emptied first, so the dialog starts without a file
// name.
HRESULT CPoomContacts::PickPicture(WCHAR* path)
{
    if (!path) return E_OUTOFMEMORY;
    path[0] = 0;
    OPENFILENAMEEX ofn;
    memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = path;
    ofn.nMaxFile = MAX_PATH;
    ofn.ExFlags = OFN_EXFLAG_THUMBNAILVIEW;
    // Success with an empty path is reported as cancelled, so S_OK means that there is a file
    // name.
    if (GetOpenFileNameEx(&ofn)) return path[0] ? S_OK : HRESULT_FROM_WIN32(ERROR_CANCELLED);
    DWORD error = GetLastError();
    // A refusal without an error code is still a refusal.
    if (error == 0) return E_FAIL;
    // A positive code is a Win32 error and is wrapped: 5 becomes 0x80070005. One that is negative
    // as an HRESULT already has that form and is passed on.
    return HRESULT(error) > 0 ? HRESULT(0x80070000u | (error & 0xFFFFu)) : HRESULT(error);
}

bool CPoomContacts::PickAndSetPicture(LONG oid)
{
    WCHAR path[MAX_PATH] = {};
    if (PickPicture(path) != S_OK) return false;
    return SetPictureFromFile(oid, path) == S_OK;
}

bool CPoomContacts::EditContact(int index)
{
    if (GetCount() == 0 || !m_pItems) return false;
    IContact* contact = index >= 1 ? GetItemAt(index) : nullptr;
    if (!contact) return false;
    HRESULT hr = contact->Display();
    contact->Release();
    return SUCCEEDED(hr);
}

// No test is needed in between: IndexOfOid gives -1 for an unknown id, and EditContact refuses
// indexes below 1.
bool CPoomContacts::EditContactByOid(LONG oid) { return EditContact(IndexOfOid(oid)); }

// The platform's search yields an item, not a position, so the item's id is looked up again to
// give the 1-based position. No match, blank text or a failed lookup gives -1.
int CPoomContacts::FindContactByName(const WCHAR* text)
{
    if (GetCount() == 0 || !m_pItems || !m_pApp || !text || m_pStrings->IsEmpty(text)) return -1;
    IItem* item = nullptr;
    CEPROPID matched = 0;
    HRESULT hr = FindMatchingContact(m_pApp, text, kFindContactFlags, &item, &matched);
    if (FAILED(hr) || !item) {
        SafeRelease(item);
        return -1;
    }
    CEOID oid = 0;
    hr = item->get_Oid(&oid);
    item->Release();
    return SUCCEEDED(hr) ? IndexOfOid(LONG(oid)) : -1;
}

HRESULT CPoomContacts::DeleteContact(LONG oid)
{
    IContact* contact = GetItemByOid(oid);
    if (!contact) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    HRESULT hr = contact->Delete();
    contact->Release();
    return hr;
}
