#pragma once
// DistanceVoxelSliceWriter: for chosen slices of a distance volume (float
// voxels) writes two text files into a folder:
//  - "innerpos_<a><m>.txt": the cells (row, column) of slice m whose value is
//    0 or more (at least the threshold; NaN never), each number followed by
//    ", ", on one line without a line end;
//  - "polyline_<a><m>.txt": the cross-sections of the meshes in the plane
//    through the middle of slice m, one polyline per line as segments of
//    four numbers (start u, start w, end u, end w) in voxel coordinates of
//    the slice's in-plane axes; a closed polyline of three or more points
//    ends with its closing segment and no separator after the last number.
// Axis a is "x", "y" or "z"; rows and columns, (u, w), are (Y, Z) for x,
// (X, Z) for y and (X, Y) for z. Numbers as %g gives them (six significant
// digits); lines end with CR LF. When the planes cannot be cut (a degenerate
// axis vector) no polyline file is written for that slice; its innerpos
// file is. An axis of one voxel is cut through the middle of that layer.
//
// Checks before the first file: the folder must not be empty
// (std::invalid_argument kNoFolder), the volume must hold floats
// (boost::bad_any_cast), every slice number must lie in 0 .. n - 1 of the
// axis (std::out_of_range kSliceOutsideVolume, the number and the range).
// The texts are the user's: the command base shows them. Each file is written whole or not at all (ReplacingFile).
// A file that cannot be written does not stop the others; the first such
// failure is thrown at the end (Vy::FileNotWrittenError
// "スライスファイルの書き出しに失敗しました", the path and why). One thread; the
// cuts run on OpenMP threads.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "mesh/VyaMeshPrimitive.h"

namespace Vy {
class VymRasterImage3D;
}

namespace DistanceVoxelSliceText {
inline constexpr const char* kNoFolder = "出力先フォルダが指定されていません";
inline constexpr const char* kNoImage = "ボクセルデータがありません";
inline constexpr const char* kSliceOutsideVolume = "スライス位置がボクセルの範囲外です: ";
} // namespace DistanceVoxelSliceText

class DistanceVoxelSliceWriter
{
public:
    enum Axis { X = 0, Y = 1, Z = 2 };

    // folder: UTF-8 text. std::invalid_argument kNoFolder when empty,
    // kNoImage for a null image.
    DistanceVoxelSliceWriter(std::string folder, std::vector<boost::intrusive_ptr<Vy::VyaMeshPrimitive>> meshes,
                             boost::intrusive_ptr<Vy::VymRasterImage3D> image, float threshold);

    // For each slice in order: the polyline file, then the innerpos file.
    void WriteSliceFiles(Axis axis, const std::vector<int>& slices);
    void WritePolylineFile(Axis axis, int slice);
    void WriteInnerPosFile(Axis axis, int slice);
    std::string MakeSliceFileName(Axis axis, const std::string& kind, int slice) const;
    // Appends the polylines' lines to text (see above).
    void WritePolylineSegments(Axis axis, std::string& text, const std::vector<std::vector<ON_3dPoint>>& polylines,
                               bool closed) const;

private:
    void CheckSlices(Axis axis, const std::vector<int>& slices) const;
    void WriteFile(const std::string& path, const std::string& text);

    std::string m_folder;
    std::vector<boost::intrusive_ptr<Vy::VyaMeshPrimitive>> m_meshes;
    boost::intrusive_ptr<Vy::VymRasterImage3D> m_image;
    float m_threshold;
    std::string m_firstFailure;
    int m_firstFailureError = 0;
};
