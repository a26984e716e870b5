#pragma once
// ExportSlicePlygonDistanceVoxel ("ポリゴンと距離ボクセルの断面情報出力",
// 33150): writes the "innerpos" and "polyline" slice files
// (DistanceVoxelSliceWriter) of the single distance volume of all 3-D views,
// cut with all their meshes divided into edge-connected groups, for the
// axis, slice numbers and folder chosen in
// ExportSlicePolygonDistanceVoxelDialog.
//
// The volume and the meshes are gathered from every 3-D view (a model shown
// twice counts twice); the meshes are only read (tessellated bodies stay
// B-rep bodies). Not exactly one raster volume: kNotOneVolume; no mesh:
// "ポリゴンが存在しません"; Cancel: nothing. Slice numbers outside the
// volume, an empty folder, a volume that is not float, or a file that cannot
// be written fail to the command base (see the writer). User-interface
// thread only.

#include <string>
#include <vector>

#include "app/frame/MeshCommandUtil.h"
#include "app/frame/TarnwickUninterruptCommand.h"
#include "platform/mfc/CDialog.h"

namespace ExportSliceText {
inline constexpr const wchar_t* kNoMesh = MeshCommandText::kNoMesh;
inline constexpr const wchar_t* kBadSlices = L"スライス位置は整数をカンマで区切って入力してください";
} // namespace ExportSliceText

// Template 219 ("Dialog"): axis (radio 1231: X, Y, Z; Z when it opens),
// slice numbers (edit 1113, "0,3"), output folder (edit 1114). Nothing is
// remembered. OK with slice text that does not parse shows kBadSlices and
// keeps the dialog open.
class ExportSlicePolygonDistanceVoxelDialog : public CDialog
{
public:
    enum : int { IDD = 219, IDC_AXIS = 1231, IDC_SLICES = 1113, IDC_FOLDER = 1114 };
    explicit ExportSlicePolygonDistanceVoxelDialog(CWnd* parent = nullptr);

    int m_nAxis = 2;
    std::vector<int> m_slices;
    std::string m_folder;   // UTF-8

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

private:
    CString m_strSlices;
    CString m_strFolder;
};

// The slice numbers of the text: split at commas (a run of commas is one
// separator), each piece read as std::stoi reads it (leading blanks, sign,
// digits; the rest ignored). False for an empty piece, a piece without a
// number or one outside int.
bool ParseSliceNumbers(const std::wstring& text, std::vector<int>& out);

class ExportSlicePlygonDistanceVoxel : public TarnwickUninterruptCommand
{
public:
    ExportSlicePlygonDistanceVoxel() = default;

protected:
    void OnCommand() override;
};
