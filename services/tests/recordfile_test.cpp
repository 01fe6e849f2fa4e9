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
#include "CallOptionList.h"
#include "RecordFile.h"
#include "RecordFileStore.h"
#include "RingtoneRuleList.h"
#include "records_testing.h"
#include "temp_device.h"

using namespace records_testing;

namespace {

#define TEST_FILE TEXT("\\windows\\records.dat")

// What a read tells: the count before any record, and every record as it was when told.
struct Told {
    size_t size = 0, capacity = 1;
    long long count = -1;  // -1: begin was not told
    bool begun_first = true;
    std::vector<Bytes> records;
};

RecordLoadResult Read(LPCWSTR path, size_t size, Told& t, size_t* loaded = nullptr)
{
    t.size = size;
    Bytes buffer(t.capacity * size);
    RecordReader reader{&t,
                        [](void* context, size_t count) {
                            Told* told = static_cast<Told*>(context);
                            told->count = static_cast<long long>(count);
                            return true;
                        },
                        [](void* context, BYTE* data, size_t count) {
                            Told* told = static_cast<Told*>(context);
                            if (told->count < 0 || count == 0 || count > told->capacity) told->begun_first = false;
                            for (size_t i = 0; i < count; ++i)
                                told->records.emplace_back(data + i * told->size, data + (i + 1) * told->size);
                            return true;
                        }};
    return ReadRecordFile(path, size, buffer.data(), t.capacity, reader, loaded);
}

// Reads the file: c.records holds the whole records read.
struct Collected {
    std::vector<Bytes> records;
};
RecordLoadResult Load(LPCWSTR path, size_t size, Collected& c)
{
    Told t;
    t.capacity = 7;
    const RecordLoadResult result = Read(path, size, t);
    c.records = t.records;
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
    // Saves write 64 KB pieces, records split between two where they cross a piece's end.
    const struct {
        size_t size;
        int count;
    } cases[] = {
        {1568, 300},  // several pieces, records across their ends
        {1568, 41},   // less than one piece
        {1568, 42},   // one piece and the start of the next record
        {16, 4096},   // exactly one piece
        {16, 4097},   // one more record
        {70000, 3},   // records larger than a piece
        {520, 1},     // one small record
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " records of " << c.size << " bytes");
        std::vector<Bytes> records = Records(c.count, c.size, 1);
        ASSERT_EQ(Save(records, c.size), RECFILE_SAVED);
        EXPECT_EQ(ReadHostFile(File()), Joined(records));

        Collected loaded;
        EXPECT_EQ(Load(TEST_FILE, c.size, loaded), RECFILE_LOADED);
        EXPECT_EQ(loaded.records, records);
    }
}

TEST_F(RecordFileTest, SavingNothingLeavesAnEmptyFile)
{
    ASSERT_EQ(Save(Records(2, 520, 1), 520), RECFILE_SAVED);
    ASSERT_EQ(Save({}, 520), RECFILE_SAVED);
    ASSERT_TRUE(HostFileExists(File()));
    EXPECT_TRUE(ReadHostFile(File()).empty());
    // It reads back as an empty list, not as damage.
    Collected c;
    EXPECT_EQ(Load(TEST_FILE, 520, c), RECFILE_LOADED);
    EXPECT_TRUE(c.records.empty());
}

TEST_F(RecordFileTest, DamagedFileKeepsItsWholeRecordsAndStaysOnDisk)
{
    std::vector<Bytes> records = Records(3, 520, 10);
    Bytes bytes = Joined(records);
    bytes.resize(bytes.size() + 100, 0xFF);
    WriteHostFile(File(), bytes);

    Collected c;
    EXPECT_EQ(Load(TEST_FILE, 520, c), RECFILE_DAMAGED);
    EXPECT_EQ(c.records, records);
    EXPECT_EQ(ReadHostFile(File()), bytes);
}

TEST_F(RecordFileTest, AFileThatCannotBeReadIsNoMissingFile)
{
    Collected c;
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

        Collected c;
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
    Collected c;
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

// The length of a whole array, read eight characters at a time, is that of the plain count: for
// its first zero in every place, at either byte of a character's neighbours, in arrays of sizes
// that eight does and does not divide, and in an array without a zero.
TEST_F(RecordFileTest, ArrayTextLengthIsThatOfCountingToTheFirstZero)
{
    for (size_t chars : {1, 7, 8, 9, 16, 23, 256, 260}) {
        for (size_t zero = 0; zero <= chars; ++zero) {
            SCOPED_TRACE(std::to_string(chars) + " characters, the first zero at " + std::to_string(zero));
            std::vector<WCHAR> array(chars);
            for (size_t i = 0; i < chars; ++i) array[i] = WCHAR(i % 2 ? 0x0100 : 0x0001);  // one byte zero
            if (zero < chars) array[zero] = 0;
            for (size_t i = zero + 1; i < chars; i += 3) array[i] = 0;  // more zeros after the first
            ASSERT_EQ(RecordArrayTextLength(array.data(), chars), RecordTextLength(array.data(), chars));
            ASSERT_EQ(RecordArrayTextLength(array.data(), chars), zero);
        }
    }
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

// The radix sort of texts gives the order of a stable comparison sort: over counts on both sides
// of the sizes at which it stops sorting by insertion and keeps its keys on the stack, texts
// that share long prefixes (the part it skips), that end inside or at the end of its four
// characters, many equal ones, and characters that differ in either byte.
TEST_F(RecordFileTest, TextSortIsThatOfAStableComparisonSort)
{
    struct Shape {
        const char* name;
        std::u16string prefix;    // every text starts with it
        std::u16string alphabet;  // the characters after it
        size_t max_tail;          // 0 to max_tail characters after the prefix
    };
    const Shape shapes[] = {
        {"short texts, few characters", u"", u"ab", 3},
        {"a long shared prefix", u"1 (425) 555-", u"0123456789", 6},
        {"lengths across four-character steps", u"abc", u"xy", 9},
        {"both bytes of a character", u"", u"\x0100\x00FF\x0101\x7FFF\x8000\xFFFF\x0001", 5},
        {"texts up to the array's length", u"", u"ab", 255},
    };
    const size_t counts[] = {0, 1, 2, 31, 32, 33, 100, 256, 257, 1000, 5000};
    std::mt19937 random(20261217);
    for (const Shape& shape : shapes) {
        for (size_t count : counts) {
            SCOPED_TRACE(std::string(shape.name) + ", " + std::to_string(count) + " texts");
            std::u16string chars;
            std::vector<RecordTextRef> texts;
            for (size_t i = 0; i < count; ++i) {
                std::u16string text = shape.prefix;
                // Now and then the very text of an earlier one.
                if (i && random() % 4 == 0) {
                    const RecordTextRef& earlier = texts[random() % i];
                    text = chars.substr(earlier.offset, earlier.length);
                } else {
                    for (size_t n = random() % (shape.max_tail + 1); n > 0; --n)
                        text += shape.alphabet[random() % shape.alphabet.size()];
                }
                texts.push_back({uint32_t(chars.size()), uint32_t(text.size()), uint32_t(i)});
                chars += text;
            }
            std::vector<RecordTextRef> want = texts;
            std::stable_sort(want.begin(), want.end(), [&](const RecordTextRef& a, const RecordTextRef& b) {
                return RecordTextCompare(chars.data() + a.offset, a.length, chars.data() + b.offset, b.length) < 0;
            });
            SortRecordTexts(chars.data(), texts.data(), texts.size());
            std::vector<uint32_t> got_order, want_order;
            for (size_t i = 0; i < count; ++i) {
                got_order.push_back(texts[i].index);
                want_order.push_back(want[i].index);
            }
            ASSERT_EQ(got_order, want_order);
        }
    }
}

// The counting sort by key keeps the order of equal keys, for keys that differ in any of their
// bytes and for keys that share some of them (passes skipped); keys already in order, and keys in
// order but for one, among them.
TEST_F(RecordFileTest, KeySortIsThatOfAStableComparisonSort)
{
    const uint32_t masks[] = {0xFFFFFFFFu, 0x000000FFu, 0xFF000000u, 0x00FF00F0u, 0x3u};
    enum Arrangement {
        kShuffled,
        kInOrder,
        kInOrderButTheLast,
        kInOrderButTheFirst
    };
    std::mt19937 random(5);
    for (uint32_t mask : masks) {
        for (size_t count : {0, 1, 63, 64, 65, 3000}) {
            for (Arrangement arrangement : {kShuffled, kInOrder, kInOrderButTheLast, kInOrderButTheFirst}) {
                SCOPED_TRACE("mask " + std::to_string(mask) + ", " + std::to_string(count) + " keys, arrangement " +
                             std::to_string(arrangement));
                std::vector<uint32_t> keys;
                for (size_t i = 0; i < count; ++i) keys.push_back(uint32_t(random()) & mask);
                if (arrangement != kShuffled) std::sort(keys.begin(), keys.end());
                if (count > 1 && arrangement == kInOrderButTheLast) keys.back() = 0;
                if (count > 1 && arrangement == kInOrderButTheFirst) keys.front() = mask;
                std::vector<std::pair<uint32_t, size_t>> items;
                for (size_t i = 0; i < count; ++i) items.emplace_back(keys[i], i);
                std::vector<std::pair<uint32_t, size_t>> want = items;
                std::stable_sort(want.begin(), want.end(),
                                 [](const auto& a, const auto& b) { return a.first < b.first; });
                SortRecordsByKey(items, [](const std::pair<uint32_t, size_t>& item) { return item.first; });
                ASSERT_EQ(items, want);
            }
        }
    }
}

// A read told piece by piece tells every whole record once, in file order, and each is already
// there when it is told: for files of one piece and of many, of record sizes that do not divide a
// piece, and with a partial record at the end.
TEST_F(RecordFileTest, ARecordsReadIsToldEveryWholeRecordOnceInOrder)
{
    struct Case {
        size_t records, size, tail;  // tail: bytes of a partial record at the end
        RecordLoadResult result;
    };
    const Case cases[] = {{0, 520, 0, RECFILE_LOADED},     {1, 520, 0, RECFILE_LOADED},
                          {600, 520, 0, RECFILE_LOADED},   {300, 1568, 100, RECFILE_DAMAGED},
                          {77, 200000, 0, RECFILE_LOADED}, {1000, 528, 527, RECFILE_DAMAGED}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.records) + " records of " + std::to_string(c.size));
        std::vector<Bytes> records;
        for (size_t i = 0; i < c.records; ++i) {
            Bytes r(c.size);
            for (size_t k = 0; k < c.size; ++k) r[k] = uint8_t(i * 131 + k * 7);
            records.push_back(r);
        }
        Bytes file = Joined(records);
        file.resize(file.size() + c.tail, 0xEE);
        WriteHostFile(File(), file);
        Told told;
        told.capacity = c.size > 1000 ? 3 : 128;
        size_t loaded = 0;
        EXPECT_EQ(Read(TEST_FILE, c.size, told, &loaded), c.result);
        EXPECT_EQ(loaded, c.records);
        EXPECT_EQ(told.count, (long long)c.records);
        EXPECT_TRUE(told.begun_first) << "a piece before the count, empty or larger than the buffer";
        EXPECT_EQ(told.records, records);
    }
}

}  // namespace

namespace {

// The store's records: every byte as it was read, whether packed or made whole.
// With texts that share, each may be kept as the first characters of an earlier record's same
// text and its own rest.
struct StoredList {
    explicit StoredList(bool shares = false)
        : store({{offsetof(RingtoneRule, name), RINGRULE_NAME_CHARS, shares},
                 {offsetof(RingtoneRule, sound) + offsetof(SNDFILEINFO, szPathName), MAX_PATH, shares},
                 {offsetof(RingtoneRule, sound) + offsetof(SNDFILEINFO, szDisplayName), MAX_PATH, shares}})
    {
    }
    RecordStore<RingtoneRule> store;

    RecordLoadResult Load()
    {
        return store.Load(
            TEST_FILE, [](size_t) {}, [](RingtoneRule& r, int) { TerminateRecordText(r.name); });
    }
    std::vector<Bytes> Records() const
    {
        std::vector<Bytes> out;
        store.ForEach([&](const RingtoneRule& r, int) {
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&r);
            out.emplace_back(p, p + sizeof(r));
        });
        return out;
    }
};

// Records with texts of every length (none, a few characters, the whole array), characters
// after the terminator, zero characters inside and bytes of every value between the texts.
std::vector<Bytes> OddRingtoneRecords(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    auto below = [&](size_t k) { return size_t(std::uniform_int_distribution<size_t>(0, k - 1)(random)); };
    std::vector<Bytes> out;
    for (size_t i = 0; i < n; ++i) {
        Bytes r(sizeof(RingtoneRule), 0);
        for (size_t k = 0; k < 12; ++k) r[k] = uint8_t(below(256));
        for (size_t k = 1564; k < 1568; ++k) r[k] = uint8_t(below(256));
        const size_t fields[][2] = {{12, 256}, {524, 260}, {1044, 260}};
        for (const auto& f : fields) {
            const size_t roll = below(6);
            const size_t chars = roll == 0 ? 0 : roll == 1 ? f[1] : below(f[1]);
            for (size_t c = 0; c < chars; ++c) {
                const uint16_t ch = below(8) == 0 ? 0 : uint16_t(below(2) ? u'a' + below(26) : below(65536));
                r[f[0] + 2 * c] = uint8_t(ch);
                r[f[0] + 2 * c + 1] = uint8_t(ch >> 8);
            }
        }
        // The name terminated, as the load leaves it.
        r[12 + 510] = r[12 + 511] = 0;
        out.push_back(r);
    }
    return out;
}

// A load packs the records and a save writes every byte back: for records that fill their
// arrays, that hold characters after their terminators or none at all, across the read's
// pieces; and records made whole on the way are saved as they are.
TEST_F(RecordFileTest, StoreKeepsEveryByteOfItsRecords)
{
    for (size_t n : {size_t(0), size_t(1), size_t(41), size_t(300)}) {
        SCOPED_TRACE(std::to_string(n) + " records");
        const std::vector<Bytes> records = OddRingtoneRecords(n, uint32_t(n + 5));
        WriteHostFile(File(), Joined(records));
        StoredList list;
        ASSERT_EQ(list.Load(), RECFILE_LOADED);
        ASSERT_EQ(list.store.Count(), int(n));
        EXPECT_EQ(list.Records(), records);
        // Every third made whole: a pointer of its own that stays; then changed in place.
        std::vector<Bytes> changed = records;
        for (size_t i = 0; i < n; i += 3) {
            RingtoneRule* whole = list.store.At(int(i));
            ASSERT_NE(whole, nullptr);
            EXPECT_EQ(list.store.At(int(i)), whole);
            EXPECT_EQ(Bytes(reinterpret_cast<uint8_t*>(whole), reinterpret_cast<uint8_t*>(whole + 1)), records[i]);
            whole->ring_type = 77;
            changed[i][4] = 77;
            changed[i][5] = changed[i][6] = changed[i][7] = 0;
        }
        EXPECT_EQ(list.Records(), changed);
        ASSERT_EQ(list.store.Save(TEST_FILE), RECFILE_SAVED);
        EXPECT_EQ(ReadHostFile(File()), Joined(changed));
    }
}

// The list's records in another order, one moved, one removed and one added: the save writes
// them in their new order.
TEST_F(RecordFileTest, StoreOrderIsTheListsOrder)
{
    const std::vector<Bytes> records = OddRingtoneRecords(5, 9);
    WriteHostFile(File(), Joined(records));
    StoredList list;
    ASSERT_EQ(list.Load(), RECFILE_LOADED);
    EXPECT_EQ(list.store.Partition([](int i) { return i != 2 && i != 4; }), 2);  // 2 4 0 1 3
    list.store.Move(1, 3);                                                       // 2 0 1 4 3
    const RingtoneRule* removed = list.store.At(1);
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(Bytes(reinterpret_cast<const uint8_t*>(removed), reinterpret_cast<const uint8_t*>(removed + 1)),
              records[0]);
    EXPECT_TRUE(list.store.Remove(removed));
    EXPECT_FALSE(list.store.Remove(removed)) << "removed once";
    RingtoneRule* added = new RingtoneRule();
    added->oid = 5;
    ASSERT_TRUE(list.store.Append(added));
    Bytes extra(sizeof(RingtoneRule), 0);
    extra[8] = 5;
    EXPECT_EQ(list.Records(), (std::vector<Bytes>{records[2], records[1], records[4], records[3], extra}));
    EXPECT_EQ(list.store.IndexOf(added), 4);
    EXPECT_EQ(list.store.At(4), added);
    EXPECT_EQ(list.store.At(5), nullptr);
    EXPECT_EQ(list.store.At(-1), nullptr);
    // A record a caller appended is freed when it is removed.
    EXPECT_TRUE(list.store.Remove(added));
    EXPECT_EQ(list.Records(), (std::vector<Bytes>{records[2], records[1], records[4], records[3]}));
}

// Records made whole stay where they are until the list is loaded again, however many there
// are; a load after them gives the file's records, whole again on the next ask.
TEST_F(RecordFileTest, StoreRecordsMadeWholeStayUntilTheNextLoad)
{
    const std::vector<Bytes> records = OddRingtoneRecords(200, 11);
    WriteHostFile(File(), Joined(records));
    StoredList list;
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(list.Load(), RECFILE_LOADED);
        std::vector<RingtoneRule*> whole;
        for (int i = 0; i < list.store.Count(); ++i) whole.push_back(list.store.At(i));
        for (int i = 0; i < list.store.Count(); ++i) {
            ASSERT_EQ(list.store.At(i), whole[i]);
            EXPECT_EQ(Bytes(reinterpret_cast<uint8_t*>(whole[i]), reinterpret_cast<uint8_t*>(whole[i] + 1)), records[i])
                << "round " << round << ", record " << i;
            // Changed in place: the next load reads the file again.
            whole[i]->oid ^= 0xFFFF;
        }
        for (int i = 0; i < list.store.Count(); i += 7) ASSERT_TRUE(list.store.Remove(list.store.At(i)));
    }
}

TEST_F(RecordFileTest, StoreLoadOfAFileThatCannotBeOpenedKeepsTheList)
{
    StoredList list;
    const std::vector<Bytes> records = OddRingtoneRecords(3, 7);
    WriteHostFile(File(), Joined(records));
    ASSERT_EQ(list.Load(), RECFILE_LOADED);
    RingtoneRule* whole = list.store.At(1);
    {
        ScopedUnreadable failing(File());
        EXPECT_EQ(list.Load(), RECFILE_READ_FAILED);
    }
    EXPECT_EQ(list.Records(), records);
    EXPECT_EQ(list.store.At(1), whole);
    // No file: the list empties.
    std::filesystem::remove(File());
    EXPECT_EQ(list.Load(), RECFILE_MISSING);
    EXPECT_EQ(list.store.Count(), 0);
}

// The ringtone rule's texts: their offsets and sizes in characters, by offset.
const size_t kRuleTexts[][2] = {{12, 256}, {524, 260}, {1044, 260}};

// Records whose texts begin alike: a few stems (narrow, wide, longer than one record takes from
// another, too short to share), each with a rest of its own from few letters, now and then with
// a zero inside, characters after the terminator or no terminator at all.
std::vector<Bytes> AlikeRingtoneRecords(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    auto below = [&](size_t k) { return size_t(std::uniform_int_distribution<size_t>(0, k - 1)(random)); };
    const std::u16string stems[] = {u"\\Windows\\Rings\\tone",       u"Rule ", std::u16string(300, u'p'),
                                    u"\\\u0416\u0416\u0416\\\u0436", u"ab",    u""};
    std::vector<Bytes> out;
    for (size_t i = 0; i < n; ++i) {
        Bytes r(sizeof(RingtoneRule), 0);
        for (size_t k = 0; k < 12; ++k) r[k] = uint8_t(below(256));
        for (size_t k = 1564; k < 1568; ++k) r[k] = uint8_t(below(256));
        for (const auto& f : kRuleTexts) {
            std::u16string text = stems[below(std::size(stems))];
            for (size_t k = below(12); k; --k) {
                const size_t roll = below(16);
                text += roll == 0 ? u'\0' : roll == 1 ? char16_t(0x0400 + below(64)) : char16_t(u'a' + below(3));
            }
            if (below(12) == 0) text += std::u16string(1, u'\0') + u"after";
            if (below(24) == 0) text.resize(f[1], u'q');
            text.resize(std::min(text.size(), f[1]));
            for (size_t c = 0; c < text.size(); ++c) {
                r[f[0] + 2 * c] = uint8_t(text[c]);
                r[f[0] + 2 * c + 1] = uint8_t(text[c] >> 8);
            }
        }
        r[12 + 510] = r[12 + 511] = 0;  // the name terminated, as the load leaves it
        out.push_back(r);
    }
    return out;
}

// Records whose texts all begin as the first one's: far more of them than one record's text
// can be taken from.
std::vector<Bytes> OneStemRingtoneRecords(size_t n)
{
    std::vector<Bytes> out;
    for (size_t i = 0; i < n; ++i) {
        const std::string digits = std::to_string(i);
        const std::u16string tail(digits.begin(), digits.end());
        out.push_back(RingtoneRecord(RINGRULE_CATEGORY, 1, uint32_t(i), u"Category " + tail,
                                     u"\\Windows\\Rings\\tone" + tail + u".wav", u"Tone " + tail, 1));
    }
    return out;
}

// A record's text of field f (by offset) up to its first zero character.
std::u16string RecordTextOf(const Bytes& r, size_t f)
{
    std::u16string text;
    for (size_t c = 0; c < kRuleTexts[f][1]; ++c) {
        const char16_t ch = char16_t(r[kRuleTexts[f][0] + 2 * c] | r[kRuleTexts[f][0] + 2 * c + 1] << 8);
        if (!ch) break;
        text += ch;
    }
    return text;
}

// Texts kept as the first characters of another record's and their own rest read back as they
// were, whole or cut, across the store's blocks and after the records they were taken from are
// made whole; and a save writes every byte back.
TEST_F(RecordFileTest, StoreOfTextsThatShareKeepsEveryByteOfItsRecords)
{
    const struct {
        const char* what;
        std::vector<Bytes> records;
    } cases[] = {
        {"texts that begin alike", AlikeRingtoneRecords(5000, 17)},
        {"one stem for every text", OneStemRingtoneRecords(7000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteHostFile(File(), Joined(c.records));
        StoredList list(true);
        ASSERT_EQ(list.Load(), RECFILE_LOADED);
        ASSERT_EQ(list.store.Count(), int(c.records.size()));
        EXPECT_EQ(list.Records(), c.records);
        for (size_t i = 0; i < c.records.size(); ++i) {
            for (size_t f = 0; f < std::size(kRuleTexts); ++f) {
                const std::u16string text = RecordTextOf(c.records[i], f);
                const size_t capacity = kRuleTexts[f][1];
                ASSERT_TRUE(list.store.TextEquals(int(i), f, text, capacity)) << "record " << i << ", text " << f;
                EXPECT_FALSE(list.store.TextEquals(int(i), f, text + u"a", capacity)) << "record " << i;
                if (text.empty()) continue;
                std::u16string other = text;
                other.back() ^= 1;
                EXPECT_FALSE(list.store.TextEquals(int(i), f, other, capacity)) << "record " << i;
                const size_t cut = (text.size() + 1) / 2;
                EXPECT_TRUE(list.store.TextEquals(int(i), f, text.substr(0, cut), cut)) << "record " << i;
                EXPECT_FALSE(list.store.TextEquals(int(i), f, text.substr(0, cut - 1), cut)) << "record " << i;
            }
        }
        // Every other record made whole: the rest still read as they were.
        for (int i = 0; i < list.store.Count(); i += 2) ASSERT_NE(list.store.At(i), nullptr);
        EXPECT_EQ(list.Records(), c.records);
        ASSERT_EQ(list.store.Save(TEST_FILE), RECFILE_SAVED);
        EXPECT_EQ(ReadHostFile(File()), Joined(c.records));
    }
}

// Each list saves the bytes it loaded, characters after a text's terminator and all (the block
// list in its own order, so its records are compared as a set), record after record made whole
// or not.
TEST_F(RecordFileTest, EveryListSavesTheBytesItLoaded)
{
    std::mt19937 random(3);
    auto odd_text = [&](Bytes& r, size_t offset, size_t chars) {
        const size_t n = random() % 4 == 0 ? chars - 1 : random() % 20;
        for (size_t c = 0; c < n; ++c) r[offset + 2 * c] = uint8_t(u'a' + random() % 26);
        // Now and then characters after the terminator.
        if (random() % 3 == 0)
            for (size_t c = n + 1; c + 1 < chars && c < n + 6; ++c) r[offset + 2 * c] = uint8_t(u'0' + c % 10);
    };
    auto records = [&](size_t size, std::initializer_list<std::pair<size_t, size_t>> texts, size_t n) {
        std::vector<Bytes> out;
        for (size_t i = 0; i < n; ++i) {
            Bytes r(size, 0);
            for (size_t k = 0; k < size; ++k)
                if (random() % 64 == 0) r[k] = uint8_t(random());
            for (const auto& [offset, chars] : texts) {
                std::fill(r.begin() + offset, r.begin() + offset + 2 * chars, 0);
                odd_text(r, offset, chars);
            }
            out.push_back(r);
        }
        return out;
    };
    auto saved_after = [&](const std::string& path, const std::vector<Bytes>& file, auto load_and_save) {
        WriteHostFile(path, Joined(file));
        load_and_save();
        const Bytes bytes = ReadHostFile(path);
        std::vector<Bytes> out;
        for (size_t at = 0; at + file[0].size() <= bytes.size(); at += file[0].size())
            out.emplace_back(bytes.begin() + at, bytes.begin() + at + file[0].size());
        return out;
    };
    {
        std::vector<Bytes> file = records(sizeof(BlockEntry), {{4, BLOCK_TEXT_CHARS}}, 200);
        std::vector<Bytes> saved = saved_after(dev.fs("windows/kuvo_blocklist.dat"), file, [] {
            CBlockList list(nullptr);
            ASSERT_EQ(list.Load(), RECFILE_LOADED);
            for (int i = 0; i < list.GetCount(); i += 7) ASSERT_NE(list.GetAt(i), nullptr);
            ASSERT_TRUE(list.Save());
        });
        std::sort(file.begin(), file.end());
        std::sort(saved.begin(), saved.end());
        EXPECT_EQ(saved, file) << "block list";
    }
    {
        const std::vector<Bytes> file = records(sizeof(CallOption), {{4, CALLOPTION_TEXT_CHARS}}, 200);
        EXPECT_EQ(saved_after(dev.fs("windows/kuvo_calloptionlist.dat"), file,
                              [] {
                                  CCallOptionList list(nullptr);
                                  ASSERT_EQ(list.Load(), RECFILE_LOADED);
                                  for (int i = 0; i < list.GetCount(); i += 7) ASSERT_NE(list.GetAt(i), nullptr);
                                  ASSERT_TRUE(list.Save());
                              }),
                  file)
            << "calling rules";
    }
    {
        std::vector<Bytes> file = records(sizeof(RingtoneRule), {{12, 256}, {524, 260}, {1044, 260}}, 200);
        file[0][0] = RINGRULE_DEFAULT;  // the first rule the default: nothing is put in front
        file[0][1] = file[0][2] = file[0][3] = 0;
        EXPECT_EQ(saved_after(dev.fs("windows/kuvo_ringtonerulelist.dat"), file,
                              [] {
                                  CRingtoneRuleList list;
                                  ASSERT_EQ(list.Load(), RECFILE_LOADED);
                                  for (int i = 0; i < list.GetCount(); i += 7) ASSERT_NE(list.GetAt(i), nullptr);
                                  ASSERT_TRUE(list.Save(false));
                              }),
                  file)
            << "ringtone rules";
    }
}

}  // namespace
