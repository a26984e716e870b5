// Same-value merging: distinct values in ascending order, triangles
// renumbered, exact equality only, a total order with NaN, and the same
// result on both sides of the parallel-sort threshold.
#include "core/formats/SameValueMerger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using TI = Vy::VyaMeshPrimitive::TriangleIndex;
using Triangles = std::vector<TI>;

boost::shared_ptr<const Triangles> Share(Triangles triangles)
{
    return boost::shared_ptr<const Triangles>(new Triangles(std::move(triangles)));
}

} // namespace

TEST(SameValueMerger, DistinctValuesInOrderAndTrianglesRenumbered)
{
    const std::vector<ON_3dPoint> input{{1, 0, 0}, {0, 5, 0}, {0, 1, 0}, {1, 0, 0}};
    const auto source = Share({TI(0, 1, 2), TI(3, 2, 1)});
    const Vy::SameValueMerger<ON_3dPoint> merged(input, source);
    EXPECT_EQ(merged.values, (std::vector<ON_3dPoint>{{0, 1, 0}, {0, 5, 0}, {1, 0, 0}}));
    EXPECT_EQ(*merged.triangles, (Triangles{TI(2, 1, 0), TI(2, 0, 1)}));
    EXPECT_EQ(*source, (Triangles{TI(0, 1, 2), TI(3, 2, 1)})) << "the input is left as it was";

    const Vy::SameValueMerger<ON_3dPoint> none({}, Share({}));
    EXPECT_TRUE(none.values.empty());
    EXPECT_TRUE(none.triangles->empty());
    EXPECT_THROW(Vy::SameValueMerger<ON_3dPoint>(input, Share({TI(0, 1, 4)})), std::invalid_argument);
}

// Exact equality: the last bit keeps values apart, -0 and +0 merge (the
// first in the input represents them), alpha counts for colours, and NaN
// coordinates form one value after all numbers.
TEST(SameValueMerger, EqualityTable)
{
    const double next = std::nextafter(1.0, 2.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Vy::SameValueMerger<ON_3dPoint> bits({{1, 0, 0}, {next, 0, 0}}, Share({TI(0, 1, 1)}));
    EXPECT_EQ(bits.values.size(), 2u);

    const Vy::SameValueMerger<ON_3dVector> zeros({{-0.0, 1, 0}, {0.0, 1, 0}}, Share({TI(1, 0, 1)}));
    ASSERT_EQ(zeros.values.size(), 1u);
    EXPECT_TRUE(std::signbit(zeros.values[0].x));
    EXPECT_EQ(*zeros.triangles, Triangles{TI(0, 0, 0)});

    const Vy::SameValueMerger<ON_Color> alpha({ON_Color(1, 2, 3, 0), ON_Color(1, 2, 3, 4)}, Share({}));
    EXPECT_EQ(alpha.values.size(), 2u);

    const Vy::SameValueMerger<ON_3fPoint> scan(
        {{float(nan), 0, 0}, {2, 0, 0}, {float(nan), 0, 0}, {1, float(nan), 0}, {1, float(nan), 0}},
        Share({TI(0, 1, 2), TI(3, 4, 0)}));
    ASSERT_EQ(scan.values.size(), 3u);
    EXPECT_EQ(scan.values[0].x, 1.0f);
    EXPECT_EQ(scan.values[1].x, 2.0f);
    EXPECT_TRUE(std::isnan(scan.values[2].x));
    EXPECT_EQ(*scan.triangles, (Triangles{TI(2, 1, 2), TI(0, 0, 2)}));
}

// 2048 values sort on the calling thread, 2049 in parallel: the same values
// and triangles either way, with many duplicates and signed zeros.
TEST(SameValueMerger, BothSidesOfTheParallelThreshold)
{
    for (size_t n : {size_t{2048}, size_t{2049}, size_t{20000}}) {
        std::vector<ON_3dPoint> input;
        Triangles triangles;
        for (size_t i = 0; i < n; ++i)
            input.emplace_back((i * 7919) % 97 == 0 ? -0.0 : double((i * 7919) % 97), double(i % 3), 0);
        for (size_t i = 0; i + 2 < n; i += 3)
            triangles.emplace_back(i, i + 1, i + 2);
        const Vy::SameValueMerger<ON_3dPoint> merged(input, Share(triangles));
        EXPECT_EQ(merged.values.size(), 97u * 3) << n;
        EXPECT_TRUE(std::is_sorted(merged.values.begin(), merged.values.end())) << n;
        for (size_t t = 0; t < triangles.size(); ++t)
            for (size_t c = 0; c < 3; ++c)
                ASSERT_EQ(merged.values[(*merged.triangles)[t][c]], input[triangles[t][c]]) << n;
    }
}
