// Owner-data report lists with sort marks and cell custom drawing, image
// lists, owner-drawn buttons and the recording, rasterising device context.
#include "platform/mfc/CBitmap.h"
#include "platform/mfc/CButton.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CImageList.h"
#include "platform/mfc/CMFCListCtrl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The parent of an owner-data list: rows are "row<i>/<column>", the cell
// (1, 2) is red.
class ListParent : public CWnd {
public:
    std::vector<std::string> log;
    // Counts requests for text, which shows when the list asks its parent and when it does not.
    int asked = 0;

    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        if (CWnd::OnNotify(wParam, lParam, pResult))
            return TRUE;
        const NMHDR* hdr = reinterpret_cast<NMHDR*>(lParam);
        // An owner-data list stores no texts. It passes a buffer with the row and column it needs,
        // and the parent writes the text into it.
        if (hdr->code == LVN_GETDISPINFO) {
            auto* info = reinterpret_cast<NMLVDISPINFO*>(lParam);
            ++asked;
            const std::wstring text = L"row" + std::to_wstring(info->item.iItem) + L"/" +
                                      std::to_wstring(info->item.iSubItem);
            wcsncpy(info->item.pszText, text.c_str(), static_cast<size_t>(info->item.cchTextMax));
        } else if (hdr->code == LVN_COLUMNCLICK) {
            log.push_back("column " + std::to_string(reinterpret_cast<NMLISTVIEW*>(lParam)->iSubItem));
        } else if (hdr->code == LVN_ITEMCHANGED) {
            const auto* nm = reinterpret_cast<NMLISTVIEW*>(lParam);
            log.push_back("changed " + std::to_string(nm->iItem) + " " + std::to_string(nm->uNewState));
        } else if (hdr->code == NM_CUSTOMDRAW) {
            auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(lParam);
            // Custom drawing is a dialogue: the answer at each stage requests the next finer one,
            // from the whole list to rows to cells. Without these two answers the cell stage would
            // not be reached.
            if (cd->nmcd.dwDrawStage == CDDS_PREPAINT)
                *pResult = CDRF_NOTIFYITEMDRAW;
            else if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT)
                *pResult = CDRF_NOTIFYSUBITEMDRAW;
            else if (cd->nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
                // dwItemSpec holds the row. CDRF_NEWFONT then tells the list to use the changed
                // colours; the other cells keep the colours they came with.
                if (cd->nmcd.dwItemSpec == 1 && cd->iSubItem == 2)
                    cd->clrTextBk = RGB(255, 0, 0);
                *pResult = CDRF_NEWFONT;
            }
        }
        return TRUE;
    }
};

struct ListFixture : ::testing::Test {
    ListParent parent;
    CMFCListCtrl list;
    void SetUp() override
    {
        ASSERT_TRUE(parent.Create(nullptr, L"", WS_VISIBLE, RECT{0, 0, 400, 300}, nullptr, 0));
        // The columns added below are 40, 50 and 30 pixels wide, so they span 0 to 40, 40 to 90
        // and 90 to 120. The mouse test relies on these numbers.
        ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, RECT{0, 0, 300, 200}, &parent, 2026));
        list.InsertColumn(0, L"ID", LVCFMT_LEFT, 40);
        list.InsertColumn(1, L"Display", LVCFMT_LEFT, 50);
        list.InsertColumn(2, L"Color", LVCFMT_LEFT, 30);
        // Sets only the number of rows; their texts are asked for when needed.
        list.SetItemCountEx(3, LVSICF_NOINVALIDATEALL);
    }
};

using OwnerDataList = ListFixture;

TEST_F(OwnerDataList, TextsComeFromTheParentAndStatesStayWithTheControl)
{
    EXPECT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetItemText(2, 1), L"row2/1");
    EXPECT_EQ(list.GetItemText(3, 0), L"");   // past the end: nothing asked
    // One request for two calls, since row 3 lies outside the three rows.
    EXPECT_EQ(parent.asked, 1);
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);   // no change, no notice
    EXPECT_EQ(parent.log, std::vector<std::string>{"changed 1 " + std::to_string(LVIS_SELECTED)});
    EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 1);
    // Growing the list must keep the states it has and start the new rows unselected.
    list.SetItemCountEx(5);
    EXPECT_EQ(list.GetItemState(1, LVIS_SELECTED), LVIS_SELECTED);
    EXPECT_EQ(list.GetItemState(4, LVIS_SELECTED), 0u);
}

TEST_F(OwnerDataList, MouseSelectsRowsAndHeaderPressesReportTheColumn)
{
    // Header 20 pixels, rows of 17: row 2 spans 54 to 71.
    list.OnLButtonDown(0, CPoint(10, 60));
    // With Control the row is added to the selection: (25 - 20) / 17 is row 0, which also becomes
    // the focused row.
    list.OnLButtonDown(MK_CONTROL, CPoint(10, 25));
    // A y of 5 lies in the header, so this reports a column and leaves the selection of rows 0 and
    // 2 alone.
    list.OnLButtonDown(0, CPoint(60, 5));   // column 1 spans 40 to 90
    EXPECT_EQ(list.GetSelectedCount(), 2u);
    EXPECT_EQ(parent.log.back(), "column 1");
    // The row is (40 - 20) / 17 = 1. Shift replaces the selection by the range from 0 to 1, so row
    // 2 drops out and the count stays at 2.
    list.OnLButtonDown(MK_SHIFT, CPoint(10, 40));   // from the focused row 0 to row 1
    EXPECT_EQ(list.GetItemState(2, LVIS_SELECTED), 0u);
    EXPECT_EQ(list.GetSelectedCount(), 2u);
}

TEST_F(OwnerDataList, HeaderKeepsOneSortColumnWithItsDirection)
{
    CMFCHeaderCtrl& header = list.GetHeaderCtrl();
    // The second argument is the ascending flag, so false has to show as HDF_SORTDOWN.
    header.SetSortColumn(1, false);
    HDITEM item;
    // The mask names the fields that GetItem is to fill in, here the format and the width.
    item.mask = HDI_FORMAT | HDI_WIDTH;
    ASSERT_TRUE(header.GetItem(1, &item));
    EXPECT_EQ(item.fmt & (HDF_SORTUP | HDF_SORTDOWN), HDF_SORTDOWN);
    EXPECT_EQ(item.cxy, 50);
    header.GetItem(0, &item);
    EXPECT_EQ(item.fmt & (HDF_SORTUP | HDF_SORTDOWN), 0);
    EXPECT_EQ(header.GetSortColumn(), 1);
    EXPECT_FALSE(header.IsAscending());
    // Widths sized to the caption: 6 pixels a character plus margins, 12 for wide ones.
    list.SetColumnWidth(1, LVSCW_AUTOSIZE_USEHEADER);
    // "Display" has 7 characters: 7 * 6 + 12 = 54.
    EXPECT_EQ(list.GetColumnWidth(1), 7 * 6 + 12);
    // A width of -1 asks for sizing to the caption straight away: two wide characters make 2 * 12
    // + 12 = 36.
    list.InsertColumn(3, L"\u3042\u3044", LVCFMT_LEFT, -1);
    EXPECT_EQ(list.GetColumnWidth(3), 2 * 12 + 12);
}

TEST_F(OwnerDataList, CellsAreFilledWithTheColourCustomDrawingGives)
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    list.PrintClient(&dc);
    std::vector<COLORREF> cells;
    // Fills above the header's lower edge belong to the header and are skipped. The rest are the
    // cells, row by row.
    for (const DrawOp& op : dc.m_hDC->ops)
        if (op.kind == DrawOp::FillRect && op.rect.top >= CListCtrl::kHeaderHeight)
            cells.push_back(op.brushColor);
    const COLORREF w = RGB(255, 255, 255);
    // With three columns, the cell (1, 2) is number 1 * 3 + 2 = 5 counted from zero, hence the
    // sixth entry is red.
    EXPECT_EQ(cells, (std::vector<COLORREF>{w, w, w, w, w, RGB(255, 0, 0), w, w, w}));
}

TEST(DeviceContext, RectanglesLinesAndHatchesAreRasterisedAndRecorded)
{
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.CreateDIBSection(16, 16, 24));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, 16, 16, RGB(10, 20, 30));
    CBrush hatch(HS_DIAGCROSS, RGB(0, 0, 255));
    CPen pen(PS_SOLID, 1, RGB(0, 255, 0));
    CBrush* oldBrush = dc.SelectObject(&hatch);
    CPen* oldPen = dc.SelectObject(&pen);
    // The background colour fills the gaps between the hatch lines, so it must be set before the
    // rectangle is drawn.
    dc.SetBkColor(RGB(200, 200, 200));
    const CRect r(0, 0, 16, 16);
    dc.Rectangle(&r);
    EXPECT_EQ(dc.GetPixel(0, 5), RGB(0, 255, 0));     // the frame
    // The right and bottom edges of a rectangle are exclusive, so 15, 15 is its last pixel and
    // still part of the frame.
    EXPECT_EQ(dc.GetPixel(15, 15), RGB(0, 255, 0));
    EXPECT_EQ(dc.GetPixel(3, 3), RGB(0, 0, 255));     // on the diagonal
    EXPECT_EQ(dc.GetPixel(3, 4), RGB(0, 0, 255));     // on the other diagonal (3 == 7 - 4)
    // Neither condition for a hatch line holds here: 2 is not 4, and 2 + 4 is 6, not 7.
    EXPECT_EQ(dc.GetPixel(2, 4), RGB(200, 200, 200)); // between: the background
    // SelectObject returns what was selected before, so putting the old brush back must hand out
    // the hatch.
    EXPECT_EQ(dc.SelectObject(oldBrush), &hatch);
    EXPECT_EQ(dc.SelectObject(oldPen), &pen);

    CPen thick(PS_SOLID, 3, RGB(0, 0, 0));
    dc.SelectObject(&thick);
    dc.MoveTo(2, 8);
    dc.LineTo(12, 8);
    // A pen three pixels wide covers one row on either side of the line, so rows 7 to 9.
    EXPECT_EQ(dc.GetPixel(2, 7), RGB(0, 0, 0));
    EXPECT_EQ(dc.GetPixel(11, 9), RGB(0, 0, 0));
    EXPECT_NE(dc.GetPixel(13, 8), RGB(0, 0, 0));      // the end point's pen square is left out
    // The three are the solid fill, the rectangle and the line. Selecting objects and moving the
    // pen position record nothing.
    ASSERT_EQ(dc.m_hDC->ops.size(), 3u);
    EXPECT_EQ(dc.m_hDC->ops[1].kind, DrawOp::Rectangle);
    EXPECT_EQ(dc.m_hDC->ops[1].hatch, HS_DIAGCROSS);
    EXPECT_EQ(dc.m_hDC->ops[2].penWidth, 3);
    // The pen is declared after the device context and so is destroyed first. Deselecting it keeps
    // the context from holding a pointer to a pen that is gone.
    dc.SelectObject(static_cast<CPen*>(nullptr));
}

TEST(ImageList, MaskColourIsTransparentWhenDrawn)
{
    // A strip 4 pixels wide holds two images of 2 by 2. The second is made of columns 2 and 3: (2,
    // 2, 2) and black above, black and (4, 4, 4) below.
    BitmapResource resource{4, 2, {RGB(0, 0, 0), RGB(1, 1, 1), RGB(2, 2, 2), RGB(0, 0, 0),
                                   RGB(3, 3, 3), RGB(0, 0, 0), RGB(0, 0, 0), RGB(4, 4, 4)}};
    static char module;
    RegisterBitmapResource(reinterpret_cast<HINSTANCE>(&module), 170, resource);
    const HINSTANCE saved = AfxGetResourceHandle();
    AfxSetResourceHandle(reinterpret_cast<HINSTANCE>(&module));
    CBitmap bitmap;
    const BOOL loaded = bitmap.LoadBitmap(170);
    // Restored before the result is asserted, because a failing ASSERT leaves the test at once and
    // would leave the global handle changed.
    AfxSetResourceHandle(saved);
    ASSERT_TRUE(loaded);
    CImageList images;
    ASSERT_TRUE(images.Create(2, 2, ILC_COLOR8 | ILC_MASK, 0, 1));
    // Returns the index of the first image added. The strip is cut by the image width, so one call
    // adds two images.
    EXPECT_EQ(images.Add(&bitmap, RGB(0, 0, 0)), 0);
    EXPECT_EQ(images.GetImageCount(), 2);
    EXPECT_EQ(images.GetPixel(1, 0, 0), RGB(2, 2, 2));
    // A masked pixel has no colour of its own and is reported as -1.
    EXPECT_EQ(images.GetPixel(1, 1, 0), static_cast<COLORREF>(-1));

    CBitmap target;
    target.CreateDIBSection(2, 2, 24);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&target);
    dc.FillSolidRect(0, 0, 2, 2, RGB(9, 9, 9));
    images.Draw(&dc, 1, CPoint(0, 0), ILD_NORMAL);
    EXPECT_EQ(dc.GetPixel(0, 0), RGB(2, 2, 2));
    // Black was the mask colour, so this pixel still shows the fill made before Draw.
    EXPECT_EQ(dc.GetPixel(1, 0), RGB(9, 9, 9));
    EXPECT_EQ(dc.GetPixel(1, 1), RGB(4, 4, 4));
}

TEST(Icons, AreFoundInTheirModulesAndDrawnWithoutTheirMask)
{
    static char library;
    static char program;
    const auto libraryModule = reinterpret_cast<HINSTANCE>(&library);
    const auto programModule = reinterpret_cast<HINSTANCE>(&program);
    // Both modules register the same identifier. The program comes first, which is what the search
    // without a preferred module depends on below.
    RegisterIconResource(programModule, 7128, IconResource{2, 1, {RGB(5, 5, 5), RGB(0, 0, 0)}, RGB(0, 0, 0)});
    RegisterIconResource(libraryModule, 7128, IconResource{1, 1, {RGB(6, 6, 6)}, RGB(0, 0, 0)});
    EXPECT_EQ(FindIconModule(7128, libraryModule), libraryModule) << "the module asked first";
    EXPECT_EQ(FindIconModule(7128, nullptr), programModule) << "else the first that registered it";
    EXPECT_EQ(FindIconModule(7129, programModule), nullptr);
    EXPECT_EQ(LoadIcon(libraryModule, 7129), nullptr);
    const HICON icon = LoadIcon(programModule, 7128);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIcon(programModule, 7128), icon) << "one handle per icon";
    IconResource picture;
    // The address belongs to no loaded icon, so it has to be refused.
    EXPECT_FALSE(GetIconPicture(reinterpret_cast<HICON>(&program), picture));

    CBitmap target;
    target.CreateDIBSection(3, 2, 24);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&target);
    dc.FillSolidRect(0, 0, 3, 2, RGB(9, 9, 9));
    EXPECT_TRUE(dc.DrawIcon(1, 1, icon));
    EXPECT_FALSE(dc.DrawIcon(0, 0, nullptr));
    EXPECT_EQ(dc.GetPixel(1, 1), RGB(5, 5, 5));
    EXPECT_EQ(dc.GetPixel(2, 1), RGB(9, 9, 9)) << "the mask is not drawn";
    EXPECT_EQ(dc.GetPixel(0, 1), RGB(9, 9, 9));
    ASSERT_FALSE(dc.m_hDC->ops.empty());
    EXPECT_EQ(dc.m_hDC->ops.back().kind, DrawOp::Icon);
    // The icon is 2 by 1 pixels and drawn at 1, 1, so it covers up to 3, 2. It is still the last
    // operation, which shows that the call with a null icon recorded nothing.
    EXPECT_EQ(dc.m_hDC->ops.back().rect, CRect(1, 1, 3, 2));
}

// An owner-drawn button paints through its parent, which reflects the
// request back to DrawItem with the button's state.
class Swatch : public CButton {
public:
    UINT state = 0;
    HDC hdc = nullptr;
    int drawn = 0;
    // Only notes what arrived, so the test can compare the state and the context with what it set
    // up.
    void DrawItem(LPDRAWITEMSTRUCT dis) override
    {
        ++drawn;
        state = dis->itemState;
        hdc = dis->hDC;
    }
};

TEST(OwnerDrawButton, DrawItemReceivesTheStateThroughReflection)
{
    CWnd parent;
    ASSERT_TRUE(parent.Create(nullptr, L"", WS_VISIBLE, RECT{0, 0, 100, 100}, nullptr, 0));
    Swatch swatch;
    ASSERT_TRUE(swatch.Create(L"", WS_VISIBLE | BS_OWNERDRAW, RECT{0, 0, 20, 20}, &parent, 9));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    swatch.EnableWindow(FALSE);
    // Painting is requested directly into the given context, so the same handle must arrive in
    // DrawItem.
    swatch.PrintClient(&dc);
    EXPECT_EQ(swatch.drawn, 1);
    EXPECT_EQ(swatch.state & ODS_DISABLED, ODS_DISABLED);
    EXPECT_EQ(swatch.hdc, dc.m_hDC);
    swatch.EnableWindow(TRUE);
    swatch.OnLButtonDown(0, CPoint(1, 1));
    swatch.PrintClient(&dc);
    // Masking both bits checks two things at once: the pressed state is there and the disabled
    // state is gone.
    EXPECT_EQ(swatch.state & (ODS_SELECTED | ODS_DISABLED), ODS_SELECTED);
    // Ends the press with its matching release before the button is destroyed.
    swatch.OnLButtonUp(0, CPoint(1, 1));
}

} // namespace
