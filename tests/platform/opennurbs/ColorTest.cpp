/*
 * Pins down how a colour is packed into 32 bits and how integer, fractional and HSV input reaches
 * those bits. Red sits in the low byte, then green, blue and alpha, where alpha counts
 * transparency and 0 is opaque. Out-of-range components are clamped, and fractions are scaled by
 * 255 and rounded to the nearest step. The setters differ in what they do to alpha: some replace
 * only it, others reset it to opaque.
 */
#include "platform/opennurbs/ON_Color.h"

#include <gtest/gtest.h>

namespace {

TEST(ONColor, PacksRedInTheLowByteAndTransparencyInTheHighByte)
{
    struct Case {
        int r, g, b, a;
        unsigned int packed;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0x00000000u},       {255, 0, 0, 0, 0x000000FFu},     {0, 255, 0, 0, 0x0000FF00u},
        {0, 0, 255, 0, 0x00FF0000u},     {0, 0, 0, 255, 0xFF000000u},     {0x12, 0x34, 0x56, 0x78, 0x78563412u},
        {300, -5, 128, 999, 0xFF8000FFu}, // components clamp to 0..255
    };
    for (const Case& c : cases) {
        const ON_Color color(c.r, c.g, c.b, c.a);
        // Reading 0x78563412 from the low byte up gives 0x12, 0x34, 0x56, 0x78, the order of the
        // constructor's arguments.
        EXPECT_EQ(static_cast<unsigned int>(color), c.packed) << std::hex << c.packed;
    }
    EXPECT_EQ(static_cast<unsigned int>(ON_Color(1, 2, 3)), 0x00030201u); // three components: opaque
}

TEST(ONColor, ComponentsComeBackFromAPackedValue)
{
    const ON_Color color(0x80402010u);
    EXPECT_EQ(color.Red(), 0x10);
    EXPECT_EQ(color.Green(), 0x20);
    EXPECT_EQ(color.Blue(), 0x40);
    EXPECT_EQ(color.Alpha(), 0x80);
    // Fractions divide by 255, not 256, so that a full component maps to exactly 1.
    EXPECT_DOUBLE_EQ(color.FractionRed(), 16.0 / 255.0);
    EXPECT_DOUBLE_EQ(color.FractionAlpha(), 128.0 / 255.0);
}

TEST(ONColor, DefaultIsOpaqueBlackAndUnsetIsAllOnes)
{
    EXPECT_EQ(static_cast<unsigned int>(ON_Color()), 0u);
    EXPECT_EQ(ON_Color(), ON_Color::Black);
    EXPECT_EQ(static_cast<unsigned int>(ON_Color::UnsetColor), 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<unsigned int>(ON_Color::White), 0x00FFFFFFu);
    // Both have full red, green and blue. They differ in the alpha byte, so a comparison that
    // ignored transparency would confuse them.
    EXPECT_NE(ON_Color::White, ON_Color::UnsetColor);
}

TEST(ONColor, SettersClampAndKeepTheOtherComponents)
{
    ON_Color c(10, 20, 30, 40);
    c.SetAlpha(200);
    // 200, 30, 20 and 10 are 0xC8, 0x1E, 0x14 and 0x0A, with alpha in the high byte.
    EXPECT_EQ(static_cast<unsigned int>(c), 0xC81E140Au);
    c.SetAlpha(-1);
    EXPECT_EQ(c.Alpha(), 0);
    EXPECT_EQ(c.Blue(), 30);
    c.SetAlpha(77);
    c.SetRGB(1, 2, 3); // SetRGB makes the colour opaque
    EXPECT_EQ(static_cast<unsigned int>(c), 0x00030201u);
    c.SetRGBA(256, 128, -3, 255);
    EXPECT_EQ(static_cast<unsigned int>(c), 0xFF0080FFu);
}

TEST(ONColor, FractionalComponentsRoundToTheNearestStep)
{
    ON_Color c;
    c.SetFractionalRGB(1.0, 0.5, 0.0);
    EXPECT_EQ(c.Red(), 255);
    EXPECT_EQ(c.Green(), 128); // 127.5 rounds up
    EXPECT_EQ(c.Blue(), 0);
    c.SetFractionalRGB(-1.0, 2.0, 0.25);
    EXPECT_EQ(c.Red(), 0);
    EXPECT_EQ(c.Green(), 255);
    EXPECT_EQ(c.Blue(), 64); // 63.75
    EXPECT_EQ(c.Alpha(), 0);
    // Fractional transparency keeps the colour.
    c.SetFractionalAlpha(0.2);
    // 0.2 * 255 = 51 exactly.
    EXPECT_EQ(c.Alpha(), 51);
    EXPECT_EQ(c.Blue(), 64);
    c.SetFractionalAlpha(c.FractionAlpha() * 0.5); // 25.5 rounds up
    EXPECT_EQ(c.Alpha(), 26);
    c.SetFractionalAlpha(3.0);
    EXPECT_EQ(c.Alpha(), 255);
    c.SetFractionalAlpha(-0.5);
    EXPECT_EQ(c.Alpha(), 0);
    EXPECT_EQ(c.Green(), 255);
}

TEST(ONColor, HsvSectorsRunFromRedThroughGreenToBlue)
{
    struct Case {
        double degrees, saturation, value;
        int r, g, b;
    };
    const Case cases[] = {
        {0, 1, 1, 255, 0, 0},     {60, 1, 1, 255, 255, 0},   {120, 1, 1, 0, 255, 0},
        {180, 1, 1, 0, 255, 255}, {240, 1, 1, 0, 0, 255},    {300, 1, 1, 255, 0, 255},
        {360, 1, 1, 255, 0, 0},   {-120, 1, 1, 0, 0, 255},   {30, 1, 1, 255, 128, 0},
        {90, 0.5, 1, 191, 255, 128}, {200, 0, 0.5, 128, 128, 128}, // grey without saturation
    };
    for (const Case& c : cases) {
        // Starts with a nonzero alpha so that the reset by SetHSV can be seen.
        ON_Color color(1, 2, 3, 4);
        // The hue is passed in radians and wraps, so -120 degrees equals 240. At 90 degrees with
        // saturation 0.5, red is 0.75 * 255 = 191.25, stored as 191, and blue is 127.5, stored as
        // 128.
        color.SetHSV(c.degrees * ON_PI / 180.0, c.saturation, c.value);
        EXPECT_EQ(color.Red(), c.r) << c.degrees;
        EXPECT_EQ(color.Green(), c.g) << c.degrees;
        EXPECT_EQ(color.Blue(), c.b) << c.degrees;
        EXPECT_EQ(color.Alpha(), 0) << "alpha is reset";
    }
}

} // namespace
