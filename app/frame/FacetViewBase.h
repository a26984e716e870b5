// FacetViewBase: the mesh views' base (CTarnwickView and the marked-edge
// sub-view). Over the 3-D view it answers 32896 with the mesh topology
// report (CheckMeshCommand) and 32986 with the mesh merge (MergeMeshCommand);
// neither has an update handler. User-interface thread only.
#pragma once

#include "app/frame/Tarnwick_3DViewBase.h"

class FacetViewBase : public Tarnwick_3DViewBase
{
    DECLARE_DYNCREATE(FacetViewBase)

public:
    FacetViewBase();
    ~FacetViewBase() override;

    void OnDraw(CDC* dc) override;

protected:
    BOOL OnCommandMap(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;
};
