#pragma once
// MeshCheckResult: the quality of a set of mesh shapes, measured once at
// construction: vertices used by triangles, triangles, free edges, degenerate
// triangles and self-intersecting triangles (each summed over the shapes).
// The healing command measures its input and its results and prints both
// with ToString.
//
// Without a view the check only reads the shapes' primitives (the healing
// job's analysis thread runs it so, while the user-interface thread reads the
// same shapes). With a view the check also marks its findings there: the
// view's screen stays locked during the check, the colliding triangles get
// colours (their primitives are modified), and the free and degenerate edges
// become the records of a DrawSelectedElementTool made the view's tool.
//
// The shapes are read during construction only (the free-edge and degenerate
// counts on a thread of their own beside the self-intersection search, joined
// before the constructor ends); shapes without a primitive count nothing. Errors of the finders and the collision engine pass through
// (see MeshDefectFinders.h and TriangleCollision.h).

#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "core/model/VymMesh.h"
#include "core/view/VyvSelectionInfo.h"

namespace Vy {
class VyvView;
}

class MeshCheckResult
{
public:
    MeshCheckResult(Vy::VyvView* view, const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& shapes);

    uint64_t GetVertexCount() const { return m_nVertexCount; }
    uint64_t GetTriangleCount() const { return m_nTriangleCount; }
    uint64_t GetFreeEdgeCount() const { return m_nFreeEdgeCount; }
    uint64_t GetDegenerateTriangleCount() const { return m_nDegenerateCount; }
    uint64_t GetSelfIntersectingTriangleCount() const { return m_nSelfIntersectingCount; }

    // The report block: five lines "頂点数\t", "三角形数\t", "フリーエッジ数\t",
    // "縮退三角形数\t", "自己干渉三角形数\t", each followed by its count in
    // decimal; every line but the last ends with a line break.
    std::wstring ToString() const;

private:
    uint64_t m_nVertexCount = 0;
    uint64_t m_nTriangleCount = 0;
    uint64_t m_nFreeEdgeCount = 0;
    uint64_t m_nDegenerateCount = 0;
    uint64_t m_nSelfIntersectingCount = 0;
    Vy::VyvView* m_pView = nullptr;
    const std::vector<boost::intrusive_ptr<Vy::VymMesh>>* m_pShapes = nullptr;
    std::vector<Vy::VyvSelectionInfo> m_freeEdgeSelections;
    std::vector<Vy::VyvSelectionInfo> m_degenerateSelections;
};
