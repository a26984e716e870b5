/*
 * Moves and resizes controls as the dialog's client area changes. AddAnchor records a control's
 * place and the client size of that moment, and OnSize works out new places from these records.
 */
#include "platform/mfc/CExtResizableDialog.h"

IMPLEMENT_DYNAMIC(CExtResizableDialog, CDialog)

CExtResizableDialog::CExtResizableDialog(UINT nIDTemplate, CWnd* pParentWnd) : CDialog(nIDTemplate, pParentWnd) {}

CExtResizableDialog::~CExtResizableDialog() = default;

BOOL CExtResizableDialog::AddAnchor(UINT nID, const CSize& anchorTopLeft, const CSize& anchorBottomRight)
{
    CWnd* control = GetDlgItem(static_cast<int>(nID));
    if (!control)
        return FALSE;
    CRect place;
    control->GetWindowRect(&place);
    CPoint origin(0, 0);
    // Screen coordinates become client coordinates here, the kind MoveWindow expects for a child.
    ClientToScreen(&origin);
    place.OffsetRect(-origin.x, -origin.y);
    CRect client;
    GetClientRect(&client);
    // A second call for the same control replaces its anchor.
    std::erase_if(m_anchors, [nID](const Anchor& a) { return a.id == nID; });
    m_anchors.push_back({nID, anchorTopLeft, anchorBottomRight, place, CSize(client.Width(), client.Height())});
    return TRUE;
}

void CExtResizableDialog::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    for (const Anchor& a : m_anchors) {
        CWnd* control = GetDlgItem(static_cast<int>(a.id));
        if (!control)
            continue;
        // The growth counts from the recorded size, not the previous one, so rounding does not
        // build up. With a growth of 100 and 50 %, an edge at 300 goes to 350.
        const int dx = cx - a.dialog.cx;
        const int dy = cy - a.dialog.cy;
        const int left = a.place.left + dx * a.topLeft.cx / 100;
        const int top = a.place.top + dy * a.topLeft.cy / 100;
        int right = left + a.place.Width();
        int bottom = top + a.place.Height();
        if (a.bottomRight.cx >= 0) {
            right = a.place.right + dx * a.bottomRight.cx / 100;
            bottom = a.place.bottom + dy * a.bottomRight.cy / 100;
        }
        control->MoveWindow(left, top, right - left, bottom - top, FALSE);
    }
}
