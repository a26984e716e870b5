#pragma once
// VoxelSmoothNormalCommand ("ボクセル法線平滑化", 33089): smooths the normals
// of a normal volume (ON_3fVector) with a separable Gaussian of width 7 and
// variance 20 that mixes only valid normals, then labels the directions
// again (AssignNormalDirectionSegments) and reports the time ("%lf sec").
// Inside (UnsetVoxelNormal) and outside (zero) voxels keep their class; each
// surface voxel becomes a unit vector (the zero vector when its sum cancels).
//
// Without an image: "ボクセルが存在しません"; another element type (an
// ON_3dVector volume too): "ボクセルに法線情報が存在しません"; both change
// nothing. Failures (memory) reach the command base. User-interface thread.

#include <cstddef>
#include <vector>

#include <boost/multi_array.hpp>

#include "app/frame/TarnwickUninterruptCommand.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {
class VyvView;
}

namespace VoxelSmoothNormalText {
inline constexpr const wchar_t* kNoNormals = L"ボクセルに法線情報が存在しません";
}

class VoxelSmoothNormalCommand : public TarnwickUninterruptCommand
{
public:
    explicit VoxelSmoothNormalCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};

// out[i] = expf(-0.5 i i / variance), i = 0 .. n-1 (single precision).
void MakeGaussianWeights(size_t n, float variance, float* out);

// The smoothing: (width + 1) / 2 weights; three passes along x, y, z, each
// adding the centre sample always and the other taps only when valid
// (samples beyond the edge repeat the edge voxel); the z pass unitises.
void SmoothVoxelNormals(boost::multi_array<ON_3fVector, 3>& volume, size_t width, float variance);
