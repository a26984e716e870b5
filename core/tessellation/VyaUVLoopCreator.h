#pragma once
// VyaUVLoopCreator: rebuilds the co-edges of one B-rep loop from the 3-D
// edges it runs through, with UV trim curves on the face's base NURBS
// surface.
//
// The edges' polylines are chained into one closed loop of 3-D points,
// mapped onto the surface (VyaUVPolylineLoopCreator) and cut back into one
// co-edge per edge, each with a VyaNurbsUVCurve that records the edge
// parameter of every UV point. Where the mapping splits a vertex at a pole
// into two UV points, a degenerate co-edge without an edge runs between
// them. The directional entry keeps the loop's co-edge directions; the
// non-directional one works them out from the shared vertices, tries closed
// edges both ways and accepts the first choice whose UV area has the sign
// asked for (counter-clockwise for an outer loop, clockwise for an inner
// one), retrying once with the edges in reverse order.
//
// Each call either replaces all co-edges of the loop or leaves the loop as
// it was. New co-edges and UV curves belong to the first edge's model.
// Caller's thread; exceptions of the curve classes pass through.

#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

class ON_NurbsSurface;

namespace Vy {

class VyaUVPolylineLoopCreator;
class VymEdge;
class VymLoop;
class VymTEdge;

class VyaUVLoopCreator
{
public:
    VyaUVLoopCreator(double tolerance, std::shared_ptr<ON_NurbsSurface> surface, double secondTolerance);
    virtual ~VyaUVLoopCreator();
    VyaUVLoopCreator(const VyaUVLoopCreator&) = delete;
    VyaUVLoopCreator& operator=(const VyaUVLoopCreator&) = delete;

    bool ExecuteForDirectionalLoop(boost::intrusive_ptr<VymLoop> loop) const;
    bool ExecuteForNonDirectionalLoop(boost::intrusive_ptr<VymLoop> loop, bool outer) const;

private:
    using EdgeList = std::vector<boost::intrusive_ptr<VymEdge>>;
    using TEdgeList = std::vector<boost::intrusive_ptr<VymTEdge>>;

    bool CreateTEdgeLoop(const EdgeList& edges, const std::vector<bool>& reversed, TEdgeList* out) const;
    void ResetTEdge(boost::intrusive_ptr<VymLoop> loop, const TEdgeList& tedges) const;
    // The signed area (counter-clockwise positive) of the chain of the
    // co-edges' UV polylines. std::runtime_error "primitive not found" for a
    // co-edge whose UV curve is not a VyaNurbsUVCurve.
    double CalcUVLoopArea(const TEdgeList& tedges) const;

    double m_dTolerance;
    double m_dSecondTolerance;
    std::shared_ptr<ON_NurbsSurface> m_pSurface;
    std::unique_ptr<VyaUVPolylineLoopCreator> m_pPolylineCreator;
};

} // namespace Vy
