/*
 * Puts a command table in front of the 3-D view's own command handling; drawing is left to the
 * base.
 */
#include "app/frame/FacetViewBase.h"

#include "app/frame/ViewCommandTable.h"

IMPLEMENT_DYNCREATE(FacetViewBase, Tarnwick_3DViewBase)

FacetViewBase::FacetViewBase() = default;
FacetViewBase::~FacetViewBase() = default;

void FacetViewBase::OnDraw(CDC* dc) { Tarnwick_3DViewBase::OnDraw(dc); }

BOOL FacetViewBase::OnCommandMap(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // A command the table does not take goes on to the base view.
    if (DispatchViewCommand(GetFacetViewCommandTable(), this, nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return Tarnwick_3DViewBase::OnCommandMap(nID, nCode, pExtra, pHandlerInfo);
}
