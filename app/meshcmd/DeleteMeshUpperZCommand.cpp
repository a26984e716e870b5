/*
 * Cuts the top quarter off each mesh in place, using the mesh's own height range. The command
 * gathers the meshes, passes each modifiable primitive to DeleteUpperQuarter, and only after the
 * loop updates the model's modified state and the pick tool, once for all meshes. Within the cut,
 * the triangles are chosen before the arrays are made the mesh's own, and both come before any
 * deletion.
 */
#include "app/meshcmd/DeleteMeshUpperZCommand.h"

#include "core/framework/VycPickTool.h"

#include <vector>

#include "app/frame/CollectViewMeshes.h"
#include "app/frame/CTarnwickDoc.h"
#include "app/meshcmd/OwnMeshArrays.h"
#include "core/geometry/VyaLooseOctreeLight.h"
#include "core/model/VymMesh.h"
#include "core/view/VyvView.h"
#include "mesh/VyaMesh.h"
#include "platform/win32/WinUser.h"

size_t DeleteUpperQuarter(Vy::VyaMeshPrimitive& mesh)
{
    CheckTriangleCorners(mesh);
    const auto vertices = mesh.GetVertexArray();
    const auto triangles = mesh.GetVertexIndexArray();
    ON_BoundingBox box;
    if (!vertices || !triangles || !mesh.CalcBoundingBox(box))
        return 0;
    // For heights 2 to 10 the level is 2 + 0.75 * 8 = 8: a corner at 8 stays, one at 8.01 removes
    // its triangle. In a flat mesh no corner lies above the level, so nothing is deleted.
    const double level = box.m_min.z + 0.75 * (box.m_max.z - box.m_min.z);

    std::vector<size_t> upper;
    for (size_t t = 0; t < triangles->size(); ++t)
        for (size_t corner = 0; corner < 3; ++corner)
            if ((*vertices)[(*triangles)[t][corner]].z > level) {
                upper.push_back(t);
                // One high corner suffices; stopping here lists each triangle once, in ascending
                // order.
                break;
            }
    OwnTriangleArrays(mesh);
    OwnVertexArrays(mesh);
    mesh.DeleteFacetFaces(upper);
    mesh.DeleteUnusedVertices();
    return upper.size();
}

void CDeleteMeshUpperZCommand::OnCommand()
{
    if (!m_pView)
        return;
    const auto meshes = CollectMeshesUnlessStopped(m_pView, true);
    bool edited = false;
    if (meshes)
        for (const auto& mesh : *meshes)
            if (const boost::intrusive_ptr<Vy::VyaMesh> primitive = mesh->GetModifiablePrimitive()) {
                DeleteUpperQuarter(*primitive);
                // Set even when the cut found no triangle to delete.
                edited = true;
            }
    if (edited) {
        MarkModelModified(m_pView->GetModel().get());
        // The picked triangles were numbered in the meshes as they were: the
        // numbers name other triangles now, or none.
        if (const auto tool = std::dynamic_pointer_cast<Vy::VycPickTool>(m_pView->GetCurrentTool()))
            tool->ClearSelectedElements();
    }
    m_pView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}
