// Shared set-up of the rendering tests: an off-screen bitmap with its memory
// DC, and pixel access in the bitmap's own layout.
#pragma once

#include "core/render/VyvRenderingContext.h"
#include "platform/mfc/CBitmap.h"
#include "platform/mfc/CDC.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace VyTest {

// A 24-bit (or 32-bit) DIB section selected into a memory DC.
struct BitmapSurface {
    CBitmap bitmap;
    CDC dc;

    BitmapSurface(int width, int height, WORD bitsPerPixel = 24)
    {
        EXPECT_TRUE(bitmap.CreateDIBSection(width, height, bitsPerPixel));
        EXPECT_TRUE(dc.CreateCompatibleDC(nullptr));
        dc.SelectObject(&bitmap);
    }

    // Blue, green, red of the pixel at column x, row y counted from the
    // bottom (GL's window coordinates).
    std::array<int, 3> PixelBGR(int x, int y) const
    {
        BITMAP bm{};
        bitmap.GetBitmap(&bm);
        const int row = bitmap.IsTopDown() ? bm.bmHeight - 1 - y : y;
        const auto* p = static_cast<const unsigned char*>(bm.bmBits) + row * bm.bmWidthBytes + x * (bm.bmBitsPixel / 8);
        return {p[0], p[1], p[2]};
    }
};

// Red, green, blue, alpha of one pixel of the current read frame buffer.
inline std::array<int, 4> ReadPixelRGBA(int x, int y)
{
    unsigned char p[4] = {0, 0, 0, 0};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
}

// A bitmap-mode context inside an open frame on a small bitmap, with an
// orthographic projection of one unit per pixel (origin at the lower left).
// Context: the rendering context class (a test may derive one).
template <class Context>
class BitmapFrameOf : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 48;

    void SetUp() override
    {
        ASSERT_TRUE(context.BeginDraw(&surface.dc, false));
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, kWidth, 0, kHeight, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glViewport(0, 0, kWidth, kHeight);
    }

    void TearDown() override
    {
        if (Vy::VyvRenderingContext::IsDrawing())
            context.EndDraw(&surface.dc, false);
    }

    BitmapSurface surface{kWidth, kHeight};
    Context context{true, 0, nullptr};
};

using BitmapFrame = BitmapFrameOf<Vy::VyvRenderingContext>;

} // namespace VyTest
