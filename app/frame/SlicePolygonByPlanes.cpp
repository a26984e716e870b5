#include "app/frame/SlicePolygonByPlanes.h"
#include "mesh/ParallelLoop.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <stdexcept>

#include <boost/numeric/conversion/cast.hpp>

#include "core/base/ParallelExceptionTrap.h"
#include "core/geometry/VyaPolygonSlicer.h"
#include "platform/opennurbs/ON_Plane.h"
#include "ui/CancelException.h"

using Vy::VyaMeshPrimitive;
using Vy::kParallelLoopMinItems;
using Vy::VyaPolygonSlicer;

namespace detail {

// The triangles each plane can cut. A triangle meets plane k exactly when
// one of its corners lies under it and another does not; with the planes'
// common unit normal n and side values s = n . p of the corners (the very
// sums the slicer compares), that is min s < n . origin(k) <= max s, where a
// corner without a position counts as not under. The planes are found by a
// binary search in their side values, widened by two on both sides and
// then tested exactly, so that a sequence not quite ascending in its last
// bits misses nothing. Lists come out in ascending triangle order, the order
// the slicer meets them in the whole mesh.
class PlaneTriangleLists
{
public:
    PlaneTriangleLists(const VyaMeshPrimitive::VertexArray& vertices,
                       const VyaMeshPrimitive::TriangleIndexArray& triangles, const std::vector<ON_Plane>& planes)
    {
        const size_t planeCount = planes.size();
        m_offsets.assign(planeCount + 1, 0);
        // Without vertices the slicer cuts nothing.
        if (vertices.empty() || triangles.empty())
            return;
        const ON_3dVector& n = planes.front().Normal();
        const auto side = [&n](const ON_3dPoint& p) { return n.x * p.x + n.y * p.y + n.z * p.z; };
        std::vector<double> planeSides(planeCount);
        for (size_t k = 0; k < planeCount; ++k)
            planeSides[k] = side(planes[k].Origin());

        std::vector<double> lows(triangles.size());
        std::vector<double> highs(triangles.size());
        std::vector<std::pair<uint32_t, uint32_t>> spans(triangles.size());
        const auto spans64 = static_cast<int64_t>(triangles.size());
#pragma omp parallel for schedule(static) if (spans64 >= kParallelLoopMinItems)
        for (int64_t i = 0; i < spans64; ++i)
        {
            const auto& t = triangles[static_cast<size_t>(i)];
            double low = std::numeric_limits<double>::infinity();
            double high = -std::numeric_limits<double>::infinity();
            for (int j = 0; j < 3; ++j)
            {
                const double s = side(vertices.at(t[j]));
                if (s < low)
                    low = s;
                // NaN is never under a plane: it raises the high end to all.
                high = std::isnan(s) ? std::numeric_limits<double>::infinity() : std::max(high, s);
            }
            lows[static_cast<size_t>(i)] = low;
            highs[static_cast<size_t>(i)] = high;
            const auto first = std::upper_bound(planeSides.begin(), planeSides.end(), low) - planeSides.begin();
            const auto last = std::upper_bound(planeSides.begin(), planeSides.end(), high) - planeSides.begin();
            spans[static_cast<size_t>(i)] = {static_cast<uint32_t>(std::max<int64_t>(first - 2, 0)),
                                             static_cast<uint32_t>(std::min<int64_t>(last + 2, planeCount))};
        }
        const auto meets = [&](size_t triangle, size_t k) {
            return lows[triangle] < planeSides[k] && !(highs[triangle] < planeSides[k]);
        };
        for (size_t i = 0; i < triangles.size(); ++i)
            for (uint32_t k = spans[i].first; k < spans[i].second; ++k)
                m_offsets[k + 1] += meets(i, k) ? 1 : 0;
        for (size_t k = 0; k < planeCount; ++k)
            m_offsets[k + 1] += m_offsets[k];
        m_triangles.resize(m_offsets.back());
        std::vector<size_t> fill(m_offsets.begin(), m_offsets.end() - 1);
        for (size_t i = 0; i < triangles.size(); ++i)
            for (uint32_t k = spans[i].first; k < spans[i].second; ++k)
                if (meets(i, k))
                    m_triangles[fill[k]++] = static_cast<uint32_t>(i);
    }

    // The triangles plane k can cut, ascending.
    std::pair<const uint32_t*, const uint32_t*> Of(size_t k) const
    {
        return {m_triangles.data() + m_offsets[k], m_triangles.data() + m_offsets[k + 1]};
    }

private:
    std::vector<size_t> m_offsets;
    std::vector<uint32_t> m_triangles;
};

} // namespace detail

namespace {

// The part of the mesh one plane cuts: its triangles and the vertices they
// use, both in their order in the whole mesh, so the slicer walks them as it
// would walk the whole mesh (vertex numbers only order edges and link
// neighbours; a renumbering that keeps their order changes nothing).
struct PlanePart
{
    VyaMeshPrimitive::VertexArray vertices;
    VyaMeshPrimitive::TriangleIndexArray triangles;
    std::vector<VyaMeshPrimitive::TriangleIndex> normalTriangles; // triangle i uses normals[i]
    std::vector<ON_3dVector> normals;

    PlanePart(const VyaMeshPrimitive::VertexArray& allVertices,
              const VyaMeshPrimitive::TriangleIndexArray& allTriangles,
              std::pair<const uint32_t*, const uint32_t*> list, const std::vector<ON_3dVector>* allNormals)
    {
        std::vector<uint32_t> used;
        used.reserve(3 * static_cast<size_t>(list.second - list.first));
        for (const uint32_t* t = list.first; t != list.second; ++t)
            for (int j = 0; j < 3; ++j)
                used.push_back(static_cast<uint32_t>(allTriangles[*t][j]));
        std::sort(used.begin(), used.end());
        used.erase(std::unique(used.begin(), used.end()), used.end());
        vertices.reserve(used.size());
        for (const uint32_t v : used)
            vertices.push_back(allVertices[v]);
        const auto local = [&used](size_t v) {
            return static_cast<size_t>(std::lower_bound(used.begin(), used.end(), static_cast<uint32_t>(v)) -
                                       used.begin());
        };
        triangles.reserve(used.size());
        for (const uint32_t* t = list.first; t != list.second; ++t)
        {
            const auto& tri = allTriangles[*t];
            triangles.emplace_back(local(tri[0]), local(tri[1]), local(tri[2]));
            if (allNormals)
            {
                const size_t i = normals.size();
                normalTriangles.emplace_back(i, i, i);
                normals.push_back((*allNormals)[*t]);
            }
        }
    }
};

} // namespace

PlaneSlicer::PlaneSlicer(boost::intrusive_ptr<const VyaMeshPrimitive> mesh, const ON_Line& line, uint64_t count,
                         bool withNormals)
{
    // One plane is a layer one voxel thick, cut through its middle.
    if (!line.IsValid() || count < 1)
        return;
    if (!mesh)
        throw std::invalid_argument("slicing without a mesh");
    const auto planeCount = boost::numeric_cast<int64_t>(count);
    m_mesh = std::move(mesh);
    m_vertexArray = m_mesh->GetVertexArray();
    m_triangleArray = m_mesh->GetVertexIndexArray();
    static const VyaMeshPrimitive::VertexArray kNoVertices;
    static const VyaMeshPrimitive::TriangleIndexArray kNoTriangles;
    const VyaMeshPrimitive::VertexArray& vertices = m_vertexArray ? *m_vertexArray : kNoVertices;
    const VyaMeshPrimitive::TriangleIndexArray& triangles = m_triangleArray ? *m_triangleArray : kNoTriangles;

    // Every corner of a triangle uses that triangle's unit normal.
    if (withNormals)
    {
        const auto triangleCount = boost::numeric_cast<int64_t>(triangles.size());
        m_triangleNormals.resize(triangles.size());
        ParallelExceptionTrap trap;
#pragma omp parallel for schedule(static) if (triangleCount >= kParallelLoopMinItems)
        for (int64_t t = 0; t < triangleCount; ++t)
        {
            trap.Run([&] {
                const auto& tri = triangles[static_cast<size_t>(t)];
                const ON_3dPoint& a = vertices.at(tri[0]);
                const ON_3dPoint& b = vertices.at(tri[1]);
                const ON_3dPoint& c = vertices.at(tri[2]);
                m_triangleNormals[static_cast<size_t>(t)] = ON_CrossProduct(b - a, c - b).UnitVector();
            });
        }
        trap.Rethrow();
    }

    const ON_3dVector direction = line.Tangent();
    m_planes.reserve(count);
    for (int64_t k = 0; k < planeCount; ++k)
        m_planes.emplace_back(line.PointAt((static_cast<double>(k) + 0.5) / static_cast<double>(count)), direction);
    // The slicer's own refusals (a corner beyond the vertex array, more than
    // 2^31 - 1 triangles), before any work.
    if (!vertices.empty())
    {
        boost::numeric_cast<int32_t>(triangles.size());
        for (const auto& tri : triangles)
            if (tri[0] >= vertices.size() || tri[1] >= vertices.size() || tri[2] >= vertices.size())
                throw std::out_of_range("vertex index out of range");
    }
    m_lists = std::make_unique<detail::PlaneTriangleLists>(vertices, triangles, m_planes);
    m_withNormals = withNormals;
}

PlaneSlicer::~PlaneSlicer() = default;

void PlaneSlicer::Cut(size_t k, std::vector<std::vector<ON_3dPoint>>& closed,
                      std::vector<std::vector<ON_3dVector>>* normals,
                      std::vector<std::vector<ON_3dPoint>>* open) const
{
    static const VyaMeshPrimitive::VertexArray kNoVertices;
    static const VyaMeshPrimitive::TriangleIndexArray kNoTriangles;
    const VyaMeshPrimitive::VertexArray& vertices = m_vertexArray ? *m_vertexArray : kNoVertices;
    const VyaMeshPrimitive::TriangleIndexArray& triangles = m_triangleArray ? *m_triangleArray : kNoTriangles;
    const bool withNormals = normals && m_withNormals;
    const ON_Plane& cut = m_planes.at(k);
    const PlanePart part(vertices, triangles, m_lists->Of(k), withNormals ? &m_triangleNormals : nullptr);
    const auto slicer = withNormals ? std::make_unique<VyaPolygonSlicer>(0.0, part.vertices, part.triangles,
                                                                         part.normalTriangles, part.normals, cut,
                                                                         false)
                                    : std::make_unique<VyaPolygonSlicer>(0.0, part.vertices, part.triangles, cut);
    const VyaPolygonSlicer::PolylineArray& polylines = slicer->GetPolyline();
    // The lists' own vectors are filled again, so that a caller cutting plane
    // after plane into the same lists keeps their memory.
    size_t closedCount = 0;
    size_t normalCount = 0;
    size_t openCount = 0;
    const auto nextOf = [](auto& lists, size_t& count) -> auto& {
        if (count == lists.size())
            lists.emplace_back();
        auto& list = lists[count++];
        list.clear();
        return list;
    };
    for (const auto& [points, isClosed] : polylines)
    {
        if (isClosed)
        {
            std::vector<ON_3dPoint>& positions = nextOf(closed, closedCount);
            positions.reserve(points.size());
            for (const auto& point : points)
                positions.push_back(point.m_point);
            if (withNormals)
            {
                std::vector<ON_3dVector>& pointNormals = nextOf(*normals, normalCount);
                pointNormals.reserve(points.size());
                // Normal i belongs to segment i -> i + 1, which runs in the
                // triangle after the point: where the point joins two faces
                // of different normals, that is the second one.
                for (const auto& point : points)
                    pointNormals.push_back(point.m_bTwoNormals ? point.m_normal2 : point.m_normal);
            }
        }
        else if (open && !withNormals)
        {
            std::vector<ON_3dPoint>& positions = nextOf(*open, openCount);
            positions.reserve(points.size());
            for (const auto& point : points)
                positions.push_back(point.m_point);
        }
    }
    closed.resize(closedCount);
    if (normals)
        normals->resize(normalCount);
    if (open)
        open->resize(openCount);
}

bool SlicePolygonByPlanes(boost::intrusive_ptr<const VyaMeshPrimitive> mesh, const ON_Line& line, uint64_t count,
                          SlicePolylines& closed, SliceNormals* normals, VyUI::ProgressStatusBase* progress,
                          SlicePolylines* open)
{
    const PlaneSlicer slicer(std::move(mesh), line, count, normals != nullptr);
    return SlicePolygonByPlanes(slicer, closed, normals, progress, open);
}

bool SlicePolygonByPlanes(const PlaneSlicer& slicer, SlicePolylines& closed, SliceNormals* normals,
                          VyUI::ProgressStatusBase* progress, SlicePolylines* open)
{
    if (!slicer.IsValid())
        return false;
    const size_t count = slicer.GetPlaneCount();
    const auto planeCount = static_cast<int64_t>(count);
    closed.assign(count, {});
    if (open)
        open->assign(count, {});
    if (normals)
        normals->assign(count, {});

    std::mutex stepMutex;
    ParallelExceptionTrap trap;
#pragma omp parallel for schedule(static)
    for (int64_t k = 0; k < planeCount; ++k)
    {
        trap.Run([&] {
            if (progress && progress->IsRequestStop())
                return;
            const auto plane = static_cast<size_t>(k);
            slicer.Cut(plane, closed[plane], normals ? &(*normals)[plane] : nullptr,
                       open && !normals ? &(*open)[plane] : nullptr);
            if (progress)
            {
                std::lock_guard<std::mutex> lock(stepMutex);
                progress->SetCurStep(progress->GetCurStep() + 1);
            }
        });
    }
    trap.Rethrow();
    VyUI::ThrowIfStopRequested(progress);
    return true;
}
