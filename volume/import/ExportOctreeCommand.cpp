/*
 * Turns a voxel octree into a flat list of 32-bit octants and writes it, with optional label and
 * preset files beside it. A command run goes from OnCommand through the shared RunExport, which
 * settles the voxel and the path, to ExportOctree, which picks the files by the option flags.
 * CollectOctants checks and encodes the whole tree in memory before a file is opened. Each file is
 * committed on its own, so they do not form one all-or-nothing set.
 */
#include "volume/import/ExportOctreeCommand.h"

#include "core/base/StringUtil.h"
#include "core/voxel/VymOctree.h"
#include "core/voxel/VyaOctreeVoxel.h"
#include "platform/win32/ReplacingFile.h"
#include "ui/VoxelDialog.h"
#include "volume/import/DicomStrings.h"
#include "volume/import/ExportRawCommand.h"
#include "volume/import/SdxWrapper.h"
#include "volume/import/VoxelArrayAccess.h"

#include <bit>
#include <climits>
#include <cstring>
#include <set>
#include <stdexcept>

namespace VyDicom {

namespace {

// The writers copy int32, uint16 and float memory straight to disk without swapping bytes, so the
// host's byte order becomes the file's.
static_assert(std::endian::native == std::endian::little, "octree files are little-endian");

// Returns false, with octants untouched, when the store holds another leaf type; that lets
// CollectOctants try one type after another on the same vector. A node's child that is not
// negative is an index into the leaf list and is replaced by the leaf's value: 1.0f is stored as
// 0x3F800000, that is 1065353216.
template <class Leaf>
bool CollectLeaves(const Vy::VyaOctreeVoxel& octree, std::vector<int32_t>& octants)
{
    const auto* leaves = boost::any_cast<std::vector<Leaf>>(&octree.GetLeaves());
    if (!leaves)
        return false;
    const std::vector<Vy::OctreeNode>& nodes = octree.GetNodes();
    const std::set<size_t> blanks(octree.GetBlankIds().begin(), octree.GetBlankIds().end());
    octants.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        const int child = nodes[i].child;
        // The blank test comes before the leaf lookup, so a blank node's child is never used as an
        // index, whatever it holds.
        if (child < 0 || blanks.count(i)) {
            octants.push_back(blanks.count(i) ? INT32_MIN : child);
            continue;
        }
        // at() makes a child index beyond the leaf list throw instead of reading past its end.
        const float value = leaves->at(static_cast<size_t>(child)).value;
        const auto bits = std::bit_cast<int32_t>(value);
        // A set sign bit would make the value look like a reference; -0.0f has exactly the bits of
        // INT32_MIN, the blank marker.
        if (bits < 0)
            throw std::runtime_error(kNegativeOctreeLeaf);
        octants.push_back(bits);
    }
    return true;
}

template <class Leaf>
bool CollectLabels(const Vy::VyaOctreeVoxel& octree, std::vector<uint16_t>& labels)
{
    const auto* leaves = boost::any_cast<std::vector<Leaf>>(&octree.GetLeaves());
    if (!leaves)
        return false;
    labels.reserve(leaves->size());
    for (const Leaf& leaf : *leaves)
        labels.push_back(leaf.segment);
    return true;
}


} // namespace

// The last attempt's result is ignored: if no leaf type matches, the list is still empty, and
// WriteOctreeFile takes an empty list as nothing to write.
std::vector<int32_t> CollectOctants(const Vy::VyaOctreeVoxel& octree)
{
    std::vector<int32_t> octants;
    if (!CollectLeaves<Vy::OctreeLeafBaseType>(octree, octants) &&
        !CollectLeaves<Vy::OctreeLeafSegmentType>(octree, octants))
        CollectLeaves<Vy::OctreeLeafCellType>(octree, octants);
    return octants;
}

void WriteOctreeFile(const Vy::VyaOctreeVoxel& octree, const std::wstring& path)
{
    const std::vector<int32_t> octants = CollectOctants(octree);
    if (octants.empty())
        return;
    // The count is stored as an int32, so this check has to precede the narrowing cast below.
    if (octants.size() > static_cast<size_t>(INT32_MAX))
        throw std::runtime_error(kTooManyOctants);
    const Vy::Stored::OctreeParamter& parameter = octree.GetParamter();
    ReplacingFile out(ConvertToMultiByte(path));
    ThrowUnlessOpen(out);
    out.Write(parameter.words, sizeof parameter.words);
    out.Write(&parameter.pitch, sizeof parameter.pitch);
    const auto count = static_cast<int32_t>(octants.size());
    out.Write(&count, sizeof count);
    // Four is the size of one octant. With the 16-byte parameter record and the 4-byte count, 9
    // octants make a file of 16 + 4 + 36 = 56 bytes.
    out.Write(octants.data(), octants.size() * 4);
    CommitOrThrow(out);
}

// Labels are written without a header or count, so label n can be matched to its leaf only by its
// position in the store's leaf list. A store whose leaves carry no labels returns before the file
// is opened, leaving an existing one alone.
void WriteOctreeSegmentFile(const Vy::VyaOctreeVoxel& octree, const std::wstring& path)
{
    std::vector<uint16_t> labels;
    if (!CollectLabels<Vy::OctreeLeafSegmentType>(octree, labels) && !CollectLabels<Vy::OctreeLeafCellType>(octree, labels))
        return;
    ReplacingFile out(ConvertToMultiByte(path));
    ThrowUnlessOpen(out);
    out.Write(labels.data(), labels.size() * 2);
    CommitOrThrow(out);
}

std::wstring OctreeSideFilePath(const std::wstring& path, const std::wstring& extension)
{
    const std::wstring side = IOPathManager::WithExtension(path, extension);
    // Both sides are folded the same way before comparing, so "a.VOP" also counts as clashing with
    // its ".vop" side file and gives "a.VOP.vop".
    if (Vy::CreateCIString(side, false) != Vy::CreateCIString(path, false))
        return side;
    return path + extension;
}

ExportOctreeCommand::ExportOctreeCommand(Vy::VyvView* view, VyUI::VoxelDialog* dialog) : IORawCommand(view, dialog) {}

ExportOctreeCommand::~ExportOctreeCommand() = default;

void ExportOctreeCommand::ExportOctree(const std::wstring& path, boost::intrusive_ptr<const Vy::VymIVoxel> voxel,
                                       const IORawCommand::Option& option, VyUI::VoxelDialog* dialog)
{
    if (option.bPreset && dialog)
        dialog->ExportPreset(OctreeSideFilePath(path, L".vop").c_str());
    if (!voxel || !voxel->IsKindOf(Vy::VymOctree::GetThisClass()))
        return;
    // Holding the shared pointer here keeps the store alive through both writes.
    const std::shared_ptr<const Vy::VyaOctreeVoxel> octree =
        static_cast<const Vy::VymOctree*>(voxel.get())->GetOctreeVoxel();
    if (!octree)
        return;
    if (option.bVolume)
        WriteOctreeFile(*octree, path);
    if (option.bSegment)
        WriteOctreeSegmentFile(*octree, OctreeSideFilePath(path, L".octseg"));
}

void ExportOctreeCommand::OnExportOctree(boost::intrusive_ptr<const Vy::VymIVoxel> voxel)
{
    ExportOctree(m_strPath, voxel, m_option, m_pVoxelDialog);
}

void ExportOctreeCommand::OnCommand()
{
    // RunExport has filled m_strPath by the time it calls back, which OnExportOctree relies on.
    RunExport([this](boost::intrusive_ptr<const Vy::VymIVoxel> voxel) { OnExportOctree(voxel); });
}

void ExportOctreeCommand::OnUpdateCommand(CCmdUI* ui) { UpdateExportItem(ui); }

} // namespace VyDicom
