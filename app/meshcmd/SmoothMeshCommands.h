#pragma once
// The view's smoothing and simplification in the "ポリゴン演算" menu.
//
// SmoothMeshByNormalCommand (33085, "ポリゴン平滑化"): smooths plain copies
// of the meshes of the view's model that carry one normal per vertex (one
// normal index triple per triangle; each primitive once; a body
// tessellation is copied into a plain mesh first, its per-corner normals
// laid at the vertices' own indices), with the pass count of
// SmoothMeshDialog, and replaces the other main view's model by the copies
// (each a mesh shape of the work body with a default material); that view
// takes the command view's camera, and the time is reported. The view's own
// model is never changed. Without another view it says so before any
// dialog; without a mesh to smooth it sends the user to the normal
// recomputation; a smoothing error is shown and nothing is stored.
//
// SimplifyPolygonCommand (33087, "ポリゴン簡略化"): hands the visible meshes
// of the view's model (each primitive once) to the reduction dialog, which
// reduces them in place; once it wrote into them the document is marked
// modified (not after a cancel). A hidden body stays hidden and unchanged.
// The item is enabled while the model shows a mesh.
//
// SmoothMeshPrimitive: moves every vertex along its stored (unitised)
// normal by a quarter of the normal component of the way to the mean of its
// neighbours, `passes` times (a vertex without neighbours stays). Needs one
// normal per vertex stored at the vertex's own index; throws
// std::runtime_error "normal array not found", "normal vertex index array
// not found" or "normal index and vertex index is not same", and
// std::out_of_range "vertex index out of range" / "normal index out of
// range" for indices past their arrays. The vertex array object stays the
// same (its content is replaced); normals and indices are not changed.
//
// SmoothMeshDialog (23361, "ポリゴン平滑化"): the pass count "平滑化回数"
// (edit 1206) in [1, 100], 10 at first, remembered as "SMOOTH" (4 bytes) in
// section "SmoothMeshDialog" when accepted.
//
// User-interface thread only (the passes run on OpenMP threads).

#include "app/frame/TarnwickUninterruptCommand.h"
#include "app/frame/RememberedValueDialog.h"

#include <cstddef>
#include <vector>

#include <boost/intrusive_ptr.hpp>

namespace Vy {
class VyaMeshPrimitive;
class VymMesh;
class VyvView;
} // namespace Vy

// Every mesh shape a walk of the view's model meets (body tessellations
// included), in walk order; empty without a view or model.
std::vector<boost::intrusive_ptr<Vy::VymMesh>> CollectViewMeshes(Vy::VyvView* view);
// The same without the meshes under a hidden instance or of a hidden shape.
std::vector<boost::intrusive_ptr<Vy::VymMesh>> CollectVisibleViewMeshes(Vy::VyvView* view);

void SmoothMeshPrimitive(boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh, size_t passes);

class SmoothMeshDialog : public RememberedValueDialog<int>
{
public:
    enum { IDD = 23361 };
    static constexpr int IDC_PASSES = 1206;

    explicit SmoothMeshDialog(CWnd* parent = nullptr);

    int& m_nPasses = m_value;
};

class SmoothMeshByNormalCommand : public TarnwickUninterruptCommand
{
public:
    explicit SmoothMeshByNormalCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};

class SimplifyPolygonCommand : public TarnwickUninterruptCommand
{
public:
    explicit SimplifyPolygonCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;
    void OnUpdateCommand(CCmdUI* item) override;

private:
    Vy::VyvView* m_pView;
};
