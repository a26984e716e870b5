#pragma once
// VyaLooseOctreeTriangleLightBase: the smallest triangle element of a spatial
// index, one triangle index and nothing else (8 bytes), for indexes over very
// large meshes.
//
// The element does not know its mesh: the index that holds the elements keeps
// the mesh and passes it to every operation. Each index thus has its own mesh,
// and indexes over different meshes may be used on different threads at the
// same time. The mesh and its vertex and vertex index arrays must outlive the
// index and must not change while it is in use; the element operations only
// read them, so any number of threads may query one index's elements at once.
//
// Errors: a triangle index not below the mesh's triangle count, or a corner
// index beyond its vertex array, raises std::out_of_range.

#include <cstddef>

#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {

class VyaMeshPrimitive;

class VyaLooseOctreeTriangleLightBase
{
public:
    VyaLooseOctreeTriangleLightBase() = default;
    explicit VyaLooseOctreeTriangleLightBase(size_t triangle) : m_nTriangle(triangle) {}

    size_t GetTriangleIndex() const { return m_nTriangle; }

    // The point of this triangle of `mesh` nearest to `point`.
    ON_3dPoint CalcClosestPointOnTriangle(const VyaMeshPrimitive& mesh, const ON_3dPoint& point) const;
    // Distance from `point` to this triangle of `mesh` (NaN for a point or
    // corner with a NaN coordinate); `limit` does not change the result.
    double DistanceTo(const VyaMeshPrimitive& mesh, const ON_3dPoint& point, double limit) const;

protected:
    friend class VyaLooseOctreeTriangleLightAccess;
    // Box of this triangle's corners in `mesh`, computed on every call.
    ON_BoundingBox GetBoundingBoxImple(const VyaMeshPrimitive& mesh) const;
    void SetTriangleIndexImple(size_t triangle) { m_nTriangle = triangle; }

private:
    size_t m_nTriangle = 0;
};

static_assert(sizeof(VyaLooseOctreeTriangleLightBase) == 8, "a light element is no larger than its index");

// The access through which a loose octree (VyaLooseOctree's second template
// argument) asks light elements, or elements derived from them, for their box
// and distance: it holds the tree's own mesh, so a tree over light elements
// is built as
//     VyaLooseOctree<Element, VyaLooseOctreeTriangleLightAccess> tree(
//         VyaLooseOctreeTriangleLightAccess(mesh));
// and trees over different meshes are independent of each other.
class VyaLooseOctreeTriangleLightAccess
{
public:
    explicit VyaLooseOctreeTriangleLightAccess(const VyaMeshPrimitive& mesh) : m_pMesh(&mesh) {}

    const VyaMeshPrimitive& GetMesh() const { return *m_pMesh; }
    ON_BoundingBox BoxOf(const VyaLooseOctreeTriangleLightBase& element) const
    {
        return element.GetBoundingBoxImple(*m_pMesh);
    }
    double DistanceOf(const VyaLooseOctreeTriangleLightBase& element, const ON_3dPoint& point, double limit) const
    {
        return element.DistanceTo(*m_pMesh, point, limit);
    }

private:
    const VyaMeshPrimitive* m_pMesh;
};

} // namespace Vy
