/*
 * Writes the solid voxels of a volume as a text list of boxes, either straight to one file or, in
 * a divided conversion, by way of one temporary file per block. WritePieceVoxelFile has the volume
 * partitioned by a tree of halved boxes and writes two corner lines per box. In the divided
 * conversion OnVoxelCreatedFuncImpl receives the blocks, writes each solid one without a header
 * and records its name and box count. MergePieceFiles then puts one header with the total before
 * the joined contents. That merge must run while the callback object is alive, because its
 * destructor deletes the block files.
 */
#include "app/heal/PieceVoxelFile.h"

#include "app/heal/PolygonToVoxelUtil.h"
#include "app/frame/ResultView.h"
#include "app/frame/Tarnwick_3DViewBase.h"
#include "core/base/StringUtil.h"
#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "mesh/VyaMeshPrimitive.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ReplacingFile.h"

#include <boost/any.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

using Vy::VymRasterImage3D;

namespace {

constexpr const wchar_t* kMergeFailed = L"ボクセルファイル作成中にエラーが発生しました.";
constexpr const wchar_t* kBlockTag = L"_80E83030-067C-42dd-9FF7-8338C8E0C480_";
// The voxel type of the blocks of a divided conversion: the solid of the z
// cross-sections as 8-bit voxels (type 3). The distance type 0 cannot serve
// here: it tells outside from inside by the empty space around the first
// voxel of the volume, and a block inside a large solid has none.
constexpr int kBlockVoxelType = 3;

std::string Header(uint64_t boxes)
{
    // The longest text, with a count of 20 digits, takes 84 characters, so the buffer never cuts a
    // line.
    char line[128];
    std::snprintf(line, sizeof line, "%-14s%d\r\n%-14d%d\r\n%-14d%-14d%llu\r\n", "$PIECE", 1, 1, 0, 1000, 3,
                  static_cast<unsigned long long>(boxes));
    return line;
}

// A coordinate in scientific notation with six digits after the point, or
// with as many more as it takes to read back as the same number: six
// digits alone put the corners of voxels of 0.01 at 1e5 on a raster of 0.1,
// so the boxes no longer met the voxels they stood for.
void AppendCoordinate(std::string& line, double value)
{
    char text[64];
    // to_chars and from_chars ignore the locale, so the decimal point stays a point. 12.5 gives
    // 1.250000e+01, reads back equal and is kept; 1234567.25 gives 1.234567e+06, reads back as
    // 1234567 and is written again as 1.23456725e+06.
    const auto six = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, 6);
    double back = 0.0;
    std::from_chars(text, six.ptr, back);
    char* end = six.ptr;
    // A NaN never equals what was read back, so without the isfinite test it would needlessly be
    // converted a second time.
    if (back != value && std::isfinite(value))
        end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;   // shortest exact
    line.append(text, static_cast<size_t>(end - text));
}

std::string CornerLine(const ON_3dPoint& p)
{
    std::string line;
    AppendCoordinate(line, p.x);
    line += ' ';
    AppendCoordinate(line, p.y);
    line += ' ';
    AppendCoordinate(line, p.z);
    line += "\r\n";
    return line;
}

// Visits the left half before the right, which sets the order of the boxes in the file. The leaves
// are pointers into the tree, so the root must outlive the list.
void SplitRecursively(const UCharVolume& volume, PieceNode& node, std::vector<const PieceNode*>& leaves)
{
    SplitPieceNode(volume, node);
    if (node.leaf) {
        leaves.push_back(&node);
        return;
    }
    SplitRecursively(volume, *node.left, leaves);
    SplitRecursively(volume, *node.right, leaves);
}

bool HasNonZeroVoxel(const UCharVolume& volume)
{
    const unsigned char* data = volume.data();
    for (size_t i = 0, n = volume.num_elements(); i < n; ++i)
        if (data[i] != 0)
            return true;
    return false;
}

} // namespace

void ReduceToInsideMask(VymRasterImage3D& image)
{
    if (!image.IsVolumeType<float>())
        return;
    // Refers to the volume inside the image, so the mask is built apart and moved in as the last
    // step; that assignment ends the life of the distances.
    const auto& distances = boost::any_cast<const FloatVolume&>(image.GetAnyVolumes());
    UCharVolume mask = MakeFirstIndexFastestVolume<unsigned char>(VolumeExtents(distances));
    const float* from = distances.data();
    unsigned char* to = mask.data();
    // One flat index serves both arrays, which keeps the voxels in place only when the distances,
    // like the mask, are stored with the first index fastest. A distance of exactly 0, or a NaN,
    // counts as not inside.
    for (size_t i = 0, n = distances.num_elements(); i < n; ++i)
        to[i] = from[i] > 0.0f ? 255 : 0;   // positive: inside the mesh
    image.GetModifiableAnyVolumes() = std::move(mask);
}

// Compares byte values, not zero against non-zero: a box holding 1 and 255 is mixed and gets split
// although both are solid. The box must hold at least its `lo` voxel.
bool IsMixedBox(const UCharVolume& volume, const VoxelIndexBox& box)
{
    const unsigned char first = volume[box.lo[0]][box.lo[1]][box.lo[2]];
    for (int32_t z = box.lo[2]; z <= box.hi[2]; ++z)
        for (int32_t y = box.lo[1]; y <= box.hi[1]; ++y)
            for (int32_t x = box.lo[0]; x <= box.hi[0]; ++x)
                if (volume[x][y][z] != first)
                    return true;
    return false;
}

void SplitPieceNode(const UCharVolume& volume, PieceNode& node, int depthLimit)
{
    if (!IsMixedBox(volume, node.box)) {
        node.value = volume[node.box.lo[0]][node.box.lo[1]][node.box.lo[2]] != 0 ? 1 : 0;
        return;
    }
    // The node stays a leaf with value -1, which tells PartitionNonZeroVoxels to go through its
    // voxels singly.
    if (node.depth >= depthLimit)
        return;
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (node.box.hi[a] - node.box.lo[a] > node.box.hi[axis] - node.box.lo[axis])
            axis = a;
    if (node.box.hi[axis] - node.box.lo[axis] < 1)
        return;
    // The half is truncated: 0..4 splits into 0..2 and 3..4, and 3..4 into 3..3 and 4..4. As lo <=
    // mid < hi, neither child is ever empty.
    const int32_t mid = static_cast<int32_t>((node.box.lo[axis] + node.box.hi[axis]) * 0.5);
    node.left = std::make_unique<PieceNode>();
    node.right = std::make_unique<PieceNode>();
    node.left->depth = node.right->depth = node.depth + 1;
    node.left->box = node.right->box = node.box;
    node.left->box.hi[axis] = mid;
    node.right->box.lo[axis] = mid + 1;
    // SplitRecursively descends only into nodes with this cleared, so it is cleared once both
    // children are complete.
    node.leaf = false;
}

// Example: a 4 x 1 x 1 volume of 0, 255, 255, 255 is cut at 1. The left half 0..1 is cut again and
// yields box 1..1, and the right half 2..3 is uniform. The result is two boxes, as neighbouring
// boxes are never joined again.
std::vector<VoxelIndexBox> PartitionNonZeroVoxels(const UCharVolume& volume)
{
    std::vector<VoxelIndexBox> pieces;
    const auto extents = VolumeExtents(volume);
    // An empty axis would make extents[a] - 1 below wrap round, and the tree would read voxels
    // that do not exist.
    if (extents[0] == 0 || extents[1] == 0 || extents[2] == 0)
        return pieces;
    PieceNode root;
    for (int a = 0; a < 3; ++a)
        root.box.hi[a] = static_cast<int32_t>(extents[a] - 1);
    std::vector<const PieceNode*> leaves;
    SplitRecursively(volume, root, leaves);
    // Leaves still mixed are set aside so that their single voxels come after all uniform boxes;
    // leaves of zeros add nothing.
    std::vector<const PieceNode*> mixed;
    for (const PieceNode* leaf : leaves) {
        if (leaf->value == 1)
            pieces.push_back(leaf->box);
        else if (leaf->value == -1)
            mixed.push_back(leaf);
    }
    for (const PieceNode* leaf : mixed) {
        const VoxelIndexBox& b = leaf->box;
        for (int32_t z = b.lo[2]; z <= b.hi[2]; ++z)
            for (int32_t y = b.lo[1]; y <= b.hi[1]; ++y)
                for (int32_t x = b.lo[0]; x <= b.hi[0]; ++x)
                    if (volume[x][y][z] != 0)
                        pieces.push_back(VoxelIndexBox{{x, y, z}, {x, y, z}});
    }
    return pieces;
}

std::string ToMBS(const std::wstring& text)
{
    return Vy::CreateMBSString(text);
}

bool WritePieceVoxelFile(const std::wstring& path, const boost::intrusive_ptr<VymRasterImage3D>& image,
                         bool writeHeader, uint64_t& pieces)
{
    CWaitCursor wait;
    if (!image)
        throw std::invalid_argument("no raster image to write");
    const auto& volume = boost::any_cast<const UCharVolume&>(image->GetAnyVolumes());
    // Tested before the file is created, so a block without solid voxels leaves nothing on disk.
    // The caller gets the same false as for a failed write and has to tell the two apart itself.
    if (!HasNonZeroVoxel(volume))
        return false;

    const std::vector<VoxelIndexBox> boxes = PartitionNonZeroVoxels(volume);
    // Set before any writing, so after a failed write it still holds the count; use it only when
    // the result is true.
    pieces = boxes.size();
    const auto extents = VolumeExtents(volume);
    // The sum of the three edge vectors per voxel. Its x, y and z are the voxel's sizes only when
    // the image's axes run along the world axes: an edge of (10, 0, 0) over 100 voxels adds 0.1 to
    // d.x and nothing to the others.
    const ON_3dVector d = image->GetVectorX() / static_cast<double>(extents[0]) +
                          image->GetVectorY() / static_cast<double>(extents[1]) +
                          image->GetVectorZ() / static_cast<double>(extents[2]);
    const ON_3dPoint origin = image->GetOrigin();

    ReplacingFile file(ToMBS(path));
    if (!file.IsOpen())
        return false;
    if (writeHeader)
        file.Write(Header(boxes.size()));
    for (const VoxelIndexBox& b : boxes) {
        file.Write(CornerLine(ON_3dPoint(origin.x + b.lo[0] * d.x, origin.y + b.lo[1] * d.y, origin.z + b.lo[2] * d.z)));
        // `hi` is inclusive, so the far corner is one voxel further: indices 2..3 span from 2 d to
        // 4 d, and neighbouring boxes meet without a gap.
        file.Write(CornerLine(ON_3dPoint(origin.x + (b.hi[0] + 1) * d.x, origin.y + (b.hi[1] + 1) * d.y,
                                         origin.z + (b.hi[2] + 1) * d.z)));
    }
    return file.Commit();
}

bool MergePieceFiles(const std::vector<uint64_t>& pieceCounts, const std::vector<std::wstring>& blockFiles,
                     const std::wstring& output)
{
    try {
        // The header comes before the boxes and states their number, so the counts are added up
        // first. They must belong to the same blocks as the files, which must carry no header of
        // their own.
        uint64_t total = 0;
        for (uint64_t count : pieceCounts)
            total += count;
        ReplacingFile file(ToMBS(output));
        if (!file.IsOpen())
            throw std::runtime_error("cannot create the voxel file");
        file.Write(Header(total));
        std::vector<char> buffer(1 << 16);
        for (const std::wstring& block : blockFiles) {
            std::ifstream in(ToMBS(block), std::ios::binary);
            if (!in)
                throw std::runtime_error("cannot open a voxel block file");
            // The last read usually comes up short and ends the loop by setting the stream's end
            // and fail flags, yet its bytes count: gcount says how many to write.
            while (in) {
                in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                file.Write(buffer.data(), static_cast<size_t>(in.gcount()));
            }
            // The loop also ends on a real read error. Only `bad` tells that from the normal end
            // of the file.
            if (in.bad())
                throw std::runtime_error("cannot read a voxel block file");
        }
        if (!file.Commit())
            throw std::runtime_error("cannot write the voxel file");
        return true;
    } catch (const std::exception&) {
        ::MessageBox(nullptr, kMergeFailed, L"", MB_OK);
        return false;
    }
}

std::wstring PieceBlockFileName(const std::wstring& basePath, int32_t number)
{
    wchar_t digits[32];
    // Numbers appear with six decimals, so block 3 ends in "3.000000.txt".
    std::swprintf(digits, 32, L"%.6f", static_cast<double>(number));
    const std::wstring suffix = std::wstring(kBlockTag) + digits + L".txt";
    // The block's name is 50 characters longer than the output's stem: where
    // that passes the folder's limit on a name's length (in bytes of the
    // narrow name; a Japanese character takes three), the stem is cut at a
    // character's start, so that every output name the folder takes can have
    // its block files beside it. Block files live only for the conversion.
    const std::string base = ToMBS(basePath);
    const size_t slash = base.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : base.substr(0, slash + 1);
    std::string stem = slash == std::string::npos ? base : base.substr(slash + 1);
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 when there is no limit or the folder cannot be asked; 255 bytes is assumed
    // then.
    const size_t longest = limit > 0 ? static_cast<size_t>(limit) : 255;
    const size_t added = ToMBS(suffix).size();
    if (stem.size() + added <= longest)
        return basePath + suffix;
    // With a stem of 230 bytes, a suffix of 50 and a limit of 255, the cut falls at 205. stem[cut]
    // is the first byte dropped; while it is a UTF-8 continuation byte (10xxxxxx) the cut moves
    // back, so the character it would have split is dropped whole.
    size_t cut = longest > added ? longest - added : 0;
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80)
        --cut;
    stem.resize(cut);
    std::wstring shortened;
    Vy::ConvertMBS2Unicode(folder + stem, shortened);
    return shortened + suffix;
}

OnVoxelCreatedFuncImpl::OnVoxelCreatedFuncImpl(std::wstring basePath) : m_strBasePath(std::move(basePath)) {}

OnVoxelCreatedFuncImpl::~OnVoxelCreatedFuncImpl()
{
    // Every block file goes, even when one of them cannot be removed.
    for (const std::wstring& block : m_blockFiles) {
        // The overload with an error code does not throw when a removal fails, so the loop carries
        // on and no such exception leaves the destructor.
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::path(ToMBS(block)), ignored);
    }
}

void OnVoxelCreatedFuncImpl::operator()(boost::intrusive_ptr<VymRasterImage3D> block)
{
    if (!block)
        throw std::invalid_argument("no voxel block");
    // Has to come first, as WritePieceVoxelFile accepts only 8-bit volumes. It changes the
    // caller's image, not a copy.
    ReduceToInsideMask(*block);
    const std::wstring name = PieceBlockFileName(m_strBasePath, m_nBlockNumber);
    uint64_t pieces = 0;
    if (WritePieceVoxelFile(name, block, false, pieces)) {
        // The name and the count are added together, so both lists stay in step for
        // MergePieceFiles, and the number moves on only once a file exists.
        m_blockFiles.push_back(name);
        m_pieceCounts.push_back(pieces);
        ++m_nBlockNumber;
        return;
    }
    // No file: fine for a block without solid voxels, a failure otherwise.
    const auto& volume = boost::any_cast<const UCharVolume&>(block->GetAnyVolumes());
    // Thrown out of the callback to stop the conversion; PolygonToSubVoxelMeshAsFile catches it
    // and shows the message.
    if (HasNonZeroVoxel(volume))
        throw PieceBlockWriteError();
}

bool PolygonToVoxelUtil::PolygonToSubVoxelAsFile(Tarnwick_3DViewBase* view, PolygonToVoxelBatchParam* batch,
                                                 boost::intrusive_ptr<Vy::VymModel> model, CTarnwickApp* app,
                                                 CTarnwickView* view1, Tarnwick_BREPView* view2,
                                                 double voxelSize, const std::wstring& basePath)
{
    bool open = false;
    boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh = CollectMergedMeshForVoxel(view, batch, app, open);
    if (!mesh)
        return false;
    // Without a model of its own the call borrows the one of another result view. If there is none
    // either, the model stays null and the next call throws std::invalid_argument.
    if (!model) {
        const Tarnwick_3DViewBase* other = FindResultView(view, view1, view2);
        model = other ? other->GetModel() : nullptr;
    }
    return PolygonToSubVoxelMeshAsFile(batch, model, mesh, voxelSize, basePath);
}

bool PolygonToVoxelUtil::PolygonToSubVoxelMeshAsFile(PolygonToVoxelBatchParam* batch,
                                                     boost::intrusive_ptr<Vy::VymModel> model,
                                                     boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh,
                                                     double voxelSize, const std::wstring& basePath)
{
    if (!mesh || !model)
        throw std::invalid_argument("no mesh or model for the divided voxelization");
    ON_BoundingBox box;
    mesh->CalcBoundingBox(box);
    CWaitCursor wait;
    OnVoxelCreatedFuncImpl created(basePath);   // deletes the block files on every exit
    try {
        // A false result ends here without a message. Exceptions other than PieceBlockWriteError
        // go on to the caller, after `created` has removed its files.
        if (!VoxelizeInBlocks(batch, model, mesh, nullptr, box, kBlockVoxelType, voxelSize, created))
            return false;
    } catch (const PieceBlockWriteError&) {
        ::MessageBox(nullptr, kMergeFailed, L"", MB_OK);
        return false;
    }
    // If no block held a solid voxel, both lists are empty and the output is a header with a count
    // of 0.
    return MergePieceFiles(created.m_pieceCounts, created.m_blockFiles, basePath + L".txt");
}
