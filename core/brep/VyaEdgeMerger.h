#pragma once
// VyaEdgeMerger: joins duplicate edges of one body, so that neighbouring
// faces share one edge along their common boundary (the 3dm import runs it
// on every body it converts from a B-rep).
//
// Edges that connect the same two vertex objects (in either direction) form
// a group; within a group, an edge whose curve has the same geometry as an
// earlier one (VyaNurbsCurve::IsSameGeometry on polylines at the first
// tolerance, start compared with start) is merged into it: its co-edges move
// to the earlier edge, with their reverse-3D flags toggled when the two edges
// run in opposite directions. The survivor is the first in identity order;
// a merged-away edge keeps its curve and vertices, loses its co-edges and is
// released when nothing else holds it. Vertices are never merged.
//
// Lasting effects besides the merges: every edge curve that takes part gets
// a VyaNurbsCurve primitive with a polyline (GetPolylineAndUpdatePrimitive).
// Curves reversed for the comparison are turned back on every way out, also
// when a step throws (the exception then passes on). Edges without a curve,
// or whose polyline cannot be made, take part in no comparison.
//
// Holds only its two tolerances; caller's thread; the model is not locked.

#include <set>
#include <utility>

#include <boost/intrusive_ptr.hpp>

namespace Vy {

class VymBody;
class VymEdge;

class VyaEdgeMerger
{
public:
    // An edge of a group and whether it runs from the key's first vertex to
    // its second (false for every closed edge).
    using Member = std::pair<boost::intrusive_ptr<VymEdge>, bool>;
    using Group = std::set<Member>;

    // tolerance: the chordal tolerance of the curves' polylines, which is
    // also the merge distance; secondTolerance is passed on and has no effect.
    VyaEdgeMerger(double tolerance, double secondTolerance);
    virtual ~VyaEdgeMerger();

    // Merges the duplicate edges of the body's faces. A null body is ignored.
    void Execute(boost::intrusive_ptr<VymBody> body);

    // Merges within one group (see the class comment); the group shrinks by
    // the members merged away.
    static void MergeGroup(double tolerance, double secondTolerance, Group& group);

private:
    double m_dTolerance;
    double m_dSecondTolerance;
};

} // namespace Vy
