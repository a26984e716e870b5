#include "app/heal/OuterShellExtraction.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include "app/frame/ShownPlacements.h"
#include "core/geometry/TriangleDistanceTree.h"
#include "core/nurbs/MeshUtil.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"

using Vy::VyaMesh;

namespace {

// Where points lie relative to a closed, outward oriented surface (one the
// signed distance tree accepts), by the parity of the surface's crossings of
// a ray from the point. The ray runs along (1, kCellSlant), slanted off
// the axes so that it meets no edge or corner of a surface whose vertices lie
// on a grid; the triangles are sorted into the cells of a plane across the
// ray, so a point tests only those of its cell. Where the ray passes within
// rounding of an edge or a corner, or the point lies on the surface within
// rounding, the parity cannot tell: a second ray answers those, and where
// that cannot tell either (a point on the surface), the signed distance tree
// (built once, when first asked). Side may be asked from any thread,
// IsBehindOrOn from one at a time.
class RayContainment
{
public:
    explicit RayContainment(boost::intrusive_ptr<const VyaMesh> container);

    // 1 behind the surface (inside), -1 in front of it (outside), 0 when the
    // parity cannot tell, by the ray of the cells.
    int Side(const ON_3dPoint& p) const;
    // Whether p lies behind the surface or on it, for a point Side could not
    // place: by a second ray slanted otherwise, against every triangle, and
    // where that cannot tell either, by the signed distance tree.
    bool IsBehindOrOn(const ON_3dPoint& p) const;

private:
    // A ray direction (1, y, z): across it a point has the coordinates
    // (p.y - y p.x, p.z - z p.x).
    struct Slant
    {
        double y, z;
        std::array<double, 2> Across(const ON_3dPoint& p) const { return {p.y - y * p.x, p.z - z * p.x}; }
    };
    static constexpr Slant kCellSlant{0.0023570226039551585, 0.0017320508075688772};
    static constexpr Slant kSecondSlant{-0.0019364916731037085, 0.0026457513110645906};

    // Adds to `crossings` whether the ray from p along the slant crosses the
    // triangle beyond p; false when it passes within rounding of the
    // triangle's sides or corners, or p lies on it within rounding.
    bool Cross(const Vy::VyaMeshPrimitive::TriangleIndex& t, const ON_3dPoint& p, const Slant& slant,
               int& crossings) const;
    std::size_t CellOf(double u, double w) const;

    boost::intrusive_ptr<const VyaMesh> m_container;
    std::shared_ptr<const Vy::VyaMeshPrimitive::VertexArray> m_vertices;          // the container's
    std::shared_ptr<const Vy::VyaMeshPrimitive::TriangleIndexArray> m_triangles; // the container's
    double m_tolerance = 0.0;       // rounding allowance, in lengths
    double m_u0 = 0.0, m_w0 = 0.0;  // corner of the cells
    double m_cell = 1.0;            // cell edge
    std::size_t m_nu = 1, m_nw = 1; // cells along u and w
    std::vector<std::uint32_t> m_starts; // per cell, its first entry (one more at the end)
    std::vector<std::uint32_t> m_entries;
    mutable std::unique_ptr<const TriangleDistanceTree> m_tree;
};

RayContainment::RayContainment(boost::intrusive_ptr<const VyaMesh> container) : m_container(std::move(container))
{
    TriangleDistanceTree::CheckSignedMesh(*m_container);
    m_vertices = m_container->GetVertexArray();
    m_triangles = m_container->GetVertexIndexArray();
    const auto& vertices = *m_vertices;
    const auto& triangles = *m_triangles;
    if (triangles.size() >= std::numeric_limits<std::uint32_t>::max())
        throw std::overflow_error("too many triangles for a containment test");
    // The triangles' boxes across the ray.
    double uMin = std::numeric_limits<double>::infinity(), uMax = -uMin, wMin = uMin, wMax = -uMin;
    double extentSum = 0.0, magnitude = 0.0;
    for (const ON_3dPoint& p : vertices)
        magnitude = std::max({magnitude, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
    const auto boxOf = [&](const Vy::VyaMeshPrimitive::TriangleIndex& t) {
        std::array<double, 4> box{}; // u min, u max, w min, w max
        for (int c = 0; c < 3; ++c) {
            const auto a = kCellSlant.Across(vertices[t[c]]);
            box[0] = c == 0 ? a[0] : std::min(box[0], a[0]);
            box[1] = c == 0 ? a[0] : std::max(box[1], a[0]);
            box[2] = c == 0 ? a[1] : std::min(box[2], a[1]);
            box[3] = c == 0 ? a[1] : std::max(box[3], a[1]);
        }
        return box;
    };
    for (const auto& t : triangles) {
        const auto box = boxOf(t);
        uMin = std::min(uMin, box[0]);
        uMax = std::max(uMax, box[1]);
        wMin = std::min(wMin, box[2]);
        wMax = std::max(wMax, box[3]);
        extentSum += (box[1] - box[0]) + (box[3] - box[2]);
    }
    // Far below the spacing of the vertices, far above the rounding of the
    // sums below.
    m_tolerance = 1e-9 * std::max(magnitude, 1e-300);
    const double mean = extentSum / (2.0 * static_cast<double>(triangles.size()));
    m_cell = std::max({mean, (uMax - uMin) / 2048.0, (wMax - wMin) / 2048.0, m_tolerance});
    m_u0 = uMin - 2 * m_tolerance;
    m_w0 = wMin - 2 * m_tolerance;
    m_nu = static_cast<std::size_t>((uMax - m_u0 + 2 * m_tolerance) / m_cell) + 1;
    m_nw = static_cast<std::size_t>((wMax - m_w0 + 2 * m_tolerance) / m_cell) + 1;
    // Every triangle in each cell its box, grown by the tolerance, meets.
    const auto cellsOf = [&](const Vy::VyaMeshPrimitive::TriangleIndex& t, auto&& visit) {
        const auto box = boxOf(t);
        const std::size_t u0 = CellOf(box[0] - m_tolerance, box[2] - m_tolerance) % m_nu;
        const std::size_t w0 = CellOf(box[0] - m_tolerance, box[2] - m_tolerance) / m_nu;
        const std::size_t u1 = CellOf(box[1] + m_tolerance, box[3] + m_tolerance) % m_nu;
        const std::size_t w1 = CellOf(box[1] + m_tolerance, box[3] + m_tolerance) / m_nu;
        for (std::size_t w = w0; w <= w1; ++w)
            for (std::size_t u = u0; u <= u1; ++u)
                visit(u + m_nu * w);
    };
    m_starts.assign(m_nu * m_nw + 1, 0);
    for (const auto& t : triangles)
        cellsOf(t, [&](std::size_t cell) { ++m_starts[cell + 1]; });
    for (std::size_t c = 0; c < m_nu * m_nw; ++c)
        m_starts[c + 1] += m_starts[c];
    m_entries.resize(m_starts.back());
    std::vector<std::uint32_t> fill(m_starts.begin(), m_starts.end() - 1);
    for (std::size_t i = 0; i < triangles.size(); ++i)
        cellsOf(triangles[i], [&](std::size_t cell) { m_entries[fill[cell]++] = static_cast<std::uint32_t>(i); });
}

std::size_t RayContainment::CellOf(double u, double w) const
{
    const auto clamp = [](double v, std::size_t n) {
        return static_cast<std::size_t>(std::clamp(std::floor(v), 0.0, static_cast<double>(n - 1)));
    };
    return clamp((u - m_u0) / m_cell, m_nu) + m_nu * clamp((w - m_w0) / m_cell, m_nw);
}

bool RayContainment::Cross(const Vy::VyaMeshPrimitive::TriangleIndex& t, const ON_3dPoint& p, const Slant& slant,
                           int& crossings) const
{
    const auto& vertices = *m_vertices;
    const auto [pu, pw] = slant.Across(p);
    std::array<double, 3> u{}, w{}, x{};
    for (int c = 0; c < 3; ++c) {
        const ON_3dPoint& q = vertices[t[c]];
        const auto a = slant.Across(q);
        u[c] = a[0] - pu;
        w[c] = a[1] - pw;
        x[c] = q.x;
    }
    // Twice the signed areas the point makes with each side, and whether it
    // lies within the tolerance of a side's line.
    bool positive = false, negative = false, near = false;
    std::array<double, 3> area{};
    for (int c = 0; c < 3; ++c) {
        const int d = (c + 1) % 3;
        area[c] = u[c] * w[d] - w[c] * u[d];
        const double du = u[d] - u[c];
        const double dw = w[d] - w[c];
        if (std::fabs(area[c]) <= m_tolerance * std::sqrt(du * du + dw * dw))
            near = true;
        else if (area[c] > 0.0)
            positive = true;
        else
            negative = true;
    }
    if (positive && negative)
        return true;    // outside the triangle across the ray
    if (near)
        return false;   // on or about a side or a corner
    // Inside: where the ray crosses it, the areas as weights.
    const double crossing = (area[1] * x[0] + area[2] * x[1] + area[0] * x[2]) / (area[0] + area[1] + area[2]);
    if (std::fabs(crossing - p.x) <= m_tolerance)
        return false;   // on the surface
    if (crossing > p.x)
        ++crossings;
    return true;
}

int RayContainment::Side(const ON_3dPoint& p) const
{
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
        return 0;
    const auto& triangles = *m_triangles;
    const auto [pu, pw] = kCellSlant.Across(p);
    const std::size_t cell = CellOf(pu, pw);
    int crossings = 0;
    for (std::uint32_t e = m_starts[cell]; e < m_starts[cell + 1]; ++e)
        if (!Cross(triangles[m_entries[e]], p, kCellSlant, crossings))
            return 0;
    return crossings % 2 == 1 ? 1 : -1;
}

bool RayContainment::IsBehindOrOn(const ON_3dPoint& p) const
{
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) {
        const auto& triangles = *m_triangles;
        const auto count = static_cast<std::ptrdiff_t>(triangles.size());
        int crossings = 0;
        bool decided = true;
#pragma omp parallel for schedule(static) reduction(+ : crossings) reduction(&& : decided) if (count >= 65536)
        for (std::ptrdiff_t i = 0; i < count; ++i)
            decided = Cross(triangles[static_cast<std::size_t>(i)], p, kSecondSlant, crossings) && decided;
        if (decided)
            return crossings % 2 == 1;
    }
    if (!m_tree)
        m_tree = std::make_unique<const TriangleDistanceTree>(m_container, DistanceMode::Signed);
    return m_tree->Distance(p) >= 0.0;
}

template <class Side, class Decide>
bool NoFirstVertexOutside(const VyaMesh& piece, Side side, Decide decide)
{
    const auto triangles = piece.GetVertexIndexArray();
    const auto vertices = piece.GetVertexArray();
    if (!triangles)
        return true;
    const auto count = static_cast<int64_t>(triangles->size());
    std::atomic<int64_t> firstOutside{count};
    std::vector<int64_t> undecided;
    std::mutex mutex;
    std::exception_ptr failure;
    int64_t failedAt = count;
#pragma omp parallel if (count >= 4096)
    {
        std::vector<int64_t> own;
#pragma omp for schedule(dynamic, 256)
        for (int64_t i = 0; i < count; ++i)
        {
            if (i > firstOutside.load(std::memory_order_relaxed))
                continue;
            try
            {
                const ON_3dPoint& p = vertices->at((*triangles)[static_cast<size_t>(i)][0]);
                const int s = side(p);
                if (s < 0)
                {
                    int64_t seen = firstOutside.load();
                    while (i < seen && !firstOutside.compare_exchange_weak(seen, i))
                    {
                    }
                }
                else if (s == 0)
                {
                    own.push_back(i);
                }
            }
            catch (...)
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (i < failedAt)
                {
                    failedAt = i;
                    failure = std::current_exception();
                }
            }
        }
        const std::lock_guard<std::mutex> lock(mutex);
        undecided.insert(undecided.end(), own.begin(), own.end());
    }
    const int64_t outside = firstOutside.load();
    std::sort(undecided.begin(), undecided.end());
    for (int64_t i : undecided)
    {
        if (i >= std::min(outside, failedAt))
            break;
        if (!decide(vertices->at((*triangles)[static_cast<size_t>(i)][0])))
            return false;
    }
    if (failedAt < outside)
        std::rethrow_exception(failure);
    return outside == count;
}

bool IsContainedIn(const RayContainment& container, const VyaMesh& piece)
{
    return NoFirstVertexOutside(
        piece, [&container](const ON_3dPoint& p) { return container.Side(p); },
        [&container](const ON_3dPoint& p) { return container.IsBehindOrOn(p); });
}

// Union-find over the vertices on all threads at once: a root is linked
// under the smaller of two roots by compare-and-swap, so every index points
// at a smaller one or at itself, and a piece ends with its smallest vertex
// as its root whatever the threads' order.
template <class Index>
std::size_t CountPieces(const Vy::VyaMeshPrimitive::TriangleIndexArray& triangles, std::size_t vertexCount)
{
    std::vector<Index> parent(vertexCount);
    std::vector<std::uint8_t> used(vertexCount, 0);
    const auto vertices = static_cast<std::ptrdiff_t>(vertexCount);
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t v = 0; v < vertices; ++v)
        parent[static_cast<std::size_t>(v)] = static_cast<Index>(v);
    const auto link = [&](Index x) -> std::atomic_ref<Index> { return std::atomic_ref<Index>(parent[x]); };
    const auto find = [&](Index x) {
        for (;;) {
            Index up = link(x).load(std::memory_order_relaxed);
            if (up == x)
                return x;
            const Index upper = link(up).load(std::memory_order_relaxed);
            if (upper != up)
                link(x).compare_exchange_weak(up, upper, std::memory_order_relaxed);
            x = upper;
        }
    };
    const auto unite = [&](Index a, Index b) {
        for (;;) {
            a = find(a);
            b = find(b);
            if (a == b)
                return;
            if (a < b)
                std::swap(a, b);
            Index expected = a;
            if (link(a).compare_exchange_strong(expected, b, std::memory_order_relaxed))
                return;
        }
    };
    const auto count = static_cast<std::ptrdiff_t>(triangles.size());
    bool outOfRange = false;
#pragma omp parallel for schedule(static) reduction(|| : outOfRange)
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        const auto& t = triangles[static_cast<std::size_t>(i)];
        if (t[0] >= vertexCount || t[1] >= vertexCount || t[2] >= vertexCount) {
            outOfRange = true;
            continue;
        }
        for (int c = 0; c < 3; ++c)
            std::atomic_ref<std::uint8_t>(used[t[c]]).store(1, std::memory_order_relaxed);
        unite(static_cast<Index>(t[0]), static_cast<Index>(t[1]));
        unite(static_cast<Index>(t[1]), static_cast<Index>(t[2]));
    }
    if (outOfRange)
        throw std::out_of_range("a triangle names a vertex the mesh does not have");
    std::size_t pieces = 0;
#pragma omp parallel for schedule(static) reduction(+ : pieces)
    for (std::ptrdiff_t v = 0; v < vertices; ++v)
        if (used[static_cast<std::size_t>(v)] && parent[static_cast<std::size_t>(v)] == static_cast<Index>(v))
            ++pieces;
    return pieces;
}

} // namespace

std::size_t CountPiecesJoinedAtVertices(const Vy::VyaMeshPrimitive& mesh)
{
    const auto triangles = mesh.GetVertexIndexArray();
    const auto vertices = mesh.GetVertexArray();
    if (!triangles || triangles->empty())
        return 0;
    const std::size_t vertexCount = vertices ? vertices->size() : 0;
    if (vertexCount < std::numeric_limits<std::uint32_t>::max())
        return CountPieces<std::uint32_t>(*triangles, vertexCount);
    return CountPieces<std::size_t>(*triangles, vertexCount);
}

std::vector<boost::intrusive_ptr<VyaMesh>> ExtractOuterShells(const std::vector<boost::intrusive_ptr<VyaMesh>>& meshes,
                                                               std::array<uint64_t, 2>& counts)
{
    std::vector<boost::intrusive_ptr<VyaMesh>> pieces;
    for (const auto& mesh : meshes)
    {
        if (!mesh)
            throw std::invalid_argument("outer-shell extraction of a null mesh");
        // The division fills a list of its own (it does not append).
        std::vector<boost::intrusive_ptr<VyaMesh>> groups;
        Vy::MeshUtil::DivideMeshPrimitivesByGroup(mesh, groups);
        pieces.insert(pieces.end(), groups.begin(), groups.end());
    }

    std::vector<std::pair<double, boost::intrusive_ptr<VyaMesh>>> candidates;
    for (const auto& piece : pieces)
    {
        const double volume = piece->CalcVolume(ON_3dPoint(0.0, 0.0, 0.0));
        if (volume > 0.0)
            candidates.emplace_back(volume, piece);
    }
    if (candidates.empty())
        return {};
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });

    // Each kept piece's containment test is made once, when it is first asked
    // (making one costs far more than a test).
    std::vector<boost::intrusive_ptr<VyaMesh>> kept{candidates.front().second};
    std::vector<std::unique_ptr<const RayContainment>> tests(1);
    for (size_t n = 1; n < candidates.size(); ++n)
    {
        const auto& candidate = candidates[n].second;
        for (size_t k = 0; k < kept.size(); ++k)
        {
            if (!tests[k])
                tests[k] = std::make_unique<const RayContainment>(kept[k]);
            if (!IsContainedIn(*tests[k], *candidate))
            {
                kept.push_back(candidate);
                tests.emplace_back();
                break;
            }
        }
    }
    counts[0] = pieces.size();
    counts[1] = kept.size();
    return kept;
}

bool IsContainedIn(boost::intrusive_ptr<const VyaMesh> container, boost::intrusive_ptr<const VyaMesh> piece)
{
    if (!container || !piece)
        throw std::invalid_argument("containment test of a null mesh");
    return IsContainedIn(RayContainment(container), *piece);
}

bool IsContainedIn(const TriangleDistanceTree& container, const VyaMesh& piece)
{
    return NoFirstVertexOutside(
        piece, [&container](const ON_3dPoint& p) { return container.Distance(p) < 0.0 ? -1 : 1; },
        [](const ON_3dPoint&) { return true; });
}

namespace {

// Pieces of one divided mesh share its vertex list. As shapes of the model
// each gets a list of just its own vertices, so that an edit of one shape (a
// scale of the selection moves the list in place) leaves the others where
// they are. Costs the pieces' own sizes, not the source's per piece.
void GiveSharedPiecesTheirOwnVertices(const std::vector<boost::intrusive_ptr<VyaMesh>>& kept)
{
    std::unordered_map<const VyaMesh::VertexArray*, size_t> holders;
    for (const auto& piece : kept)
        if (const auto vertices = piece->GetVertexArray())
            ++holders[vertices.get()];
    constexpr size_t kUnused = std::numeric_limits<size_t>::max();
    std::vector<size_t> newIndex;
    for (const auto& piece : kept)
    {
        const auto vertices = piece->GetVertexArray();
        const auto triangles = piece->GetVertexIndexArray();
        if (!vertices || !triangles || holders[vertices.get()] < 2)
            continue;
        // Every entry is unused between pieces: only the piece's own ones
        // are set, and put back below.
        if (newIndex.size() < vertices->size())
            newIndex.resize(vertices->size(), kUnused);
        auto own = std::make_shared<VyaMesh::VertexArray>();
        auto renumbered = std::make_shared<VyaMesh::TriangleIndexArray>(*triangles);
        for (VyaMesh::TriangleIndex& triangle : *renumbered)
            for (int corner = 0; corner < 3; ++corner)
            {
                size_t& index = newIndex.at(triangle[corner]);
                if (index == kUnused)
                {
                    index = own->size();
                    own->push_back((*vertices)[triangle[corner]]);
                }
                triangle[corner] = index;
            }
        for (const VyaMesh::TriangleIndex& triangle : *triangles)
            for (int corner = 0; corner < 3; ++corner)
                newIndex[triangle[corner]] = kUnused;
        piece->SetVertexArray(std::move(own));
        piece->SetVertexIndexArray(std::move(renumbered));
    }
}

// The placement under which the model shows all the shapes, when it shows
// them alike; none when they are shown under several placements.
boost::optional<ON_Xform> CommonPlacement(Vy::VymModel& model,
                                          const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& shapes)
{
    boost::optional<ON_Xform> common;
    for (const ON_Xform& placement : ShownPlacements(model, shapes))
    {
        if (!common)
            common = placement;
        else if (!(*common == placement))
            return boost::none;
    }
    return common;
}

// The pieces as mesh shapes of one new body under a new instance named after
// the model, after the root assembly's other instances, placed as given.
void AddOuterShellInstance(const boost::intrusive_ptr<Vy::VymModel>& model, const std::wstring& name,
                           const std::vector<boost::intrusive_ptr<VyaMesh>>& kept,
                           const boost::optional<ON_Xform>& placement = boost::none)
{
    GiveSharedPiecesTheirOwnVertices(kept);
    const auto instance = model->Create<Vy::VymInstance>();
    instance->SetName(name);
    if (placement && !placement->IsIdentity())
        instance->SetTransform(placement);
    model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
    const auto body = model->Create<Vy::VymBody>();
    instance->SetChildBody(body);
    for (const auto& piece : kept)
    {
        piece->CreateNormalPerTriangle();
        const auto shape = model->Create<Vy::VymMesh>();
        shape->SetPrimitive(piece);
        body->AddShape(shape);
    }
}

} // namespace

void ReplaceModelMeshes(boost::intrusive_ptr<Vy::VymModel> model, const std::vector<boost::intrusive_ptr<VyaMesh>>& kept)
{
    if (!model)
        throw std::invalid_argument("no model to put the outer shells into");
    const std::wstring name = model->GetName();
    model->Initialize();
    AddOuterShellInstance(model, name, kept);
}

void ReplaceInputMeshes(boost::intrusive_ptr<Vy::VymModel> model,
                        const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& input,
                        const std::vector<boost::intrusive_ptr<VyaMesh>>& kept)
{
    if (!model)
        throw std::invalid_argument("no model to put the outer shells into");
    // The pieces are in the coordinates of the bodies' own data: shown under
    // the placement that showed the input, they stay where the user saw it.
    const boost::optional<ON_Xform> placement = CommonPlacement(*model, input);
    for (const auto& shape : input)
        if (shape && shape->GetParentBody())
            shape->GetParentBody()->EraseShape(shape);
    AddOuterShellInstance(model, model->GetName(), kept, placement);
}
