#include "app/exchange/ExportSTLCommand.h"

#include "app/exchange/ExportTessellation.h"
#include "app/frame/RememberedFolder.h"
#include "app/frame/MeshCommandUtil.h"
#include "app/frame/OptionDialogs.h"
#include "app/frame/ShownPlacements.h"
#include "core/base/FileWriteFailure.h"
#include "core/formats/VyxStlExporter.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"

#include <memory>
#include <set>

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
        if (!mesh)
            return false;
        if (boost::intrusive_ptr<const Vy::VyaMesh> primitive = mesh->GetPrimitive())
            primitives.push_back(std::move(primitive));
    }
    return true;
}

// A copy of the mesh's vertices, triangles and normals moved by the
// placement: a mirroring one turns the triangles, so that a solid keeps
// facing out. A placement that flattens the mesh (no inverse for the
// normals) gives each triangle its normal anew. Null when the placement
// cannot be applied at all (a coefficient that is not finite).
boost::intrusive_ptr<Vy::VyaMesh> PlacedCopy(const Vy::VyaMesh& own, const ON_Xform& placement)
{
    const boost::intrusive_ptr<Vy::VyaMesh> placed(new Vy::VyaMesh);
    if (const auto vertices = own.GetVertexArray())
        placed->SetVertexArray(std::make_shared<Vy::VyaMeshPrimitive::VertexArray>(*vertices));
    if (const auto triangles = own.GetVertexIndexArray())
        placed->SetVertexIndexArray(std::make_shared<Vy::VyaMeshPrimitive::TriangleIndexArray>(*triangles));
    if (const auto normals = own.GetNormalArray())
        placed->SetNormalArray(std::make_shared<Vy::VyaMeshPrimitive::NormalArray>(*normals));
    if (const auto normalIndices = own.GetNormalIndexArray())
        placed->SetNormalIndexArray(std::make_shared<Vy::VyaMeshPrimitive::IndexArray>(*normalIndices));
    std::set<void*> done;
    if (placed->Transform(placement, done))
        return placed;
    placed->SetNormalArray(nullptr);
    placed->SetNormalIndexArray(nullptr);
    done.clear();
    if (!placed->Transform(placement, done))
        return nullptr;
    placed->CreateNormalPerTriangle();
    return placed;
}

// The meshes where the view shows them: the writers write coordinates as
// they are given, and a collected mesh holds its body's own data, so each
// one shown under a placement other than the identity is written from a
// placed copy made in `scratch`. False when a placement cannot be applied.
bool PlaceAsShown(Vy::VymModel& model, std::vector<boost::intrusive_ptr<Vy::VymMesh>>& meshes,
                  boost::intrusive_ptr<Vy::VymModel>& scratch)
{
    const std::vector<ON_Xform> placements = ShownPlacements(model, meshes);
    for (size_t i = 0; i < meshes.size(); ++i) {
        const boost::intrusive_ptr<const Vy::VyaMesh> own = meshes[i] ? meshes[i]->GetPrimitive() : nullptr;
        if (!own || placements[i].IsIdentity())
            continue;
        const boost::intrusive_ptr<Vy::VyaMesh> placed = PlacedCopy(*own, placements[i]);
        if (!placed)
            return false;
        if (!scratch)
            scratch = Vy::VymModel::CreateModel();
        meshes[i] = scratch->Create<Vy::VymMesh>();
        meshes[i]->SetPrimitive(placed);
    }
    return true;
}

} // namespace

bool WriteBinaryStl(const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& meshes, const std::wstring& path)
{
    try {
        std::vector<boost::intrusive_ptr<const Vy::VyaMeshPrimitive>> primitives;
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
    boost::intrusive_ptr<Vy::VymModel> scratch;
    const bool written = Vy::WriteOrReport(kExportFailed, path, [&] {
        return PlaceAsShown(*model, meshes, scratch) &&
               (binary ? WriteBinaryStl(meshes, path) : WriteAsciiStl(model->GetName(), meshes, path));
    });
    if (!written)
        return false;
    EraseUnusedProxyMeshesOfModel(model);
    return true;
}

void ExportSTLCommand::OnCommand()
{
    ExportTessellation settings;
    if (!AskExportTessellation(m_pView, settings))
        return;

    ExportSTLDialog dialog(L"stl", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter);
    std::wstring path;
    if (!AskPathInRememberedFolder(dialog, L"ExportSTLCommand", L"Specify STL file name", path))
        return;
    Export(dialog.m_bBinary != FALSE, settings.distTol, settings.creaseAngle, settings.circleDivTol,
           settings.reCreateUV, path);
}
