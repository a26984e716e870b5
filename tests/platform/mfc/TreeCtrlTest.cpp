// The tree view: items, display order, fixed-metric hit tests, caret and
// expansion notifications, deletion order, label editing, drag start and
// custom drawing.
#include "platform/mfc/CDC.h"
#include "platform/mfc/CImageList.h"
#include "platform/mfc/CTreeCtrl.h"
#include "platform/mfc/CButton.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class TreeParent : public CWnd {
public:
    std::vector<std::string> log;
    LRESULT vetoSelection = 0;
    LRESULT refuseLabelEdit = 0;
    // Becomes the result of TVN_ENDLABELEDIT: nonzero lets the tree take the new text, zero keeps
    // the old one.
    LRESULT acceptLabel = 1;
    LRESULT customDraw = CDRF_DODEFAULT;
    std::vector<LPARAM> deleted;

    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override
    {
        // The base class gets the first chance, and what it handles is not logged. Everything else
        // ends in TRUE below, so the results set in the switch go back to the tree.
        if (CWnd::OnNotify(wParam, lParam, pResult))
            return TRUE;
        const NMHDR* hdr = reinterpret_cast<NMHDR*>(lParam);
        // The pointer is converted before the kind of notification is known, so its fields may be
        // read only under the codes that send this structure. Up to the switch just the common
        // header is used.
        const auto* tv = reinterpret_cast<const NMTREEVIEW*>(lParam);
        switch (hdr->code) {
        case TVN_SELCHANGING:
            log.push_back("selchanging");
            *pResult = vetoSelection;
            break;
        case TVN_SELCHANGED: log.push_back("selchanged " + std::to_string(tv->itemNew.lParam)); break;
        case TVN_ITEMEXPANDING: log.push_back("expanding " + std::to_string(tv->itemNew.lParam)); break;
        case TVN_ITEMEXPANDED: log.push_back("expanded " + std::to_string(tv->itemNew.lParam)); break;
        // A deleted item is described by itemOld, while the selection, expansion and drag cases
        // read itemNew.
        case TVN_DELETEITEM: deleted.push_back(tv->itemOld.lParam); break;
        case TVN_BEGINDRAG: log.push_back("begindrag " + std::to_string(tv->itemNew.lParam)); break;
        case NM_CLICK: log.push_back("click"); break;
        case TVN_BEGINLABELEDIT: *pResult = refuseLabelEdit; break;
        case TVN_ENDLABELEDIT: {
            const auto* info = reinterpret_cast<const NMTVDISPINFO*>(lParam);
            // A null text pointer means that the edit was cancelled, so it has to be tested before
            // a string is made from it.
            log.push_back(info->item.pszText ? "end " + CString(info->item.pszText).ToUtf8() : "end cancelled");
            *pResult = acceptLabel;
            break;
        }
        case NM_CUSTOMDRAW: {
            const auto* cd = reinterpret_cast<const NMTVCUSTOMDRAW*>(lParam);
            log.push_back("draw " + std::to_string(cd->nmcd.dwDrawStage));
            *pResult = customDraw;
            break;
        }
        default: break;
        }
        return TRUE;
    }
};

struct TreeFixture : ::testing::Test {
    // The parent stands before the tree so that it is destroyed after it and can still receive
    // what the tree sends on its way out.
    TreeParent parent;
    CTreeCtrl tree;
    HTREEITEM a = nullptr, a1 = nullptr, a2 = nullptr, b = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(parent.Create(nullptr, L"", WS_VISIBLE, RECT{0, 0, 300, 300}, nullptr, 0));
        ASSERT_TRUE(tree.Create(WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_EDITLABELS, RECT{0, 0, 200, 160},
                                &parent, 2010));
        // The item data 1, 11, 12 and 2 stand for A, A1, A2 and B in the logged notifications. A
        // starts collapsed, so just A and B are displayed at first.
        a = tree.InsertItem(TVIF_TEXT | TVIF_PARAM, L"A", 0, 0, 0, 0, 1, TVI_ROOT, TVI_LAST);
        a1 = tree.InsertItem(TVIF_TEXT | TVIF_PARAM, L"A1", 0, 0, 0, 0, 11, a, TVI_LAST);
        a2 = tree.InsertItem(TVIF_TEXT | TVIF_PARAM, L"A2", 0, 0, 0, 0, 12, a, TVI_LAST);
        b = tree.InsertItem(TVIF_TEXT | TVIF_PARAM, L"B", 0, 0, 0, 0, 2, TVI_ROOT, TVI_LAST);
    }
    std::vector<HTREEITEM> Displayed() const
    {
        std::vector<HTREEITEM> items;
        // Despite its name, GetNextVisibleItem is used here to follow the display order: it enters
        // the children of expanded items and passes over those of collapsed ones.
        for (HTREEITEM h = tree.GetRootItem(); h; h = tree.GetNextVisibleItem(h))
            items.push_back(h);
        return items;
    }
};

using TreeCtrl = TreeFixture;

TEST_F(TreeCtrl, InsertionPlacesAndDisplayOrderFollowsExpansion)
{
    const HTREEITEM first = tree.InsertItem(L"first", a, TVI_FIRST);
    const HTREEITEM middle = tree.InsertItem(L"middle", a, a1);
    // B is a root item, so it cannot mark a place among A's children. The insertion fails with
    // null and adds nothing, which the count of 6 at the end confirms.
    EXPECT_EQ(tree.InsertItem(L"bad", a, b), nullptr);   // after an item of another parent
    EXPECT_EQ(Displayed(), (std::vector<HTREEITEM>{a, b}));
    tree.Expand(a, TVE_EXPAND);
    EXPECT_EQ(Displayed(), (std::vector<HTREEITEM>{a, first, a1, middle, a2, b}));
    EXPECT_EQ(tree.GetParentItem(a1), a);
    EXPECT_EQ(tree.GetParentItem(a), nullptr);
    EXPECT_EQ(tree.GetPrevVisibleItem(b), a2);
    EXPECT_EQ(tree.GetCount(), 6u);
}

TEST_F(TreeCtrl, HitTestsFollowTheFixedMetrics)
{
    tree.Expand(a, TVE_EXPAND);
    // Row height 16, indent 19, lines at root: level 0 starts at 19, the
    // label 1 pixel later (no images, no check boxes), 3 pixels of padding
    // around 6 pixels per character.
    struct Case {
        CPoint point;
        HTREEITEM item;
        UINT flags;
    };
    // The row is y / 16. With A expanded the rows are A, A1, A2, B, so y = 56 is row 3, B. At y =
    // 100 the point is below the last item but inside the window of 160 pixels, and at y = 170 it
    // is below the window.
    const Case cases[] = {
        {CPoint(5, 8), a, TVHT_ONITEMBUTTON},      // A has children: its button
        {CPoint(5, 56), b, TVHT_ONITEMINDENT},     // B has none: indent
        {CPoint(19, 8), a, TVHT_ONITEMICON},       // the gap before the label
        {CPoint(20, 8), a, TVHT_ONITEMLABEL},
        {CPoint(20 + 11, 8), a, TVHT_ONITEMLABEL}, // "A": 6 + 2 * 3 pixels
        {CPoint(20 + 12, 8), a, TVHT_ONITEMRIGHT},
        {CPoint(40, 20), a1, TVHT_ONITEMLABEL},    // level 1 starts at 38
        {CPoint(30, 20), a1, TVHT_ONITEMINDENT},   // a leaf's indent
        {CPoint(50, 100), nullptr, TVHT_NOWHERE},
        {CPoint(50, 170), nullptr, TVHT_BELOW},
    };
    for (const Case& c : cases) {
        UINT flags = 0;
        EXPECT_EQ(tree.HitTest(c.point, &flags), c.item) << c.point.x << "," << c.point.y;
        EXPECT_EQ(flags, c.flags) << c.point.x << "," << c.point.y;
    }
    CRect label;
    ASSERT_TRUE(tree.GetItemRect(a1, &label, TRUE));
    // A1 is in row 1, from y = 16 to 32. Its label starts at 38 + 1 = 39 and is 2 * 6 pixels of
    // text plus 6 of padding wide.
    EXPECT_EQ(label, CRect(39, 16, 39 + 12 + 6, 32));
}

TEST_F(TreeCtrl, ProgrammaticExpansionNotifiesOnlyTheFirstTimeWhileTheUserAlwaysDoes)
{
    tree.Expand(a, TVE_EXPAND);
    tree.Expand(a, TVE_COLLAPSE);
    // This second expansion by code adds nothing to the log, nor did the collapse before it.
    tree.Expand(a, TVE_EXPAND);
    EXPECT_EQ(parent.log, (std::vector<std::string>{"expanding 1", "expanded 1"}));
    parent.log.clear();
    // A is expanded now, so the click on its button collapses it. Both notifications come even so,
    // as this is a move by the user.
    tree.OnLButtonDown(0, CPoint(5, 8));   // the button
    EXPECT_EQ(parent.log, (std::vector<std::string>{"expanding 1", "expanded 1"}));
    EXPECT_FALSE(tree.GetItemState(a, TVIS_EXPANDED));
}

TEST_F(TreeCtrl, CaretMovesWithNotificationsCanBeVetoedAndLeavesCollapsedBranches)
{
    EXPECT_TRUE(tree.SelectItem(a2));   // expands A to show it
    EXPECT_TRUE(tree.GetItemState(a, TVIS_EXPANDED));
    EXPECT_TRUE(tree.GetItemState(a2, TVIS_SELECTED));
    parent.vetoSelection = 1;
    // The veto is asked before anything changes, so the caret stays on A2.
    EXPECT_FALSE(tree.SelectItem(b));
    EXPECT_EQ(tree.GetSelectedItem(), a2);
    parent.vetoSelection = 0;
    parent.log.clear();
    // The veto has to be lifted first, because the caret's move to A asks the parent like any
    // other. The log shows just the selection messages, none for the collapse.
    tree.Expand(a, TVE_COLLAPSE);   // the hidden caret passes to A
    EXPECT_EQ(tree.GetSelectedItem(), a);
    EXPECT_FALSE(tree.GetItemState(a2, TVIS_SELECTED));
    EXPECT_EQ(parent.log, (std::vector<std::string>{"selchanging", "selchanged 1"}));
}

TEST_F(TreeCtrl, DeletionReportsChildrenBeforeTheirParentAndPassesTheCaretOn)
{
    tree.SelectItem(a);
    tree.DeleteItem(a);
    // The children are reported in order before their parent, so a parent freeing data per item
    // still has A's when A1 and A2 go. The caret was on A and passes to the next item, B.
    EXPECT_EQ(parent.deleted, (std::vector<LPARAM>{11, 12, 1}));
    EXPECT_EQ(tree.GetSelectedItem(), b);
    EXPECT_FALSE(tree.IsItem(a1));
    parent.deleted.clear();
    tree.DeleteAllItems();
    EXPECT_EQ(parent.deleted, std::vector<LPARAM>{2});
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);
}

TEST_F(TreeCtrl, LabelEditingAsksTheParentAtBothEnds)
{
    parent.refuseLabelEdit = 1;
    // A refusal at the start returns null and opens no edit control.
    EXPECT_EQ(tree.EditLabel(b), nullptr);
    parent.refuseLabelEdit = 0;
    CEdit* edit = tree.EditLabel(b);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(CWnd::GetFocus(), edit);
    edit->SetWindowText(L"Bee");
    // FALSE ends the edit and offers the text to the parent, which accepts it here. TRUE, used
    // further down, cancels and sends a null text.
    tree.EndEditLabelNow(FALSE);
    EXPECT_EQ(tree.GetItemText(b), L"Bee");
    EXPECT_EQ(tree.GetEditControl(), nullptr);

    parent.acceptLabel = 0;   // the parent keeps the old text itself
    // The parent is still told the new text, so "end Other" is logged, but its zero result leaves
    // the item as "Bee".
    tree.EditLabel(b)->SetWindowText(L"Other");
    tree.EndEditLabelNow(FALSE);
    EXPECT_EQ(tree.GetItemText(b), L"Bee");
    tree.EditLabel(b)->SetWindowText(L"Again");
    tree.EndEditLabelNow(TRUE);
    EXPECT_EQ(parent.log, (std::vector<std::string>{"end Bee", "end Other", "end cancelled"}));
}

TEST_F(TreeCtrl, APressBecomesADragBeyondTheDragDistanceAndAClickOtherwise)
{
    tree.OnLButtonDown(MK_LBUTTON, CPoint(60, 24));   // on B's row, right of its label
    tree.OnLButtonUp(0, CPoint(60, 24));
    tree.OnLButtonDown(MK_LBUTTON, CPoint(22, 24));   // B's label
    // A move of 3 pixels each way stays a click.
    tree.OnMouseMove(MK_LBUTTON, CPoint(25, 27));     // within 4 pixels
    tree.OnLButtonUp(0, CPoint(25, 27));
    tree.OnLButtonDown(MK_LBUTTON, CPoint(22, 24));
    // Moving 5 pixels down passes the limit, so the drag starts and the release adds no click. B
    // already has the caret, so no selection messages are repeated.
    tree.OnMouseMove(MK_LBUTTON, CPoint(22, 29));
    tree.OnLButtonUp(0, CPoint(22, 29));
    EXPECT_EQ(parent.log, (std::vector<std::string>{"selchanging", "selchanged 2", "click", "begindrag 2"}));

    tree.ModifyStyle(0, TVS_DISABLEDRAGDROP);
    parent.log.clear();
    tree.OnLButtonDown(MK_LBUTTON, CPoint(22, 24));
    // 16 pixels would be ample for a drag, but the style forbids it. B keeps the caret, so the log
    // stays empty.
    tree.OnMouseMove(MK_LBUTTON, CPoint(22, 40));
    EXPECT_TRUE(parent.log.empty());
}

TEST_F(TreeCtrl, CheckBoxesUseStateImagesAndToggleOnTheirIcon)
{
    tree.ModifyStyle(0, TVS_CHECKBOXES);
    const HTREEITEM c = tree.InsertItem(L"C");
    EXPECT_FALSE(tree.GetCheck(c));
    // State image 1 is the unchecked box, and a new item gets it as soon as the tree has check
    // boxes.
    EXPECT_EQ(tree.GetItemState(c, TVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    // A is collapsed, so C is in row 2 and y = 36 falls inside it. The box starts at 19, where a
    // root item begins, and x = 23 is 4 pixels into it.
    tree.OnLButtonDown(0, CPoint(19 + 4, 2 * 16 + 4));   // C's check box
    EXPECT_TRUE(tree.GetCheck(c));
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);   // the box does not select
}

TEST_F(TreeCtrl, PaintingAsksForPostPaintWhenTheParentWantsIt)
{
    CDC dc;
    // Painting goes into a memory device context, so the test needs no screen.
    dc.CreateCompatibleDC(nullptr);
    tree.PrintClient(&dc);
    // The answer to the prepaint notification decides whether a postpaint follows. The first
    // painting got the default and sent one message, this one sends two.
    parent.customDraw = CDRF_NOTIFYPOSTPAINT;
    tree.PrintClient(&dc);
    EXPECT_EQ(parent.log, (std::vector<std::string>{"draw " + std::to_string(CDDS_PREPAINT),
                                                   "draw " + std::to_string(CDDS_PREPAINT),
                                                   "draw " + std::to_string(CDDS_POSTPAINT)}));
}

} // namespace
