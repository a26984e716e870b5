#pragma once
// Trim loops of a B-rep face as closed polylines in the parameter (UV) plane
// of the face's NURBS surface, one polyline per co-edge, whose points become
// free vertices of the tessellation's vertex factory and, joined up, the
// loop constraints of the face's triangulation.
//
// The working tolerance starts from the distance tolerance and is bounded by
// the loop's own size (its longest edge chord) and by its distance to the
// neighbouring loops, but never below 1e-4. UV distances are scaled by the
// surface's size per parameter unit, so the tolerance means a model length.
// A polygon that encloses no area is retried with half the tolerance, at
// most ten times.
//
// Needs the factory built on the same NURBS surface and the surface's tree
// refined with it (CreateSurfaceTree). Caller's thread; nothing throws but
// std::bad_alloc.

#include <vector>

class ON_NurbsSurface;

namespace Vy {

class VymFace;
class VymLoop;
class VymTEdge;

namespace Tessellator {
class Factory;
class Vertex;
} // namespace Tessellator

// The free vertices along one co-edge in loop order, without the co-edge's
// last point (the next co-edge's first).
struct TEdgePolyline
{
    VymTEdge* m_pTEdge = nullptr;
    std::vector<Tessellator::Vertex*> m_vertices;
};

struct LoopPolylines
{
    VymLoop* m_pLoop = nullptr;
    std::vector<TEdgePolyline> m_polylines;
};

// Fills `record` for `loop` of `face` (tolerance: the distance tolerance;
// depth: 0, raised by the zero-area retries). False, record untouched, when
// the loop gives no polyline, the surface's size or domain is unusable, or
// ten retries left the polygon without area.
bool CreateLoopPolylines(int depth, double tolerance, const VymFace& face, const VymLoop& loop,
                         const ON_NurbsSurface& surface, Tessellator::Factory& factory, LoopPolylines& record);

} // namespace Vy
