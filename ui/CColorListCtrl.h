// CColorListCtrl: the segment list palette's list control, a report list
// whose cells can carry a background colour of their own, kept per segment
// identifier and column so that colours stay with their segments when the
// palette reorders or refills its rows. A header click makes the palette
// sort by that column (the same header again reverses the direction) and
// shows the sort mark. User-interface thread only.
#pragma once

#include "platform/mfc/CMFCListCtrl.h"

#include <cstdint>
#include <unordered_map>
#include <utility>

namespace VyUI {

class CColorListCtrl : public CMFCListCtrl {
    DECLARE_DYNCREATE(CColorListCtrl)

public:
    CColorListCtrl();
    ~CColorListCtrl() override;

    void SetCellColor(COLORREF color, unsigned short segmentId, int column);
    void ClearCellColors();
    // The segment is the row's item data (low 16 bits); item data 0 does nothing.
    void RemoveCellColor(int row, int column);
    // The stored colour of a cell, if any (for the palette and tests).
    bool GetCellColor(unsigned short segmentId, int column, COLORREF& color) const;

    // While true every cell is drawn in the list's normal colours.
    bool m_bSuspendColorDraw = false;

    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    struct KeyHash {
        size_t operator()(const std::pair<std::uint16_t, int>& key) const;
    };
    LRESULT OnCustomDraw(NMLVCUSTOMDRAW& cd);
    void OnColumnClick(int column);

    std::unordered_map<std::pair<std::uint16_t, int>, COLORREF, KeyHash> m_cellColors;
};

} // namespace VyUI
