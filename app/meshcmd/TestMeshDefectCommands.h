#pragma once
// The 3-D view's two defect tests in the "ポリゴン演算" menu: each collects
// the visible meshes of the view's model (made editable: tessellated B-rep
// bodies become plain mesh bodies for good), marks what it finds in the view
// in red (ShowSelectedElements, which also clears earlier marks) and then
// reports the count in a message box while the marks are shown.
//
// TestMeshDegenCommand (33094, "縮退検査"): the edges of the degenerate
// triangles of every mesh; "縮退三角形数 <count>".
// TestMeshFreeEdgeCommand (33079, "フリーエッジ検査"): the free edges of the
// meshes; "フリーエッジ数 <count>".
//
// A stopped tessellation ends a command without a word; other errors reach
// the command base, which reports them. The item is enabled whenever no
// command runs. User-interface thread only.

#include "app/frame/TarnwickUninterruptCommand.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Vy {
class VyvSelectionInfo;
class VyvView;
} // namespace Vy

// Marks the records in the view (ShowSelectedElements, which also clears
// earlier marks), then shows "<label> <count>" in a message box, with the
// note on a line of its own when there is one. The defect tests and the
// repairs report through it.
void ShowDefectCount(Vy::VyvView* view, std::vector<Vy::VyvSelectionInfo> records, const wchar_t* label,
                     size_t count, const std::wstring& note = {});

class TestMeshDegenCommand : public TarnwickUninterruptCommand
{
public:
    explicit TestMeshDegenCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};

class TestMeshFreeEdgeCommand : public TarnwickUninterruptCommand
{
public:
    explicit TestMeshFreeEdgeCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};
