// The colour swatch button: face, hatch when disabled, caption colour and
// raised or sunken frame, drawn through the owner-draw reflection.
#include "platform/mfc/CBitmap.h"
#include "platform/mfc/CDC.h"
#include "ui/ColorButton.h"

#include <gtest/gtest.h>

namespace {

// Holds a 20 by 16 button and a 24-bit bitmap of the same size selected into dc, so PrintClient
// leaves both pixels and recorded operations to read. Members are destroyed in reverse order:
// button goes before its parent, and dc before the bitmap selected into it.
struct Swatch : ::testing::Test {
    CWnd parent;
    VyUI::ColorButton button;
    CBitmap bitmap;
    CDC dc;
    void SetUp() override
    {
        ASSERT_TRUE(parent.Create(nullptr, L"", WS_VISIBLE, RECT{0, 0, 100, 100}, nullptr, 0));
        ASSERT_TRUE(button.Create(L"Aa", WS_VISIBLE | BS_OWNERDRAW, RECT{0, 0, 20, 16}, &parent, 5));
        ASSERT_TRUE(bitmap.CreateDIBSection(20, 16, 24));
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bitmap);
    }
    // Returns the first text operation recorded in dc, or null when none was drawn. The pointer
    // leads into the recorded list, so it must not be used after that list is cleared.
    const DrawOp* Text() const
    {
        for (const DrawOp& op : dc.m_hDC->ops)
            if (op.kind == DrawOp::Text)
                return &op;
        return nullptr;
    }
};

using ColorButtonDrawing = Swatch;

TEST_F(ColorButtonDrawing, CaptionIsWrittenInTheInverseColour)
{
    struct Case {
        COLORREF color;
        COLORREF text;
    };
    // The inverse is 255 minus each channel: 0 gives 255, and 192 gives 63.
    for (const Case c : {Case{RGB(0, 0, 0), RGB(255, 255, 255)}, Case{RGB(192, 192, 192), RGB(63, 63, 63)}}) {
        // Text() finds the first caption, so without this the second case would check the caption
        // of the first.
        dc.m_hDC->ops.clear();
        button.SetColor(c.color);
        button.PrintClient(&dc);
        ASSERT_NE(Text(), nullptr);
        EXPECT_EQ(Text()->textColor, c.text);
        EXPECT_EQ(Text()->bkColor, c.color);
        EXPECT_EQ(Text()->text, L"Aa");
        EXPECT_EQ(Text()->format, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

TEST_F(ColorButtonDrawing, DisabledFaceIsACrossHatchAndTheFrameFollowsThePress)
{
    button.SetColor(RGB(255, 0, 0));
    button.PrintClient(&dc);
    EXPECT_EQ(dc.GetPixel(5, 7), RGB(255, 0, 0));        // solid face
    EXPECT_EQ(dc.GetPixel(1, 0), RGB(255, 255, 255));    // raised: light top
    EXPECT_EQ(dc.GetPixel(19, 8), RGB(0, 0, 0));         // dark right
    button.EnableWindow(FALSE);
    button.PrintClient(&dc);
    EXPECT_EQ(dc.GetPixel(3, 3), RGB(255, 0, 0));        // on the hatch
    EXPECT_NE(dc.GetPixel(3, 5), RGB(255, 0, 0));        // between its lines
    button.EnableWindow(TRUE);
    button.SetState(TRUE);
    button.OnLButtonDown(0, CPoint(2, 2));
    button.PrintClient(&dc);
    // The same two frame pixels as in the raised state, with light and dark exchanged.
    EXPECT_EQ(dc.GetPixel(1, 0), RGB(0, 0, 0));          // sunken: dark top
    EXPECT_EQ(dc.GetPixel(19, 8), RGB(255, 255, 255));
}

TEST(ColorButton, ColourSetBeforeTheWindowIsUsedByTheFirstPaint)
{
    VyUI::ColorButton button;
    EXPECT_EQ(button.GetColor(), RGB(192, 192, 192));
    button.SetColor(RGB(1, 2, 3));
    CWnd parent;
    ASSERT_TRUE(parent.Create(nullptr, L"", WS_VISIBLE, RECT{0, 0, 50, 50}, nullptr, 0));
    // The caption is empty, so no letter can cover the face pixel read below.
    ASSERT_TRUE(button.Create(L"", WS_VISIBLE | BS_OWNERDRAW, RECT{0, 0, 10, 10}, &parent, 1));
    CBitmap bitmap;
    bitmap.CreateDIBSection(10, 10, 24);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    button.PrintClient(&dc);
    EXPECT_EQ(dc.GetPixel(4, 4), RGB(1, 2, 3));
}

} // namespace
