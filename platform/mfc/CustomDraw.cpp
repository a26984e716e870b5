/*
 * Brackets a control's paint and draws its text cells: the answer from BeginCustomDraw has to be
 * passed to EndCustomDraw once the items are drawn, because that answer alone decides whether the
 * parent hears of the post-paint stage.
 */
#include "platform/mfc/CustomDraw.h"

#include "platform/mfc/CDC.h"
#include "platform/mfc/CWnd.h"

LRESULT BeginCustomDraw(CWnd& control, CDC& dc, const CRect& client, NMCUSTOMDRAW& record)
{
    record.hdr.code = NM_CUSTOMDRAW;
    record.dwDrawStage = CDDS_PREPAINT;
    record.hdc = dc.m_hDC;
    record.rc = client;
    const LRESULT answer = control.NotifyParent(record.hdr);
    dc.FillSolidRect(&client, RGB(255, 255, 255));
    return answer;
}

void EndCustomDraw(CWnd& control, LRESULT prePaintAnswer, const CRect& client, NMCUSTOMDRAW& record)
{
    if (!(prePaintAnswer & CDRF_NOTIFYPOSTPAINT))
        return;
    record.dwDrawStage = CDDS_POSTPAINT;
    record.dwItemSpec = 0;
    record.rc = client;
    control.NotifyParent(record.hdr);
}

void DrawCellText(CDC& dc, const CRect& cell, LPCTSTR string, COLORREF text, COLORREF back)
{
    dc.FillSolidRect(&cell, back);
    const COLORREF oldText = dc.SetTextColor(text);
    const COLORREF oldBack = dc.SetBkColor(back);
    // DrawText takes its rectangle through a non-const pointer, so it gets a copy of the cell.
    CRect place = cell;
    dc.DrawText(string, &place, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc.SetTextColor(oldText);
    dc.SetBkColor(oldBack);
}
