// The messaging library over the device's message stores, used the way the suite uses it:
// one session per operation, the store found by name, its folders by their store properties.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mapi_internal.h"
#include "mapitags.h"
#include "mapiutil.h"
#include "plat/device.h"
#include "run_program.h"
#include "temp_device.h"
#include "plat/text.h"
#include "snapi.h"
#include "windows.h"

using plat::mapi::Folder;

namespace {

// Exercises the messaging library through its COM interfaces over the store file of a temporary
// device. The fixture logs on in SetUp, and its helpers open the store, folder and table anew for
// each call and release them afterwards, so a listing shows what is stored at that moment. Tests
// mostly seed messages directly through MessageStore and read them back through the interfaces;
// the entry ids that List returns are what OpenEntry and DeleteMessages are then given. The tests
// without the fixture cover logon, linked buffers and unusable store files, where the fixture's
// own logon would get in the way.
std::u16string U(const char* s) { return plat::Utf8ToWide(s); }

DWORD UnreadCount()
{
    // Starts at a value that no test expects, so a read that leaves it untouched fails the
    // comparison instead of passing as 0.
    DWORD v = 0xFFFFFFFF;
    RegistryGetDWORD(SN_MESSAGINGSMSUNREAD_ROOT, SN_MESSAGINGSMSUNREAD_PATH, SN_MESSAGINGSMSUNREAD_VALUE, &v);
    return v;
}

// A message as a program sees it in a contents table.
struct Row {
    std::vector<uint8_t> eid;
    std::u16string sender, text;
    uint64_t time = 0;
    LONG flags = 0;
};

class MapiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(S_OK, MAPIInitialize(nullptr));
        ASSERT_EQ(S_OK, MAPILogonEx(0, nullptr, nullptr, 0, &session));
    }
    void TearDown() override
    {
        // TearDown runs even when SetUp stopped at a failed assertion, and then there may be no
        // session to log off.
        if (session) {
            session->Logoff(0, 0, 0);
            session->Release();
        }
        MAPIUninitialize();
    }

    // The store of that name, found through the stores table as the suite finds it.
    IMsgStore* OpenStore(const char16_t* name)
    {
        // The caller owns the returned reference and has to release it; the same holds for
        // OpenFolder.
        IMsgStore* store = plat::mapi::OpenStoreNamed(session, name, 0);
        EXPECT_NE(nullptr, store);
        return store;
    }

    IMAPIFolder* OpenFolder(IMsgStore* store, ULONG folder_tag)
    {
        IMAPIFolder* folder = plat::mapi::OpenFolderOf(store, folder_tag, 0);
        EXPECT_NE(nullptr, folder);
        return folder;
    }

    // The listing of a folder with the listing columns, newest first.
    std::vector<Row> List(ULONG folder_tag, const char16_t* store_name = u"SMS")
    {
        IMsgStore* store = OpenStore(store_name);
        IMAPIFolder* folder = OpenFolder(store, folder_tag);
        IMAPITable* table = nullptr;
        EXPECT_EQ(S_OK, folder->GetContentsTable(0, &table));
        // One sort key, no categories, none expanded. The sized struct is a type of its own with
        // the layout of SSortOrderSet, hence the cast in the call; the property tag arrays work
        // the same way.
        SizedSSortOrderSet(1, order) = {1, 0, 0, {{PR_MESSAGE_DELIVERY_TIME, TABLE_SORT_DESCEND}}};
        EXPECT_EQ(S_OK, table->SortTable(reinterpret_cast<LPSSortOrderSet>(&order), 0));
        // The loop below reads the values by position, p[0] to p[4], so this order and those
        // indexes must change together.
        SizedSPropTagArray(5, columns) = {
            5, {PR_ENTRYID, PR_SENDER_NAME, PR_SUBJECT, PR_MESSAGE_DELIVERY_TIME, PR_MESSAGE_FLAGS}};
        EXPECT_EQ(S_OK, table->SetColumns(reinterpret_cast<LPSPropTagArray>(&columns), 0));
        std::vector<Row> out;
        for (;;) {
            LPSRowSet rows = nullptr;
            // Rows are fetched one at a time. The end of the table is a successful call with an
            // empty row set, which still has to be freed.
            EXPECT_EQ(S_OK, table->QueryRows(1, 0, &rows));
            if (!rows || rows->cRows == 0) {
                FreeProws(rows);
                break;
            }
            const SPropValue* p = rows->aRow[0].lpProps;
            Row r;
            // The id and the strings point into the row set, so everything is copied into the Row
            // before FreeProws.
            r.eid.assign(p[0].Value.bin.lpb, p[0].Value.bin.lpb + p[0].Value.bin.cb);
            // A column without a value comes back with an error tag, and its union then holds no
            // string; the sender stays empty in that case.
            if (p[1].ulPropTag == PR_SENDER_NAME) r.sender = p[1].Value.lpszW;
            r.text = p[2].Value.lpszW;
            // A FILETIME is two 32-bit halves: high 1 and low 5 give 4294967296 + 5 = 4294967301.
            r.time = (uint64_t(p[3].Value.ft.dwHighDateTime) << 32) | p[3].Value.ft.dwLowDateTime;
            r.flags = p[4].Value.l;
            out.push_back(r);
            FreeProws(rows);
        }
        table->Release();
        folder->Release();
        store->Release();
        return out;
    }

    // Writes straight to the store without a session, so a test can choose folder, time and flags
    // freely. The one sender text serves as both name and address, and each entry of `to` becomes
    // a recipient with an address but no name. Returns the id that the store assigned.
    int64_t Add(Folder folder, const char* sender, const char* text, uint64_t time, uint32_t flags = 0,
                std::vector<const char*> to = {})
    {
        auto store = plat::mapi::MessageStore::Current();
        plat::mapi::Message m;
        m.folder = folder;
        m.sender_name = m.sender_address = U(sender);
        m.subject = U(text);
        m.delivery = time;
        m.flags = flags;
        for (const char* t : to) m.recipients.push_back({MAPI_TO, u"", U(t)});
        EXPECT_EQ(S_OK, store->Add(&m));
        return m.id;
    }

    // Takes the ids by value because SBinary needs non-const pointers; the entries of `bins` point
    // into `ids`, which must outlive the DeleteMessages call. The result is returned unchecked,
    // since some tests expect a partial completion.
    HRESULT Delete(ULONG folder_tag, std::vector<std::vector<uint8_t>> ids)
    {
        IMsgStore* store = OpenStore(u"SMS");
        IMAPIFolder* folder = OpenFolder(store, folder_tag);
        std::vector<SBinary> bins;
        for (auto& id : ids) bins.push_back({ULONG(id.size()), id.data()});
        ENTRYLIST list{ULONG(bins.size()), bins.data()};
        HRESULT hr = folder->DeleteMessages(&list, 0, nullptr, 0);
        folder->Release();
        store->Release();
        return hr;
    }

    // As a member, the device exists before SetUp logs on and is destroyed after TearDown, so the
    // store's directory outlasts the session.
    plat::testing::TempDevice device;
    IMAPISession* session = nullptr;
};

constexpr uint64_t kT0 = 133500000000000000ull;  // a FILETIME in 2024
// A FILETIME counts units of 100 nanoseconds: 60 seconds times 10,000,000 is 600,000,000.
constexpr uint64_t kMinute = 600000000ull;

TEST_F(MapiTest, TheStoreNamedSmsHoldsThreeFoldersListedNewestFirst)
{
    Add(Folder::kReceived, "+16175550155", "first", kT0);
    // The latest message is added second, so insertion order differs from delivery order and a
    // listing by id would not pass.
    Add(Folder::kReceived, "+16175550166", "third", kT0 + 2 * kMinute);
    Add(Folder::kReceived, "+16175550177", "second", kT0 + kMinute, MSGFLAG_READ);
    Add(Folder::kSent, "", "sent one", kT0 + 3 * kMinute, MSGFLAG_READ, {"+15550001"});
    Add(Folder::kOutgoing, "", "waiting", kT0 + 4 * kMinute, MSGFLAG_READ, {"+15550002"});

    auto received = List(PR_CE_IPM_INBOX_ENTRYID);
    ASSERT_EQ(3u, received.size());
    EXPECT_EQ(u"third", received[0].text);
    EXPECT_EQ(u"second", received[1].text);
    EXPECT_EQ(u"first", received[2].text);
    EXPECT_EQ(u"+16175550166", received[0].sender);
    EXPECT_EQ(kT0 + 2 * kMinute, received[0].time);
    EXPECT_EQ(MSGFLAG_READ, received[1].flags & MSGFLAG_READ);
    EXPECT_EQ(0, received[0].flags & MSGFLAG_READ);
    ASSERT_EQ(1u, List(PR_IPM_SENTMAIL_ENTRYID).size());
    EXPECT_EQ(u"sent one", List(PR_IPM_SENTMAIL_ENTRYID)[0].text);
    ASSERT_EQ(1u, List(PR_CE_IPM_OUTGOING_ENTRYID).size());
    // The mail store is a store of its own: nothing of the SMS store is in it.
    EXPECT_TRUE(List(PR_CE_IPM_INBOX_ENTRYID, u"ActiveSync").empty());

    // The folder counts its messages.
    IMsgStore* store = OpenStore(u"SMS");
    IMAPIFolder* folder = OpenFolder(store, PR_CE_IPM_INBOX_ENTRYID);
    // The counts are at v[1] and v[2], after the entry id. Of the three received messages only
    // "second" was stored with MSGFLAG_READ, which leaves two unread.
    SizedSPropTagArray(3, tags) = {3, {PR_ENTRYID, PR_CONTENT_COUNT, PR_CONTENT_UNREAD}};
    ULONG n = 0;
    LPSPropValue v = nullptr;
    ASSERT_EQ(S_OK, folder->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), MAPI_UNICODE, &n, &v));
    EXPECT_EQ(3, v[1].Value.l);
    EXPECT_EQ(2, v[2].Value.l);
    MAPIFreeBuffer(v);
    folder->Release();
    store->Release();
}

TEST_F(MapiTest, TheRecipientTableGivesTheAddressInItsSecondColumn)
{
    Add(Folder::kSent, "", "to two", kT0, MSGFLAG_READ, {"+15550001", "+15550002"});
    auto sent = List(PR_IPM_SENTMAIL_ENTRYID);
    ASSERT_EQ(1u, sent.size());
    IMsgStore* store = OpenStore(u"SMS");
    ULONG type = 0;
    IUnknown* unk = nullptr;
    ASSERT_EQ(S_OK, store->OpenEntry(ULONG(sent[0].eid.size()), reinterpret_cast<LPENTRYID>(sent[0].eid.data()),
                                     nullptr, 0, &type, &unk));
    // OpenEntry returns a plain IUnknown, so the type has to be confirmed before the cast to
    // IMessage means anything.
    EXPECT_EQ(ULONG(MAPI_MESSAGE), type);
    auto* msg = static_cast<IMessage*>(unk);
    IMAPITable* recipients = nullptr;
    ASSERT_EQ(S_OK, msg->GetRecipientTable(0, &recipients));
    std::vector<std::u16string> addresses;
    for (;;) {
        LPSRowSet rows = nullptr;
        ASSERT_EQ(S_OK, recipients->QueryRows(1, 0, &rows));
        if (rows->cRows == 0) {
            FreeProws(rows);
            break;
        }
        // The address is taken by position, not by tag, so the row must have a second value, and
        // the next check wants it to be Unicode text.
        ASSERT_GE(rows->aRow[0].cValues, 2u);
        EXPECT_EQ(ULONG(PT_UNICODE), PROP_TYPE(rows->aRow[0].lpProps[1].ulPropTag));
        addresses.push_back(rows->aRow[0].lpProps[1].Value.lpszW);
        FreeProws(rows);
    }
    EXPECT_EQ((std::vector<std::u16string>{u"+15550001", u"+15550002"}), addresses);
    recipients->Release();
    msg->Release();
    store->Release();
}

TEST_F(MapiTest, TheReadFlagIsKeptBySetPropsAloneAndRaisesNoOtherMessage)
{
    Add(Folder::kReceived, "+16175550155", "one", kT0);
    Add(Folder::kReceived, "+16175550166", "two", kT0 + kMinute);
    EXPECT_EQ(2u, UnreadCount());
    // Newest first, so rows[1] is the older message "one"; that is the one marked read, and "two"
    // must stay unread.
    auto rows = List(PR_CE_IPM_INBOX_ENTRYID);
    IMsgStore* store = OpenStore(u"SMS");

    // Opened read-only, the message refuses the change.
    ULONG type = 0;
    IUnknown* unk = nullptr;
    ASSERT_EQ(S_OK, store->OpenEntry(ULONG(rows[1].eid.size()), reinterpret_cast<LPENTRYID>(rows[1].eid.data()),
                                     nullptr, 0, &type, &unk));
    SPropValue values[2] = {};
    values[0].ulPropTag = PR_ENTRYID;  // given back with the flags, as the suite does: ignored
    values[0].Value.bin = {ULONG(rows[1].eid.size()), rows[1].eid.data()};
    values[1].ulPropTag = PR_MESSAGE_FLAGS;
    // The read bit is added to the flags as listed, so the other bits go back unchanged.
    values[1].Value.l = rows[1].flags | MSGFLAG_READ;
    // The same two values are accepted further down, so the missing MAPI_MODIFY in OpenEntry is
    // the only cause of this refusal.
    EXPECT_EQ(MAPI_E_NO_ACCESS, static_cast<IMessage*>(unk)->SetProps(2, values, nullptr));
    unk->Release();

    ASSERT_EQ(S_OK, store->OpenEntry(ULONG(rows[1].eid.size()), reinterpret_cast<LPENTRYID>(rows[1].eid.data()),
                                     nullptr, MAPI_MODIFY, &type, &unk));
    LPSPropProblemArray problems = nullptr;
    EXPECT_EQ(S_OK, static_cast<IMessage*>(unk)->SetProps(2, values, &problems));
    // A property that could not be set would be listed here even though the call succeeds; null
    // shows that the ignored entry id is not reported as a problem.
    EXPECT_EQ(nullptr, problems);
    // No SaveChanges: released as it is.
    unk->Release();
    store->Release();

    auto after = List(PR_CE_IPM_INBOX_ENTRYID);
    EXPECT_EQ(0, after[0].flags & MSGFLAG_READ);
    EXPECT_EQ(MSGFLAG_READ, after[1].flags & MSGFLAG_READ);
    EXPECT_EQ(1u, UnreadCount());
    // Another connection to the file sees it too.
    HRESULT hr;
    // Opened by path, because Current would return the connection that this process shares.
    auto other = plat::mapi::MessageStore::Open(plat::DeviceDir() + "/sms.vol", &hr);
    ASSERT_NE(nullptr, other);
    ULONG total = 0, unread = 0;
    ASSERT_EQ(S_OK, other->Count(plat::mapi::kSmsStore, Folder::kReceived, &total, &unread));
    EXPECT_EQ(1u, unread);
}

TEST_F(MapiTest, DeletingByAnEntryIdRemovesThatMessageOnly)
{
    // Same delivery time, different senders: the id alone decides.
    Add(Folder::kReceived, "+16175550155", "keep", kT0);
    Add(Folder::kReceived, "+16175550166", "drop", kT0);
    Add(Folder::kReceived, "+16175550177", "keep too", kT0 + kMinute);
    int64_t sent = Add(Folder::kSent, "", "sent", kT0, MSGFLAG_READ, {"+15550001"});
    auto rows = List(PR_CE_IPM_INBOX_ENTRYID);
    ASSERT_EQ(3u, rows.size());
    std::vector<uint8_t> drop;
    // The two messages at kT0 are told apart by their text, so the test does not depend on how a
    // tie in time is ordered.
    for (auto& r : rows)
        if (r.text == u"drop") drop = r.eid;
    ASSERT_FALSE(drop.empty());
    EXPECT_EQ(S_OK, Delete(PR_CE_IPM_INBOX_ENTRYID, {drop}));
    auto left = List(PR_CE_IPM_INBOX_ENTRYID);
    ASSERT_EQ(2u, left.size());
    for (auto& r : left) EXPECT_NE(u"drop", r.text);

    // Ids that name nothing in this folder delete nothing: gone already, of another folder,
    // garbled, cut short, or of a store file that has since been replaced.
    auto store = plat::mapi::MessageStore::Current();
    plat::mapi::Message m;
    ASSERT_EQ(S_OK, store->Load(sent, &m));
    // A well-formed id of a message that exists, but in the sent folder: only the folder is wrong
    // for the delete below.
    std::vector<uint8_t> sent_id = plat::mapi::MessageEntryId(store->uid(), m);
    std::vector<uint8_t> garbled = left[0].eid;
    // This and the later flip change one byte and keep the length, so such ids have to be refused
    // for their content; only short_id can be refused by its size.
    garbled[5] ^= 0xFF;
    std::vector<uint8_t> short_id(left[0].eid.begin(), left[0].eid.end() - 1);
    std::vector<uint8_t> other_file = left[0].eid;
    other_file[8] ^= 0x01;
    for (auto& bad : {drop, sent_id, garbled, short_id, other_file}) {
        // MAPI_W_PARTIAL_COMPLETION is a warning and passes SUCCEEDED, so it must be compared by
        // value. It is returned even though nothing at all was deleted. Each id is tried alone, so
        // a wrong delete can be traced to its id.
        EXPECT_EQ(MAPI_W_PARTIAL_COMPLETION, Delete(PR_CE_IPM_INBOX_ENTRYID, {bad}));
        EXPECT_EQ(2u, List(PR_CE_IPM_INBOX_ENTRYID).size());
    }
    // The message behind sent_id must have survived the attempt to delete it through the received
    // folder.
    EXPECT_EQ(1u, List(PR_IPM_SENTMAIL_ENTRYID).size());
    // A list of both deletes both.
    EXPECT_EQ(S_OK, Delete(PR_CE_IPM_INBOX_ENTRYID, {left[0].eid, left[1].eid}));
    EXPECT_TRUE(List(PR_CE_IPM_INBOX_ENTRYID).empty());
    EXPECT_EQ(0u, UnreadCount());
}

TEST_F(MapiTest, AMessageSubmittedInTheOutgoingFolderLandsInTheSentFolder)
{
    IMsgStore* store = OpenStore(u"SMS");
    IMAPIFolder* outgoing = OpenFolder(store, PR_CE_IPM_OUTGOING_ENTRYID);
    IMessage* msg = nullptr;
    ASSERT_EQ(S_OK, outgoing->CreateMessage(nullptr, 0, &msg));
    // Without a recipient there is nothing to send.
    EXPECT_EQ(MAPI_E_INVALID_PARAMETER, msg->SubmitMessage(0));
    SPropValue text{};
    text.ulPropTag = PR_SUBJECT;
    // The value union has only a non-const string pointer, hence the cast; nothing may write
    // through it.
    text.Value.lpszW = const_cast<LPWSTR>(u"On my way");
    ASSERT_EQ(S_OK, msg->SetProps(1, &text, nullptr));
    SPropValue to[2] = {};
    to[0].ulPropTag = PR_EMAIL_ADDRESS;
    to[0].Value.lpszW = const_cast<LPWSTR>(u"+16175550155");
    to[1].ulPropTag = PR_RECIPIENT_TYPE;
    to[1].Value.l = MAPI_TO;
    // One entry: a reserved 0, two values and a pointer to them. The entry refers to the array
    // `to`, which must live until ModifyRecipients returns.
    ADRLIST list{1, {{0, 2, to}}};
    ASSERT_EQ(S_OK, msg->ModifyRecipients(MODRECIP_ADD, &list));
    // The same object that was refused above is accepted now, so a failed submit leaves the
    // message usable.
    ASSERT_EQ(S_OK, msg->SubmitMessage(0));
    msg->Release();
    outgoing->Release();
    store->Release();

    // Both folders are checked, because a copy left behind in the outgoing folder would not show
    // in the sent one.
    EXPECT_TRUE(List(PR_CE_IPM_OUTGOING_ENTRYID).empty());
    auto sent = List(PR_IPM_SENTMAIL_ENTRYID);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(u"On my way", sent[0].text);
    EXPECT_EQ(MSGFLAG_READ, sent[0].flags & MSGFLAG_READ);
    // The test never set a delivery time, so a value above zero was filled in on the way to the
    // sent folder.
    EXPECT_GT(sent[0].time, 0u);
    EXPECT_EQ(0u, UnreadCount()) << "a sent message is no unread one";
}

TEST_F(MapiTest, PropertiesComeInTheTypesAskedForOrAsErrors)
{
    // The seeds are UTF-8: the bytes C3 AF become one character, U+00EF, which is the single byte
    // EF in the 8-bit answer below.
    Add(Folder::kReceived, "Caf\xc3\xa9", "na\xc3\xafve text", kT0);
    auto rows = List(PR_CE_IPM_INBOX_ENTRYID);
    IMsgStore* store = OpenStore(u"SMS");
    ULONG type = 0;
    IUnknown* unk = nullptr;
    ASSERT_EQ(S_OK, store->OpenEntry(ULONG(rows[0].eid.size()), reinterpret_cast<LPENTRYID>(rows[0].eid.data()),
                                     nullptr, 0, &type, &unk));
    auto* msg = static_cast<IMessage*>(unk);
    // Four cases in one call: text in the other character width, a body that Add never set, a
    // number asked for as text, and a type left open.
    SizedSPropTagArray(4, tags) = {
        4,
        {CHANGE_PROP_TYPE(PR_SUBJECT, PT_STRING8), PR_BODY, CHANGE_PROP_TYPE(PR_MESSAGE_FLAGS, PT_UNICODE),
         CHANGE_PROP_TYPE(PR_SENDER_NAME, PT_UNSPECIFIED)}};
    ULONG n = 0;
    LPSPropValue v = nullptr;
    // Two of the four values fail, which makes the result a warning. The other two are still
    // delivered, and each result keeps the position of its request.
    EXPECT_EQ(MAPI_W_ERRORS_RETURNED, msg->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &n, &v));
    ASSERT_EQ(4u, n);
    EXPECT_STREQ("na\xefve text", v[0].Value.lpszA);  // Windows-1252
    EXPECT_EQ(PROP_TAG(PT_ERROR, PROP_ID(PR_BODY)), v[1].ulPropTag);
    EXPECT_EQ(MAPI_E_NOT_FOUND, v[1].Value.err);
    EXPECT_EQ(MAPI_E_INVALID_TYPE, v[2].Value.err);
    // For PT_UNSPECIFIED the returned tag carries the type actually chosen, here Unicode, and that
    // tells the caller which union member to read.
    EXPECT_EQ(PR_SENDER_NAME, v[3].ulPropTag);
    EXPECT_EQ(u"Caf\u00e9", std::u16string(v[3].Value.lpszW));
    MAPIFreeBuffer(v);
    msg->Release();
    store->Release();
}

TEST_F(MapiTest, LongTextsAreKeptWholeUpToTheLimitAndRefusedBeyond)
{
    std::u16string long_text(10000, u'x');
    // Distinct first and last characters make a shifted text or a lost end visible, which a run of
    // equal characters would show only by its length.
    long_text[0] = u'<';
    long_text.back() = u'>';
    int64_t id = 0;
    ASSERT_EQ(S_OK, plat::mapi::DeliverIncoming(u"+16175550155", long_text, &id));
    auto rows = List(PR_CE_IPM_INBOX_ENTRYID);
    ASSERT_EQ(1u, rows.size());
    EXPECT_EQ(long_text, rows[0].text);

    // 40000 + 1 = 40001 characters is the shortest text over the limit.
    EXPECT_EQ(E_INVALIDARG,
              plat::mapi::DeliverIncoming(u"+16175550155", std::u16string(plat::mapi::kMaxTextChars + 1, u'x'), &id));
    EXPECT_EQ(E_INVALIDARG, plat::mapi::DeliverIncoming(u"", u"no sender", &id));
    // 300 characters exceed kMaxAddressChars, which is 256.
    EXPECT_EQ(E_INVALIDARG, plat::mapi::DeliverIncoming(std::u16string(300, u'9'), u"sender too long", &id));
    // None of the three refused deliveries may leave a message behind or raise the unread count.
    EXPECT_EQ(1u, List(PR_CE_IPM_INBOX_ENTRYID).size());
    EXPECT_EQ(1u, UnreadCount());
}

TEST(MapiSession, LogonNeedsTheLibraryStarted)
{
    plat::testing::TempDevice device;
    IMAPISession* session = nullptr;
    // The fixture cannot be used here, because its SetUp calls MAPIInitialize first.
    EXPECT_EQ(MAPI_E_NOT_INITIALIZED, MAPILogonEx(0, nullptr, nullptr, 0, &session));
    EXPECT_EQ(nullptr, session);
}

TEST(MapiMemory, BlocksLinkedToABlockAreFreedWithIt)
{
    void* root = nullptr;
    ASSERT_EQ(S_OK, MAPIAllocateBuffer(16, &root));
    for (int i = 0; i < 4; ++i) {
        void* more = nullptr;
        ASSERT_EQ(S_OK, MAPIAllocateMore(100, root, &more));
        // Each block is written to its full size, so one allocated too small is caught by the
        // sanitizer.
        std::memset(more, 0xAB, 100);
    }
    void* orphan = nullptr;
    alignas(16) int not_a_block[8] = {};  // room for a block's header before its middle
    // With 4-byte ints this address has 16 zero bytes of the array before it, so a look for a
    // block header stays inside the array and finds none.
    EXPECT_EQ(MAPI_E_INVALID_PARAMETER, MAPIAllocateMore(8, &not_a_block[4], &orphan));
    // Only the root is freed: blocks from MAPIAllocateMore belong to it and must not be freed on
    // their own.
    MAPIFreeBuffer(root);  // the sanitizer reports the linked blocks if they leak
    MAPIFreeBuffer(nullptr);
    // Null has to be accepted, as List passes on whatever QueryRows left in its pointer.
    FreeProws(nullptr);
}

// A damaged store file: every operation is refused clearly and the file is left as it was.
TEST(MapiDamaged, ADamagedStoreIsRefusedAndLeftAsItIs)
{
    struct Case {
        const char* name;
        // A std::string with an explicit length, because the second case contains a NUL: 16 bytes
        // of SQLite's header string, its final zero included, plus 200 more make 216.
        std::string bytes;
    } cases[] = {
        {"not a database", std::string(4096, 'Z')},
        {"cut short", std::string("SQLite format 3\0", 16) + std::string(200, '\x01')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own device, so a store opened for the previous case is not used
        // again.
        plat::testing::TempDevice device;
        const std::string path = plat::DeviceDir() + "/sms.vol";
        {
            // The inner scope closes the stream, so the bytes are in the file before the library
            // opens it.
            std::ofstream out(path, std::ios::binary);
            out << c.bytes;
        }
        ASSERT_EQ(S_OK, MAPIInitialize(nullptr));
        IMAPISession* session = nullptr;
        EXPECT_EQ(MAPI_E_CORRUPT_STORE, MAPILogonEx(0, nullptr, nullptr, 0, &session));
        EXPECT_EQ(nullptr, session);
        MAPIUninitialize();
        int64_t id = 0;
        // Delivery needs neither a session nor a started library, so it has to detect the damage
        // by itself.
        EXPECT_EQ(MAPI_E_CORRUPT_STORE, plat::mapi::DeliverIncoming(u"+16175550155", u"hello", &id));
        std::ifstream in(path, std::ios::binary);
        std::string now((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(c.bytes, now);
    }
}

TEST(MapiDamaged, ADatabaseOfAnotherLayoutIsNoStore)
{
    plat::testing::TempDevice device;
    const std::string path = plat::DeviceDir() + "/sms.vol";
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    // This is a sound SQLite file, so the refusal cannot come from SQLite failing to read it; the
    // layout itself has to be examined.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "CREATE TABLE messages(x TEXT); INSERT INTO messages VALUES('mine');",
                                      nullptr, nullptr, nullptr));
    // The test's own connection is closed before Open, so it cannot hold a lock that would change
    // the result.
    sqlite3_close(db);
    // Starts as S_OK, so the check below passes only if Open really writes the error.
    HRESULT hr = S_OK;
    EXPECT_EQ(nullptr, plat::mapi::MessageStore::Open(path, &hr));
    EXPECT_EQ(MAPI_E_CORRUPT_STORE, hr);
    ASSERT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
    sqlite3_stmt* q = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "SELECT x FROM messages", -1, &q, nullptr));
    ASSERT_EQ(SQLITE_ROW, sqlite3_step(q));
    // The text belongs to the statement and is valid only until it is stepped again or finalized,
    // so the comparison comes first.
    EXPECT_STREQ("mine", reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
    sqlite3_finalize(q);
    sqlite3_close(db);
}

}  // namespace
