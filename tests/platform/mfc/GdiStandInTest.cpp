/*
 * Checks the bitmap and device context classes against the GDI rules that drawing code depends on.
 * Bitmaps are created in several sizes and depths and read back through GetBitmap, and unusable
 * requests must leave the object empty. Device contexts then show which surface they stand for: a
 * memory context takes a selected bitmap, while a window context names its window and refuses one.
 * Order matters in the last test, since selection works only after CreateCompatibleDC and a
 * borrowed context is detached before its owner deletes it.
 */
#include "platform/mfc/CBitmap.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CWnd.h"

#include <gtest/gtest.h>

TEST(CBitmap, DibSectionsArePaddedToFourBytes)
{
    struct Case {
        int width, height;
        WORD bpp;
        LONG pitch;
        bool topDown;
    };
    // Rows are rounded up to a multiple of four bytes: 5 pixels of 3 bytes are 15, so 16. A
    // negative height means top-down.
    const Case cases[] = {{1, 1, 24, 4, false}, {3, 2, 24, 12, false}, {5, -3, 24, 16, true}, {3, 7, 32, 12, false}};
    for (const Case& c : cases) {
        CBitmap bitmap;
        ASSERT_TRUE(bitmap.CreateDIBSection(c.width, c.height, c.bpp));
        BITMAP bm{};
        EXPECT_EQ(bitmap.GetBitmap(&bm), static_cast<int>(sizeof(BITMAP)));
        EXPECT_EQ(bm.bmWidth, c.width);
        EXPECT_EQ(bm.bmHeight, std::abs(c.height));
        EXPECT_EQ(bm.bmWidthBytes, c.pitch);
        EXPECT_EQ(bm.bmBitsPixel, c.bpp);
        EXPECT_EQ(bitmap.IsTopDown(), c.topDown);
        const auto* bits = static_cast<const unsigned char*>(bm.bmBits);
        for (LONG i = 0; i < c.pitch * bm.bmHeight; ++i)
            ASSERT_EQ(bits[i], 0) << "zero-filled";
    }
}

TEST(CBitmap, RefusesSectionsItCannotMake)
{
    // The last entry would need 70000 * 70000 * 4 bytes, about 19.6 billion, which does not fit
    // into 32 bits.
    const int refused[][3] = {{0, 4, 24}, {4, 0, 24}, {-1, 4, 24}, {4, 4, 8}, {4, 4, 16}, {70000, 70000, 32}};
    for (const auto& r : refused) {
        CBitmap bitmap;
        EXPECT_FALSE(bitmap.CreateDIBSection(r[0], r[1], static_cast<WORD>(r[2]))) << r[0] << "x" << r[1];
        BITMAP bm{};
        EXPECT_EQ(bitmap.GetBitmap(&bm), 0);
    }
    CBitmap twice;
    ASSERT_TRUE(twice.CreateDIBSection(2, 2, 24));
    // An object that already holds a section refuses another until DeleteObject has emptied it.
    EXPECT_FALSE(twice.CreateDIBSection(2, 2, 24));
    EXPECT_TRUE(twice.DeleteObject());
    EXPECT_TRUE(twice.CreateDIBSection(2, 2, 32));
}

TEST(CDC, MemoryAndWindowDeviceContextsNameTheirSurface)
{
    CBitmap bitmap;
    bitmap.CreateDIBSection(2, 2, 24);
    CDC memory;
    EXPECT_EQ(memory.SelectObject(&bitmap), nullptr) << "no DC yet";
    ASSERT_TRUE(memory.CreateCompatibleDC(nullptr));
    EXPECT_FALSE(memory.CreateCompatibleDC(nullptr));
    // Null here means that no bitmap was selected before, unlike the null above, which was a
    // failure. GetCurrentBitmap tells the two cases apart.
    EXPECT_EQ(memory.SelectObject(&bitmap), nullptr);
    EXPECT_EQ(memory.GetCurrentBitmap(), &bitmap);
    EXPECT_EQ(memory.GetSafeHdc()->bitmap, &bitmap);
    EXPECT_EQ(memory.GetWindow(), nullptr);
    EXPECT_EQ(memory.SelectObject(nullptr), &bitmap);

    CDC attached;
    ASSERT_TRUE(attached.Attach(memory.GetSafeHdc()));
    EXPECT_EQ(attached.Detach(), memory.GetSafeHdc());
    EXPECT_FALSE(attached.DeleteDC()) << "an attached DC is not owned";
    EXPECT_TRUE(memory.DeleteDC());
    EXPECT_EQ(memory.GetSafeHdc(), nullptr);

    CWnd window;
    window.MoveWindow(5, 6, 30, -2);
    CRect client;
    window.GetClientRect(&client);
    // The negative height counts as zero.
    EXPECT_EQ(client, CRect(0, 0, 30, 0));
    CDC* dc = window.GetDC();
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(dc->GetWindow(), &window);
    CBitmap other;
    EXPECT_EQ(dc->SelectObject(&other), nullptr) << "a window DC takes no bitmap";
    EXPECT_EQ(dc->GetCurrentBitmap(), nullptr);
    EXPECT_EQ(window.ReleaseDC(dc), 1);
    // The first release already gave the context back, so the second finds nothing to release.
    EXPECT_EQ(window.ReleaseDC(dc), 0);
    EXPECT_EQ(window.ReleaseDC(&attached), 0);
}
