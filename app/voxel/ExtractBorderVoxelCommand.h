#pragma once
// ExtractBorderVoxelCommand ("境界ボクセル抽出", 33103): reduces the first
// raster image of the view's model to its border layer, in place. An inner
// voxel keeps its value when one of its six face neighbours was empty before
// the command (0, or the vector (0, 0, 0)); every other voxel, those on the
// volume's outer faces included, becomes empty. Unsigned 8- and 16-bit,
// ON_3fVector and ON_3dVector volumes.
//
// Without an image: "ボクセルが存在しません"; other element types:
// "距離情報付きボクセルの境界取得は未対応です"; both change nothing. Failures
// (the mask's memory) reach the command base. User-interface thread only.

#include <boost/multi_array.hpp>

#include "app/frame/TarnwickUninterruptCommand.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {
class VyvView;
}

namespace ExtractBorderVoxelText {
inline constexpr const wchar_t* kUnsupported = L"距離情報付きボクセルの境界取得は未対応です";
}

class ExtractBorderVoxelCommand : public TarnwickUninterruptCommand
{
public:
    explicit ExtractBorderVoxelCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};

// The border kernel (see above); a volume with an extent 0 is left alone.
template <class T>
void ExtractBorderVoxel(boost::multi_array<T, 3>& volume);
