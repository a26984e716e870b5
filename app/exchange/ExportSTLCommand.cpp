/*
 * Turns the view's contents into triangle meshes and writes them as one STL solid, binary or text.
 * Export works in a fixed order: tessellate, stop if only hidden content is there, check the
 * placements, place the meshes, check their corners, write, and last drop unused tessellations.
 * Each check returns before the target file is touched. WriteBinaryStl and WriteAsciiStl can also
 * be called alone and turn standard exceptions into false.
 */
#include "app/exchange/ExportSTLCommand.h"

#include "app/exchange/ExportTessellation.h"
#include "app/exchange/NothingToExport.h"
#include "app/frame/RememberedFolder.h"
#include "app/frame/MeshCommandUtil.h"
#include "app/frame/OptionDialogs.h"
#include "app/frame/ShownPlacements.h"
#include "core/base/FileWriteFailure.h"
#include "core/formats/VyxStlExporter.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"

#include <algorithm>

namespace {

constexpr const wchar_t* kFilter = L"STL Files (*.stl)|*.stl|All Files (*.*)|*.*||";
constexpr const wchar_t* kExportFailed = L"STLエクスポートに失敗しました";

// The primitives the STL exporter writes; false for a null shape. A shape
// without a primitive has nothing to write and is left out.
bool CollectPrimitives(const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& meshes,
                       std::vector<boost::intrusive_ptr<const Vy::VyaMeshPrimitive>>& primitives)
{
    primitives.reserve(meshes.size());
    for (const boost::intrusive_ptr<Vy::VymMesh>& mesh : meshes) {
        // A null shape refuses the whole list instead of being skipped. `primitives` may then be
        // partly filled and must not be used.
        if (!mesh)
            return false;
        if (boost::intrusive_ptr<const Vy::VyaMesh> primitive = mesh->GetPrimitive())
            primitives.push_back(std::move(primitive));
    }
    return true;
}

// Whether the writers can write the shape's triangles where it is shown.
bool CornersFit(const boost::intrusive_ptr<Vy::VymMesh>& mesh)
{
    const boost::intrusive_ptr<const Vy::VyaMesh> primitive = mesh ? mesh->GetPrimitive() : nullptr;
    // A shape without a primitive passes, in line with CollectPrimitives, which leaves such a
    // shape out of the file.
    return !primitive || Vy::VyxStlExporter::CornersFit(*primitive);
}

} // namespace

bool WriteBinaryStl(const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& meshes, const std::wstring& path)
{
    try {
        std::vector<boost::intrusive_ptr<const Vy::VyaMeshPrimitive>> primitives;
        // The order of the two operands matters: a refused list ends here before the exporter can
        // touch the target.
        return CollectPrimitives(meshes, primitives) && Vy::VyxStlExporter::ExportSTL_binary(path.c_str(), primitives);
    } catch (const std::exception&) {
        return false;   // memory ran out while listing the primitives
    }
}

bool WriteAsciiStl(const std::wstring& solidName, const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& meshes,
                   const std::wstring& path)
{
    try {
        std::vector<boost::intrusive_ptr<const Vy::VyaMeshPrimitive>> primitives;
        return CollectPrimitives(meshes, primitives) &&
               Vy::VyxStlExporter::ExportSTL_text(path.c_str(), primitives, solidName);
    } catch (const std::exception&) {
        return false;
    }
}

ExportSTLCommand::ExportSTLCommand(Vy::VyvView* view) : m_pView(view) {}

ExportSTLCommand::~ExportSTLCommand() = default;

bool ExportSTLCommand::Export(bool binary, double distTol, double creaseAngle, double circleDivTol, bool reCreateUV,
                              const std::wstring& path)
{
    CWaitCursor wait;
    const boost::intrusive_ptr<Vy::VymModel> model = m_pView ? m_pView->GetModel() : nullptr;
    if (!model)
        return false;
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes;
    if (!TessellateForExport(model, ExportTessellation{distTol, creaseAngle, circleDivTol, reCreateUV}, meshes))
        return false;
    // Both conditions are needed. Having no triangles is not enough to stop: unless hidden content
    // is the reason, the export goes on to the writer with what it has.
    if (std::none_of(meshes.begin(), meshes.end(), HasTriangles) && OnlyHiddenToExport(model.get(), ExportedKinds::Meshes))
        return ReportNothingToExport(kExportFailed, path, model.get(), ExportedKinds::Meshes);
    // The writers write coordinates as given and a collected mesh holds its
    // body's own data: each is written where the view shows it.
    if (!CanPlaceShapes(model.get(), meshes)) {
        AfxMessageBox(ShownPlacementText::kNotFinite, MB_OK);
        return false;
    }
    // Declared before `shown` and kept until the function ends, so whatever PlacedShapes stores in
    // it outlives the placed meshes and the write.
    boost::intrusive_ptr<Vy::VymModel> scratch;
    const std::vector<boost::intrusive_ptr<Vy::VymMesh>> shown = PlacedShapes(model.get(), meshes, scratch);
    // The writers refuse such a mesh without a reason of the system's to
    // tell: say what is wrong with it.
    if (!std::all_of(shown.begin(), shown.end(), CornersFit)) {
        AfxMessageBox((std::wstring(kExportFailed) + L"\n" + path + L"\n" + StlExportText::kCornersNotWritable).c_str(),
                      MB_OK);
        return false;
    }
    const bool written = Vy::WriteOrReport(kExportFailed, path, [&] {
        // The model's name goes into the text form only, as the name of the solid.
        return binary ? WriteBinaryStl(shown, path) : WriteAsciiStl(model->GetName(), shown, path);
    });
    if (!written)
        return false;
    // Reached only after a complete write; each earlier return leaves the tessellations in the
    // model.
    EraseUnusedProxyMeshesOfModel(model);
    return true;
}

void ExportSTLCommand::OnCommand()
{
    ExportTessellation settings;
    // The tolerances are asked before the file, so giving up here means no file dialog appears.
    if (!AskExportTessellation(m_pView, settings))
        return;

    ExportSTLDialog dialog(L"stl", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter);
    std::wstring path;
    if (!AskPathInRememberedFolder(dialog, L"ExportSTLCommand", L"Specify STL file name", path))
        return;
    // The result is dropped because Export itself shows the messages for bad placements,
    // unwritable corners and failed writes.
    Export(dialog.m_bBinary != FALSE, settings.distTol, settings.creaseAngle, settings.circleDivTol,
           settings.reCreateUV, path);
}
