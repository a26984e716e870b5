#include "core/geometry/ProjectedOutline.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <new>
#include <stdexcept>

#include <boost/geometry/algorithms/area.hpp>
#include <boost/geometry/algorithms/correct.hpp>
#include <boost/geometry/algorithms/covered_by.hpp>
#include <boost/geometry/algorithms/envelope.hpp>
#include <boost/geometry/algorithms/is_valid.hpp>
#include <boost/geometry/algorithms/within.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/index/rtree.hpp>

// Boost.Geometry 1.74's rescale policy trips a false -Wmaybe-uninitialized
// in union_ at -O2; the warning is inside the library, not in our code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <boost/geometry/algorithms/union.hpp>
#pragma GCC diagnostic pop

#include "core/geometry/PolygonArea.h"
#include "core/geometry/TraceLoopFromTriangleArray.h"

namespace Vy {

namespace {

namespace bg = boost::geometry;

using Ring = ProjectedPolygon::ring_type;
using TriangleList = std::vector<VyaMeshPrimitive::TriangleIndex>;

// 0.01 degree in radians, compared with the cosine between a triangle's
// normal and the plane normal.
constexpr double kFacingThreshold = 1.7453292519943296e-4;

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

ProjectedOutline Union(const ProjectedOutline& a, const ProjectedOutline& b)
{
    ProjectedOutline merged;
    bg::union_(a, b, merged);
    // The overlay can lose its way on rings that touch themselves and answer
    // nothing; an outline of no area would pass for a result.
    if (merged.empty() && !(a.empty() && b.empty()))
        throw std::runtime_error("polygon union lost both parts");
    bg::correct(merged);
    CleanOutline(merged);
    return merged;
}

// Joins the parts in pairs, then the pairs in pairs, and so on: a union costs
// as much as both of its operands, so joining one part at a time to a
// growing outline costs the square of the number of parts.
ProjectedOutline UnionAll(std::vector<ProjectedOutline>&& parts)
{
    while (parts.size() > 1)
    {
        std::vector<ProjectedOutline> joined;
        joined.reserve((parts.size() + 1) / 2);
        for (size_t i = 0; i + 1 < parts.size(); i += 2)
            joined.push_back(Union(parts[i], parts[i + 1]));
        if (parts.size() % 2 == 1)
            joined.push_back(std::move(parts.back()));
        parts = std::move(joined);
    }
    return parts.empty() ? ProjectedOutline() : std::move(parts.front());
}

// The representative of `i` in a union-find forest.
size_t Root(std::vector<size_t>& parent, size_t i)
{
    while (parent[i] != i)
    {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// The items grouped by their representatives in a union-find forest over
// their positions: groups in the order of their first item, items in their
// own order.
template <class T>
std::vector<std::vector<T>> GroupByRoot(std::vector<size_t>& parent, std::vector<T>&& items)
{
    std::vector<std::vector<T>> groups;
    std::vector<size_t> groupOf(items.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        const size_t root = Root(parent, i);
        if (groupOf[root] == items.size())
        {
            groupOf[root] = groups.size();
            groups.emplace_back();
        }
        groups[groupOf[root]].push_back(std::move(items[i]));
    }
    return groups;
}

// Merges the regions into the outline. Only parts whose boxes meet can
// change each other, so they are grouped by overlapping boxes (through an
// R-tree) and each group is joined on its own; groups lie apart and are
// simply put side by side. A mesh of many separate pieces (a scan in
// patches, a surface whose facing flips) thus costs n log n, not n squared.
void MergeAll(ProjectedOutline& outline, std::vector<ProjectedPolygon>&& regions)
{
    namespace bgi = bg::index;
    using Box = bg::model::box<ON_2dPoint>;
    std::vector<ProjectedOutline> parts;
    parts.reserve(regions.size() + 1);
    if (!outline.empty())
        parts.push_back(outline); // a copy: a failed union leaves the outline as it was
    for (ProjectedPolygon& region : regions)
        parts.push_back(ProjectedOutline{std::move(region)});

    std::vector<std::pair<Box, size_t>> boxes;
    boxes.reserve(parts.size());
    for (size_t i = 0; i < parts.size(); ++i)
        boxes.emplace_back(bg::return_envelope<Box>(parts[i]), i);
    const bgi::rtree<std::pair<Box, size_t>, bgi::rstar<16>> tree(boxes.begin(), boxes.end());
    std::vector<size_t> parent(parts.size());
    for (size_t i = 0; i < parent.size(); ++i)
        parent[i] = i;
    std::vector<std::pair<Box, size_t>> met;
    for (const auto& [box, i] : boxes)
    {
        met.clear();
        tree.query(bgi::intersects(box), std::back_inserter(met));
        for (const auto& other : met)
            parent[Root(parent, other.second)] = Root(parent, i);
    }

    ProjectedOutline merged;
    for (std::vector<ProjectedOutline>& group : GroupByRoot(parent, std::move(parts)))
    {
        ProjectedOutline joined = UnionAll(std::move(group));
        merged.insert(merged.end(), std::make_move_iterator(joined.begin()), std::make_move_iterator(joined.end()));
    }
    outline = std::move(merged);
}

// The pieces of one side: sets of triangles joined through shared sides.
std::vector<TriangleList> ConnectedPieces(const TriangleList& triangles)
{
    std::vector<std::pair<std::pair<size_t, size_t>, size_t>> sides;
    sides.reserve(3 * triangles.size());
    for (size_t i = 0; i < triangles.size(); ++i)
        for (int k = 0; k < 3; ++k)
        {
            const size_t a = triangles[i][k];
            const size_t b = triangles[i][(k + 1) % 3];
            sides.push_back({{std::min(a, b), std::max(a, b)}, i});
        }
    std::sort(sides.begin(), sides.end());
    std::vector<size_t> parent(triangles.size());
    for (size_t i = 0; i < parent.size(); ++i)
        parent[i] = i;
    for (size_t i = 1; i < sides.size(); ++i)
        if (sides[i].first == sides[i - 1].first)
            parent[Root(parent, sides[i].second)] = Root(parent, sides[i - 1].second);

    return GroupByRoot(parent, TriangleList(triangles));
}

// True when the interiors of the triangles a and b (corners in the plane)
// overlap: no side of either separates them. Triangles that only share a
// side or a corner, to within `tolerance` across a side, do not overlap.
bool InteriorsOverlap(const std::array<ON_2dPoint, 3>& a, const std::array<ON_2dPoint, 3>& b, double tolerance)
{
    for (const auto* t : {&a, &b})
        for (int k = 0; k < 3; ++k)
        {
            ON_2dVector normal(-((*t)[(k + 1) % 3].y - (*t)[k].y), (*t)[(k + 1) % 3].x - (*t)[k].x);
            if (!normal.Unitize())
                return false;
            double aLow = DBL_MAX, aHigh = -DBL_MAX, bLow = DBL_MAX, bHigh = -DBL_MAX;
            for (int i = 0; i < 3; ++i)
            {
                const double pa = ON_2dVector(a[i]) * normal;
                const double pb = ON_2dVector(b[i]) * normal;
                aLow = std::min(aLow, pa);
                aHigh = std::max(aHigh, pa);
                bLow = std::min(bLow, pb);
                bHigh = std::max(bHigh, pb);
            }
            if (aHigh <= bLow + tolerance || bHigh <= aLow + tolerance)
                return false;
        }
    return true;
}

// The regions a piece of triangles that lie over each other covers. The
// triangles are dealt into layers, each taking a triangle that overlaps none
// of its own, so that the loops of every layer bound its region; the layers'
// regions are merged with the rest. (Merging the triangles one by one took a
// polygon union per triangle, and over hundreds of them the unions' rounding
// left crossing rings that later unions turned into nothing.)
std::vector<ProjectedPolygon> LayeredRegions(const TriangleList& triangles, const std::vector<ON_2dPoint>& uv,
                                             double turn)
{
    namespace bgi = bg::index;
    using Box = bg::model::box<ON_2dPoint>;
    using Corners = std::array<ON_2dPoint, 3>;
    struct Layer
    {
        TriangleList triangles;
        std::vector<Corners> corners;
        bgi::rtree<std::pair<Box, size_t>, bgi::quadratic<16>> boxes;
    };
    double reach = 0.0;
    for (const VyaMeshPrimitive::TriangleIndex& t : triangles)
        for (int k = 0; k < 3; ++k)
            reach = std::max({reach, std::fabs(uv.at(t[k]).x), std::fabs(uv.at(t[k]).y)});
    // Shared sides and corners meet to within the rounding of the projection.
    const double tolerance = 1e-12 * reach;

    std::vector<Layer> layers;
    std::vector<std::pair<Box, size_t>> met;
    for (const VyaMeshPrimitive::TriangleIndex& t : triangles)
    {
        const Corners corners = {uv.at(t[0]), uv.at(t[1]), uv.at(t[2])};
        Box box(corners[0], corners[0]);
        bg::expand(box, corners[1]);
        bg::expand(box, corners[2]);
        Layer* free = nullptr;
        for (Layer& layer : layers)
        {
            met.clear();
            layer.boxes.query(bgi::intersects(box), std::back_inserter(met));
            if (std::none_of(met.begin(), met.end(), [&](const std::pair<Box, size_t>& other) {
                    return InteriorsOverlap(corners, layer.corners[other.second], tolerance);
                }))
            {
                free = &layer;
                break;
            }
        }
        if (!free)
            free = &layers.emplace_back();
        free->boxes.insert({box, free->corners.size()});
        free->corners.push_back(corners);
        free->triangles.push_back(t);
    }

    std::vector<ProjectedPolygon> regions;
    std::vector<std::vector<size_t>> loops;
    for (const Layer& layer : layers)
    {
        loops.clear();
        if (!TraceLoopFromTriangleArray(layer.triangles, loops))
            throw std::logic_error("a layer of triangles that do not overlap shares a side three times");
        std::vector<ProjectedPolygon> layerRegions = SideRegions(loops, uv, turn);
        regions.insert(regions.end(), std::make_move_iterator(layerRegions.begin()),
                       std::make_move_iterator(layerRegions.end()));
    }
    return regions;
}

// The regions the triangles of one side cover; false when they cannot be
// traced. Their boundary loops bound them as long as no two triangles lie
// over each other in the plane. Where they do (a ramp winding more than once
// round its axis, a surface folded over itself on one side) a loop crosses
// itself or its holes, and as a ring it would count the doubly covered area
// twice or give a region that cannot be merged: each piece of joined
// triangles whose loops do not bound valid regions is dealt into layers of
// triangles that do not overlap (LayeredRegions).
bool SideCoverage(const TriangleList& side, const std::vector<ON_2dPoint>& uv, double turn,
                  std::vector<ProjectedPolygon>& regions)
{
    const auto valid = [](const std::vector<ProjectedPolygon>& polygons) {
        return std::all_of(polygons.begin(), polygons.end(),
                           [](const ProjectedPolygon& polygon) { return bg::is_valid(polygon); });
    };
    std::vector<std::vector<size_t>> loops;
    if (!TraceLoopFromTriangleArray(side, loops))
        return false;
    std::vector<ProjectedPolygon> traced = SideRegions(loops, uv, turn);
    if (!valid(traced))
    {
        traced.clear();
        for (const TriangleList& piece : ConnectedPieces(side))
        {
            loops.clear();
            if (!TraceLoopFromTriangleArray(piece, loops))
                return false;
            std::vector<ProjectedPolygon> pieceRegions = SideRegions(loops, uv, turn);
            if (!valid(pieceRegions))
                pieceRegions = LayeredRegions(piece, uv, turn);
            traced.insert(traced.end(), std::make_move_iterator(pieceRegions.begin()),
                          std::make_move_iterator(pieceRegions.end()));
        }
    }
    regions.insert(regions.end(), std::make_move_iterator(traced.begin()), std::make_move_iterator(traced.end()));
    return true;
}

// Projects one mesh and appends its regions; false when a side cannot be
// traced.
bool ProjectMesh(const ON_Plane& plane, const VyaMeshPrimitive& mesh, std::vector<ProjectedPolygon>& regions)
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

    // Both sides are traced before either is kept: a side that cannot be
    // traced adds nothing of the mesh.
    std::vector<ProjectedPolygon> meshRegions;
    if (!SideCoverage(front, uv, 1.0, meshRegions) || !SideCoverage(back, uv, -1.0, meshRegions))
        return false;
    regions.insert(regions.end(), std::make_move_iterator(meshRegions.begin()),
                   std::make_move_iterator(meshRegions.end()));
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
    std::vector<ProjectedPolygon> regions;
    for (const auto& mesh : meshes)
    {
        if (!mesh)
            return false;
        try
        {
            if (!ProjectMesh(plane, *mesh, regions))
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
    try
    {
        MergeAll(outline, std::move(regions));
    }
    catch (const std::bad_alloc&)
    {
        throw;
    }
    catch (const std::exception&)
    {
        return false;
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
