// The pointer array: growth, removal, moves, sorting and sorted insertion.
#include <gtest/gtest.h>

#include <string>

#include "QorPtrArray.h"

namespace {

// Remove needs an address that no array holds, and &E serves for that. Fill stores addresses from
// its own table, so &B and the stored B differ even though they read the same.
char A = 'A', B = 'B', C = 'C', D = 'D', E = 'E';

// Follows each stored pointer to its char, so a null slot within the count would crash here.
std::string Letters(const CQorPtrArray& a)
{
    std::string out;
    for (int i = 0; i < a.GetCount(); ++i) out += *static_cast<char*>(a.GetAt(i));
    return out;
}

// The table is static because the array keeps the pointers after Fill returns. Letters must lie in
// A to Z: 'C' - 'A' is slot 2. A failed assertion leaves Fill only, not the calling test.
void Fill(CQorPtrArray& a, const std::string& letters)
{
    static char storage[26];
    for (char c : letters) {
        storage[c - 'A'] = c;
        ASSERT_EQ(a.Add(&storage[c - 'A']), S_OK);
    }
}

int ByLetter(const void* x, const void* y) { return *static_cast<const char*>(x) - *static_cast<const char*>(y); }
// Sort passes the addresses of two slots, while InsertSorted passes the stored pointers
// themselves, so this one dereferences once more before ByLetter.
int SlotsByLetter(const void* x, const void* y)
{
    return ByLetter(*static_cast<void* const*>(x), *static_cast<void* const*>(y));
}

TEST(PtrArray, GrowsByTheStepAndShrinksToTheCount)
{
    CQorPtrArray a(0, 8);
    EXPECT_EQ(a.GetCapacity(), 0);
    Fill(a, "A");
    EXPECT_EQ(a.GetCapacity(), 8);
    // The ninth item no longer fits 8 slots, so one more step gives 16; going back to 8 items
    // releases that step.
    Fill(a, "BCDEFGHI");
    EXPECT_EQ(a.GetCount(), 9);
    EXPECT_EQ(a.GetCapacity(), 16);
    EXPECT_EQ(a.RemoveAt(0), S_OK);
    EXPECT_EQ(a.GetCapacity(), 8);
    EXPECT_EQ(Letters(a), "BCDEFGHI");
    Fill(a, "J");
    EXPECT_EQ(a.GetCapacity(), 16);

    // A negative capacity becomes 0 and a step of 2 is raised to 8.
    CQorPtrArray small_step(-5, 2);
    EXPECT_EQ(small_step.GetCapacity(), 0);
    EXPECT_EQ(small_step.GetGrowStep(), 8);
    CQorPtrArray preset(3, 8);
    EXPECT_EQ(preset.GetCapacity(), 3);
    EXPECT_EQ(preset.GetCount(), 0);
    EXPECT_EQ(preset.GetAt(0), nullptr);
}

TEST(PtrArray, IndexesOutsideTheCount)
{
    CQorPtrArray a;
    Fill(a, "ABC");
    EXPECT_EQ(a.GetAt(-1), nullptr);
    EXPECT_EQ(a.GetAt(3), nullptr);
    EXPECT_EQ(a.RemoveAt(3), E_INVALIDARG);
    EXPECT_EQ(a.RemoveAt(-1), E_INVALIDARG);
    // E was never added.
    EXPECT_EQ(a.Remove(&E), E_INVALIDARG);
    EXPECT_EQ(Letters(a), "ABC");
    // The second argument is where the search starts; a negative start counts as 0.
    EXPECT_EQ(a.Find(a.GetAt(1), 0), 1);
    EXPECT_EQ(a.Find(a.GetAt(1), 2), -1);
    EXPECT_EQ(a.Find(a.GetAt(0), -4), 0);
    EXPECT_EQ(a.Remove(a.GetAt(1)), S_OK);
    EXPECT_EQ(Letters(a), "AC");
    EXPECT_EQ(a.RemoveAll(), S_OK);
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.GetCapacity(), 0);
    EXPECT_EQ(a.Sort(SlotsByLetter), E_INVALIDARG);
}

TEST(PtrArray, Moves)
{
    struct Case {
        int from, to;
        const char* want;
    } cases[] = {{0, 2, "BCAD"}, {3, 1, "ADBC"}, {1, 1, "ABCD"}, {0, 4, "ABCD"}, {-1, 2, "ABCD"}, {3, 0, "DABC"}};
    for (const auto& c : cases) {
        CQorPtrArray a;
        Fill(a, "ABCD");
        EXPECT_EQ(a.Move(c.from, c.to), S_OK);
        EXPECT_EQ(Letters(a), c.want) << c.from << "->" << c.to;
    }
}

TEST(PtrArray, SortAndInsertSorted)
{
    CQorPtrArray a;
    Fill(a, "DBCA");
    EXPECT_EQ(a.Sort(SlotsByLetter), S_OK);
    EXPECT_EQ(Letters(a), "ABCD");

    CQorPtrArray b;
    Fill(b, "ACD");
    EXPECT_EQ(b.InsertSorted(&B, ByLetter), S_OK);
    EXPECT_EQ(Letters(b), "ABCD");
    EXPECT_EQ(b.InsertSorted(&E, ByLetter), S_OK);
    EXPECT_EQ(Letters(b), "ABCDE");

    CQorPtrArray empty;
    EXPECT_EQ(empty.InsertSorted(&C, ByLetter), S_OK);
    EXPECT_EQ(Letters(empty), "C");
    (void)A;
    (void)D;
}

TEST(PtrArray, FailedGrowthKeepsEverything)
{
    CQorPtrArray a;
    Fill(a, "ABC");
    EXPECT_EQ(a.Reserve(0x7FFFFFFF), E_OUTOFMEMORY);
    EXPECT_EQ(Letters(a), "ABC");
    EXPECT_EQ(a.GetCapacity(), 8);
    EXPECT_EQ(a.SetCapacity(0x7FFFFFFF), E_OUTOFMEMORY);
    EXPECT_EQ(Letters(a), "ABC");
    EXPECT_EQ(a.Add(&D), S_OK);  // still usable
    EXPECT_EQ(Letters(a), "ABCD");

    // Cutting the capacity cuts the count; slots beyond the count are null.
    EXPECT_EQ(a.SetCapacity(2), S_OK);
    EXPECT_EQ(Letters(a), "AB");
    // A negative capacity is accepted but ignored.
    EXPECT_EQ(a.SetCapacity(-1), S_OK);
    EXPECT_EQ(a.GetCapacity(), 2);
    // Growing again does not bring C and D back.
    EXPECT_EQ(a.SetCapacity(5), S_OK);
    EXPECT_EQ(a.GetCount(), 2);
    EXPECT_EQ(a.GetAt(2), nullptr);
}

}  // namespace
