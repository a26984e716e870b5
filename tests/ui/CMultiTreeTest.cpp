// The multiple-selection tree's reflected notices: every notice is read by its
// header first, and only an expanding notice as the larger tree-view record.
#include "ui/CMultiTree.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>

namespace {

struct MultiTreeFixture : ::testing::Test {
    CWnd parent;
    VyUI::CMultiTree tree;
    HTREEITEM a = nullptr, a1 = nullptr, b = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(parent.Create(nullptr, L"", WS_VISIBLE, RECT{0, 0, 300, 300}, nullptr, 0));
        ASSERT_TRUE(tree.Create(WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, RECT{0, 0, 200, 160}, &parent, 2010));
        tree.SetMultiSelect(TRUE);
        a = tree.InsertItem(L"A", TVI_ROOT, TVI_LAST);
        a1 = tree.InsertItem(L"A1", a, TVI_LAST);
        b = tree.InsertItem(L"B", TVI_ROOT, TVI_LAST);
    }
};

using MultiTree = MultiTreeFixture;

TEST_F(MultiTree, BareHeaderNoticesAreReadOnlyAsFarAsTheirHeader)
{
    // Each notice lives in a block of exactly its header's size, so that a
    // read past it is caught by the address sanitizer build.
    for (const UINT code : {NM_CLICK, NM_RCLICK, NM_DBLCLK, NM_SETFOCUS, NM_KILLFOCUS}) {
        auto hdr = std::make_unique<NMHDR>();
        hdr->hwndFrom = tree.GetSafeHwnd();
        hdr->idFrom = 2010;
        hdr->code = code;
        LRESULT result = 0;
        EXPECT_FALSE(tree.OnChildNotify(WM_NOTIFY, 2010, reinterpret_cast<LPARAM>(hdr.get()), &result)) << code;
    }
}

TEST_F(MultiTree, CollapsingABranchThatHoldsTheCaretLeavesNoHiddenSelection)
{
    tree.Expand(a, TVE_EXPAND);
    tree.SelectItem(a1);
    ASSERT_TRUE(tree.IsSelected(a1));
    NMTREEVIEW nm{};
    nm.hdr.hwndFrom = tree.GetSafeHwnd();
    nm.hdr.idFrom = 2010;
    nm.hdr.code = TVN_ITEMEXPANDING;
    nm.action = TVE_COLLAPSE;
    nm.itemNew.hItem = a;
    LRESULT result = 0;
    tree.OnChildNotify(WM_NOTIFY, 2010, reinterpret_cast<LPARAM>(&nm), &result);
    EXPECT_FALSE(tree.IsSelected(a1));
}

TEST_F(MultiTree, EscapeDuringAModifiedBandGivesBackTheSelectionItHad)
{
    // Ctrl or Shift keeps the selection while the band adds to it or takes
    // from it; Escape gives up the band and must not lose that selection.
    // A plain band had replaced the selection: Escape leaves none.
    struct Case {
        const char* what;
        UINT keys;
        bool aAfter, bAfter;
    };
    for (const Case& c : {Case{"ctrl", MK_CONTROL, false, true}, Case{"shift", MK_SHIFT, false, true},
                          Case{"plain", 0u, false, false}}) {
        tree.SelectAll(FALSE);
        tree.SetItemState(b, TVIS_SELECTED, TVIS_SELECTED);
        CRect rowA, rowB;
        ASSERT_TRUE(tree.GetItemRect(a, &rowA, FALSE));
        ASSERT_TRUE(tree.GetItemRect(b, &rowB, FALSE));
        // From the empty area right of A's label down over B's row, then
        // Escape.
        const CPoint press(190, rowA.top + 2);
        tree.PostMessage(WM_MOUSEMOVE, c.keys | MK_LBUTTON, MAKELPARAM(2, rowB.top + 3));
        tree.PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
        tree.OnLButtonDown(c.keys | MK_LBUTTON, press);
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessage(&msg);
        EXPECT_EQ(tree.IsSelected(a), c.aAfter) << c.what;
        EXPECT_EQ(tree.IsSelected(b), c.bAfter) << c.what;
    }
}

// A plain arrow key leaves the caret alone selected, also where the caret
// cannot move on (the first item with Up, the last with Down): the key had
// cleared the selection and left the caret unselected.
TEST_F(MultiTree, APlainArrowAtTheEndOfTheTreeKeepsTheCaretSelected)
{
    struct Case {
        const char* what;
        HTREEITEM MultiTreeFixture::*start;
        UINT key;
        HTREEITEM MultiTreeFixture::*caret;
    };
    for (const Case& c : {Case{"up at the first", &MultiTreeFixture::a, VK_UP, &MultiTreeFixture::a},
                          Case{"down at the last", &MultiTreeFixture::b, VK_DOWN, &MultiTreeFixture::b},
                          Case{"down in the middle", &MultiTreeFixture::a, VK_DOWN, &MultiTreeFixture::b}}) {
        tree.SelectItem(this->*c.start);
        tree.SetItemState(b, TVIS_SELECTED, TVIS_SELECTED);
        tree.OnKeyDown(c.key, 1, 0);
        std::list<HTREEITEM> selected;
        tree.GetSelectedList(selected);
        EXPECT_EQ(tree.GetSelectedItem(), this->*c.caret) << c.what;
        EXPECT_EQ(selected, std::list<HTREEITEM>{this->*c.caret}) << c.what;
    }
}

} // namespace
