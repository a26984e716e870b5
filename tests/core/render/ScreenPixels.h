// Reading a whole small frame back for the screen-drawing tests: pixels in
// window coordinates (origin top left, y downwards) and the box of the
// pixels that differ from the background.
#pragma once

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <array>
#include <vector>

namespace VyTest {

struct ScreenPixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba; // GL rows, bottom first

    static ScreenPixels Read(int width, int height)
    {
        ScreenPixels pixels;
        pixels.width = width;
        pixels.height = height;
        pixels.rgba.resize(static_cast<std::size_t>(width * height * 4));
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.rgba.data());
        return pixels;
    }

    // Red, green, blue, alpha at window pixel (x, y), y counted from the top.
    std::array<int, 4> At(int x, int y) const
    {
        const std::size_t i = static_cast<std::size_t>(((height - 1 - y) * width + x) * 4);
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }

    // Pixels whose red, green or blue is above the threshold, and their box
    // in window coordinates (right and bottom exclusive; empty when none).
    struct Ink {
        int count = 0;
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    Ink InkAbove(int threshold) const
    {
        Ink ink;
        ink.left = width;
        ink.top = height;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const auto p = At(x, y);
                if (std::max({p[0], p[1], p[2]}) <= threshold)
                    continue;
                ++ink.count;
                ink.left = std::min(ink.left, x);
                ink.top = std::min(ink.top, y);
                ink.right = std::max(ink.right, x + 1);
                ink.bottom = std::max(ink.bottom, y + 1);
            }
        if (ink.count == 0)
            ink = Ink{};
        return ink;
    }
};

// Two pictures of one scene drawn two ways: the same ink within 1 % of its
// pixels, and its box within a pixel.
inline void ExpectSameInk(const ScreenPixels::Ink& actual, const ScreenPixels::Ink& expected)
{
    EXPECT_LE(std::abs(actual.count - expected.count), expected.count / 100);
    EXPECT_LE(std::abs(actual.left - expected.left), 1);
    EXPECT_LE(std::abs(actual.right - expected.right), 1);
    EXPECT_LE(std::abs(actual.top - expected.top), 1);
    EXPECT_LE(std::abs(actual.bottom - expected.bottom), 1);
}

} // namespace VyTest
