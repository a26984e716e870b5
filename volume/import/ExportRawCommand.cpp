/*
 * Exports a voxel shape as a set of raw files and holds the command flow that the octree export
 * shares. RunExport finds the voxel and the path, then calls back into ExportRaw, which stages the
 * header, element block and labels in a StagedFiles object and commits them at the end. Typed
 * probes (HasVolumeOfType, HasSegmentOfType) choose the element type by trying each candidate in
 * turn. Octrees are first converted to plain arrays, so both shapes go through the same block
 * writer. The preset is written last, outside the staged set.
 */
#include "volume/import/ExportRawCommand.h"

#include "core/base/StringUtil.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymModel.h"
#include "core/voxel/VymOctree.h"
#include "core/model/VymRasterImage3D.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ReplacingFile.h"
#include "ui/VoxelDialog.h"
#include "volume/import/DicomStrings.h"
#include "volume/import/SdxWrapper.h"
#include "volume/import/VolumeHeader.h"
#include "volume/import/VoxelArrayAccess.h"
#include "volume/polygonize/PolygonizeStrings.h"

#include <memory>
#include <stdexcept>
#include <vector>

namespace VyDicom {

namespace {

// The kind check is what makes the static_cast valid; null tells the caller to try AsOctree or to
// treat the shape as unsupported.
const Vy::VymRasterImage3D* AsRaster(const Vy::VymIVoxel& voxel)
{
    return voxel.IsKindOf(Vy::VymRasterImage3D::GetThisClass()) ? static_cast<const Vy::VymRasterImage3D*>(&voxel)
                                                               : nullptr;
}

const Vy::VymOctree* AsOctree(const Vy::VymIVoxel& voxel)
{
    return voxel.IsKindOf(Vy::VymOctree::GetThisClass()) ? static_cast<const Vy::VymOctree*>(&voxel) : nullptr;
}

// The files of one export, each written beside its target; they are put in
// place together once every one was written whole, so a file that cannot be
// written leaves the whole set as it stood (no header without its block).
class StagedFiles
{
public:
    // The returned reference stays valid while more files are opened, because the vector holds
    // pointers and growing it does not move the files themselves.
    ReplacingFile& Open(const std::wstring& path)
    {
        m_files.push_back(std::make_unique<ReplacingFile>(ConvertToMultiByte(path)));
        ThrowUnlessOpen(*m_files.back());
        return *m_files.back();
    }
    template <class T>
    void WriteArray(const boost::multi_array<T, 3>& array, const std::wstring& path)
    {
        WriteArrayBlock(Open(path), array);
    }
    // Works in two passes. The first looks for a file whose writing went wrong and lets
    // CommitOrThrow raise its error while no target has been replaced yet; only then does the
    // second pass put the files in place. Merging the loops would replace the header before a bad
    // block behind it was noticed.
    void CommitAll()
    {
        for (const auto& file : m_files)
            if (!file->Good())
                CommitOrThrow(*file);   // throws with the file's reason
        for (const auto& file : m_files)
            CommitOrThrow(*file);
    }

private:
    std::vector<std::unique_ptr<ReplacingFile>> m_files;
};

// Returns whether T was the stored type, so that calls can be chained with && and ! until one
// writes. The probe must come first: any_cast to a reference throws on a type mismatch. Casting to
// a const reference also avoids copying the volume.
template <class T>
bool WriteVolumeIf(const Vy::VymRasterImage3D& raster, StagedFiles& files, const std::wstring& path)
{
    if (!HasVolumeOfType<T>(raster))
        return false;
    files.WriteArray(boost::any_cast<const boost::multi_array<T, 3>&>(raster.GetAnyVolumes()), path);
    return true;
}

template <class T>
bool WriteSegmentIf(const Vy::VymRasterImage3D& raster, StagedFiles& files, const std::wstring& path)
{
    if (!HasSegmentOfType<T>(raster))
        return false;
    files.WriteArray(boost::any_cast<const boost::multi_array<T, 3>&>(raster.GetAnySegments()), path);
    return true;
}

} // namespace

// The type test guards the any_cast behind it, and a raster counts as empty when its first extent
// is 0. An octree answers true for float only, whatever its leaf type. A shape that is neither
// raises an error instead of giving false, so callers that may meet other shapes must expect an
// exception.
template <class T>
bool HasVolumeOfType(const Vy::VymIVoxel& voxel)
{
    if (const Vy::VymRasterImage3D* raster = AsRaster(voxel))
        return raster->IsVolumeType<T>() &&
               boost::any_cast<const boost::multi_array<T, 3>&>(raster->GetAnyVolumes()).shape()[0] != 0;
    if (const Vy::VymOctree* octree = AsOctree(voxel))
        return std::is_same_v<T, float> && octree->GetLeafSize() > 0;
    throw std::runtime_error(kUnsupportedVoxelTypeDot);
}

template <class T>
bool HasSegmentOfType(const Vy::VymIVoxel& voxel)
{
    if (const Vy::VymRasterImage3D* raster = AsRaster(voxel))
        return raster->IsSegmentType<T>() &&
               boost::any_cast<const boost::multi_array<T, 3>&>(raster->GetAnySegments()).shape()[0] != 0;
    // Unlike the volume probe, this asks the octree for its own label type, so T has to match what
    // its leaves carry.
    if (const Vy::VymOctree* octree = AsOctree(voxel))
        return octree->IsSegmentType<T>() && octree->GetLeafSize() > 0;
    throw std::runtime_error(kUnsupportedVoxelTypeDot);
}

// Commits its one file at once, independently of any StagedFiles set.
template <class T>
void WriteRawArray(const boost::multi_array<T, 3>& array, const std::wstring& path)
{
    ReplacingFile out(ConvertToMultiByte(path));
    ThrowUnlessOpen(out);
    WriteArrayBlock(out, array);
    CommitOrThrow(out);
}

// The template bodies live in this source file, so other files can link only against the types
// instantiated here. A further volume type needs a line here and an entry in both
// HasExportableVolume and the chain in ExportRaw.
template bool HasVolumeOfType<unsigned char>(const Vy::VymIVoxel&);
template bool HasVolumeOfType<unsigned short>(const Vy::VymIVoxel&);
template bool HasVolumeOfType<float>(const Vy::VymIVoxel&);
template bool HasVolumeOfType<double>(const Vy::VymIVoxel&);
template bool HasVolumeOfType<ON_3fVector>(const Vy::VymIVoxel&);
template bool HasVolumeOfType<ON_3dVector>(const Vy::VymIVoxel&);
template bool HasSegmentOfType<unsigned char>(const Vy::VymIVoxel&);
template bool HasSegmentOfType<unsigned short>(const Vy::VymIVoxel&);
template void WriteRawArray<unsigned char>(const boost::multi_array<unsigned char, 3>&, const std::wstring&);
template void WriteRawArray<unsigned short>(const boost::multi_array<unsigned short, 3>&, const std::wstring&);
template void WriteRawArray<float>(const boost::multi_array<float, 3>&, const std::wstring&);
template void WriteRawArray<double>(const boost::multi_array<double, 3>&, const std::wstring&);
template void WriteRawArray<ON_3fVector>(const boost::multi_array<ON_3fVector, 3>&, const std::wstring&);
template void WriteRawArray<ON_3dVector>(const boost::multi_array<ON_3dVector, 3>&, const std::wstring&);

bool HasExportableVolume(const Vy::VymIVoxel& voxel)
{
    return HasVolumeOfType<unsigned char>(voxel) || HasVolumeOfType<unsigned short>(voxel) ||
           HasVolumeOfType<float>(voxel) || HasVolumeOfType<double>(voxel) || HasVolumeOfType<ON_3fVector>(voxel) ||
           HasVolumeOfType<ON_3dVector>(voxel);
}

// Traverses the whole model on every call, and UpdateExportItem calls it each time the menu item
// is refreshed.
boost::intrusive_ptr<const Vy::VymIVoxel> FindOnlyVoxel(Vy::VyvView* view)
{
    const boost::intrusive_ptr<Vy::VymModel> model = view ? view->GetModel() : nullptr;
    if (!model)
        return nullptr;
    Vy::VyaElementCollectVisitor<Vy::VymIVoxel> collector;
    model->Traverse(collector);
    return collector.GetElements().size() == 1 ? collector.GetElements().front() : nullptr;
}

ExportRawCommand::ExportRawCommand(Vy::VyvView* view, VyUI::VoxelDialog* dialog) : IORawCommand(view, dialog) {}

ExportRawCommand::~ExportRawCommand() = default;

// The voxel must not be null, since it is dereferenced below. Files are only staged until
// CommitAll, so an error raised while preparing the volume or the labels leaves existing files as
// they were.
void ExportRawCommand::ExportRaw(const std::wstring& path, boost::intrusive_ptr<const Vy::VymIVoxel> voxel,
                                 const IORawCommand::Option& option, VyUI::VoxelDialog* dialog)
{
    const IOPathManager paths(path);
    VolumeHeader header;
    FillVolumeHeader(header, voxel);
    StagedFiles files;
    // The header describes either block, so it is staged even when only the labels are wanted.
    if (option.bVolume || option.bSegment)
        files.Open(paths.CreateTSVPath()).Write(FormatTsvVolumeHeader(header));
    const Vy::VymRasterImage3D* raster = AsRaster(*voxel);
    const Vy::VymOctree* octree = AsOctree(*voxel);
    // The block goes where the header's readers look for it (the chosen name
    // with ".raw"): a set written under another extension, an upper-case one
    // or none could not be read back.
    const std::wstring rawPath = paths.CreateRawPath();
    if (option.bVolume) {
        if (raster) {
            // The chain stops at the first type that matches. An empty raster matches none and so
            // ends in the same error as an unknown element type.
            if (!WriteVolumeIf<unsigned char>(*raster, files, rawPath) &&
                !WriteVolumeIf<unsigned short>(*raster, files, rawPath) &&
                !WriteVolumeIf<float>(*raster, files, rawPath) && !WriteVolumeIf<double>(*raster, files, rawPath) &&
                !WriteVolumeIf<ON_3fVector>(*raster, files, rawPath) &&
                !WriteVolumeIf<ON_3dVector>(*raster, files, rawPath))
                throw std::runtime_error(kUnsupportedVoxelType);
        } else if (octree) {
            // A float volume is reported for any octree with leaves, so this rejects only one
            // without them.
            if (!HasVolumeOfType<float>(*octree))
                throw std::runtime_error(kUnsupportedVoxelType);
            auto volume = Vy::MakeVoxelArray<float>({0, 0, 0});
            octree->GetOctreeVoxel()->ConvertVolume(volume, boost::none);
            files.WriteArray(volume, rawPath);
        } else {
            // Leaves before CommitAll, so the staged header is not put in place, and the preset is
            // skipped too.
            return;
        }
    }
    // Missing labels are no error, unlike a missing volume: the set is then committed without a
    // label file.
    if (option.bSegment) {
        const std::wstring segmentPath = paths.CreateSegmentPath();
        if (raster) {
            if (!WriteSegmentIf<unsigned char>(*raster, files, segmentPath))
                WriteSegmentIf<unsigned short>(*raster, files, segmentPath);
        } else if (octree && HasSegmentOfType<unsigned short>(*octree)) {
            auto labels = Vy::MakeVoxelArray<unsigned short>({0, 0, 0});
            octree->GetOctreeVoxel()->ConvertSegment(labels, boost::none);
            files.WriteArray(labels, segmentPath);
        }
    }
    files.CommitAll();
    // Reached only once the set is in place, so a failed export writes no preset. The octree
    // export does this the other way round.
    if (option.bPreset && dialog)
        dialog->ExportPreset(paths.CreatePresetPath().c_str());
}

void ExportRawCommand::OnExportVoxel(boost::intrusive_ptr<const Vy::VymIVoxel> voxel)
{
    ExportRaw(m_strPath, voxel, m_option, m_pVoxelDialog);
}

void ExportRawCommand::OnCommand()
{
    RunExport([this](boost::intrusive_ptr<const Vy::VymIVoxel> voxel) { OnExportVoxel(voxel); });
}

void ExportRawCommand::OnUpdateCommand(CCmdUI* ui) { UpdateExportItem(ui); }

// The voxel and path found here are stored in the members and not cleared by this method, so a
// later run finds them set and skips the search and the dialog. Presetting them runs the export
// without asking. Exceptions derived from std::exception end here as a message box.
void IORawCommand::RunExport(const std::function<void(boost::intrusive_ptr<const Vy::VymIVoxel>)>& exportVoxel)
{
    try {
        if (!m_pVoxel) {
            m_pVoxel = FindOnlyVoxel(m_pView);
            if (!m_pVoxel)
                return;
        }
        if (m_strPath.empty())
            m_strPath = GetRawFileName(0);
        // Still empty after asking means that no file name was given, and the command ends
        // silently.
        if (m_strPath.empty())
            return;
        // Unwinding destroys this object before the handler runs, so the wait cursor is gone when
        // the message box appears.
        CWaitCursor wait;
        exportVoxel(m_pVoxel);
    } catch (const std::exception& e) {
        AfxMessageBox(Vy::CreateUnicodeString(e.what()).c_str(), MB_OK);
    }
}

void IORawCommand::UpdateExportItem(CCmdUI* ui) const
{
    // Disabling first means that no voxel, no exportable volume or an exception from the type
    // probes leaves the item disabled.
    ui->Enable(FALSE);
    const boost::intrusive_ptr<const Vy::VymIVoxel> voxel = FindOnlyVoxel(m_pView);
    if (voxel && HasExportableVolume(*voxel))
        ui->Enable(TRUE);
}

} // namespace VyDicom
