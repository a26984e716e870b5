/*
 * Repairs a view's meshes in place and then runs the matching defect search again, so the count
 * shown is what remains after the repair. Both commands pass their steps to
 * RepairWithNormalsRebuilt, which takes the normals off a primitive, lets the steps change its
 * triangles and makes the normals anew. The degenerate repair deletes faces, then welds and
 * divides with a fixed tolerance; the free-edge repair welds and divides with the one the user
 * enters. Welding comes before dividing in both, so the splits work on merged vertices.
 */
#include "app/meshcmd/HealMeshCommands.h"

#include "app/frame/CollectViewMeshes.h"
#include "app/frame/CTarnwickDoc.h"
#include "app/frame/DrawSelectedElementTool.h"
#include "core/drawer/MeshDefectFinders.h"
#include "app/meshcmd/MeshRepair.h"
#include "app/meshcmd/OwnMeshArrays.h"
#include "app/meshcmd/TestMeshDefectCommands.h"
#include "app/frame/OptionDialogs.h"
#include "core/model/VymMesh.h"
#include "core/view/VyvView.h"
#include "core/tessellation/VymTessellationAbortException.h"
#include "core/drawer/VyvSelectionInfo.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CString.h"
#include "platform/win32/MessageBox.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

using MeshList = std::vector<boost::intrusive_ptr<Vy::VymMesh>>;
using Vy::VyaMeshPrimitive;

constexpr double kDegenerateRepairTolerance = 1e-8;

} // namespace

void RepairWithNormalsRebuilt(const boost::intrusive_ptr<Vy::VyaMesh>& mesh,
                              const std::function<void(const boost::intrusive_ptr<Vy::VyaMesh>&)>& repair)
{
    if (!mesh)
        return;
    // Has to be read before the arrays are dropped: without a normal index array the answer is
    // false, and a mesh with corner normals would come back with triangle normals.
    const bool perCorner = HasNormalsPerCorner(*mesh);
    // Dropped rather than emptied: an index array without one entry per
    // triangle would stop the edge splits, and the normals are rebuilt anyway.
    mesh->SetNormalArray(nullptr);
    mesh->SetNormalIndexArray(nullptr);
    repair(mesh);
    if (perCorner)
        mesh->CreateNormalPerVertex();
    else
        mesh->CreateNormalPerTriangle();
}

void HealMeshDegenCommand::OnCommand()
{
    const auto meshes = CollectMeshesUnlessStopped(m_pView, true);
    if (!meshes)
        return;
    for (const auto& shape : *meshes) {
        RepairWithNormalsRebuilt(shape->GetModifiablePrimitive(), [&](const boost::intrusive_ptr<Vy::VyaMesh>& mesh) {
            std::vector<size_t> degenerate;
            FindDegenerateTriangles(shape, degenerate, nullptr);
            // The removal edits the index arrays in place: another mesh
            // that shares them keeps its triangles.
            if (!degenerate.empty()) {
                OwnTriangleArrays(*mesh);
                // The list holds triangle positions as the search found them, so the faces go
                // before the weld, which rewrites the triangles.
                mesh->DeleteFacetFaces(degenerate);
            }
            WeldCloseVertices(kDegenerateRepairTolerance, mesh);
            DivideFreeEdgesAtVertices(kDegenerateRepairTolerance, mesh);
        });
    }
    if (!meshes->empty())
        MarkModelModified(m_pView->GetModel().get());
    std::vector<Vy::VyvSelectionInfo> records;
    const size_t total = FindMeshDegenerateTriangles(*meshes, &records);
    ShowDefectCount(m_pView, std::move(records), L"縮退三角形数", total);
}

void HealMeshFreeEdgeCommand::OnCommand()
{
    ToleranceDialog dialog(0.01, ON_Interval(1e-4, 1.0), L"HealMeshFreeEdgeCommand");
    if (dialog.DoModal() != IDOK)
        return;
    const double tolerance = dialog.m_dTolerance;
    const auto meshes = CollectMeshesUnlessStopped(m_pView, true);
    if (!meshes)
        return;
    // Counted before the first repair, because the comparison below needs the old total over the
    // same meshes.
    const size_t before = FindMeshFreeEdges(*meshes, nullptr);
    for (const auto& shape : *meshes) {
        RepairWithNormalsRebuilt(shape->GetModifiablePrimitive(), [&](const boost::intrusive_ptr<Vy::VyaMesh>& mesh) {
            WeldCloseVertices(tolerance, mesh);
            DivideFreeEdgesAtVertices(tolerance, mesh);
        });
    }
    if (!meshes->empty())
        MarkModelModified(m_pView->GetModel().get());
    std::vector<Vy::VyvSelectionInfo> records;
    const size_t total = FindMeshFreeEdges(*meshes, &records);
    // A repair that closed nothing says why, so that the user can try a
    // larger tolerance (or knows the edges are a true boundary).
    std::wstring note;
    // 12 free edges before and 12 after add the note; 12 before and 9 after, or none before, give
    // the count alone.
    if (before > 0 && total >= before) {
        CString text;
        text.Format(HealMeshText::kNothingClosed, tolerance);
        note = text.GetString();
    }
    ShowDefectCount(m_pView, std::move(records), L"フリーエッジ数", total, note);
}
