#include <gtest/gtest.h>
#include <strsafe.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>

#include "BlockList.h"
#include "RecordFile.h"
#include "records_testing.h"
#include "temp_device.h"

using namespace records_testing;

namespace {

#define TEST_FILE TEXT("\\windows\\records.dat")

struct Collected {
    std::vector<Bytes> records;
    size_t size;
    Bytes room = {};
};

BYTE* Collect(void* context, size_t count)
{
    Collected* c = static_cast<Collected*>(context);
    c->room.assign(count * c->size, 0);
    return c->room.data();
}

// Reads the file through Collect: c.records holds the whole records read.
RecordLoadResult Load(LPCWSTR path, size_t size, Collected& c)
{
    c.size = size;
    size_t loaded = 0;
    const RecordLoadResult result = LoadRecordFile(path, size, &Collect, &c, &loaded);
    c.records.clear();
    for (size_t i = 0; i < loaded; ++i)
        c.records.emplace_back(c.room.begin() + i * size, c.room.begin() + (i + 1) * size);
    return result;
}

class RecordFileTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(dev.fs("windows")); }
    std::string File() const { return dev.fs("windows/records.dat"); }

    // n records of the given size, each filled with its own byte.
    static std::vector<Bytes> Records(size_t n, size_t size, uint8_t first)
    {
        std::vector<Bytes> out;
        for (size_t i = 0; i < n; ++i) out.emplace_back(size, static_cast<uint8_t>(first + i));
        return out;
    }
    static int Save(const std::vector<Bytes>& records, size_t size)
    {
        std::vector<const void*> ptrs;
        for (const Bytes& r : records) ptrs.push_back(r.data());
        return SaveRecordFile(TEST_FILE, size, ptrs.data(), static_cast<int>(ptrs.size()));
    }
    static Bytes Joined(const std::vector<Bytes>& records)
    {
        Bytes out;
        for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
        return out;
    }

    plat::testing::TempDevice dev;
};

TEST_F(RecordFileTest, SaveThenLoadRoundTripsAcrossChunks)
{
    // 1568-byte records: 300 of them span several read and write chunks.
    std::vector<Bytes> records = Records(300, 1568, 1);
    ASSERT_EQ(Save(records, 1568), RECFILE_SAVED);
    EXPECT_EQ(ReadHostFile(File()), Joined(records));

    Collected c{{}, 1568};
    EXPECT_EQ(Load(TEST_FILE, 1568, c), RECFILE_LOADED);
    EXPECT_EQ(c.records, records);
}

TEST_F(RecordFileTest, SavingNothingLeavesAnEmptyFile)
{
    ASSERT_EQ(Save(Records(2, 520, 1), 520), RECFILE_SAVED);
    ASSERT_EQ(Save({}, 520), RECFILE_SAVED);
    ASSERT_TRUE(HostFileExists(File()));
    EXPECT_TRUE(ReadHostFile(File()).empty());
    // It reads back as an empty list, not as damage.
    Collected c{{}, 520};
    EXPECT_EQ(Load(TEST_FILE, 520, c), RECFILE_LOADED);
    EXPECT_TRUE(c.records.empty());
}

TEST_F(RecordFileTest, DamagedFileKeepsItsWholeRecordsAndStaysOnDisk)
{
    std::vector<Bytes> records = Records(3, 520, 10);
    Bytes bytes = Joined(records);
    bytes.resize(bytes.size() + 100, 0xFF);
    WriteHostFile(File(), bytes);

    Collected c{{}, 520};
    EXPECT_EQ(Load(TEST_FILE, 520, c), RECFILE_DAMAGED);
    EXPECT_EQ(c.records, records);
    EXPECT_EQ(ReadHostFile(File()), bytes);
}

TEST_F(RecordFileTest, AFileThatCannotBeReadIsNoMissingFile)
{
    Collected c{{}, 520};
    EXPECT_EQ(Load(TEST_FILE, 520, c), RECFILE_MISSING);
    EXPECT_EQ(Load(TEXT("\\no such folder\\records.dat"), 520, c), RECFILE_MISSING);
    WriteHostFile(File(), Joined(Records(2, 520, 1)));
    {
        ScopedUnreadable failing(File());
        EXPECT_EQ(Load(TEST_FILE, 520, c), RECFILE_READ_FAILED);
    }
    EXPECT_TRUE(c.records.empty());
    EXPECT_EQ(Load(TEST_FILE, 520, c), RECFILE_LOADED);
}

TEST_F(RecordFileTest, FailedWriteKeepsTheOldFile)
{
    std::vector<Bytes> old_records = Records(2, 520, 1);
    ASSERT_EQ(Save(old_records, 520), RECFILE_SAVED);
    {
        // A file may not grow beyond 1000 bytes: the three new records cannot be written.
        ScopedFileSizeLimit limit(1000);
        EXPECT_EQ(Save(Records(3, 520, 50), 520), RECFILE_WRITE_FAILED);
    }
    EXPECT_EQ(ReadHostFile(File()), Joined(old_records));
    // No temporary file is left behind.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dev.fs("windows"))) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST_F(RecordFileTest, ListSaveThatFailsAnswersZeroAndBumpsNothing)
{
    CBlockList list(nullptr);
    BlockEntry* first = InitBlockEntry(new BlockEntry);
    first->kind = BLOCK_NUMBER;
    StringCchCopyW(first->text, BLOCK_TEXT_CHARS, u"4255550100");
    ASSERT_EQ(list.Add(first), REC_SAVED);
    const long long counter = Counter(BLOCKLIST_COUNTER);
    const Bytes on_disk = ReadHostFile(dev.fs("windows/kuvo_blocklist.dat"));

    BlockEntry* second = InitBlockEntry(new BlockEntry);
    second->kind = BLOCK_AREA_CODE;
    StringCchCopyW(second->text, BLOCK_TEXT_CHARS, u"206");
    {
        ScopedFileSizeLimit limit(600);
        // Kept in the list, which owns it from now on, but not written.
        EXPECT_EQ(list.Add(second), REC_KEPT_UNSAVED);
        EXPECT_FALSE(list.Save());
    }
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetAt(1), second);
    EXPECT_EQ(Counter(BLOCKLIST_COUNTER), counter);
    EXPECT_EQ(ReadHostFile(dev.fs("windows/kuvo_blocklist.dat")), on_disk);

    // Once writing works again the change reaches the file.
    ASSERT_TRUE(list.Save());
    EXPECT_EQ(ReadHostFile(dev.fs("windows/kuvo_blocklist.dat")).size(), 1040u);
    EXPECT_EQ(Counter(BLOCKLIST_COUNTER), (counter + 1) & 0xF);
}

TEST_F(RecordFileTest, KilledWriterLeavesTheOldOrTheNewFile)
{
    // Two versions of the file, of different sizes and contents; the child saves them in turn
    // until it is killed.
    const std::vector<Bytes> a = Records(40, 1568, 1);
    const std::vector<Bytes> b = Records(70, 1568, 100);
    const Bytes bytes_a = Joined(a), bytes_b = Joined(b);
    WriteHostFile(File(), bytes_a);

    std::mt19937 random(20261215);
    std::uniform_int_distribution<int> saves(1, 40);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int saved[2];
        ASSERT_EQ(pipe(saved), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(saved[0]);
            for (int i = 0; i < 100000; ++i) {
                Save(i % 2 ? a : b, 1568);
                if (write(saved[1], "s", 1) != 1) _exit(1);
            }
            _exit(0);
        }
        close(saved[1]);
        // The kill follows a random number of whole saves and falls wherever the next one is.
        const int wanted = saves(random);
        int done = 0;
        char byte;
        while (done < wanted) {
            pollfd p{saved[0], POLLIN, 0};
            if (poll(&p, 1, 30000) != 1 || read(saved[0], &byte, 1) != 1) break;
            ++done;
        }
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        close(saved[0]);
        ASSERT_EQ(wanted, done) << "the writer did not complete its saves";

        ASSERT_TRUE(HostFileExists(File()));
        Bytes now = ReadHostFile(File());
        ASSERT_TRUE(now == bytes_a || now == bytes_b) << "file of " << now.size() << " bytes";

        Collected c{{}, 1568};
        EXPECT_EQ(Load(TEST_FILE, 1568, c), RECFILE_LOADED);
        // The killed save's temporary file went with that load.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dev.fs("windows")), {}), 1);
    }
}

TEST_F(RecordFileTest, TemporaryFilesOfEndedWritersGoWithTheNextLoadOrSave)
{
    auto ended_writer = [] {
        pid_t child = fork();
        if (child == 0) _exit(0);
        waitpid(child, nullptr, 0);
        return std::to_string(child);
    };
    const std::string running = std::to_string(getppid());
    const std::string own = std::to_string(getpid());
    const std::vector<std::string> kept = {
        "records.dat." + running + ".tmp",       // a writer that runs
        "records.dat." + own + ".tmp",           // this process's own
        "records.dat.x1.tmp",                    // no process id
        "records.dat.1.tmp.bak",                 // not a temporary file of a save
        "other.dat." + ended_writer() + ".tmp",  // of another file
    };
    for (const std::string& name : kept) WriteHostFile(dev.fs("windows/" + name), Bytes(520, 1));
    auto present = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dev.fs("windows")))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());

    // A load, with or without the file itself.
    const std::string stale = "records.dat." + ended_writer() + ".tmp";
    WriteHostFile(dev.fs("windows/" + stale), Bytes(1000, 2));
    WriteHostFile(dev.fs("windows/RECORDS.DAT." + ended_writer() + ".TMP"), Bytes(1000, 2));
    Collected c{{}, 520};
    EXPECT_EQ(Load(TEST_FILE, 520, c), RECFILE_MISSING);
    EXPECT_EQ(present(), expected);

    // A save (whose own temporary file becomes the file).
    WriteHostFile(dev.fs("windows/" + stale), Bytes(1000, 2));
    ASSERT_EQ(Save(Records(1, 520, 1), 520), RECFILE_SAVED);
    expected.erase(std::find(expected.begin(), expected.end(), kept[1]));
    expected.push_back("records.dat");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(present(), expected);
}

TEST_F(RecordFileTest, TextHelpersStayInsideTheirArrays)
{
    WCHAR full[4] = {u'a', u'b', u'c', u'd'};  // no terminator
    EXPECT_EQ(RecordTextLength(full, 4), 4u);
    EXPECT_EQ(RecordTextLength(nullptr, 4), 0u);
    WCHAR other[4] = {u'a', u'b', u'c', u'e'};
    EXPECT_LT(RecordTextCompare(full, other, 4), 0);
    EXPECT_EQ(RecordTextCompare(full, full, 4), 0);

    TerminateRecordText(full);
    EXPECT_EQ(full[3], 0);
}

// The comparison of texts of known lengths orders as the one of terminated texts does, for a
// difference in any of the four characters compared at once, and characters above 0x7FFF.
TEST_F(RecordFileTest, ComparisonByLengthsIsThatOfTerminatedTexts)
{
    const WCHAR alphabet[] = {u'1', u'2', u'a', u'\x7FFF', u'\x8000', u'\xFFFF'};
    std::mt19937 random(7);
    auto text = [&](WCHAR* out) {
        const size_t n = std::uniform_int_distribution<size_t>(0, 11)(random);
        for (size_t i = 0; i < 12; ++i) out[i] = i < n ? alphabet[random() % std::size(alphabet)] : 0;
        return n;
    };
    for (int round = 0; round < 20000; ++round) {
        WCHAR a[12], b[12];
        const size_t na = text(a);
        size_t nb = text(b);
        if (round % 3 == 0) {  // mostly the same, so that every lane gets to differ
            memcpy(b, a, sizeof(a));
            nb = na;
            if (nb && random() % 2) b[random() % nb] = alphabet[random() % std::size(alphabet)];
        }
        const int plain = RecordTextCompare(a, b, 12), quick = RecordTextCompare(a, na, b, nb);
        ASSERT_EQ((plain > 0) - (plain < 0), quick) << "round " << round;
    }
}

}  // namespace

namespace {

// A list of 520-byte records as the lists keep them.
struct ReloadedList {
    CQorPtrArray array{0, 8};
    RecordBlock<BlockEntry> block;
    ~ReloadedList() { DestroyRecordList(array, block); }

    RecordLoadResult Reload()
    {
        RecordReload<BlockEntry> reload(array, block);
        std::vector<BlockEntry*> records;
        RecordLoadResult result = reload.Read(TEST_FILE, records, [](BlockEntry& e) { TerminateRecordText(e.text); });
        if (reload.Taken() && !reload.Finish(records)) result = RECFILE_READ_FAILED;
        return result;
    }
    std::vector<Bytes> Records() const
    {
        std::vector<Bytes> out;
        for (int i = 0; i < array.GetCount(); ++i) {
            const uint8_t* p = static_cast<const uint8_t*>(array.GetAt(i));
            out.emplace_back(p, p + sizeof(BlockEntry));
        }
        return out;
    }
    const void* First() const { return array.GetAt(0); }
};

TEST_F(RecordFileTest, AReloadReadsIntoTheBlockOfTheLastLoad)
{
    // Each step: the file's records (none: no file), and whether the records stay where the
    // last load put them (the block's memory used again instead of a second block).
    struct Step {
        int records;  // -1: no file
        bool same_memory;
    };
    const Step steps[] = {{40, false}, {40, true},  {44, true}, {35, true},  {200, false},
                          {60, true},  {10, false}, {0, false}, {-1, false}, {12, false}};
    ReloadedList list;
    uint8_t first = 1;
    for (const Step& step : steps) {
        SCOPED_TRACE("records " + std::to_string(step.records));
        const void* before = list.First();
        // A record added after the load lives outside the block and goes with the reload.
        BlockEntry* added = new BlockEntry();
        ASSERT_EQ(list.array.Add(added), S_OK);
        std::vector<Bytes> records;
        if (step.records < 0) {
            std::filesystem::remove(File());
            EXPECT_EQ(list.Reload(), RECFILE_MISSING);
        } else {
            records = Records(size_t(step.records), sizeof(BlockEntry), first);
            first = uint8_t(first + 50);
            for (Bytes& r : records) r[4 + 2 * 255] = r[5 + 2 * 255] = 0;  // texts as the lists keep them
            WriteHostFile(File(), Joined(records));
            EXPECT_EQ(list.Reload(), RECFILE_LOADED);
        }
        EXPECT_EQ(list.Records(), records);
        if (step.same_memory) {
            EXPECT_EQ(list.First(), before);
        }
    }
}

TEST_F(RecordFileTest, AReloadOfAFileThatCannotBeOpenedKeepsTheList)
{
    ReloadedList list;
    std::vector<Bytes> records = Records(3, sizeof(BlockEntry), 7);
    for (Bytes& r : records) r[4 + 2 * 255] = r[5 + 2 * 255] = 0;
    WriteHostFile(File(), Joined(records));
    ASSERT_EQ(list.Reload(), RECFILE_LOADED);
    {
        ScopedUnreadable failing(File());
        EXPECT_EQ(list.Reload(), RECFILE_READ_FAILED);
    }
    EXPECT_EQ(list.Records(), records);
}

}  // namespace
