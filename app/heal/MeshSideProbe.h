#pragma once
// MeshSideProbe: on which side of a mesh a point lies, where that can be told
// for sure. The distance voxel asks it once for every empty region of its
// volume, so that a region cut off from the others by the drawn surface (a
// thin margin lets the surface reach the volume's border) still gets the
// side it lies on.
//
// A point outside the mesh's bounding box is outside. Inside the box, only a
// closed mesh (every edge used by an even number of triangles) has sides: a
// ray along +x from the point counts its crossings exactly
// (SegmentTriangleCrossing.h); the point is outside when their number is
// even and their orientations cancel, inside when it is odd and they do not.
// Anything else (an open mesh, or crossings that disagree, as where closed
// shells overlap or triangles face the wrong way) cannot be told.
//
// Built once per mesh (the triangles are sorted into a y-z grid of cells);
// IsOutside may be called from any thread while nothing changes the mesh.
// Coordinates must be finite.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "mesh/VyaMeshPrimitive.h"
#include "platform/opennurbs/ON_BoundingBox.h"

class MeshSideProbe
{
public:
    explicit MeshSideProbe(const Vy::VyaMeshPrimitive& mesh);

    // true outside, false inside, nothing when it cannot be told.
    std::optional<bool> IsOutside(const ON_3dPoint& p) const;

    bool IsClosed() const { return m_closed; }

private:
    // The grid cell of a coordinate along axis 1 (y) or 2 (z).
    std::size_t Cell(double value, int axis) const;

    std::shared_ptr<const Vy::VyaMeshPrimitive::VertexArray> m_vertices;
    std::shared_ptr<const Vy::VyaMeshPrimitive::TriangleIndexArray> m_triangles;
    ON_BoundingBox m_box;
    bool m_closed = false;
    std::size_t m_cells = 1; // per axis
    std::vector<std::vector<uint32_t>> m_grid; // triangle indices of each (y, z) cell
    std::vector<double> m_maxX; // of each triangle
};
