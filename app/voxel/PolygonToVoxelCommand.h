#pragma once
// PolygonToVoxelCommand ("ポリゴン→ボクセル", 33073) and DivisionVoxelCommand
// (33107): the menu ends of the polygon-to-voxel conversion
// (PolygonToVoxelUtil, app/heal).
//
// PolygonToVoxelCommand voxelises the view's meshes into the other main
// 3-D view (or into a caller's model) and reports the time ("%lf sec") when
// the conversion succeeded. DivisionVoxelCommand asks the voxel size
// (DivisionVoxelDialog) and a file ("ボクセルエクスポート", "*.txt") and has
// the conversion write the model block by block into that text voxel file;
// the model's B-rep bodies stay as they are (only a file is written).
//
// Without a caller's model the result goes to the other main view
// (FindResultView); when there is none, kNoTargetView is shown before any
// dialog and nothing changes.
// Both Run with a batch parameter (may be null) and a result model (may be
// empty); the menu runs them with neither. User-interface thread only.

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "app/heal/PolygonToVoxelUtil.h"
#include "app/frame/TarnwickUninterruptCommand.h"

namespace Vy {
class VymModel;
class VyvView;
} // namespace Vy

namespace PolygonToVoxelCommandText {
inline constexpr const wchar_t* kNoTargetView = L"結果を表示する別の3Dビューがありません";
}

class PolygonToVoxelCommand : public TarnwickUninterruptCommand
{
public:
    explicit PolygonToVoxelCommand(Vy::VyvView* view) : m_pView(view) {}

    // Always true.
    bool Run(PolygonToVoxelBatchParam* batch, boost::intrusive_ptr<Vy::VymModel> model);

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};

class DivisionVoxelCommand : public TarnwickUninterruptCommand
{
public:
    explicit DivisionVoxelCommand(Vy::VyvView* view) : m_pView(view) {}

    // True when the block file was written.
    bool Run(PolygonToVoxelBatchParam* batch, boost::intrusive_ptr<Vy::VymModel> model);

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};

// The path without one trailing ".txt" of its file name (ASCII letters in
// any case); other paths unchanged.
std::wstring StripVoxelFileExtension(const std::wstring& path);
