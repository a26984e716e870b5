// ON_Mesh: openNURBS's polygon mesh as a 3dm file holds it.
//
// Vertices are single precision; each face names three vertices (a triangle,
// whose last two indices are equal) or four (a quad). Vertex normals (m_N),
// vertex colours (m_C) and texture coordinates (m_T) count only when they
// have one entry per vertex; face normals (m_FN) only with one entry per
// face. Indices are not checked here: readers of the mesh test them
// (ON_MeshFace::IsValid).
//
// Plain value members; copies are deep. Same threading rules as ON_Object.
#pragma once

#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Geometry.h"
#include "platform/opennurbs/ON_Point.h"

#include <vector>

// A texture coordinate in single precision.
struct ON_2fPoint {
    float x = 0.0f;
    float y = 0.0f;
};

struct ON_MeshFace {
    int vi[4] = {0, 0, 0, 0};

    // vi[2] == vi[3] and the three corners differ.
    bool IsTriangle() const;
    // Four different corners.
    bool IsQuad() const;
    // A triangle or quad whose corners are all below vertex_count.
    bool IsValid(int vertex_count) const;
};

class ON_Mesh : public ON_Geometry {
    ON_OBJECT_DECLARE(ON_Mesh)

public:
    ON_Mesh() = default;

    ON::object_type ObjectType() const override { return ON::mesh_object; }
    int Dimension() const override { return 3; }
    // Box of the vertices (invalid box for a mesh without vertices).
    ON_BoundingBox BoundingBox() const override;
    // Moves the vertices; normals follow the inverse transpose and are
    // renormalised.
    bool Transform(const ON_Xform& xform) override;
    // Records 1.x (plain arrays) and 3.x (compressed arrays): vertices,
    // faces, vertex normals, texture coordinates, vertex colours. Counts
    // are checked against the record before anything is allocated.
    bool Read(ON_BinaryArchive& archive) override;
    // Writes record 1.0 (plain arrays; face normals are not part of it).
    bool Write(ON_BinaryArchive& archive) const override;

    int VertexCount() const { return static_cast<int>(m_V.size()); }
    int FaceCount() const { return static_cast<int>(m_F.size()); }
    bool HasVertexNormals() const { return !m_N.empty() && m_N.size() == m_V.size(); }
    bool HasFaceNormals() const { return !m_FN.empty() && m_FN.size() == m_F.size(); }
    bool HasVertexColors() const { return !m_C.empty() && m_C.size() == m_V.size(); }
    bool HasTextureCoordinates() const { return !m_T.empty() && m_T.size() == m_V.size(); }

    std::vector<ON_3fPoint> m_V;
    std::vector<ON_MeshFace> m_F;
    std::vector<ON_3fVector> m_N;
    std::vector<ON_3fVector> m_FN;
    std::vector<ON_Color> m_C;
    std::vector<ON_2fPoint> m_T;
};
