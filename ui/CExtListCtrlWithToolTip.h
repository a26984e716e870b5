// CExtListCtrlWithToolTip: a report list with a tool tip per cell. A derived
// list says what each cell's tip reads (GetCellToolTipText); the tool under
// the mouse is the cell (row x 1000 + column as its identifier, so moving to
// another cell asks for the text anew), only over an item's label. Texts are
// cut to 79 characters. One thread at a time.
#pragma once

#include "platform/mfc/CListCtrl.h"
#include "platform/mfc/ToolTips.h"

namespace VyUI {

class CExtListCtrlWithToolTip : public CListCtrl
{
public:
    CExtListCtrlWithToolTip();
    ~CExtListCtrlWithToolTip() override;

    // The text of the cell's tip; row -1 when the mouse is on no label.
    virtual CString GetCellToolTipText(int row, int column) = 0;

    // Turns the list's own tips off and the framework's cell tips on.
    virtual void PreSubclassWindow();
    // The tool under a client point: -1 for none, else its identifier, with
    // the tool (the whole client area, text by callback, owned by the list)
    // written into pTI.
    virtual INT_PTR OnToolHitTest(CPoint point, TOOLINFO* pTI) const;
    bool AreToolTipsEnabled() const { return m_bToolTips; }

    void OnMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    // Row and column under a client point; row -1 unless on an item's label.
    void CellHitTest(const CPoint& pt, int& row, int& column) const;
    bool ShowToolTip(const CPoint& pt) const;
    // The tip text for the cell under the mouse; TRUE when there is one.
    BOOL OnToolNeedText(UINT id, NMHDR* hdr, LRESULT* result);

private:
    bool m_bToolTips = false;
    CPoint m_ptMouse{-1, -1};   // the mouse, in client coordinates
};

} // namespace VyUI
