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
// become the records of a DrawSelectedElementTool made the view's tool; that
// form runs on the user-interface thread. A check that is to mark its
// findings but runs on another thread keeps them instead (KeepFindings: it
// only reads, like the check without a view) and the user-interface thread
// shows them later (ShowFindings).
//
// The shapes are read during construction only (the free-edge and degenerate
// counts on a thread of their own beside the self-intersection search, joined
// before the constructor ends); shapes without a primitive count nothing.
// Errors of the finders and the collision engine pass through (see
// MeshDefectFinders.h and TriangleCollision.h).

#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "core/model/VymMesh.h"
#include "core/drawer/VyvSelectionInfo.h"

namespace Vy {
class VyvView;
}

class MeshCheckResult
{
public:
    MeshCheckResult(Vy::VyvView* view, const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& shapes);
    // Counts as the check with a view does (the same numbers) and keeps what
    // it would mark, touching neither the shapes nor a view.
    struct KeepFindings {};
    MeshCheckResult(KeepFindings, const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& shapes);

    // User-interface thread, for a check that kept its findings: colours the
    // colliding triangles of each shape whose primitive is still the one
    // checked, makes a DrawSelectedElementTool of the free and degenerate
    // edges the view's tool and invalidates the view. The findings are given
    // away: a second call shows nothing, and so does a call on a check made
    // without a view (it kept none) or with a null view.
    void ShowFindings(Vy::VyvView* view);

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
    // The colours the collision search gave a shape's triangles, on a mesh
    // of its own that shares the checked primitive's vertices and triangles.
    struct CollisionColours
    {
        boost::intrusive_ptr<Vy::VymMesh> shape;
        boost::intrusive_ptr<const Vy::VyaMesh> checked;
        boost::intrusive_ptr<Vy::VyaMesh> coloured;
    };

    // keepFindings: collect the edge records and the collision colours.
    void Measure(const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& shapes, bool keepFindings);

    uint64_t m_nVertexCount = 0;
    uint64_t m_nTriangleCount = 0;
    uint64_t m_nFreeEdgeCount = 0;
    uint64_t m_nDegenerateCount = 0;
    uint64_t m_nSelfIntersectingCount = 0;
    Vy::VyvView* m_pView = nullptr;
    const std::vector<boost::intrusive_ptr<Vy::VymMesh>>* m_pShapes = nullptr;
    std::vector<Vy::VyvSelectionInfo> m_freeEdgeSelections;
    std::vector<Vy::VyvSelectionInfo> m_degenerateSelections;
    std::vector<CollisionColours> m_collisionColours;
    bool m_bFindingsKept = false;
};
