// The registry form of the favourite sets: the values written, what reading makes of odd values,
// and saves cut short by a crash.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <windows.h>

#include "FavoriteRecord.h"
#include "FavoriteValues.h"
#include "registry_values.h"
#include "temp_device.h"

namespace {

using contactstest::FavoriteBytes;
using plat::testing::RegistryData;

const WCHAR kKey[] = FAVORITES_PERSONAL_KEY;
const WCHAR kStaging[] = FAVORITES_PERSONAL_KEY TEXT(".saving");

std::vector<FavoriteRecord> Read(const WCHAR* key = kKey)
{
    std::vector<FavoriteRecord> records;
    ReadFavoriteSet(key, &records);
    return records;
}

class FavoriteRecordTest : public ::testing::Test {
protected:
    plat::testing::TempDevice device_;
};

TEST_F(FavoriteRecordTest, SaveWritesOneTwelveByteValuePerTileAndNothingElse)
{
    const std::vector<FavoriteRecord> set = {{0x1A2B, 0, 0}, {0x7, 3, 2}, {0xFFFFFFF0, -1, -1}};
    ASSERT_EQ(ERROR_SUCCESS, WriteFavoriteSet(kKey, set.data(), int(set.size())));
    plat::testing::RegistrySnapshot expected;
    expected[u"c1A2B"] = {REG_BINARY, FavoriteBytes(0x1A2B, 0, 0).bytes};
    expected[u"c7"] = {REG_BINARY, FavoriteBytes(0x7, 3, 2).bytes};
    expected[u"cFFFFFFF0"] = {REG_BINARY, FavoriteBytes(0xFFFFFFF0, -1, -1).bytes};
    EXPECT_EQ(expected, plat::testing::RegistryValues(kKey));
    EXPECT_FALSE(plat::testing::RegistryKeyExists(kStaging));
    EXPECT_EQ(set, Read());

    // A second save replaces the set: values of tiles that went are removed.
    const std::vector<FavoriteRecord> smaller = {{0x7, 0, 0}};
    ASSERT_EQ(ERROR_SUCCESS, WriteFavoriteSet(kKey, smaller.data(), 1));
    EXPECT_EQ(smaller, Read());
    EXPECT_EQ(1u, plat::testing::RegistryValues(kKey).size());

    // An emptied set leaves an empty key.
    ASSERT_EQ(ERROR_SUCCESS, WriteFavoriteSet(kKey, nullptr, 0));
    EXPECT_TRUE(plat::testing::RegistryKeyExists(kKey));
    EXPECT_TRUE(plat::testing::RegistryValues(kKey).empty());
    // The other set's key was never touched.
    EXPECT_FALSE(plat::testing::RegistryKeyExists(FAVORITES_BUSINESS_KEY));
}

// A value that is not a favourite record, stored between two records.
struct OddValueCase {
    const char* what;
    DWORD type;
    std::vector<BYTE> bytes;
};

void PrintTo(const OddValueCase& c, std::ostream* os) { *os << c.what; }

class OddFavoriteValues : public FavoriteRecordTest, public ::testing::WithParamInterface<OddValueCase> {};

TEST_P(OddFavoriteValues, AreSkippedAndTheRecordsAroundThemAreRead)
{
    ASSERT_TRUE(plat::testing::SetRegistryData(kKey, u"c10", FavoriteBytes(0x10, 1, 0)));
    RegistryData odd;
    odd.type = GetParam().type;
    odd.bytes = GetParam().bytes;
    ASSERT_TRUE(plat::testing::SetRegistryData(kKey, u"c13", odd));
    ASSERT_TRUE(plat::testing::SetRegistryData(kKey, u"c14", FavoriteBytes(0x14, 0, 1)));

    const std::vector<FavoriteRecord> expected = {{0x10, 1, 0}, {0x14, 0, 1}};
    EXPECT_EQ(expected, Read());
    // Saving what was read leaves no record made of the odd value.
    const std::vector<FavoriteRecord> read = Read();
    ASSERT_EQ(ERROR_SUCCESS, WriteFavoriteSet(kKey, read.data(), int(read.size())));
    EXPECT_FALSE(plat::testing::RegistryValue(kKey, u"c13").has_value());
    EXPECT_EQ(expected, Read());
}

const BYTE kRecord13[12] = {0x13, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Cases, OddFavoriteValues,
    ::testing::Values(OddValueCase{"binary of 4 bytes", REG_BINARY, {0x13, 0, 0, 0}},
                      OddValueCase{"binary of 8 bytes", REG_BINARY, {0x13, 0, 0, 0, 5, 0, 0, 0}},
                      OddValueCase{"empty binary", REG_BINARY, {}},
                      OddValueCase{"binary of 40 bytes", REG_BINARY, std::vector<BYTE>(40, 0x13)},
                      OddValueCase{"dword", REG_DWORD, {0x13, 0, 0, 0}},
                      OddValueCase{"untyped 12 bytes", REG_NONE, {kRecord13, kRecord13 + 12}},
                      OddValueCase{"string of 12 bytes", REG_SZ, {'a', 0, 'b', 0, 'c', 0, 'd', 0, 'e', 0, 0, 0}}),
    [](const ::testing::TestParamInfo<OddValueCase>& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p)
            if (isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    });

TEST_F(FavoriteRecordTest, AContactIsReadOncePerSetAndAMissingKeyIsAnEmptySet)
{
    ASSERT_TRUE(plat::testing::SetRegistryData(kKey, u"c10", FavoriteBytes(0x10, 1, 0)));
    ASSERT_TRUE(plat::testing::SetRegistryData(kKey, u"c11", FavoriteBytes(0x11, 2, 0)));
    // Another name, the same contact: the first value read wins.
    ASSERT_TRUE(plat::testing::SetRegistryData(kKey, u"copy", FavoriteBytes(0x10, 3, 0)));
    const std::vector<FavoriteRecord> expected = {{0x10, 1, 0}, {0x11, 2, 0}};
    EXPECT_EQ(expected, Read());
    // The same contact in the other set is another favourite.
    ASSERT_TRUE(plat::testing::SetRegistryData(FAVORITES_BUSINESS_KEY, u"c10", FavoriteBytes(0x10, 0, 0)));
    EXPECT_EQ((std::vector<FavoriteRecord>{{0x10, 0, 0}}), Read(FAVORITES_BUSINESS_KEY));

    EXPECT_TRUE(Read(FAVORITES_PERSONAL_KEY TEXT("\\none")).empty());
    std::vector<FavoriteRecord> none;
    EXPECT_EQ(ERROR_INVALID_PARAMETER, ReadFavoriteSet(nullptr, &none));
}

TEST_F(FavoriteRecordTest, ASaveCutShortIsFinishedOrForgottenByTheNextRead)
{
    struct Case {
        const char* what;
        bool complete;
        std::vector<FavoriteRecord> expected;
    };
    const std::vector<FavoriteRecord> old = {{0x21, 0, 0}, {0x22, 1, 0}};
    const std::vector<FavoriteRecord> next = {{0x22, 0, 0}, {0x23, 1, 0}};
    for (const Case& c : {Case{"staged whole", true, next}, Case{"staging cut short", false, old}}) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(ERROR_SUCCESS, WriteFavoriteSet(kKey, old.data(), int(old.size())));
        // The new set staged, and the key half rewritten: the new values in, the stale one not
        // yet removed.
        for (const FavoriteRecord& r : next) {
            WCHAR name[16];
            FavoriteValueName(r.oid, name, 16);
            ASSERT_TRUE(plat::testing::SetRegistryData(kStaging, name, FavoriteBytes(r.oid, r.column, r.row)));
            if (c.complete) {
                ASSERT_TRUE(plat::testing::SetRegistryData(kKey, name, FavoriteBytes(r.oid, r.column, r.row)));
            }
        }
        if (c.complete) {
            ASSERT_TRUE(plat::testing::SetRegistryDword(kStaging, u"~complete", 1));
        }

        EXPECT_EQ(c.expected, Read());
        EXPECT_FALSE(plat::testing::RegistryKeyExists(kStaging));
        EXPECT_EQ(c.expected.size(), plat::testing::RegistryValues(kKey).size());
    }
}

// What the key holds, read in a child process of its own (the registry is never opened in this
// process, so that the children it forks start with no registry state of its).
std::vector<FavoriteRecord> ReadInChild()
{
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        std::vector<FavoriteRecord> records;
        const LONG rc = ReadFavoriteSet(kKey, &records);
        const int count = rc == ERROR_SUCCESS ? int(records.size()) : -1;
        bool ok = write(out[1], &count, sizeof(count)) == sizeof(count);
        for (const FavoriteRecord& r : records) ok = ok && write(out[1], &r, sizeof(r)) == sizeof(r);
        _exit(ok ? 0 : 1);
    }
    close(out[1]);
    std::vector<FavoriteRecord> records;
    int count = -1;
    if (read(out[0], &count, sizeof(count)) == sizeof(count))
        for (int i = 0; i < count; ++i) {
            FavoriteRecord r{};
            if (read(out[0], &r, sizeof(r)) != sizeof(r)) break;
            records.push_back(r);
        }
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (count < 0) records.push_back(FavoriteRecord{0xBAD, -2, -2});
    return records;
}

// Two sets the writer saves in turn: the same contacts on other cells, some contacts only in one
// of them, so that a mix of both is told apart from either.
std::vector<FavoriteRecord> SetA()
{
    std::vector<FavoriteRecord> s;
    for (int i = 0; i < 20; ++i) s.push_back(FavoriteRecord{DWORD(0x100 + i), i % 4, i / 4});
    return s;
}
std::vector<FavoriteRecord> SetB()
{
    std::vector<FavoriteRecord> s;
    for (int i = 5; i < 30; ++i) s.push_back(FavoriteRecord{DWORD(0x100 + i), (i + 1) % 5, (i + 1) / 5});
    return s;
}

TEST_F(FavoriteRecordTest, AWriterKilledMidSaveLeavesTheOldOrTheNewSetWhole)
{
    const std::vector<FavoriteRecord> a = SetA(), b = SetB();
    std::mt19937 random(20261216);
    int sawA = 0, sawB = 0;
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int saved[2];
        ASSERT_EQ(0, pipe(saved));
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(saved[0]);
            for (int i = 0; i < 1000000; ++i) {
                const std::vector<FavoriteRecord>& set = i % 2 ? b : a;
                if (WriteFavoriteSet(kKey, set.data(), int(set.size())) != ERROR_SUCCESS) _exit(2);
                if (write(saved[1], "s", 1) != 1) _exit(1);
            }
            _exit(0);
        }
        close(saved[1]);
        // The kill follows a random number of whole saves and falls wherever the next one is.
        const int wanted = std::uniform_int_distribution<int>(1, 6)(random);
        int done = 0;
        char c;
        while (done < wanted) {
            pollfd p{saved[0], POLLIN, 0};
            if (poll(&p, 1, 60000) != 1 || read(saved[0], &c, 1) != 1) break;
            ++done;
        }
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(saved[0]);
        ASSERT_EQ(wanted, done) << "the writer did not complete its saves";
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;

        const std::vector<FavoriteRecord> now = ReadInChild();
        const bool isA = now == a, isB = now == b;
        ASSERT_TRUE(isA || isB) << "a set of " << now.size() << " records, neither the old nor the new one";
        sawA += isA;
        sawB += isB;
    }
    // Both sets were seen, so the kills did fall at different points of the saves.
    EXPECT_GT(sawA, 0);
    EXPECT_GT(sawB, 0);
}

}  // namespace
