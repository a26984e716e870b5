#include "core/geometry/PlanarFaceTriangulation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <utility>

#include "core/geometry/DelaunayTriangulator.h"
#include "core/geometry/RobustPredicates.h"
#include "platform/opennurbs/ON_Defines.h"
#include "platform/opennurbs/ON_Line.h"
#include "platform/opennurbs/ON_Plane.h"

namespace Vy {

namespace {

bool IsFinite(const ON_3dPoint& point)
{
    return std::isfinite(point.x) && std::isfinite(point.y) && std::isfinite(point.z);
}

// The plane of the face: the first triple, in order, whose third point lies
// off the line through the first two and that spans a plane. When the first
// point equals every later one, so do all later points each other, so the
// first proper line starts at the first point; once it is found and no later
// point leaves it, the face is collinear. One pass each: a face of many
// corners on one point costs linear time.
bool FitFacePlane(const std::vector<ON_3dPoint>& points, ON_Plane& plane)
{
    const size_t n = points.size();
    size_t j = 1;
    while (j < n && points[j] == points[0])
        ++j;
    if (j >= n)
        return false;
    const ON_Line line(points[0], points[j]);
    for (size_t k = j + 1; k < n; ++k) {
        if (line.DistanceTo(points[k]) <= 1e-12)
            continue;
        if (plane.CreateFromPoints(points[0], points[j], points[k]))
            return true;
    }
    return false;
}

} // namespace

bool TriangulatePlanarFace(const std::vector<ON_3dPoint>& corners, std::vector<FaceTriangle>& triangles,
                           std::vector<ON_3dPoint>& added)
{
    namespace Cdt = DelaunayTriangulator;
    const size_t n = corners.size();
    if (n < 3 || !std::all_of(corners.begin(), corners.end(), IsFinite))
        return false;
    ON_Plane plane;
    if (!FitFacePlane(corners, plane))
        return false;

    std::vector<Cdt::Point> planePoints(n);
    double twiceArea = 0.0;
    for (size_t i = 0; i < n; ++i) {
        double s = 0.0, t = 0.0;
        plane.ClosestPointTo(corners[i], &s, &t);
        planePoints[i] = {s, t, i + 1};
    }
    for (size_t i = 0; i < n; ++i) {
        const Cdt::Point& p = planePoints[i];
        const Cdt::Point& q = planePoints[(i + 1) % n];
        twiceArea += p.m_dX * q.m_dY - q.m_dX * p.m_dY;
    }
    // The triangulator keeps the left side of a loop.
    const bool reversed = !(0.5 * twiceArea > 0.0);
    if (reversed)
        std::reverse(planePoints.begin(), planePoints.end());

    std::vector<Cdt::Constraint> constraints(n);
    for (size_t i = 0; i < n; ++i)
        constraints[i] = {i, (i + 1) % n, 1, 0};
    Cdt::DelaunayTriangulator triangulator;
    if (!triangulator.Triangulate(planePoints, constraints))
        return false;
    std::vector<Cdt::TriangleFace> faces;
    std::vector<Cdt::TriangleHalfEdge> halfEdges;
    std::vector<Cdt::TriangleVertex> vertices;
    std::vector<Cdt::ConstraintOutput> loops;
    triangulator.RetrieveTriangles(faces, halfEdges, vertices, loops);

    std::vector<size_t> position(vertices.size());
    std::vector<ON_3dPoint> newPoints;
    for (size_t v = 0; v < vertices.size(); ++v) {
        const uint64_t tag = vertices[v].m_nDatum;
        if (tag >= 1 && tag <= n) {
            position[v] = static_cast<size_t>(tag - 1);
            continue;
        }
        position[v] = n + added.size() + newPoints.size();
        newPoints.push_back(plane.PointAt(vertices[v].m_point.x, vertices[v].m_point.y));
    }
    const auto at = [&](size_t halfEdge) { return position.at(static_cast<size_t>(halfEdges.at(halfEdge).m_nVertex)); };
    std::vector<FaceTriangle> made;
    made.reserve(faces.size());
    for (const Cdt::TriangleFace& face : faces) {
        const auto e0 = static_cast<size_t>(face.m_nHalfEdge);
        const auto e1 = static_cast<size_t>(halfEdges.at(e0).m_nNext);
        const auto e2 = static_cast<size_t>(halfEdges.at(e1).m_nNext);
        made.push_back(reversed ? FaceTriangle{at(e0), at(e2), at(e1)} : FaceTriangle{at(e0), at(e1), at(e2)});
    }
    triangles.insert(triangles.end(), made.begin(), made.end());
    added.insert(added.end(), newPoints.begin(), newPoints.end());
    return true;
}

namespace {

// Newell's normal of the outline with `center` as the origin: the same
// vector, with less rounding when the outline lies far from the origin.
ON_3dVector NewellNormalAbout(const std::vector<ON_3dPoint>& points, const ON_3dPoint& center)
{
    ON_3dVector normal(0, 0, 0);
    for (size_t i = 0; i < points.size(); ++i) {
        const ON_3dVector p = points[i] - center;
        const ON_3dVector q = points[(i + 1) % points.size()] - center;
        normal.x += (p.y - q.y) * (p.z + q.z);
        normal.y += (p.z - q.z) * (p.x + q.x);
        normal.z += (p.x - q.x) * (p.y + q.y);
    }
    return normal;
}

constexpr size_t kNoCorner = std::numeric_limits<size_t>::max();

// One corner of the ring that the ear clipping cuts down: its place in the
// face, its position in the face's plane, its neighbours in the ring, and
// the corners in line that the side to the next one holds (a chain linked
// through `held`).
struct EarNode
{
    size_t corner = 0;
    double u = 0.0;
    double v = 0.0;
    size_t prev = 0;
    size_t next = 0;
    size_t firstHeld = kNoCorner;
    size_t lastHeld = kNoCorner;
    size_t held = kNoCorner;   // as a corner in line: the next one on the same side
    bool inLine = false;       // taken out, held by a side
    bool cut = false;          // in a triangle
    bool queued = false;
};

// Twice the signed area of (a, b, c): positive when the three turn left.
double Turn(const EarNode& a, const EarNode& b, const EarNode& c)
{
    return (b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u);
}

// The bound on the rounding of Turn's two products and their difference,
// relative to the sum of the products' sizes (Shewchuk's first filter), and
// that bound for corners inside (-1, 1), whose products' sizes add to at
// most 8.
constexpr double kSideEpsilon = std::numeric_limits<double>::epsilon() * 0.5;
constexpr double kSideBound = (3.0 + 16.0 * kSideEpsilon) * kSideEpsilon;
constexpr double kSideBoundNearOne = 8.0 * kSideBound;

// The sign of Turn, exactly: every decision of the clipping is taken on
// these, so no two of them contradict each other whatever the rounding.
// The clipping's corners lie inside (-1, 1) (scaled by a power of two), so
// Turn rounded decides at once when it is further from 0 than its rounding
// can carry it there, as it is for almost every call. A difference of two
// coordinates is 0 only when they are equal, and then one product is 0 and
// the other, unless it underflowed, decides (corners at one place, or level
// with each other). Then Turn decides when it is beyond the
// bound for its own products (a sum so small that underflow could count is
// left out); the exact predicate takes the rest.
inline int Side(const EarNode& a, const EarNode& b, const EarNode& c)
{
    const double acu = a.u - c.u;
    const double bcv = b.v - c.v;
    const double acv = a.v - c.v;
    const double bcu = b.u - c.u;
    const double left = acu * bcv;
    const double right = acv * bcu;
    const double turn = left - right;
    if (turn > kSideBoundNearOne)
        return 1;
    if (turn < -kSideBoundNearOne)
        return -1;
    if (acu == 0.0 || bcv == 0.0) {
        // Turn is -right exactly; right is 0 only when a factor is, or when
        // it underflowed (left to the exact predicate).
        if (right != 0.0)
            return right > 0.0 ? -1 : 1;
        if (acv == 0.0 || bcu == 0.0)
            return 0;
    } else if (acv == 0.0 || bcu == 0.0) {
        if (left != 0.0)
            return left > 0.0 ? 1 : -1;
    }
    const double bound = kSideBound * (std::abs(left) + std::abs(right));
    if (bound > 1e-250) {
        if (turn > bound)
            return 1;
        if (-turn > bound)
            return -1;
    }
    return RobustPredicates::Orient2d(ON_2dPoint(a.u, a.v), ON_2dPoint(b.u, b.v), ON_2dPoint(c.u, c.v));
}

bool SamePlace(const EarNode& a, const EarNode& b)
{
    return a.u == b.u && a.v == b.v;
}

// Whether p lies on the line through a and b, exactly.
bool OnLine(const EarNode& a, const EarNode& b, const EarNode& p)
{
    return Side(a, b, p) == 0;
}

// The corners of a ring in the cells of a grid over their bounding box,
// about one corner to a cell and the cells about square: the corners that
// may lie in a triangle are those of the cells its rows cross, which for a
// long thin triangle are few.
class CornerGrid
{
public:
    // Over the corners `ids` of `nodes`.
    CornerGrid(const std::vector<EarNode>& nodes, std::vector<size_t> ids) : m_corners(std::move(ids))
    {
        double maxU = -std::numeric_limits<double>::infinity();
        double maxV = maxU;
        m_minU = m_minV = -maxU;
        for (size_t id : m_corners) {
            const EarNode& node = nodes[id];
            m_minU = std::min(m_minU, node.u);
            m_minV = std::min(m_minV, node.v);
            maxU = std::max(maxU, node.u);
            maxV = std::max(maxV, node.v);
        }
        if (!std::isfinite(maxU - m_minU) || !std::isfinite(maxV - m_minV))
            return;
        const double width = maxU - m_minU;
        const double height = maxV - m_minV;
        const double n = static_cast<double>(m_corners.size());
        const double aspect = width > 0.0 && height > 0.0 ? width / height : 1.0;
        m_columns = static_cast<size_t>(std::clamp(std::sqrt(n * aspect), 1.0, n));
        m_rows = static_cast<size_t>(std::clamp(std::sqrt(n / aspect), 1.0, n));
        m_perU = width > 0.0 ? static_cast<double>(m_columns) / width : 0.0;
        m_perV = height > 0.0 ? static_cast<double>(m_rows) / height : 0.0;
        m_first.assign(m_rows * m_columns + 1, 0);
        for (size_t id : m_corners)
            ++m_first[Cell(nodes[id].u, nodes[id].v) + 1];
        for (size_t c = 1; c < m_first.size(); ++c)
            m_first[c] += m_first[c - 1];
        std::vector<size_t> filled(m_first.begin(), m_first.end() - 1);
        std::vector<size_t> sorted(m_corners.size());
        for (size_t id : m_corners)
            sorted[filled[Cell(nodes[id].u, nodes[id].v)]++] = id;
        m_corners.swap(sorted);
    }

    size_t Size() const { return m_corners.size(); }

    bool Usable() const { return m_rows > 0; }

    // Calls `visit(node)` for the corners in the cells that triangle (a, b, c)
    // touches, row by row, until it returns true; true then. Adds the rows
    // and cells looked at to `work`.
    template <class Visit>
    bool AnyNear(const EarNode& a, const EarNode& b, const EarNode& c, const Visit& visit, size_t& work) const
    {
        const double low = std::min({a.v, b.v, c.v});
        const double high = std::max({a.v, b.v, c.v});
        const size_t lastRow = Step(high, m_minV, m_perV, m_rows);
        for (size_t row = Step(low, m_minV, m_perV, m_rows); row <= lastRow; ++row) {
            ++work;
            // The triangle's u-range over the row's band (a little wider, so
            // rounding loses no corner).
            const double margin = 1e-9 * (high - low) + 1e-300;
            const double bandLow = m_perV > 0.0 ? std::max(low, m_minV + static_cast<double>(row) / m_perV) : low;
            const double bandHigh =
                m_perV > 0.0 ? std::min(high, m_minV + static_cast<double>(row + 1) / m_perV) : high;
            double left = std::numeric_limits<double>::infinity();
            double right = -left;
            for (const auto& [p, q] : {std::pair{&a, &b}, std::pair{&b, &c}, std::pair{&c, &a}})
                SpanInBand(*p, *q, bandLow - margin, bandHigh + margin, left, right);
            if (left > right)
                continue;
            const double slack = 1e-9 * (right - left) + 1e-300;
            const size_t lastColumn = Step(right + slack, m_minU, m_perU, m_columns);
            for (size_t column = Step(left - slack, m_minU, m_perU, m_columns); column <= lastColumn; ++column) {
                ++work;
                const size_t cell = row * m_columns + column;
                for (size_t k = m_first[cell]; k < m_first[cell + 1]; ++k)
                    if (visit(m_corners[k]))
                        return true;
            }
        }
        return false;
    }

private:
    static size_t Step(double t, double origin, double per, size_t steps)
    {
        return static_cast<size_t>(std::clamp(std::floor((t - origin) * per), 0.0, static_cast<double>(steps - 1)));
    }

    size_t Cell(double u, double v) const
    {
        return Step(v, m_minV, m_perV, m_rows) * m_columns + Step(u, m_minU, m_perU, m_columns);
    }

    // Widens [left, right] by the u-values of side p-q between heights low
    // and high.
    static void SpanInBand(const EarNode& p, const EarNode& q, double low, double high, double& left, double& right)
    {
        if (std::max(p.v, q.v) < low || std::min(p.v, q.v) > high)
            return;
        double from = 0.0;
        double to = 1.0;
        if (p.v != q.v) {
            from = std::clamp((low - p.v) / (q.v - p.v), 0.0, 1.0);
            to = std::clamp((high - p.v) / (q.v - p.v), 0.0, 1.0);
        }
        for (double t : {from, to}) {
            const double u = p.u + t * (q.u - p.u);
            left = std::min(left, u);
            right = std::max(right, u);
        }
    }

    size_t m_rows = 0;
    size_t m_columns = 0;
    double m_minU = 0.0;
    double m_minV = 0.0;
    double m_perU = 0.0;
    double m_perV = 0.0;
    std::vector<size_t> m_first;     // per cell, where its corners start in m_corners
    std::vector<size_t> m_corners;
};

// Cuts a ring of corners running counter-clockwise into triangles, one ear
// at a time, the i-th as (corner before, corner cut, corner after).
//
// A corner that lies between its neighbours on the line through them (up to
// rounding: off it by no more than 1e-9 of their distance), at the start or
// once a cut has made it so, is taken out of the ring and
// held by the side that now runs over it; the triangle that takes that side
// is split there, from the corner across. So corners in line, however many,
// are corners of triangles without tests of their own and without slivers
// along their side.
//
// An ear is a corner that turns left and whose triangle with its two
// neighbours holds no other corner, not even on its sides (a corner in line
// counts, unless it lies on one of the ear's own two sides); a corner at the
// same place as one of the triangle's corners (an outline that touches
// itself there) stands in the way only when one of its sides runs into the
// triangle. Every corner is tried once, every other one first, and then
// only the two neighbours of each corner cut, whose triangles changed (in a
// simple outline no other corner's can). When none of those is an ear
// (sides that cross, or rounding), every corner is tried again (up to four
// times a face); failing that, the first corner that turns left is cut all
// the same, and with none the corners left get a fan. The work (tests, cells and corners looked at) has a budget
// in proportion to the corners times their square root; a face that spends
// it (an outline whose sides cross everywhere) gets the fan over the
// corners left, so the work stays bounded whatever the face.
class EarClipper
{
public:
    explicit EarClipper(std::vector<EarNode> nodes) : m_nodes(std::move(nodes))
    {
        const size_t n = m_nodes.size();
        for (size_t i = 0; i < n; ++i) {
            m_nodes[i].prev = (i + n - 1) % n;
            m_nodes[i].next = (i + 1) % n;
        }
        m_remaining = n;
        const double root = std::sqrt(static_cast<double>(n));
        m_budget = n * (kWorkPerCorner + static_cast<size_t>(root)) + kWorkPerFace;
    }

    // Appends the ring's n - 2 triangles as corners of the face.
    void Clip(std::vector<FaceTriangle>& triangles)
    {
        const size_t n = m_nodes.size();
        size_t anchor = 0;   // a corner still in the ring
        for (size_t i = n; i-- > 0;)
            anchor = TakeOutInLine(i, anchor);
        for (size_t start : {size_t(0), size_t(1)})
            for (size_t i = start; i < n; i += 2)
                if (!m_nodes[i].inLine)
                    Queue(i);
        bool retried = false;
        size_t retries = 0;
        while (m_remaining > 3 && m_work <= m_budget) {
            if (m_queue.empty()) {
                if (!retried && retries < kRetries) {
                    size_t node = anchor;
                    for (size_t k = 0; k < m_remaining; ++k, node = m_nodes[node].next)
                        Queue(node);
                    m_work += m_remaining;
                    retried = true;
                    ++retries;
                    continue;
                }
                const size_t left = FirstLeftTurn(anchor);
                if (left == kNoCorner)
                    break;
                anchor = Cut(left, triangles);
                retried = false;
                continue;
            }
            const size_t b = m_queue.front();
            m_queue.pop_front();
            m_nodes[b].queued = false;
            if (m_nodes[b].cut || m_nodes[b].inLine || !IsEar(b))
                continue;
            anchor = Cut(b, triangles);
            retried = false;
        }
        // The fan over the corners left (the last three, unless the budget
        // ran out).
        const size_t apex = m_nodes[anchor].prev;
        for (size_t node = anchor; node != apex;) {
            const size_t next = m_nodes[node].next;
            if (next == apex)
                break;
            Emit(apex, node, next, triangles);
            node = next;
        }
    }

private:
    static constexpr size_t kGridFrom = 64;
    static constexpr size_t kWorkPerCorner = 64;
    static constexpr size_t kWorkPerFace = size_t(1) << 20;
    static constexpr size_t kRetries = 4;

    bool InLine(size_t b) const
    {
        const EarNode& A = m_nodes[m_nodes[b].prev];
        const EarNode& B = m_nodes[b];
        const EarNode& C = m_nodes[m_nodes[b].next];
        return OnLine(A, C, B) && (B.u - A.u) * (C.u - B.u) + (B.v - A.v) * (C.v - B.v) > 0.0;
    }

    // Takes corner b out of the ring while it lies in line and more than
    // three are left, its neighbours after it as they come in line; returns
    // `anchor`, or a corner still in the ring when that one went.
    size_t TakeOutInLine(size_t b, size_t anchor)
    {
        std::vector<size_t> check{b};
        while (!check.empty() && m_remaining > 3) {
            const size_t at = check.back();
            check.pop_back();
            if (m_nodes[at].inLine || m_nodes[at].cut)
                continue;
            if (IsSpike(at)) {
                const size_t before = m_nodes[at].prev;
                anchor = DropSpike(at, anchor);
                check.insert(check.end(), {before, m_nodes[before].next});
                Queue(before);
                Queue(m_nodes[before].next);
                continue;
            }
            if (!InLine(at))
                continue;
            EarNode& B = m_nodes[at];
            EarNode& A = m_nodes[B.prev];
            // The side from A now runs over A's chain, B and B's chain.
            const size_t first = A.firstHeld != kNoCorner ? A.firstHeld : at;
            if (A.lastHeld != kNoCorner)
                m_nodes[A.lastHeld].held = at;
            B.held = B.firstHeld;
            A.firstHeld = first;
            A.lastHeld = B.lastHeld != kNoCorner ? B.lastHeld : at;
            B.firstHeld = B.lastHeld = kNoCorner;
            A.next = B.next;
            m_nodes[B.next].prev = B.prev;
            B.inLine = true;
            --m_remaining;
            if (anchor == at)
                anchor = B.next;
            for (size_t neighbour : {B.prev, B.next}) {
                check.push_back(neighbour);
                Queue(neighbour);
            }
        }
        return anchor;
    }

    // Whether corner b is the tip of a spike: the ring goes out to it and
    // back along the same line (its neighbours in line with it on one side,
    // or at one place). Such a corner bounds no area.
    bool IsSpike(size_t b) const
    {
        const EarNode& A = m_nodes[m_nodes[b].prev];
        const EarNode& B = m_nodes[b];
        const EarNode& C = m_nodes[m_nodes[b].next];
        if (SamePlace(A, C) || SamePlace(A, B) || SamePlace(B, C))
            return true;
        return OnLine(A, C, B) && (B.u - A.u) * (C.u - B.u) + (B.v - A.v) * (C.v - B.v) < 0.0;
    }

    // Takes out the tip b of a spike without a triangle (the spike covers
    // nothing), with the corners in line on its two sides; when the ring then
    // comes back to where it was (the spike ran there and back), the repeated
    // corner goes too. Returns `anchor`, or a corner still in the ring when
    // that one went.
    size_t DropSpike(size_t b, size_t anchor)
    {
        const size_t a = m_nodes[b].prev;
        const size_t c = m_nodes[b].next;
        DropHeld(a);
        DropHeld(b);
        Unlink(b);
        if (anchor == b)
            anchor = c;
        if (m_remaining > 3 && SamePlace(m_nodes[a], m_nodes[c])) {
            // The side from c now runs from a, at the same place.
            EarNode& A = m_nodes[a];
            A.firstHeld = m_nodes[c].firstHeld;
            A.lastHeld = m_nodes[c].lastHeld;
            m_nodes[c].firstHeld = m_nodes[c].lastHeld = kNoCorner;
            Unlink(c);
            if (anchor == c)
                anchor = A.next;
        }
        return anchor;
    }

    // The corners in line that the side from x holds, taken out with it.
    void DropHeld(size_t x)
    {
        for (size_t m = TakeHeld(x); m != kNoCorner; m = m_nodes[m].held) {
            m_nodes[m].cut = true;
            ++m_gridCut;
        }
    }

    // Takes corner x out of the ring, as cut (it stands in no one's way).
    void Unlink(size_t x)
    {
        EarNode& X = m_nodes[x];
        m_nodes[X.prev].next = X.next;
        m_nodes[X.next].prev = X.prev;
        X.cut = true;
        ++m_gridCut;
        --m_remaining;
    }

    void Queue(size_t node)
    {
        if (!m_nodes[node].queued) {
            m_nodes[node].queued = true;
            m_queue.push_back(node);
        }
    }

    // Cuts corner b off with its triangle, takes out the neighbours that
    // come in line, queues the others and returns a corner of the ring.
    size_t Cut(size_t b, std::vector<FaceTriangle>& triangles)
    {
        EarNode& B = m_nodes[b];
        const size_t a = B.prev;
        const size_t c = B.next;
        Emit(a, b, c, triangles);
        m_nodes[a].next = c;
        m_nodes[c].prev = a;
        B.cut = true;
        ++m_gridCut;
        --m_remaining;
        for (size_t node : {a, c})
            Queue(node);
        return TakeOutInLine(c, TakeOutInLine(a, c));
    }

    // The chain of corners in line that the ring side from x holds, taken
    // off the side.
    size_t TakeHeld(size_t x)
    {
        const size_t first = m_nodes[x].firstHeld;
        m_nodes[x].firstHeld = m_nodes[x].lastHeld = kNoCorner;
        return first;
    }

    // Appends triangle (a, b, c), whose sides a-b and b-c and, when `closes`,
    // c-a are sides of the ring: split wherever such a side holds corners in
    // line.
    void Emit(size_t a, size_t b, size_t c, std::vector<FaceTriangle>& triangles)
    {
        const bool closes = m_nodes[c].next == a;
        const size_t ab = TakeHeld(a);
        const size_t bc = TakeHeld(b);
        const size_t ca = closes ? TakeHeld(c) : kNoCorner;
        Split(a, b, c, ab, bc, ca, triangles);
    }

    // Triangle (a, b, c) whose sides hold the chains ab, bc and ca: the side
    // a-b split from c (its first piece keeps ca, its last bc), and so on.
    void Split(size_t a, size_t b, size_t c, size_t ab, size_t bc, size_t ca, std::vector<FaceTriangle>& triangles)
    {
        if (ab == kNoCorner && bc == kNoCorner && ca == kNoCorner) {
            triangles.push_back({m_nodes[a].corner, m_nodes[b].corner, m_nodes[c].corner});
            return;
        }
        if (ab == kNoCorner) {
            if (bc != kNoCorner)
                Split(b, c, a, bc, ca, kNoCorner, triangles);
            else
                Split(c, a, b, ca, kNoCorner, kNoCorner, triangles);
            return;
        }
        size_t from = a;
        for (size_t m = ab; m != kNoCorner;) {
            const size_t following = m_nodes[m].held;
            m_nodes[m].cut = true;
            ++m_gridCut;
            Split(from, m, c, kNoCorner, kNoCorner, from == a ? ca : kNoCorner, triangles);
            from = m;
            m = following;
        }
        Split(from, b, c, kNoCorner, bc, from == a ? ca : kNoCorner, triangles);
    }

    // The first corner from `node` on that turns left; none when none does.
    size_t FirstLeftTurn(size_t node)
    {
        size_t at = node;
        for (size_t k = 0; k < m_remaining; ++k, at = m_nodes[at].next) {
            ++m_work;
            if (Side(m_nodes[m_nodes[at].prev], m_nodes[at], m_nodes[m_nodes[at].next]) > 0)
                return at;
        }
        return kNoCorner;
    }

    bool IsEar(size_t b)
    {
        ++m_work;
        const EarNode& B = m_nodes[b];
        const size_t a = B.prev;
        const size_t c = B.next;
        const EarNode& A = m_nodes[a];
        const EarNode& C = m_nodes[c];
        if (Side(A, B, C) <= 0)
            return false;
        const auto inTheWay = [&](size_t p) {
            ++m_work;
            return !m_nodes[p].cut && StandsInTheWay(p, a, b, c);
        };
        const auto anyOfAll = [&] {
            for (size_t p = 0; p < m_nodes.size(); ++p)
                if (inTheWay(p))
                    return true;
            return false;
        };
        if (m_nodes.size() <= kGridFrom)
            return !anyOfAll();
        RenewGrid();
        if (m_grid->Usable())
            return !m_grid->AnyNear(A, B, C, inTheWay, m_work);
        return !anyOfAll();
    }

    // A grid over the corners not yet in a triangle, made again once half
    // of those it holds are: cells full of cut corners would be looked at
    // for nothing.
    void RenewGrid()
    {
        if (m_grid && 2 * (m_grid->Size() - m_gridCut) > m_grid->Size())
            return;
        std::vector<size_t> live;
        for (size_t i = 0; i < m_nodes.size(); ++i)
            if (!m_nodes[i].cut)
                live.push_back(i);
        m_work += m_nodes.size();
        m_grid = std::make_unique<CornerGrid>(m_nodes, std::move(live));
        m_gridCut = 0;
    }

    // Whether corner p keeps (a, b, c) from being an ear.
    bool StandsInTheWay(size_t p, size_t a, size_t b, size_t c) const
    {
        if (p == a || p == b || p == c)
            return false;
        const EarNode& P = m_nodes[p];
        const EarNode& A = m_nodes[a];
        const EarNode& B = m_nodes[b];
        const EarNode& C = m_nodes[c];
        if (SamePlace(P, A))
            return SideEnters(P, A, B, C);
        if (SamePlace(P, B))
            return SideEnters(P, B, C, A);
        if (SamePlace(P, C))
            return SideEnters(P, C, A, B);
        if (Side(A, B, P) < 0 || Side(B, C, P) < 0 || Side(C, A, P) < 0)
            return false;
        // A corner in line on one of the ear's own sides goes into its
        // triangle there.
        return !(P.inLine && (OnLine(A, B, P) || OnLine(B, C, P)));
    }

    // Whether a side of P, which lies at the triangle's corner X, runs into
    // the triangle: between the directions to Y and to Z (counter-clockwise).
    // A corner in line has no sides of its own in the ring.
    bool SideEnters(const EarNode& P, const EarNode& X, const EarNode& Y, const EarNode& Z) const
    {
        if (P.inLine)
            return false;
        // A side to the place of Y or Z runs along the triangle's side.
        for (const EarNode* Q : {&m_nodes[P.prev], &m_nodes[P.next]})
            if (!SamePlace(*Q, Y) && !SamePlace(*Q, Z) && Side(X, Y, *Q) > 0 && Side(X, *Q, Z) > 0)
                return true;
        return false;
    }

    std::vector<EarNode> m_nodes;
    std::unique_ptr<CornerGrid> m_grid;
    size_t m_gridCut = 0;   // corners of the grid cut since it was made
    std::deque<size_t> m_queue;
    size_t m_remaining = 0;
    size_t m_work = 0;
    size_t m_budget = 0;
};

// 2^-e for the exponent e of the largest coordinate of the points: a scale
// that changes no digit and brings the coordinates near 1 (at least 1/2
// and below 1 for the largest, which the clipping's turns rely on), so that
// no product of the clipping overflows or underflows, however large or small
// the face. 0 when every coordinate is 0.
double PowerOfTwoScale(const std::vector<ON_3dPoint>& points, const std::vector<size_t>& ring)
{
    double largest = 0.0;
    for (size_t i : ring)
        largest = std::max({largest, std::abs(points[i].x), std::abs(points[i].y), std::abs(points[i].z)});
    if (largest == 0.0)
        return 0.0;
    int exponent = 0;
    std::frexp(largest, &exponent);
    return std::ldexp(1.0, -exponent);
}

// The direction the face is seen along: Newell's normal of its corners about
// the middle of their box (scaled, so it neither overflows nor vanishes);
// where that is next to nothing (loops that cancel), the normal of the first
// corner triple that spans a plane. False when the corners span none.
bool FaceNormal(const std::vector<ON_3dPoint>& scaled, ON_3dVector& normal)
{
    ON_3dPoint low = scaled.front();
    ON_3dPoint high = scaled.front();
    for (const ON_3dPoint& p : scaled) {
        low = ON_3dPoint(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = ON_3dPoint(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    const double size = (high - low).Length();
    normal = NewellNormalAbout(scaled, 0.5 * (low + high));
    const double length = normal.Length();
    if (std::isfinite(length) && length > 1e-12 * size * size)
        return true;
    ON_Plane plane;
    if (!FitFacePlane(scaled, plane))
        return false;
    normal = plane.zaxis;
    return true;
}

} // namespace

bool TriangulateFaceCorners(const std::vector<ON_3dPoint>& corners, std::vector<FaceTriangle>& triangles)
{
    if (corners.size() < 3 || !std::all_of(corners.begin(), corners.end(), IsFinite))
        return false;
    // Corners that repeat the one before add no side.
    std::vector<size_t> ring;
    for (size_t i = 0; i < corners.size(); ++i)
        if (ring.empty() || !(corners[i] == corners[ring.back()]))
            ring.push_back(i);
    while (ring.size() > 1 && corners[ring.back()] == corners[ring.front()])
        ring.pop_back();
    const double scale = PowerOfTwoScale(corners, ring);
    if (ring.size() < 3 || scale == 0.0)
        return false;
    std::vector<ON_3dPoint> scaled(ring.size());
    for (size_t i = 0; i < ring.size(); ++i)
        scaled[i] = ON_3dPoint(corners[ring[i]].x * scale, corners[ring[i]].y * scale, corners[ring[i]].z * scale);
    ON_3dVector normal;
    if (!FaceNormal(scaled, normal))
        return false;

    // The face is seen along the axis its normal leans to most: its corners
    // are taken in the other two coordinates as they stand (scaled by a power
    // of two), so corners in line or at one place in space stay so in the
    // plane, and every turn is decided exactly on the face's own numbers.
    const double along[3] = {std::abs(normal.x), std::abs(normal.y), std::abs(normal.z)};
    const int axis = along[0] >= along[1] && along[0] >= along[2] ? 0 : along[1] >= along[2] ? 1 : 2;
    std::vector<EarNode> nodes(ring.size());
    double twiceArea = 0.0;
    for (size_t i = 0; i < ring.size(); ++i) {
        const ON_3dPoint& p = scaled[i];
        const double coordinates[3] = {p.x, p.y, p.z};
        nodes[i].corner = ring[i];
        nodes[i].u = coordinates[(axis + 1) % 3];
        nodes[i].v = coordinates[(axis + 2) % 3];
    }
    for (size_t i = 0; i < nodes.size(); ++i)
        twiceArea += Turn(nodes[0], nodes[i], nodes[(i + 1) % nodes.size()]);
    // The clipping takes the ring counter-clockwise: a face that runs the
    // other way in these coordinates is mirrored, so its triangles still run
    // the face's way.
    if (twiceArea < 0.0)
        for (EarNode& node : nodes)
            node.v = -node.v;
    EarClipper(std::move(nodes)).Clip(triangles);
    return true;
}

ON_3dVector NewellNormal(const std::vector<ON_3dPoint>& points)
{
    return NewellNormalAbout(points, ON_3dPoint(0, 0, 0));
}

bool IsConvexFace(const std::vector<ON_3dPoint>& faceCorners)
{
    const size_t n = faceCorners.size();
    if (n < 3 || !std::all_of(faceCorners.begin(), faceCorners.end(), IsFinite))
        return false;
    // Taken at a scale near 1 (a power of two), so no product overflows.
    std::vector<size_t> all(n);
    for (size_t i = 0; i < n; ++i)
        all[i] = i;
    const double scale = PowerOfTwoScale(faceCorners, all);
    if (scale == 0.0)
        return false;
    std::vector<ON_3dPoint> corners(n);
    for (size_t i = 0; i < n; ++i)
        corners[i] = ON_3dPoint(faceCorners[i].x * scale, faceCorners[i].y * scale, faceCorners[i].z * scale);
    ON_3dVector normal = NewellNormal(corners);
    if (!normal.Unitize())
        return false;
    // Every turn the same way; the turning angles add up to one revolution
    // (a star's add up to two or more).
    double turning = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const ON_3dVector in = corners[i] - corners[(i + n - 1) % n];
        const ON_3dVector out = corners[(i + 1) % n] - corners[i];
        const double turn = ON_DotProduct(ON_CrossProduct(in, out), normal);
        if (!(turn > 0.0))
            return false;
        turning += std::atan2(turn, ON_DotProduct(in, out));
    }
    return turning < 3.0 * ON_PI;
}

} // namespace Vy
