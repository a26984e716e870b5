#include "app/heal/OrvathDragAndDropCommand.h"

#include "app/heal/HealJobMessages.h"
#include "app/heal/HealMemory.h"
#include "app/heal/HealPhaseObserver.h"
#include "app/heal/MeshCheckResult.h"
#include "app/heal/PolygonHealDialog.h"
#include "app/heal/PolygonHealer.h"

#include "core/formats/VyxStlExporter.h"
#include "core/formats/VyxStlImporter.h"
#include "core/formats/VyxStlPrecision.h"
#include "core/base/StringUtil.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CString.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ReplacingFile.h"
#include "platform/win32/UiBackEnd.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <new>
#include <stdexcept>

namespace {

// Lower-cases the ASCII letters only, as the single-byte C lower-casing does
// on the letters A-Z.
std::wstring LowerAscii(std::wstring text)
{
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

PolygonHealCommand::ShapeList ShapesInNewModel(const std::vector<boost::intrusive_ptr<Vy::VyaMesh>>& meshes)
{
    const boost::intrusive_ptr<Vy::VymModel> model = Vy::VymModel::CreateModel();
    PolygonHealCommand::ShapeList shapes;
    for (const auto& mesh : meshes) {
        boost::intrusive_ptr<Vy::VymMesh> shape = model->Create<Vy::VymMesh>();
        shape->SetPrimitive(mesh);
        shapes.push_back(shape);
    }
    return shapes;
}

} // namespace

OrvathDragAndDropCommand::OrvathDragAndDropCommand(const std::wstring& path)
    : PolygonHealCommand(nullptr), m_strFilePath(path)
{
}

OrvathDragAndDropCommand::~OrvathDragAndDropCommand()
{
    m_pWriterThread.reset();   // joins the writer
}

void OrvathDragAndDropCommand::WaitForWriter()
{
    m_pWriterThread.reset();
}

void OrvathDragAndDropCommand::OnUpdateCommand(CCmdUI* /*item*/) {}

void OrvathDragAndDropCommand::OnCommand()
{
    std::wstring stem, extension;
    Vy::SplitFileExtension(m_strFilePath, stem, extension, false);
    if (LowerAscii(extension) != L".stl") {
        AfxMessageBox(HealJobText::Compose(HealJobText::kDropStlFile, m_strFilePath,
                                           m_strFilePath.empty() ? HealJobText::kNoPath
                                                                 : HealJobText::kNotStlExtension)
                          .c_str(),
                      MB_OK);
        return;
    }
    // Every failure names the file it concerns.
    try {
        PolygonHealCommand::OnCommand();
    } catch (const HealJobText::Failure& failure) {
        AfxMessageBox(failure.Message().c_str(), MB_OK);
    } catch (const std::exception& error) {
        // Memory running out is told in the program's words, with what was asked.
        const HealJobText::MemoryShortage shortage = HealJobText::MemoryShortageOf(error);
        if (shortage != HealJobText::MemoryShortage::None)
            ShowFailure(HealJobText::kHealFailed,
                        HealJobText::DescribeMemoryShortage(shortage, m_nResolution, LastRefusedAllocation()));
        else
            ShowFailure(HealJobText::kHealFailed, CString::FromUtf8(error.what()).GetString());
    }
}

void OrvathDragAndDropCommand::ShowFailure(const wchar_t* headline, const std::wstring& cause) const
{
    AfxMessageBox(HealJobText::Compose(headline, m_strFilePath, cause).c_str(), MB_OK);
}

bool OrvathDragAndDropCommand::AskResolution(const ON_BoundingBox& box, int& resolution)
{
    if (m_nPresetResolution) {
        resolution = *m_nPresetResolution;
        m_pResolutionSource = HealJobText::kFromCommandLine;
    } else if (!GetUiBackEnd()->IsInteractive()) {
        // Nobody to ask (a script, a pipe): the remembered resolution, as the
        // dialog would start with it, without its transcript and without
        // remembering it anew.
        PolygonHealDialog::Source source = PolygonHealDialog::Source::Default;
        resolution = PolygonHealDialog::RememberedResolution(source);
        m_pResolutionSource =
            source == PolygonHealDialog::Source::Remembered ? HealJobText::kFromRemembered : HealJobText::kFromDefault;
    } else {
        PolygonHealDialog::Source source = PolygonHealDialog::Source::Default;
        if (!AskResolutionDialog(box, resolution, source)) {
            ShowFailure(HealJobText::kCancelled, HealJobText::kDialogCancelled);
            return false;
        }
        m_pResolutionSource = source == PolygonHealDialog::Source::Remembered ? HealJobText::kFromRemembered
                              : source == PolygonHealDialog::Source::Chosen   ? HealJobText::kFromDialog
                                                                              : HealJobText::kFromDefault;
    }
    m_nResolution = resolution;
    return true;
}

void OrvathDragAndDropCommand::OnHealStopped()
{
    ShowFailure(HealJobText::kStopped, HealJobText::kStopPressed);
}

std::wstring OrvathDragAndDropCommand::ReportHeading() const
{
    return HealJobText::DescribeResolution(m_nResolution, m_pResolutionSource) + L"\n";
}

void OrvathDragAndDropCommand::OnResultNotClosed(const MeshCheckResult& result)
{
    // One line, like the stop signals' (the file is kept: it is the result
    // of the whole run, and the user may look at it).
    m_bResultOpen = true;
    AfxMessageBox((HealJobText::DescribeNotClosed(result.GetFreeEdgeCount()) + L": " +
                   HealedFilePath(m_strFilePath, GetHealerType(), GetVoxelCounts()))
                      .c_str(),
                  MB_OK | MB_ICONWARNING);
}

void OrvathDragAndDropCommand::CheckHealGrid(const ON_BoundingBox& box)
{
    // The healed surface lies within the padded grid and is written in single
    // precision: a voxel narrower than two steps of single precision there
    // would come out as a heap of collapsed triangles.
    const std::array<int, 3>& counts = GetVoxelCounts();
    const HealGrid grid = CalcHealGrid(box, counts);
    const ON_3dVector pitches = grid.Pitch();
    const double pitch = std::min({pitches.x, pitches.y, pitches.z});
    const ON_BoundingBox padded(grid.origin, grid.origin + grid.x + grid.y + grid.z);
    const double spacing = Vy::StlCoordinateSpacing(padded);
    if (!(pitch >= kMinStepsPerVoxel * spacing)) {
        double largest = 0.0;
        for (const ON_3dPoint& corner : {padded.m_min, padded.m_max})
            largest = std::max({largest, std::abs(corner.x), std::abs(corner.y), std::abs(corner.z)});
        throw std::runtime_error(HealJobText::DescribeTooFineGrid(pitch, largest, spacing));
    }
    // The healed file will be made beside its name in the input's folder, as
    // this trial is: a folder where it cannot be made fails now, not after
    // the work.
    const std::wstring output = HealedFilePath(m_strFilePath, GetHealerType(), counts);
    // What a run killed while it wrote this output left behind goes first
    // (its hidden temporary file, which nobody holds any more).
    ReplacingFile::RemoveAbandoned(CString(output.c_str()).ToNativePath(), Vy::VyxStlExporter::kBinaryHeaderText);
    ReplacingFile trial(CString(output.c_str()).ToNativePath());
    if (!trial.IsOpen()) {
        Vy::VyxStlWriteStatus status;
        status.problem = Vy::VyxStlWriteStatus::Problem::CannotCreate;
        status.osError = trial.Error();
        throw HealJobText::Failure(
            HealJobText::Compose(HealJobText::kSaveFailed, output, HealJobText::DescribeWrite(status)));
    }
}

bool OrvathDragAndDropCommand::FinishStore()
{
    WaitForWriter();   // a failed write has shown its message
    if (!m_pWrittenFile)
        return false;
    // Put in place only now: a run that ends before leaves the name as it was.
    const std::unique_ptr<ReplacingFile> file = std::move(m_pWrittenFile);
    if (!file->Commit()) {
        Vy::VyxStlWriteStatus status;
        status.problem = Vy::VyxStlWriteStatus::Problem::WriteFailed;
        status.osError = file->Error();
        AfxMessageBox(HealJobText::Compose(HealJobText::kSaveFailed,
                                           HealedFilePath(m_strFilePath, GetHealerType(), GetVoxelCounts()),
                                           HealJobText::DescribeWrite(status))
                          .c_str(),
                      MB_OK);
        return false;
    }
    m_bResultWritten = true;
    return true;
}

PolygonHealCommand::ShapeList OrvathDragAndDropCommand::CollectInput()
{
    std::vector<boost::intrusive_ptr<Vy::VyaMesh>> meshes;
    Vy::VyxStlReadStatus status;
    try {
        const HealPhaseScope phase(m_pPhaseObserver, HealPhase::Read);
        // The job writes facet normals taken from the corners: the file's own
        // are never looked at.
        Vy::VyxStlImporter::ImportSTL(m_strFilePath.c_str(), meshes, status, Vy::VyxStlFacetNormals::Skip);
    } catch (...) {
        meshes.clear();   // the reader reports through its status; this is only a safeguard
        status.problem = Vy::VyxStlReadStatus::Problem::ReadError;
    }
    if (meshes.empty()) {
        AfxMessageBox(HealJobText::Compose(HealJobText::kLoadFailed, m_strFilePath, HealJobText::DescribeRead(status))
                          .c_str(),
                      MB_OK);
        return {};
    }
    // The solids read before a break are healed (the reader keeps them), but
    // nothing is dropped without a word. Blank lines after the last solid
    // break nothing.
    if (!status.IsComplete())
        AfxMessageBox(HealJobText::Compose(HealJobText::kPartlyRead, m_strFilePath,
                                           HealJobText::DescribePartialRead(status, meshes.size()))
                          .c_str(),
                      MB_OK | MB_ICONWARNING);
    return ShapesInNewModel(meshes);
}

PolygonHealCommand::ShapeList OrvathDragAndDropCommand::StoreResult(MeshList healed, Vy::VyvView*& /*view*/)
{
    // The file holds single-precision coordinates: what is written, and so
    // what the result check counts, is the mesh as the file holds it, where
    // vertices closer than single precision tells apart are one. Each healed
    // mesh goes as soon as its rounded copy is made. The writer takes each
    // facet's normal from its corners (the normal a per-triangle normal array
    // would hold), so no normal array is kept beside the copies.
    MeshList written;
    for (auto& mesh : healed)
        written.push_back(Vy::RoundToStlPrecision(std::move(mesh)));
    m_pWriterThread = std::shared_ptr<std::thread>(new std::thread(&WriteHealedStl, WriterRecord{this, written}),
                                                   JoinAndDeleteThread);
    return ShapesInNewModel(written);
}

std::wstring OrvathDragAndDropCommand::HealerTypeSuffix(int healerType)
{
    switch (healerType) {
    case HealerType::PolygonHealerBinary: return L"_rough";
    case HealerType::PolygonHealerDistance: return L"_smooth";
    default: return L"";
    }
}

std::wstring OrvathDragAndDropCommand::FormatHealSizeText(const std::array<int32_t, 3>& counts)
{
    wchar_t text[64];
    if (counts[0] == counts[1] && counts[1] == counts[2])
        std::swprintf(text, std::size(text), L"_%d", counts[0]);
    else
        std::swprintf(text, std::size(text), L"_%dx%dx%d", counts[0], counts[1], counts[2]);
    return text;
}

std::wstring OrvathDragAndDropCommand::HealedFilePath(const std::wstring& path, int healerType,
                                                      const std::array<int32_t, 3>& counts)
{
    std::wstring stem, extension;
    Vy::SplitFileExtension(path, stem, extension, false);
    return stem + L"_heal" + HealerTypeSuffix(healerType) + FormatHealSizeText(counts) + extension;
}

void OrvathDragAndDropCommand::WriteHealedStl(WriterRecord record)
{
    OrvathDragAndDropCommand& command = *record.command;
    bool written = false;
    std::wstring output;
    Vy::VyxStlWriteStatus status;
    try {
        const HealPhaseScope phase(command.m_pPhaseObserver, HealPhase::Write);
        output = HealedFilePath(command.m_strFilePath, command.GetHealerType(), command.GetVoxelCounts());
        const std::vector<boost::intrusive_ptr<const Vy::VyaMeshPrimitive>> meshes(record.meshes.begin(),
                                                                                    record.meshes.end());
        auto file = std::make_unique<ReplacingFile>(CString(output.c_str()).ToNativePath());
        written = Vy::VyxStlExporter::WriteSTL_binary(*file, meshes, status, Vy::VyxStlNormals::FromTriangles);
        if (written)
            command.m_pWrittenFile = std::move(file);   // read once this thread has been joined
    } catch (...) {
        written = false;   // an exception must not leave the thread
        status.problem = Vy::VyxStlWriteStatus::Problem::WriteFailed;
    }
    if (!written)
        AfxMessageBox(HealJobText::Compose(HealJobText::kSaveFailed, output, HealJobText::DescribeWrite(status)).c_str(),
                      MB_OK);
}
