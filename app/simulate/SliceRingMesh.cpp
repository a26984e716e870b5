#include "app/simulate/SliceRingMesh.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>

#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Plane.h"

using Vy::VyaMeshPrimitive;

std::vector<double> CalcSliceHeights(const ON_BoundingBox& box, const ON_Interval& zRange, int sliceCount)
{
    if (sliceCount < 2)
        throw std::invalid_argument("at least two slices are needed");
    // Just inside the box, by a part of its height: the slices of a box
    // scaled are the box's scaled. Far from the origin that is less than the
    // step between doubles, and the slice would lie on the lowest or highest
    // face: it is then the next double inside.
    const double inset = 2e-12 * (box.m_max.z - box.m_min.z);
    double zLow = std::max(box.m_min.z + inset, std::nextafter(box.m_min.z, HUGE_VAL));
    double zHigh = std::min(box.m_max.z - inset, std::nextafter(box.m_max.z, -HUGE_VAL));
    if (zRange.Min() > zLow)
        zLow = zRange.Min();
    if (zRange.Max() < zHigh)
        zHigh = zRange.Max();
    std::vector<double> heights;
    if (!(zLow <= zHigh))
        return heights;
    // Each height from the lowest: added up step by step, the rounding of
    // every addition at the height's magnitude would pile up (far from the
    // origin by more than the slices' own rounding).
    const double step = (zHigh - zLow) / (sliceCount - 1);
    heights.reserve(static_cast<size_t>(sliceCount));
    for (int i = 0; i + 1 < sliceCount; ++i)
        heights.push_back(zLow + i * step);
    heights.push_back(zHigh);
    return heights;
}

void StitchRings(const std::vector<ON_3dPoint>& vertices, size_t lower, size_t upper, size_t lowerUV,
                 size_t upperUV, VyaMeshPrimitive::TriangleIndexArray& triangles,
                 VyaMeshPrimitive::TriangleIndexArray& uvTriangles)
{
    const size_t end = vertices.size();
    if (!(lower < upper && upper < end))
        throw std::invalid_argument("StitchRings: a ring without points");
    // Two diagonals of one length (those of a quadrilateral between two
    // rings alike) come out a few units in the last place of the largest
    // coordinate apart, or as far as the rings' finest detail: nearer than
    // that they are a tie.
    double largest = 0.0;
    ON_BoundingBox box;
    for (size_t k = lower; k < end; ++k) {
        largest = std::max({largest, std::fabs(vertices[k].x), std::fabs(vertices[k].y), std::fabs(vertices[k].z)});
        box.Set(vertices[k], TRUE);
    }
    const double tie = std::max(8.0 * DBL_EPSILON * largest, kSliceRingResolution * box.Diagonal().Length());
    size_t i = lower, g = upper, a = lowerUV, b = upperUV;
    bool lowerDone = false, upperDone = false;
    while (!(lowerDone && upperDone)) {
        const size_t nextLower = i + 1 == upper ? lower : i + 1;
        const size_t nextUpper = g + 1 == end ? upper : g + 1;
        bool advanceLower = false;
        if (upperDone)
            advanceLower = true;
        else if (!lowerDone)
            advanceLower =
                vertices[g].DistanceTo(vertices[nextLower]) < vertices[i].DistanceTo(vertices[nextUpper]) - tie;
        if (advanceLower) {
            triangles.emplace_back(i, g, nextLower);
            uvTriangles.emplace_back(a, b, a + 1);
            ++a;
            lowerDone = nextLower == lower;
            i = nextLower;
        } else {
            triangles.emplace_back(i, g, nextUpper);
            uvTriangles.emplace_back(a, b, b + 1);
            ++b;
            upperDone = nextUpper == upper;
            g = nextUpper;
        }
    }
}

namespace {

// A triangle whose corners all lie within the rounding of one height, and
// which way it faces.
struct FlatFace
{
    double low = 0.0, high = 0.0;
    bool up = false;
};

// How near a slice at z may come to a flat face and still meet it only by
// the rounding of where the model lies: a few units in the last place of
// the height, or where that is finer twice the slices' inset of 2e-12 of
// the box's height (the slices' own offset from even steps).
double FlatFaceTie(double z, double height)
{
    return std::max(8.0 * DBL_EPSILON * std::fabs(z), 4e-12 * height);
}

// How far clear of a flat face a slice is moved: the inset of the lowest and
// highest slices, or where that is finer a few units in the last place, so
// that it clears every corner of the face as rounded where the model lies.
double SliceInset(double z, double height)
{
    return std::max(2.0 * DBL_EPSILON * std::fabs(z), 2e-12 * height);
}

std::vector<FlatFace> FindFlatFaces(const VyaMeshPrimitive::VertexArray& points,
                                    const VyaMeshPrimitive::TriangleIndexArray& faces, double height)
{
    std::vector<FlatFace> flat;
    for (const auto& t : faces) {
        if (t[0] >= points.size() || t[1] >= points.size() || t[2] >= points.size())
            continue;
        const ON_3dPoint& a = points[t[0]];
        const ON_3dPoint& b = points[t[1]];
        const ON_3dPoint& c = points[t[2]];
        const double low = std::min({a.z, b.z, c.z});
        const double high = std::max({a.z, b.z, c.z});
        if (!(high - low <= FlatFaceTie(std::max(std::fabs(low), std::fabs(high)), height)))
            continue;
        const double nz = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (nz != 0.0 && std::isfinite(nz))
            flat.push_back({low, high, nz > 0.0});
    }
    std::sort(flat.begin(), flat.end(), [](const FlatFace& l, const FlatFace& r) { return l.low < r.low; });
    return flat;
}

// A slice that meets a flat face within the rounding is a tie: a hair above
// a face that tops a part its section misses the part, a hair below it
// holds it, and which of the two the slice is comes from the rounding of
// the model's coordinates (where it lies, its scale, the slices' inset).
// The slice is moved clear of the faces it meets, into the solid: under
// them where one faces up, over them where all face down.
double SliceClearOfFlatFaces(double z, const std::vector<FlatFace>& flat, double height)
{
    const double tie = FlatFaceTie(z, height);
    // Faces are no thicker than their own tie, at most that of z + 2 ties.
    const double reach = tie + FlatFaceTie(std::fabs(z) + 2.0 * tie, height);
    auto it = std::lower_bound(flat.begin(), flat.end(), z - reach,
                               [](const FlatFace& f, double v) { return f.low < v; });
    double lowest = HUGE_VAL, highest = -HUGE_VAL;
    bool anyUp = false, any = false;
    for (; it != flat.end() && it->low <= z + tie; ++it) {
        if (it->high < z - tie)
            continue;
        any = true;
        anyUp = anyUp || it->up;
        lowest = std::min(lowest, it->low);
        highest = std::max(highest, it->high);
    }
    if (!any)
        return z;
    return anyUp ? lowest - SliceInset(lowest, height) : highest + SliceInset(highest, height);
}

} // namespace

boost::intrusive_ptr<VyaMeshPrimitive> BuildSliceRingMesh(const VyaMeshPrimitive& mesh, const ON_Interval& zRange,
                                                         int sliceCount, const SliceRingMaker& makeRing)
{
    if (sliceCount < 2)
        throw std::invalid_argument("at least two slices are needed");
    std::vector<SliceRing> rings;
    const auto points = mesh.GetVertexArray();
    const auto faces = mesh.GetVertexIndexArray();
    ON_BoundingBox box;
    if (points && faces && !points->empty() && !faces->empty() && mesh.CalcBoundingBox(box)) {
        const double height = box.m_max.z - box.m_min.z;
        const std::vector<FlatFace> flat = FindFlatFaces(*points, *faces, height);
        for (double z : CalcSliceHeights(box, zRange, sliceCount)) {
            z = SliceClearOfFlatFaces(z, flat, height);
            const Vy::VyaPolygonSlicer slicer(1e-12, *points, *faces, ON_Plane(ON_3dPoint(0, 0, z), ON_3dVector(0, 0, 1)));
            SliceRing ring = makeRing(slicer.GetPolyline(), z);
            if (ring.points.size() != ring.u.size())
                throw std::invalid_argument("a slice ring's points and texture coordinates differ in number");
            if (!ring.points.empty())
                rings.push_back(std::move(ring));
        }
    }

    auto vertices = std::make_shared<VyaMeshPrimitive::VertexArray>();
    auto uvs = std::make_shared<VyaMeshPrimitive::UVArray>();
    auto triangles = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>();
    auto uvTriangles = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>();
    double v = 0.0;
    size_t lower = 0, lowerUV = 0;
    for (size_t k = 0; k < rings.size() || k == 0; ++k) {
        if (k > 0)
            v += 1.0 / static_cast<double>(rings.size() - 1);
        const size_t upper = vertices->size();
        const size_t upperUV = uvs->size();
        if (k < rings.size()) {
            const SliceRing& ring = rings[k];
            vertices->insert(vertices->end(), ring.points.begin(), ring.points.end());
            for (double u : ring.u)
                uvs->emplace_back(u, v);
        }
        uvs->emplace_back(1.0, v);
        if (k > 0)
            StitchRings(*vertices, lower, upper, lowerUV, upperUV, *triangles, *uvTriangles);
        lower = upper;
        lowerUV = upperUV;
    }

    boost::intrusive_ptr<VyaMeshPrimitive> result(new VyaMeshPrimitive);
    result->SetVertexArray(vertices);
    result->SetVertexIndexArray(triangles);
    result->SetTextureUVArray(uvs);
    result->SetTextureUVIndexArray(uvTriangles);
    return result;
}
