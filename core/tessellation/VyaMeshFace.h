#pragma once
// VyaMeshFace: the triangle mesh of one trimmed B-rep face. Besides the mesh
// arrays it keeps, for each co-edge of the face, the mesh vertices that lie on
// it in the direction of the edge's 3-D curve, so that the body tessellation
// can stitch neighbouring faces and drawers can draw the edges on the mesh.
//
// The face is held by a plain pointer: the face's model owns it, and a face
// mesh kept as a proxy mesh of its own body must not keep the body alive.
// The co-edge lists are walked in the order they were made (trim loop order),
// never in pointer order, so two runs give identical data.
//
// Tessellate refines the NURBS form of the face's surface into flat patches
// (CreateSurfaceTree with the tessellation vertex factory), turns the trim
// loops into UV polylines, triangulates the patches restricted to the loops
// (DelaunayTriangulator::MeshTriangulate) and evaluates the corners on the
// surface; FitBoundaryOn3DCurve then puts the co-edge vertices onto the
// edges' 3-D curves and gives them their curve parameters.

#include <cstddef>
#include <list>
#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "core/tessellation/InsertionOrderedMap.h"
#include "mesh/VyaMesh.h"

class ON_NurbsSurface;

namespace Vy {

class MergeTable;
class VymEdge;
class VymFace;
class VymTEdge;
class VyaMeshFace;

void intrusive_ptr_add_ref(const VyaMeshFace* mesh);
void intrusive_ptr_release(const VyaMeshFace* mesh);

class VyaMeshFace : public VyaMesh
{
    DECLARE_SERIAL(VyaMeshFace)

public:
    using MeshVertexList = std::list<VyaMeshPrimitive::MeshVertex>;
    using TEdgeMap = InsertionOrderedMap<VymTEdge, std::shared_ptr<MeshVertexList>>;

    enum EStatus
    {
        eSuccess = 0,
        eNoSurface = 1,          // no surface, primitive, NURBS form or surface tree
        eNoLoop = 2,             // no trim loop polyline, or no loop piece in the triangulation
        eLoopIntersected = 3,    // the trim loops intersect
        eTriangulationFailed = 4,
        eDegenerateRemovalFailed = 5,
    };

    VyaMeshFace(boost::intrusive_ptr<VymFace> face, double distanceTolerance, double creaseAngle,
                double circleDivisionTolerance);
    ~VyaMeshFace() override;

    // Tessellates the face into this mesh; `surface`, when given, receives the
    // face's NURBS surface.
    EStatus Tessellate(std::shared_ptr<ON_NurbsSurface>* surface);
    // Sets the curve parameters of the co-edge vertices and moves them onto
    // the edges' 3-D curves.
    bool FitBoundaryOn3DCurve();

    // The vertex indices along `edge` in this face (those of the first of its
    // co-edges with more than one vertex here); null when there are none.
    std::shared_ptr<const std::vector<size_t>> GetTessellatedEdge(boost::intrusive_ptr<const VymEdge> edge) const;

    using VyaMesh::DeepCopy;
    // Fills an empty face mesh with a copy through `map`: the face and the
    // co-edges become their copies in the map (co-edges without one are left
    // out), co-edge lists shared in the source stay shared. False when the
    // mesh arrays cannot be copied.
    bool DeepCopy(boost::intrusive_ptr<VyaMeshFace> target, VyuDuplicateMap& map) const;

    VymFace* GetFace() const { return m_pFace; }
    double GetDistTole() const { return m_dDistanceTolerance; }
    double GetCircleDivisionTole() const { return m_dCircleDivisionTolerance; }

    // The vertices on each co-edge; the body's merging and stitching rewrite
    // their indices and triangles in place.
    const TEdgeMap& GetTessellatedTEdges() const { return m_tedges; }
    TEdgeMap& GetModifiableTessellatedTEdges() { return m_tedges; }

    // Removes the listed triangles (any order; repeats and values beyond the
    // triangle count are ignored) and renumbers the co-edge vertices'
    // triangle lists to match.
    size_t DeleteFacetFaces(const std::vector<size_t>& triangles) override;

protected:
    void Serialize(CArchive& ar) override;
    boost::intrusive_ptr<VyaMeshPrimitive> OnDuplicate(VyuDuplicateMap& map) const override;
    // Also drops the per-corner UVs of removed triangles and, from each
    // co-edge list, removed triangles and vertices that repeat their
    // predecessor.
    bool OnRemoveDegenerateMesh(VyaMeshDegenJudge& judge, bool judgeByIndices) override;

private:
    VyaMeshFace() = default; // for loading

    // Joins the two ends of every triangle side shorter than `length` (and the
    // corners' normals). Throws std::out_of_range for an index beyond the
    // vertex array.
    void CreateShortSegmentMergeTable(double length, MergeTable& vertices, MergeTable& normals) const;
    // Replaces every vertex and per-corner normal index, and every co-edge
    // vertex, by its representative.
    void ApplyMergeTable(MergeTable& vertices, MergeTable& normals);

    // Triangle sides shorter than this collapse: the distance tolerance, at
    // most 0.01, unless the body tessellation sets a length of its size.
    double ShortSideLength() const;

    VymFace* m_pFace = nullptr;
    double m_dDistanceTolerance = 0.0;
    double m_dCircleDivisionTolerance = 0.0;
    double m_dShortSideLength = -1.0; // negative: from the distance tolerance
    TEdgeMap m_tedges;

    friend class VyaMeshBody; // stitching collapses short sides across faces
    friend struct VyaMeshTessellationTestAccess;
};

} // namespace Vy
