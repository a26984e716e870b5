#pragma once
// ExtractOuterShellPolygonCommand: the 3-D view's menu item "ポリゴン最外殻抽出"
// (33149). It takes the visible meshes of the view's model, keeps their outer
// shells (ExtractOuterShells) and replaces the model's contents by them, then
// reports "polygon count: <pieces found> --> <pieces kept>".
//
// Nothing is changed or shown when there is no mesh or the tessellation is
// stopped; without a piece of positive volume a warning says so; errors
// reach the command base, which reports them. Either way the model stays as
// it was: its B-rep bodies become plain mesh bodies only when their pieces
// replace them.
// User-interface thread only.

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "app/frame/TarnwickUninterruptCommand.h"
#include "mesh/VyaMesh.h"

namespace Vy {
class VymMesh;
class VyvView;
}

class ExtractOuterShellPolygonCommand : public TarnwickUninterruptCommand
{
public:
    explicit ExtractOuterShellPolygonCommand(Vy::VyvView* view);
    ~ExtractOuterShellPolygonCommand() override;

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};

// The modifiable primitives of the view model's visible meshes (for a B-rep
// body, a plain mesh sharing its tessellation's arrays; the body is left as
// it is); empty when the tessellation is stopped.
// shapes (when given) receives the mesh shapes they belong to.
std::vector<boost::intrusive_ptr<Vy::VyaMesh>> CollectOuterShellInput(
    Vy::VyvView* view, std::vector<boost::intrusive_ptr<Vy::VymMesh>>* shapes = nullptr);
