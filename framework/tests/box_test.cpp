// The rectangle value type kept as left, right, top, bottom.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>

#include "QorBox.h"

namespace {

::testing::AssertionResult Edges(const CQorBox& b, int left, int top, int right, int bottom)
{
    if (b.left == left && b.top == top && b.right == right && b.bottom == bottom) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << b.left << ", " << b.top << ")-(" << b.right << ", " << b.bottom
                                         << ")";
}

}  // namespace

TEST(QorBox, StoresItsEdgesLeftRightTopBottom)
{
    // The order differs from RECT, which has top second. A box therefore cannot be passed off as a
    // RECT by a cast and has to go through ToRect and FromRect.
    static_assert(sizeof(CQorBox) == 16);
    static_assert(offsetof(CQorBox, left) == 0 && offsetof(CQorBox, right) == 4 && offsetof(CQorBox, top) == 8 &&
                  offsetof(CQorBox, bottom) == 12);
    CQorBox b;
    EXPECT_EQ(0, b.Set(1, 2, 3, 4));
    EXPECT_TRUE(Edges(b, 1, 2, 3, 4));
    RECT r{};
    EXPECT_EQ(&r, b.ToRect(&r));
    EXPECT_EQ(1, r.left);
    EXPECT_EQ(2, r.top);
    EXPECT_EQ(3, r.right);
    EXPECT_EQ(4, r.bottom);
    b.Clear();
    EXPECT_TRUE(Edges(b, 0, 0, 0, 0));
    EXPECT_TRUE(Edges(b.FromRect(RECT{-5, 6, 7, 80}), -5, 6, 7, 80));
}

TEST(QorBox, UnionTakesTheOuterEdges)
{
    CQorBox b;
    b.Set(10, 10, 20, 20);
    // Each edge moves outwards or stays: left 10 becomes 5 and bottom 20 becomes 30, while top 10
    // and right 20 stay.
    EXPECT_EQ(0, b.Union(5, 15, 12, 30));
    EXPECT_TRUE(Edges(b, 5, 10, 20, 30));
    // An empty box takes part like any other (unlike UnionRect).
    CQorBox empty;
    // A new box is all zeros, and its 0, 0 corner counts as a point to include, so left and top
    // stay 0 and do not become 5 and 6.
    empty.Union(5, 6, 7, 8);
    EXPECT_TRUE(Edges(empty, 0, 0, 7, 8));
}

TEST(QorBox, MoveToOriginKeepsTheSize)
{
    CQorBox b;
    b.Set(5, 10, 20, 30);
    EXPECT_EQ(0, b.MoveToOrigin());
    EXPECT_TRUE(Edges(b, 0, 0, 15, 20));
    b.Set(-4, -6, 2, 3);
    b.MoveToOrigin();
    // The size is 2 - (-4) = 6 by 3 - (-6) = 9.
    EXPECT_TRUE(Edges(b, 0, 0, 6, 9));
}
