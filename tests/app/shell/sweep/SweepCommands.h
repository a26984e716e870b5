// The entries of the command sweep, read from the program's command tables:
// the 3-D views' general table and the view's own items, the mesh views' and
// the B-rep view's tables, the main frame's table and its palette-bar items,
// the application's items with its recent files, and the document's Save and
// Save As.
//
// The sweep runs them in three groups, each one test per model so that
// CTest runs them side by side: the general entries and the mesh views' own
// in the mesh view (view 1), the general entries and the B-rep view's own in
// the B-rep view (view 2), and the program's items (frame, application,
// document) with view 1 active.
#pragma once

#include "app/frame/CMainFrame.h"
#include "app/frame/CTarnwickApp.h"
#include "app/frame/CTarnwickDoc.h"
#include "app/frame/Tarnwick_3DViewBase.h"
#include "app/frame/ViewCommandTable.h"

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace SweepTest {

enum class Group { MeshView, BrepView, Program };

inline const char* GroupName(Group group)
{
    static const char* const kNames[] = {"MeshView", "BrepView", "Program"};
    return kNames[static_cast<int>(group)];
}

// GoogleTest names a group's test after it.
inline void PrintTo(Group group, std::ostream* out) { *out << GroupName(group); }

struct Command
{
    UINT id;
    std::string name; // the command class, or what the item does
    Group group;
    // The item's update handler disables it in every state (the document's
    // Save and Save As, which the program runs from its own paths): the
    // sweep runs its handler all the same.
    bool disabledByDesign = false;
    // The item puts another document in the place of the open one (new,
    // open, a recent file): what it then holds is no edit of the user's.
    bool opensDocument = false;
};

// The commands that read meshes, by class: the large mesh goes only to them.
inline const std::set<std::string>& MeshReaders()
{
    static const std::set<std::string> readers{
        "CCheckFaceCommand",
        "CPolygonDistanceCommand",
        "CStretchMeshCommand",
        "CDeleteMeshUpperZCommand",
        "CResizeMeshCommand",
        "TransformCommand",
        "ExtractOuterShellPolygonCommand",
        "MeasureElementPropertyCommand",
        "ConvexHullCommand",
        "OffsetMeshCommand",
        "OffsetCylinderCommand",
        "CalcVolumeCommand",
        "PolygonToVoxelCommand",
        "DivisionVoxelCommand",
        "TestMeshFreeEdgeCommand",
        "HealMeshFreeEdgeCommand",
        "TestMeshDegenCommand",
        "HealMeshDegenCommand",
        "SmoothMeshByNormalCommand",
        "CreateMeshNormalVectorCommand",
        "SimplifyPolygonCommand",
        "PolygonHealCommand",
        "ExtrudeMeshCommand",
        "CheckMeshCollisionCommand",
        "CreateInnerOuterMeshCommand",
        "GenerateDividedPointsCommand",
        "ExportShapeCommand",
        "ExportPLYCommand",
        "CheckMeshCommand",
        "MergeMeshCommand",
    };
    return readers;
}

constexpr UINT kFileNew = 57600;
constexpr UINT kFileOpen = 57601;

// The items that build no command class, named after what they do.
inline std::string ItemName(UINT id)
{
    static const std::map<UINT, std::string> names{
        // the main frame's
        {32779, "ShowHideView1"},
        {32780, "ShowHideView2"},
        {32979, "ActivateSubView"},
        {32781, "TileViews"},
        {32782, "CascadeViews"},
        {32980, "ImportAbaqusCommand"},
        {32914, "MaximizeView1"},
        {32915, "MaximizeView2"},
        {32988, "TessellateCommand"},
        {33000, "ImportFTFCommand"},
        {33003, "SyncCameraCommand"},
        {32932, "ImportPointSetCommand"},
        {23368, "ShowHideCameraBar"},
        {33022, "ShowHideAssemblyBar"},
        {33010, "ShowHideVoxelBar"},
        {33153, "ShowHideSegmentBar"},
        // the 3-D view's own
        {32784, "FitView"},
        {32870, "ShowFacetEdges"},
        {32972, "ShowPointNormals"},
        {33151, "FacetPickMode"},
        {33152, "MeshPickMode"},
        // the application's and the document's
        {kFileNew, "FileNewCommand"},
        {kFileOpen, "FileOpenCommand"},
        {57664, "AboutBox"},
        {57665, "AppExit"},
        {57603, "FileSaveCommand"},
        {57604, "FileSaveAsCommand"},
    };
    const auto named = names.find(id);
    if (named != names.end())
        return named->second;
    if (id >= CTarnwickApp::kFirstRecentFileItem && id <= CTarnwickApp::kLastRecentFileItem)
        return "RecentFile" + std::to_string(id - CTarnwickApp::kFirstRecentFileItem + 1);
    return "item " + std::to_string(id);
}

// The entries of a group; of the recent files' items the first
// `recentFileItems` (as many as the application's list keeps: the others
// can never be enabled).
inline std::vector<Command> Commands(Group group, size_t recentFileItems = 0)
{
    std::vector<Command> commands;
    const auto viewTable = [&](std::span<const ViewCommandEntry> table) {
        for (const ViewCommandEntry& entry : table)
            commands.push_back({entry.nID, entry.className, group});
    };
    const auto items = [&](auto table) {
        for (const auto& entry : table)
            commands.push_back({entry.nID, ItemName(entry.nID), group});
    };
    switch (group) {
    case Group::MeshView:
        viewTable(GetViewCommandTable());
        viewTable(GetFacetViewCommandTable());
        items(Tarnwick_3DViewBase::CommandTable());
        break;
    case Group::BrepView:
        viewTable(GetViewCommandTable());
        viewTable(GetBrepViewCommandTable());
        items(Tarnwick_3DViewBase::CommandTable());
        break;
    case Group::Program:
        items(CMainFrame::CommandTable());
        for (UINT id : CMainFrame::PaletteBarIds())
            commands.push_back({id, ItemName(id), group});
        for (const auto& entry : CTarnwickApp::CommandTable())
            commands.push_back({entry.nID, ItemName(entry.nID), group, false,
                                entry.nID == kFileNew || entry.nID == kFileOpen});
        for (UINT id = CTarnwickApp::kFirstRecentFileItem;
             id <= CTarnwickApp::kLastRecentFileItem && id - CTarnwickApp::kFirstRecentFileItem < recentFileItems; ++id)
            commands.push_back({id, ItemName(id), group, false, true});
        for (UINT id : CTarnwickDoc::CommandIds())
            commands.push_back({id, ItemName(id), group, true});
        break;
    }
    return commands;
}

} // namespace SweepTest
