/*
 * Shrinks triangle meshes by edge collapses, each merging the end w of an edge into its start v at
 * a place fitted to the surrounding planes. RunReduction joins the input into one half-edge Mesh
 * with AddMesh, pairs opposite half-edges with LinkTwins, then hands over to a sampling driver or
 * a heap driver. Both drivers price edges with CalcCollapseCost, which writes nothing shared and
 * so can run in parallel, then call RecordCollapse and Collapse in that order, because Collapse
 * erases the vertex numbers the record needs. Half-edges and vertices keep their indices
 * throughout; removed half-edges get vertex -1.
 */
#include "volume/simplify/SimplifyReduction.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include <omp.h>

#include "core/base/StringUtil.h"
#include "ui/CancelException.h"
#include "ui/ProgressStatusBase.h"
#include "volume/simplify/SimplifyStrings.h"

namespace VyDicom::Simplify {

namespace {

// The merged vertex has degreeV + degreeW - 4 triangles, so sums from 7 to 17 leave it with 3 to
// 13.
constexpr int kMinDegreeSum = 7;
constexpr int kMaxDegreeSum = 17;
// The ends of an interior edge share the third corners of its two triangles. One more shared
// neighbour would leave two separate edges between the same two vertices after the merge.
constexpr int kMaxCommonNeighbours = 2;
// A third corner loses one triangle in the collapse, so a degree of 4 before leaves 3 after.
constexpr int kMinOppositeDegree = 4;
// Makes an equilateral triangle score about 1: with side 1 the cross product has length 0.866 and
// the squared sides add up to 3, and 3.4641 * 0.866 / 3 = 1.0.
constexpr float kQualityScale = 3.4641f;
constexpr float kMinQuality = 1.1e-6f;
constexpr double kSingularRatio = 1e-7;
// Below this many candidates a thread team costs more than the loop: the
// re-costing after one collapse is a few dozen edges.
constexpr size_t kMinParallelItems = 1024;
constexpr int32_t kMaxIndex = std::numeric_limits<int32_t>::max();

Point3f Sub(const Point3f& a, const Point3f& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Point3f Cross(const Point3f& a, const Point3f& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float Dot(const Point3f& a, const Point3f& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float Norm(const Point3f& a) { return std::sqrt(Dot(a, a)); }

void SetStatusText(VyUI::ProgressStatusBase* status, UINT id)
{
    if (status) {
        status->SetStatusText(Vy::LoadResourceString(id));
    }
}

// The minimal standard generator (16807, 2^31 - 1, Schrage) with its state
// masked between steps, seeded with 1: equal input gives equal output.
class MinimalStandardRandom
{
public:
    // Returns a value from 0 up to but not including 1. Splitting the state by kQ keeps the
    // product within 32 bits. The first call turns state 1 into 123459877, so k = 966 with
    // remainder 31159, the new state is 520949737 and the result about 0.2426.
    double Next()
    {
        constexpr int32_t kA = 16807, kM = 2147483647, kQ = 127773, kR = 2836, kMask = 123459876;
        m_state ^= kMask;
        const int32_t k = m_state / kQ;
        m_state = kA * (m_state - k * kQ) - kR * k;
        if (m_state < 0) {
            m_state += kM;
        }
        const double r = m_state * 4.656612875245797e-10;
        m_state ^= kMask;
        return r;
    }

private:
    int32_t m_state = 1;
};

// A 1-based binary min-heap of half-edge keys over an external cost list,
// with the position of every key kept for updates. The tie rules decide the
// order of equal costs: a risen entry goes above equal parents, sinking
// prefers the left child and stops on an equal child.
class KeyHeap
{
public:
    // Keeps a reference to the caller's costs, so the list must outlive the heap. After changing
    // the cost of a contained key the caller must restore the order with Raise, Sink or Remove.
    // The reserve counts on one key per pair of half-edges.
    KeyHeap(const std::vector<float>& cost, size_t halfEdges)
        : m_cost(cost), m_position(halfEdges, -1)
    {
        m_heap.reserve(halfEdges / 2 + 1);
        m_heap.push_back(-1); // slot 0 unused
    }

    bool Empty() const { return m_heap.size() == 1; }
    bool Contains(int32_t key) const { return m_position[key] >= 0; }
    bool IsTop(int32_t key) const { return m_position[key] == 1; }
    // The key must be in the heap and not at the top: the top's parent is slot 0, whose -1 is no
    // index into the costs.
    float ParentCost(int32_t key) const { return m_cost[m_heap[m_position[key] / 2]]; }

    void Insert(int32_t key)
    {
        m_heap.push_back(key);
        m_position[key] = static_cast<int32_t>(m_heap.size() - 1);
        Raise(key);
    }
    void Raise(int32_t key)
    {
        int32_t i = m_position[key];
        // Moving past equal parents matters for Remove too: a key set to -1 reaches slot 1 even if
        // another entry on its way already costs -1.
        while (i > 1 && m_cost[m_heap[i / 2]] >= m_cost[m_heap[i]]) {
            Swap(i, i / 2);
            i /= 2;
        }
    }
    void Sink(int32_t key)
    {
        int32_t i = m_position[key];
        const int32_t size = static_cast<int32_t>(m_heap.size() - 1);
        for (;;) {
            int32_t child = 2 * i;
            if (child > size) {
                break;
            }
            if (child + 1 <= size && m_cost[m_heap[child]] > m_cost[m_heap[child + 1]]) {
                ++child;
            }
            if (m_cost[m_heap[child]] >= m_cost[m_heap[i]]) {
                break;
            }
            Swap(i, child);
            i = child;
        }
    }
    int32_t PopTop()
    {
        const int32_t top = m_heap[1];
        m_position[top] = -1;
        const int32_t last = m_heap.back();
        m_heap.pop_back();
        // When the top was the sole entry, nothing is left to move into slot 1.
        if (last != top) {
            m_heap[1] = last;
            m_position[last] = 1;
            Sink(last);
        }
        return top;
    }
    // Sets the key's cost to -1, so that it rises to the top, and pops it.
    void Remove(int32_t key, std::vector<float>& cost)
    {
        // Accepted costs are 0 or more, so -1 goes to the top. The entry in the caller's list is
        // overwritten, and a caller that still needs the value must write it back.
        cost[key] = -1.0f;
        Raise(key);
        PopTop();
    }

private:
    void Swap(int32_t i, int32_t j)
    {
        std::swap(m_heap[i], m_heap[j]);
        m_position[m_heap[i]] = i;
        m_position[m_heap[j]] = j;
    }

    const std::vector<float>& m_cost;
    std::vector<int32_t> m_position;
    std::vector<int32_t> m_heap;
};

} // namespace

// Finds the point with the least quadric error by solving the symmetric 3x3 system q[0..5] * p =
// q[6..8]. On entry p must hold a fallback, which stays when the planes do not fix a point, as on
// a flat patch where the determinant is 0. Equal weights on the planes x=1, y=2 and z=3 give the
// point (1, 2, 3).
void SolveOptimalPosition(const Quadric& q, Point3f& p)
{
    const double det = 2.0 * q[1] * q[4] * q[2] + q[5] * q[0] * q[3] - q[2] * q[2] * q[3] - q[1] * q[1] * q[5] -
                       q[4] * q[4] * q[0];
    // `!(x >= t)` also keeps the midpoint when the ratio is NaN.
    if (!(det / std::abs(q[0] + q[3] + q[5]) >= kSingularRatio)) {
        return;
    }
    // The matrix is symmetric, so six cofactors make up its whole adjugate; dividing by the
    // determinant gives the inverse.
    const double a00 = q[3] * q[5] - q[4] * q[4];
    const double a01 = q[2] * q[4] - q[1] * q[5];
    const double a02 = q[1] * q[4] - q[2] * q[3];
    const double a11 = q[0] * q[5] - q[2] * q[2];
    const double a12 = q[1] * q[2] - q[0] * q[4];
    const double a22 = q[0] * q[3] - q[1] * q[1];
    p[0] = static_cast<float>((a00 * q[6] + a01 * q[7] + a02 * q[8]) / det);
    p[1] = static_cast<float>((a01 * q[6] + a11 * q[7] + a12 * q[8]) / det);
    p[2] = static_cast<float>((a02 * q[6] + a12 * q[7] + a22 * q[8]) / det);
}

Mesh::Mesh(size_t threadCount) : m_arrayScratch(std::max<size_t>(threadCount, 1)) {}

// Gives each thread of a team its own list, so that CanCollapse can run in parallel without
// allocating each time. The list still holds what the last user left; clear it before use.
std::vector<int32_t>& Mesh::Scratch() const
{
    const size_t thread = static_cast<size_t>(omp_get_thread_num());
    if (thread < m_arrayScratch.size()) {
        return m_arrayScratch[thread];
    }
    // A team larger than the one planned for at construction.
    thread_local std::vector<int32_t> extra;
    return extra;
}

// With a vertexOffset the vertices are taken to be in the mesh already and just the triangles are
// appended, pointing at that earlier block. Without one, the positions are appended too, measured
// from origin.
void Mesh::AddMesh(const Vy::VyaMeshPrimitive::VertexArray& vertices,
                   const Vy::VyaMeshPrimitive::TriangleIndexArray& triangles, std::optional<size_t> vertexOffset,
                   const ON_3dPoint& origin)
{
    const size_t offset = vertexOffset ? *vertexOffset : m_arrayVertex.size();
    if (offset + vertices.size() > static_cast<size_t>(kMaxIndex) ||
        triangles.size() > (static_cast<size_t>(kMaxIndex) - m_arrayHalfEdge.size()) / 3) {
        throw std::length_error("the meshes are too large for one reduction (2^31 vertices or half-edges)");
    }
    // The indices are checked before anything is appended, so a refused mesh leaves both arrays as
    // they were.
    for (const auto& triangle : triangles) {
        for (size_t corner = 0; corner < 3; ++corner) {
            if (triangle[corner] >= vertices.size()) {
                throw std::out_of_range("a triangle refers to vertex " + std::to_string(triangle[corner]) +
                                        " of a mesh with " + std::to_string(vertices.size()) + " vertices");
            }
        }
    }
    if (!vertexOffset) {
        m_arrayVertex.reserve(m_arrayVertex.size() + vertices.size());
        for (const auto& v : vertices) {
            m_arrayVertex.push_back(ToSimplifyPosition(v, origin));
        }
    }
    m_arrayHalfEdge.reserve(m_arrayHalfEdge.size() + 3 * triangles.size());
    for (const auto& triangle : triangles) {
        // Triangle f owns half-edges 3f, 3f+1 and 3f+2: triangle 5 has 15, 16 and 17, with next
        // 16, 17 and 15. Collapse and the alive flags compute indices from this layout, so
        // half-edges must not be moved or erased singly.
        const auto g = static_cast<int32_t>(m_arrayHalfEdge.size());
        const int32_t f = g / 3;
        for (int32_t corner = 0; corner < 3; ++corner) {
            m_arrayHalfEdge.push_back({static_cast<int32_t>(offset + triangle[corner]), -1,
                                       g + (corner + 1) % 3, f});
        }
    }
}

// Pairs each half-edge v-a with the one running a-v in another triangle. Call it after the last
// AddMesh and before a reduction, since twins start as -1 and would all count as boundaries.
void Mesh::LinkTwins()
{
    const auto halfEdges = static_cast<int32_t>(m_arrayHalfEdge.size());
    const size_t vertices = m_arrayVertex.size();
    // Buckets of half-edges by start vertex, in ascending half-edge order.
    std::vector<int32_t> first(vertices + 1, 0);
    for (const auto& e : m_arrayHalfEdge) {
        // Counting one slot ahead makes the running sum yield bucket starts: start vertices 0, 2,
        // 2 among three vertices count as 0 1 0 2 and sum to 0 1 1 3, so vertex 2 owns entries 1
        // and 2.
        ++first[e.vertex + 1];
    }
    for (size_t v = 0; v < vertices; ++v) {
        first[v + 1] += first[v];
    }
    std::vector<int32_t> bucket(halfEdges);
    {
        // A copy of the starts serves as write cursors, because the search below still needs first
        // unchanged.
        std::vector<int32_t> fill(first.begin(), first.end() - 1);
        for (int32_t h = 0; h < halfEdges; ++h) {
            bucket[fill[m_arrayHalfEdge[h].vertex]++] = h;
        }
    }
    for (int32_t h = 0; h < halfEdges; ++h) {
        HalfEdge& e = m_arrayHalfEdge[h];
        const int32_t v = e.vertex;
        const int32_t a = m_arrayHalfEdge[e.next].vertex;
        int32_t found = -1;
        int matches = 0;
        for (int32_t i = first[v]; i < first[v + 1] && matches < 2; ++i) {
            const int32_t other = bucket[i];
            if (other == h) {
                continue;
            }
            // In a triangle, next of next is the previous half-edge. It ends at v, so it is the
            // opposite of h when it starts at a.
            const int32_t before = m_arrayHalfEdge[m_arrayHalfEdge[other].next].next;
            if (m_arrayHalfEdge[before].vertex == a) {
                found = before;
                ++matches;
            }
        }
        e.twin = matches == 1 ? found : -1;
    }
    // Only mutual pairs stay: edges of three or more triangles, or of two
    // triangles of opposite orientation, become boundaries.
    for (bool changed = true; changed;) {
        changed = false;
        for (int32_t k = 0; k < halfEdges; ++k) {
            const int32_t a = m_arrayHalfEdge[k].twin;
            // Clearing a's twin can leave a third half-edge pointing at a without an answer, hence
            // the repeat until a pass changes nothing. With two half-edges v-a and one a-v, the
            // single one finds two matches and gets -1, and then both others are cleared.
            if (a >= 0 && m_arrayHalfEdge[a].twin != k) {
                m_arrayHalfEdge[k].twin = -1;
                m_arrayHalfEdge[a].twin = -1;
                changed = true;
            }
        }
    }
}

// Decides from connectivity alone whether w can be merged into v; positions are judged later in
// CalcCollapseCost. Both ends and both third corners must be interior, which lets CalcCollapseCost
// and Collapse follow twins around v and w without testing for -1.
bool Mesh::CanCollapse(int32_t h) const
{
    const auto& E = m_arrayHalfEdge;
    if (E[h].vertex < 0) {
        return false;
    }
    // Around v: no boundary; its degree.
    int degreeV = 0;
    int32_t x = h;
    do {
        const int32_t t = E[x].twin;
        if (t < 0 || ++degreeV > kMaxDegreeSum) {
            return false;
        }
        // The twin runs back into v, so its next leaves v again: one step around the vertex. The
        // degree limit also bounds this walk.
        x = E[t].next;
    } while (x != h);
    auto& neighbours = Scratch();
    neighbours.clear();
    x = h;
    do {
        neighbours.push_back(E[E[x].next].vertex);
        x = E[E[x].twin].next;
    } while (x != h);
    // Around w: no boundary; its degree and the neighbours shared with v.
    const int32_t start = E[h].twin;
    int degreeW = 0, common = 0;
    x = start;
    do {
        const int32_t t = E[x].twin;
        // The sum is tested as it grows, so the walk stops at the first triangle too many.
        if (t < 0 || ++degreeW + degreeV > kMaxDegreeSum) {
            return false;
        }
        if (std::find(neighbours.begin(), neighbours.end(), E[E[x].next].vertex) != neighbours.end()) {
            ++common;
        }
        x = E[t].next;
    } while (x != start);
    if (degreeV + degreeW < kMinDegreeSum || common > kMaxCommonNeighbours) {
        return false;
    }
    // The third corners of both triangles: interior and not too low a degree.
    for (const int32_t side : {h, start}) {
        // The half-edge that leaves the third corner of this side's triangle.
        const int32_t from = E[E[side].next].next;
        int degree = 0;
        x = from;
        do {
            const int32_t t = E[x].twin;
            if (t < 0) {
                return false;
            }
            ++degree;
            x = E[t].next;
        } while (x != from);
        if (degree < kMinOppositeDegree) {
            return false;
        }
    }
    return true;
}

// Builds the squared distance to the triangle's plane as ten coefficients: xx, xy, xz, yy, yz, zz,
// three linear terms and a constant. Returns twice the area as weight, 0 for a degenerate
// triangle. For (0,0,2), (1,0,2), (0,1,2) the normal is z and o is 2; at z = 5 the error is 25 -
// 20 + 4 = 9, the square of distance 3.
float Mesh::CalcFaceQuadric(const Point3f& a, const Point3f& b, const Point3f& c, Quadric& q)
{
    const Point3f n = Cross(Sub(b, a), Sub(c, a));
    const float weight = Norm(n);
    if (weight == 0.0f) {
        q.fill(0.0);
        return 0.0f;
    }
    const double nx = n[0] / weight, ny = n[1] / weight, nz = n[2] / weight;
    const double o = static_cast<double>(static_cast<float>(nx)) * a[0] +
                     static_cast<double>(static_cast<float>(ny)) * a[1] +
                     static_cast<double>(static_cast<float>(nz)) * a[2];
    const double fx = static_cast<float>(nx), fy = static_cast<float>(ny), fz = static_cast<float>(nz);
    q = {fx * fx, fx * fy, fx * fz, fy * fy, fy * fz, fz * fz, o * fx, o * fy, o * fz, o * o};
    return weight;
}

// m lies in the triangle's plane at right angles to edge bc, so the two dot products tell on which
// side of bc the new point p and the old corner a lie. Opposite sides mean the triangle would
// flip. A degenerate triangle gives m = 0 and is refused.
bool Mesh::KeepsOrientation(const Point3f& a, const Point3f& b, const Point3f& c, const Point3f& p)
{
    const Point3f n = Cross(Sub(b, a), Sub(c, a));
    const Point3f m = Cross(n, Sub(c, b));
    return Dot(Sub(p, b), m) * Dot(Sub(a, b), m) > 0.0f;
}

// Relates area to the squared side lengths, so the size of the triangle does not matter. Sides 3,
// 4, 5 score 3.4641 * 12 / 50 = 0.83; corners on one line score 0.
float Mesh::CalcTriangleQuality(const Point3f& b, const Point3f& c, const Point3f& p)
{
    const Point3f bp = Sub(b, p), cp = Sub(c, p), cb = Sub(c, b);
    return kQualityScale * Norm(Cross(bp, cp)) / (Dot(bp, bp) + Dot(cp, cp) + Dot(cb, cb));
}

// Returns the cost of merging the ends of h and puts the new place in p, or returns -1 for a
// refusal. After a refusal p may be untouched or already overwritten, so use it only with a cost
// of 0 or more.
float Mesh::CalcCollapseCost(int32_t h, Point3f& p) const
{
    if (!CanCollapse(h)) {
        return -1.0f;
    }
    const auto& E = m_arrayHalfEdge;
    const auto& V = m_arrayVertex;
    const int32_t v = E[h].vertex;
    const int32_t tw = E[h].twin;
    const int32_t w = E[tw].vertex;

    // Calls f(a, b, c) for every triangle around the start of `from`
    // (a = that vertex) that does not have `skip` as a corner.
    auto aroundVertex = [&](int32_t from, int32_t skip, auto&& f) -> bool {
        int32_t x = from;
        do {
            const int32_t b = E[E[x].next].vertex, c = E[E[E[x].next].next].vertex;
            // Triangles with the skipped vertex are passed over; the first false from f ends the
            // walk.
            if (b != skip && c != skip && !f(E[x].vertex, b, c)) {
                return false;
            }
            x = E[E[x].twin].next;
        } while (x != from);
        return true;
    };

    Quadric sum{};
    float weights = 0.0f;
    auto accumulate = [&](int32_t a, int32_t b, int32_t c) {
        Quadric q;
        const float weight = CalcFaceQuadric(V[a], V[b], V[c], q);
        for (size_t i = 0; i < q.size(); ++i) {
            sum[i] += weight * q[i];
        }
        weights += weight;
        return true;
    };
    // The two triangles on the edge touch both ends. Skipping v in the second walk counts them
    // once.
    aroundVertex(h, -1, accumulate);
    aroundVertex(tw, v, accumulate);
    // Only degenerate triangles around the edge: no plane to fit.
    if (!(weights > 0.0f)) {
        return -1.0f;
    }
    // Dividing by the total weight turns the sum into an area-weighted mean, so the cost is a mean
    // squared distance and does not grow with the area around the edge.
    for (auto& coefficient : sum) {
        coefficient /= weights;
    }
    // The midpoint is the fallback that SolveOptimalPosition leaves in place for a flat or nearly
    // flat surrounding.
    p = {(V[v][0] + V[w][0]) * 0.5f, (V[v][1] + V[w][1]) * 0.5f, (V[v][2] + V[w][2]) * 0.5f};
    SolveOptimalPosition(sum, p);
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
        return -1.0f;
    }
    auto acceptable = [&](int32_t a, int32_t b, int32_t c) {
        // `!(q >= min)` also refuses a NaN quality (corners that coincide).
        return KeepsOrientation(V[a], V[b], V[c], p) && CalcTriangleQuality(V[b], V[c], p) >= kMinQuality;
    };
    // Just the triangles that survive are tested with p as their new corner; the two on the edge
    // disappear and are skipped.
    if (!aroundVertex(h, w, acceptable) || !aroundVertex(tw, v, acceptable)) {
        return -1.0f;
    }
    const double x = p[0], y = p[1], z = p[2];
    const double cost = sum[0] * x * x + 2.0 * sum[1] * x * y + 2.0 * sum[2] * x * z + sum[3] * y * y +
                        2.0 * sum[4] * y * z + sum[5] * z * z - 2.0 * (sum[6] * x + sum[7] * y + sum[8] * z) +
                        sum[9];
    const auto result = static_cast<float>(cost);
    // Rounding can push a perfect fit slightly below 0. It is raised to 0, because negative values
    // mean refusal to the callers.
    return std::isfinite(result) ? std::max(result, 0.0f) : -1.0f;
}

// Requires an h that CanCollapse accepts in the mesh's present state. The start vertex v survives
// and moves to p. The relabelling comes first because it walks around w through the old twins and
// the two triangles about to go.
void Mesh::Collapse(int32_t h, const Point3f& p)
{
    auto& E = m_arrayHalfEdge;
    const int32_t v = E[h].vertex;
    const int32_t tw = E[h].twin;
    int32_t x = tw;
    do {
        E[x].vertex = v;
        x = E[E[x].twin].next;
    } while (x != tw);
    // Each vanishing triangle leaves two open outer edges, which now coincide; their outside
    // half-edges become each other's twins.
    for (const int32_t side : {h, tw}) {
        const int32_t a = E[side].next, b = E[a].next;
        const int32_t ta = E[a].twin, tb = E[b].twin;
        E[ta].twin = tb;
        E[tb].twin = ta;
    }
    // Vertex -1 marks the six half-edges as dead, and CanCollapse refuses them from then on.
    for (const int32_t side : {h, tw}) {
        const int32_t base = 3 * E[side].face;
        for (int32_t i = 0; i < 3; ++i) {
            E[base + i].vertex = -1;
        }
    }
    m_arrayVertex[v] = p;
}

// Names an edge by the smaller index of its two half-edges, so both directions share one cost and
// one heap entry; boundary edges give -1. The key can change when Collapse assigns new twins.
int32_t Mesh::Key(int32_t h) const
{
    const int32_t t = m_arrayHalfEdge[h].twin;
    return t < 0 ? -1 : std::min(h, t);
}

// Files the collapse under the vertex that disappears, with the survivor as target. It must run
// before Collapse, which overwrites the number of that vertex. The list needs one entry per
// vertex, as both drivers set up at their start.
void Mesh::RecordCollapse(std::vector<SimplifyVertexInfo>* infos, int32_t h, int32_t order, float cost,
                          const Point3f& p) const
{
    if (!infos) {
        return;
    }
    auto& record = (*infos)[m_arrayHalfEdge[m_arrayHalfEdge[h].twin].vertex];
    record.m_nTargetVertex = m_arrayHalfEdge[h].vertex;
    record.m_nOrder = order;
    record.m_fCost = cost;
    record.m_ptPosition = p;
}

// Each round draws random half-edges until `samples` acceptable ones have been seen and collapses
// the cheapest, the first drawn winning a tie. An edge drawn twice counts twice, so one acceptable
// edge is enough to fill a round. Returns the number of collapses done, which may be lower than
// asked.
int32_t Mesh::ReduceByMultipleChoice(int32_t collapses, int samples, std::vector<SimplifyVertexInfo>* infos,
                                     VyUI::ProgressStatusBase* status)
{
    if (status) {
        status->SetTotalSteps(static_cast<uint64_t>(std::max(collapses, 0)));
    }
    SetStatusText(status, IDS_SIMPLIFY_PREPARING);
    if (infos) {
        infos->assign(m_arrayVertex.size(), SimplifyVertexInfo{});
    }
    const auto halfEdges = static_cast<int32_t>(m_arrayHalfEdge.size());
    std::vector<int32_t> candidates(halfEdges);
    for (int32_t h = 0; h < halfEdges; ++h) {
        candidates[h] = h;
    }
    std::vector<bool> alive(halfEdges, true);
    // Both directions of an edge are in the list, so this counts half-edges; a collapse removes
    // two triangles, that is six.
    size_t live = halfEdges;
    SetStatusText(status, IDS_SIMPLIFY_EXECUTING);

    MinimalStandardRandom random;
    int32_t done = 0;
    while (done < collapses && !candidates.empty()) {
        VyUI::ThrowIfStopRequested(status);
        const size_t n = candidates.size();
        // The draw never reaches the last entry of the list.
        const size_t drawable = std::max<size_t>(n - 1, 1);
        int32_t best = -1;
        float bestCost = 0.0f;
        Point3f bestPosition{};
        int seen = 0;
        size_t misses = 0;
        bool exhausted = false;
        while (seen < samples) {
            const auto index = static_cast<size_t>(random.Next() * static_cast<double>(n - 1));
            const int32_t h = candidates[index];
            Point3f p;
            const float cost = alive[h] ? CalcCollapseCost(h, p) : -1.0f;
            if (cost < 0.0f) {
                // Drawing blindly would never end once nothing acceptable is
                // left: after many misses, look at every drawable entry once.
                if (++misses > 4 * drawable + 64) {
                    // If the scan finds an acceptable entry, drawing goes on with a fresh count of
                    // misses; otherwise the round ends.
                    misses = 0;
                    bool any = false;
                    for (size_t i = 0; i < drawable && !any; ++i) {
                        Point3f q;
                        any = alive[candidates[i]] && CalcCollapseCost(candidates[i], q) >= 0.0f;
                    }
                    if (!any) {
                        exhausted = true;
                        break;
                    }
                }
                continue;
            }
            misses = 0;
            ++seen;
            if (best < 0 || cost < bestCost) {
                best = h;
                bestCost = cost;
                bestPosition = p;
            }
        }
        if (exhausted && best < 0) {
            break;
        }
        RecordCollapse(infos, best, done, bestCost, bestPosition);
        const int32_t faces[2] = {m_arrayHalfEdge[best].face, m_arrayHalfEdge[m_arrayHalfEdge[best].twin].face};
        Collapse(best, bestPosition);
        live -= 6;
        for (const int32_t f : faces) {
            for (int32_t i = 0; i < 3; ++i) {
                alive[3 * f + i] = false;
            }
        }
        ++done;
        if (status) {
            status->SetCurStep(static_cast<uint64_t>(done));
        }
        // Dead entries are dropped once they outnumber the live ones, which keeps draws from
        // missing too often without rebuilding the list each round. From 600 entries, the first
        // clean-up comes after 51 collapses, with 294 left.
        if (live < candidates.size() / 2) {
            std::erase_if(candidates, [&](int32_t h) { return !alive[h]; });
        }
    }
    SetStatusText(status, IDS_SIMPLIFY_FINALIZING);
    if (status) {
        status->SetCurStep(status->GetTotalSteps());
    }
    return done;
}

// Collapses the cheapest edge first. After each collapse the edges at the surviving vertex are
// priced anew; edges one ring further out are priced at once when eager, otherwise merely marked
// and priced when they reach the top. Stops when the heap is empty or the wanted number is
// reached.
int32_t Mesh::ReduceByHeap(int32_t collapses, std::optional<double> thresholdFactor, bool eager,
                           std::vector<SimplifyVertexInfo>* infos, VyUI::ProgressStatusBase* status)
{
    if (status) {
        status->SetTotalSteps(static_cast<uint64_t>(std::max(collapses, 0)));
    }
    SetStatusText(status, IDS_SIMPLIFY_PREPARING);
    if (infos) {
        infos->assign(m_arrayVertex.size(), SimplifyVertexInfo{});
    }
    auto& E = m_arrayHalfEdge;
    const auto halfEdges = static_cast<int32_t>(E.size());
    // NaN in the x of a stored position marks its edge as stale. The old cost stays, so the heap
    // order remains valid.
    const float kStale = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> cost(halfEdges, -1.0f);
    std::vector<Point3f> position(halfEdges, Point3f{kStale, 0.0f, 0.0f});

#pragma omp parallel for schedule(static) if (E.size() >= kMinParallelItems)
    for (int32_t h = 0; h < halfEdges; ++h) {
        // Prices each edge under its key. Boundary half-edges have twin -1, fail the test and keep
        // cost -1.
        if (E[h].twin >= h) {
            cost[h] = CalcCollapseCost(h, position[h]);
        }
    }
    float highest = -1.0f;
    for (const float c : cost) {
        highest = std::max(highest, c);
    }
    // The limit is fixed here from the dearest edge of the unreduced mesh: a highest cost of 0.5
    // with factor 0.1 allows costs up to 0.05 for the whole run.
    const double threshold = thresholdFactor ? static_cast<double>(highest) * *thresholdFactor
                                             : std::numeric_limits<double>::max();
    auto acceptable = [&](float c) { return c >= 0.0f && static_cast<double>(c) <= threshold; };

    KeyHeap heap(cost, E.size());
    // Filling the heap in index order on one thread keeps the order of equal costs independent of
    // the thread count.
    for (int32_t h = 0; h < halfEdges; ++h) {
        if (acceptable(cost[h])) {
            heap.Insert(h);
        }
    }
    SetStatusText(status, IDS_SIMPLIFY_EXECUTING);

    std::vector<int32_t> gathered;
    // Holds the number of the last collapse that gathered the key, so duplicates are found without
    // clearing the list each round.
    std::vector<int32_t> gatheredMark(halfEdges, -1);
    int32_t done = 0;
    while (!heap.Empty() && done < collapses) {
        VyUI::ThrowIfStopRequested(status);
        const int32_t t = heap.PopTop();
        // A stale edge is priced now and, if still acceptable, collapsed at once even when its
        // cost has risen above the next entry's. If refused, it stays out of the heap until a
        // later collapse nearby gathers it again.
        if (std::isnan(position[t][0])) {
            cost[t] = CalcCollapseCost(t, position[t]);
        }
        if (!acceptable(cost[t])) {
            continue;
        }
        RecordCollapse(infos, t, done, cost[t], position[t]);
        const int32_t tw = E[t].twin;
        // The outer edges of the two vanishing triangles are about to be joined in pairs and may
        // get new keys. Their old keys must leave the heap first; the joined edges end at the
        // surviving vertex and are gathered again below.
        for (const int32_t x : {E[t].next, E[E[t].next].next, E[tw].next, E[E[tw].next].next}) {
            const int32_t key = Key(x);
            if (key >= 0 && heap.Contains(key)) {
                heap.Remove(key, cost);
            }
        }
        // This half-edge leaves w from the neighbouring triangle. Collapse relabels it to v, which
        // makes it a starting point for the walk around the survivor.
        const int32_t s = E[E[E[t].next].twin].next;
        Collapse(t, position[t]);
        ++done;

        // The edges at the surviving vertex and one ring further out.
        gathered.clear();
        auto gather = [&](int32_t x) {
            const int32_t key = Key(x);
            if (key >= 0 && gatheredMark[key] != done) {
                gatheredMark[key] = done;
                gathered.push_back(key);
            }
        };
        auto outer = [&](int32_t z) {
            if (eager) {
                gather(z);
            } else if (const int32_t key = Key(z); key >= 0) {
                position[key][0] = kStale;
            }
        };
        int32_t x = s;
        do {
            gather(x);
            bool boundary = E[E[x].next].twin < 0;
            if (!boundary) {
                // Turns around the neighbour at the far end of x, from just past the outer edge of
                // x's triangle to the half-edge leading back to v. The outer edge itself is met
                // from its other end, in the turn for the next neighbour.
                for (int32_t z = E[E[E[x].next].twin].next; z != E[x].twin; z = E[E[z].twin].next) {
                    outer(z);
                    if (E[z].twin < 0) {
                        boundary = true;
                        break;
                    }
                }
            }
            if (boundary) {
                // An open fan: the walk back ends at its other boundary.
                int32_t guard = halfEdges;
                // Turns the opposite way, starting on the other side of the edge to v, to reach
                // the edges the first turn could not get to.
                for (int32_t z = E[E[E[E[x].twin].next].next].twin; z >= 0 && guard-- > 0;
                     z = E[E[E[z].next].next].twin) {
                    outer(z);
                }
            }
            x = E[E[x].twin].next;
        } while (x != s);

#pragma omp parallel for schedule(static) if (gathered.size() >= kMinParallelItems)
        for (size_t i = 0; i < gathered.size(); ++i) {
            const int32_t key = gathered[i];
            // The keys are distinct, so each thread writes its own entries. The heap order is out
            // of date until the serial loop below has placed each key again.
            cost[key] = CalcCollapseCost(key, position[key]);
        }
        for (const int32_t key : gathered) {
            const float c = cost[key];
            if (!acceptable(c)) {
                if (heap.Contains(key)) {
                    heap.Remove(key, cost);
                }
                // Remove left -1 here; the computed value is put back.
                cost[key] = c;
            } else if (!heap.Contains(key)) {
                heap.Insert(key);
            } else if (!heap.IsTop(key) && heap.ParentCost(key) > c) {
                // The top has no parent to compare with, so IsTop is asked first. A key that need
                // not rise goes to Sink, which leaves it in place if its children are not cheaper.
                heap.Raise(key);
            } else {
                heap.Sink(key);
            }
        }
        if (status) {
            status->SetCurStep(static_cast<uint64_t>(done));
        }
    }
    SetStatusText(status, IDS_SIMPLIFY_FINALIZING);
    if (status) {
        status->SetCurStep(status->GetTotalSteps());
    }
    return done;
}

// Joins the meshes and reduces them together. Offsets, triangle counts and origins get one entry
// per input mesh in input order. A missing rate asks for as many collapses as possible. Throws
// std::invalid_argument for a rate or factor that is NaN.
ReductionResult RunReduction(SimplifyMethod method,
                             const std::vector<boost::intrusive_ptr<const Vy::VyaMeshPrimitive>>& meshes,
                             std::vector<SimplifyVertexInfo>* infos, std::optional<double> rate,
                             std::optional<double> thresholdFactor, VyUI::ProgressStatusBase* status)
{
    if ((rate && std::isnan(*rate)) || (thresholdFactor && std::isnan(*thresholdFactor))) {
        throw std::invalid_argument("mesh reduction: the rate and the threshold factor must be numbers");
    }
    ReductionResult result;
    result.mesh = std::make_shared<Mesh>(static_cast<size_t>(omp_get_max_threads()));
    Mesh& mesh = *result.mesh;
    // Where each vertex array went and the origin it is measured from.
    struct AddedArray {
        size_t offset;
        ON_3dPoint origin;
    };
    std::unordered_map<const void*, AddedArray> addedArrays;
    std::unordered_map<const Vy::VyaMeshPrimitive*, size_t> seen;
    size_t triangles = 0;
    for (const auto& primitive : meshes) {
        // A null mesh still gets its entries, so that index i in the results belongs to meshes[i].
        if (!primitive) {
            result.offsets.emplace_back(0, 0);
            result.triangleCounts.push_back(0);
            result.origins.emplace_back(0, 0, 0);
            continue;
        }
        // A mesh listed twice is reduced once; the repeat points at the first.
        if (const auto it = seen.find(primitive.get()); it != seen.end()) {
            result.offsets.push_back(result.offsets[it->second]);
            result.triangleCounts.push_back(0);
            result.origins.push_back(result.origins[it->second]);
            continue;
        }
        seen.emplace(primitive.get(), result.offsets.size());
        const auto vertices = primitive->GetVertexArray();
        const auto indices = primitive->GetVertexIndexArray();
        static const Vy::VyaMeshPrimitive::VertexArray kNoVertices;
        static const Vy::VyaMeshPrimitive::TriangleIndexArray kNoTriangles;
        const auto& vertexList = vertices ? *vertices : kNoVertices;
        const auto& triangleList = indices ? *indices : kNoTriangles;
        // Meshes that share a vertex array share one block of vertices, so their triangles can be
        // linked along common edges. They must also use the same origin.
        const auto known = vertices ? addedArrays.find(vertices.get()) : addedArrays.end();
        if (known != addedArrays.end()) {
            mesh.AddMesh(vertexList, triangleList, known->second.offset, known->second.origin);
            result.offsets.emplace_back(known->second.offset, triangles);
            result.origins.push_back(known->second.origin);
        } else {
            // The offset has to be read before AddMesh appends the vertices.
            const AddedArray added{mesh.m_arrayVertex.size(), SimplifyOrigin(vertexList)};
            mesh.AddMesh(vertexList, triangleList, std::nullopt, added.origin);
            result.offsets.emplace_back(added.offset, triangles);
            result.origins.push_back(added.origin);
            if (vertices) {
                addedArrays.emplace(vertices.get(), added);
            }
        }
        result.triangleCounts.push_back(triangleList.size());
        triangles += triangleList.size();
    }
    // Runs once after the last mesh, because an edge may have its second triangle in a later one.
    mesh.LinkTwins();

    const double removed = rate ? std::clamp(*rate, 0.0, 1.0) : 1.0;
    // For 1000 triangles and a rate of 0.75, 250 are kept; a collapse removes two triangles, so
    // the other 750 need 375 collapses.
    const auto keep = static_cast<uint64_t>(static_cast<double>(triangles) * (1.0 - removed));
    // The minimum keeps the unsigned subtraction from wrapping if the conversion through double
    // rounds keep above the triangle count.
    const auto requested = static_cast<int32_t>((triangles - std::min<uint64_t>(keep, triangles)) / 2);
    switch (method) {
    case SimplifyMethod::MultipleChoice:
        // Draws 15 acceptable edges per collapse; the threshold factor has no effect on this
        // method.
        mesh.ReduceByMultipleChoice(requested, 15, infos, status);
        break;
    case SimplifyMethod::LazyGreedy:
    case SimplifyMethod::Greedy:
        mesh.ReduceByHeap(requested, thresholdFactor, method == SimplifyMethod::Greedy, infos, status);
        break;
    // Any other value returns the joined and linked mesh unreduced and leaves infos as it was.
    default:
        break;
    }
    return result;
}

} // namespace VyDicom::Simplify
