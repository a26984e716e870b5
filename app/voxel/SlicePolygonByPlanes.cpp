/*
 * Cuts a mesh with evenly spaced planes perpendicular to a line and stores the resulting polylines
 * by plane index. The output lists are sized first, then one normal per triangle is computed if
 * normals are wanted, and then the planes are sliced in parallel. Each iteration writes only the
 * slots of its own plane, so only the progress counter needs a lock. Exceptions are held back
 * inside the parallel loops and rethrown after them.
 */
#include "app/voxel/SlicePolygonByPlanes.h"

#include <mutex>
#include <stdexcept>

#include <boost/numeric/conversion/cast.hpp>

#include "app/meshcmd/ParallelExceptionTrap.h"
#include "core/geometry/VyaPolygonSlicer.h"
#include "platform/opennurbs/ON_Plane.h"
#include "ui/CancelException.h"

using Vy::VyaMeshPrimitive;
using Vy::VyaPolygonSlicer;

namespace {

// Below this many triangles the triangle normals are computed on one thread.
constexpr int64_t kParallelThreshold = 4096;

} // namespace

bool SlicePolygonByPlanes(boost::intrusive_ptr<const VyaMeshPrimitive> mesh, const ON_Line& line, uint64_t count,
                          SlicePolylines& closed, SliceNormals* normals, VyUI::ProgressStatusBase* progress,
                          SlicePolylines* open)
{
    // Tested before the mesh, so a bad line or a count of 0 or 1 returns false even for a null
    // mesh, with the outputs untouched.
    if (!line.IsValid() || count < 2)
        return false;
    if (!mesh)
        throw std::invalid_argument("slicing without a mesh");
    // The loop counter is signed; a count too large for it throws here instead of turning
    // negative.
    const auto planeCount = boost::numeric_cast<int64_t>(count);

    static const VyaMeshPrimitive::VertexArray kNoVertices;
    static const VyaMeshPrimitive::TriangleIndexArray kNoTriangles;
    const auto vertexArray = mesh->GetVertexArray();
    const auto triangleArray = mesh->GetVertexIndexArray();
    const VyaMeshPrimitive::VertexArray& vertices = vertexArray ? *vertexArray : kNoVertices;
    const VyaMeshPrimitive::TriangleIndexArray& triangles = triangleArray ? *triangleArray : kNoTriangles;

    // Drops earlier results and makes every plane's slot before the threads start; the outer
    // vectors must not be resized while the loop runs.
    closed.assign(count, {});
    if (open)
        open->assign(count, {});
    if (normals)
        normals->assign(count, {});

    // Every corner of a triangle uses that triangle's unit normal.
    std::vector<VyaMeshPrimitive::TriangleIndex> normalTriangles;
    std::vector<ON_3dVector> triangleNormals;
    if (normals)
    {
        // Entry t of both arrays belongs to triangle t: its three corners carry the index triple
        // (t, t, t) and so share one normal.
        const auto triangleCount = boost::numeric_cast<int64_t>(triangles.size());
        normalTriangles.resize(triangles.size());
        triangleNormals.resize(triangles.size());
        ParallelExceptionTrap trap;
#pragma omp parallel for schedule(static) if (triangleCount >= kParallelThreshold)
        for (int64_t t = 0; t < triangleCount; ++t)
        {
            // An exception may not leave an OpenMP loop, and at() throws on a vertex index out of
            // range.
            trap.Run([&] {
                const auto& tri = triangles[static_cast<size_t>(t)];
                const ON_3dPoint& a = vertices.at(tri[0]);
                const ON_3dPoint& b = vertices.at(tri[1]);
                const ON_3dPoint& c = vertices.at(tri[2]);
                // Follows the winding: (0,0,0), (1,0,0), (0,1,0) gives (1,0,0) x (-1,1,0) =
                // (0,0,1).
                triangleNormals[static_cast<size_t>(t)] = ON_CrossProduct(b - a, c - b).UnitVector();
                const auto n = static_cast<size_t>(t);
                normalTriangles[static_cast<size_t>(t)] = VyaMeshPrimitive::TriangleIndex(n, n, n);
            });
        }
        // Must come before the slicing, which would otherwise read normals that were never filled
        // in.
        trap.Rethrow();
    }

    const ON_3dVector direction = line.Tangent();
    std::mutex stepMutex;
    ParallelExceptionTrap trap;
#pragma omp parallel for schedule(static)
    for (int64_t k = 0; k < planeCount; ++k)
    {
        trap.Run([&] {
            // Leaves only this iteration, since an OpenMP loop cannot be broken off; the remaining
            // planes are passed over in the same way.
            if (progress && progress->IsRequestStop())
                return;
            const auto plane = static_cast<size_t>(k);
            // Planes lie in the middle of equal sections, never at the line's ends: length 10 with
            // count 5 cuts at 1, 3, 5, 7 and 9.
            const ON_Plane cut(line.PointAt((static_cast<double>(k) + 0.5) / static_cast<double>(count)), direction);
            const auto slicer = normals ? std::make_unique<VyaPolygonSlicer>(0.0, vertices, triangles, normalTriangles,
                                                                             triangleNormals, cut, false)
                                        : std::make_unique<VyaPolygonSlicer>(0.0, vertices, triangles, cut);
            const VyaPolygonSlicer::PolylineArray& polylines = slicer->GetPolyline();
            closed[plane].reserve(polylines.size());
            if (normals)
                (*normals)[plane].reserve(polylines.size());
            else if (open)
                (*open)[plane].reserve(polylines.size());
            for (const auto& [points, isClosed] : polylines)
            {
                if (isClosed)
                {
                    std::vector<ON_3dPoint>& positions = closed[plane].emplace_back();
                    positions.reserve(points.size());
                    for (const auto& point : points)
                        positions.push_back(point.m_point);
                    // Added in step with the positions, so (*normals)[k][i][j] belongs to
                    // closed[k][i][j].
                    if (normals)
                    {
                        std::vector<ON_3dVector>& pointNormals = (*normals)[plane].emplace_back();
                        pointNormals.reserve(points.size());
                        for (const auto& point : points)
                            pointNormals.push_back(point.m_normal);
                    }
                }
                else if (open && !normals)
                {
                    // Open polylines are kept only when no normals are asked for; with both
                    // outputs given, each plane's open list stays empty.
                    std::vector<ON_3dPoint>& positions = (*open)[plane].emplace_back();
                    positions.reserve(points.size());
                    for (const auto& point : points)
                        positions.push_back(point.m_point);
                }
            }
            if (progress)
            {
                // Reading and setting the step are two calls; without the lock two threads could
                // read the same value and lose a step.
                std::lock_guard<std::mutex> lock(stepMutex);
                progress->SetCurStep(progress->GetCurStep() + 1);
            }
        });
    }
    // A slicing error takes precedence over a stop request, which is looked at next because
    // skipped planes have left empty slots.
    trap.Rethrow();
    VyUI::ThrowIfStopRequested(progress);
    return true;
}
