// The reduction mesh behind SimplifyMesh/CalcSimplifyInfo: three half-edges
// per triangle, neighbourhoods found by turning through `twin` and `next`.
// Internal to the volume library; tests reach the steps through it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "mesh/VyaMeshPrimitive.h"
#include "volume/simplify/SimplifyMesh.h"

namespace VyDicom::Simplify {

using Point3f = std::array<float, 3>;

struct HalfEdge
{
    int32_t vertex; // start vertex; -1 once its triangle is deleted
    int32_t twin;   // opposite half-edge; -1 on a boundary or a non-manifold edge
    int32_t next;   // next half-edge of the triangle (never changes)
    int32_t face;   // triangle index
};

// Ten coefficients of an area-weighted plane quadric:
// xx, xy, xz, yy, yz, zz, ox, oy, oz, oo.
using Quadric = std::array<double, 10>;

// Position minimising the quadric (Cramer's rule); `p` keeps its value when
// the matrix is too close to singular.
void SolveOptimalPosition(const Quadric& q, Point3f& p);

class Mesh
{
public:
    explicit Mesh(size_t threadCount);

    // Appends a triangle mesh; with `vertexOffset` the triangles refer to
    // vertices already added at that offset, else its vertices are added,
    // measured from `origin` (ToSimplifyPosition). Throws std::out_of_range
    // for a triangle index beyond the vertex list, std::length_error when
    // the reduction would exceed 32-bit indices.
    void AddMesh(const Vy::VyaMeshPrimitive::VertexArray& vertices,
                 const Vy::VyaMeshPrimitive::TriangleIndexArray& triangles, std::optional<size_t> vertexOffset,
                 const ON_3dPoint& origin);
    void LinkTwins();

    bool CanCollapse(int32_t h) const;
    // Plane quadric of triangle (a, b, c) and its weight (twice its area).
    static float CalcFaceQuadric(const Point3f& a, const Point3f& b, const Point3f& c, Quadric& q);
    static bool KeepsOrientation(const Point3f& a, const Point3f& b, const Point3f& c, const Point3f& p);
    static float CalcTriangleQuality(const Point3f& b, const Point3f& c, const Point3f& p);
    // Cost of collapsing h and the position of the merged vertex; -1 when refused.
    float CalcCollapseCost(int32_t h, Point3f& p) const;
    void Collapse(int32_t h, const Point3f& p);

    int32_t ReduceByMultipleChoice(int32_t collapses, int samples, std::vector<SimplifyVertexInfo>* infos,
                                   VyUI::ProgressStatusBase* status);
    int32_t ReduceByHeap(int32_t collapses, std::optional<double> thresholdFactor, bool eager,
                         std::vector<SimplifyVertexInfo>* infos, VyUI::ProgressStatusBase* status);

    size_t TriangleCount() const { return m_arrayHalfEdge.size() / 3; }
    bool IsTrianglePresent(size_t t) const { return m_arrayHalfEdge[3 * t].vertex >= 0; }

    mutable std::vector<std::vector<int32_t>> m_arrayScratch;
    std::vector<Point3f> m_arrayVertex;
    std::vector<HalfEdge> m_arrayHalfEdge;

private:
    std::vector<int32_t>& Scratch() const;
    int32_t Key(int32_t h) const;
    void RecordCollapse(std::vector<SimplifyVertexInfo>* infos, int32_t h, int32_t order, float cost,
                        const Point3f& p) const;
};

// Everything one reduction hands on: the reduced mesh, the per-mesh
// (vertex offset, triangle offset) pairs, each mesh's former triangle count
// and the origin its vertex array's positions are measured from.
struct ReductionResult
{
    std::shared_ptr<Mesh> mesh;
    std::vector<std::pair<size_t, size_t>> offsets;
    std::vector<size_t> triangleCounts;
    std::vector<ON_3dPoint> origins;
};

ReductionResult RunReduction(SimplifyMethod method,
                             const std::vector<boost::intrusive_ptr<const Vy::VyaMeshPrimitive>>& meshes,
                             std::vector<SimplifyVertexInfo>* infos, std::optional<double> rate,
                             std::optional<double> thresholdFactor, VyUI::ProgressStatusBase* status);

} // namespace VyDicom::Simplify
