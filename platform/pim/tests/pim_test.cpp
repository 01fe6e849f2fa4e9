// The contacts object model over pim.vol.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>
#include <string>
#include <vector>

#include "pim_device.h"
#include "pim_store.h"
#include "imaging.h"
#include "pimstore.h"
#include "plat/device.h"
#include "plat/text.h"
#include "device_test.h"
#include "windows.h"

namespace {

// Holds one COM reference and releases it when the scope ends, so an ASSERT that leaves a test
// early does not leak the object.
template <typename T>
struct Ptr {
    T* p = nullptr;
    ~Ptr() { reset(); }
    void reset()
    {
        if (p) p->Release();
        p = nullptr;
    }
    // Releases what is held before handing out the address. A Ptr can therefore be filled again
    // and again, and it is null while the call runs, so a call that fails without writing leaves
    // it null.
    T** out()
    {
        reset();
        return &p;
    }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Takes ownership: the BSTR is freed here and must not be used afterwards. A null BSTR, which
// stands for an empty one, gives an empty string. The length comes from SysStringLen, so embedded
// zeros are kept.
std::u16string Str(BSTR b)
{
    std::u16string s = b ? std::u16string(b, SysStringLen(b)) : std::u16string();
    SysFreeString(b);
    return s;
}

// A null field means that its property is not set at all, which is different from setting an empty
// string.
struct Person {
    const char16_t* first;
    const char16_t* last;
    const char16_t* mobile;
    const char16_t* business;
};

// The store without a server; PimNotifyTest starts one.
class PimTest : public plat::testing::DeviceTest {
protected:
    // With ByTest the device's server is left to the test to start. SetUp below does not start it,
    // as the object model works on the store alone.
    PimTest() : DeviceTest({}, plat::testing::DeviceStart::ByTest) {}
    void SetUp() override
    {
        // CoInitializeEx answers S_FALSE when the thread is already initialised. That is a success
        // too, so the exact value is not compared.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp2,
                                         reinterpret_cast<void**>(app.out())));
        ASSERT_EQ(S_OK, app->Logon(0));
        ASSERT_EQ(S_OK, app->GetDefaultFolder(olFolderContacts, folder.out()));
        // Needed just to reach IPOlItems2. Its reference goes at the end of SetUp, while items
        // keeps one of its own.
        Ptr<IPOutlookItemCollection> coll;
        ASSERT_EQ(S_OK, folder->get_Items(coll.out()));
        ASSERT_EQ(S_OK, coll->QueryInterface(IID_IPOlItems2, reinterpret_cast<void**>(items.out())));
    }
    void TearDown() override
    {
        LogOff();
        DeviceTest::TearDown();
    }
    // Releases from the inside out: the collection and the folder, then the logon, then COM
    // itself. It is apart from TearDown so that PimNotifyTest can destroy its window between the
    // logoff and the end of the device.
    void LogOff()
    {
        items.reset();
        folder.reset();
        if (app) app->Logoff();
        app.reset();
        CoUninitialize();
    }

    LONG Add(const Person& p)
    {
        Ptr<IContact> c;
        EXPECT_EQ(S_OK, app->CreateItem(olContactItem, reinterpret_cast<IUnknown**>(c.out())));
        BSTR b;
        // The comma keeps the setter and the free under the same if. The setter does not take the
        // BSTR over, so the caller frees it after the call.
        if (p.first) c->put_FirstName(b = SysAllocString(p.first)), SysFreeString(b);
        if (p.last) c->put_LastName(b = SysAllocString(p.last)), SysFreeString(b);
        if (p.mobile) c->put_MobileTelephoneNumber(b = SysAllocString(p.mobile)), SysFreeString(b);
        if (p.business) c->put_BusinessTelephoneNumber(b = SysAllocString(p.business)), SysFreeString(b);
        EXPECT_EQ(S_OK, c->Save());
        LONG oid = 0;
        c->get_Oid(&oid);
        return oid;
    }

    int Count()
    {
        // Starts at -1, so a call that fails without writing cannot pass for an empty store.
        int n = -1;
        EXPECT_EQ(S_OK, items->get_Count(&n));
        return n;
    }

    std::u16string FileAsAt(int index)
    {
        Ptr<IContact> c;
        if (items->Item(index, reinterpret_cast<IUnknown**>(c.out())) != S_OK) return u"<none>";
        BSTR b = nullptr;
        c->get_FileAs(&b);
        return Str(b);
    }

    // These three must be empty before CoUninitialize, which LogOff sees to. Left to the
    // destructors, the releases would come after COM was closed.
    Ptr<IPOutlookApp2> app;
    Ptr<IFolder> folder;
    Ptr<IPOlItems2> items;
};

TEST_F(PimTest, SavedContactsAreFoundByOidAndIndexInFileAsOrder)
{
    EXPECT_EQ(0, Count());
    LONG zed = Add({u"Zoë", u"Zimmer", nullptr, nullptr});
    LONG amy = Add({u"amy", u"adams", nullptr, nullptr});
    LONG bob = Add({u"Bob", u"Baker", nullptr, nullptr});
    LONG umit = Add({u"Ümit", u"Ünal", nullptr, nullptr});
    Add({u"Uwe", u"Unger", nullptr, nullptr});
    for (LONG oid : {zed, amy, bob, umit}) {
        // The ids -1, 0 and 1 are refused as arguments further down, so a real contact must get
        // one above them.
        EXPECT_NE(-1, oid);
        EXPECT_GT(oid, 1);
    }
    EXPECT_NE(zed, amy);
    ASSERT_EQ(5, Count());
    // Default order: FileAs ("Last, First") without regard to case or accents.
    EXPECT_EQ(u"adams, amy", FileAsAt(1));
    EXPECT_EQ(u"Baker, Bob", FileAsAt(2));
    // Ü sorts as u, and "unal" comes before "unger". By character code Ü (U+00DC) would come after
    // Z, and the lower-case "adams" would also fall behind "Zimmer".
    EXPECT_EQ(u"Ünal, Ümit", FileAsAt(3));
    EXPECT_EQ(u"Unger, Uwe", FileAsAt(4));
    EXPECT_EQ(u"Zimmer, Zoë", FileAsAt(5));
    EXPECT_EQ(u"<none>", FileAsAt(0));
    EXPECT_EQ(u"<none>", FileAsAt(6));

    // Starts at a value that cannot be right, so a call that answers S_OK without writing the
    // index is noticed.
    DWORD index = 99;
    EXPECT_EQ(S_OK, GetItemIndexFromOid(items.p, CEOID(bob), &index));
    // This index counts from 0 while Item counts from 1: Baker is second in the list, so FileAsAt
    // finds him at 2 and this call gives 1.
    EXPECT_EQ(1u, index);
    EXPECT_TRUE(FAILED(GetItemIndexFromOid(items.p, 0x7FFFFFF0, &index)));

    Ptr<IUnknown> unk;
    ASSERT_EQ(S_OK, app->GetItemFromOid(amy, unk.out()));
    Ptr<IContact> c;
    ASSERT_EQ(S_OK, unk->QueryInterface(IID_IContact, reinterpret_cast<void**>(c.out())));
    BSTR b = nullptr;
    c->get_FirstName(&b);
    EXPECT_EQ(u"amy", Str(b));

    // These values are bad arguments and get E_INVALIDARG. An id that merely belongs to no contact
    // is a failure as well, but the tests do not fix its code.
    for (LONG bad : {-1, 0, 1}) {
        EXPECT_EQ(E_INVALIDARG, app->GetItemFromOid(bad, unk.out())) << bad;
        Ptr<IItem> item;
        EXPECT_EQ(E_INVALIDARG, app->GetItemFromOidEx(bad, 0, item.out())) << bad;
    }
}

TEST_F(PimTest, RenamingAContactMovesItAndExplicitFileAsSticks)
{
    LONG a = Add({u"Al", u"Young", nullptr, nullptr});
    Add({u"Bea", u"Moss", nullptr, nullptr});
    Ptr<IItem> item;
    ASSERT_EQ(S_OK, app->GetItemFromOidEx(a, 0, item.out()));
    Ptr<IContact> c;
    ASSERT_EQ(S_OK, item->QueryInterface(IID_IContact, reinterpret_cast<void**>(c.out())));
    BSTR b = SysAllocString(u"Able");
    c->put_LastName(b);
    SysFreeString(b);
    ASSERT_EQ(S_OK, c->Save());
    // The file-as name was never set by hand, so it follows the new last name: "Young, Al" stood
    // behind "Moss, Bea", and "Able, Al" stands before it.
    EXPECT_EQ(u"Able, Al", FileAsAt(1));

    b = SysAllocString(u"Zulu Records");
    c->put_FileAs(b);
    SysFreeString(b);
    ASSERT_EQ(S_OK, c->Save());
    // "Zulu Records" sorts behind "Moss, Bea", so the contact moves back to the second place. The
    // name given by hand is now used in place of "Able, Al".
    EXPECT_EQ(u"Zulu Records", FileAsAt(2));
}

TEST_F(PimTest, DeleteRemovesTheContactOnce)
{
    LONG a = Add({u"Ann", u"Lee", nullptr, nullptr});
    Ptr<IItem> item;
    ASSERT_EQ(S_OK, app->GetItemFromOidEx(a, 0, item.out()));
    // Delete works at once, without a Save: the count is 0 on the next line.
    EXPECT_EQ(S_OK, item->Delete());
    EXPECT_EQ(0, Count());
    // The item object is still held after its record is gone. Calls on it must fail cleanly and
    // must not act on another contact.
    EXPECT_TRUE(FAILED(item->Delete()));
    Ptr<IUnknown> unk;
    EXPECT_TRUE(FAILED(app->GetItemFromOid(a, unk.out())));
    // Saving a contact that another process deleted fails instead of bringing it back.
    EXPECT_TRUE(FAILED(item->Save()));
    EXPECT_EQ(0, Count());
    // Object ids are not reused.
    EXPECT_NE(a, Add({u"Ann", u"Lee", nullptr, nullptr}));
}

TEST_F(PimTest, RingtonePropertyReportsNotFoundAndIsAllocatedOnTheGivenHeap)
{
    LONG a = Add({u"Ann", u"Lee", nullptr, nullptr});
    Ptr<IItem> item;
    ASSERT_EQ(S_OK, app->GetItemFromOidEx(a, 0, item.out()));
    CEPROPID ids[] = {PIMPR_RINGTONE, PIMPR_CATEGORIES};
    CEPROPVAL* vals = nullptr;
    ULONG cb = 0;
    HANDLE heap = GetProcessHeap();
    // With CEDB_ALLOWREALLOC and a null pointer, GetProps allocates the block on the heap passed
    // last. The caller then owns it and frees it from that same heap.
    ASSERT_EQ(S_OK, item->GetProps(ids, CEDB_ALLOWREALLOC, 2, &vals, &cb, heap));
    ASSERT_NE(nullptr, vals);
    // The call as a whole answers S_OK. What is missing is told value by value in wFlags, so a
    // caller has to look there before it reads a string.
    EXPECT_TRUE(vals[0].wFlags & CEDB_PROPNOTFOUND);
    EXPECT_TRUE(vals[1].wFlags & CEDB_PROPNOTFOUND);
    EXPECT_TRUE(HeapFree(heap, 0, vals));

    CEPROPVAL set[2] = {};
    set[0].propid = PIMPR_RINGTONE;
    // The cast is needed because lpwstr is a pointer to writable text; the call takes the string
    // as input.
    set[0].val.lpwstr = const_cast<LPWSTR>(u"\\Windows\\Rings\\Chime.wav");
    set[1].propid = PIMPR_CATEGORIES;
    set[1].val.lpwstr = const_cast<LPWSTR>(u"Personal, Golf");
    ASSERT_EQ(S_OK, item->SetProps(0, 2, set));
    ASSERT_EQ(S_OK, item->Save());

    Ptr<IItem> again;
    // A second item object, so that the values come from what was saved and not from the object
    // that was just written to.
    ASSERT_EQ(S_OK, app->GetItemFromOidEx(a, 0, again.out()));
    vals = nullptr;
    // A null heap means the process heap, which is why the block is freed with GetProcessHeap
    // below.
    ASSERT_EQ(S_OK, again->GetProps(ids, CEDB_ALLOWREALLOC, 2, &vals, &cb, nullptr));
    EXPECT_FALSE(vals[0].wFlags & CEDB_PROPNOTFOUND);
    EXPECT_EQ(std::u16string(u"\\Windows\\Rings\\Chime.wav"), vals[0].val.lpwstr);
    EXPECT_EQ(std::u16string(u"Personal, Golf"), vals[1].val.lpwstr);
    HeapFree(GetProcessHeap(), 0, vals);

    // A caller's block that is too small is refused with the size needed.
    CEPROPVAL small[1];
    CEPROPVAL* fixed = small;
    ULONG size = sizeof small;
    // Without CEDB_ALLOWREALLOC the block stays the caller's own. size goes in as the bytes it
    // has, room for one value, and comes back as the bytes that two values and their strings need.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), again->GetProps(ids, 0, 2, &fixed, &size, nullptr));
    EXPECT_GT(size, sizeof small);

    // A value without a string removes the property.
    CEPROPVAL clear = {};
    clear.propid = PIMPR_RINGTONE;
    ASSERT_EQ(S_OK, again->SetProps(0, 1, &clear));
    ASSERT_EQ(S_OK, again->Save());
    Ptr<IItem> third;
    ASSERT_EQ(S_OK, app->GetItemFromOidEx(a, 0, third.out()));
    vals = nullptr;
    ASSERT_EQ(S_OK, third->GetProps(ids, CEDB_ALLOWREALLOC, 1, &vals, &cb, nullptr));
    EXPECT_TRUE(vals[0].wFlags & CEDB_PROPNOTFOUND);
    HeapFree(GetProcessHeap(), 0, vals);
}

TEST_F(PimTest, ContactRefusesPropertiesItDoesNotHoldWithoutReadingTheirValue)
{
    LONG a = Add({u"Ann", u"Lee", nullptr, nullptr});
    Ptr<IItem> item;
    ASSERT_EQ(S_OK, app->GetItemFromOidEx(a, 0, item.out()));
    // A number property: its value is no string pointer. The batch is refused whole.
    CEPROPVAL set[2] = {};
    // The first entry is valid on purpose. If the batch were applied entry by entry, "Golf" would
    // stay behind although the call failed, and the read at the end would find it.
    set[0].propid = PIMPR_CATEGORIES;
    set[0].val.lpwstr = const_cast<LPWSTR>(u"Golf");
    set[1].propid = PIMPR_FOLDERNOTIFICATIONS;
    // Taken for a string pointer this would be address 5, and reading it would crash. The
    // property's type has to be checked before its value is used.
    set[1].val.ulVal = 5;
    EXPECT_EQ(E_INVALIDARG, item->SetProps(0, 2, set));
    set[1].propid = PROPIDFromType(CEVT_UI4, 0x7777);
    EXPECT_EQ(E_INVALIDARG, item->SetProps(0, 2, set));
    // Saved so that anything the refused batches had left in the item would reach the store before
    // the categories are read.
    ASSERT_EQ(S_OK, item->Save());
    CEPROPID id = PIMPR_CATEGORIES;
    CEPROPVAL* vals = nullptr;
    ULONG cb = 0;
    ASSERT_EQ(S_OK, item->GetProps(&id, CEDB_ALLOWREALLOC, 1, &vals, &cb, nullptr));
    EXPECT_TRUE(vals[0].wFlags & CEDB_PROPNOTFOUND);
    HeapFree(GetProcessHeap(), 0, vals);
}

TEST_F(PimTest, FolderListsCategoriesAndTakesTheNotificationsProperty)
{
    Ptr<IItem> fitem;
    ASSERT_EQ(S_OK, folder->QueryInterface(IID_IItem, reinterpret_cast<void**>(fitem.out())));
    LONG a = Add({u"Ann", u"Lee", nullptr, nullptr});
    Ptr<IItem> item;
    ASSERT_EQ(S_OK, app->GetItemFromOidEx(a, 0, item.out()));
    CEPROPVAL cat = {};
    cat.propid = PIMPR_CATEGORIES;
    // The uneven blanks are deliberate: the folder's list must show "Golf" and "Holiday" trimmed.
    cat.val.lpwstr = const_cast<LPWSTR>(u"Golf,  Holiday ");
    ASSERT_EQ(S_OK, item->SetProps(0, 1, &cat));
    ASSERT_EQ(S_OK, item->Save());

    CEPROPID id = PIMPR_FOLDER_CATEGORIES;
    CEPROPVAL* vals = nullptr;
    ULONG cb = 0;
    ASSERT_EQ(S_OK, fitem->GetProps(&id, CEDB_ALLOWREALLOC, 1, &vals, &cb, GetProcessHeap()));
    // The one contact has Golf and Holiday. Business and Personal are in the list without any
    // contact using them, and the four names come sorted.
    EXPECT_EQ(std::u16string(u"Business, Golf, Holiday, Personal"), vals[0].val.lpwstr);
    HeapFree(GetProcessHeap(), 0, vals);

    CEPROPVAL note = {};
    note.propid = PIMPR_FOLDERNOTIFICATIONS;
    note.val.ulVal = PIMFOLDERNOTIFICATION_ALL;
    EXPECT_EQ(S_OK, fitem->SetProps(0, 1, &note));
    note.propid = PIMPR_RINGTONE;
    // The ringtone belongs to contacts, so the folder refuses it, just as a contact refuses the
    // folder's notification property.
    EXPECT_EQ(E_INVALIDARG, fitem->SetProps(0, 1, &note));
}

TEST_F(PimTest, PictureWrittenThroughTheStreamReadsBackByteForByte)
{
    LONG a = Add({u"Ann", u"Lee", nullptr, nullptr});
    // 70000 is more than 65535, so a length kept in 16 bits would show up as a shorter picture.
    std::vector<uint8_t> bytes(70000);
    // i * 7 alone repeats after 256 bytes. Adding i >> 8 moves each block on by one, so byte 0 is
    // 0 and byte 256 is 1, and neighbouring blocks that were swapped or written twice would not
    // compare equal.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + (i >> 8));
    bytes[0] = 0;  // embedded zero bytes survive

    Ptr<IItem> item;
    ASSERT_EQ(S_OK, app->GetItemFromOidEx(a, 0, item.out()));
    Ptr<IStream> ro;
    // There is no picture yet, so opening for reading fails. Opening for writing, as below, starts
    // a new one.
    EXPECT_TRUE(FAILED(item->OpenProperty(PIMPR_PICTURE, GENERIC_READ, ro.out())));

    Ptr<IStream> s;
    ASSERT_EQ(S_OK, item->OpenProperty(PIMPR_PICTURE, GENERIC_READ | GENERIC_WRITE, s.out()));
    ULARGE_INTEGER size;
    size.QuadPart = bytes.size();
    ASSERT_EQ(S_OK, s->SetSize(size));
    ULONG written = 0;
    ASSERT_EQ(S_OK, s->Write(bytes.data(), ULONG(bytes.size()), &written));
    EXPECT_EQ(bytes.size(), written);
    // Two steps store a picture: Commit hands the stream's bytes to the item, and the item's Save
    // writes them to the store. PictureIsOnlyStoredByCommitAndSave checks that one without the
    // other stores nothing.
    ASSERT_EQ(S_OK, s->Commit(STGC_DEFAULT));
    s.reset();
    ASSERT_EQ(S_OK, item->Save());

    // A new connection, as another program would make it.
    Ptr<IPOutlookApp2> other;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp2,
                                     reinterpret_cast<void**>(other.out())));
    ASSERT_EQ(S_OK, other->Logon(0));
    Ptr<IItem> read;
    ASSERT_EQ(S_OK, other->GetItemFromOidEx(a, 0, read.out()));
    ASSERT_EQ(S_OK, read->OpenProperty(PIMPR_PICTURE, GENERIC_READ, s.out()));
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    ASSERT_EQ(S_OK, s->Seek(zero, STREAM_SEEK_END, &end));
    EXPECT_EQ(bytes.size(), end.QuadPart);
    ASSERT_EQ(S_OK, s->Seek(zero, STREAM_SEEK_SET, nullptr));
    // Ten bytes longer than the picture, so that extra bytes in the stream would be read and seen.
    // It is then cut to the number of bytes that really came.
    std::vector<uint8_t> back(bytes.size() + 10);
    ULONG got = 0;
    s->Read(back.data(), ULONG(back.size()), &got);
    back.resize(got);
    EXPECT_EQ(bytes, back);
    // A read-only stream refuses writes.
    EXPECT_TRUE(FAILED(s->Write("x", 1, &written)));
    other->Logoff();
}

TEST_F(PimTest, PictureIsOnlyStoredByCommitAndSave)
{
    LONG a = Add({u"Ann", u"Lee", nullptr, nullptr});
    {
        Ptr<IItem> item;
        ASSERT_EQ(S_OK, app->GetItemFromOidEx(a, 0, item.out()));
        Ptr<IStream> s;
        ASSERT_EQ(S_OK, item->OpenProperty(PIMPR_PICTURE, GENERIC_READ | GENERIC_WRITE, s.out()));
        s->Write("abc", 3, nullptr);
        s.reset();  // no commit
        ASSERT_EQ(S_OK, item->Save());
    }
    {
        Ptr<IItem> item;
        ASSERT_EQ(S_OK, app->GetItemFromOidEx(a, 0, item.out()));
        Ptr<IStream> s;
        // The open for reading fails, which shows that the Save in the block above stored nothing:
        // its stream was never committed.
        EXPECT_TRUE(FAILED(item->OpenProperty(PIMPR_PICTURE, GENERIC_READ, s.out())));
        ASSERT_EQ(S_OK, item->OpenProperty(PIMPR_PICTURE, GENERIC_READ | GENERIC_WRITE, s.out()));
        s->Write("abc", 3, nullptr);
        s->Commit(STGC_DEFAULT);
        s.reset();  // committed but never saved
    }
    Ptr<IItem> item;
    // A new item again. The one above held a committed picture but went out of scope without a
    // Save, so the store must still have none.
    ASSERT_EQ(S_OK, app->GetItemFromOidEx(a, 0, item.out()));
    Ptr<IStream> s;
    EXPECT_TRUE(FAILED(item->OpenProperty(PIMPR_PICTURE, GENERIC_READ, s.out())));
    // The ringtone is a string property and cannot be opened as a stream.
    EXPECT_EQ(E_INVALIDARG, item->OpenProperty(PIMPR_RINGTONE, GENERIC_READ, s.out()));
}

TEST_F(PimTest, FindMatchingContactMatchesNumbersOnDigitsAndNamesOnTheDisplayName)
{
    LONG ann = Add({u"Ann", u"Lee", u"+1 (425) 555-0100", nullptr});
    LONG bob = Add({u"Bob", u"Stone", nullptr, u"+44 20 7946 0958"});
    LONG kim = Add({u"Kim", u"Ito", u"911", nullptr});
    // Numbers are written in different ways but share their last digits. "020 7946 0958" and the
    // stored "+44 20 7946 0958" both end in 2079460958, and "555-0100" is the end of 14255550100.
    // "11" also ends 911, yet must not match, because short numbers have to be equal as a whole.
    struct Case {
        const char16_t* text;
        // Real ids are above 1, so 0 is free to mean that nobody is found.
        LONG want;  // 0: no match
        CEPROPID prop;
    } cases[] = {
        {u"4255550100", ann, PIMPR_MOBILE_TELEPHONE_NUMBER},
        {u"+14255550100", ann, PIMPR_MOBILE_TELEPHONE_NUMBER},
        {u"555-0100", ann, PIMPR_MOBILE_TELEPHONE_NUMBER},
        {u"020 7946 0958", bob, PIMPR_BUSINESS_TELEPHONE_NUMBER},
        {u"0044 20 7946 0958", bob, PIMPR_BUSINESS_TELEPHONE_NUMBER},
        {u"0000000911", 0, 0},  // zeros alone do not make a long number
        {u"911", kim, PIMPR_MOBILE_TELEPHONE_NUMBER},
        {u"11", 0, 0},  // short numbers match only whole
        {u"4255550199", 0, 0},
        {u"lee, ann", ann, PIMPR_FILEAS},
        {u"  Bob Stone ", bob, PIMPR_FILEAS},
        {u"Bob", 0, 0},
        {u"Unknown", 0, 0},
        {u"", 0, 0},
    };
    for (const Case& c : cases) {
        Ptr<IItem> item;
        // A made-up value that a match must overwrite with the property that matched.
        CEPROPID prop = 123;
        HRESULT hr = FindMatchingContact(app.p, c.text, 0x80000004, item.out(), &prop);
        // Narrows each UTF-16 unit to one char, which is enough for the ASCII texts in the table.
        std::string label(c.text, c.text + std::char_traits<char16_t>::length(c.text));
        if (!c.want) {
            // No match is a success code with a null item, not an error, so callers must compare
            // with S_OK or look at the item.
            EXPECT_EQ(S_FALSE, hr) << label;
            EXPECT_FALSE(item) << label;
            continue;
        }
        ASSERT_EQ(S_OK, hr) << label;
        ASSERT_TRUE(item) << label;
        CEOID oid = 0;
        item->get_Oid(&oid);
        EXPECT_EQ(CEOID(c.want), oid) << label;
        EXPECT_EQ(c.prop, prop) << label;
    }
    Ptr<IItem> item;
    // item may still hold the last find; out() lets go of it before the call.
    EXPECT_EQ(E_INVALIDARG, FindMatchingContact(nullptr, u"911", 0, item.out(), nullptr));
    // A caller number of thousands of digits ending like Ann's still finds her, unharmed.
    std::u16string huge(5000, u'9');
    huge += u"4255550100";
    // The last argument may be null when the caller does not care which property matched.
    EXPECT_EQ(S_OK, FindMatchingContact(app.p, huge.c_str(), 0x80000004, item.out(), nullptr));
}

TEST_F(PimTest, VariantTimesConvertBothWays)
{
    // A DATE counts days from 1899-12-30, and its fraction is the time of day. For negative dates
    // the fraction still runs forward: -1.25 is one day back, the 29th, and then a quarter of a
    // day on, 06:00. The last column is the weekday, with Sunday as 0.
    struct Case {
        DATE date;
        WORD y, mo, d, h, mi, s, dow;
    } cases[] = {
        {0.0, 1899, 12, 30, 0, 0, 0, 6},   {2.5, 1900, 1, 1, 12, 0, 0, 1},      {-1.25, 1899, 12, 29, 6, 0, 0, 5},
        {36526.0, 2000, 1, 1, 0, 0, 0, 6}, {45658.75, 2025, 1, 1, 18, 0, 0, 3}, {36585.0, 2000, 2, 29, 0, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SYSTEMTIME st{};
        ASSERT_EQ(S_OK, app->VariantTimeToSystemTime(c.date, &st)) << c.date;
        EXPECT_EQ(c.y, st.wYear) << c.date;
        EXPECT_EQ(c.mo, st.wMonth) << c.date;
        EXPECT_EQ(c.d, st.wDay) << c.date;
        EXPECT_EQ(c.h, st.wHour) << c.date;
        EXPECT_EQ(c.mi, st.wMinute) << c.date;
        EXPECT_EQ(c.s, st.wSecond) << c.date;
        EXPECT_EQ(c.dow, st.wDayOfWeek) << c.date;
        DATE back = -1;
        ASSERT_EQ(S_OK, app->SystemTimeToVariantTime(&st, &back));
        // The time goes through fractions of a day, so it is compared with a tolerance. 1e-9 of a
        // day is less than a tenth of a millisecond.
        EXPECT_NEAR(c.date, back, 1e-9) << c.date;
    }
    SYSTEMTIME st{};
    EXPECT_EQ(E_INVALIDARG, app->VariantTimeToSystemTime(1e12, &st));
    // 700000 days are about 1916 years, which counted back from 1899 ends before year 1.
    EXPECT_EQ(E_INVALIDARG, app->VariantTimeToSystemTime(-700000.0, &st));
    // SYSTEMTIME has the weekday between month and day, so the 0 is the weekday and the 30 is the
    // day. The date itself does not exist and must be refused, not carried over into March.
    SYSTEMTIME feb30{2001, 2, 0, 30, 0, 0, 0, 0};
    DATE d;
    EXPECT_EQ(E_INVALIDARG, app->SystemTimeToVariantTime(&feb30, &d));
}

TEST_F(PimTest, ContactCardStandInRecordsAndAnswersAsScripted)
{
    LONG a = Add({u"Ann", u"Lee", nullptr, nullptr});
    Ptr<IItem> item;
    ASSERT_EQ(S_OK, app->GetItemFromOidEx(a, 0, item.out()));
    Ptr<IContact> c;
    ASSERT_EQ(S_OK, item->QueryInterface(IID_IContact, reinterpret_cast<void**>(c.out())));
    // Nothing is scripted and no server runs here, so the card answers S_OK without a window.
    EXPECT_EQ(S_OK, c->Display());
    // The setting is changed after the logon and still counts for the next call, so it is not
    // something fixed when the application object was made.
    ASSERT_TRUE(plat::SetDeviceSetting("contact_card", "cancel"));
    EXPECT_EQ(S_FALSE, item->Edit(nullptr));
    auto log = plat::pim::ContactCardLog();
    // The cancelled edit is logged like the display. The log says what was asked for, not how it
    // ended.
    ASSERT_EQ(2u, log.size());
    EXPECT_EQ("display " + std::to_string(a), log[0]);
    EXPECT_EQ("edit " + std::to_string(a), log[1]);
}

TEST_F(PimTest, SampleContactsAreSeededOnceWithDecodablePictures)
{
    std::string error;
    ASSERT_TRUE(plat::pim::SeedSampleContacts(&error)) << error;
    int n = Count();
    EXPECT_GE(n, 35);
    // Seeding again must succeed and add nothing, so it can be called on a device that already has
    // the samples.
    ASSERT_TRUE(plat::pim::SeedSampleContacts(&error)) << error;
    EXPECT_EQ(n, Count());

    Ptr<IImagingFactory> factory;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                                     reinterpret_cast<void**>(factory.out())));
    int pictures = 0, ringtones = 0, personal = 0, business = 0, foreign = 0;
    for (int i = 1; i <= n; ++i) {
        Ptr<IContact> c;
        ASSERT_EQ(S_OK, items->Item(i, reinterpret_cast<IUnknown**>(c.out())));
        BSTR b = nullptr;
        c->get_Categories(&b);
        std::u16string cats = Str(b);
        // The comparison adds 1 or 0. A contact in both categories counts in both sums, so
        // personal and business need not add up to n.
        personal += cats.find(u"Personal") != std::u16string::npos;
        business += cats.find(u"Business") != std::u16string::npos;
        c->get_MobileTelephoneNumber(&b);
        std::u16string mobile = Str(b);
        // rfind with position 0 looks at the start of the string alone. "+44 20 7946 0958" counts
        // as foreign, "+1 (617) 555-0155" does not, and a contact without a mobile number is left
        // out.
        foreign += !mobile.empty() && mobile.rfind(u"+1 ", 0) != 0;
        Ptr<IItem> item;
        ASSERT_EQ(S_OK, c->QueryInterface(IID_IItem, reinterpret_cast<void**>(item.out())));
        CEPROPID id = PIMPR_RINGTONE;
        CEPROPVAL* vals = nullptr;
        ULONG cb = 0;
        ASSERT_EQ(S_OK, item->GetProps(&id, CEDB_ALLOWREALLOC, 1, &vals, &cb, nullptr));
        ringtones += !(vals[0].wFlags & CEDB_PROPNOTFOUND);
        HeapFree(GetProcessHeap(), 0, vals);
        Ptr<IStream> s;
        // Not every sample needs a picture. One that has none is skipped here, and the total is
        // checked after the loop.
        if (FAILED(item->OpenProperty(PIMPR_PICTURE, GENERIC_READ, s.out()))) continue;
        Ptr<IImage> image;
        // The picture goes from the store's stream straight into the decoder, so a stored picture
        // that is damaged fails here with the contact's place in the list.
        ASSERT_EQ(S_OK, factory->CreateImageFromStream(s.p, image.out())) << i;
        ImageInfo info{};
        ASSERT_EQ(S_OK, image->GetImageInfo(&info));
        EXPECT_GE(info.Width, 100u);
        EXPECT_GE(info.Height, 100u);
        ++pictures;
    }
    EXPECT_GE(pictures, 4);
    EXPECT_GE(ringtones, 3);
    EXPECT_GE(personal, 10);
    EXPECT_GE(business, 10);
    EXPECT_GE(foreign, 8);
}

TEST_F(PimTest, AnotherDeviceDirectoryIsAnotherStore)
{
    LONG a = Add({u"Ann", u"Lee", nullptr, nullptr});
    {
        plat::testing::TempDevice other;
        // The same application object, logged on before the directory changed, now sees an empty
        // store. The store is looked up for the current device directory and not tied to the
        // logon.
        EXPECT_EQ(0, Count());
        Ptr<IUnknown> unk;
        EXPECT_TRUE(FAILED(app->GetItemFromOid(a, unk.out())));
        Add({u"Bea", u"Moss", nullptr, nullptr});
        EXPECT_EQ(1, Count());
    }
    // Points back to this test's own directory now that the other device is gone. The name is
    // checked along with the count because both stores held one contact: it must be Ann and not
    // Bea.
    plat::SetDeviceDir(device_.dir());
    EXPECT_EQ(1, Count());
    EXPECT_EQ(u"Lee, Ann", FileAsAt(1));
}

TEST_F(PimTest, ReadersOnAnotherThreadSeeWholeContactsWhileOneIsSaved)
{
    LONG a = Add({u"Ann", u"Lee", u"555-0100", nullptr});
    // Both are touched by two threads. The reader counts its failures here, and the main thread
    // checks the number after the join.
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::thread reader([&] {
        while (!stop) {
            Ptr<IUnknown> unk;
            if (app->GetItemFromOid(a, unk.out()) != S_OK) {
                ++bad;
                continue;
            }
            Ptr<IContact> c;
            unk->QueryInterface(IID_IContact, reinterpret_cast<void**>(c.out()));
            BSTR first = nullptr, last = nullptr;
            c->get_FirstName(&first);
            c->get_LastName(&last);
            std::u16string f = Str(first), l = Str(last);
            // Names are written together, so a reader never sees half of a save.
            if (f.size() != l.size()) ++bad;
        }
    });
    Ptr<IItem> item;
    ASSERT_EQ(S_OK, app->GetItemFromOidEx(a, 0, item.out()));
    Ptr<IContact> c;
    ASSERT_EQ(S_OK, item->QueryInterface(IID_IContact, reinterpret_cast<void**>(c.out())));
    for (int i = 0; i < 200; ++i) {
        // The length runs from 1 to 7 and starts over, so two saves in a row never have equal
        // lengths: i = 6 gives "ggggggg" and i = 7 gives "h". That is what lets the reader notice
        // a mix by length alone.
        std::u16string name(size_t(1 + i % 7), char16_t(u'a' + i % 26));
        BSTR b = SysAllocString(name.c_str());
        c->put_FirstName(b);
        c->put_LastName(b);
        SysFreeString(b);
        ASSERT_EQ(S_OK, c->Save());
    }
    stop = true;
    reader.join();
    EXPECT_EQ(0, bad.load());
}

TEST(PimDamagedStore, LogonFailsAndLeavesTheFileAlone)
{
    plat::testing::TempDevice device;
    std::string path = device.dir() + "/pim.vol";
    {
        // The inner scope closes the file, so the 4096 bytes are on disk before the logon tries to
        // open it.
        std::ofstream f(path, std::ios::binary);
        f << std::string(4096, 'x');
    }
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    Ptr<IPOutlookApp2> app;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp2,
                                     reinterpret_cast<void**>(app.out())));
    EXPECT_TRUE(FAILED(app->Logon(0)));
    Ptr<IFolder> folder;
    // After a failed logon the object still exists, but it has no store and gives out no folder.
    EXPECT_TRUE(FAILED(app->GetDefaultFolder(olFolderContacts, folder.out())));
    app.reset();
    CoUninitialize();
    std::ifstream f(path, std::ios::binary);
    std::string content((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The file must be byte for byte as it was. A store that cannot be read is not replaced by a
    // new one, since it may hold the user's contacts.
    EXPECT_EQ(std::string(4096, 'x'), content);
}

}  // namespace

// ---- Change messages across processes ------------------------------------------------------------

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "plat/server.h"
#include "run_program.h"
#include "wait.h"

extern char** environ;

namespace {

// Runs the peer program and answers what it printed; empty on failure.
std::string RunPeer(std::vector<std::string> args)
{
    // The program goes in front of its arguments. args is taken by value, so the caller's list
    // stays as it was.
    args.insert(args.begin(), PIM_TEST_PEER);
    plat::testing::ProgramResult r = plat::testing::RunProgram(args, false);
    // Callers compare the answer with the object id they expect, which the peer prints after
    // success. An empty string equals no id, so a failed peer fails the caller's check.
    if (r.code != 0) return "";
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // The line end is cut off, so the text can be compared with std::to_string and passed on as an
    // argument to the next peer.
    return out;
}

TEST_F(PimTest, ListReadItemByItemSeesAnotherProcessesChangeMadeMidway)
{
    // Read in the default order, the list's next records are read along with the first ones;
    // a change another process makes meanwhile must still show.
    const char16_t* names[] = {u"Adams", u"Baker", u"Chen", u"Diaz", u"Evans", u"Fox"};
    std::vector<LONG> oids;
    for (const char16_t* last : names) oids.push_back(Add({u"Ann", last, nullptr, nullptr}));
    EXPECT_EQ(u"Adams, Ann", FileAsAt(1));
    EXPECT_EQ(u"Baker, Ann", FileAsAt(2));
    EXPECT_EQ(u"Chen, Ann", FileAsAt(3));
    // oids[3] is Diaz, the next contact to be read. "Dunn" still falls between "Chen" and "Evans",
    // so the places stay the same and an old copy of the record would show as "Diaz, Ann".
    ASSERT_EQ(std::to_string(oids[3]), RunPeer({"change", std::to_string(oids[3]), "Dunn"}));
    EXPECT_EQ(u"Dunn, Ann", FileAsAt(4));
    EXPECT_EQ(u"Evans, Ann", FileAsAt(5));
    // And this process's own change, made between two reads of the list.
    {
        Ptr<IUnknown> unk;
        ASSERT_EQ(S_OK, app->GetItemFromOid(oids[5], unk.out()));
        Ptr<IContact> c;
        ASSERT_EQ(S_OK, unk->QueryInterface(IID_IContact, reinterpret_cast<void**>(c.out())));
        BSTR b = SysAllocString(u"Ford");
        c->put_LastName(b);
        SysFreeString(b);
        ASSERT_EQ(S_OK, c->Save());
    }
    // "Ford" also keeps the sixth place that "Fox" had, so again it is the content that is tested
    // and not the order.
    EXPECT_EQ(u"Ford, Ann", FileAsAt(6));
}

// The collection's properties by index, read in the default order over more than one batch,
// are those its items give; a change another process makes to a record already read ahead
// shows when the list comes to it.
TEST_F(PimTest, PropertiesByIndexAreTheItemsOwnAndShowAChangeMadeMidway)
{
    constexpr int kContacts = 300;
    std::vector<LONG> oids;
    for (int i = 0; i < kContacts; ++i) {
        char name[8];
        // Three digits with leading zeros make the sort order equal to the order of adding: i = 7
        // gives "L007", and the contact at index k is oids[k - 1].
        std::snprintf(name, sizeof name, "L%03d", i);
        const std::u16string last(name, name + 4);
        // The first name alternates, and each third contact has no mobile number, so neighbours
        // differ and a value taken from the wrong record shows.
        oids.push_back(Add({i % 2 ? u"Zo\u00eb" : u"Ann", last.c_str(), i % 3 ? u"555-0100" : nullptr, nullptr}));
    }
    ASSERT_EQ(kContacts, Count());
    // The last name is asked for twice, and no contact here has a middle name or a ringtone.
    // Repeated and missing properties must each keep their own place in the answer.
    const CEPROPID ids[] = {PIMPR_LAST_NAME, PIMPR_FIRST_NAME, PIMPR_MIDDLE_NAME, PIMPR_MOBILE_TELEPHONE_NUMBER,
                            PIMPR_OID,       PIMPR_LAST_NAME,  PIMPR_RINGTONE};
    const WORD count = WORD(sizeof ids / sizeof ids[0]);
    // Each value as text; "-" for one not found.
    auto byIndex = [&](int index) {
        std::vector<std::u16string> out;
        CEPROPVAL* vals = nullptr;
        ULONG size = 0;
        const HRESULT hr = items->GetProps(index, ids, CEDB_ALLOWREALLOC, count, &vals, &size, nullptr);
        if (hr != S_OK) return std::vector<std::u16string>{u"failed"};
        for (WORD i = 0; i < count; ++i) {
            // Values come back in the order they were asked for, the repeated one included.
            EXPECT_EQ(ids[i], vals[i].propid);
            if (vals[i].wFlags & CEDB_PROPNOTFOUND)
                out.push_back(u"-");
            else if (ids[i] == PIMPR_OID)
                out.push_back(plat::Utf8ToWide(std::to_string(vals[i].val.ulVal)));
            else
                out.push_back(vals[i].val.lpwstr);
        }
        // The strings were copied into out above, because the whole answer is this one block and
        // its strings go with it.
        HeapFree(GetProcessHeap(), 0, vals);
        return out;
    };
    // Builds the same seven values from the contact object, in the order of ids. The last name is
    // there twice, and the closing "-" is the ringtone that no contact has.
    auto fromItem = [&](int index) {
        Ptr<IContact> c;
        if (items->Item(index, reinterpret_cast<IUnknown**>(c.out())) != S_OK)
            return std::vector<std::u16string>{u"failed"};
        // The getters give an empty string for a missing value where GetProps sets a flag, so both
        // are turned into "-" before they are compared.
        auto text = [](std::u16string s) { return s.empty() ? std::u16string(u"-") : s; };
        BSTR b = nullptr;
        c->get_LastName(&b);
        const std::u16string last = text(Str(b));
        c->get_FirstName(&b);
        const std::u16string first = text(Str(b));
        c->get_MiddleName(&b);
        const std::u16string middle = text(Str(b));
        c->get_MobileTelephoneNumber(&b);
        const std::u16string mobile = text(Str(b));
        LONG oid = 0;
        c->get_Oid(&oid);
        return std::vector<std::u16string>{last, first, middle, mobile, plat::Utf8ToWide(std::to_string(oid)),
                                           last, u"-"};
    };
    for (int index = 1; index <= kContacts; ++index) {
        // Halfway through the first batch, a record further on in it changes; its place stays.
        if (index == 100) {
            // oids[199] is at index 200. "L199x" still sorts after "L198" and before "L200", so
            // the loop finds the changed record in the same place.
            ASSERT_EQ(std::to_string(oids[199]), RunPeer({"change", std::to_string(oids[199]), "L199x"}));
        }
        EXPECT_EQ(fromItem(index), byIndex(index)) << index;
    }
    // fromItem and byIndex agreeing does not rule out that both gave the old name, so the new one
    // is checked by itself.
    EXPECT_EQ(u"L199x", byIndex(200)[0]);
    // Indexes count from 1, so 0 and 301 lie just outside the list at either end and must both
    // fail.
    EXPECT_EQ(std::vector<std::u16string>{u"failed"}, byIndex(0));
    EXPECT_EQ(std::vector<std::u16string>{u"failed"}, byIndex(kContacts + 1));
}

// A contact read by its oid again and again, as a call's screening and its screen read the
// caller: what another process did to it meanwhile shows at the next read.
TEST_F(PimTest, AContactReadAgainByOidShowsWhatAnotherProcessDidMeanwhile)
{
    const LONG oid = Add({u"Ann", u"Adams", nullptr, nullptr});
    // Gets a new object by id on each call, so the answer does not come from an item fetched
    // before the peer's change.
    auto lastName = [&]() -> std::u16string {
        Ptr<IUnknown> unk;
        if (app->GetItemFromOid(oid, unk.out()) != S_OK) return u"<gone>";
        Ptr<IContact> c;
        if (unk->QueryInterface(IID_IContact, reinterpret_cast<void**>(c.out())) != S_OK) return u"<no contact>";
        BSTR b = nullptr;
        c->get_LastName(&b);
        return Str(b);
    };
    EXPECT_EQ(u"Adams", lastName());
    // Read a second time before anything changes, so that a copy kept from the first read, if
    // there is one, is in use when the peer makes its change.
    EXPECT_EQ(u"Adams", lastName());
    ASSERT_EQ(std::to_string(oid), RunPeer({"change", std::to_string(oid), "Dunn"}));
    EXPECT_EQ(u"Dunn", lastName());
    // The list's way of reading must show the change too. The first four letters of "Dunn, Ann"
    // are the last name.
    EXPECT_EQ(u"Dunn", FileAsAt(1).substr(0, 4));
    EXPECT_EQ(u"Dunn", lastName());
    ASSERT_EQ(std::to_string(oid), RunPeer({"delete", std::to_string(oid)}));
    EXPECT_EQ(u"<gone>", lastName());
}

// Adds a server and a window to the store tests. The window is bound to the logon, and each test
// then reads the messages from this thread's queue in the order they arrive.
class PimNotifyTest : public PimTest {
protected:
    void SetUp() override
    {
        // The server has to run before a window can be made, so it is started ahead of the base
        // SetUp, which makes the first logon without a window.
        ASSERT_NO_FATAL_FAILURE(StartDevice({}));
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"PimNotifyTest";
        ASSERT_NE(0, RegisterClassW(&wc));
        hwnd = CreateWindowExW(0, u"PimNotifyTest", u"pim", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(nullptr, hwnd);
        PimTest::SetUp();
        // Notifications asked for first, then a second logon binds the window: they go there.
        SetNotifications(PIMFOLDERNOTIFICATION_ALL);
        ASSERT_EQ(S_OK, app->Logon(reinterpret_cast<LONG_PTR>(hwnd)));
    }
    void TearDown() override
    {
        // The logoff comes first, so nothing is sent to a window that is gone, and the class can
        // be unregistered once its window is destroyed. DeviceTest::TearDown is called directly
        // because PimTest::TearDown would log off a second time.
        LogOff();
        if (hwnd) DestroyWindow(hwnd);
        UnregisterClassW(u"PimNotifyTest", nullptr);
        DeviceTest::TearDown();
        // Some tests switch this on. It is put back here even when one stopped early, so that the
        // next test's changes count as local.
        plat::pim::SetRemoteOrigin(false);
    }
    void SetNotifications(DWORD flags)
    {
        Ptr<IItem> fitem;
        ASSERT_EQ(S_OK, folder->QueryInterface(IID_IItem, reinterpret_cast<void**>(fitem.out())));
        CEPROPVAL v = {};
        v.propid = PIMPR_FOLDERNOTIFICATIONS;
        v.val.ulVal = flags;
        ASSERT_EQ(S_OK, fitem->SetProps(0, 1, &v));
    }
    // The next PIM_ITEM_* message for the window, or 0 when none comes within the shared limit.
    UINT NextMessage(WPARAM* oid)
    {
        MSG msg{};
        // Messages are taken off the queue one at a time. A test that expects a message to be
        // dropped makes another change after it and checks that this one is next, instead of
        // waiting for a time limit to pass.
        if (!plat::testing::WaitFor(
                [&] { return PeekMessageW(&msg, hwnd, PIM_ITEM_CREATED_LOCAL, PIM_ITEM_CHANGED_REMOTE, PM_REMOVE); }))
            return 0;
        *oid = msg.wParam;
        return msg.message;
    }
    HWND hwnd = nullptr;
};

TEST_F(PimNotifyTest, AnotherProcessesContactIsFoundAndItsChangesArriveWithTheOid)
{
    Add({u"Ann", u"Adams", nullptr, nullptr});
    WPARAM oid = 0;
    // This is the message for the test's own contact. It is taken first, or it would be mistaken
    // for the peer's below.
    ASSERT_EQ(UINT(PIM_ITEM_CREATED_LOCAL), NextMessage(&oid));

    std::string printed = RunPeer({"create", "Björn", "Zeller", "+49 30 1234567"});
    ASSERT_FALSE(printed.empty());
    LONG peer = LONG(std::stoul(printed));
    // The change came from another process and is still a local one. Remote stands for changes
    // made with SetRemoteOrigin on, not for other programs on the device.
    ASSERT_EQ(UINT(PIM_ITEM_CREATED_LOCAL), NextMessage(&oid));
    EXPECT_EQ(WPARAM(peer), oid);

    ASSERT_EQ(2, Count());
    Ptr<IUnknown> byOid;
    ASSERT_EQ(S_OK, app->GetItemFromOid(peer, byOid.out()));
    Ptr<IContact> contact;
    ASSERT_EQ(S_OK, byOid->QueryInterface(IID_IContact, reinterpret_cast<void**>(contact.out())));
    BSTR mobile = nullptr;
    contact->get_MobileTelephoneNumber(&mobile);
    EXPECT_EQ(u"+49 30 1234567", Str(mobile));
    DWORD index = 0;
    ASSERT_EQ(S_OK, GetItemIndexFromOid(items.p, CEOID(peer), &index));
    // Counted from 0 again: "Zeller" is behind "Adams", so the index is 1 and FileAsAt finds the
    // contact at 2.
    EXPECT_EQ(1u, index);
    EXPECT_EQ(u"Zeller, Björn", FileAsAt(2));
    Ptr<IItem> found;
    // "030 1234567" and the stored "+49 30 1234567" share the ending 301234567, so the peer's
    // contact is found by a number written the national way.
    ASSERT_EQ(S_OK, FindMatchingContact(app.p, u"030 1234567", 0x80000004, found.out(), nullptr));
    CEOID found_oid = 0;
    found->get_Oid(&found_oid);
    EXPECT_EQ(CEOID(peer), found_oid);

    ASSERT_EQ(printed, RunPeer({"change", printed, "Aaberg"}));
    ASSERT_EQ(UINT(PIM_ITEM_CHANGED_LOCAL), NextMessage(&oid));
    EXPECT_EQ(WPARAM(peer), oid);
    // "Aaberg" sorts before "Adams", so the peer's rename also moves the contact to the front of
    // this process's list.
    EXPECT_EQ(u"Aaberg, Björn", FileAsAt(1));

    ASSERT_EQ(printed, RunPeer({"delete", printed}));
    ASSERT_EQ(UINT(PIM_ITEM_DELETED_LOCAL), NextMessage(&oid));
    EXPECT_EQ(WPARAM(peer), oid);
    EXPECT_EQ(1, Count());
}

TEST_F(PimNotifyTest, OnlyTheKindsAskedForArrive)
{
    // Remote changes (the device tool's) are dropped when only local ones are asked for.
    SetNotifications(PIMFOLDERNOTIFICATION_LOCAL);
    plat::pim::SetRemoteOrigin(true);
    Add({u"Remote", u"One", nullptr, nullptr});
    plat::pim::SetRemoteOrigin(false);
    LONG local = Add({u"Local", u"Two", nullptr, nullptr});
    WPARAM oid = 0;
    // The remote contact was added first. Had its message been let through, it would be the one
    // returned here.
    ASSERT_EQ(UINT(PIM_ITEM_CREATED_LOCAL), NextMessage(&oid));
    EXPECT_EQ(WPARAM(local), oid);

    SetNotifications(PIMFOLDERNOTIFICATION_ALL);
    plat::pim::SetRemoteOrigin(true);
    LONG remote = Add({u"Remote", u"Three", nullptr, nullptr});
    ASSERT_EQ(UINT(PIM_ITEM_CREATED_REMOTE), NextMessage(&oid));
    EXPECT_EQ(WPARAM(remote), oid);

    // Local changes are dropped when only remote ones are asked for: the next message is the
    // remote change made after them.
    SetNotifications(PIMFOLDERNOTIFICATION_REMOTE);
    // The origin applies to the changes that follow, so it is switched around each Add to make one
    // of each kind.
    plat::pim::SetRemoteOrigin(false);
    Add({u"Quiet", u"Four", nullptr, nullptr});
    plat::pim::SetRemoteOrigin(true);
    LONG marker = Add({u"Remote", u"Five", nullptr, nullptr});
    ASSERT_EQ(UINT(PIM_ITEM_CREATED_REMOTE), NextMessage(&oid));
    EXPECT_EQ(WPARAM(marker), oid);
}

// Programs that start together open a new pim.vol at the same moment: each one gets the store.
TEST(PimStoreOpen, ProcessesOpeningANewStoreTogetherAllSucceed)
{
    plat::testing::TempDevice device;
    for (int round = 0; round < 5; ++round) {
        // A new file name for each round, so creating the store is raced five times and not just
        // once.
        const std::string path = device.dir() + "/together" + std::to_string(round) + ".vol";
        int go[2];
        ASSERT_EQ(0, pipe(go));
        std::vector<pid_t> children;
        for (int i = 0; i < 6; ++i) {
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                // Each child must close its own copy of the writing end. While one copy stays open
                // the pipe has no end, and the children would wait in read for ever.
                close(go[1]);
                char c;
                // Nothing is ever written, so read returns 0 once the parent closes its end; a
                // negative result is a real error and gets its own exit code.
                if (read(go[0], &c, 1) < 0) _exit(3);  // the end of the pipe starts everyone at once
                HRESULT hr = E_FAIL;
                auto store = plat::pim::Store::Open(path, &hr);
                // _exit leaves at once, without running the exit handlers and buffered output that
                // the child copied from the test program. The exit code is the child's one way to
                // report.
                _exit(store && SUCCEEDED(hr) ? 0 : 1);
            }
            children.push_back(pid);
        }
        close(go[0]);
        // The last writing end closes here, after the six children exist, and this lets them go on
        // together.
        close(go[1]);
        for (pid_t pid : children) {
            int status = 0;
            // Waiting for each child keeps the rounds apart and leaves no finished process behind.
            ASSERT_EQ(pid, waitpid(pid, &status, 0));
            // A child that was killed by a signal did not exit normally, so a crash while opening
            // counts as a failure too.
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
    }
}

}  // namespace
