// The contacts-store connection and the contact summary.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "PoomContacts.h"
#include "PoomDetailsContacts.h"
#include "QorBitmap.h"
#include "QorStrings.h"
#include "pim_device.h"
#include "plat/device.h"
#include "plat/server.h"
#include "temp_device.h"
#include "test_pictures.h"
#include "wait.h"

namespace {

// A null string becomes the text "<null>", so a getter that answers null can be compared like any
// other result and stays distinct from one that answers an empty string.
std::u16string U(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(u"<null>"); }

// The temporary device is a member, so it exists before SetUp opens the connection and is
// destroyed only after TearDown has released it. The helpers Add, SetPicture and SetRingtone write
// to the store, and Property reads back through the connection under test.
class PoomContactsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        poom = CPoomContacts::Instance();
        ASSERT_NE(nullptr, poom);
        // The connection answers 1 for a successful logon, not an HRESULT, so a check against S_OK
        // would be wrong here.
        ASSERT_EQ(1, poom->Logon(nullptr));
        strings = CQorStrings::Instance();
    }
    // The connection is process-wide, so it must be let go after each test; otherwise the next
    // test would get the instance that was opened on the previous device.
    void TearDown() override { CPoomContacts::Release(); }

    // Pairs a setter of IContact with the text to hand it. This lets a test list just the fields
    // it cares about and leaves the rest of the contact unset.
    struct Field {
        HRESULT (STDMETHODCALLTYPE IContact::*put)(BSTR);
        std::u16string value;
    };
    // Saves a contact with the given fields and answers its oid.
    LONG Add(const std::vector<Field>& fields, DATE birthday = 0)
    {
        // The contact is created through a separate application session instead of poom. The tests
        // therefore also need the connection under test to see contacts that another session has
        // saved.
        IContact* c = nullptr;
        IPOutlookApp* app = nullptr;
        EXPECT_EQ(S_OK, CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp,
                                         reinterpret_cast<void**>(&app)));
        app->Logon(0);
        EXPECT_EQ(S_OK, app->CreateItem(olContactItem, reinterpret_cast<IUnknown**>(&c)));
        for (const Field& f : fields) {
            // Allocated with an explicit length, so empty texts become real empty BSTRs. The
            // setter takes an input argument, which stays the caller's, so it is freed here right
            // after the call.
            BSTR b = SysAllocStringLen(f.value.data(), UINT(f.value.size()));
            (c->*f.put)(b);
            SysFreeString(b);
        }
        // A zero date stands for "no birthday given": the setter is then not called at all, which
        // leaves the property unset.
        if (birthday != 0) c->put_Birthday(birthday);
        EXPECT_EQ(S_OK, c->Save());
        LONG oid = 0;
        c->get_Oid(&oid);
        c->Release();
        app->Logoff();
        app->Release();
        return oid;
    }
    // Replaces the picture by writing the raw bytes to the property's stream, with no check that
    // they form an image; the tests rely on this to store damaged data. The stream is committed
    // and released before the item is saved. A failed ASSERT leaves only this helper, not the
    // calling test.
    void SetPicture(LONG oid, const std::vector<uint8_t>& bytes)
    {
        IContact* c = poom->GetItemByOid(oid);
        ASSERT_NE(nullptr, c);
        IItem* item = nullptr;
        c->QueryInterface(IID_IItem, reinterpret_cast<void**>(&item));
        IStream* s = nullptr;
        ASSERT_EQ(S_OK, item->OpenProperty(PIMPR_PICTURE, GENERIC_READ | GENERIC_WRITE, &s));
        ULONG written;
        s->Write(bytes.data(), ULONG(bytes.size()), &written);
        s->Commit(STGC_DEFAULT);
        s->Release();
        EXPECT_EQ(S_OK, item->Save());
        item->Release();
        c->Release();
    }
    void SetRingtone(LONG oid, const std::u16string& path)
    {
        IContact* c = poom->GetItemByOid(oid);
        ASSERT_NE(nullptr, c);
        IItem* item = nullptr;
        c->QueryInterface(IID_IItem, reinterpret_cast<void**>(&item));
        // The property value holds a non-const pointer and does not own its text, so a local copy
        // provides writable storage that lives until SetProps has returned.
        std::u16string copy = path;
        CEPROPVAL v = {};
        v.propid = PIMPR_RINGTONE;
        v.val.lpwstr = copy.data();
        ASSERT_EQ(S_OK, item->SetProps(0, 1, &v));
        ASSERT_EQ(S_OK, item->Save());
        item->Release();
        c->Release();
    }
    // Copies the text into a std::u16string before giving the buffer back, since strings returned
    // by GetPropertyByOid belong to the caller and are freed through CQorStrings. A null result
    // comes back as "<null>".
    std::u16string Property(int index, LONG oid)
    {
        WCHAR* p = poom->GetPropertyByOid(index, oid);
        std::u16string s = U(p);
        strings->Free(&p);
        return s;
    }

    plat::testing::TempDevice device;
    CPoomContacts* poom = nullptr;
    CQorStrings* strings = nullptr;
};

TEST_F(PoomContactsTest, PropertiesAreReadTrimmedByIndex)
{
    // The first and third e-mail addresses have the same three leading blanks, yet only the first
    // is expected trimmed. The body loses its closing line break, the blank last name reads as
    // null, and the file-as text "Ann" is expected although no field sets it here.
    LONG oid = Add({{&IContact::put_FirstName, u"  Ann "},
                    {&IContact::put_MobileTelephoneNumber, u"+1 (425) 555-0100"},
                    {&IContact::put_HomeTelephoneNumber, u"555-0111"},
                    {&IContact::put_Email1Address, u"   ann@example.com"},
                    {&IContact::put_Email3Address, u"   third@example.com"},
                    {&IContact::put_CompanyName, u"Quillmark"},
                    {&IContact::put_Categories, u"Personal, Golf"},
                    {&IContact::put_Body, u"Likes tea.\r\n"},
                    {&IContact::put_LastName, u"   "}});
    struct Case {
        int index;
        const char16_t* want;
    } cases[] = {
        {POOM_FIRSTNAME, u"Ann"},
        {POOM_LASTNAME, u"<null>"},  // blanks only: empty
        {POOM_MIDDLENAME, u"<null>"},
        {POOM_MOBILE, u"+1 (425) 555-0100"},
        {POOM_MOBILE2, u"+1 (425) 555-0100"},
        {POOM_HOME, u"555-0111"},
        {POOM_EMAIL1, u"ann@example.com"},
        {POOM_EMAIL3, u"   third@example.com"},
        {POOM_COMPANY, u"Quillmark"},
        {POOM_FILEAS, u"Ann"},
        {POOM_CATEGORIES, u"Personal, Golf"},
        {POOM_BODY, u"Likes tea."},
        {POOM_BIRTHDAY, u"<null>"},
        {POOM_HOMEADDRESS, u"<null>"},
        {27, u"<null>"},
        {-1, u"<null>"},
    };
    // The last two rows, 27 and -1, are not valid property indexes; they must answer null like an
    // empty field, even though the contact exists.
    for (const Case& c : cases) EXPECT_EQ(std::u16string(c.want), Property(c.index, oid)) << c.index;
    // A null contact is accepted and gives null. The loop after it does the same for oids that
    // belong to no contact.
    EXPECT_EQ(nullptr, poom->GetProperty(POOM_FIRSTNAME, nullptr));
    for (LONG bad : {-1, 0, 1}) EXPECT_EQ(u"<null>", Property(POOM_FIRSTNAME, bad));
}

TEST_F(PoomContactsTest, DatesInAFutureYearOrZeroGiveNull)
{
    // The future date is derived from the current year, so the test keeps its meaning whenever it
    // runs. The second of January next year is in a later year on any day of this one.
    SYSTEMTIME now;
    GetLocalTime(&now);
    IPOutlookApp* app = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp,
                                     reinterpret_cast<void**>(&app)));
    // The fields run year, month, day of week, day, so this is 14 March 1986; the day of week is
    // left at 0.
    SYSTEMTIME past = {1986, 3, 0, 14, 0, 0, 0, 0};
    SYSTEMTIME future = {WORD(now.wYear + 1), 1, 0, 2, 0, 0, 0, 0};
    DATE pastDate = 0, futureDate = 0;
    app->SystemTimeToVariantTime(&past, &pastDate);
    app->SystemTimeToVariantTime(&future, &futureDate);
    app->Release();

    LONG a = Add({{&IContact::put_FirstName, u"Past"}}, pastDate);
    LONG b = Add({{&IContact::put_FirstName, u"Future"}}, futureDate);
    std::u16string text = Property(POOM_BIRTHDAY, a);
    WCHAR expected[64];
    // The expected text is formatted with the same user locale and long-date style, so the
    // comparison holds under any regional setting. The separate search for "1986" checks the year
    // without relying on that formatting.
    ASSERT_GT(GetDateFormatW(LOCALE_USER_DEFAULT, DATE_LONGDATE, &past, nullptr, expected, 64), 0);
    EXPECT_EQ(std::u16string(expected), text);
    EXPECT_NE(std::u16string::npos, text.find(u"1986"));
    EXPECT_EQ(u"<null>", Property(POOM_BIRTHDAY, b));
    // The anniversary of this contact was never set. Its null answer shows that an unset date is
    // treated like a missing text and is not formatted as the zero date.
    EXPECT_EQ(u"<null>", Property(POOM_ANNIVERSARY, a));
}

TEST_F(PoomContactsTest, AddressesAreComposedFromTheirParts)
{
    // Street, city with state, country and postal code each take a line, joined by a carriage
    // return and line feed. City and state are joined by a comma only when both are there: with no
    // city, "WA" stands alone above "98101". A street of blanks counts as empty, so the last row
    // has no address at all.
    struct Case {
        const char16_t *street, *city, *state, *country, *postal, *want;
    } cases[] = {
        {u"1 Main St", u"Springfield", u"IL", u"USA", u"62701", u"1 Main St\r\nSpringfield, IL\r\nUSA\r\n62701"},
        {u"", u"Paris", u"", u"France", u"", u"Paris\r\nFrance"},
        {u"", u"", u"WA", u"", u"98101", u"WA\r\n98101"},
        {u"  ", u"", u"", u"", u"", u"<null>"},
    };
    for (const Case& c : cases) {
        LONG oid = Add({{&IContact::put_FirstName, u"A"},
                        {&IContact::put_BusinessAddressStreet, c.street},
                        {&IContact::put_BusinessAddressCity, c.city},
                        {&IContact::put_BusinessAddressState, c.state},
                        {&IContact::put_BusinessAddressCountry, c.country},
                        {&IContact::put_BusinessAddressPostalCode, c.postal}});
        EXPECT_EQ(std::u16string(c.want), Property(POOM_BUSINESSADDRESS, oid));
        // The home address stays null in every row, which shows that the business parts are not
        // mixed into another address.
        EXPECT_EQ(u"<null>", Property(POOM_HOMEADDRESS, oid));
    }
}

TEST_F(PoomContactsTest, FormatNameJoinsTheNamesInBothOrders)
{
    // When the last name is missing, the middle name takes its place in the reversed order:
    // "John", "Peter" and no last name give "Peter, John". Parts are trimmed first, so one made of
    // blanks adds no separator. The result is 0 only for the row in which nothing is left, and the
    // output is then an empty string.
    struct Case {
        const char16_t *first, *middle, *last;
        int result;
        const char16_t *plain, *lastFirst;
    } cases[] = {
        {u"John", u"Peter", u"Smith", 1, u"John Peter Smith", u"Smith, John Peter"},
        {u"", u"Peter", u"Smith", 1, u"Peter Smith", u"Smith, Peter"},
        {u"John", u"Peter", u"", 1, u"John Peter", u"Peter, John"},
        {u"", u"Peter", u"", 1, u"Peter", u"Peter"},
        {u" John ", u"", u"  ", 1, u"John", u"John"},
        {u"", u"", u"Smith", 1, u"Smith", u"Smith"},
        {u"", u" ", u"", 0, u"", u""},
        {u"Дмитрий", u"", u"Иванов", 1, u"Дмитрий Иванов", u"Иванов, Дмитрий"},
        {u"美咲", u"", u"山田", 1, u"美咲 山田", u"山田, 美咲"},
    };
    for (const Case& c : cases) {
        for (int lastFirst = 0; lastFirst < 2; ++lastFirst) {
            // The name parts are copied into fresh writable buffers for each call, so one order
            // cannot influence the other even if a buffer were changed during formatting.
            WCHAR first[64], middle[64], last[64], out[POOM_NAME_CHARS];
            strings->Copy(first, c.first);
            strings->Copy(middle, c.middle);
            strings->Copy(last, c.last);
            EXPECT_EQ(c.result, poom->FormatName(out, first, middle, last, lastFirst));
            EXPECT_EQ(std::u16string(lastFirst ? c.lastFirst : c.plain), std::u16string(out));
        }
    }
}

TEST_F(PoomContactsTest, DisplayNamesOfEmptyLongAndNonLatinContacts)
{
    // This contact has only a mobile number, so its display name is empty: the call answers 0 and
    // still terminates the output. It serves again below for the check of the empty fields.
    LONG empty = Add({{&IContact::put_MobileTelephoneNumber, u"555-0100"}});
    std::u16string longName(256, u'x');
    LONG big = Add({{&IContact::put_FirstName, longName}, {&IContact::put_LastName, std::u16string(256, u'y')}});
    LONG greek = Add({{&IContact::put_FirstName, u"Νίκος"}, {&IContact::put_LastName, u"Παπαδόπουλος"}});

    // The eight cells past the documented size are guards. They are filled with '#' before the
    // call, and any that changes reveals a write beyond POOM_NAME_CHARS.
    WCHAR out[POOM_NAME_CHARS + 8];
    for (auto& ch : out) ch = u'#';
    EXPECT_EQ(0, poom->GetDisplayNameByOid(out, empty, TRUE));
    EXPECT_EQ(u"", std::u16string(out));
    // An oid that matches no contact also answers 0, so the return value alone does not tell a
    // missing contact from one without a name.
    EXPECT_EQ(0, poom->GetDisplayNameByOid(out, 0x7FFFFFF0, FALSE));

    // Names longer than the output are cut at its size, never written past it.
    for (auto& ch : out) ch = u'#';
    EXPECT_EQ(1, poom->GetDisplayNameByOid(out, big, TRUE));
    EXPECT_EQ(size_t(POOM_NAME_CHARS - 1), std::u16string(out).size());
    // With the last name first, the 256 y's fill the whole output before the comma or the first
    // name is reached, so the cut text consists of y's alone.
    EXPECT_EQ(std::u16string(POOM_NAME_CHARS - 1, u'y'), std::u16string(out));
    for (int i = POOM_NAME_CHARS; i < POOM_NAME_CHARS + 8; ++i) EXPECT_EQ(u'#', out[i]);
    // The property itself keeps all 256 characters.
    EXPECT_EQ(longName, Property(POOM_FIRSTNAME, big));

    EXPECT_EQ(1, poom->GetDisplayNameByOid(out, greek, TRUE));
    EXPECT_EQ(u"Παπαδόπουλος, Νίκος", std::u16string(out));

    // Every getter on a contact with every field empty.
    for (int i = 0; i <= POOM_BODY; ++i) {
        // The mobile number is set on this contact and is read under both POOM_MOBILE and
        // POOM_MOBILE2, so neither can be null. The file-as text is left out of the check as well.
        if (i == POOM_MOBILE || i == POOM_MOBILE2 || i == POOM_FILEAS) continue;
        EXPECT_EQ(u"<null>", Property(i, empty)) << i;
    }
    WCHAR cats[POOM_CATEGORY_CHARS];
    // An existing contact without categories answers 1 with an empty text, whereas a contact that
    // does not exist answers 0. The test below relies on the same distinction.
    EXPECT_EQ(1, poom->GetCategories(cats, empty));
    EXPECT_EQ(u"", std::u16string(cats));
}

TEST_F(PoomContactsTest, CategoriesAreCutAt256Characters)
{
    std::u16string many;
    while (many.size() < 400) many += u"Category" + std::u16string(1, char16_t(u'A' + many.size() % 26)) + u", ";
    // Each entry adds 11 characters, so the loop above stops after 37 entries with 407 characters,
    // well beyond the output buffer.
    LONG oid = Add({{&IContact::put_FirstName, u"Cat"}, {&IContact::put_Categories, many}});
    WCHAR out[POOM_CATEGORY_CHARS + 4];
    // Only the first cell past the permitted size needs a marker: a terminator or character
    // written one place too far would overwrite it.
    out[POOM_CATEGORY_CHARS] = u'#';
    EXPECT_EQ(1, poom->GetCategories(out, oid));
    EXPECT_EQ(size_t(POOM_CATEGORY_CHARS - 1), std::u16string(out).size());
    EXPECT_EQ(u'#', out[POOM_CATEGORY_CHARS]);
    EXPECT_EQ(0, poom->GetCategories(out, -1));
}

TEST_F(PoomContactsTest, RingtoneNamesComeFromThePath)
{
    // The display name is the part after the last backslash, up to its last dot, and trimmed:
    // "tone.v1.wav" gives "tone.v1", and " My Tune .mp3" gives "My Tune". In "\Sounds.d\beep" the
    // only dot belongs to the folder, and the name is expected to be empty. The stored path is
    // kept exactly as set, blanks included.
    struct Case {
        const char16_t* path;  // null: none set
        int result;
        DWORD type;
        const char16_t *name, *stored;
    } cases[] = {
        {nullptr, 0, 3, u"None", u""},
        {u"\\Windows\\Rings\\Chime.wav", 1, 1, u"Chime", u"\\Windows\\Rings\\Chime.wav"},
        {u"\\My Documents\\ My Tune .mp3", 1, 1, u"My Tune", u"\\My Documents\\ My Tune .mp3"},
        {u"\\Sounds.d\\beep", 1, 1, u"", u"\\Sounds.d\\beep"},
        {u"tone.v1.wav", 1, 1, u"tone.v1", u"tone.v1.wav"},
    };
    for (const Case& c : cases) {
        LONG oid = Add({{&IContact::put_FirstName, u"R"}});
        if (c.path) SetRingtone(oid, c.path);
        IContact* contact = poom->GetItemByOid(oid);
        ASSERT_NE(nullptr, contact);
        SNDFILEINFO info;
        // The record is filled with a non-zero pattern first, so a field that GetRingtone failed
        // to set could not pass for an empty one. This matters most in the row without a ringtone,
        // where the type, name and path must still be written.
        std::memset(&info, 0x55, sizeof info);
        EXPECT_EQ(c.result, poom->GetRingtone(contact, &info));
        EXPECT_EQ(c.type, DWORD(info.sstType));
        EXPECT_EQ(std::u16string(c.name), std::u16string(info.szDisplayName));
        EXPECT_EQ(std::u16string(c.stored), std::u16string(info.szPathName));
        contact->Release();
    }
    // A path longer than the record's field is cut, never written past it.
    LONG oid = Add({{&IContact::put_FirstName, u"Long"}});
    // The path has 405 characters: the backslash, 400 letters and ".wav". It is cut to MAX_PATH -
    // 1, which leaves room for the terminator, and the call still reports success.
    SetRingtone(oid, u"\\" + std::u16string(400, u'a') + u".wav");
    IContact* contact = poom->GetItemByOid(oid);
    SNDFILEINFO info;
    EXPECT_EQ(1, poom->GetRingtone(contact, &info));
    EXPECT_EQ(size_t(MAX_PATH - 1), std::u16string(info.szPathName).size());
    contact->Release();
}

TEST_F(PoomContactsTest, FillSummaryMapsTheFieldsAndFreeClearsThem)
{
    LONG oid = Add({{&IContact::put_FirstName, u"Ann"},
                    {&IContact::put_LastName, u"Lee"},
                    {&IContact::put_MobileTelephoneNumber, u"m"},
                    {&IContact::put_HomeTelephoneNumber, u"h"},
                    {&IContact::put_BusinessFaxNumber, u"bf"},
                    {&IContact::put_CarTelephoneNumber, u"car"},
                    {&IContact::put_Email2Address, u"e2"},
                    {&IContact::put_CompanyName, u"Co"}});
    // A new summary starts cleared, with oid 0 and no strings, so calling Free on it before any
    // fill does nothing.
    ContactSummary s;
    EXPECT_EQ(0, s.oid);
    s.Free();  // on a cleared summary: nothing
    EXPECT_EQ(0, s.oid);
    // With a null contact the fill answers 0, which the caller must check before using the
    // summary.
    EXPECT_EQ(0, poom->FillSummary(nullptr, &s, FALSE, 0, 0, 0));
    // Goes from oid to list index and back to an item, so the two lookups must agree on the order
    // for the summary's oid to match. The returned item carries a reference that the test
    // releases.
    IContact* c = poom->GetItemAt(poom->IndexOfOid(oid));
    ASSERT_NE(nullptr, c);
    ASSERT_EQ(1, poom->FillSummary(c, &s, TRUE, 60, 60, RGB(50, 50, 50)));
    EXPECT_EQ(oid, s.oid);
    EXPECT_EQ(u"Ann", U(s.pFirstName));
    EXPECT_EQ(u"Lee", U(s.pLastName));
    EXPECT_EQ(nullptr, s.pMiddleName);
    EXPECT_EQ(u"h", U(s.pHomeTelephone));
    EXPECT_EQ(u"m", U(s.pMobileTelephone));
    EXPECT_EQ(u"bf", U(s.pBusinessFax));
    EXPECT_EQ(u"car", U(s.pCarTelephone));
    EXPECT_EQ(u"e2", U(s.pEmail2));
    EXPECT_EQ(u"Co", U(s.pCompanyName));
    EXPECT_EQ(nullptr, s.pPicture);  // no picture: the caller shows its default
    // Filling again replaces the old contents.
    ASSERT_EQ(1, poom->FillSummary(c, &s, FALSE, 0, 0, 0));
    EXPECT_EQ(u"Ann", U(s.pFirstName));
    c->Release();
    s.Free();
    EXPECT_EQ(0, s.oid);
    EXPECT_EQ(nullptr, s.pFirstName);
}

// The list's fill by index gives what the fill from the item gives, for every contact in the
// order: texts trimmed but for the third e-mail address, blank ones absent, other scripts kept.
TEST_F(PoomContactsTest, FillSummaryAtGivesWhatFillSummaryGives)
{
    // The middle name of blanks must be absent, the third e-mail address must keep its blanks, and
    // the tab and line feed around the pager number must be trimmed, so trimming covers more than
    // spaces.
    Add({{&IContact::put_FirstName, u"  Ann "},
         {&IContact::put_LastName, u"Lee"},
         {&IContact::put_MiddleName, u"   "},
         {&IContact::put_Email3Address, u" e3 "},
         {&IContact::put_PagerNumber, u"\tp\n"}});
    Add({{&IContact::put_FirstName, u"Zo\u00eb"},
         {&IContact::put_LastName, u"\u05db\u05d4\u05df"},
         {&IContact::put_Home2TelephoneNumber, u"h2"},
         {&IContact::put_BusinessTelephoneNumber, u"b"},
         {&IContact::put_Business2TelephoneNumber, u"b2"},
         {&IContact::put_HomeFaxNumber, u"hf"},
         {&IContact::put_Email1Address, u"e1"}});
    Add({{&IContact::put_CompanyName, u"Acme"}});
    const int n = poom->GetCount();
    ASSERT_EQ(3, n);
    // List indexes run from 1 to the count, not from 0.
    for (int i = 1; i <= n; ++i) {
        IContact* c = poom->GetItemAt(i);
        ASSERT_NE(nullptr, c);
        ContactSummary want, got;
        ASSERT_EQ(1, poom->FillSummary(c, &want, FALSE, 0, 0, 0));
        // The item is released before the strings are compared, so a summary must hold its own
        // texts and not point into the contact.
        c->Release();
        ASSERT_EQ(1, poom->FillSummaryAt(i, &got));
        EXPECT_EQ(want.oid, got.oid) << i;
        // Walks the strings by position, so each field of the two fills is compared, not just a
        // chosen few. Going through U makes an absent string differ from an empty one.
        for (int k = 0; k < ContactSummary::kStringCount; ++k)
            EXPECT_EQ(U(want.String(k)), U(got.String(k))) << i << " string " << k;
        EXPECT_EQ(nullptr, got.pPicture);
    }
    // "Acme" files before "Lee, Ann".
    ContactSummary s;
    ASSERT_EQ(1, poom->FillSummaryAt(2, &s));
    EXPECT_EQ(u"Lee", U(s.pLastName));
    EXPECT_EQ(u"Ann", U(s.pFirstName));
    EXPECT_EQ(nullptr, s.pMiddleName);
    EXPECT_EQ(u" e3 ", U(s.pEmail3));
    EXPECT_EQ(u"p", U(s.pPager));
    // Outside the list nothing is read, and the summary keeps what it had.
    EXPECT_EQ(0, poom->FillSummaryAt(0, &s));
    EXPECT_EQ(0, poom->FillSummaryAt(n + 1, &s));
    EXPECT_EQ(u"Ann", U(s.pFirstName));
}

TEST_F(PoomContactsTest, PicturesAreFittedOrCoveredOnTheBackground)
{
    LONG oid = Add({{&IContact::put_FirstName, u"Pic"}});
    SetPicture(oid, plat::pim::SampleAvatarPng(400, 300, 1));
    // The picture is 400 by 300. Without crop the smaller scale is used and it fits inside the
    // box: 60 by 90 gives 60 by 45. With crop the larger scale is used and it covers the box: 90 /
    // 300 is 0.3, which gives 120 by 90. The result keeps its full covering size and is not cut
    // down to the box.
    struct Case {
        int w, h;
        BOOL crop;
        int wantW, wantH;
    } cases[] = {
        {100, 100, FALSE, 100, 75},
        {100, 100, TRUE, 133, 100},
        {60, 90, FALSE, 60, 45},
        {60, 90, TRUE, 120, 90},
    };
    for (const Case& c : cases) {
        CQorBitmap* bmp = poom->LoadPictureByOid(oid, c.w, c.h, RGB(255, 0, 0), c.crop);
        ASSERT_NE(nullptr, bmp);
        EXPECT_EQ(c.wantW, bmp->Width());
        EXPECT_EQ(c.wantH, bmp->Height());
        // The avatar's corner is its blue-ish background, not the red fill.
        COLORREF corner = bmp->GetPixel(0, 0);
        // The fill colour has a red value of 255, so a value below 128 in the corner shows that
        // the picture itself starts there and no margin was added.
        EXPECT_LT(GetRValue(corner), 128);
        delete bmp;
    }
    IContact* contact = poom->GetItemByOid(oid);
    // A box with a zero side yields no picture, even though PictureTargetSize would still answer a
    // size for it.
    EXPECT_EQ(nullptr, poom->LoadPicture(contact, 0, 100, 0, FALSE));
    CQorBitmap* bmp = poom->LoadPicture(contact, 100, 100, 0, FALSE);
    ASSERT_NE(nullptr, bmp);
    EXPECT_EQ(75, bmp->Height());
    delete bmp;
    contact->Release();
}

TEST_F(PoomContactsTest, CameraPhotosBeyondTheDecodedBoundsAreShownScaled)
{
    // A 19-megapixel photograph, one colour per quarter: more pixels than a picture may be
    // decoded at, as the list's box needs far fewer.
    const int W = 5000, H = 3750;
    // Three bytes per pixel for 18,750,000 pixels, about 56 MB. The size is computed in size_t so
    // that the product is not formed in int.
    std::vector<uint8_t> rgb(size_t(W) * H * 3);
    const uint8_t quarters[4][3] = {{220, 30, 30}, {30, 200, 40}, {40, 50, 210}, {230, 220, 40}};
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Quarters are numbered 0 and 1 across the top, 2 and 3 across the bottom. The sample
            // points below use the same order, so index i means the same quarter in both tables.
            const uint8_t* q = quarters[(y < H / 2 ? 0 : 2) + (x < W / 2 ? 0 : 1)];
            std::memcpy(&rgb[(size_t(y) * W + x) * 3], q, 3);
        }
    LONG oid = Add({{&IContact::put_FirstName, u"Photo"}});
    SetPicture(oid, imaging_test::EncodeJpeg(W, H, rgb, 85));
    CQorBitmap* bmp = poom->LoadPictureByOid(oid, 40, 40, RGB(0, 0, 0), TRUE);
    ASSERT_NE(nullptr, bmp);
    // The picture covers the 40 by 40 box, so the height sets the scale: 5000 * 40 / 3750 is 53.3,
    // which gives a width of 53.
    EXPECT_EQ(53, bmp->Width());
    EXPECT_EQ(40, bmp->Height());
    // The quarters meet near x = 26 and y = 20 in the scaled picture. Each point lies well inside
    // its own quarter, away from the blended edge, and the tolerance of 12 allows for the losses
    // of JPEG and of scaling.
    const POINT at[4] = {{10, 8}, {43, 8}, {10, 32}, {43, 32}};
    for (int i = 0; i < 4; ++i) {
        const COLORREF c = bmp->GetPixel(at[i].x, at[i].y);
        EXPECT_NEAR(quarters[i][0], GetRValue(c), 12) << i;
        EXPECT_NEAR(quarters[i][1], GetGValue(c), 12) << i;
        EXPECT_NEAR(quarters[i][2], GetBValue(c), 12) << i;
    }
    delete bmp;
}

// Whether two pictures have the same size and pixels.
bool SamePixels(const CQorBitmap& a, const CQorBitmap& b)
{
    // The sizes are compared first; the loops below use the bounds of the first picture to read
    // both.
    if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
    return true;
}

TEST_F(PoomContactsTest, APictureLoadedAgainFollowsTheStoredBytes)
{
    LONG oid = Add({{&IContact::put_FirstName, u"Pic"}});
    const std::vector<uint8_t> first = plat::pim::SampleAvatarPng(400, 300, 1);
    const std::vector<uint8_t> second = plat::pim::SampleAvatarPng(400, 300, 2);
    SetPicture(oid, first);
    std::unique_ptr<CQorBitmap> a(poom->LoadPictureByOid(oid, 60, 90, RGB(255, 0, 0), FALSE));
    ASSERT_NE(nullptr, a);
    // Loading the same picture twice must give two separate objects with equal pixels. Each caller
    // deletes its own, so a shared object would be destroyed twice.
    std::unique_ptr<CQorBitmap> again(poom->LoadPictureByOid(oid, 60, 90, RGB(255, 0, 0), FALSE));
    ASSERT_NE(nullptr, again);
    EXPECT_NE(a.get(), again.get());
    EXPECT_TRUE(SamePixels(*a, *again));
    // Another box of the same bytes is its own picture.
    std::unique_ptr<CQorBitmap> covered(poom->LoadPictureByOid(oid, 60, 90, RGB(255, 0, 0), TRUE));
    ASSERT_NE(nullptr, covered);
    // Box, background and bytes are unchanged here and only the crop flag differs, yet the width
    // is 120 and not 60. Any reuse of an earlier result has to take that flag into account.
    EXPECT_EQ(120, covered->Width());

    // A replaced picture shows at once, and the old one again when it comes back.
    SetPicture(oid, second);
    std::unique_ptr<CQorBitmap> changed(poom->LoadPictureByOid(oid, 60, 90, RGB(255, 0, 0), FALSE));
    ASSERT_NE(nullptr, changed);
    EXPECT_FALSE(SamePixels(*a, *changed));
    // One of the two equal pictures is destroyed before the next loads. The other is still
    // compared afterwards, so it must not depend on its twin.
    again.reset();  // a copy handed out is the caller's own
    SetPicture(oid, first);
    std::unique_ptr<CQorBitmap> back(poom->LoadPictureByOid(oid, 60, 90, RGB(255, 0, 0), FALSE));
    ASSERT_NE(nullptr, back);
    EXPECT_TRUE(SamePixels(*a, *back));
    // A picture overwritten with noise is no picture, though its earlier bytes decoded.
    SetPicture(oid, std::vector<uint8_t>(first.size(), 0xFF));
    EXPECT_EQ(nullptr, poom->LoadPictureByOid(oid, 60, 90, RGB(255, 0, 0), FALSE));
}

TEST_F(PoomContactsTest, MissingOrCorruptPicturesGiveNoPicture)
{
    LONG none = Add({{&IContact::put_FirstName, u"None"}});
    EXPECT_EQ(nullptr, poom->LoadPictureByOid(none, 100, 100, 0, FALSE));
    std::vector<uint8_t> good = plat::pim::SampleAvatarPng(80, 80, 2);
    // Three kinds of damage: a PNG that stops halfway, bytes with no image signature, and a JPEG
    // signature with nothing behind it. Each must end in a null picture, while the fill of the
    // summary still succeeds with the texts.
    std::vector<std::vector<uint8_t>> bad = {
        std::vector<uint8_t>(good.begin(), good.begin() + long(good.size() / 2)),  // truncated
        std::vector<uint8_t>(300, 0xFF),                                           // noise
        {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10},                                      // a JPEG header alone
    };
    for (size_t i = 0; i < bad.size(); ++i) {
        LONG oid = Add({{&IContact::put_FirstName, u"Bad"}});
        SetPicture(oid, bad[i]);
        ContactSummary s;
        IContact* c = poom->GetItemByOid(oid);
        ASSERT_EQ(1, poom->FillSummary(c, &s, TRUE, 100, 100, 0));
        EXPECT_EQ(nullptr, s.pPicture) << i;
        EXPECT_EQ(u"Bad", U(s.pFirstName));
        c->Release();
    }
    EXPECT_EQ(nullptr, poom->LoadPictureByOid(-1, 100, 100, 0, FALSE));
}

TEST_F(PoomContactsTest, DetailsScreensGetTheNamePictureAndCardOfAContact)
{
    const LONG pictured = Add({{&IContact::put_FirstName, u"Ava"}, {&IContact::put_LastName, u"Brooks"}});
    SetPicture(pictured, plat::pim::SampleAvatarPng(400, 300, 1));
    const LONG plain = Add({{&IContact::put_FirstName, u"Ben"}});
    const LONG nameless = Add({{&IContact::put_CompanyName, u"Front Desk Ltd"}});
    IQorDetailsContacts* contacts = CPoomDetailsContacts::Instance();

    struct Case {
        LONG oid;
        const char16_t* name;
        bool picture;
    } cases[] = {
        {pictured, u"Ava Brooks", true},  // first name first
        {plain, u"Ben", false},
        {nameless, u"", false},  // the screen shows its fallback
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.oid));
        QorDetailsContact contact = {};
        // ReadContact takes the position in the list, not the oid, so the oid is translated first.
        // The box of 72 is a square: 72 * 300 / 400 gives the height of 54 that is checked below.
        ASSERT_TRUE(contacts->ReadContact(poom->IndexOfOid(c.oid), 72, &contact));
        EXPECT_EQ(contact.oid, c.oid);
        EXPECT_EQ(std::u16string(contact.name), c.name);
        ASSERT_EQ(contact.picture != nullptr, c.picture);
        if (contact.picture) {
            // The 400 x 300 picture fitted into the square.
            EXPECT_EQ(contact.picture->Width(), 72);
            EXPECT_EQ(contact.picture->Height(), 54);
        }
        // The picture belongs to the caller. For contacts without one this deletes a null pointer,
        // which does nothing.
        delete contact.picture;
        EXPECT_TRUE(contacts->HasContact(c.oid));
    }
    QorDetailsContact none = {};
    EXPECT_FALSE(contacts->ReadContact(poom->GetCount() + 1, 72, &none));
    EXPECT_FALSE(contacts->ReadContact(0, 72, &none));
    // A failed read must leave the picture null, so that a caller that deletes it regardless stays
    // correct.
    EXPECT_EQ(none.picture, nullptr);
    EXPECT_FALSE(contacts->HasContact(0x7FFFFF00));

    contacts->ShowContactCard(plain);
    contacts->ShowContactCard(0x7FFFFF00);  // gone: nothing shows
    // Two cards were requested but just one entry is in the log: the oid that does not exist is
    // dropped before the card is opened.
    EXPECT_EQ(std::vector<std::string>{"display " + std::to_string(plain)}, plat::pim::ContactCardLog());
}

// The size calculation is a static method that needs neither a device nor a logon, so this test
// does without the fixture.
TEST(PoomPictureSize, ExtremeShapesStayBounded)
{
    // Covering is limited to four times the box: a picture of 1 by 100000 would need a height of
    // 10,000,000 for a width of 100, and gets 400. Fitting never goes below 1, although 100000 by
    // 1 would scale to 0.001. The row with two billion per side needs intermediate products wider
    // than 32 bits. An empty picture gets the size of the box, and an empty box gives 1 by 1.
    struct Case {
        int W, H, w, h;
        BOOL crop;
        int wantW, wantH;
    } cases[] = {
        {400, 300, 100, 100, FALSE, 100, 75},
        {400, 300, 100, 100, TRUE, 133, 100},
        {300, 400, 100, 100, FALSE, 75, 100},
        {300, 400, 100, 100, TRUE, 100, 133},
        {1, 100000, 100, 100, TRUE, 100, 400},
        {100000, 1, 100, 100, TRUE, 400, 100},
        {100000, 1, 100, 100, FALSE, 100, 1},
        {2000000000, 2000000000, 100, 100, TRUE, 100, 100},
        // Empty shapes or boxes divide by nothing.
        {0, 300, 100, 80, TRUE, 100, 80},
        {400, 0, 100, 80, FALSE, 100, 80},
        {400, 300, 0, 0, TRUE, 1, 1},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        CPoomContacts::PictureTargetSize(c.W, c.H, c.w, c.h, c.crop, &w, &h);
        EXPECT_EQ(c.wantW, w) << c.W << "x" << c.H;
        EXPECT_EQ(c.wantH, h) << c.W << "x" << c.H;
    }
}

TEST_F(PoomContactsTest, IndexesAndOidsOfTheFolder)
{
    EXPECT_EQ(0, poom->GetCount());
    EXPECT_EQ(nullptr, poom->GetItemAt(1));
    // Baker is added before Adams but ends up at index 2: positions follow the file-as order, not
    // the order of creation, and an index can therefore shift when another contact is added.
    LONG b = Add({{&IContact::put_LastName, u"Baker"}});
    LONG a = Add({{&IContact::put_LastName, u"Adams"}});
    EXPECT_EQ(2, poom->GetCount());
    EXPECT_EQ(1, poom->IndexOfOid(a));
    EXPECT_EQ(2, poom->IndexOfOid(b));
    for (LONG bad : {-1, 0, 1, 0x7FFFFFF0}) {
        EXPECT_EQ(-1, poom->IndexOfOid(bad)) << bad;
        EXPECT_EQ(nullptr, poom->GetItemByOid(bad)) << bad;
    }
    // With two contacts, 3 is the first index past the end, and the largest int checks that the
    // bounds test does not overflow.
    for (int outside : {-1, 0, 3, 0x7FFFFFFF}) EXPECT_EQ(nullptr, poom->GetItemAt(outside)) << outside;
    IContact* c = poom->GetItemAt(2);
    ASSERT_NE(nullptr, c);
    LONG oid = 0;
    c->get_Oid(&oid);
    EXPECT_EQ(b, oid);
    c->Release();
}

TEST_F(PoomContactsTest, NewContactSavesTheNumberAndOpensTheEditor)
{
    EXPECT_EQ(S_OK, poom->NewContact(nullptr, u"+1 (206) 555-0144"));
    ASSERT_EQ(1, poom->GetCount());
    IContact* c = poom->GetItemAt(1);
    ASSERT_NE(nullptr, c);
    WCHAR* mobile = poom->GetProperty(POOM_MOBILE, c);
    EXPECT_EQ(u"+1 (206) 555-0144", U(mobile));
    strings->Free(&mobile);
    LONG oid = 0;
    c->get_Oid(&oid);
    c->Release();
    auto log = plat::pim::ContactCardLog();
    ASSERT_EQ(1u, log.size());
    // The log holds the oid of the stored contact, so the contact has been saved, and has its oid,
    // by the time the editor opens for it.
    EXPECT_EQ("edit " + std::to_string(oid), log[0]);

    // The editor's answer is the result.
    ASSERT_TRUE(plat::SetDeviceSetting("contact_card", "cancel"));
    // Cancelling gives S_FALSE, which is still a success code, so a caller has to compare with
    // S_OK to notice it. The contact stays in the folder, as the count of 2 shows, even though no
    // number was given.
    EXPECT_EQ(S_FALSE, poom->NewContact(nullptr, nullptr));
    EXPECT_EQ(2, poom->GetCount());
}

TEST(PoomContactsDamaged, EveryOperationFailsSoftlyWithoutAStore)
{
    plat::testing::TempDevice device;
    {
        // The unreadable store is written and closed before the connection is first requested, so
        // the connection meets it when it opens.
        FILE* f = std::fopen((device.dir() + "/pim.vol").c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fputs("this is not a database, and it stays as it is", f);
        std::fclose(f);
    }
    CPoomContacts* poom = CPoomContacts::Instance();
    // The instance itself is still created. Callers need no null check for a broken store; each
    // operation reports the failure in its own way instead: 0, -1, null or a failed HRESULT.
    ASSERT_NE(nullptr, poom);
    EXPECT_EQ(0, poom->GetCount());
    EXPECT_EQ(nullptr, poom->GetItemAt(1));
    EXPECT_EQ(-1, poom->IndexOfOid(0x10001));
    EXPECT_EQ(nullptr, poom->GetPropertyByOid(POOM_FIRSTNAME, 0x10001));
    EXPECT_EQ(nullptr, poom->LoadPictureByOid(0x10001, 10, 10, 0, FALSE));
    WCHAR out[POOM_NAME_CHARS];
    EXPECT_EQ(0, poom->GetDisplayNameByOid(out, 0x10001, FALSE));
    EXPECT_TRUE(FAILED(poom->NewContact(nullptr, u"1")));
    EXPECT_TRUE(FAILED(poom->SetPictureFromFile(0x10001, u"\\My Documents\\x.png")));
    EXPECT_EQ(-1, poom->FindContactByName(u"Ann"));
    EXPECT_EQ(0, poom->EditContact(1));
    EXPECT_TRUE(FAILED(poom->DeleteContact(0x10001)));
    // There is no fixture here to do this. The connection is released while the temporary device,
    // a local variable, still exists.
    CPoomContacts::Release();
}

// ---- The Contacts program's operations ----

// A stream that records what it is asked, and fails where told.
class RecordingStream : public IStream {
public:
    // The answers are set by the test before the call, while the sizes, bytes and counters are
    // read after it.
    HRESULT setSizeAnswer = S_OK, writeAnswer = S_OK;
    ULONG shortWrite = 0;  // bytes less than asked that Write reports
    std::vector<ULONGLONG> sizes;
    std::vector<uint8_t> bytes;
    int writes = 0, commits = 0;

    STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The tests keep this stream on the stack, so references are not counted and releasing it
    // never destroys it.
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Read(void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* written) override
    {
        // The attempt is counted before the failure is answered, so the number of calls is known
        // even when no byte was accepted.
        ++writes;
        if (FAILED(writeAnswer)) return writeAnswer;
        bytes.insert(bytes.end(), static_cast<const uint8_t*>(pv), static_cast<const uint8_t*>(pv) + cb);
        // With shortWrite set, the call succeeds but reports fewer bytes than it was given. Only a
        // caller that compares the two counts can notice.
        if (written) *written = cb - shortWrite;
        return S_OK;
    }
    STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP SetSize(ULARGE_INTEGER size) override
    {
        // The requested size is recorded even when the answer is a failure.
        sizes.push_back(size.QuadPart);
        return setSizeAnswer;
    }
    STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP Commit(DWORD) override
    {
        ++commits;
        return S_OK;
    }
    STDMETHODIMP Revert() override { return E_NOTIMPL; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Clone(IStream**) override { return E_NOTIMPL; }
};

// Adds the picture folder and a set of files to the fixture: two valid pictures, an empty file,
// plain text with a picture's extension, and a JPEG cut in half. The bytes of the valid ones are
// kept in red and blue, so a test can compare them with what is stored.
class PoomContactsEditTest : public PoomContactsTest {
protected:
    void SetUp() override
    {
        PoomContactsTest::SetUp();
        CreateDirectoryW(u"\\My Documents", nullptr);
        CreateDirectoryW(u"\\My Documents\\My Pictures", nullptr);
        red = imaging_test::EncodePng(4, 2, std::vector<uint8_t>(4 * 2 * 4, 0xC0));
        blue = imaging_test::EncodeJpeg(6, 6, std::vector<uint8_t>(6 * 6 * 3, 0x40));
        WriteFile("Red.png", red);
        WriteFile("Blue.jpg", blue);
        WriteFile("Empty.png", {});
        WriteFile("notes.png", {'h', 'e', 'l', 'l', 'o'});
        std::vector<uint8_t> damaged = blue;
        // The first half keeps the JPEG header, so the file still looks like a picture by its
        // start and fails only when it is decoded.
        damaged.resize(damaged.size() / 2);
        WriteFile("Damaged.jpg", damaged);
    }
    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(device.fs("My Documents/My Pictures/" + name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static std::u16string Pictures(const std::u16string& name) { return u"\\My Documents\\My Pictures\\" + name; }
    // The contact's stored picture bytes, as another process would read them.
    std::vector<uint8_t> StoredPicture(LONG oid)
    {
        // Reads through a session of its own, so it sees what has been saved and nothing that the
        // connection under test merely holds. A missing contact or picture gives an empty vector,
        // not a test failure.
        IPOutlookApp2* app = nullptr;
        EXPECT_EQ(S_OK, CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp2,
                                         reinterpret_cast<void**>(&app)));
        app->Logon(0);
        std::vector<uint8_t> bytes;
        IItem* item = nullptr;
        if (SUCCEEDED(app->GetItemFromOidEx(oid, 0, &item)) && item) {
            IStream* s = nullptr;
            if (SUCCEEDED(item->OpenProperty(PIMPR_PICTURE, GENERIC_READ, &s)) && s) {
                uint8_t chunk[4096];
                ULONG got = 0;
                // A read at the end of the stream can still be a success code, so the loop also
                // stops when no bytes were delivered.
                while (SUCCEEDED(s->Read(chunk, sizeof chunk, &got)) && got)
                    bytes.insert(bytes.end(), chunk, chunk + got);
                s->Release();
            }
            item->Release();
        }
        app->Logoff();
        app->Release();
        return bytes;
    }

    std::vector<uint8_t> red, blue;
};

TEST_F(PoomContactsEditTest, FilesAreCopiedIntoStreamsWhole)
{
    // A zero-byte file: size 0, nothing written, committed.
    RecordingStream empty;
    EXPECT_EQ(S_OK, poom->WriteFileToStream(Pictures(u"Empty.png").c_str(), &empty, TRUE));
    EXPECT_EQ(std::vector<ULONGLONG>{0}, empty.sizes);
    EXPECT_TRUE(empty.bytes.empty());
    EXPECT_EQ(1, empty.commits);

    // A picture: sized first, written in one Write, committed; without the flag it is not sized.
    RecordingStream whole, unsized;
    EXPECT_EQ(S_OK, poom->WriteFileToStream(Pictures(u"Red.png").c_str(), &whole, TRUE));
    EXPECT_EQ(std::vector<ULONGLONG>{red.size()}, whole.sizes);
    EXPECT_EQ(red, whole.bytes);
    // A single Write for the whole file means the stream never goes through a half-written state
    // between calls.
    EXPECT_EQ(1, whole.writes);
    EXPECT_EQ(1, whole.commits);
    EXPECT_EQ(S_OK, poom->WriteFileToStream(Pictures(u"Red.png").c_str(), &unsized, FALSE));
    EXPECT_TRUE(unsized.sizes.empty());
    EXPECT_EQ(red, unsized.bytes);

    // Failures are answered, and nothing is committed after one.
    RecordingStream noSize, noWrite, shortWrite, any;
    noSize.setSizeAnswer = STG_E_MEDIUMFULL;
    noWrite.writeAnswer = STG_E_ACCESSDENIED;
    // The stream will answer S_OK for one byte less than it was given. The copy has to treat that
    // as a failure and must not commit.
    shortWrite.shortWrite = 1;
    EXPECT_EQ(STG_E_MEDIUMFULL, poom->WriteFileToStream(Pictures(u"Red.png").c_str(), &noSize, TRUE));
    EXPECT_EQ(0, noSize.writes);
    EXPECT_EQ(STG_E_ACCESSDENIED, poom->WriteFileToStream(Pictures(u"Red.png").c_str(), &noWrite, TRUE));
    EXPECT_TRUE(FAILED(poom->WriteFileToStream(Pictures(u"Red.png").c_str(), &shortWrite, TRUE)));
    EXPECT_EQ(E_INVALIDARG, poom->WriteFileToStream(Pictures(u"Missing.png").c_str(), &any, TRUE));
    EXPECT_EQ(E_INVALIDARG, poom->WriteFileToStream(nullptr, &any, TRUE));
    EXPECT_EQ(E_INVALIDARG, poom->WriteFileToStream(Pictures(u"Red.png").c_str(), nullptr, TRUE));
    // The sum covers a failure at each stage: sizing, writing, a short write and arguments refused
    // before the stream is touched. One commit in any of them would make it non-zero.
    EXPECT_EQ(0, noWrite.commits + shortWrite.commits + any.commits + noSize.commits);
}

TEST_F(PoomContactsEditTest, OnlyPicturesReplaceTheStoredPicture)
{
    LONG oid = Add({{&IContact::put_FirstName, u"Ann"}});
    ASSERT_EQ(S_OK, poom->SetPictureFromFile(oid, Pictures(u"Red.png").c_str()));
    EXPECT_EQ(red, StoredPicture(oid));

    struct Case {
        const char16_t* file;
        HRESULT want;  // 0: any failure
    } cases[] = {
        {u"notes.png", POOM_E_NOT_A_PICTURE},
        {u"Empty.png", POOM_E_NOT_A_PICTURE},
        {u"Damaged.jpg", 0},
        {u"Missing.png", E_INVALIDARG},
    };
    for (const Case& c : cases) {
        // The narrow copy of the file name is only for the failure message; the names in the table
        // are plain ASCII.
        SCOPED_TRACE(std::string(c.file, c.file + std::char_traits<char16_t>::length(c.file)));
        HRESULT hr = poom->SetPictureFromFile(oid, Pictures(c.file).c_str());
        EXPECT_TRUE(FAILED(hr));
        if (c.want) {
            EXPECT_EQ(c.want, hr);
        }
        // The file must be read and decoded before the stored picture is touched. Otherwise a
        // refused file would leave the contact with no picture or with a broken one.
        EXPECT_EQ(red, StoredPicture(oid));  // the old picture is kept
    }
    EXPECT_EQ(E_INVALIDARG, poom->SetPictureFromFile(oid, nullptr));
    // No such contact: a failure, never success.
    EXPECT_TRUE(FAILED(poom->SetPictureFromFile(oid + 1000, Pictures(u"Blue.jpg").c_str())));
    // Oid 0 belongs to no contact. The file is a valid picture, so the failure can only come from
    // the contact.
    EXPECT_TRUE(FAILED(poom->SetPictureFromFile(0, Pictures(u"Blue.jpg").c_str())));

    ASSERT_EQ(S_OK, poom->SetPictureFromFile(oid, Pictures(u"Blue.jpg").c_str()));
    EXPECT_EQ(blue, StoredPicture(oid));
}

TEST_F(PoomContactsEditTest, PickingAPictureStoresTheChosenFile)
{
    LONG oid = Add({{&IContact::put_FirstName, u"Ann"}});
    WCHAR path[MAX_PATH] = u"stale";
    // The device setting supplies the picker's answer, so no dialog has to be operated.
    ASSERT_TRUE(plat::SetDeviceSetting("picture_picker", "Blue.jpg"));
    EXPECT_EQ(S_OK, poom->PickPicture(path));
    EXPECT_EQ(Pictures(u"Blue.jpg"), std::u16string(path));
    EXPECT_EQ(1, poom->PickAndSetPicture(oid));
    EXPECT_EQ(blue, StoredPicture(oid));

    // Cancelled: an error, an empty buffer, the picture kept.
    ASSERT_TRUE(plat::SetDeviceSetting("picture_picker", "cancel"));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_CANCELLED), poom->PickPicture(path));
    // The buffer still held the path from the successful pick, so an empty first character proves
    // that cancelling clears it.
    EXPECT_EQ(0, path[0]);
    EXPECT_EQ(0, poom->PickAndSetPicture(oid));
    EXPECT_EQ(blue, StoredPicture(oid));
    EXPECT_EQ(E_OUTOFMEMORY, poom->PickPicture(nullptr));

    // A chosen file that is not a picture: 0, the picture kept.
    ASSERT_TRUE(plat::SetDeviceSetting("picture_picker", "notes.png"));
    EXPECT_EQ(0, poom->PickAndSetPicture(oid));
    EXPECT_EQ(blue, StoredPicture(oid));
}

TEST_F(PoomContactsEditTest, ContactsAreFoundByNameOrNumber)
{
    WCHAR none[] = u"Nobody";
    EXPECT_EQ(-1, poom->FindContactByName(none));  // an empty folder
    Add({{&IContact::put_FirstName, u"Ann"}, {&IContact::put_LastName, u"Brown"}});
    // Added after Ann Brown but filed as "Adams, Bob", so Bob comes first in the list. The wanted
    // positions are therefore asked from IndexOfOid once all contacts exist, and the company files
    // third.
    LONG bob = Add({{&IContact::put_FirstName, u"Bob"},
                    {&IContact::put_LastName, u"Adams"},
                    {&IContact::put_MobileTelephoneNumber, u"+1 (425) 555-0100"}});
    Add({{&IContact::put_CompanyName, u"Quillmark"}});
    // Names match in either order and without regard to case. A number matches on its digits:
    // "4255550100" finds "+1 (425) 555-0100" although the prefix and punctuation are missing.
    // Blank text finds nothing, not the first contact.
    struct Case {
        const char16_t* text;
        int want;
    } cases[] = {
        {u"Bob Adams", poom->IndexOfOid(bob)},
        {u"adams, bob", poom->IndexOfOid(bob)},  // the FileAs form
        {u"4255550100", poom->IndexOfOid(bob)},
        {u"Quillmark", 3},
        {u"Ann", -1},  // a part of a name is no match
        {u"555-0199", -1},
        {u"", -1},
        {u"   ", -1},
    };
    for (const Case& c : cases) {
        std::u16string text = c.text;
        EXPECT_EQ(c.want, poom->FindContactByName(text.data())) << std::string(text.begin(), text.end());
    }
    EXPECT_EQ(-1, poom->FindContactByName(nullptr));
}

TEST_F(PoomContactsEditTest, ContactsOpenInTheCardByIndexOrOid)
{
    EXPECT_EQ(0, poom->EditContact(1));  // an empty folder
    LONG first = Add({{&IContact::put_FirstName, u"Ann"}});
    LONG second = Add({{&IContact::put_FirstName, u"Bob"}});
    EXPECT_EQ(1, poom->EditContact(2));
    EXPECT_EQ(1, poom->EditContactByOid(first));
    EXPECT_EQ(0, poom->EditContact(3));
    EXPECT_EQ(0, poom->EditContact(0));
    EXPECT_EQ(0, poom->EditContactByOid(second + 1000));
    // Only the two successful calls leave an entry, in the order they were made: first by index,
    // then by oid.
    EXPECT_EQ((std::vector<std::string>{"display " + std::to_string(second), "display " + std::to_string(first)}),
              plat::pim::ContactCardLog());
    ASSERT_TRUE(plat::SetDeviceSetting("contact_card", "fail"));
    // The contact exists, so the 0 comes from the card itself: its failure is passed on to the
    // caller.
    EXPECT_EQ(0, poom->EditContact(1));
}

TEST_F(PoomContactsEditTest, DeletingTellsTheBoundWindow)
{
    LONG ann = Add({{&IContact::put_FirstName, u"Ann"}});
    LONG bob = Add({{&IContact::put_FirstName, u"Bob"}});
    // A connection bound to a window replaces the process-wide one and reports there.
    std::string error;
    // The window calls below run against a server inside the test process, started before the
    // window is created and stopped once the window is gone.
    ASSERT_TRUE(plat::StartInProcessServer(&error)) << error;
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"PoomBoundWindow";
    ASSERT_NE(0, RegisterClassW(&wc));
    HWND window = CreateWindowExW(0, u"PoomBoundWindow", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    CPoomContacts* bound = new CPoomContacts(window);
    EXPECT_EQ(bound, CPoomContacts::Instance());
    // The fixture's pointer must follow the replacement, as the connection it was given in SetUp
    // is no longer the current one.
    poom = bound;

    EXPECT_EQ(S_OK, poom->DeleteContact(ann));
    EXPECT_EQ(1, poom->GetCount());
    EXPECT_EQ(-1, poom->IndexOfOid(ann));
    // Deleting the same contact twice is an error, not a silent success, and oid 0 gets the same
    // answer.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_FOUND), poom->DeleteContact(ann));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_FOUND), poom->DeleteContact(0));

    bool deleted = false;
    // The notice reaches the window's message queue, so the condition drains the queue on each
    // attempt until the message with Ann's oid in wParam turns up. Other messages are removed and
    // ignored.
    EXPECT_TRUE(plat::testing::WaitFor([&] {
        MSG msg;
        while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE))
            if (msg.message == PIM_ITEM_DELETED_LOCAL && LONG(msg.wParam) == ann) deleted = true;
        return deleted;
    }));
    EXPECT_EQ(1, poom->IndexOfOid(bob));
    // The connection goes first, as it is bound to the window, then the window, then the server.
    // TearDown calls Release once more, so a second call must do no harm.
    CPoomContacts::Release();
    DestroyWindow(window);
    UnregisterClassW(u"PoomBoundWindow", nullptr);
    plat::StopInProcessServer();
}

}  // namespace
