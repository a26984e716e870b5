#pragma once
// ExtrudeMeshCommand (33091, "ポリゴン立体化"): turns open surface meshes into
// closed solids. Every edge-connected part of every mesh of the view's model
// is swept one unit along +z and closed with a bottom copy, a top copy and
// side walls along its boundary; the solids replace the other main view's
// model (which takes the command view's camera), and the time is reported
// ("%lf sec"). A model without meshes gets the notice "ポリゴンが存在しません"
// and an empty result. Without another view, kNoOtherViewMessage is shown
// first and nothing changes.
//
// Each primitive is swept once, however many instances show it, from where
// the first of them shows it (moved by its placement, a mirror turned; see
// ShownPlacements), and the model of the command view is left as it was:
// every part gets arrays of its own holding only its vertices.
// User-interface thread only.

#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "app/frame/TarnwickUninterruptCommand.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {
class VyaMesh;
class VyaMeshPrimitive;
class VyvView;
} // namespace Vy

// Sweeps the n vertices and t triangles of `mesh` by `direction` into a
// solid: the triangles are first turned to face along the direction (when
// the sum of their normals points against it by more than its rounding; a
// closed surface's normals sum to nothing, so it is never turned), e
// boundary edges (those
// without an opposite partner, each once) are found, and the mesh becomes
// 2n vertices (the swept copy after the originals) and 2 (t + e) triangles:
// the reversed bottom, the top, then one "down" triangle (a, b, a + n) and
// one "up" triangle (a + n, b, b + n) per boundary edge (a, b) in ascending
// order. A colour index array (per triangle or per corner) is carried over,
// the side walls taking the colours of their edge's triangle; texture and
// parameter coordinates are dropped; normals are made one per triangle.
// The mesh gets new arrays: meshes that shared its arrays keep the old ones.
// std::out_of_range for a triangle naming a missing vertex (mesh unchanged);
// nothing for a mesh without vertex or index array.
void ExtrudeMeshPrimitive(boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh, const ON_3dVector& direction);

// The edge-connected parts of `mesh` (see MeshUtil::CreateNeighborMeshGroups),
// each a new mesh holding its triangles in order over its own compacted
// vertex array (vertices in ascending index order), with copies of the
// colour array and the part's colour indices; no normal, texture or
// parameter data. Nothing for a mesh without triangles. std::out_of_range
// for a triangle naming a missing vertex.
std::vector<boost::intrusive_ptr<Vy::VyaMesh>> SplitIntoOwnParts(const boost::intrusive_ptr<const Vy::VyaMesh>& mesh);

class ExtrudeMeshCommand : public TarnwickUninterruptCommand
{
public:
    explicit ExtrudeMeshCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};
