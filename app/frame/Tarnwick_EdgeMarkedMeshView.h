#pragma once
// Tarnwick_EdgeMarkedMeshView: a second mesh view of a CTarnwickDoc that
// shows the document's marked-edge mesh model ("EdgeMarkedMeshモデル")
// instead of its main model, on a reddish background; on any other document
// it shows nothing (no model). Every command of the mesh views reaches it
// (its own map is empty). The class is made by name (dynamic creation);
// nothing in the program opens one, but the main frame activates the child
// frame of the first one on 32979 and enables that item only while one
// exists. The Window menu entry that the view would add on Windows right
// after "ビュー2(&2)" has no menu bar to go into on this platform.
// User-interface thread only.

#include "app/frame/FacetViewBase.h"

class Tarnwick_EdgeMarkedMeshView : public FacetViewBase
{
    DECLARE_DYNCREATE(Tarnwick_EdgeMarkedMeshView)

public:
    Tarnwick_EdgeMarkedMeshView();
    ~Tarnwick_EdgeMarkedMeshView() override;

protected:
    boost::intrusive_ptr<Vy::VymModel> OnGetModel() const override;
};
