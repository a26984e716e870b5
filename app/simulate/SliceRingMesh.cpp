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
        for (double z : CalcSliceHeights(box, zRange, sliceCount)) {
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
