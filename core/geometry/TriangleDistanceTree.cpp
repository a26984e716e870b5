#include "core/geometry/TriangleDistanceTree.h"
#include "mesh/ParallelLoop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include <boost/numeric/conversion/cast.hpp>

#include "core/geometry/VyaClosestPointOnTriangle.h"
#include "core/geometry/TriangleEdgeBuckets.h"

using Vy::PointRelation;
using Vy::VyaMeshPrimitive;

namespace {

constexpr size_t kNoTriangle = std::numeric_limits<size_t>::max();
constexpr double kDegenerateNormalLength = 1e-32;

bool IsFinite(const ON_3dPoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The square of |p - q|, written out so that it compiles in place.
inline double SquaredDistance(const ON_3dPoint& p, const ON_3dPoint& q)
{
    const double dx = p.x - q.x;
    const double dy = p.y - q.y;
    const double dz = p.z - q.z;
    return dx * dx + dy * dy + dz * dz;
}

// How a triangle is measured: as a triangle, as its sides (no normal, or
// thin: see VyaClosestPointOnTriangle.h) or not at all (a corner without
// position).
enum class Measure : uint8_t {
    Triangle,
    Sides,
    Nowhere,
};

// The measure of a triangle from its unit normal as FaceNormalsAndMeasures
// makes it (zero when it has none) and its sides from the first corner.
Measure MeasureOf(const ON_3dVector& faceNormal, bool positioned, const ON_3dVector& ab, const ON_3dVector& ac)
{
    if (!faceNormal.IsZero() && !Vy::IsThinTriangle(ab, ac))
        return Measure::Triangle;
    return positioned ? Measure::Sides : Measure::Nowhere;
}

// The squared distance from p to a triangle measured as `measure` says.
inline double SquaredDistanceAs(Measure measure, const std::array<ON_3dPoint, 3>& c, const ON_3dPoint& p)
{
    switch (measure) {
    case Measure::Triangle:
        return SquaredDistance(p, Vy::ClosestPointOnTriangleWithArea(p, c[0], c[1], c[2], nullptr, nullptr));
    case Measure::Sides:
        return SquaredDistance(p, Vy::ClosestPointOnTriangleSides(p, c[0], c[1], c[2], nullptr, nullptr));
    default:
        return std::numeric_limits<double>::infinity();
    }
}

// The square of the distance between two boxes (0 when they touch or overlap).
inline double SquaredDistanceBetween(const ON_BoundingBox& a, const ON_BoundingBox& b)
{
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double gap = std::max({0.0, a.m_min[i] - b.m_max[i], b.m_min[i] - a.m_max[i]});
        sum += gap * gap;
    }
    return sum;
}

// The unit normal of each triangle (zero for a degenerate one, or one with a
// corner without position) and how it is measured into the arrays given
// (either may be null); true when any triangle is degenerate in the signed
// mode's sense.
bool FaceNormalsAndMeasures(const VyaMeshPrimitive::VertexArray& vertices,
                            const VyaMeshPrimitive::TriangleIndexArray& triangles, std::vector<ON_3dVector>* normals,
                            std::vector<uint8_t>* measures = nullptr)
{
    const int count = static_cast<int>(triangles.size());
    bool degenerate = false;
#pragma omp parallel for schedule(static) reduction(|| : degenerate) if (count >= Vy::kParallelLoopMinItems)
    for (int i = 0; i < count; ++i) {
        const auto& t = triangles[static_cast<size_t>(i)];
        const ON_3dPoint& p0 = vertices[t[0]];
        const ON_3dPoint& p1 = vertices[t[1]];
        const ON_3dPoint& p2 = vertices[t[2]];
        const ON_3dVector n = ON_CrossProduct(p1 - p0, p2 - p1);
        const double length = n.Length();
        // Length() can read a vector with a NaN component as 0, so
        // the corners are tested themselves.
        const bool positioned = IsFinite(p0) && IsFinite(p1) && IsFinite(p2);
        const bool hasNormal = positioned && length >= kDegenerateNormalLength;
        if (!hasNormal)
            degenerate = true;
        const ON_3dVector unit = hasNormal ? n / length : ON_3dVector(0.0, 0.0, 0.0);
        if (normals)
            (*normals)[static_cast<size_t>(i)] = unit;
        if (measures)
            (*measures)[static_cast<size_t>(i)] = static_cast<uint8_t>(MeasureOf(unit, positioned, p1 - p0, p2 - p0));
    }
    return degenerate;
}

// The edges of a mesh by vertex pair: every edge goes into the bucket of its
// smaller vertex as (larger vertex, direction, triangle); a closed, oriented
// mesh has exactly two per vertex pair, running opposite ways.
class EdgePairs
{
public:
    static constexpr uint64_t kDown = uint64_t(1) << 31; // runs from the larger vertex to the smaller

    EdgePairs(const VyaMeshPrimitive::TriangleIndexArray& triangles, size_t vertexCount)
        : m_parallel(triangles.size() >= static_cast<size_t>(Vy::kParallelLoopMinItems))
    {
        Vy::BucketTriangleEdges(
            triangles.data(), triangles.size(), vertexCount,
            [](size_t a, size_t b, uint32_t t, size_t& bucket, uint64_t& entry) {
                bucket = std::min(a, b);
                entry = (static_cast<uint64_t>(std::max(a, b)) << 32) | (a > b ? kDown : 0) | t;
                return true;
            },
            m_ends, m_entries);
    }

    // Calls visit(smaller, larger, down, up, repeated) for every vertex pair,
    // its entries running down and up (the last of each kind, 0 for none) on
    // all threads; true when any call returned true.
    template <class Visit>
    bool ForEach(Visit&& visit) const
    {
        bool any = false;
        const auto vertexCount = static_cast<std::ptrdiff_t>(m_ends.size());
#pragma omp parallel for schedule(dynamic, 4096) reduction(|| : any) if (m_parallel)
        for (std::ptrdiff_t v = 0; v < vertexCount; ++v) {
            const size_t end = m_ends[static_cast<size_t>(v)];
            for (size_t e = v == 0 ? 0 : m_ends[static_cast<size_t>(v) - 1]; e < end;) {
                const uint64_t larger = m_entries[e] >> 32;
                uint64_t down = 0;
                uint64_t up = 0;
                bool repeated = false;
                for (; e < end && m_entries[e] >> 32 == larger; ++e) {
                    uint64_t& kind = (m_entries[e] & kDown) ? down : up;
                    repeated = repeated || kind != 0;
                    kind = m_entries[e] | (uint64_t(1) << 63);
                }
                any = visit(static_cast<size_t>(v), static_cast<size_t>(larger), down, up, repeated) || any;
            }
        }
        return any;
    }

    // The signed mode's refusals of the pairs, in its order: a pair used twice
    // in one direction before a free edge anywhere.
    void CheckClosedAndOriented() const
    {
        if (ForEach([](size_t, size_t, uint64_t, uint64_t, bool repeated) { return repeated; }))
            throw std::runtime_error(TriangleDistanceTree::kDoubledEdgeText);
        if (ForEach([](size_t, size_t, uint64_t down, uint64_t up, bool) { return down == 0 || up == 0; }))
            throw std::runtime_error(TriangleDistanceTree::kFreeEdgeText);
    }

private:
    bool m_parallel;
    std::vector<uint32_t> m_ends;
    std::vector<uint64_t> m_entries;
};

// The checks of the constructor's first steps, common to both modes: a mesh
// with triangles, corners that name vertices, numbers that fit.
void CheckTreeMesh(const VyaMeshPrimitive& mesh)
{
    const auto triangles = mesh.GetVertexIndexArray();
    if (!triangles || triangles->empty())
        throw std::runtime_error(TriangleDistanceTree::kEmptyMeshText);
    boost::numeric_cast<int>(triangles->size());
    CheckTriangleCorners(mesh);
    // Edge keys hold 32 bits of each vertex index.
    boost::numeric_cast<uint32_t>(mesh.GetVertexArray()->size() - 1);
}

// The triangle across each edge of a closed, oriented mesh, stored at the
// edge's slot (3 t + j for the edge from corner j to corner j + 1).
std::vector<uint32_t> EdgeNeighbours(const EdgePairs& pairs, const VyaMeshPrimitive::TriangleIndexArray& triangles)
{
    std::vector<uint32_t> neighbours(3 * triangles.size(), 0);
    const auto slotOf = [&triangles](size_t t, size_t from, size_t to) {
        for (size_t j = 0; j < 2; ++j)
            if (triangles[t][j] == from && triangles[t][j + 1] == to)
                return 3 * t + j;
        return 3 * t + 2;
    };
    pairs.ForEach([&](size_t smaller, size_t larger, uint64_t down, uint64_t up, bool) {
        const auto tDown = static_cast<uint32_t>(down & (EdgePairs::kDown - 1));
        const auto tUp = static_cast<uint32_t>(up & (EdgePairs::kDown - 1));
        neighbours[slotOf(tDown, larger, smaller)] = tUp;
        neighbours[slotOf(tUp, smaller, larger)] = tDown;
        return false;
    });
    return neighbours;
}

// Per vertex: the unit normals of its triangles, each weighted by the
// triangle's angle at the vertex.
std::vector<ON_3dVector> AngleWeightedNormals(const VyaMeshPrimitive::VertexArray& vertices,
                                              const VyaMeshPrimitive::TriangleIndexArray& triangles,
                                              const std::vector<ON_3dVector>& faceNormals)
{
    std::vector<ON_3dVector> normals(vertices.size(), ON_3dVector(0.0, 0.0, 0.0));
    for (size_t i = 0; i < triangles.size(); ++i)
        for (int j = 0; j < 3; ++j) {
            const ON_3dPoint& corner = vertices[triangles[i][j]];
            const ON_3dVector u = vertices[triangles[i][(j + 1) % 3]] - corner;
            const ON_3dVector v = vertices[triangles[i][(j + 2) % 3]] - corner;
            const double angle = std::atan2(ON_CrossProduct(u, v).Length(), u * v);
            normals[triangles[i][j]] += angle * faceNormals[i];
        }
    return normals;
}

} // namespace

TriangleDistanceTree::TriangleDistanceTree(boost::intrusive_ptr<const VyaMeshPrimitive> mesh, DistanceMode mode)
    : m_mesh(std::move(mesh)), m_mode(mode)
{
    if (!m_mesh)
        throw std::invalid_argument("distance tree without a mesh");
    if (mode != DistanceMode::Signed && mode != DistanceMode::Unsigned)
        throw std::invalid_argument("invalid distance mode");
    CheckTreeMesh(*m_mesh);
    m_vertices = m_mesh->GetVertexArray();
    m_triangles = m_mesh->GetVertexIndexArray();
    const auto& vertices = *m_vertices;
    const auto& triangles = *m_triangles;

    // Face normals and areas. A degenerate triangle keeps the zero normal: an
    // error in signed mode, a segment or point in unsigned mode. A corner
    // that is not finite leaves no normal either: such a triangle counts as
    // degenerate, so its edges cannot give a signed mode wrong sides.
    // The unsigned mode keeps only how each triangle is measured: a byte
    // where the normal and the area took 32 (a scan of millions of triangles
    // is measured at low resolutions, where the tree is the job's peak).
    m_measures.resize(triangles.size());
    const bool isSigned = mode == DistanceMode::Signed;
    if (isSigned)
        m_faceNormals.resize(triangles.size());
    const bool degenerate =
        FaceNormalsAndMeasures(vertices, triangles, isSigned ? &m_faceNormals : nullptr, &m_measures);

    if (isSigned) {
        if (degenerate)
            throw std::runtime_error(TriangleDistanceTree::kDegenerateTriangleText);
        const EdgePairs pairs(triangles, vertices.size());
        pairs.CheckClosedAndOriented();
        m_edgeNeighbours = EdgeNeighbours(pairs, triangles);
        m_vertexNormals = AngleWeightedNormals(vertices, triangles, m_faceNormals);
    }

    m_octree = std::make_shared<const CompactTriangleOctree>(m_mesh, 0.001);
}

void TriangleDistanceTree::CheckSignedMesh(const VyaMeshPrimitive& mesh)
{
    CheckTreeMesh(mesh);
    const auto& vertices = *mesh.GetVertexArray();
    const auto triangleArray = mesh.GetVertexIndexArray(); // made on each call for a B-rep body's mesh
    const auto& triangles = *triangleArray;
    if (FaceNormalsAndMeasures(vertices, triangles, nullptr))
        throw std::runtime_error(TriangleDistanceTree::kDegenerateTriangleText);
    EdgePairs(triangles, vertices.size()).CheckClosedAndOriented();
}

double TriangleDistanceTree::SquaredDistanceToTriangle(const ON_3dPoint& p, const ON_3dPoint& a, const ON_3dPoint& b,
                                                       const ON_3dPoint& c)
{
    return SquaredDistance(p, Vy::VyaClosestPointOnTriangle(p, a, b, c, nullptr, nullptr));
}

double TriangleDistanceTree::TriangleSquaredDistance(size_t triangle, const ON_3dPoint& point) const
{
    const std::array<ON_3dPoint, 3> c = m_octree->GetCorners(triangle);
    return SquaredDistanceAs(static_cast<Measure>(m_measures[triangle]), c, point);
}

void TriangleDistanceTree::OrderCandidatesFrom(const ON_3dPoint& point, std::vector<unsigned>& candidates,
                                               std::vector<double>* boxDistances) const
{
    thread_local std::vector<std::pair<double, unsigned>> keyed;
    keyed.clear();
    keyed.reserve(candidates.size());
    for (unsigned e : candidates)
        keyed.emplace_back(SquaredDistanceTo(m_octree->GetElement(e).GetBoundingBox(), point), e);
    std::sort(keyed.begin(), keyed.end());
    for (std::size_t i = 0; i < keyed.size(); ++i)
        candidates[i] = keyed[i].second;
    if (boxDistances) {
        boxDistances->resize(keyed.size());
        for (std::size_t i = 0; i < keyed.size(); ++i)
            (*boxDistances)[i] = std::sqrt(keyed[i].first);
    }
}

void TriangleDistanceTree::UnsignedDistancesAmong(std::span<const CandidateQuery> queries,
                                                  const std::vector<unsigned>& candidates,
                                                  const std::vector<double>* boxDistances,
                                                  std::span<double> distances, double within) const
{
    if (distances.size() != queries.size() || (boxDistances && boxDistances->size() != candidates.size()))
        throw std::invalid_argument("distances for other queries or candidates");
    // A candidate's box lies at least boxDistance - offset from a point. The
    // bound is relaxed by a relative 1e-9 (far more than the rounding of the
    // roots and differences) before it ends a search, so a box that rounding
    // puts just beyond the best is still tested as the full search would
    // test it.
    constexpr double kSlack = 1e-9;
    struct Search
    {
        double best2 = std::numeric_limits<double>::max();
        double best = std::numeric_limits<double>::max();
        bool found = false;
    };
    // Every point sees the candidates in their order and makes the tests it
    // would make alone; each candidate is read once for all of them, and a
    // point whose search has ended leaves the list of those still searching.
    thread_local std::vector<Search> searchList;
    thread_local std::vector<std::size_t> searchingList;
    // With a bound, every search starts from it (a little beyond, so that a
    // triangle at the very bound is still measured) as from a triangle found.
    const bool bounded = within < std::numeric_limits<double>::infinity();
    Search start;
    if (bounded) {
        start.best = within * (1.0 + kSlack);
        start.best2 = start.best * start.best;
    }
    searchList.assign(queries.size(), start);
    searchingList.resize(queries.size());
    Search* const searches = searchList.data();
    std::size_t* const searching = searchingList.data();
    std::size_t stillSearching = queries.size();
    for (std::size_t j = 0; j < stillSearching; ++j)
        searching[j] = j;
    for (std::size_t i = 0; i < candidates.size() && stillSearching > 0; ++i) {
        const auto& element = m_octree->GetElement(candidates[i]);
        const ON_BoundingBox box = element.GetBoundingBox();
        // SquaredDistanceTo(box, point) without branches (a point's side of
        // each face is hard to foresee): the same sum of the same squares,
        // except that an axis with a NaN bound adds 0 where it may add the
        // gap to the other bound. Such a box is only a triangle's with a
        // corner without position, which is measured nowhere: testing it
        // more often changes no distance.
        const auto boxDistance2 = [&box](const ON_3dPoint& p) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) {
                const double d = std::max(0.0, std::max(box.m_min[k] - p[k], p[k] - box.m_max[k]));
                sum += d * d;
            }
            return sum;
        };
        const size_t triangle = element.GetTriangleIndex();
        // The corners are read when a point first needs them: most
        // candidates of a block are passed over by their boxes alone.
        std::array<ON_3dPoint, 3> corners;
        Measure measure = Measure::Nowhere;
        bool cornersRead = false;
        const double boxDistance = boxDistances ? (*boxDistances)[i] : 0.0;
        for (std::size_t n = 0; n < stillSearching;) {
            const std::size_t j = searching[n];
            Search& search = searches[j];
            const CandidateQuery& query = queries[j];
            if (boxDistances && (search.found || bounded) &&
                (boxDistance - query.offset) * (1.0 - kSlack) > search.best * (1.0 + kSlack)) {
                searching[n] = searching[--stillSearching];
                continue;
            }
            if (search.best2 > boxDistance2(query.point)) {
                if (!cornersRead) {
                    corners = m_octree->GetCorners(triangle);
                    measure = static_cast<Measure>(m_measures[triangle]);
                    cornersRead = true;
                }
                const double c2 = SquaredDistanceAs(measure, corners, query.point);
                if (c2 < search.best2) {
                    search.best2 = c2;
                    search.best = std::sqrt(c2);
                    search.found = true;
                }
            }
            ++n;
        }
    }
    for (std::size_t j = 0; j < queries.size(); ++j) {
        if (!searches[j].found && !bounded)
            throw std::invalid_argument("invalid point");
        distances[j] = searches[j].found ? std::sqrt(searches[j].best2) : std::numeric_limits<double>::infinity();
    }
}

void TriangleDistanceTree::SearchNode(const LooseOctreeNode& node, const ON_3dPoint& point, size_t& bestIndex,
                                      double& best2) const
{
    if (best2 == 0.0)
        return;
    // Children whose box holds the point are searched at once; the others
    // after the node's own elements, nearest box first.
    std::array<std::pair<double, int>, 8> pending;
    int pendingCount = 0;
    for (int k = 0; k < 8; ++k) {
        const LooseOctreeNode* child = node.m_children[k];
        if (!child)
            continue;
        const double d2 = SquaredDistanceTo(child->m_box, point);
        if (d2 == 0.0)
            SearchNode(*child, point, bestIndex, best2);
        else if (d2 < best2)
            pending[static_cast<size_t>(pendingCount++)] = {d2, k};
    }
    for (unsigned e : node.m_elements) {
        const auto& element = m_octree->GetElement(e);
        if (best2 > SquaredDistanceTo(element.GetBoundingBox(), point)) {
            const double c2 = TriangleSquaredDistance(element.GetTriangleIndex(), point);
            if (c2 < best2) {
                best2 = c2;
                bestIndex = element.GetTriangleIndex();
            }
        }
    }
    // Equal box distances keep the octant order, so the search is the same
    // on every run.
    for (int n = 1; n < pendingCount; ++n)
        for (int m = n; m > 0 && pending[static_cast<size_t>(m)] < pending[static_cast<size_t>(m - 1)]; --m)
            std::swap(pending[static_cast<size_t>(m)], pending[static_cast<size_t>(m - 1)]);
    for (int n = 0; n < pendingCount; ++n) {
        if (!(pending[static_cast<size_t>(n)].first < best2))
            break;
        SearchNode(*node.m_children[static_cast<size_t>(pending[static_cast<size_t>(n)].second)], point, bestIndex,
                   best2);
    }
}

void TriangleDistanceTree::CollectNode(const LooseOctreeNode& node, const ON_BoundingBox& box, double reach2,
                                       std::vector<unsigned>& triangles) const
{
    for (unsigned e : node.m_elements)
        if (SquaredDistanceBetween(m_octree->GetElement(e).GetBoundingBox(), box) <= reach2)
            triangles.push_back(e);
    for (const LooseOctreeNode* child : node.m_children)
        if (child && SquaredDistanceBetween(child->m_box, box) <= reach2)
            CollectNode(*child, box, reach2, triangles);
}

void TriangleDistanceTree::CollectCandidates(const ON_BoundingBox& box, double reach,
                                             std::vector<unsigned>& triangles) const
{
    if (!m_octree || !m_octree->GetRoot())
        throw std::runtime_error("Tree is empty");
    // Widened against rounding in the caller's sum and in the squares below:
    // a triangle at exactly the reach is kept.
    const double limit = reach * (1.0 + 1e-9) + std::numeric_limits<double>::min();
    const double limit2 = limit * limit;
    if (SquaredDistanceBetween(m_octree->GetRoot()->m_box, box) <= limit2)
        CollectNode(*m_octree->GetRoot(), box, limit2, triangles);
}

size_t TriangleDistanceTree::SearchNearestTriangle(const ON_3dPoint& point, double limit2, double& best2) const
{
    best2 = limit2;
    size_t bestIndex = kNoTriangle;
    SearchNode(*m_octree->GetRoot(), point, bestIndex, best2);
    return bestIndex;
}

double TriangleDistanceTree::Distance(const ON_3dPoint& point) const
{
    return Distance(point, std::numeric_limits<double>::infinity());
}

double TriangleDistanceTree::Distance(const ON_3dPoint& point, double upperBound) const
{
    if (!m_octree || !m_octree->GetRoot())
        throw std::runtime_error("Tree is empty");
    if (!std::isfinite(point.x) || !std::isfinite(point.y) || !std::isfinite(point.z))
        throw std::invalid_argument("invalid point");
    // A search bounded by the hint finds the same triangle as a full one
    // whenever that triangle is nearer than the bound: only boxes and
    // triangles at or beyond it are skipped, which could never win. The
    // hint is widened by a relative 1e-9 against rounding in its sum.
    double d2 = 0.0;
    size_t t = kNoTriangle;
    if (upperBound >= 0.0 && std::isfinite(upperBound)) {
        const double limit = upperBound * (1.0 + 1e-9) + std::numeric_limits<double>::min();
        t = SearchNearestTriangle(point, limit * limit, d2);
    }
    if (t == kNoTriangle)
        t = SearchNearestTriangle(point, std::numeric_limits<double>::max(), d2);
    if (t == kNoTriangle)
        throw std::invalid_argument("invalid point");
    return SignedResult(point, t, d2);
}

double TriangleDistanceTree::SignedResult(const ON_3dPoint& point, size_t t, double distance2) const
{
    const double d = std::sqrt(distance2);
    if (m_mode == DistanceMode::Unsigned)
        return d;

    // The side is that of the offset from the closest point along the
    // closest feature's normal: the face's, at an edge the sum of both
    // faces', at a corner its faces' weighted by their angles there. These
    // tell the side of every point whose closest point lies on the feature;
    // and where two triangles are equally near to rounding (a point whose
    // foot lies on one beside the edge it shares with the other), the
    // feature the search kept lies as near as that and its offset points
    // the same way, so either gives the point's side.
    const VyaMeshPrimitive::TriangleIndex& corners = (*m_triangles)[t];
    const std::array<ON_3dPoint, 3> c = m_octree->GetCorners(t);
    PointRelation region = PointRelation::Outside;
    const ON_3dPoint q = Vy::VyaClosestPointOnTriangle(point, c[0], c[1], c[2], &region, nullptr);
    ON_3dVector normal;
    switch (region) {
    case PointRelation::Inside:
        normal = m_faceNormals[t];
        break;
    case PointRelation::OnVertex0:
    case PointRelation::OnVertex1:
    case PointRelation::OnVertex2:
        normal = m_vertexNormals[corners[static_cast<int>(region) - static_cast<int>(PointRelation::OnVertex0)]];
        break;
    case PointRelation::OnEdge01:
    case PointRelation::OnEdge12:
    case PointRelation::OnEdge20: {
        const auto slot = static_cast<size_t>(static_cast<int>(region) - static_cast<int>(PointRelation::OnEdge01));
        normal = m_faceNormals[t] + m_faceNormals[m_edgeNeighbours[3 * t + slot]];
        break;
    }
    default:
        throw std::runtime_error("invalid triangle pos");
    }
    const bool front = (point - q) * normal > 0.0;
    return front ? -d : d;
}
