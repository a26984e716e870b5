#pragma once
// EdgeMarkedMesh: a triangle mesh that also carries a list of marked edges
// and the colour they are shown in. The Abaqus import makes its meshes as
// edge-marked meshes; the VRML writer writes the marked edges as a line set
// in the mark colour; documents store and load them with their edges.
//
// The edges are pairs of vertex indices kept in the order and orientation in
// which they were added (neither ordered within a pair nor sorted), except by
// DeleteFacetFaces. Fill and read them through the public members. A copy
// (Duplicate) carries the marks and their colour; the operations that
// renumber vertices (DeleteUnusedVertices, MergeSameData) keep each mark on
// the points it joined and drop a mark whose vertex went away, so that every
// index stays one of the mesh's vertices.
//
// Archive record, after the mesh's own record: uint64 edge count, per edge
// uint64 first and uint64 second vertex index, then the mark colour as the
// mesh archive writes colours. Reading checks the count against the bytes
// left before reserving (CArchiveException endOfFile) and refuses an index
// that is not below the mesh's vertex count (CArchiveException badIndex).
//
// User-interface thread only; DeleteFacetFaces sorts in parallel inside the
// call.

#include "mesh/VyaMesh.h"

#include <cstdint>
#include <utility>
#include <vector>

class EdgeMarkedMesh : public Vy::VyaMesh
{
    DECLARE_SERIAL(EdgeMarkedMesh)

public:
    using MarkedEdge = std::pair<uint64_t, uint64_t>;

    // Empty mesh, no marked edges, opaque green marks.
    EdgeMarkedMesh();
    ~EdgeMarkedMesh() override;

    // Deletes the triangles (as the mesh does) and returns the mesh's result.
    // The marked edges are then sorted on (first, second) and every marked edge
    // that is still an edge (min, max) of a remaining triangle is dropped, one
    // marked edge per occurrence of that triangle edge.
    size_t DeleteFacetFaces(const std::vector<size_t>& triangles) override;
    void DeleteUnusedVertices() override;

    std::vector<MarkedEdge> m_markedEdges;
    ON_Color m_markColor;

protected:
    void Serialize(CArchive& ar) override;
    boost::intrusive_ptr<Vy::VyaMeshPrimitive> OnDuplicate(Vy::VyuDuplicateMap& map) const override;
    void OnMergeSameVertex() override;
};
