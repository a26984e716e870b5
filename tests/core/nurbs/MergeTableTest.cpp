#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/nurbs/MergeTable.h"

namespace Vy {
namespace {

struct MergeCase
{
    const char* name;
    size_t size;
    std::vector<std::pair<size_t, size_t>> joins;
    std::vector<size_t> representatives;   // after flattening, index by index
};

class MergeTableCases : public ::testing::TestWithParam<MergeCase>
{
};

TEST_P(MergeTableCases, EachSetIsRepresentedByItsSmallestIndex)
{
    const MergeCase& c = GetParam();
    MergeTable table(c.size);
    EXPECT_TRUE(table.IsFlat());
    for (const auto& [a, b] : c.joins)
        table.Join(a, b);
    // Before flattening, lookups go through Find and agree with the flat table.
    for (size_t i = 0; i < c.representatives.size(); ++i)
        EXPECT_EQ(table.Lookup(i), c.representatives[i]) << c.name << " index " << i << " (not flat)";
    table.Flatten();
    EXPECT_TRUE(table.IsFlat());
    ASSERT_EQ(table.GetSize(), c.representatives.size()) << c.name;
    for (size_t i = 0; i < c.representatives.size(); ++i)
        EXPECT_EQ(table.Lookup(i), c.representatives[i]) << c.name << " index " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Joins, MergeTableCases,
    ::testing::Values(MergeCase{"none", 4, {}, {0, 1, 2, 3}},
                      MergeCase{"self", 3, {{1, 1}}, {0, 1, 2}},
                      MergeCase{"larger first", 4, {{3, 1}}, {0, 1, 2, 1}},
                      // 4 already points at 2 when joined with 1: the sets unite at 1.
                      MergeCase{"chained", 6, {{2, 4}, {4, 1}, {5, 3}}, {0, 1, 1, 3, 1, 3}},
                      MergeCase{"two sets joined late", 6, {{4, 5}, {2, 3}, {5, 3}}, {0, 1, 2, 2, 2, 2}},
                      MergeCase{"beyond the table", 2, {{1, 4}}, {0, 1, 2, 3, 1}},
                      MergeCase{"everything into zero", 5, {{4, 3}, {3, 2}, {2, 1}, {1, 0}}, {0, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<MergeCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

TEST(MergeTable, LongChainsAreFoundWithoutRecursion)
{
    // A chain as long as a large mesh: a recursive Find would exhaust the stack.
    const size_t n = 2'000'000;
    MergeTable table(n);
    for (size_t i = n - 1; i > 0; --i)
        table.Join(i, i - 1);
    EXPECT_EQ(table.Find(n - 1), 0u);
    EXPECT_EQ(table.Lookup(n / 2), 0u);
}

TEST(MergeTable, AnEmptyTableGrowsThroughJoinsAndLongChainsFlatten)
{
    // The iso-surface extraction starts from an empty table and lets the
    // joins grow it; an index never joined stays itself.
    MergeTable table(0);
    table.Join(7, 3);
    table.Join(9, 7);
    table.Join(5, 9);
    EXPECT_FALSE(table.IsFlat());
    EXPECT_EQ(table.Find(9), 3u);
    EXPECT_EQ(table.Find(5), 3u);
    EXPECT_EQ(table.Lookup(100), 100u);

    MergeTable chain(0);
    const size_t n = 1'000'000;
    for (size_t i = n; i > 0; --i)
        chain.Join(i, i - 1);
    chain.Flatten();
    EXPECT_EQ(chain.Lookup(n), 0u);
    EXPECT_EQ(chain.Lookup(n / 3), 0u);
    EXPECT_EQ(chain.Lookup(n + 3), n + 3);
}

} // namespace
} // namespace Vy
