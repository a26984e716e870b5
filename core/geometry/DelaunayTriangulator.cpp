/*
 * Builds a Delaunay triangulation by inserting points one at a time into a large enclosing
 * triangle, then forces constraint segments into it. A point is located by descending a history of
 * replaced triangles whose leaves are the live faces; splits and flips turn leaves into inner
 * nodes, so mesh and history must change together. Points that coincide with a vertex go into a
 * duplicate map, which constraint insertion consults for both ends. Marks on half edges keep later
 * flips away from inserted constraints. Failures are thrown from deep inside and become a false
 * return in Triangulate.
 */
#include "core/geometry/DelaunayTriangulator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/geometry/PointRelations.h"
#include "core/geometry/DelaunayExtent.h"
#include "core/geometry/RobustPredicates.h"

namespace Vy::DelaunayTriangulator {

using RobustPredicates::InCircle;
using RobustPredicates::Orient2d;

namespace {

// Every run starts its generator here, so equal input gives equal output.
constexpr uint64_t kRandomSeed = 0x2545F4914F6CDD1Dull;
// Steps one constraint may take before it counts as failed.
constexpr size_t kMaxConstraintSteps = 100001;
// The snap tolerance never exceeds this share of the input's extent.
constexpr double kRelativeSnap = 1e-7;

// The result is squared and may only be compared with squared tolerances: a length of 1e-8
// corresponds to 1e-16 here.
double Dist2(const ON_2dPoint& a, const ON_2dPoint& b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return dx * dx + dy * dy;
}

const ON_2dPoint& Pos(const VertexT* v) { return v->m_value; }

// A half edge stores no end of its own; it ends where its successor starts. Replacing m_pNext
// therefore moves the end, which SplitSide uses to shorten an edge without touching its origin.
VertexT* EndOf(const HalfEdgeT* h) { return h->m_pNext->m_pOrigin; }

// The twin when it belongs to a triangle; the outer half edges of the super
// triangle have none.
HalfEdgeT* Neighbour(const HalfEdgeT* h) { return (h->m_pTwin && h->m_pTwin->m_pFace) ? h->m_pTwin : nullptr; }

// Valid once CreateNode has stored the face's current leaf in m_pUser. Splits and flips must read
// the old node before they create new ones, because creation overwrites it.
TriangleNode* NodeOf(const FaceT* face) { return static_cast<TriangleNode*>(face->m_pUser); }

// Whether P and Q lie strictly on opposite sides of the line v-o: for the
// two triangles on either side of the edge P-Q, the diagonals of their
// quadrilateral cross strictly, so the edge can be flipped.
bool CrossesStrictly(const ON_2dPoint& v, const ON_2dPoint& o, const ON_2dPoint& P, const ON_2dPoint& Q)
{
    const int oP = Orient2d(v, o, P);
    const int oQ = Orient2d(v, o, Q);
    // A zero means a corner lies on the line itself; flipping would then produce a triangle
    // without area, so it counts as no crossing.
    return oP != 0 && oQ != 0 && oP != oQ;
}

// 0 outside, 1 inside, 2 + i on corner i, 5 + i on the edge from corner i
// to corner i + 1; exact.
int ExactRelation(const ON_2dPoint corners[3], const ON_2dPoint& p)
{
    // Corners come first: a corner lies on two edge lines and would otherwise be taken for the
    // degenerate case below and reported as outside.
    for (int i = 0; i < 3; ++i)
        if (p == corners[i])
            return 2 + i;
    int onEdge = -1;
    for (int i = 0; i < 3; ++i)
    {
        // Needs counter-clockwise corners. With (0,0), (4,0), (0,4), the point (2,0) gives 0 on
        // edge 0 and positive signs elsewhere, so the answer is 5; (5,0) also gives 0 on edge 0
        // but is negative on edge 1, so it is outside.
        const int o = Orient2d(corners[i], corners[(i + 1) % 3], p);
        if (o < 0)
            return 0;
        if (o == 0)
        {
            if (onEdge >= 0)
                return 0; // only a degenerate triangle puts p on two edge lines
            onEdge = i;
        }
    }
    return onEdge >= 0 ? 5 + onEdge : 1;
}

// The exact answer wins whenever it is not "outside"; the tolerance only widens the triangle for
// points that miss it. The tolerant result is cast unchanged, so its enumerators must use the same
// numbering as ExactRelation.
int NodeRelation(const TriangleNode* node, const ON_2dPoint& p, double tolerance)
{
    const int exact = ExactRelation(node->m_corners, p);
    if (exact != 0 || tolerance <= 0.0)
        return exact;
    return static_cast<int>(GetRelationOfPointToTriangle(tolerance, p, node->m_corners));
}

} // namespace

// Walks k links along next; an index outside the vector makes at() throw std::out_of_range.
int32_t TriangleFace::GetVertex(const std::vector<TriangleHalfEdge>& halfEdges, char k) const
{
    int32_t h = m_nHalfEdge;
    for (char i = 0; i < k; ++i)
        h = halfEdges.at(static_cast<size_t>(h)).m_nNext;
    return halfEdges.at(static_cast<size_t>(h)).m_nVertex;
}

// Corners are copied, not referenced, because the face is later reused with other corners while
// the node stays in the history. Corner i is the origin of the i-th half edge counted from the
// face's recorded one, and InsertPoint relies on that match, so the face's ring must be final
// before this call.
TriangleNode* Factory::CreateNode(FaceT* face)
{
    TriangleNode* node = m_nodePool.construct();
    if (!node)
        throw std::bad_alloc();
    node->m_pFace = face;
    const HalfEdgeT* h = face->m_pHalfEdge;
    for (int i = 0; i < 3; ++i)
    {
        node->m_corners[i] = Pos(h->m_pOrigin);
        h = h->m_pNext;
    }
    face->m_pUser = node;
    return node;
}

DelaunayTriangulator::DelaunayTriangulator(TriangulatorOptions options)
    : m_bTriangleSearch(options.triangleSearch), m_pFactory(std::make_unique<Factory>()),
      m_bLoopCornerCrossing(options.loopCornerCrossing)
{
}

DelaunayTriangulator::~DelaunayTriangulator() = default;

// Takes effect with the next run: the snap tolerance that the insertion code uses is derived from
// these values when a run starts.
void DelaunayTriangulator::SetTolerance(double tol, double eps)
{
    m_dLengthTolerance = tol;
    m_dZeroThreshold = eps;
    m_dLengthTolerance2 = tol * tol;
}

void DelaunayTriangulator::DontShufflePointOrder() { m_bShuffle = false; }

// Zero means an ordinary vertex, also for a null pointer. The negative numbers also rank the three
// corners against each other in IsIllegalEdge.
int DelaunayTriangulator::GetSpecialVertexIndex(const VertexT* vertex) const
{
    for (int i = 0; i < 3; ++i)
        if (vertex && vertex == m_specialVertices[i])
            return -(i + 1);
    return 0;
}

bool DelaunayTriangulator::Reset(const std::vector<Point>& points, const std::vector<Constraint>& constraints)
{
    // Replacing the factory destroys the nodes of the previous run, so the root, the special
    // vertices and the duplicate map, which point into it, are cleared with it.
    m_pFactory = std::make_unique<Factory>();
    m_tree.m_pRoot = nullptr;
    std::fill(std::begin(m_specialVertices), std::end(m_specialVertices), nullptr);
    m_duplicates.clear();
    m_loopThrough.clear();
    m_faceMap.clear();
    m_bLoopIntersected = false;
    m_bFailedToInsertConstraint = false;
    m_points = points;
    m_constraints = constraints;
    m_nRandomState = kRandomSeed;
    // Only a starting value, the full length tolerance; SetSnapTolerance lowers it once the extent
    // of the input is known.
    m_dSnapTolerance2 = m_dLengthTolerance2;
    for (const Point& p : m_points)
        if (!std::isfinite(p.m_dX) || !std::isfinite(p.m_dY))
            return false;
    // Identifiers run from 1 to the number of constraints, with a minus sign for loops. This bound
    // lets them fit an int32_t and stay below kFixedEdgeId.
    if (m_constraints.size() >= static_cast<size_t>(std::numeric_limits<int32_t>::max() - 1))
        return false;
    return true;
}

void DelaunayTriangulator::SetSnapTolerance(double extent)
{
    // With a length tolerance of 1e-8, an extent of 1000 allows 1e-4 and the tolerance stays 1e-8,
    // stored as 1e-16; an extent of 0.01 allows only 1e-9, stored as 1e-18. A negative length
    // tolerance gives 0.
    const double snap = std::max(0.0, std::min(m_dLengthTolerance, kRelativeSnap * extent));
    m_dSnapTolerance2 = snap * snap;
}

uint64_t DelaunayTriangulator::NextRandom()
{
    // splitmix64
    uint64_t z = (m_nRandomState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A Fisher-Yates shuffle driven by NextRandom. For n of 0 or 1 no random number is drawn.
std::vector<size_t> DelaunayTriangulator::ShuffledOrder(size_t n)
{
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = i;
    for (size_t i = 1; i < n; ++i)
    {
        const uint64_t bound = static_cast<uint64_t>(i) + 1;
        // The limit is a multiple of bound, and numbers from it upwards are drawn again, since a
        // plain remainder would favour small results. For a bound of 10 the 64-bit maximum ends in
        // 5, so the limit ends in 0 and the top six values are rejected.
        const uint64_t limit = std::numeric_limits<uint64_t>::max() - std::numeric_limits<uint64_t>::max() % bound;
        uint64_t r = NextRandom();
        while (r >= limit)
            r = NextRandom();
        // The drawn position may be i itself; leaving that case out would make some orders
        // impossible.
        std::swap(order[i], order[static_cast<size_t>(r % bound)]);
    }
    return order;
}

// Closes the three half edges into a ring and makes h0 the recorded one, which decides the corner
// order of the next CreateNode. Origins, twins and marks are left alone, so the caller must have
// set h0, h1, h2 up head to tail.
void DelaunayTriangulator::SetFace(FaceT* face, HalfEdgeT* h0, HalfEdgeT* h1, HalfEdgeT* h2)
{
    face->m_pHalfEdge = h0;
    HalfEdgeT* h[3] = {h0, h1, h2};
    for (int i = 0; i < 3; ++i)
    {
        h[i]->m_pFace = face;
        h[i]->m_pNext = h[(i + 1) % 3];
        h[(i + 1) % 3]->m_pPrev = h[i];
    }
}

// b may be null, which leaves a as a border edge; a must not be.
void DelaunayTriangulator::LinkTwins(HalfEdgeT* a, HalfEdgeT* b)
{
    a->m_pTwin = b;
    if (b)
        b->m_pTwin = a;
}

bool DelaunayTriangulator::IsCounterClockwise(const ON_2dPoint& a, const ON_2dPoint& b, const ON_2dPoint& c)
{
    return Orient2d(a, b, c) > 0;
}

// Turns a leaf into an inner node. Together the children must cover the whole old triangle, or
// Locate loses the points in the gap.
void DelaunayTriangulator::AddChildren(TriangleNode* node, std::initializer_list<TriangleNode*> children)
{
    if (children.size() > 4)
        throw std::logic_error("a triangle node holds at most four children");
    // Without its face the node can no longer be returned by Locate, even though the face object
    // itself lives on under a new node.
    node->m_pFace = nullptr;
    int i = 0;
    for (TriangleNode* child : children)
        node->m_pChildren[i++] = child;
    for (; i < 4; ++i)
        node->m_pChildren[i] = nullptr;
}

// One lookup is enough: InsertPoint maps a duplicate to a vertex that is a corner of the mesh, and
// a duplicate never becomes one. Vertices past the end of the map stand for themselves.
VertexT* DelaunayTriangulator::Resolve(VertexT* vertex) const
{
    const size_t id = static_cast<size_t>(vertex->m_nId);
    if (id < m_duplicates.size() && m_duplicates[id])
        return m_duplicates[id];
    return vertex;
}

void DelaunayTriangulator::CreateInitialTriangle()
{
    double m = 0.0;
    for (const Point& p : m_points)
        m = std::max({m, std::fabs(p.m_dX), std::fabs(p.m_dY)});
    // The triangle (r,0), (0,r), (-r,-r) must hold the square from -m to m. For m = 10, r is 31:
    // the side from (-31,-31) to (31,0) passes x = 10 at y = -10.5, just below the square's corner
    // (10,-10). A factor of 3 would put that corner on the side.
    const double r = 3.1 * m;
    if (!std::isfinite(r))
        throw std::runtime_error("cannot insert point");

    Factory& factory = GetFactory();
    std::vector<ON_2dPoint> positions;
    positions.reserve(m_points.size());
    for (const Point& p : m_points)
        positions.emplace_back(p.m_dX, p.m_dY);
    factory.CreateVertices(positions);
    for (size_t i = 0; i < m_points.size(); ++i)
        factory.m_vertices[i]->m_nUser = m_points[i].m_nDatum;

    // Created after the input points, so that input point i keeps position i in the vertex list,
    // which constraint indices and the insertion order count on.
    VertexT* c0 = factory.CreateVertex(ON_2dPoint(r, 0.0));
    VertexT* c1 = factory.CreateVertex(ON_2dPoint(0.0, r));
    VertexT* c2 = factory.CreateVertex(ON_2dPoint(-r, -r));
    m_specialVertices[0] = c0;
    m_specialVertices[1] = c1;
    m_specialVertices[2] = c2;
    if (!IsCounterClockwise(Pos(c0), Pos(c1), Pos(c2)))
    {
        // Every point at the origin (or no point at all): no triangle.
        if (!m_points.empty())
            throw std::runtime_error("cannot insert point");
        return;
    }
    HalfEdgeT* h0 = factory.CreateHalfEdge(c0);
    HalfEdgeT* h1 = factory.CreateHalfEdge(c1);
    HalfEdgeT* h2 = factory.CreateHalfEdge(c2);
    FaceT* face = factory.CreateFace({h0, h1, h2});
    // The outer half edges: twins without a face, linked in a cycle of their
    // own.
    HalfEdgeT* o0 = factory.CreateHalfEdge(c1); // c1 -> c0
    HalfEdgeT* o1 = factory.CreateHalfEdge(c0); // c0 -> c2
    HalfEdgeT* o2 = factory.CreateHalfEdge(c2); // c2 -> c1
    LinkTwins(h0, o0);
    LinkTwins(h2, o1);
    LinkTwins(h1, o2);
    // o0 runs c1 to c0, o1 c0 to c2 and o2 c2 to c1, clockwise round the triangle. As they have no
    // face, Neighbour treats them as missing, which ends walks and flips at the outer sides.
    o0->m_pNext = o1;
    o1->m_pNext = o2;
    o2->m_pNext = o0;
    o0->m_pPrev = o2;
    o1->m_pPrev = o0;
    o2->m_pPrev = o1;
    c0->m_pHalfEdge = h0;
    c1->m_pHalfEdge = h1;
    c2->m_pHalfEdge = h2;
    m_tree.m_pRoot = factory.CreateNode(face);
}

// The steps depend on each other: the snap tolerance must be set before points go in, and all
// points must be in before constraints, whose ends have to be mesh vertices or known duplicates.
// The failure flags survive a false return, so the caller can ask for the cause.
bool DelaunayTriangulator::Triangulate(const std::vector<Point>& points, const std::vector<Constraint>& constraints)
{
    try
    {
        if (!Reset(points, constraints))
            return false;
        Extent2d extent;
        for (const Point& p : m_points)
            extent.Add(p.m_dX, p.m_dY);
        SetSnapTolerance(extent.Size());
        CreateInitialTriangle();

        const size_t n = m_points.size();
        std::vector<size_t> order;
        if (m_bShuffle)
            order = ShuffledOrder(n);
        else
        {
            order.resize(n);
            for (size_t i = 0; i < n; ++i)
                order[i] = i;
        }
        for (size_t index : order)
        {
            VertexT* v = GetFactory().m_vertices[index];
            // The exact descent comes first; only when it finds no leaf or the insertion is
            // refused are triangles within the snap tolerance accepted too.
            if (!InsertPoint(0.0, m_dSnapTolerance2, v, m_tree.m_pRoot) &&
                !InsertPoint(m_dSnapTolerance2, m_dSnapTolerance2, v, m_tree.m_pRoot))
                throw std::runtime_error("cannot insert point");
        }
        // Constraints without a datum go in during the first pass, those with one during the
        // second, each pass in list order.
        for (int pass = 0; pass < 2; ++pass)
            for (size_t k = 0; k < m_constraints.size(); ++k)
                if ((m_constraints[k].m_nDatum != 0) == (pass == 1))
                    InsertConstraint(k, 0);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

// Depth-first descent that returns the first matching leaf, so a point on a shared edge may be
// reported for either triangle. The stamp and the stack are members reused between calls, which
// means that even this const method cannot run on one object from two threads.
bool DelaunayTriangulator::Locate(const ON_2dPoint& p, TriangleNode* start, double tolerance,
                                  Location& location) const
{
    // A point without a finite position lies in no triangle; the exact
    // predicates could not even compare it.
    if (!start || !std::isfinite(p.x) || !std::isfinite(p.y))
        return false;
    const uint64_t stamp = ++m_nVisitStamp;
    m_searchStack.clear();
    m_searchStack.push_back(start);
    while (!m_searchStack.empty())
    {
        TriangleNode* node = m_searchStack.back();
        m_searchStack.pop_back();
        // After a flip two old nodes share the same children, so a node can be reached along
        // several paths; the stamp lets it be tested once per search.
        if (node->m_nVisit == stamp)
            continue;
        node->m_nVisit = stamp;
        const int relation = NodeRelation(node, p, tolerance);
        if (relation == 0)
            continue;
        if (!node->m_pChildren[0])
        {
            if (!node->m_pFace)
                continue;
            location.m_pNode = node;
            location.m_nRelation = relation;
            return true;
        }
        int count = 0;
        while (count < 4 && node->m_pChildren[count])
            ++count;
        // Pushed in reverse so that the first child is on top and tried first. The others stay on
        // the stack for backtracking when a branch leads to no leaf.
        for (int i = count - 1; i >= 0; --i)
            if (node->m_pChildren[i]->m_nVisit != stamp)
                m_searchStack.push_back(node->m_pChildren[i]);
    }
    return false;
}

// Tries the cheapest outcome first: merge with a corner, merge with a nearby vertex, split the
// edge the point lies on, snap onto a near edge, and last split the triangle. True also covers a
// merged point, which stays in the vertex list but gets no place in the mesh.
bool DelaunayTriangulator::InsertPoint(double locateTolerance, double snapTolerance, VertexT* vertex,
                                       TriangleNode* start)
{
    Location location;
    if (!Locate(Pos(vertex), start, locateTolerance, location))
        return false;
    FaceT* face = location.m_pNode->m_pFace;
    HalfEdgeT* h[3];
    h[0] = face->m_pHalfEdge;
    h[1] = h[0]->m_pNext;
    h[2] = h[1]->m_pNext;
    const ON_2dPoint& p = Pos(vertex);
    const int relation = location.m_nRelation;

    const auto makeDuplicate = [&](VertexT* existing) {
        const size_t id = static_cast<size_t>(vertex->m_nId);
        if (m_duplicates.size() <= id)
            m_duplicates.resize(id + 1, nullptr);
        m_duplicates[id] = existing;
        // A nonzero datum replaces that of the surviving vertex, so of several merged points the
        // last one inserted with a datum wins.
        if (vertex->m_nUser != 0)
            existing->m_nUser = vertex->m_nUser;
    };
    if (relation >= 2 && relation <= 4)
    {
        makeDuplicate(h[relation - 2]->m_pOrigin);
        return true;
    }
    // A vertex within the snap tolerance: this triangle's corners and the
    // far corners of its neighbours.
    VertexT* nearest = nullptr;
    double best = snapTolerance;
    for (int i = 0; i < 3; ++i)
    {
        VertexT* candidates[2] = {h[i]->m_pOrigin, nullptr};
        // The twin runs the other way along the edge, so the origin of its predecessor is the
        // neighbour's corner opposite this edge.
        if (const HalfEdgeT* twin = Neighbour(h[i]))
            candidates[1] = twin->m_pPrev->m_pOrigin;
        for (VertexT* c : candidates)
        {
            if (!c || GetSpecialVertexIndex(c) != 0)
                continue;
            const double d = Dist2(p, Pos(c));
            // Strictly smaller: a vertex at exactly the tolerance is not merged, and a tolerance
            // of 0 merges nothing here.
            if (d < best)
            {
                best = d;
                nearest = c;
            }
        }
    }
    if (nearest)
    {
        makeDuplicate(nearest);
        return true;
    }
    if (relation >= 5 && relation <= 7)
        return SplitEdge(h[relation - 5], vertex).m_pToVertex != nullptr;
    // A tolerant search may report a point as inside that lies slightly outside. SplitTriangle
    // would then make a clockwise triangle, so the exact test has to agree.
    if (relation != 1 || ExactRelation(location.m_pNode->m_corners, p) != 1)
        return false;
    // Near an edge: onto it when that keeps every triangle counter-clockwise.
    int nearEdge = -1;
    double bestEdge = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 3; ++i)
    {
        if (!IsPointOnLine(snapTolerance, p, Pos(h[i]->m_pOrigin), Pos(EndOf(h[i]))))
            continue;
        const ON_2dPoint& a = Pos(h[i]->m_pOrigin);
        const ON_2dPoint& b = Pos(EndOf(h[i]));
        const double ex = b.x - a.x, ey = b.y - a.y;
        const double cross = ex * (p.y - a.y) - ey * (p.x - a.x);
        // Squared distance to the edge's line. For the edge (0,0)-(4,0) and p = (1,0.5), cross is
        // 2 and d is 4 / 16 = 0.25, the square of 0.5.
        const double d = cross * cross / (ex * ex + ey * ey);
        if (d < bestEdge)
        {
            bestEdge = d;
            nearEdge = i;
        }
    }
    // A refused split changes nothing, so the point, known to be strictly inside, can still go to
    // SplitTriangle.
    if (nearEdge >= 0 && SplitEdge(h[nearEdge], vertex).m_pToVertex)
        return true;
    SplitTriangle(h[0], vertex);
    return true;
}

// v must lie strictly inside. The old face object is reused for one of the three new triangles and
// two are added; the old node is fetched first because CreateNode replaces the face's link to it.
void DelaunayTriangulator::SplitTriangle(HalfEdgeT* e0, VertexT* v)
{
    Factory& factory = GetFactory();
    FaceT* face = e0->m_pFace;
    TriangleNode* oldNode = NodeOf(face);
    HalfEdgeT* e1 = e0->m_pNext;
    HalfEdgeT* e2 = e1->m_pNext;
    VertexT* A = e0->m_pOrigin;
    VertexT* B = e1->m_pOrigin;
    VertexT* C = e2->m_pOrigin;

    HalfEdgeT* vA = factory.CreateHalfEdge(v);
    HalfEdgeT* Av = factory.CreateHalfEdge(A);
    HalfEdgeT* vB = factory.CreateHalfEdge(v);
    HalfEdgeT* Bv = factory.CreateHalfEdge(B);
    HalfEdgeT* vC = factory.CreateHalfEdge(v);
    HalfEdgeT* Cv = factory.CreateHalfEdge(C);
    LinkTwins(vA, Av);
    LinkTwins(vB, Bv);
    LinkTwins(vC, Cv);

    SetFace(face, e2, Av, vC);                      // (C, A, v)
    FaceT* f1 = factory.CreateFace({e0, Bv, vA});   // (A, B, v)
    FaceT* f2 = factory.CreateFace({e1, Cv, vB});   // (B, C, v)
    TriangleNode* n0 = factory.CreateNode(face);
    TriangleNode* n1 = factory.CreateNode(f1);
    TriangleNode* n2 = factory.CreateNode(f2);
    AddChildren(oldNode, {n0, n1, n2});

    // Only after the history is linked: a flip looks up the nodes of both faces and gives them
    // children. Each of the three old sides now faces v, as LegalizeEdge requires.
    LegalizeEdge(v, e0);
    LegalizeEdge(v, e1);
    LegalizeEdge(v, e2);
}

// The point need not lie exactly on the edge, only where every new triangle keeps a positive area.
// For P (0,0), Q (4,0), R (0,4), the point (2,0) passes, while (5,0) fails because (p, Q, R) turns
// clockwise. A null twin means a border with one side to check.
bool DelaunayTriangulator::CanSplitEdge(const HalfEdgeT* e, const ON_2dPoint& p) const
{
    if (!e->m_pFace)
        return false;
    if (e->m_pTwin && !e->m_pTwin->m_pFace)
        return false; // an outer side of the super triangle is never split
    const ON_2dPoint& P = Pos(e->m_pOrigin);
    const ON_2dPoint& Q = Pos(EndOf(e));
    const ON_2dPoint& R = Pos(e->m_pPrev->m_pOrigin);
    if (!IsCounterClockwise(P, p, R) || !IsCounterClockwise(p, Q, R))
        return false;
    if (const HalfEdgeT* t = e->m_pTwin)
    {
        const ON_2dPoint& S = Pos(t->m_pPrev->m_pOrigin);
        if (!IsCounterClockwise(Q, p, S) || !IsCounterClockwise(p, P, S))
            return false;
    }
    return true;
}

// Leaves e with a stale twin; SplitEdge links the halves across the edge once both sides are done.
DelaunayTriangulator::SideSplit DelaunayTriangulator::SplitSide(HalfEdgeT* e, VertexT* v)
{
    Factory& factory = GetFactory();
    SideSplit split;
    split.m_pOldNode = NodeOf(e->m_pFace);
    split.m_pOuter[0] = e->m_pNext; // Q -> R
    split.m_pOuter[1] = e->m_pPrev; // R -> P
    VertexT* R = split.m_pOuter[1]->m_pOrigin;
    FaceT* face = e->m_pFace;
    split.m_pSecondHalf = factory.CreateHalfEdge(v); // v -> Q
    // Both halves carry the mark, so a constraint stays whole when another one splits it. Each
    // side copies its own mark, since a constraint may be recorded on one half edge only.
    split.m_pSecondHalf->m_nMark = e->m_nMark;
    HalfEdgeT* vR = factory.CreateHalfEdge(v);
    split.m_pToVertex = factory.CreateHalfEdge(R);
    LinkTwins(vR, split.m_pToVertex);
    SetFace(face, e, vR, split.m_pOuter[1]);                                                  // (P, v, R)
    FaceT* added = factory.CreateFace({split.m_pSecondHalf, split.m_pOuter[0], split.m_pToVertex}); // (v, Q, R)
    split.m_pNodes[0] = factory.CreateNode(face);
    split.m_pNodes[1] = factory.CreateNode(added);
    return split;
}

DelaunayTriangulator::EdgeSplit DelaunayTriangulator::SplitEdge(HalfEdgeT* e, VertexT* v)
{
    if (!CanSplitEdge(e, Pos(v)))
        return {};
    HalfEdgeT* t = e->m_pTwin;
    // Must be computed before SplitSide, after which e ends at v and the old line is lost.
    const bool onLine = Orient2d(Pos(e->m_pOrigin), Pos(EndOf(e)), Pos(v)) == 0;
    const SideSplit first = SplitSide(e, v);
    if (!t)
    {
        AddChildren(first.m_pOldNode, {first.m_pNodes[0], first.m_pNodes[1]});
        LegalizeEdge(v, first.m_pOuter[0]);
        LegalizeEdge(v, first.m_pOuter[1]);
        return {first.m_pToVertex, first.m_pSecondHalf};
    }
    const SideSplit second = SplitSide(t, v);
    // Both twins run in opposite directions, so e (P to v) pairs with the second half made on the
    // far side (v to P), and t (Q to v) with the one made on the near side (v to Q).
    LinkTwins(e, second.m_pSecondHalf);
    LinkTwins(first.m_pSecondHalf, t);
    if (onLine)
    {
        AddChildren(first.m_pOldNode, {first.m_pNodes[0], first.m_pNodes[1]});
        AddChildren(second.m_pOldNode, {second.m_pNodes[0], second.m_pNodes[1]});
    }
    else
    {
        // A point snapped onto the edge from one side: the four triangles
        // together cover the two old ones, each pair alone does not.
        for (TriangleNode* old : {first.m_pOldNode, second.m_pOldNode})
            AddChildren(old, {first.m_pNodes[0], first.m_pNodes[1], second.m_pNodes[0], second.m_pNodes[1]});
    }
    for (HalfEdgeT* outer : {first.m_pOuter[0], first.m_pOuter[1], second.m_pOuter[0], second.m_pOuter[1]})
        LegalizeEdge(v, outer);
    // Still valid after the legalisation above, which flips only edges facing v and never one that
    // ends at v.
    return {first.m_pToVertex, first.m_pSecondHalf};
}

// Expects e in the triangle whose third corner is v. Marked edges and edges between two
// super-triangle corners are never illegal.
bool DelaunayTriangulator::IsIllegalEdge(const VertexT* v, const HalfEdgeT* e) const
{
    const HalfEdgeT* t = Neighbour(e);
    if (!t)
        return false;
    if (e->m_nMark != 0 || t->m_nMark != 0)
        return false;
    const VertexT* P = e->m_pOrigin;
    const VertexT* Q = EndOf(e);
    const VertexT* o = t->m_pPrev->m_pOrigin;
    const int sP = GetSpecialVertexIndex(P);
    const int sQ = GetSpecialVertexIndex(Q);
    if (sP != 0 && sQ != 0)
        return false;
    // The flip must keep both triangles counter-clockwise.
    if (!CrossesStrictly(Pos(v), Pos(o), Pos(P), Pos(Q)))
        return false;
    const int sv = GetSpecialVertexIndex(v);
    const int so = GetSpecialVertexIndex(o);
    const int special = (sP != 0) + (sQ != 0) + (sv != 0) + (so != 0);
    // With one super-triangle corner involved, an edge that ends there gives way to one between
    // ordinary vertices; if the corner is v or o instead, the edge stays.
    if (special == 1)
        return sP != 0 || sQ != 0;
    // One such corner on each diagonal: the edge is flipped when its own corner has the higher
    // rank, for example -3 on the edge against -1 opposite. With both on the v-o diagonal the left
    // side is 0 and the edge stays.
    if (special == 2)
        return std::abs(std::min(sP, sQ)) >= std::abs(std::min(sv, so));
    if (special > 2)
        return false;
    // Strictly inside only: four points on one circle leave the edge as it is, so equal choices
    // cannot flip back and forth.
    return InCircle(Pos(P), Pos(Q), Pos(v), Pos(o)) > 0;
}

// The same conditions as in IsIllegalEdge without the in-circle test, because here an edge is
// flipped to clear the way for a constraint and not to restore the Delaunay property.
bool DelaunayTriangulator::CanFlipNearestIntersectEdge(const VertexT* v, const HalfEdgeT* e) const
{
    const HalfEdgeT* t = Neighbour(e);
    if (!t || e->m_nMark != 0 || t->m_nMark != 0)
        return false;
    const VertexT* P = e->m_pOrigin;
    const VertexT* Q = EndOf(e);
    if (GetSpecialVertexIndex(P) != 0 && GetSpecialVertexIndex(Q) != 0)
        return false;
    return CrossesStrictly(Pos(v), Pos(t->m_pPrev->m_pOrigin), Pos(P), Pos(Q));
}

// Turns the shared edge into the other diagonal by reusing both half edges and faces; e and t stay
// twins and the outer edges keep theirs. With u (0,0), w (2,2), a (0,2), x (2,0), the triangles
// become (u, x, a) and (w, a, x). Nothing is checked here, so callers test the crossing first.
std::pair<HalfEdgeT*, HalfEdgeT*> DelaunayTriangulator::FlipEdge(HalfEdgeT* e)
{
    Factory& factory = GetFactory();
    HalfEdgeT* t = e->m_pTwin;
    VertexT* u = e->m_pOrigin;
    VertexT* w = t->m_pOrigin;
    HalfEdgeT* en = e->m_pNext; // w -> a
    HalfEdgeT* ep = e->m_pPrev; // a -> u
    HalfEdgeT* tn = t->m_pNext; // u -> x
    HalfEdgeT* tp = t->m_pPrev; // x -> w
    VertexT* a = ep->m_pOrigin;
    VertexT* x = tp->m_pOrigin;
    FaceT* fe = e->m_pFace;
    FaceT* ft = t->m_pFace;
    TriangleNode* ne = NodeOf(fe);
    TriangleNode* nt = NodeOf(ft);

    // e and t are about to leave u and w, so a vertex that records one of them is handed another
    // outgoing half edge; CollectFan would otherwise start at the wrong vertex.
    if (u->m_pHalfEdge == e)
        u->m_pHalfEdge = tn;
    if (w->m_pHalfEdge == t)
        w->m_pHalfEdge = en;
    e->m_pOrigin = x;
    t->m_pOrigin = a;
    SetFace(fe, tn, e, ep); // (u, x, a)
    SetFace(ft, en, t, tp); // (w, a, x)
    TriangleNode* n1 = factory.CreateNode(fe);
    TriangleNode* n2 = factory.CreateNode(ft);
    // Neither new triangle alone covers an old one, so both old nodes get both children.
    AddChildren(ne, {n1, n2});
    AddChildren(nt, {n1, n2});
    return {tn, tp};
}

void DelaunayTriangulator::LegalizeEdge(VertexT* v, HalfEdgeT* e)
{
    // Iterative: the edges still to test, the one tested next on top. A
    // Delaunay flip sequence ends on its own; the budget only guards the
    // loop (an unfinished legalisation leaves a valid, less regular mesh).
    std::vector<HalfEdgeT*> pending{e};
    size_t budget = GetFactory().m_halfEdges.size() + 64;
    while (!pending.empty())
    {
        HalfEdgeT* h = pending.back();
        pending.pop_back();
        if (!IsIllegalEdge(v, h))
            continue;
        if (budget-- == 0)
            return;
        // The two returned edges face v in their new triangles, so the same v can test them in
        // turn.
        const auto [first, second] = FlipEdge(h);
        pending.push_back(second);
        pending.push_back(first);
    }
}

// Leaves the fan empty when the vertex has no half edge or its recorded one has no face. If the
// counter-clockwise walk finds a, b, c and the clockwise one d, e, the result is c, b, a, d, e.
// Exceeding the half-edge count means that the links never close, and throws.
void DelaunayTriangulator::CollectFan(VertexT* vertex, std::vector<HalfEdgeT*>& fan) const
{
    fan.clear();
    HalfEdgeT* start = vertex->m_pHalfEdge;
    if (!start || !start->m_pFace)
        return;
    const size_t limit = GetFactory().m_halfEdges.size();
    const auto add = [&](HalfEdgeT* h) {
        fan.push_back(h);
        if (fan.size() > limit)
            throw std::runtime_error("broken half-edge fan");
    };
    // Counter-clockwise from the recorded half edge (prev, then twin) until
    // the fan closes or a border is reached; that run reversed.
    HalfEdgeT* h = start;
    bool closed = false;
    add(h);
    while (HalfEdgeT* other = Neighbour(h->m_pPrev))
    {
        if (other == start)
        {
            closed = true;
            break;
        }
        h = other;
        add(h);
    }
    std::reverse(fan.begin(), fan.end());
    if (closed)
        return;
    // On a border: clockwise from the recorded half edge as well (twin, then
    // next), so that both sides of the fan are seen.
    h = start;
    while (const HalfEdgeT* twin = Neighbour(h))
    {
        h = twin->m_pNext;
        add(h);
    }
}

// Marks one direction only, which is why the flip tests look at both twins. A negative mark
// belongs to a loop, so running any other constraint along the same half edge raises the flag too,
// and the newer identifier replaces the older.
void DelaunayTriangulator::MarkConstraintEdge(HalfEdgeT* h, int32_t id)
{
    if (h->m_nMark < 0 && h->m_nMark != id)
        m_bLoopIntersected = true;
    h->m_nMark = id;
}

// Plain constraints, with positive identifiers, are ignored. If loop constraint -1 has passed
// vertex 7 and -5 comes through it later, the flag is raised; a second pass by -1 changes nothing.
void DelaunayTriangulator::PassThrough(const VertexT* p, int32_t id)
{
    if (id >= 0)
        return;
    const size_t at = static_cast<size_t>(p->m_nId);
    if (m_loopThrough.size() <= at)
        m_loopThrough.resize(at + 1, 0);
    int32_t& through = m_loopThrough[at];
    if (through == 0)
        through = id;
    else if (through != id)
        m_bLoopIntersected = true;
}

// Walks from start to end one vertex or one flip at a time. Each move must bring the current
// vertex strictly nearer to the end, and flips at one vertex are bounded by the half-edge count,
// so the walk cannot circle for ever.
void DelaunayTriangulator::InsertConstraint(size_t k, size_t offset)
{
    const Constraint& c = m_constraints.at(k);
    // One is added so that 0 keeps meaning unmarked: constraint 0 becomes 1, or -1 when it has a
    // loop tag.
    const int32_t id = c.m_nLoopTag != 0 ? -static_cast<int32_t>(k + 1) : static_cast<int32_t>(k + 1);
    const auto& vertices = GetFactory().m_vertices;
    VertexT* end = vertices.at(c.m_nEnd + offset);
    VertexT* current = Resolve(vertices.at(c.m_nStart + offset));
    const ON_2dPoint& target = Pos(Resolve(end));
    double distance = Dist2(Pos(current), target);
    size_t flipsHere = 0;
    const auto fail = [this]() {
        m_bFailedToInsertConstraint = true;
        throw std::runtime_error("failed to insert constraint");
    };
    for (size_t step = 0; step < kMaxConstraintSteps; ++step)
    {
        VertexT* next = nullptr;
        if (InsertConstraintImpl(current, end, id, next))
            return;
        next = Resolve(next);
        if (next == current)
        {
            // A flip removed one edge crossing the rest of the segment.
            if (++flipsHere > GetFactory().m_halfEdges.size())
                fail();
            continue;
        }
        const double d = Dist2(Pos(next), target);
        // Written as a negated comparison so that a NaN distance fails as well.
        if (!(d < distance))
            fail();
        distance = d;
        flipsHere = 0;
        current = next;
    }
    fail();
}

// Tries in order: finish along an existing edge, run along an edge to a vertex on the segment,
// flip the first crossed edge, and last meet that edge at a corner or a new vertex. Every result
// except a flip marks an edge that starts at start.
bool DelaunayTriangulator::InsertConstraintImpl(VertexT* start, VertexT* end, int32_t id, VertexT*& next)
{
    start = Resolve(start);
    end = Resolve(end);
    // Both ends were merged into one vertex, or the walk has arrived: there is no edge left to
    // mark.
    if (start == end)
        return true;
    const auto fail = [this]() {
        m_bFailedToInsertConstraint = true;
        throw std::runtime_error("failed to insert constraint");
    };
    std::vector<HalfEdgeT*> fan;
    CollectFan(start, fan);
    if (fan.empty())
        fail();
    for (HalfEdgeT* g : fan)
        if (EndOf(g) == end)
        {
            MarkConstraintEdge(g, id);
            return true;
        }

    const ON_2dPoint S = Pos(start);
    const ON_2dPoint E = Pos(end);
    const double distance = Dist2(S, E);
    const auto ahead = [&](const VertexT* p) { return Dist2(Pos(p), E) < distance; };
    // A vertex on the segment, nearer to the end: exactly first, then within
    // the snap tolerance.
    for (int pass = 0; pass < 2; ++pass)
        for (HalfEdgeT* g : fan)
        {
            VertexT* p = EndOf(g);
            // Super-triangle corners are never run through, and an edge that already carries this
            // identifier is not taken again.
            if (g->m_nMark == id || !ahead(p) || GetSpecialVertexIndex(p) != 0)
                continue;
            const ON_2dPoint& P = Pos(p);
            const bool onSegment =
                pass == 0 ? Orient2d(S, E, P) == 0 && (P.x - S.x) * (E.x - S.x) + (P.y - S.y) * (E.y - S.y) > 0.0
                          : IsPointOnLine(m_dSnapTolerance2, P, S, E);
            if (onSegment)
            {
                MarkConstraintEdge(g, id);
                PassThrough(p, id);
                next = p;
                return false;
            }
        }

    // The triangle around start that the segment leaves through.
    HalfEdgeT* via = nullptr;
    HalfEdgeT* crossed = nullptr;
    for (HalfEdgeT* g : fan)
    {
        HalfEdgeT* opposite = g->m_pNext;
        // Just one triangle of the fan holds the direction of the segment. If the option is off
        // and that triangle has loop pieces on both tested sides, passing it over leaves no
        // crossed edge and the constraint fails.
        if (!m_bLoopCornerCrossing && g->m_nMark < 0 && opposite->m_nMark < 0)
            continue;
        const ON_2dPoint& A = Pos(opposite->m_pOrigin);
        const ON_2dPoint& B = Pos(EndOf(opposite));
        // The end must lie left of start-A, right of start-B and beyond A-B. With S (0,0), A
        // (2,0), B (0,2) and E (3,3) the signs are plus, minus, minus, so this triangle is the
        // one.
        if (Orient2d(S, A, E) > 0 && Orient2d(S, B, E) < 0 && Orient2d(A, B, E) < 0)
        {
            via = g;
            crossed = opposite;
            break;
        }
    }
    if (!crossed)
        fail();
    if (CanFlipNearestIntersectEdge(start, crossed))
    {
        // The new diagonal starts at start, so the next step sees the far corner in its fan and
        // may run straight to it.
        FlipEdge(crossed);
        next = start;
        return false;
    }
    // A loop side is marked on the half edge along the loop only; the
    // constraint meets the other half when it comes from the loop's right.
    if (crossed->m_nMark < 0 || (crossed->m_pTwin && crossed->m_pTwin->m_nMark < 0))
        m_bLoopIntersected = true;

    VertexT* A = crossed->m_pOrigin;
    VertexT* B = EndOf(crossed);
    const ON_2dPoint& PA = Pos(A);
    const ON_2dPoint& PB = Pos(B);
    const double gx = E.x - S.x, gy = E.y - S.y;
    const double qx = PB.x - PA.x, qy = PB.y - PA.y;
    const double g = gx * qy - gy * qx;
    // Position of the crossing along A-B, 0 at A and 1 at B. For S (0,0), E (3,3), A (2,0), B
    // (0,2), g is 12 and t is 6 / 12 = 0.5, so X is (1,1). The clamp below keeps rounding from
    // placing X outside the edge.
    double t = g != 0.0 ? ((PA.x - S.x) * gy - (PA.y - S.y) * gx) / g : 0.5;
    t = std::min(1.0, std::max(0.0, t));
    const ON_2dPoint X(PA.x + t * qx, PA.y + t * qy);

    // The edges start->A and start->B of the crossed triangle.
    HalfEdgeT* toA = via;
    // via runs from start to A; the edge to B is the twin of the side that comes back from B, and
    // it is null when that side is a border.
    HalfEdgeT* toB = Neighbour(via->m_pPrev);
    const auto snapTo = [&](HalfEdgeT* edge, VertexT* vertex) {
        MarkConstraintEdge(edge, id);
        PassThrough(vertex, id);
        next = vertex;
        return false;
    };
    if (Dist2(PA, X) < m_dSnapTolerance2 && ahead(A) && GetSpecialVertexIndex(A) == 0)
        return snapTo(toA, A);
    if (toB && Dist2(PB, X) < m_dSnapTolerance2 && ahead(B) && GetSpecialVertexIndex(B) == 0)
        return snapTo(toB, B);
    if (CanSplitEdge(crossed, X) && Dist2(X, E) < distance)
    {
        VertexT* created = GetFactory().CreateVertex(X);
        // CanSplitEdge has just accepted X, so the split is not refused. The corner opposite the
        // crossed edge is start, which makes the returned half edge the piece from start to the
        // new vertex.
        MarkConstraintEdge(SplitEdge(crossed, created).m_pToVertex, id);
        PassThrough(created, id);
        next = created;
        return false;
    }
    // The crossing is too near a corner to split there: run through the
    // nearer corner when it lies ahead.
    const bool aFirst = Dist2(PA, X) <= Dist2(PB, X);
    for (int i = 0; i < 2; ++i)
    {
        // The first turn takes the nearer corner and the second the other: with aFirst false, i =
        // 0 picks B and i = 1 picks A.
        const bool useA = (i == 0) == aFirst;
        VertexT* vertex = useA ? A : B;
        HalfEdgeT* edge = useA ? toA : toB;
        if (edge && ahead(vertex) && GetSpecialVertexIndex(vertex) == 0)
            return snapTo(edge, vertex);
    }
    fail();
    return false;
}

} // namespace Vy::DelaunayTriangulator
