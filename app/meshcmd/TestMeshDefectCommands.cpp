#include "app/meshcmd/TestMeshDefectCommands.h"

#include "app/meshcmd/CollectViewMeshes.h"
#include "app/meshcmd/DrawSelectedElementTool.h"
#include "app/meshcmd/MeshDefectFinders.h"
#include "core/model/VymMesh.h"
#include "core/tessellation/VymTessellationAbortException.h"
#include "core/drawer/VyvSelectionInfo.h"
#include "core/view/VyvView.h"
#include "platform/win32/MessageBox.h"

#include <optional>
#include <string>
#include <vector>

namespace {

using MeshList = std::vector<boost::intrusive_ptr<Vy::VymMesh>>;

// The editable meshes of the view's model; none when the user stopped the
// tessellation.
std::optional<MeshList> CollectMeshes(Vy::VyvView* view)
{
    MeshList meshes;
    try {
        CollectEditableMeshesOfView(view, meshes, true);
    } catch (const Vy::VymTessellationAbortException&) {
        return std::nullopt;
    }
    return meshes;
}

// Marks the records in the view, then shows the count under its label.
void ShowFindings(Vy::VyvView* view, const std::vector<Vy::VyvSelectionInfo>& records, const wchar_t* label,
                  size_t count)
{
    if (view)
        ShowSelectedElements(view, records);
    const std::wstring text = std::wstring(label) + L" " + std::to_wstring(count);
    AfxMessageBox(text.c_str(), MB_OK);
}

} // namespace

void TestMeshDegenCommand::OnCommand()
{
    const std::optional<MeshList> meshes = CollectMeshes(m_pView);
    if (!meshes)
        return;
    std::vector<Vy::VyvSelectionInfo> records;
    size_t total = 0;
    for (const auto& mesh : *meshes) {
        std::vector<size_t> triangles;
        total += FindDegenerateTriangles(mesh, triangles, &records);
    }
    ShowFindings(m_pView, records, L"縮退三角形数", total);
}

void TestMeshFreeEdgeCommand::OnCommand()
{
    const std::optional<MeshList> meshes = CollectMeshes(m_pView);
    if (!meshes)
        return;
    std::vector<Vy::VyvSelectionInfo> records;
    const size_t total = FindMeshFreeEdges(*meshes, &records);
    ShowFindings(m_pView, records, L"フリーエッジ数", total);
}
