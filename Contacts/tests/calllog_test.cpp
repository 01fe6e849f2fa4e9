// Reading the call log through the phone library and deleting from it through the database
// volume: one store, so what is deleted is gone from the next read.
#include <gtest/gtest.h>

#include <fstream>

#include "CallLog.h"
#include "HistoryData.h"
#include "temp_device.h"

namespace {

using namespace historytest;

// Start times are FILETIME values held as 64-bit numbers, so a test can add kMinute to this base
// and compare the sum directly with U64 of what the log returns.
const uint64_t kT0 = Utc(2026, 1, 15, 9, 0);

class CallLogTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each one gets its own device; the tests
    // that expect a count of 0 before any AddCall rely on that.
    plat::testing::TempDevice device_;
};

TEST_F(CallLogTest, ReaderGivesNewestFirstAndReleasesEachRecord)
{
    // Added as minutes 0, 2, 1, so neither insertion order nor its reverse can pass for newest
    // first.
    AddCall(kT0, IOM_MISSED, u"+16175550100", u"Ava Park", u"m");
    AddCall(kT0 + 2 * kMinute, IOM_OUTGOING, u"+16175550101");
    AddCall(kT0 + kMinute, IOM_INCOMING, nullptr);
    CCallLogReader log;
    ASSERT_EQ(S_OK, log.Open());
    std::vector<uint64_t> starts;
    ASSERT_EQ(S_OK, log.Next());
    EXPECT_EQ(IOM_OUTGOING, log.Entry().iom);
    EXPECT_TRUE(log.Entry().fOutgoing);
    EXPECT_EQ(nullptr, log.Entry().pszName);
    // Copied out now, because the following Next() makes Entry() describe another call.
    starts.push_back(U64(log.Entry().ftStartTime));
    ASSERT_EQ(S_OK, log.Next());
    EXPECT_EQ(nullptr, log.Entry().pszNumber);
    starts.push_back(U64(log.Entry().ftStartTime));
    ASSERT_EQ(S_OK, log.Next());
    EXPECT_EQ(std::u16string(u"Ava Park"), log.Entry().pszName);
    EXPECT_EQ(std::u16string(u"m"), log.Entry().pszNameType);
    starts.push_back(U64(log.Entry().ftStartTime));
    // The end of the log is a failure code, and the entry is cleared with it: the last call's name
    // must not linger.
    EXPECT_TRUE(FAILED(log.Next()));
    EXPECT_EQ(nullptr, log.Entry().pszName);
    EXPECT_EQ((std::vector<uint64_t>{kT0 + 2 * kMinute, kT0 + kMinute, kT0}), starts);
    EXPECT_EQ(S_OK, log.Close());
    EXPECT_EQ(S_FALSE, log.Close());
}

TEST_F(CallLogTest, NewestTimeAndCountTellAnEmptyLogFromAnUnreadableOne)
{
    const FILETIME remembered = Ft(12345);
    BOOL ok = FALSE;
    EXPECT_EQ(0u, GetCallLogCount(&ok));
    EXPECT_TRUE(ok);
    // With no calls the argument itself comes back, here 12345.
    EXPECT_EQ(12345u, U64(GetNewestCallTime(remembered)));
    AddCall(kT0, IOM_INCOMING, u"1");
    AddCall(kT0 + kMinute, IOM_INCOMING, u"2");
    EXPECT_EQ(2u, GetCallLogCount(&ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(kT0 + kMinute, U64(GetNewestCallTime(remembered)));
}

TEST_F(CallLogTest, ADamagedLogIsAFailureNotAnEmptyLog)
{
    {
        // The inner block closes the stream, so all 4096 bytes are on disk before the log is
        // opened.
        std::ofstream damaged(device_.dir() + "/pim.vol", std::ios::binary | std::ios::trunc);
        damaged << std::string(4096, 'x');
    }
    // Starts as TRUE so that only a write by the call can make it FALSE.
    BOOL ok = TRUE;
    EXPECT_EQ(0u, GetCallLogCount(&ok));
    EXPECT_FALSE(ok);
    // The remembered time also comes back for an empty log, so only the count's flag tells the two
    // apart.
    EXPECT_EQ(7u, U64(GetNewestCallTime(Ft(7))));
    EXPECT_TRUE(FAILED(DeleteAllCallLogRecords()));
    EXPECT_TRUE(FAILED(DeleteCallLogRecord(Ft(kT0))));
}

TEST_F(CallLogTest, DeletingOneRemovesExactlyThatCallFromThePhoneLibrarysRead)
{
    // All five share one number and type, leaving the start time as the only thing that singles a
    // call out.
    for (int i = 0; i < 5; ++i) AddCall(kT0 + uint64_t(i) * kMinute, IOM_INCOMING, u"+1555");
    // The oldest, one in the middle and the newest.
    for (int i : {0, 2, 4}) {
        SCOPED_TRACE(i);
        ASSERT_EQ(S_OK, DeleteCallLogRecord(Ft(kT0 + uint64_t(i) * kMinute)));
        for (const auto& c : Calls()) EXPECT_NE(kT0 + uint64_t(i) * kMinute, c.start);
    }
    // Minutes 1 and 3 remain.
    EXPECT_EQ(2u, Calls().size());
    EXPECT_EQ(2u, GetCallLogCount());
    // No such call: nothing is deleted, and that is no failure.
    EXPECT_EQ(S_OK, DeleteCallLogRecord(Ft(kT0 + 99 * kMinute)));
    EXPECT_EQ(2u, Calls().size());
}

TEST_F(CallLogTest, DeleteAllEmptiesTheLogAndAnEmptyLogIsNoFailure)
{
    CEGUID guid;
    HANDLE handle = INVALID_HANDLE_VALUE;
    // A nonzero start shows that the call itself writes the 0.
    DWORD count = 99;
    ASSERT_EQ(S_OK, OpenCallLogDb(&guid, &handle, &count));
    EXPECT_EQ(0u, count);
    // The caller owns both the handle and the mounted volume; the handle is closed before its
    // volume is unmounted.
    EXPECT_TRUE(CloseHandle(handle));
    EXPECT_TRUE(CeUnmountDBVol(&guid));
    EXPECT_EQ(S_OK, DeleteAllCallLogRecords());
    EXPECT_EQ(S_OK, DeleteCallLogRecord(Ft(kT0)));
    // The type cycles through 0, 1 and 2, ten calls of each, so a delete limited to one type would
    // leave 20.
    for (int i = 0; i < 30; ++i) AddCall(kT0 + uint64_t(i) * kMinute, i % 3, u"+1555");
    EXPECT_EQ(S_OK, DeleteAllCallLogRecords());
    EXPECT_TRUE(Calls().empty());
    BOOL ok = FALSE;
    EXPECT_EQ(0u, GetCallLogCount(&ok));
    EXPECT_TRUE(ok);
}

}  // namespace
