#pragma once
// VoxelDilationCommand ("ボクセル膨張演算", 33115) and VoxelErosionCommand
// ("ボクセル収縮演算", 33082): grow or shrink the solid of the first raster
// image of the view's model by a number of one-voxel layers.
//
// Without an image: "ボクセルが存在しません", nothing changes. A float or
// double (distance) volume is not changed: the distance display dialog
// (DistanceVoxelDialog) opens instead, to move the displayed level. Other
// volumes: the pass count dialog (DilationDialog / ErosionDialog), then the
// passes under a progress dialog without Stop ("ボクセル膨張実行中" /
// "ボクセル収縮実行中"): unsigned 8- and 16-bit volumes with their integer
// kernels, normal volumes (ON_3fVector) with the normal kernels and a new
// labelling of their directions; other element types stay as they are. The
// elapsed time is reported as "%lf sec" and the view redrawn.
//
// Failures (such as "not distance voxel" for a distance volume the view does
// not show as distances, or memory) reach the command base, which reports
// them; passes already run stay applied. User-interface thread only.

#include "app/frame/TarnwickUninterruptCommand.h"

namespace Vy {
class VyvView;
}

class VoxelDilationCommand : public TarnwickUninterruptCommand
{
public:
    explicit VoxelDilationCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};

class VoxelErosionCommand : public TarnwickUninterruptCommand
{
public:
    explicit VoxelErosionCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};

// The body of both commands; true when the passes ran (or the distance
// dialog ended with OK).
bool RunVoxelMorphology(Vy::VyvView* view, bool dilate);
