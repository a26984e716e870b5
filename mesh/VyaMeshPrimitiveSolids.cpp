// Primitive solids: box, cone and cylinder.
#include <cmath>

#include "mesh/VyaMeshPrimitive.h"
#include "platform/opennurbs/ON_Circle.h"
#include "platform/opennurbs/ON_Cylinder.h"
#include "platform/opennurbs/ON_Plane.h"

namespace Vy {

namespace {

constexpr double kTwoPi = 6.283185307179586;

double SegmentAngle(size_t k, size_t segments)
{
    return static_cast<double>(k) * kTwoPi / static_cast<double>(segments);
}

// A solid with a corner or a radius that is not finite would be made of
// NaN corners: it is refused.
bool IsFinite(const ON_3dPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// A radius or a height of 0, or a rim that rounds onto its axis far from the
// origin, gives a cone or cylinder of triangles without area: a solid without
// volume, which is refused rather than made. (A flat box is kept: it is the
// box of a flat model, its top and bottom the model's outline.)
bool EveryTriangleHasArea(const VyaMeshPrimitive::VertexArray& vertices,
                          const VyaMeshPrimitive::TriangleIndexArray& triangles)
{
    for (const VyaMeshPrimitive::TriangleIndex& t : triangles)
    {
        const ON_3dPoint& p0 = vertices[t[0]];
        if (ON_CrossProduct(vertices[t[1]] - p0, vertices[t[2]] - p0).IsZero())
            return false;
    }
    return true;
}

} // namespace

// The fields are assigned directly: arrays shared with other meshes are only
// released, never changed. Texture data and the crease angle stay.
void VyaMeshPrimitive::ReplaceBySolid(std::shared_ptr<VertexArray> vertices, std::shared_ptr<NormalArray> normals,
                                      std::shared_ptr<TriangleIndexArray> triangles,
                                      std::shared_ptr<IndexArray> normalIndices)
{
    m_pColorArray.reset();
    m_pColorIndexArray.reset();
    m_pVertexArray = std::move(vertices);
    m_pNormalArray = std::move(normals);
    m_pVertexIndexArray = std::move(triangles);
    m_pNormalIndexArray = std::move(normalIndices);
}

bool VyaMeshPrimitive::SetDataAsBox(ON_BoundingBox box)
{
    // A box whose minimum lies above its maximum would be turned inside out.
    if (!IsFinite(box.m_min) || !IsFinite(box.m_max) || !box.IsValid())
        return false;
    auto vertices = std::make_shared<VertexArray>();
    vertices->reserve(8);
    static constexpr int kCorners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                           {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (const auto& c : kCorners)
        vertices->push_back(box.Corner(c[0], c[1], c[2]));

    struct Face
    {
        TriangleIndex first, second;
        double nx, ny, nz;
    };
    static constexpr Face kFaces[6] = {
        {{0, 2, 1}, {0, 3, 2}, 0, 0, -1}, {{0, 1, 5}, {0, 5, 4}, 0, -1, 0},
        {{1, 2, 6}, {1, 6, 5}, 1, 0, 0},  {{2, 3, 6}, {6, 3, 7}, 0, 1, 0},
        {{0, 4, 3}, {3, 4, 7}, -1, 0, 0}, {{4, 5, 6}, {4, 6, 7}, 0, 0, 1},
    };
    auto triangles = std::make_shared<TriangleIndexArray>();
    auto normals = std::make_shared<NormalArray>();
    auto normalIndices = std::make_shared<IndexArray>(std::in_place_index<kPerTriangle>);
    auto& perTriangle = std::get<kPerTriangle>(*normalIndices);
    for (const Face& face : kFaces)
    {
        triangles->push_back(face.first);
        triangles->push_back(face.second);
        perTriangle.push_back(normals->size());
        perTriangle.push_back(normals->size());
        normals->push_back(ON_3dVector(face.nx, face.ny, face.nz));
    }

    ReplaceBySolid(std::move(vertices), std::move(normals), std::move(triangles), std::move(normalIndices));
    return true;
}

bool VyaMeshPrimitive::SetDataAsCone(ON_3dPoint base, ON_3dPoint tip, double radius, size_t segments)
{
    if (segments < 3 || !IsFinite(base) || !IsFinite(tip) || !std::isfinite(radius))
        return false;

    ON_3dVector axis = tip - base;
    const double height = axis.Length();
    axis.Unitize();
    // The solid has its tip at `tip` and a flat base of the given radius around
    // `base`: the rim lies in the plane through `base`, and the side normal at
    // a rim point leans from the radial direction toward the tip by the slope
    // of the side (radial part `height`, axial part `radius`).
    const ON_Plane plane(base, axis);

    auto vertices = std::make_shared<VertexArray>();
    auto normals = std::make_shared<NormalArray>();
    vertices->reserve(segments + 2);
    normals->reserve(segments + 2);
    vertices->push_back(tip);
    normals->push_back(axis);
    vertices->push_back(base);
    normals->push_back(-axis);
    for (size_t k = 0; k < segments; ++k)
    {
        const double angle = SegmentAngle(k, segments);
        const ON_3dVector radial = std::cos(angle) * plane.xaxis + std::sin(angle) * plane.yaxis;
        vertices->push_back(base + radius * radial);
        // A negative radius puts the rim point on the other side of the
        // axis, where the outward direction is -radial.
        const ON_3dVector outward = radius < 0.0 ? -radial : radial;
        ON_3dVector normal = height * outward + std::fabs(radius) * axis;
        normal.Unitize();
        normals->push_back(normal);
    }

    auto triangles = std::make_shared<TriangleIndexArray>();
    auto normalIndices = std::make_shared<IndexArray>(std::in_place_index<kPerCorner>);
    auto& perCorner = std::get<kPerCorner>(*normalIndices);
    triangles->reserve(2 * segments);
    perCorner.reserve(2 * segments);
    for (size_t k = 0; k < segments; ++k)
    {
        const size_t next = (k + 1 < segments) ? 3 + k : 2;
        triangles->push_back({0, 2 + k, next});
        perCorner.push_back({0, 2 + k, next});
    }
    for (size_t k = 0; k < segments; ++k)
    {
        const size_t next = (k + 1 < segments) ? 3 + k : 2;
        triangles->push_back({1, next, 2 + k});
        perCorner.push_back({1, 1, 1});
    }
    if (!EveryTriangleHasArea(*vertices, *triangles))
        return false;

    ReplaceBySolid(std::move(vertices), std::move(normals), std::move(triangles), std::move(normalIndices));
    return true;
}

bool VyaMeshPrimitive::SetDataAsCylinder(ON_3dPoint bottom, ON_3dPoint top, double radius, size_t segments)
{
    if (segments < 3 || !IsFinite(bottom) || !IsFinite(top) || !std::isfinite(radius))
        return false;

    ON_3dVector axis = top - bottom;
    const double height = axis.Length();
    axis.Unitize();
    const ON_Plane plane(bottom, axis);
    const ON_Circle circle(plane, bottom, radius);
    const ON_Cylinder cylinder(circle, height);

    auto vertices = std::make_shared<VertexArray>();
    auto normals = std::make_shared<NormalArray>();
    vertices->reserve(2 * segments + 2);
    normals->reserve(segments + 2);
    vertices->push_back(top);
    normals->push_back(axis);
    vertices->push_back(bottom);
    normals->push_back(-axis);
    for (size_t k = 0; k < segments; ++k)
    {
        const double angle = SegmentAngle(k, segments);
        vertices->push_back(cylinder.PointAt(angle, 0.0));
        normals->push_back(ON_3dVector(cylinder.NormalAt(angle, 0.0)));
    }
    for (size_t k = 0; k < segments; ++k)
        vertices->push_back(cylinder.PointAt(SegmentAngle(k, segments), height));

    const auto b = [segments](size_t k) { return 2 + k % segments; };
    const auto t = [segments](size_t k) { return segments + 2 + k % segments; };
    auto triangles = std::make_shared<TriangleIndexArray>();
    auto normalIndices = std::make_shared<IndexArray>(std::in_place_index<kPerCorner>);
    auto& perCorner = std::get<kPerCorner>(*normalIndices);
    triangles->reserve(4 * segments);
    perCorner.reserve(4 * segments);
    for (size_t k = 0; k < segments; ++k)
    {
        triangles->push_back({b(k), b(k + 1), t(k)});
        perCorner.push_back({b(k), b(k + 1), b(k)});
        triangles->push_back({t(k + 1), t(k), b(k + 1)});
        perCorner.push_back({b(k + 1), b(k), b(k + 1)});
    }
    for (size_t k = 0; k < segments; ++k)
    {
        triangles->push_back({1, b(k + 1), b(k)});
        perCorner.push_back({1, 1, 1});
    }
    for (size_t k = 0; k < segments; ++k)
    {
        triangles->push_back({0, t(k), t(k + 1)});
        perCorner.push_back({0, 0, 0});
    }
    if (!EveryTriangleHasArea(*vertices, *triangles))
        return false;

    ReplaceBySolid(std::move(vertices), std::move(normals), std::move(triangles), std::move(normalIndices));
    return true;
}

} // namespace Vy
