/*
 * Carries datum indices through a constrained triangulation, so that a position can be answered
 * with three indices and their weights. A vertex holds its datum in m_nUser as index plus one,
 * with 0 for none. TriangulateBaseDatum builds the triangulation and fills in vertices that came
 * without a datum; it has to run before GetNearestTriangleDatumUV, which searches the same tree
 * and reads m_nUser. InterpolateFaceImple copies the base points and constraints into a
 * triangulator of its own.
 */
#include "core/geometry/DelaunayInterpolatorImple.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Vy::DelaunayTriangulator {

DelaunayInterpolatorImple::DelaunayInterpolatorImple() : DelaunayTriangulator({.loopCornerCrossing = true}) {}

DelaunayInterpolatorImple::~DelaunayInterpolatorImple() = default;

// Works in two passes over the vertex list, super-triangle corners first, then ordinary vertices
// whose m_nUser is still 0. An input point given datum 0 goes through the second pass too, so it
// must touch a constraint edge or the call throws.
void DelaunayInterpolatorImple::TriangulateBaseDatum(const std::vector<Point>& points,
                                                     const std::vector<Constraint>& constraints)
{
    if (!Triangulate(points, constraints))
        throw std::runtime_error("cannot triangulate base datum");
    Factory& factory = GetFactory();
    std::vector<HalfEdgeT*> fan;
    // Super-triangle corners: the datum of the nearest neighbour that has one.
    for (VertexT* corner : factory.m_vertices)
    {
        if (GetSpecialVertexIndex(corner) == 0)
            continue;
        CollectFan(corner, fan);
        const VertexT* nearest = nullptr;
        double best = 0.0;
        for (const HalfEdgeT* h : fan)
        {
            // The fan holds outgoing half edges, so the far end is the origin of the next one. A
            // corner filled earlier in this loop already has a datum and can pass it on to a later
            // corner.
            const VertexT* other = h->m_pNext->m_pOrigin;
            if (other->m_nUser == 0)
                continue;
            const double d = corner->m_value.DistanceTo(other->m_value);
            if (!nearest || d < best)
            {
                nearest = other;
                best = d;
            }
        }
        if (!nearest)
            throw std::runtime_error("cannot set initial triangle datum");
        corner->m_nUser = nearest->m_nUser;
    }
    // Points made on constraints: a datum interpolated along the constraint.
    const std::vector<Constraint>& copied = GetConstraints();
    for (VertexT* v : factory.m_vertices)
    {
        if (v->m_nUser != 0 || !v->m_pHalfEdge || GetSpecialVertexIndex(v) != 0)
            continue;
        CollectFan(v, fan);
        int64_t smallest = 0;
        for (const HalfEdgeT* h : fan)
        {
            // A mark is the constraint's position plus one, and its sign does not matter here: 4
            // and -4 both mean constraint 3. Taking the smallest id makes the choice at a crossing
            // independent of the order of the fan.
            const int64_t id = std::abs(static_cast<int64_t>(h->m_nMark));
            if (id != 0 && id != kFixedEdgeId && (smallest == 0 || id < smallest))
                smallest = id;
        }
        // The half edge that carries a constraint may run into v (the fan
        // holds the outgoing ones): look at the incoming ones too.
        for (const HalfEdgeT* h : fan)
        {
            const int64_t id = std::abs(static_cast<int64_t>(h->m_pPrev->m_nMark));
            if (id != 0 && id != kFixedEdgeId && (smallest == 0 || id < smallest))
                smallest = id;
        }
        if (smallest == 0)
            throw std::runtime_error("cannot find constraint edge");
        const Constraint& c = copied.at(static_cast<size_t>(smallest - 1));
        const VertexT* A = Resolve(factory.m_vertices.at(c.m_nStart));
        const VertexT* B = Resolve(factory.m_vertices.at(c.m_nEnd));
        // With a datum at one end only, or the same one at both, there is nothing to interpolate,
        // so InterpolateDatum is called only for two different datums.
        if (A->m_nUser == B->m_nUser || B->m_nUser == 0)
        {
            v->m_nUser = A->m_nUser;
            continue;
        }
        if (A->m_nUser == 0)
        {
            v->m_nUser = B->m_nUser;
            continue;
        }
        const double length = A->m_value.DistanceTo(B->m_value);
        // The fraction is measured by distance from A: with the ends 10 apart and v 2.5 from A, t
        // is 0.25. Ends at the same place would divide by zero and get 0.5 instead.
        const double t = length > 0.0 ? A->m_value.DistanceTo(v->m_value) / length : 0.5;
        v->m_nUser = IndexToAttr(InterpolateDatum(AttrToIndex(A->m_nUser), AttrToIndex(B->m_nUser), t));
    }
}

void DelaunayInterpolatorImple::GetNearestTriangleDatumUV(const ON_2dPoint& p, boost::array<size_t, 3>& indices,
                                                          ON_2dPoint& uv) const
{
    const TriangleNode* root = GetTree().m_pRoot;
    // A query without a finite position has no triangle, as a base point
    // without one has no place in the triangulation.
    if (!root || !std::isfinite(p.x) || !std::isfinite(p.y))
        throw std::runtime_error("cannot find triangle node");
    // Barycentric weights of q over (c0, c1, c2), clamped into the triangle.
    const auto weights = [](const ON_2dPoint c[3], const ON_2dPoint& q, bool& solvable) {
        // Solves q - c0 = s (c1 - c0) + t (c2 - c0) by Cramer's rule. For corners (0, 0), (4, 0),
        // (0, 4) and q = (1, 2), det is 16, s is 0.25 and t is 0.5, which leaves 0.25 for c0.
        const double ax = c[1].x - c[0].x, ay = c[1].y - c[0].y;
        const double bx = c[2].x - c[0].x, by = c[2].y - c[0].y;
        const double det = ax * by - ay * bx;
        solvable = det != 0.0;
        if (!solvable)
            return ON_2dPoint(0.0, 0.0);
        const double rx = q.x - c[0].x, ry = q.y - c[0].y;
        double s = (rx * by - ry * bx) / det;
        double t = (ax * ry - ay * rx) / det;
        // Negative weights must go before the sum is scaled: s = -1, t = 3 becomes 0 and 1,
        // whereas scaling first would give -0.5 and 1.5.
        s = std::max(s, 0.0);
        t = std::max(t, 0.0);
        if (s + t > 1.0)
        {
            const double sum = s + t;
            s /= sum;
            t /= sum;
        }
        return ON_2dPoint(s, t);
    };

    ON_2dPoint q = p;
    Location location;
    if (!Locate(q, const_cast<TriangleNode*>(root), 0.0, location))
    {
        // Outside the root triangle, q is replaced by the point its clamped weights describe. That
        // point lies on the root's border, where rounding can put it just outside, so the second
        // search needs a tolerance above zero even if the snap tolerance is 0.
        bool solvable = false;
        const ON_2dPoint st = weights(root->m_corners, q, solvable);
        const ON_2dPoint* c = root->m_corners;
        q = ON_2dPoint((1.0 - st.x - st.y) * c[0].x + st.x * c[1].x + st.y * c[2].x,
                       (1.0 - st.x - st.y) * c[0].y + st.x * c[1].y + st.y * c[2].y);
        if (!Locate(q, const_cast<TriangleNode*>(root), std::max(GetSnapTolerance2(), 1e-300), location))
            throw std::runtime_error("cannot find triangle node");
    }
    bool solvable = false;
    uv = weights(location.m_pNode->m_corners, q, solvable);
    if (!solvable)
        throw std::runtime_error("cannot convert cod to uv");
    // The weights were taken over m_corners, the indices come from walking the face's half edges.
    // They belong together only as long as m_corners keeps the order of that walk, starting at
    // m_pHalfEdge.
    const HalfEdgeT* h = location.m_pNode->m_pFace->m_pHalfEdge;
    for (size_t i = 0; i < 3; ++i, h = h->m_pNext)
        indices[i] = AttrToIndex(h->m_pOrigin->m_nUser);
}

void DelaunayInterpolatorImple::InterpolateFaceImple(const TrimmedFace2D& face,
                                                     const std::vector<std::vector<ON_2dPoint>>& polylines,
                                                     std::vector<TriangleFace>& faces,
                                                     std::vector<TriangleHalfEdge>& halfEdges,
                                                     std::vector<TriangleVertex>& vertices,
                                                     std::vector<ConstraintOutput>& constraints) const
{
    std::vector<Point> points = GetPoints();
    std::vector<Constraint> segments = GetConstraints();
    uint64_t tag = 0;
    // New chains are numbered after the highest tag in use, so that no chain shares a tag with a
    // base loop.
    for (const Constraint& c : segments)
        tag = std::max(tag, c.m_nLoopTag);
    // Appends the chain's points without a datum and joins them by segments under a tag of its
    // own. With three points starting at index 10, a closed chain gives 10-11, 11-12, 12-10; an
    // open one gives 10-11, 11-12 and then 12-11, 11-10. An open chain of one point adds no
    // segment.
    const auto addChain = [&](const std::vector<ON_2dPoint>& chain, bool closed) {
        ++tag;
        const size_t first = points.size();
        for (const ON_2dPoint& p : chain)
            points.push_back({p.x, p.y, 0});
        const size_t n = chain.size();
        const size_t count = closed ? n : (n > 0 ? n - 1 : 0);
        for (size_t i = 0; i < count; ++i)
            segments.push_back({first + i, first + (i + 1) % n, tag, 0});
        // An open chain bounds nothing: it runs there and back, so that the
        // removal of what lies right of loops stops on both of its sides.
        if (!closed)
            for (size_t i = count; i-- > 0;)
                segments.push_back({first + i + 1, first + i, tag, 0});
    };
    // Loops are taken in the direction given. As the area to their right is removed, the outer
    // loop and the inner ones must each have the face on their left.
    addChain(face.m_outerLoop, true);
    for (const auto& inner : face.m_innerLoops)
        addChain(inner, true);
    for (const auto& polyline : polylines)
        addChain(polyline, false);

    // A separate triangulator keeps the base tree and its datums intact for later queries and lets
    // this method be const.
    DelaunayTriangulator triangulator;
    if (!triangulator.Triangulate(points, segments))
        throw std::runtime_error("cannot triangulate face");
    triangulator.RetrieveTriangles(faces, halfEdges, vertices, constraints);
}

} // namespace Vy::DelaunayTriangulator
