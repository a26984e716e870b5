/*
 * Checks that a cost scale turns a number into a packed colour by choosing the nearest of a fixed
 * count of steps between two hues, holds values outside its range at the end colours, and refuses
 * a step count of zero.
 */
#include "volume/simplify/CostColorScale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace {

using VyDicom::CostColorScale;

// Packed words: red in the lowest byte, alpha (255) in the highest.
constexpr unsigned kBlue = 0xFFFF0000u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u;

TEST(CostColorScaleTest, MapsTheRangeFromBlueToRedByTheNearestStep)
{
    // The hue runs from 240 down to 0 over 240 steps, so 1.0 falls on step (1 + 2) / 6 * 240 =
    // 120, which is green.
    const CostColorScale scale(ON_Interval(240, 0), ON_Interval(-2.0, 4.0), 240);
    const struct {
        double value;
        unsigned color;
    } cases[] = {
        {-2.0, kBlue}, {-100.0, kBlue}, {4.0, kRed}, {1e300, kRed}, {1.0, kGreen}, {std::nan(""), kBlue},
    };
    for (const auto& c : cases)
        EXPECT_EQ(static_cast<unsigned>(scale.GetColor(c.value)), c.color) << c.value;
    // Nearest step: just below halfway between steps 120 and 121 is still 120.
    const double step = 6.0 / 240;
    EXPECT_EQ(static_cast<unsigned>(scale.GetColor(1.0 + 0.49 * step)), kGreen);
    EXPECT_NE(static_cast<unsigned>(scale.GetColor(1.0 + 0.51 * step)), kGreen);
}

TEST(CostColorScaleTest, AnEmptyRangeGivesTheFirstColourAndZeroStepsAreRefused)
{
    const CostColorScale flat(ON_Interval(240, 0), ON_Interval(3.0, 3.0), 240);
    EXPECT_EQ(static_cast<unsigned>(flat.GetColor(3.0)), kBlue);
    EXPECT_THROW(CostColorScale(ON_Interval(240, 0), ON_Interval(0, 1), 0), std::invalid_argument);
}

} // namespace
