// The custom-draw steps that the list and tree controls share when they
// paint: the pre-paint notice with the client area cleared, the post-paint
// notice when the parent asked for it, and one cell of text drawn the
// controls' way.
//
// Used by the painting control's thread; nothing throws except
// std::bad_alloc.
#pragma once

#include "platform/win32/WinUser.h"

class CDC;
class CRect;
class CWnd;

// Fills the record for the pre-paint stage of a paint into `dc` over
// `client`, sends it to the control's parent (NM_CUSTOMDRAW) and clears the
// client area white; returns the parent's answer (CDRF_...).
LRESULT BeginCustomDraw(CWnd& control, CDC& dc, const CRect& client, NMCUSTOMDRAW& record);
// Sends the post-paint stage over `client` (no item) when the pre-paint
// answer asked for it.
void EndCustomDraw(CWnd& control, LRESULT prePaintAnswer, const CRect& client, NMCUSTOMDRAW& record);
// The cell filled with `back` and the text drawn in it left-aligned,
// vertically centred, on one line, without prefix characters, in `text`
// colour; the device context's colours are put back.
void DrawCellText(CDC& dc, const CRect& cell, LPCTSTR string, COLORREF text, COLORREF back);
