/*
 * Both commands collect the meshes, let a finder return a total and fill the records to mark, and
 * pass the two to ShowDefectCount, the shared last step.
 */
#include "app/meshcmd/TestMeshDefectCommands.h"

#include "app/frame/CollectViewMeshes.h"
#include "app/frame/DrawSelectedElementTool.h"
#include "core/drawer/MeshDefectFinders.h"
#include "core/model/VymMesh.h"
#include "core/drawer/VyvSelectionInfo.h"
#include "core/view/VyvView.h"
#include "platform/win32/MessageBox.h"

#include <optional>
#include <string>
#include <vector>


// The count is passed separately because it need not equal the number of records: one degenerate
// triangle is marked by its edges. Without a view only the message appears.
void ShowDefectCount(Vy::VyvView* view, std::vector<Vy::VyvSelectionInfo> records, const wchar_t* label,
                     size_t count, const std::wstring& note)
{
    if (view)
        ShowSelectedElements(view, std::move(records));
    const std::wstring text = std::wstring(label) + L" " + std::to_wstring(count) + (note.empty() ? L"" : L"\n" + note);
    AfxMessageBox(text.c_str(), MB_OK);
}

void TestMeshDegenCommand::OnCommand()
{
    // Only a result without a value ends the command; an empty list still goes on to the report.
    const auto meshes = CollectMeshesUnlessStopped(m_pView, true);
    if (!meshes)
        return;
    std::vector<Vy::VyvSelectionInfo> records;
    const size_t total = FindMeshDegenerateTriangles(*meshes, &records);
    ShowDefectCount(m_pView, std::move(records), L"縮退三角形数", total);
}

void TestMeshFreeEdgeCommand::OnCommand()
{
    const auto meshes = CollectMeshesUnlessStopped(m_pView, true);
    if (!meshes)
        return;
    std::vector<Vy::VyvSelectionInfo> records;
    const size_t total = FindMeshFreeEdges(*meshes, &records);
    // Called even when nothing was found, so marks of an earlier test do not linger.
    ShowDefectCount(m_pView, std::move(records), L"フリーエッジ数", total);
}
