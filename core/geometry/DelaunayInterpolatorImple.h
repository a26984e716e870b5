#pragma once
// DelaunayInterpolatorImple: the base of scattered-data interpolation over a
// plane domain. A derived class supplies base points that each carry a datum
// (a value of its own, known here by its index), triangulates them with
// constraints, and then asks which base triangle holds a point, which data
// its corners carry and with which weights. Points the triangulation makes
// itself get data too: the super-triangle corners their nearest
// neighbour's, constraint crossings a datum the derived class interpolates
// along the constraint they lie on. It also triangulates a trimmed face
// together with the base points.
//
// Failures are std::runtime_error with the texts given below. One object,
// one thread.

#include <boost/array.hpp>

#include "core/geometry/ProjectedLoops.h"
#include "core/geometry/DelaunayTriangulator.h"

namespace Vy::DelaunayTriangulator {

class DelaunayInterpolatorImple : public DelaunayTriangulator
{
protected:
    DelaunayInterpolatorImple();
    ~DelaunayInterpolatorImple() override;

    // The index of a datum at fraction t of the way from datum a to datum b.
    virtual size_t InterpolateDatum(size_t a, size_t b, double t) = 0;

    // Triangulates the points (datums IndexToAttr values, or 0) and gives
    // every vertex a datum. "cannot triangulate base datum", "cannot set
    // initial triangle datum", "cannot find constraint edge".
    void TriangulateBaseDatum(const std::vector<Point>& points, const std::vector<Constraint>& constraints);

    // The datum indices of the corners of the base triangle that holds p
    // (or p clamped into the super triangle) and the weights uv of the
    // second and third corner (the first has 1 - u - v). "cannot find
    // triangle node" (also for a p that is not finite), "cannot convert cod
    // to uv".
    void GetNearestTriangleDatumUV(const ON_2dPoint& p, boost::array<size_t, 3>& indices, ON_2dPoint& uv) const;

    // The base points and constraints with the face's loops (outer, then
    // inner) and the open polylines (each segment there and back, so that a
    // polyline does not bound the region), triangulated afresh and handed
    // out. "cannot triangulate face".
    void InterpolateFaceImple(const TrimmedFace2D& face, const std::vector<std::vector<ON_2dPoint>>& polylines,
                              std::vector<TriangleFace>& faces, std::vector<TriangleHalfEdge>& halfEdges,
                              std::vector<TriangleVertex>& vertices, std::vector<ConstraintOutput>& constraints) const;

    static size_t AttrToIndex(uint64_t datum) { return static_cast<size_t>(datum - 1); }
    static uint64_t IndexToAttr(size_t index) { return static_cast<uint64_t>(index) + 1; }
};

} // namespace Vy::DelaunayTriangulator
