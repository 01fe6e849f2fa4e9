// The SMS store access of Contacts over the device's message store: listing, read marks, counts
// and deletions, each checked against what the store then holds.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include <mapitags.h>
#include <snapi.h>

#include "HistoryData.h"
#include "QorPtrArray.h"
#include "QorStrings.h"
#include "SmsStore.h"
#include "plat/device.h"
#include "plat/text.h"
#include "registry_values.h"
#include "temp_device.h"

namespace {

using namespace historytest;
using plat::mapi::Folder;

// The fixed base instant. Messages are placed at whole-minute offsets from it, so the expected
// order and time limits follow by arithmetic.
const uint64_t kT0 = Utc(2026, 1, 15, 9, 0);

// Records listed by one call, owned by the list.
struct Records {
    // Listings append to `list` and the caller must free what they add, so a failed ASSERT that
    // leaves a test early still frees the records.
    ~Records() { Clear(); }
    void Clear()
    {
        // Deleting goes through At() because the list holds untyped pointers and the record's
        // destructor must run. RemoveAll() then drops the dead pointers, so a second Clear(), or
        // the destructor after one, deletes nothing twice.
        for (int i = 0; i < list.GetCount(); ++i) delete At(i);
        list.RemoveAll();
    }
    SmsRecord* At(int i) const { return static_cast<SmsRecord*>(list.GetAt(i)); }
    int Count() const { return list.GetCount(); }
    CQorPtrArray list;
};

// A null string becomes visible text, so a missing address fails a comparison readably instead of
// constructing a string from null, and stays distinct from an empty one.
std::u16string Text(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(u"(null)"); }

class SmsStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Time limits are taken as local time; with the zone at UTC, kT0 and its offsets can be
        // passed as limits unchanged.
        ASSERT_TRUE(plat::SetDeviceSetting("timezone", "UTC"));
        store_ = CSmsStore::Instance();
        ASSERT_NE(store_, nullptr);
    }
    // The store is a singleton, so it is destroyed after each test to keep it from carrying over
    // to the next device. TearDown runs before the members are destroyed, so device_ still exists
    // at this point.
    void TearDown() override { CSmsStore::Destroy(); }

    // Appends to `r` without clearing it. A `maximum` or `limit` of 0 sets no bound.
    HRESULT List(Records* r, int folder, int maximum = 0, uint64_t limit = 0)
    {
        return store_->ListMessages(&r->list, maximum, Ft(limit), folder);
    }
    // A record of the received folder, as the history would hold it.
    std::unique_ptr<SmsRecord> Received(int index)
    {
        // These records are freed when the method returns, so the caller gets a deep copy that it
        // owns.
        Records r;
        EXPECT_EQ(S_OK, List(&r, SMSFOLDER_RECEIVED));
        auto copy = std::make_unique<SmsRecord>();
        // An index past the end leaves the copy as constructed rather than reading outside the
        // list.
        if (index < r.Count()) copy->CopyFrom(r.At(index));
        return copy;
    }

    plat::testing::TempDevice device_;
    CSmsStore* store_ = nullptr;
};

TEST_F(SmsStoreTest, ListsEachFolderNewestFirstWithItsAddressesAndReadFlags)
{
    // Added out of time order (0, 2, then 1 minutes), so a listing in order of insertion, or its
    // reverse, would fail. Only this received message is added as read.
    AddSms(Folder::kReceived, kT0, u"+16175550100", u"first", true);
    AddSms(Folder::kReceived, kT0 + 2 * kMinute, u"Bank", u"third");
    AddSms(Folder::kReceived, kT0 + kMinute, u"+16175550101", u"second");
    AddSms(Folder::kSent, kT0 + 3 * kMinute, u"+16175550102", u"to two", true, {u"+16175550103"});
    AddSms(Folder::kOutgoing, kT0 + 4 * kMinute, u"+16175550104", u"waiting");

    Records in;
    ASSERT_EQ(S_OK, List(&in, SMSFOLDER_RECEIVED));
    ASSERT_EQ(3, in.Count());
    const struct {
        const char16_t* address;
        const char16_t* text;
        int read;
        uint64_t time;
    } expected[] = {{u"Bank", u"third", 0, kT0 + 2 * kMinute},
                    {u"+16175550101", u"second", 0, kT0 + kMinute},
                    {u"+16175550100", u"first", 1, kT0}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].address, Text(in.At(i)->address));
        EXPECT_EQ(expected[i].text, Text(in.At(i)->text));
        EXPECT_EQ(expected[i].read, in.At(i)->read);
        EXPECT_EQ(expected[i].time, U64(in.At(i)->time));
        EXPECT_EQ(1, in.At(i)->incoming);
        EXPECT_NE(nullptr, in.At(i)->entryId);
    }

    // Outgoing and sent into one list; a message to several takes the last recipient.
    Records out;
    ASSERT_EQ(S_OK, List(&out, SMSFOLDER_OUTGOING));
    ASSERT_EQ(S_OK, List(&out, SMSFOLDER_SENT));
    ASSERT_EQ(2, out.Count());
    EXPECT_EQ(u"+16175550104", Text(out.At(0)->address));
    EXPECT_EQ(u"+16175550103", Text(out.At(1)->address));
    // The waiting message was added without the read flag, yet lists as read: in these two folders
    // a record is read and not incoming whatever was stored.
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(out.At(i)->read == 1 && out.At(i)->incoming == 0);

    // Any other folder number is the received folder.
    Records other;
    ASSERT_EQ(S_OK, List(&other, 7));
    EXPECT_EQ(3, other.Count());
}

TEST_F(SmsStoreTest, MaximumAndTimeLimitEndTheListing)
{
    for (int i = 0; i < 5; ++i) AddSms(Folder::kReceived, kT0 + uint64_t(i) * kMinute, u"+1555", u"m");
    Records r;
    ASSERT_EQ(S_OK, List(&r, SMSFOLDER_RECEIVED, 2));
    EXPECT_EQ(2, r.Count());
    r.Clear();
    // Only what is strictly newer than the limit: the message at the limit is left out.
    ASSERT_EQ(S_OK, List(&r, SMSFOLDER_RECEIVED, 0, kT0 + 2 * kMinute));
    // The messages lie at minutes 0 to 4 and the limit at minute 2, so 4 and 3 remain; newest
    // first, index 1 is minute 3.
    ASSERT_EQ(2, r.Count());
    EXPECT_EQ(kT0 + 3 * kMinute, U64(r.At(1)->time));

    // The limit is a local time: five hours west of UTC, the same instant is 5 hours earlier.
    ASSERT_TRUE(plat::SetDeviceSetting("timezone", "EST5"));
    // Without this the next listing would append to the two records already there and the count
    // would be 4.
    r.Clear();
    // The limit was 09:02 in UTC; the same instant reads 04:02 in the new zone, so the same two
    // messages pass.
    ASSERT_EQ(S_OK, List(&r, SMSFOLDER_RECEIVED, 0, kT0 + 2 * kMinute - 5 * 60 * kMinute));
    EXPECT_EQ(2, r.Count());
}

TEST_F(SmsStoreTest, MarkReadMarksOnlyTheRecordsMessageAmongEqualTimes)
{
    // Two senders in the same second.
    AddSms(Folder::kReceived, kT0, u"+16175550100", u"same");
    AddSms(Folder::kReceived, kT0, u"+16175550199", u"same");
    // Each round lists afresh, and the second relies on equal times listing in the same order as
    // before; otherwise it could mark the first message again.
    for (int index : {0, 1}) {
        auto record = Received(index);
        const std::u16string address = Text(record->address);
        ASSERT_EQ(S_OK, store_->MarkRead(record.get()));
        EXPECT_EQ(1, record->read);
        for (const auto& m : Messages(Folder::kReceived)) {
            // After round 0 only the sender just marked may be read; after round 1 both are.
            const bool shouldBeRead = index == 1 || m.sender_name == address;
            EXPECT_EQ(shouldBeRead, (m.flags & MSGFLAG_READ) != 0)
                << plat::WideToUtf8(m.sender_name.data(), m.sender_name.size());
        }
    }
}

TEST_F(SmsStoreTest, MarkReadCountReadsTheNewestAndTheStateCountFalls)
{
    for (int i = 0; i < 4; ++i) AddSms(Folder::kReceived, kT0 + uint64_t(i) * kMinute, u"+1555", u"m");
    // Reads the unread count published in the registry, not one asked of the store, so it shows
    // that marking also updates the device's state.
    const auto unread = [] {
        return plat::testing::RegistryDword(SN_MESSAGINGSMSUNREAD_PATH, SN_MESSAGINGSMSUNREAD_VALUE);
    };
    EXPECT_EQ(4u, unread());
    ASSERT_EQ(S_OK, store_->MarkReadCount(3));
    EXPECT_EQ(1u, unread());
    const auto all = Messages(Folder::kReceived);
    ASSERT_EQ(4u, all.size());
    EXPECT_EQ(0u, all[3].flags & MSGFLAG_READ);  // the oldest stays unread

    // The list's records learn of reads made elsewhere.
    Records r;
    ASSERT_EQ(S_OK, List(&r, SMSFOLDER_RECEIVED));
    // Cleared by hand, so the ones expected below can only have come from the store.
    for (int i = 0; i < r.Count(); ++i) r.At(i)->read = 0;
    ASSERT_EQ(S_OK, store_->MarkReadList(&r.list));
    EXPECT_EQ((std::vector<int>{r.At(0)->read, r.At(1)->read, r.At(2)->read, r.At(3)->read}),
              (std::vector<int>{1, 1, 1, 0}));
}

TEST_F(SmsStoreTest, DeletingDeletesExactlyTheRecordsMessage)
{
    // The same time in the received folder twice and in the sent folder.
    AddSms(Folder::kReceived, kT0, u"+16175550100", u"keep");
    AddSms(Folder::kReceived, kT0, u"+16175550199", u"delete me");
    AddSms(Folder::kSent, kT0, u"+16175550100", u"sent, kept");

    Records in;
    ASSERT_EQ(S_OK, List(&in, SMSFOLDER_RECEIVED));
    // Both received messages have the same time, so the one to delete is found by its address, not
    // by an assumed position.
    int victim = -1;
    for (int i = 0; i < in.Count(); ++i)
        if (Text(in.At(i)->address) == u"+16175550199") victim = i;
    ASSERT_GE(victim, 0);
    ASSERT_EQ(S_OK, store_->DeleteMessage(in.At(victim)));
    auto left = Messages(Folder::kReceived);
    ASSERT_EQ(1u, left.size());
    EXPECT_EQ(u"keep", left[0].subject);
    EXPECT_EQ(1u, Messages(Folder::kSent).size());
    // Gone already: nothing else goes in its place.
    EXPECT_EQ(E_FAIL, store_->DeleteMessage(in.At(victim)));
    EXPECT_EQ(1u, Messages(Folder::kReceived).size());

    // A sent message is found in the sent folder.
    Records out;
    ASSERT_EQ(S_OK, List(&out, SMSFOLDER_SENT));
    ASSERT_EQ(1, out.Count());
    // The received message that stays has this one's time and address, so a match on those two
    // alone could delete the wrong one.
    ASSERT_EQ(S_OK, store_->DeleteMessage(out.At(0)));
    EXPECT_TRUE(Messages(Folder::kSent).empty());
    EXPECT_EQ(1u, Messages(Folder::kReceived).size());
    EXPECT_EQ(E_FAIL, store_->DeleteMessage(nullptr));
}

TEST_F(SmsStoreTest, CountsAndClearAll)
{
    // Starts at a nonzero value to prove that an empty inbox writes 0 rather than leaving the
    // variable alone.
    DWORD count = 99;
    ASSERT_EQ(S_OK, store_->GetInboxCount(&count));
    EXPECT_EQ(0u, count);
    for (int i = 0; i < 70; ++i) AddSms(Folder::kReceived, kT0 + uint64_t(i) * kMinute, u"+1555", u"m");
    AddSms(Folder::kSent, kT0, u"+1555", u"s");
    AddSms(Folder::kSent, kT0, u"+1556", u"s");
    AddSms(Folder::kOutgoing, kT0, u"+1557", u"o");
    ASSERT_EQ(S_OK, store_->GetInboxCount(&count));
    EXPECT_EQ(70u, count);
    ASSERT_EQ(S_OK, store_->GetOutgoingCount(&count));
    // The outgoing count covers both folders: two sent and one waiting.
    EXPECT_EQ(3u, count);

    ASSERT_EQ(S_OK, store_->ClearAll());
    for (Folder f : {Folder::kReceived, Folder::kSent, Folder::kOutgoing}) EXPECT_TRUE(Messages(f).empty());
    ASSERT_EQ(S_OK, store_->GetOutgoingCount(&count));
    EXPECT_EQ(0u, count);
}

TEST_F(SmsStoreTest, ADamagedStoreFailsEveryOperationInsteadOfAnsweringNothing)
{
    {
        // The inner block closes the stream, so the bytes are in the file before the store is
        // asked to read it.
        std::ofstream damaged(device_.dir() + "/sms.vol", std::ios::binary | std::ios::trunc);
        damaged << std::string(4096, 'x');
    }
    DWORD count = 5;
    EXPECT_TRUE(FAILED(store_->GetInboxCount(&count)));
    // A failed count still overwrites the 5 with 0, so a caller is not left with a stale number.
    EXPECT_EQ(0u, count);
    EXPECT_TRUE(FAILED(store_->GetOutgoingCount(&count)));
    Records r;
    EXPECT_TRUE(FAILED(List(&r, SMSFOLDER_RECEIVED)));
    EXPECT_TRUE(FAILED(store_->ClearAll()));
    EXPECT_EQ(0, r.Count());
}

TEST(SmsRecordTest, CopyIsDeepAndSameMessageTellsSendersApart)
{
    SmsRecord a;
    CQorStrings* s = CQorStrings::Instance();
    a.address = s->Duplicate(u"+1555");
    a.text = s->Duplicate(u"");
    a.time = Ft(kT0);
    a.incoming = 1;
    a.read = 0;
    SmsRecord b;
    ASSERT_EQ(1, b.CopyFrom(&a));
    // Different pointers show that the strings were duplicated, which lets either record release
    // its own.
    EXPECT_NE(a.address, b.address);
    EXPECT_EQ(u"+1555", Text(b.address));
    EXPECT_EQ(nullptr, b.text);  // an empty text is no text
    EXPECT_TRUE(b.incoming == 1 && b.read == 0 && U64(b.time) == kT0);
    EXPECT_EQ(1, a.SameMessage(b));
    // The record owns its address as an array, so the old one is released before being replaced;
    // `a` keeps its own copy.
    delete[] b.address;
    b.address = s->Duplicate(u"+1666");
    EXPECT_EQ(0, a.SameMessage(b));
    // Copying over a filled record brings back the matching address, so the direction changed next
    // is the only difference under test.
    b.CopyFrom(&a);
    b.incoming = 0;
    EXPECT_EQ(0, a.SameMessage(b));
    // Copying from null empties the record instead of keeping its former strings.
    b.CopyFrom(nullptr);
    EXPECT_EQ(nullptr, b.address);
}

}  // namespace
