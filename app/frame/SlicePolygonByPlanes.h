#pragma once
// SlicePolygonByPlanes: cuts a triangle mesh with `count` parallel planes laid
// along a line and returns, per plane, the cross-section polylines.
//
// The line's direction (from -> to) is the planes' common normal; plane k
// passes through the line's point at parameter (k + 0.5) / count, so the
// planes sit at the middles of `count` equal intervals of the line. Each
// plane is cut by VyaPolygonSlicer with tolerance 0, given only the triangles
// that reach across it (found once for all planes), with the same result as
// over the whole mesh; its closed loops go to
// `closed[k]`, its open polylines to `open[k]` (only when `open` is given and
// `normals` is not). With `normals`, `normals[k][p][i]` is the unit face
// normal, (b - a) x (c - b) of the triangle's corners in index order, of the
// triangle on which point i of closed polyline p lies. Point and polyline
// order are the slicer's. Only the mesh's vertex and vertex index arrays are
// read.
//
// Returns false, touching no output, for an invalid line (ends equal or not
// finite) or no plane; true when every plane was cut. Each plane's
// lists depend only on the plane, not on the number of threads.
//
// Progress: with a record, a plane is skipped once a stop has been requested,
// and every cut plane adds one to the current step (total, status text and
// finished flag are the caller's). When a stop was requested by the end of
// the loop, VyUI::CancelException ("cancel") is thrown; planes cut before the
// stop keep their results.
//
// Threads: the planes are cut on OpenMP threads of the calling thread; the
// mesh is only read. Errors: the slicer's (std::out_of_range for an index
// beyond its array, boost::numeric::positive_overflow beyond 2^31 - 1
// triangles), std::invalid_argument for a null mesh, std::bad_alloc.

#include <cstdint>
#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "mesh/VyaMeshPrimitive.h"
#include "platform/opennurbs/ON_Line.h"
#include "platform/opennurbs/ON_Plane.h"

namespace VyUI {
class ProgressStatusBase;
}

using SlicePolylines = std::vector<std::vector<std::vector<ON_3dPoint>>>;   // [plane][polyline][point]
using SliceNormals = std::vector<std::vector<std::vector<ON_3dVector>>>;    // parallel to SlicePolylines

namespace detail {
class PlaneTriangleLists;
}

// The same cut plane by plane, for callers that use each plane's sections as
// soon as they are made (and keep none of the others). The constructor does
// the work shared by all planes (the triangles each plane can cut, the
// triangle normals) and the checks; Cut(k) then gives plane k's lists
// exactly as SlicePolygonByPlanes gives closed[k], normals[k] and open[k],
// from any number of threads at once. Not valid (cuts nothing) for an
// invalid line or no plane. Errors as SlicePolygonByPlanes's, from
// the constructor; Cut throws std::bad_alloc only (std::out_of_range for a
// plane beyond the count).
class PlaneSlicer
{
public:
    PlaneSlicer(boost::intrusive_ptr<const Vy::VyaMeshPrimitive> mesh, const ON_Line& line, uint64_t count,
                bool withNormals);
    ~PlaneSlicer();
    PlaneSlicer(const PlaneSlicer&) = delete;
    PlaneSlicer& operator=(const PlaneSlicer&) = delete;

    bool IsValid() const { return m_lists != nullptr; }
    size_t GetPlaneCount() const { return m_planes.size(); }
    // Plane k's closed polylines (and with `normals`, when made with
    // normals, their points' normals; else with `open` its open polylines).
    // The lists given are replaced.
    void Cut(size_t k, std::vector<std::vector<ON_3dPoint>>& closed, std::vector<std::vector<ON_3dVector>>* normals,
             std::vector<std::vector<ON_3dPoint>>* open) const;

private:
    boost::intrusive_ptr<const Vy::VyaMeshPrimitive> m_mesh;
    std::shared_ptr<const Vy::VyaMeshPrimitive::VertexArray> m_vertexArray;
    std::shared_ptr<const Vy::VyaMeshPrimitive::TriangleIndexArray> m_triangleArray;
    std::vector<ON_Plane> m_planes;
    std::vector<ON_3dVector> m_triangleNormals;
    std::unique_ptr<detail::PlaneTriangleLists> m_lists;
    bool m_withNormals = false;
};

bool SlicePolygonByPlanes(boost::intrusive_ptr<const Vy::VyaMeshPrimitive> mesh, const ON_Line& line,
                          uint64_t count, SlicePolylines& closed, SliceNormals* normals,
                          VyUI::ProgressStatusBase* progress, SlicePolylines* open);
// The same with the planes' shared work already done: every plane of
// `slicer` (normals only when it was made with them); false, touching no
// output, when it is not valid.
bool SlicePolygonByPlanes(const PlaneSlicer& slicer, SlicePolylines& closed, SliceNormals* normals,
                          VyUI::ProgressStatusBase* progress, SlicePolylines* open);
