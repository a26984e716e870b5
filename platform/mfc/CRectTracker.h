// CRectTracker: the rubber band a user drags with the mouse.
//
// TrackRubberBand runs its own message loop on the calling thread from the
// point where the left button went down: mouse moves over the window move the
// band's second corner, the left button coming up ends the drag, Escape or
// the right button cancels it; other messages are dispatched as usual. A
// quit message cancels the drag and is posted again. m_rect is the band as
// dragged (inverted when the mouse went up or left of the start and
// bAllowInvert is TRUE; normalised otherwise). The result is TRUE when the
// mouse moved and the band is not empty. Window coordinates are the
// window's client coordinates. One thread at a time; nothing throws except
// what the dispatched handlers throw.
#pragma once

#include "platform/win32/AtlTypes.h"
#include "platform/win32/WinTypes.h"

class CWnd;

class CRectTracker {
public:
    enum StyleFlags : UINT {
        solidLine = 1,
        dottedLine = 2,
        hatchedBorder = 4,
        resizeInside = 8,
        resizeOutside = 16,
        hatchInside = 32
    };

    CRect m_rect;
    UINT m_nStyle = 0;

    CRectTracker() = default;
    CRectTracker(LPCRECT lpSrcRect, UINT nStyle);

    BOOL TrackRubberBand(CWnd* pWnd, CPoint point, BOOL bAllowInvert = TRUE);
};
