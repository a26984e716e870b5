// Mesh reduction by edge collapses ranked by an area-weighted quadric error.
//
// Every collapse merges the end w of an interior edge (v, w) into v, moves v
// to the point that fits the planes of the surrounding triangles best and
// deletes the two triangles of the edge. Collapses that would damage the
// surface (boundaries, non-manifold links, extreme valences, folded or
// needle-shaped triangles) are refused.
//
// SimplifyMesh reduces meshes in place; CalcSimplifyInfo reduces a private
// copy and records, per removed vertex, where and when it went, so that any
// intermediate step can be shown and applied later without reducing again.
// Positions are held in single precision during the reduction, each vertex
// array's measured from its own origin (SimplifyOrigin), so that a mesh far
// from the world's origin is reduced as finely as one about it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "platform/opennurbs/ON_Point.h"

namespace Vy {
class VyaMeshPrimitive;
}

namespace VyUI {
class ProgressStatusBase;
}

namespace VyDicom {

enum class SimplifyMethod : int
{
    // 15 acceptable random candidates per collapse; the cheapest is taken.
    MultipleChoice = 0,
    // Cheapest candidate from a heap; the ring one further out of a collapse
    // is re-costed only when it reaches the top.
    LazyGreedy = 1,
    // Cheapest candidate from a heap; both rings are re-costed at once.
    Greedy = 2,
};

// What became of one vertex of the reduction (one record per vertex).
struct SimplifyVertexInfo
{
    int32_t m_nTargetVertex = -1;            // vertex it was merged into; -1: never removed
    int32_t m_nOrder = -1;                   // number of the collapse that removed it
    float m_fCost = 0.0f;                    // cost of that collapse
    // Where the surviving vertex then lay, measured from the SimplifyOrigin
    // of its vertex array.
    std::array<float, 3> m_ptPosition{};
};

// The point a reduction measures the positions of one vertex array from: the
// centre of the box of its finite vertices, rounded to a multiple of a power
// of two larger than the box, so that an array whose box holds the origin
// (or lies near it) is measured from the origin itself and every position is
// measured over no more than about twice the box's size. (0, 0, 0) for an
// array without a finite vertex.
ON_3dPoint SimplifyOrigin(const std::vector<ON_3dPoint>& vertices);

// A vertex's position as the reduction holds it: measured from `origin`, in
// single precision.
inline std::array<float, 3> ToSimplifyPosition(const ON_3dPoint& vertex, const ON_3dPoint& origin)
{
    return {static_cast<float>(vertex.x - origin.x), static_cast<float>(vertex.y - origin.y),
            static_cast<float>(vertex.z - origin.z)};
}

// Lets a caller veto the write-back once the reduction is computed.
class SimplifyMeshCallback
{
public:
    virtual ~SimplifyMeshCallback() = default;
    // false leaves every mesh untouched.
    virtual bool OnConfirm() const = 0;
};

// The write-back of a reduction edits the meshes' arrays in place (moves
// and compacts the vertices, renumbers and drops triangles), while a mesh
// that is not being reduced may share one of them (a shallow copy, the other
// half of a split): so the meshes first get copies of all their arrays, the
// arrays they share with each other staying shared in the copies, and every
// other holder keeps the arrays as they were. Null and repeated entries are
// passed over.
void DetachFromOtherMeshes(const std::vector<boost::intrusive_ptr<Vy::VyaMeshPrimitive>>& meshes);

// Writes a vertex's place after the reduction, measured from `origin` in
// single precision, into the mesh's vertex: a vertex whose place still
// rounds to the reduced one (no collapse moved it) keeps its exact place;
// a moved one lies at origin + the reduced place.
void WriteReducedVertex(ON_3dPoint& vertex, const ON_3dPoint& origin, const std::array<float, 3>& place);

// Reduces the meshes together (meshes sharing one vertex array form one
// surface) and writes the result back into their own arrays
// (DetachFromOtherMeshes): the places of moved vertices in single
// precision from their array's origin (WriteReducedVertex), one
// normal per triangle, degenerate triangles and unused vertices removed.
// `rate` is the fraction of triangles to remove (clamped into [0, 1]);
// `thresholdFactor` bounds a collapse's cost relative to the highest initial
// candidate cost (cost-ordered methods only). Neither given: nothing happens.
// `callback` and `status` may be null. Throws VyUI::CancelException ("cancel")
// on a stop request, before any mesh changed; std::invalid_argument for a NaN
// rate or factor; std::out_of_range / std::length_error for meshes whose
// indices are out of range or too many for one reduction (nothing changed).
void SimplifyMesh(SimplifyMethod method, const std::vector<boost::intrusive_ptr<Vy::VyaMeshPrimitive>>& meshes,
                  std::optional<double> rate, std::optional<double> thresholdFactor,
                  const SimplifyMeshCallback* callback = nullptr, VyUI::ProgressStatusBase* status = nullptr);

// The same for one mesh, with the plainer write-back: the vertex list keeps
// every vertex (merged ones unreferenced), normals stay, degenerate triangles
// stay; per-triangle data follows the surviving triangles.
void SimplifyMesh(SimplifyMethod method, boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh, std::optional<double> rate,
                  std::optional<double> thresholdFactor, const SimplifyMeshCallback* callback = nullptr,
                  VyUI::ProgressStatusBase* status = nullptr);

// Runs the reduction on a private copy: `infos` is replaced by one record per
// reduction vertex, and one (vertex offset, triangle offset) pair per input
// mesh is appended to `offsets` ((0, 0) for a null entry). The meshes are not
// changed. Without rate and factor every acceptable collapse is made.
void CalcSimplifyInfo(SimplifyMethod method, const std::vector<boost::intrusive_ptr<const Vy::VyaMeshPrimitive>>& meshes,
                      std::vector<SimplifyVertexInfo>& infos, std::vector<std::pair<size_t, size_t>>& offsets,
                      std::optional<double> rate, std::optional<double> thresholdFactor,
                      VyUI::ProgressStatusBase* status);

void CalcSimplifyInfo(SimplifyMethod method, boost::intrusive_ptr<const Vy::VyaMeshPrimitive> mesh,
                      std::vector<SimplifyVertexInfo>& infos, std::optional<double> rate,
                      std::optional<double> thresholdFactor, VyUI::ProgressStatusBase* status);

} // namespace VyDicom
