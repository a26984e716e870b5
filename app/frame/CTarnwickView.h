// CTarnwickView: the view class of the document template; it shows the
// document's main model with the mesh views' commands (FacetViewBase).
// User-interface thread only.
#pragma once

#include "app/frame/FacetViewBase.h"

class CTarnwickView : public FacetViewBase
{
    DECLARE_DYNCREATE(CTarnwickView)

public:
    CTarnwickView();
    ~CTarnwickView() override;

    void OnDraw(CDC* dc) override;
};
