#pragma once
// VyaLooseOctreeTriangle: one triangle of a mesh as an element of a spatial
// index (VyaLooseOctree): its bounding box (cached) and its distance to a
// point.
//
// The element points to the mesh without owning or counting it: the mesh and
// its vertex and vertex index arrays must outlive the element and must not
// change while it is in use. The corners are read from the mesh at every
// distance query. Reading only; any number of threads may query elements of
// one mesh at once.
//
// Errors: a triangle index not below the mesh's triangle count, or a corner
// index beyond its vertex array, raises std::out_of_range (nothing changes);
// a null mesh raises std::invalid_argument.

#include <cstddef>

#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {

class VyaMeshPrimitive;

class VyaLooseOctreeTriangle
{
public:
    // Empty (invalid) box, no mesh, triangle 0.
    VyaLooseOctreeTriangle() = default;
    VyaLooseOctreeTriangle(const VyaMeshPrimitive* mesh, size_t triangle);

    // Stores mesh and triangle and recomputes the box; on failure the element
    // is unchanged.
    void SetTriangle(const VyaMeshPrimitive* mesh, size_t triangle);

    const ON_BoundingBox& GetBoundingBox() const { return m_box; }
    const VyaMeshPrimitive* GetMesh() const { return m_pMesh; }
    size_t GetTriangleIndex() const { return m_nTriangle; }

    // The triangle's point nearest to `point`.
    ON_3dPoint CalcClosestPointOnTriangle(const ON_3dPoint& point) const;
    // (V1 - V0) x (V2 - V0), not unitised: its length is twice the area.
    ON_3dVector CalcNormalVector() const;
    // Distance from `point` to the triangle (NaN for a point or corner with a
    // NaN coordinate). `limit` (the best distance a search has so far) is
    // accepted for the index's interface and does not change the result.
    double DistanceTo(const ON_3dPoint& point, double limit) const;

private:
    ON_BoundingBox m_box;
    const VyaMeshPrimitive* m_pMesh = nullptr;
    size_t m_nTriangle = 0;
};

} // namespace Vy
