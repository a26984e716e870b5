#include "core/geometry/ProjectedOutline.h"

#include <cmath>
#include <new>
#include <stdexcept>

#include <boost/geometry/algorithms/area.hpp>
#include <boost/geometry/algorithms/correct.hpp>
#include <boost/geometry/algorithms/covered_by.hpp>
#include <boost/geometry/algorithms/within.hpp>

// Boost.Geometry 1.74's rescale policy trips a false -Wmaybe-uninitialized
// in union_ at -O2; the warning is inside the library, not in our code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/geometry/algorithms/union.hpp>
#pragma GCC diagnostic pop

#include "core/geometry/TraceLoopFromTriangleArray.h"

namespace Vy {

namespace {

namespace bg = boost::geometry;

using Ring = ProjectedPolygon::ring_type;
using TriangleList = std::vector<VyaMeshPrimitive::TriangleIndex>;

// 0.01 degree in radians, compared with the cosine between a triangle's
// normal and the plane normal.
constexpr double kFacingThreshold = 1.7453292519943296e-4;

// Twice the signed area, positive for a counter-clockwise loop.
double TwiceSignedArea(const Ring& ring)
{
    double sum = 0.0;
    for (size_t i = 0; i < ring.size(); ++i)
    {
        const ON_2dPoint& a = ring[i];
        const ON_2dPoint& b = ring[(i + 1) % ring.size()];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum;
}

// True when `hole` lies inside `outer`: decided by the first hole point that
// is not on the outer ring (a hole whose points all lie on it counts as
// inside).
bool HoleInside(const Ring& hole, const Ring& outer)
{
    for (const ON_2dPoint& p : hole)
    {
        if (bg::within(p, outer))
            return true;
        if (!bg::covered_by(p, outer))
            return false;
    }
    return true;
}

// The regions bounded by the loops of one side. `turn` is +1 for the front
// (its triangles run counter-clockwise in the plane) and -1 for the back.
// Loops turning with the side are outer boundaries; loops turning against it
// are holes of the smallest outer boundary around them.
std::vector<ProjectedPolygon> SideRegions(const std::vector<std::vector<size_t>>& loops,
                                          const std::vector<ON_2dPoint>& uv, double turn)
{
    std::vector<ProjectedPolygon> regions;
    std::vector<double> regionAreas;
    std::vector<Ring> holes;
    for (const std::vector<size_t>& loop : loops)
    {
        Ring ring;
        for (size_t v : loop)
            ring.push_back(uv.at(v));
        const double area = TwiceSignedArea(ring) * turn;
        if (area > 0.0)
        {
            ProjectedPolygon polygon;
            polygon.outer() = std::move(ring);
            bg::correct(polygon.outer());
            regions.push_back(std::move(polygon));
            regionAreas.push_back(area);
        }
        else if (area < 0.0)
            holes.push_back(std::move(ring));
    }
    for (Ring& hole : holes)
    {
        size_t best = regions.size();
        for (size_t r = 0; r < regions.size(); ++r)
            if ((best == regions.size() || regionAreas[r] < regionAreas[best]) && HoleInside(hole, regions[r].outer()))
                best = r;
        if (best < regions.size())
            regions[best].inners().push_back(std::move(hole));
    }
    for (ProjectedPolygon& region : regions)
        bg::correct(region);
    return regions;
}

// Drops spikes (a point, the next, and back to the first) and rings left
// with fewer than three corners.
void CleanRing(Ring& ring)
{
    for (size_t i = 2; i < ring.size(); ++i)
        if (ring[i - 2] == ring[i])
            ring.erase(ring.begin() + std::ptrdiff_t(i - 2), ring.begin() + std::ptrdiff_t(i));
    if (ring.size() < 4)
        ring.clear();
}

void CleanOutline(ProjectedOutline& outline)
{
    ProjectedOutline kept;
    for (ProjectedPolygon& polygon : outline)
    {
        CleanRing(polygon.outer());
        if (polygon.outer().empty())
            continue;
        auto& inners = polygon.inners();
        for (Ring& inner : inners)
            CleanRing(inner);
        inners.erase(std::remove_if(inners.begin(), inners.end(), [](const Ring& r) { return r.empty(); }),
                     inners.end());
        kept.push_back(std::move(polygon));
    }
    outline = std::move(kept);
}

void Merge(ProjectedOutline& outline, const ProjectedPolygon& polygon)
{
    if (outline.empty())
    {
        outline.push_back(polygon);
        return;
    }
    ProjectedOutline merged;
    bg::union_(outline, polygon, merged);
    bg::correct(merged);
    CleanOutline(merged);
    outline = std::move(merged);
}

// Projects one mesh and merges its regions into the outline; false when a
// side cannot be traced.
bool ProjectMesh(const ON_Plane& plane, const VyaMeshPrimitive& mesh, ProjectedOutline& outline)
{
    const auto vertices = mesh.GetVertexArray();
    const auto triangles = mesh.GetVertexIndexArray();
    if (!vertices || !triangles)
        return true;
    std::vector<ON_2dPoint> uv;
    uv.reserve(vertices->size());
    for (const ON_3dPoint& p : *vertices)
        uv.emplace_back(ON_DotProduct(ON_3dVector(p), plane.xaxis), ON_DotProduct(ON_3dVector(p), plane.yaxis));

    TriangleList front, back;
    for (const VyaMeshPrimitive::TriangleIndex& t : *triangles)
    {
        const ON_3dPoint& p0 = vertices->at(t[0]);
        ON_3dVector n = ON_CrossProduct(vertices->at(t[1]) - p0, vertices->at(t[2]) - p0);
        if (!n.Unitize())
            continue;
        const double c = ON_DotProduct(n, plane.zaxis);
        if (c > kFacingThreshold)
            front.push_back(t);
        else if (c < -kFacingThreshold)
            back.push_back(t);
    }

    std::vector<std::vector<size_t>> frontLoops, backLoops;
    if (!TraceLoopFromTriangleArray(front, frontLoops) || !TraceLoopFromTriangleArray(back, backLoops))
        return false;
    std::vector<ProjectedPolygon> regions = SideRegions(frontLoops, uv, 1.0);
    std::vector<ProjectedPolygon> backRegions = SideRegions(backLoops, uv, -1.0);
    regions.insert(regions.end(), backRegions.begin(), backRegions.end());
    for (const ProjectedPolygon& region : regions)
        Merge(outline, region);
    return true;
}

} // namespace

ON_BoundingBox TrimmedFace2D::CalcBoundingBox() const
{
    ON_BoundingBox box;
    for (const ON_2dPoint& p : m_outerLoop)
        box.Set(ON_3dPoint(p.x, p.y, 0.0), box.IsValid());
    return box;
}

namespace GeometryImple {

bool VyaGetProjectedLoops(const ON_Plane& plane, const ProjectedMeshList& meshes, ProjectedOutline& outline)
{
    if (meshes.empty())
        return false;
    for (const auto& mesh : meshes)
    {
        if (!mesh)
            return false;
        try
        {
            if (!ProjectMesh(plane, *mesh, outline))
                return false;
        }
        catch (const std::bad_alloc&)
        {
            throw;
        }
        catch (const std::exception&)
        {
            // Invalid input to the union, turn failures, indices beyond the
            // vertex array: the outline cannot be computed.
            return false;
        }
    }
    return true;
}

} // namespace GeometryImple

bool VyaGetProjectedLoops(const ON_Plane& plane, const ProjectedMeshList& meshes, std::vector<TrimmedFace2D>& faces)
{
    ProjectedOutline outline;
    if (!GeometryImple::VyaGetProjectedLoops(plane, meshes, outline))
        return false;
    faces.resize(outline.size());
    for (size_t i = 0; i < outline.size(); ++i)
    {
        const ProjectedPolygon& polygon = outline[i];
        faces[i].m_outerLoop.assign(polygon.outer().begin(), polygon.outer().end());
        faces[i].m_innerLoops.clear();
        for (const Ring& inner : polygon.inners())
            faces[i].m_innerLoops.emplace_back(inner.begin(), inner.end());
    }
    return true;
}

double VyaCalcProjectionArea(const ON_3dVector& direction, const ProjectedMeshList& meshes)
{
    if (meshes.empty())
        return 0.0;
    // A direction without a plane normal has no projection.
    if (!direction.IsValid() || direction.IsZero())
        return -1.0;
    try
    {
        ProjectedOutline outline;
        if (!GeometryImple::VyaGetProjectedLoops(ON_Plane(ON_3dPoint(0.0, 0.0, 0.0), direction), meshes, outline))
            return -1.0;
        return bg::area(outline);
    }
    catch (const std::bad_alloc&)
    {
        throw;
    }
    catch (const std::exception&)
    {
        return -1.0;
    }
}

} // namespace Vy
