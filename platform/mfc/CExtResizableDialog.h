// The Prof-UIS pieces the palettes stand on: the resizable dialog, whose
// controls keep their place relative to anchors as the dialog's size
// changes, and the control classes of its templates, which behave as the
// plain controls here (the paint manager only changes their look).
//
// Anchors are percentages of the dialog's growth: a control anchored with
// top-left (x1, y1) and bottom-right (x2, y2) moves its left edge by x1 % of
// the change of the dialog's width, its right edge by x2 %, and so on;
// __RDA_NONE as bottom-right keeps the control's size. Places are measured
// from the control's place and the dialog's size when the anchor is added.
//
// One thread at a time; nothing throws except std::bad_alloc.
#pragma once

#include "platform/mfc/CButton.h"
#include "platform/mfc/CComboBox.h"
#include "platform/mfc/CDialog.h"

#include <vector>

inline constexpr CSize __RDA_LT{0, 0};
inline constexpr CSize __RDA_RT{100, 0};
inline constexpr CSize __RDA_LB{0, 100};
inline constexpr CSize __RDA_RB{100, 100};
inline constexpr CSize __RDA_NONE{-1, -1};

class CExtResizableDialog : public CDialog {
    DECLARE_DYNAMIC(CExtResizableDialog)

public:
    explicit CExtResizableDialog(UINT nIDTemplate = 0, CWnd* pParentWnd = nullptr);
    ~CExtResizableDialog() override;

    // FALSE when the dialog has no such control.
    BOOL AddAnchor(UINT nID, const CSize& anchorTopLeft, const CSize& anchorBottomRight = __RDA_NONE);
    void ShowSizeGrip(BOOL bShow) { m_bShowSizeGrip = bShow != FALSE; }
    bool IsSizeGripShown() const { return m_bShowSizeGrip; }

    void OnSize(UINT nType, int cx, int cy) override;

private:
    struct Anchor {
        UINT id;
        CSize topLeft;
        CSize bottomRight;
        CRect place;    // the control's place when the anchor was added
        CSize dialog;   // the dialog's client size then
    };
    std::vector<Anchor> m_anchors;
    bool m_bShowSizeGrip = true;
};

// The control classes of Prof-UIS templates.
class CExtButton : public CButton {};
class CExtCheckBox : public CButton {};
class CExtGroupBox : public CButton {};
class CExtEdit : public CEdit {};
class CExtLabel : public CStatic {};
class CExtComboBox : public CComboBox {};
