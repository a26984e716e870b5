#include "core/geometry/TraceLoopFromTriangleArray.h"

#include "core/geometry/PolygonConversions.h"

namespace Vy {

bool TraceLoopFromTriangleArray(const std::vector<VyaMeshPrimitive::TriangleIndex>& triangles,
                                std::vector<std::vector<size_t>>& loops)
{
    using HalfEdge = Polygon::TriangleIndexFactory::HalfEdge;
    const auto list = Polygon::ConvertTriPolygonIndex(triangles);
    if (!list)
        return false;

    // Boundary half edges in creation order; `used` marks those already in a
    // loop, so each loop starts at the first one still free.
    std::vector<const HalfEdge*> boundary;
    for (const HalfEdge* h : list->m_halfEdges)
        if (!h->m_pTwin)
            boundary.push_back(h);
    std::vector<char> used(list->m_halfEdges.size(), 0);

    std::vector<std::vector<size_t>> traced;
    for (const HalfEdge* first : boundary)
    {
        if (used[first->m_nId])
            continue;
        std::vector<size_t> loop;
        const HalfEdge* e = first;
        // Every boundary half edge has one successor and one predecessor, so
        // the chain returns to `first`. Triangles whose orientations disagree
        // could in principle send a turn round in circles: the bounds keep
        // such a list from hanging the call, which then fails.
        bool closed = false;
        for (size_t steps = 0; steps < boundary.size() && !closed; ++steps)
        {
            used[e->m_nId] = 1;
            loop.push_back(e->m_pOrigin->m_value);
            // Turn around the end vertex of e to the boundary half edge that
            // leaves it at the far side of e's fan.
            const HalfEdge* g = e->m_pNext;
            for (size_t turns = 0; g->m_pTwin; ++turns)
            {
                if (turns > list->m_halfEdges.size())
                    return false;
                g = g->m_pTwin->m_pNext;
            }
            e = g;
            closed = e == first;
        }
        if (!closed)
            return false;
        traced.push_back(std::move(loop));
    }
    loops.insert(loops.end(), std::make_move_iterator(traced.begin()), std::make_move_iterator(traced.end()));
    return true;
}

} // namespace Vy
