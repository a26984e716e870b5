// Text voxel files: the solid part of an 8-bit voxel volume as a list of
// axis-aligned boxes (pieces) in world coordinates behind a "$PIECE" header,
// and the divided conversion's block files merged into one such file.
//
// File (every line ends with CR LF; numbers in the "C" locale):
//   "$PIECE        1"             keyword in a 14-character field, then 1
//   "1             0"             piece number 1 in 14 characters, then 0
//   "1000          3             N"  type and value in 14 characters each,
//                                 then N, the number of boxes
//   then per box two lines, its minimum and its maximum corner: x, y and z
//   separated by one space, each as printf "%.6e" ("1.250000e+01"), or
//   with more digits after the point where six would not read back as the
//   same number (the shortest form that does: "1.0000003e+05").
// The boxes come from halving the voxel index box recursively, along its
// longest axis (x before y before z on ties), until every box holds one byte
// value (at most 50 levels; a box still mixed there contributes its non-zero
// voxels one by one). Boxes of non-zero voxels are written, in tree order,
// so together they cover exactly the non-zero voxels.
//
// Files are written all or nothing (a temporary file renamed over the target
// once every write and the close succeeded); a failure leaves no file. File
// names pass through ToMBS (UTF-8 here).
#pragma once

#include "app/heal/PolygonToVoxelUtil.h"
#include "core/voxel/VoxelVolumeAccess.h"

#include <boost/intrusive_ptr.hpp>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Vy {
class VymRasterImage3D;
}

// An inclusive box of voxel indices.
struct VoxelIndexBox
{
    int32_t lo[3] = {0, 0, 0};
    int32_t hi[3] = {0, 0, 0};
};

// One node of the partition tree.
struct PieceNode
{
    int32_t depth = 0;
    VoxelIndexBox box;
    std::unique_ptr<PieceNode> left;    // the lower half
    std::unique_ptr<PieceNode> right;
    int32_t value = -1;                 // -1 mixed, 0 uniform zero, 1 uniform non-zero
    bool leaf = true;
};

// Whether the box's voxels hold more than one byte value (stops at the first
// difference).
bool IsMixedBox(const UCharVolume& volume, const VoxelIndexBox& box);

// Decides a leaf: uniform boxes get their value and stay leaves, as do mixed
// boxes at the depth limit or of a single voxel; others are halved along
// their longest axis at (lo + hi) / 2 (the left child ends there).
void SplitPieceNode(const UCharVolume& volume, PieceNode& node, int depthLimit = 50);

// The non-zero voxels as boxes, in the file's order.
std::vector<VoxelIndexBox> PartitionNonZeroVoxels(const UCharVolume& volume);

// The wide string in the system's narrow encoding, for opening files.
std::string ToMBS(const std::wstring& text);

// Writes the boxes of the image's 8-bit volume (boost::bad_any_cast for
// another element type) to the file, with the header when asked; pieces
// receives the number of boxes. False, and no file, when no voxel is
// non-zero or the file cannot be written whole.
bool WritePieceVoxelFile(const std::wstring& path, const boost::intrusive_ptr<Vy::VymRasterImage3D>& image,
                         bool writeHeader, uint64_t& pieces);

// Writes the header with the summed counts, then the blocks' contents in
// order. A failure (a block missing or unreadable, a write) shows
// "ボクセルファイル作成中にエラーが発生しました." and gives false; the output then
// stays as it was.
bool MergePieceFiles(const std::vector<uint64_t>& pieceCounts, const std::vector<std::wstring>& blockFiles,
                     const std::wstring& output);

// The name of block file `number` of a divided conversion (the base's stem
// cut where the name would pass the folder's limit on a name's length).
std::wstring PieceBlockFileName(const std::wstring& basePath, int32_t number);

// Replaces a float volume of signed distances (positive inside) by its 8-bit
// inside mask: 255 where the distance is positive, 0 elsewhere. Other
// volumes stay as they are.
void ReduceToInsideMask(Vy::VymRasterImage3D& image);

// A block file of a divided conversion that could not be written.
class PieceBlockWriteError : public std::runtime_error
{
public:
    PieceBlockWriteError() : std::runtime_error("cannot write voxel block file") {}
};

// Writes every block image with non-zero voxels (a float block of signed
// distances first reduced to its inside mask) to a block file of its own
// (numbered in writing order, empty blocks use no number) and deletes the
// block files when it is destroyed. A block file that cannot be written is
// PieceBlockWriteError.
class OnVoxelCreatedFuncImpl : public PolygonToVoxelUtil::OnVoxelCreatedFunc
{
public:
    explicit OnVoxelCreatedFuncImpl(std::wstring basePath);
    ~OnVoxelCreatedFuncImpl() override;

    void operator()(boost::intrusive_ptr<Vy::VymRasterImage3D> block) override;

    int32_t m_nBlockNumber = 0;
    std::wstring m_strBasePath;
    std::vector<std::wstring> m_blockFiles;
    std::vector<uint64_t> m_pieceCounts;
};
