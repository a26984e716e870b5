#include "volume/simplify/SimplifyCostGraph.h"

#include "platform/image/CImage.h"
#include "volume/simplify/CostColorScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace VyDicom;

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kBluePixel = 0xFF0000FFu;    // blue in the lowest byte
constexpr uint32_t kGreenPixel = 0xFF00FF00u;
constexpr uint32_t kRedPixel = 0xFFFF0000u;

struct Graph {
    CImage image;
    std::vector<int32_t> top;
    std::vector<uint32_t> color;
    std::unique_ptr<CostColorScale> scale;

    Graph(const std::vector<float>& costs, int width, int height)
    {
        scale = BuildCostGraph(costs, static_cast<uint32_t>(costs.size()), width, height, image, top, color);
    }
    uint32_t Pixel(int x, int y) const { return *static_cast<const uint32_t*>(image.GetPixelAddress(x, y)); }
};

TEST(SimplifyCostGraphTest, ColumnsBarsAndColoursFollowTheLogarithmOfTheLargestCost)
{
    struct Case {
        const char* what;
        std::vector<float> costs;
        int width;
        double rangeStart, rangeEnd;
        std::vector<int32_t> top;
        std::vector<uint32_t> color;
    };
    const int h = 11;
    const Case cases[] = {
        // Two steps over four columns: each step shows two columns wide.
        // Values 1, 1, 3, 3: mean 2, deviation 1, capped at the top 3.
        {"fewer steps than columns", {10, 1000}, 4, -1, 3, {5, 5, 0, 0}, {kGreenPixel, kGreenPixel, kRedPixel, kRedPixel}},
        // The largest cost of the steps a column covers counts.
        {"largest of a column", {10, 1000, 10, 10, 1000, 10}, 2, 3, 3, {h - 1, h - 1}, {kBluePixel, kBluePixel}},
        // A cost of 0 counts nowhere and draws no bar; the equal rest has no
        // spread: no width, every colour the first.
        {"zero cost and no spread", {0, 100, 100, 100}, 4, 2, 2, {h - 1, h - 1, h - 1, h - 1},
         {kBluePixel, kBluePixel, kBluePixel, kBluePixel}},
        // Nothing finite: the fixed range, every bar empty.
        {"every cost zero", {0, 0, 0}, 3, 0, 1, {h - 1, h - 1, h - 1}, {kBluePixel, kBluePixel, kBluePixel}},
    };
    for (const Case& c : cases) {
        Graph graph(c.costs, c.width, h);
        EXPECT_EQ(graph.scale->GetInterval()[0], c.rangeStart) << c.what;
        EXPECT_EQ(graph.scale->GetInterval()[1], c.rangeEnd) << c.what;
        EXPECT_EQ(graph.top, c.top) << c.what;
        EXPECT_EQ(graph.color, c.color) << c.what;
        for (int x = 0; x < c.width; ++x)
            for (int y = 0; y < h; ++y)
                EXPECT_EQ(graph.Pixel(x, y), graph.top[x] < y ? kWhite : kBlack) << c.what << " " << x << "," << y;
    }
}

TEST(SimplifyCostGraphTest, EqualValuesWhoseVarianceRoundsBelowZeroStillHaveARange)
{
    // Many equal values: the variance, sum of squares over n less the
    // squared mean, rounds a little below 0.
    const std::vector<float> costs(1000, 1.9952623f);
    Graph graph(costs, 1000, 8);
    const double v = std::log10(1.9952623f);
    EXPECT_NEAR(graph.scale->GetInterval()[0], v, 1e-6);
    EXPECT_NEAR(graph.scale->GetInterval()[1], v, 1e-6);
    for (const int32_t top : graph.top)
        ASSERT_EQ(top, 7);
}

TEST(SimplifyCostGraphTest, PaintingColoursTheChosenStepsAndLeavesTheRestWhite)
{
    Graph graph({10, 1000}, 4, 11);
    PaintCostGraph(graph.image, graph.top, graph.color, FirstUncolouredColumn(1, 2, 4));
    EXPECT_EQ(graph.Pixel(0, 10), kGreenPixel);
    EXPECT_EQ(graph.Pixel(1, 6), kGreenPixel);
    EXPECT_EQ(graph.Pixel(1, 5), kBlack);
    EXPECT_EQ(graph.Pixel(2, 1), kWhite);
    EXPECT_EQ(graph.Pixel(3, 10), kWhite);
    PaintCostGraph(graph.image, graph.top, graph.color, FirstUncolouredColumn(2, 2, 4));
    EXPECT_EQ(graph.Pixel(3, 10), kRedPixel);
    PaintCostGraph(graph.image, graph.top, graph.color, FirstUncolouredColumn(0, 2, 4));
    EXPECT_EQ(graph.Pixel(0, 10), kWhite);
}

TEST(SimplifyCostGraphTest, TheFirstUncolouredColumnStaysInsideThePicture)
{
    struct Case {
        int64_t steps;
        uint32_t maxSteps;
        int width;
        size_t column;
    };
    const Case cases[] = {{0, 10, 100, 0}, {5, 10, 100, 50}, {10, 10, 100, 100}, {20, 10, 100, 100},
                          {-3, 10, 100, 0}, {5, 0, 100, 0},   {3, 7, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(FirstUncolouredColumn(c.steps, c.maxSteps, c.width), c.column)
            << c.steps << "/" << c.maxSteps << " of " << c.width;
}

} // namespace
