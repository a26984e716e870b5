/*
 * Reads a raw volume set into a raster and hangs it into the view's model. OnCommand gets the
 * path, has OnConstructVoxel create the raster and OnImportVoxel fill it through ImportRaw, and
 * then calls PlaceVoxelInstance. ImportRaw works in two phases: it first settles the paths, shape
 * and file sizes, and only then changes the raster. The option flags carry data both ways, as they
 * say what is wanted on entry and what was taken on return, and ShowFilesOutsideHeader depends on
 * the returned values.
 */
#include "volume/import/ImportRawCommand.h"

#include "core/base/StringUtil.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "core/view/VyvView.h"
#include "core/voxel/EmptyVoxelArrays.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/mfc/CString.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/RegularFile.h"
#include "ui/VoxelDialog.h"
#include "volume/import/DicomStrings.h"
#include "volume/import/SdxWrapper.h"
#include "volume/import/VolumeHeader.h"
#include "volume/import/VoxelArrayAccess.h"
#include "volume/polygonize/PolygonizeStrings.h"

#include <filesystem>
#include <fstream>
#include <list>
#include <utility>
#include <vector>
#include <stdexcept>

namespace VyDicom {

namespace {

// The data file, when it is a regular file (a FIFO would wait for ever, a
// device never end); the stream failure naming the file otherwise.
std::ifstream OpenForReading(const std::wstring& path)
{
    std::ifstream in;
    if (!OpenRegularInput(CString(path.c_str()).ToNativePath(), in))
        throw std::ios_base::failure("cannot read the volume data file " + ConvertToMultiByte(path));
    // Switched on only after the open succeeded, so that the caller's own message names the file.
    // From here a failed seek or a short read throws instead of leaving part of the array unread
    // unnoticed.
    in.exceptions(std::ios::failbit | std::ios::badbit);
    return in;
}

// Throws when the size cannot be had, with the system's reason in the text, so that a failed query
// is not mistaken for an empty file.
uint64_t FileBytes(const std::wstring& path)
{
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(std::filesystem::path(CString(path.c_str()).ToNativePath()), ec);
    if (ec)
        throw std::ios_base::failure("cannot read the size of " + ConvertToMultiByte(path) + " (" + ec.message() + ")");
    return size;
}

// Returns false without touching the stream when the raster holds another element type, so the
// caller can try one type after another. The array is not resized here: it must already have its
// final shape.
template <class T>
bool ReadVolumeIf(Vy::VymRasterImage3D& raster, std::ifstream& in)
{
    if (!raster.IsVolumeType<T>())
        return false;
    auto& array = boost::any_cast<boost::multi_array<T, 3>&>(raster.GetModifiableAnyVolumes());
    ReadArrayBlock(in, array);
    return true;
}

template <class T>
void ReadSegments(Vy::VymRasterImage3D& raster, std::ifstream& in, const std::array<size_t, 3>& shape)
{
    // The cast below throws unless the raster holds a segment array of exactly this T, so an array
    // of that type is set first and then given its shape.
    Vy::SetEmptySegmentArray<T>(raster);
    auto& array = boost::any_cast<boost::multi_array<T, 3>&>(raster.GetModifiableAnySegments());
    array.resize(boost::extents[shape[0]][shape[1]][shape[2]]);
    ReadArrayBlock(in, array);
}

} // namespace

ImportRawCommand::ImportRawCommand(Vy::VyvView* view, VyUI::VoxelDialog* dialog) : IORawCommand(view, dialog) {}

ImportRawCommand::~ImportRawCommand() = default;

// Fills the raster from the set that `path` belongs to. `dialog` may be null: the offset is then
// not shown and the preset is not taken.
void ImportRawCommand::ImportRaw(boost::intrusive_ptr<Vy::VymRasterImage3D> raster, const std::wstring& path,
                                 IORawCommand::Option& option, VyUI::VoxelDialog* dialog)
{
    const IOPathManager paths(path);
    VolumeHeader header;
    // The file name is consulted only when no header was read and the raster has no extent along
    // its first axis, so a raster that already has a shape is not redefined by a name.
    if (!ReadVolumeHeader(header, paths) && raster->VoxelShape()[0] == 0)
        ParseRawFileNameConvention(header, paths);
    const std::array<size_t, 3> shape{header.shape[0], header.shape[1], header.shape[2]};
    const size_t count = Vy::VymIVoxel::VoxelCount(shape);
    const size_t elementSize = VolumeElementSize(header.type);

    // Everything that is read is checked against its file before anything
    // is allocated.
    const boost::optional<std::wstring> rawPath = paths.RawPath();
    // A header whose data file is missing describes voxels that are not
    // there: an all-zero volume would be reported as read.
    if (option.bVolume && (!rawPath || rawPath->empty()))
        throw std::runtime_error(std::string(kVolumePathMissing) + " " +
                                 ConvertToMultiByte(IOPathManager::WithExtension(path, L".raw")));
    const bool readVolume = option.bVolume && rawPath && !rawPath->empty();
    uint64_t volumeStart = 0;
    // A type without an element size skips this check and keeps the start at 0; such a volume is
    // then refused below unless the raster holds one of the listed types.
    if (readVolume && elementSize != 0)
        volumeStart = DataBlockStart(header.dataOffset, Vy::VymIVoxel::VoxelByteSize(shape, elementSize),
                                     FileBytes(*rawPath));
    const boost::optional<std::wstring> segmentPath = paths.SegmentPath();
    const bool readSegments = option.bSegment && segmentPath && !segmentPath->empty();
    uint64_t segmentBytes = 0;
    if (readSegments) {
        segmentBytes = FileBytes(*segmentPath);
        // For 100 x 100 x 50 voxels `count` is 500000: a file of 500000 bytes holds one-byte
        // labels, one of 1000000 bytes two-byte labels, and any other size is refused.
        if (segmentBytes != count && segmentBytes != 2 * static_cast<uint64_t>(count))
            throw std::runtime_error(kInvalidSegmentSize);
    }

    // Must come before the element read, because ReadVolumeIf picks its type from the raster and
    // reads into the array as it stands.
    ApplyVolumeHeader(header, raster);

    if (readVolume) {
        std::ifstream in = OpenForReading(*rawPath);
        in.seekg(static_cast<std::streamoff>(volumeStart));
        // Each call returns true once it has read, which ends the chain, so the block is read at
        // most once. Falling through all six means that no listed type matched.
        if (!ReadVolumeIf<unsigned char>(*raster, in) && !ReadVolumeIf<unsigned short>(*raster, in) &&
            !ReadVolumeIf<float>(*raster, in) && !ReadVolumeIf<double>(*raster, in) &&
            !ReadVolumeIf<ON_3fVector>(*raster, in) && !ReadVolumeIf<ON_3dVector>(*raster, in))
            throw std::runtime_error(kUnsupportedVoxelType);
        if (dialog)
            dialog->SetOffset(raster->GetOffset());
    } else {
        option.bVolume = false;
    }

    if (readSegments) {
        std::ifstream in = OpenForReading(*segmentPath);
        // The size check above left only two possible sizes, so the else branch is the two-byte
        // case.
        if (segmentBytes == count)
            ReadSegments<unsigned char>(*raster, in, shape);
        else
            ReadSegments<unsigned short>(*raster, in, shape);
    } else {
        option.bSegment = false;
    }

    const boost::optional<std::wstring> presetPath = paths.PresetPath();
    if (!option.bPreset || !dialog || !presetPath || presetPath->empty())
        option.bPreset = false;
    else
        dialog->ImportPreset(presetPath->c_str());
}

boost::intrusive_ptr<Vy::VymRasterImage3D> ImportRawCommand::OnConstructVoxel(boost::intrusive_ptr<Vy::VymModel> model)
{
    return model->Create<Vy::VymRasterImage3D>();
}

void ImportRawCommand::OnImportVoxel(boost::intrusive_ptr<Vy::VymRasterImage3D> raster)
{
    ImportRaw(raster, m_strPath, m_option, m_pVoxelDialog);
}

void ImportRawCommand::ShowFilesOutsideHeader() const
{
    // The paths are worked out again from m_strPath, while the flags are those that ImportRaw
    // left, so a part that was skipped is not reported as read.
    const IOPathManager paths(m_strPath);
    std::vector<std::wstring> read;
    for (const auto& [taken, file] : {std::pair{m_option.bVolume, paths.RawPath()},
                                      std::pair{m_option.bSegment, paths.SegmentPath()},
                                      std::pair{m_option.bPreset, paths.PresetPath()}})
        if (taken && file)
            read.push_back(*file);
    const std::wstring notice = DataFilesOutsideHeaderNotice(paths.HeaderPath(), read);
    if (!notice.empty())
        AfxMessageBox(notice.c_str(), MB_OK | MB_ICONINFORMATION);
}

// Enabled even without a model, since OnCommand reports that case itself.
void ImportRawCommand::OnUpdateCommand(CCmdUI* ui) { ui->Enable(TRUE); }

void ImportRawCommand::OnCommand()
{
    try {
        if (m_strPath.empty())
            m_strPath = GetRawFileName(1);
        if (m_strPath.empty())
            return;
        // Created after the dialog has closed. It belongs to the try block, so the normal cursor
        // is back before the handler shows its message.
        CWaitCursor wait;
        const boost::intrusive_ptr<Vy::VymModel> model = m_pView ? m_pView->GetModel() : nullptr;
        if (!model)
            throw std::runtime_error("no model to import into");
        const boost::intrusive_ptr<Vy::VymRasterImage3D> raster = OnConstructVoxel(model);
        // All reading happens before the tree is touched, so an unreadable file does not cost the
        // user the volume already shown.
        OnImportVoxel(raster);
        PlaceVoxelInstance(model, raster, m_nReplaceMode);
        ShowFilesOutsideHeader();
    } catch (const std::exception& e) {
        AfxMessageBox(Vy::CreateUnicodeString(e.what()).c_str(), MB_OK);
    }
}

void PlaceVoxelInstance(boost::intrusive_ptr<Vy::VymModel> model, boost::intrusive_ptr<Vy::VymShape> shape,
                        int replaceMode)
{
    if (replaceMode == 0) {
        model->Initialize();
    } else if (replaceMode == 1) {
        const boost::intrusive_ptr<Vy::VymAssembly> assembly = model->GetRootInstance()->GetChildAssembly();
        // Only direct children of the root's assembly are examined; a "voxel" instance deeper in
        // the tree stays.
        const auto children = assembly->GetChildInstances();   // a copy: erasing changes the list
        for (const auto& child : children)
            if (child->GetName() == L"voxel")
                assembly->EraseChildInstance(child);
    }
    const boost::intrusive_ptr<Vy::VymInstance> instance = model->Create<Vy::VymInstance>();
    const boost::intrusive_ptr<Vy::VymBody> body = model->Create<Vy::VymBody>();
    // The root's assembly is fetched anew here because the clean-up in mode 0 resets the tree.
    model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
    instance->SetChildBody(body);
    instance->SetName(L"voxel");
    body->AddShape(shape);
}

} // namespace VyDicom
