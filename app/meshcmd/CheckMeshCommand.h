#pragma once
// CheckMeshCommand (mesh views, 32896, "位相チェック"): walks the meshes of
// the view's model one by one (tessellations of B-rep bodies included, the
// model unchanged, each primitive once) and shows each kind of topology
// fault the mesh has in red with a message naming the mesh (i/n) and the
// count: free edges (an undirected side used by exactly one triangle),
// multiple edges (a directed side used two or more times), degenerate
// edges (sides shorter than 1e-12) and degenerate triangles (no short side,
// but the unit vectors along two sides have a cross product shorter than
// 1e-12: collinear corners). Enter goes on, Esc ends the whole check. A
// mesh without free and multiple edges gets a message box saying so. The
// faults of each mesh are found under a progress dialog ("位相チェック") whose
// Stop ends the whole check, as a stopped tessellation does, silently.
// User-interface thread only.

#include "app/frame/TarnwickUninterruptCommand.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "platform/opennurbs/ON_Point.h"

namespace Vy {
class VyaMeshPrimitive;
class VyvView;
} // namespace Vy

namespace VyUI {
class ProgressStatusBase;
} // namespace VyUI

// Use counts of triangle sides keyed by their two vertex indices: directed
// (start, end) or undirected (smaller, larger).
using MeshSideCounts = std::map<std::pair<uint64_t, uint64_t>, int32_t>;

struct MeshTopologyCounts
{
    size_t freeEdges = 0;       // undirected keys used once
    size_t multipleEdges = 0;   // directed keys used twice or more
};

// Fills both maps (added to what they hold) from the mesh's triangles and
// counts over them.
MeshTopologyCounts CountMeshSides(const Vy::VyaMeshPrimitive& mesh, MeshSideCounts& directed,
                                  MeshSideCounts& undirected);

// Appends each side shorter than 1e-12 (its two end points, one entry per
// triangle side) and each triangle without such a side whose corners are
// collinear. Throws std::out_of_range for a corner naming a missing vertex.
// With a progress record: its current step moves by one per triangle from
// where it stands, and a stop request throws VyUI::CancelException.
void FindShortSidesAndFlatTriangles(const Vy::VyaMeshPrimitive& mesh,
                                    std::vector<std::pair<ON_3dPoint, ON_3dPoint>>& shortSides,
                                    std::vector<size_t>& flatTriangles, VyUI::ProgressStatusBase* progress = nullptr);

// Everything the check shows of one mesh. Free sides are undirected sides
// used by one triangle, multiple sides directed sides used two or more times
// (each once, as end points, in index order); the counts are those of
// CountMeshSides.
struct MeshTopologyFaults
{
    MeshTopologyCounts counts;
    std::vector<std::pair<ON_3dPoint, ON_3dPoint>> freeSides;
    std::vector<std::pair<ON_3dPoint, ON_3dPoint>> multipleSides;
    std::vector<std::pair<ON_3dPoint, ON_3dPoint>> shortSides;
    std::vector<size_t> flatTriangles;
};

// Finds them by sorting the sides (a few bytes per side, where the maps of
// CountMeshSides take a hundred), for the progress record's four quarters:
// the sides gathered, the directed and the undirected ones counted, the
// triangles measured. The record's total is set here; a stop request throws
// VyUI::CancelException; a corner naming a missing vertex std::out_of_range.
MeshTopologyFaults FindMeshTopologyFaults(const Vy::VyaMeshPrimitive& mesh, VyUI::ProgressStatusBase* progress);

class CheckMeshCommand : public TarnwickUninterruptCommand
{
public:
    explicit CheckMeshCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};
