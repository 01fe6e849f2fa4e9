#include "change_marks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_device.h"

namespace {

using plat::registry::ChangeMarks;

// Two processes' maps of one marks file: what one writer does, the other reader sees.
class ChangeMarksTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(writer_.Attach(path_, &error)) << error;
        ASSERT_TRUE(reader_.Attach(path_, &error)) << error;
    }
    plat::testing::TempDevice device_;
    const std::string path_ = device_.dir() + "/marks";
    ChangeMarks writer_, reader_;
};

// The steps of writers on one slot, in the order they happen, and whether a read kept under
// the mark found before them may still be answered afterwards (never, once any write began),
// and whether the slot is settled (a read may be kept) at the end.
TEST_F(ChangeMarksTest, NoReadKeptBeforeAWriteIsAnsweredAfterItBegan)
{
    enum Step {
        kBeginA,
        kEndA,
        kBeginB,
        kEndB
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool settled;
    };
    const Case cases[] = {
        {"one write", {kBeginA, kEndA}, true},
        {"a write in progress", {kBeginA}, false},
        {"a writer that died before its end", {kBeginA, kBeginB}, false},
        {"the next writer after one that died", {kBeginA, kBeginB, kEndB}, true},
        // A's end comes late, after B began: it must not settle B's change.
        {"a late end of the writer before", {kBeginA, kBeginB, kEndA}, false},
        {"a late end after the next writer's end", {kBeginA, kBeginB, kEndB, kEndA}, true},
        {"two writes in turn", {kBeginA, kEndA, kBeginB, kEndB}, true},
    };
    const uint32_t slot = ChangeMarks::SlotOf(0x80000001u, u"system\\state\\phone");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t kept = 0;
        ASSERT_TRUE(reader_.Settled(slot, &kept));
        uint64_t a = 0, b = 0;
        for (Step s : c.steps) {
            if (s == kBeginA) a = writer_.Begin(slot);
            if (s == kEndA) writer_.End(slot, a);
            if (s == kBeginB) b = writer_.Begin(slot);
            if (s == kEndB) writer_.End(slot, b);
        }
        uint64_t now = 0;
        EXPECT_EQ(c.settled, reader_.Settled(slot, &now));
        if (c.settled) {
            EXPECT_NE(kept, now);
        }
        // Settle it for the next case, as its next writer would.
        writer_.End(slot, writer_.Begin(slot));
    }
}

TEST_F(ChangeMarksTest, OtherSlotsStaySettledAndTheFileIsSharedWhenAttachedAgain)
{
    const uint32_t phone = ChangeMarks::SlotOf(0x80000002u, u"system\\state\\phone");
    const uint32_t calendar = ChangeMarks::SlotOf(0x80000001u, u"system\\state\\appointments\\current");
    ASSERT_NE(phone, calendar);
    uint64_t before = 0, after = 0;
    ASSERT_TRUE(reader_.Settled(calendar, &before));
    writer_.End(phone, writer_.Begin(phone));
    ASSERT_TRUE(reader_.Settled(calendar, &after));
    EXPECT_EQ(before, after);

    // A process that comes later maps the same marks, not a new layout of them.
    ChangeMarks later;
    std::string error;
    ASSERT_TRUE(later.Attach(path_, &error)) << error;
    const uint64_t begun = later.Begin(calendar);
    EXPECT_FALSE(reader_.Settled(calendar, &after));
    later.End(calendar, begun);
    ASSERT_TRUE(reader_.Settled(calendar, &after));
    EXPECT_NE(before, after);
}

}  // namespace
