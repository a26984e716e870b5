#pragma once
// Test access to the body and face tessellations: fills them the way the face
// tessellation does and reaches the private steps that act on them. Shared by
// every test program source that needs it (one definition).

#include "core/nurbs/MergeTable.h"
#include "core/tessellation/VyaMeshBody.h"
#include "core/tessellation/VyaMeshFace.h"

namespace Vy {

// Fills body and face meshes the way the face tessellation does, and reaches
// the private steps that act on them.
struct VyaMeshTessellationTestAccess
{
    static void AddFace(VyaMeshBody& body, VymFace* face, boost::intrusive_ptr<VyaMeshFace> mesh)
    {
        body.m_faces.Set(face, std::move(mesh));
    }
    static bool Merge(VyaMeshBody& body) { return body.Merge(); }
    static void MergeShortSides(VyaMeshFace& face, double length)
    {
        const size_t vertices = face.GetVertexArray()->size();
        const size_t normals = face.GetNormalArray() ? face.GetNormalArray()->size() : 0;
        MergeTable vertexTable(vertices);
        MergeTable normalTable(normals);
        face.CreateShortSegmentMergeTable(length, vertexTable, normalTable);
        face.ApplyMergeTable(vertexTable, normalTable);
    }
};

} // namespace Vy
