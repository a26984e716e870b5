#include "core/geometry/BandPolygon.h"

#include <cmath>
#include <memory>

#include "core/geometry/VyaLine2D.h"

namespace Vy {

namespace {

struct SideSegment {
    ON_2dPoint start;
    ON_2dPoint end;
};

// The line through a side segment with a unit direction: the test for
// parallel lines then compares the sine of their angle, whatever the
// segments' length (with the segments as directions it compared a length
// squared with 1e-12, and short segments lost their mitres).
VyaLine2D UnitLine(const SideSegment& segment)
{
    ON_2dVector direction = segment.end - segment.start;
    direction.Unitize();
    return VyaLine2D(segment.start, direction);
}

// The vertex of one side at inner point j: the intersection of the lines
// through the side segments before and after it, or the start of the
// segment after it when the two are parallel.
ON_2dPoint MitrePoint(const SideSegment& before, const SideSegment& after)
{
    const VyaLine2D lineBefore = UnitLine(before);
    const VyaLine2D lineAfter = UnitLine(after);
    double s = 0.0;
    if (lineBefore.CalcIntersection(lineAfter, nullptr, &s))
        return lineAfter.ParameterToPoint(s);
    return after.start;
}

} // namespace

bool CreatePolygonFromPolyline(const std::vector<ON_3dPoint>& points, double width,
                               boost::intrusive_ptr<VyaMesh>& mesh, const std::vector<ON_2dPoint>* uvs)
{
    if (uvs && uvs->size() != points.size())
        return false;
    // A NaN or infinite width or point gives a band of NaN corners.
    if (!std::isfinite(width))
        return false;
    for (const ON_3dPoint& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return false;

    const double h = width * 0.5;
    std::vector<SideSegment> left;
    std::vector<SideSegment> right;
    for (size_t j = 0; j + 1 < points.size(); ++j)
    {
        const ON_2dPoint p0(points[j]);
        const ON_2dPoint p1(points[j + 1]);
        const ON_2dVector d = p1 - p0;
        if (d.Length() < 1e-12)
            return false;
        // A quarter turn to the left of the direction of travel.
        ON_2dVector v;
        v.PerpendicularTo(d);
        v.Unitize();
        v *= h;
        left.push_back({p0 + v, p1 + v});
        right.push_back({p0 - v, p1 - v});
    }
    if (left.empty())
        return false;

    const size_t n = points.size();
    auto vertices = std::make_shared<VyaMeshPrimitive::VertexArray>();
    vertices->reserve(2 * n);
    std::shared_ptr<VyaMeshPrimitive::UVArray> textureUVs;
    if (uvs)
    {
        textureUVs = std::make_shared<VyaMeshPrimitive::UVArray>();
        textureUVs->reserve(2 * n);
    }
    auto addPair = [&](size_t j, const ON_2dPoint& l, const ON_2dPoint& r) {
        vertices->emplace_back(l.x, l.y, points[j].z);
        vertices->emplace_back(r.x, r.y, points[j].z);
        if (textureUVs)
        {
            textureUVs->push_back((*uvs)[j]);
            textureUVs->push_back((*uvs)[j]);
        }
    };
    addPair(0, left.front().start, right.front().start);
    for (size_t j = 1; j + 1 < n; ++j)
        addPair(j, MitrePoint(left[j - 1], left[j]), MitrePoint(right[j - 1], right[j]));
    addPair(n - 1, left.back().end, right.back().end);

    auto triangles = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>();
    triangles->reserve(2 * (n - 1));
    for (size_t j = 0; j + 1 < n; ++j)
    {
        triangles->emplace_back(2 * j, 2 * j + 2, 2 * j + 1);
        triangles->emplace_back(2 * j + 1, 2 * j + 2, 2 * j + 3);
    }

    boost::intrusive_ptr<VyaMesh> band(new VyaMesh);
    band->SetVertexArray(vertices);
    band->SetVertexIndexArray(triangles);
    band->SetTextureUVArray(textureUVs);
    band->CreateNormalPerTriangle();
    mesh = band;
    return true;
}

} // namespace Vy
