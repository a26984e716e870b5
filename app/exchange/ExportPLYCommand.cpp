/*
 * Gathers a model's meshes or point sets, puts each where the model shows it and hands the joined
 * arrays to the PLY writers. Both kinds take the same path: collect the shapes, ask for one
 * placement per collected shape, append their values to shared arrays that stay equally long, then
 * leave out the optional arrays that are all zero. The plain entry points run this path directly
 * and let exceptions out. ExportPlyOrReport first looks for empty or unplaceable content, so that
 * no write starts in those cases. The command asks for the path, the kind and the hidden elements,
 * then uses the reporting entry.
 */
#include "app/exchange/ExportPLYCommand.h"

#include "app/exchange/ImportPlacement.h"
#include "app/exchange/NothingToExport.h"
#include "app/frame/CustomFileDialog.h"
#include "app/frame/RememberedFolder.h"
#include "app/frame/ShownPlacements.h"
#include "core/base/FileWriteFailure.h"
#include "core/formats/PlyWriter.h"
#include "app/frame/AppSetting.h"
#include "app/frame/CTarnwickApp.h"
#include "core/model/VyaBodyCollectVisitor.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymBody.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/tessellation/VymTessellationAbortException.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"
#include "ui/TessellateUtil.h"

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <variant>
#include <vector>

namespace {

using TriangleIndex = Vy::VyaMeshPrimitive::TriangleIndex;

constexpr const wchar_t* kFilter = L"PLY Files (*.ply)|*.ply|All Files (*.*)|*.*||";
constexpr const wchar_t* kFailed = L"PLYエクスポートに失敗しました";

// The dialog's controls: meshes or point sets, and the hidden elements.
class Listener : public CustomFileDialog::Listener
{
public:
    explicit Listener(bool hasPointSets) : m_bHasPointSets(hasPointSets) {}

    void OnInitDialog(CustomFileDialog* dialog) override
    {
        dialog->GetRadio0()->SetWindowText(L"メッシュ");
        dialog->GetRadio1()->SetWindowText(L"点群");
        dialog->GetOptionCheck()->SetWindowText(L"非表示要素を出力");
        dialog->GetRadio1()->EnableWindow(m_bHasPointSets);
        // Value 1 is the point set radio: a model that has point sets starts on them, and without
        // any the start value stays off the disabled radio. It must be set before
        // UpdateData(FALSE), which carries the members into the controls.
        dialog->m_nRadio = m_bHasPointSets ? 1 : 0;
        dialog->UpdateData(FALSE);
    }

private:
    bool m_bHasPointSets;
};

template <class T>
std::vector<boost::intrusive_ptr<T>> Collect(const boost::intrusive_ptr<Vy::VymModel>& model, bool visibleOnly)
{
    // No model gives an empty list, so callers can pass a view's model on without a test of their
    // own.
    if (!model)
        return {};
    // The pointer has the base visitor's type so that both branches convert to it and one Traverse
    // call serves the visible and the full walk.
    std::shared_ptr<Vy::VyaElementCollectVisitor<T>> visitor =
        visibleOnly ? std::make_shared<Vy::VyaVisibleElementCollectVisitor<T>>()
                    : std::make_shared<Vy::VyaElementCollectVisitor<T>>();
    model->Traverse(*visitor);
    return visitor->GetElements();
}

// The value of each corner of each triangle through a per-triangle or
// per-corner index array; `fallback` for every corner without the arrays.
template <class Value>
void AppendCornerValues(const std::vector<Value>* values, const Vy::VyaMeshPrimitive::IndexArray* indices,
                        size_t triangles, const Value& fallback, std::vector<Value>& out)
{
    // Each path through this function adds exactly three values per triangle, which keeps `out`
    // parallel to the points: two triangles without colours add six fallback values. Adding
    // nothing here would shift the values of every later mesh.
    if (!values || !indices) {
        out.insert(out.end(), triangles * 3, fallback);
        return;
    }
    // Three value indices per triangle, one for each corner. at() throws std::out_of_range when an
    // index or the index array itself does not fit, where operator[] would read outside the array.
    if (const auto* perCorner = std::get_if<Vy::VyaMeshPrimitive::kPerCorner>(indices)) {
        for (size_t t = 0; t < triangles; ++t)
            for (size_t corner = 0; corner < 3; ++corner)
                out.push_back(values->at(perCorner->at(t)[corner]));
        return;
    }
    // One value index per triangle, repeated for its corners: indices {1, 0} into values {a, b}
    // give b, b, b, a, a, a.
    const auto& perTriangle = std::get<Vy::VyaMeshPrimitive::kPerTriangle>(*indices);
    for (size_t t = 0; t < triangles; ++t)
        out.insert(out.end(), 3, values->at(perTriangle.at(t)));
}

bool AllZero(const std::vector<ON_3dVector>& normals)
{
    // The test is exact, without a tolerance, because the values filled in for missing normals are
    // exact zeros. One nonzero component anywhere keeps the whole array.
    return std::all_of(normals.begin(), normals.end(), [](const ON_3dVector& n) { return n.x == 0 && n.y == 0 && n.z == 0; });
}
bool AllZero(const std::vector<ON_3fVector>& normals)
{
    return std::all_of(normals.begin(), normals.end(), [](const ON_3fVector& n) { return n.x == 0 && n.y == 0 && n.z == 0; });
}
bool AllZero(const std::vector<ON_Color>& colors)
{
    // Compares the packed colour with the same zero that stands for a missing colour, so an array
    // holding only that value counts as having none.
    return std::all_of(colors.begin(), colors.end(), [](const ON_Color& c) { return static_cast<unsigned int>(c) == 0; });
}
bool AllZero(const std::vector<unsigned short>& labels)
{
    return std::all_of(labels.begin(), labels.end(), [](unsigned short label) { return label == 0; });
}

// The array when it has something to say, else none.
template <class T>
const std::vector<T>* Unless(const std::vector<T>& values)
{
    // The result points into the caller's vector, which must outlive the write. The AllZero
    // overloads have to stay declared above this template: for an element type such as unsigned
    // short, argument-dependent lookup would not find a later one.
    return values.empty() || AllZero(values) ? nullptr : &values;
}

// The meshes the walk meets, except the bodies' tessellations (proxy
// meshes, one per tolerance the body was ever tessellated at), and then one
// tessellation per B-rep body at the display's tolerances, made where
// missing: a body is written once, as the views show it, also when it was
// tessellated at several tolerances or not yet at all.
std::vector<boost::intrusive_ptr<Vy::VymMesh>> CollectMeshesToWrite(const boost::intrusive_ptr<Vy::VymModel>& model,
                                                                    bool visibleOnly)
{
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes = Collect<Vy::VymMesh>(model, visibleOnly);
    if (!model)
        return meshes;
    std::vector<Vy::VyaBodyCollectVisitor::Entry> bodies;
    Vy::VyaBodyCollectVisitor visitor(false, bodies);
    model->Traverse(visitor);
    // Keyed by address, since the question is whether a collected mesh is the same object as a
    // body's proxy, not whether it has equal contents. The pointers are only compared, never
    // owned.
    std::set<const Vy::VymMesh*> proxies;
    for (const auto& entry : bodies)
        for (const auto& [key, proxy] : entry.first->GetProxyMeshes())
            proxies.insert(proxy.get());
    // This must happen before CollectBodyMeshes adds its meshes to the list: a tessellation it
    // adds can be one of these proxies, and erasing afterwards would drop the body from the file.
    // The order of the remaining meshes is kept.
    std::erase_if(meshes, [&](const boost::intrusive_ptr<Vy::VymMesh>& mesh) { return proxies.count(mesh.get()) != 0; });
    const AppSetting setting = GetAppSetting(GetTarnwickApp());
    // The distance tolerance fills both of the first two parameters. A tessellation the user stops
    // leaves through an exception, so no partly filled list is returned.
    VyUI::TessellateUtil::CollectBodyMeshes(setting.GetDistTol(), setting.GetDistTol(), setting.GetCreaseAngle(),
                                            setting.GetCircleDivTol(), model, visibleOnly, meshes);
    return meshes;
}

// The placements the model shows the collected shapes under (the identity
// for each without a model); hidden instances' too unless `visibleOnly`.
template <class T>
std::vector<ON_Xform> PlacementsOf(Vy::VymModel* model, const std::vector<boost::intrusive_ptr<T>>& collected,
                                   bool visibleOnly)
{
    // The result is parallel to `collected`: entry k is the placement of shape k, and the writers
    // index both lists with the same k.
    if (!model)
        return std::vector<ON_Xform>(collected.size(), ON_Xform::IdentityTransformation);
    // Borrowed pointers, valid for the call below because `collected` holds the references.
    std::vector<const Vy::VymShape*> shapes;
    for (const auto& shape : collected)
        shapes.push_back(shape.get());
    return ShownPlacementsOfShapes(*model, shapes, visibleOnly);
}

// The collected meshes, each where the model shows it (a collected mesh
// holds its body's own data), as one triangle soup.
bool WriteShownMeshes(const wchar_t* path, Vy::VymModel* model,
                      const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& collected, bool binary, bool visibleOnly)
{
    const std::vector<ON_Xform> placements = PlacementsOf(model, collected, visibleOnly);
    std::vector<ON_3dPoint> points;
    std::vector<ON_3dVector> normals;
    std::vector<ON_Color> colors;
    // A null mesh or one without triangles adds nothing to any array but still uses up its k, so
    // the later meshes keep their own placements.
    for (size_t k = 0; k < collected.size(); ++k) {
        const boost::intrusive_ptr<const Vy::VyaMesh> primitive =
            collected[k] ? PlacedPrimitive(*collected[k], placements[k]) : nullptr;
        const auto triangles = primitive ? primitive->GetVertexIndexArray() : nullptr;
        if (!triangles || triangles->empty())
            continue;
        const auto vertices = primitive->GetVertexArray();
        // Raises the same exception type that at() raises for a bad index, so a caller meets one
        // kind of error for mesh arrays that do not fit together.
        if (!vertices)
            throw std::out_of_range("a mesh with triangles has no vertices");
        // Corners are not shared: a square of four vertices and two triangles adds six points.
        // That is what lets two triangles meeting at a vertex give it different normals or
        // colours.
        for (const TriangleIndex& triangle : *triangles)
            for (size_t corner = 0; corner < 3; ++corner)
                points.push_back(vertices->at(triangle[corner]));
        // The raw pointers are used only within this call; smart pointers returned by value live
        // until the end of the statement.
        AppendCornerValues(primitive->GetNormalArray().get(), primitive->GetNormalIndexArray().get(),
                           triangles->size(), ON_3dVector(0, 0, 0), normals);
        AppendCornerValues(primitive->GetColorArray().get(), primitive->GetColorIndexArray().get(),
                           triangles->size(), ON_Color(0u), colors);
    }
    // Points come in threes, so the division is exact: six points give the faces (0, 1, 2) and (3,
    // 4, 5).
    std::vector<TriangleIndex> faces(points.size() / 3);
    for (size_t k = 0; k < faces.size(); ++k)
        faces[k] = TriangleIndex(3 * k, 3 * k + 1, 3 * k + 2);
    // Without a triangle the writer gets a null face array, not an empty one.
    return Vy::WritePLYMeshArrays(binary, path, points, Unless(normals), Unless(colors), nullptr,
                                  faces.empty() ? nullptr : &faces);
}

// The collected point sets, each where the model shows it (a point set
// holds its body's own points, its normals turned with them), their arrays
// one after the other. Normals that a flattening placement cannot carry
// are written as none (zero).
bool WriteShownPointSets(const wchar_t* path, Vy::VymModel* model,
                         const std::vector<boost::intrusive_ptr<Vy::VymPointSet>>& collected, bool binary,
                         bool visibleOnly)
{
    const std::vector<ON_Xform> placements = PlacementsOf(model, collected, visibleOnly);
    std::vector<ON_3fPoint> points;
    std::vector<ON_3fVector> normals;
    std::vector<ON_Color> colors;
    std::vector<unsigned short> labels;
    for (size_t k = 0; k < collected.size(); ++k) {
        const Vy::VymPointSet& pointSet = *collected[k];
        const ON_Xform& placement = placements[k];
        const std::vector<ON_3fPoint>& own = pointSet.GetPoints();
        const size_t n = own.size();
        const auto& ownNormals = pointSet.GetNormals();
        // An unmoved point set is copied as stored. Its normals keep their length here, whereas
        // the other branch unitises them.
        if (placement.IsIdentity()) {
            points.insert(points.end(), own.begin(), own.end());
            if (ownNormals.size() == n)
                normals.insert(normals.end(), ownNormals.begin(), ownNormals.end());
        } else {
            // Throws before the writer is called, so nothing is written. ExportPlyOrReport tests
            // the same placements beforehand and tells the user; this check covers the direct call
            // through ExportPlyPointSets.
            if (!IsApplicable(placement))
                throw std::runtime_error("the placement of a point set cannot be applied");
            for (const ON_3fPoint& p : own) {
                ON_3dPoint shown(p);
                shown.Transform(placement);
                points.emplace_back(shown);
            }
            // Normals need the inverse transpose to stay perpendicular under uneven scaling. With
            // x scaled by 2, the normal (1, 1, 0) becomes (0.5, 1, 0), and after unitising about
            // (0.447, 0.894, 0); the placement itself would give (2, 1, 0), which leans the wrong
            // way.
            ON_Xform normalXform = placement;
            const bool invertible = normalXform.Invert();
            normalXform.Transpose();
            if (ownNormals.size() == n)
                for (const ON_3fVector& v : ownNormals) {
                    ON_3dVector shown(v);
                    shown.Transform(normalXform);
                    // When the inversion failed, the transformed vector has no meaning and is
                    // replaced. Unitize also fails for a zero vector, so a point stored without a
                    // normal stays without one.
                    if (!invertible || !shown.Unitize())
                        shown = ON_3dVector(0, 0, 0);
                    normals.emplace_back(shown);
                }
        }
        // Normals of the wrong length are replaced as a whole: five points with three normals add
        // five zeros. Both branches above skip such normals, so they are filled in exactly once.
        if (ownNormals.size() != n)
            normals.insert(normals.end(), n, ON_3fVector(0, 0, 0));
        const auto& ownColors = pointSet.GetColors();
        if (ownColors.size() == n)
            colors.insert(colors.end(), ownColors.begin(), ownColors.end());
        else
            colors.insert(colors.end(), n, ON_Color(0u));
        const auto& ownLabels = pointSet.GetSegments();
        // Labels differ from normals and colours in their fallback: four points with the single
        // label {7} add 7, 7, 7, 7, and only an empty list adds zeros.
        if (ownLabels.size() == n)
            labels.insert(labels.end(), ownLabels.begin(), ownLabels.end());
        else
            labels.insert(labels.end(), n, ownLabels.empty() ? 0 : ownLabels.front());
    }
    return Vy::WritePLYPointArrays(binary, path, points, Unless(normals), Unless(colors), Unless(labels));
}

size_t TriangleCount(const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& meshes)
{
    // Counts stored triangles without applying placements or building arrays, so an empty export
    // is recognised before any file is touched. A null mesh, primitive or index array counts as
    // zero.
    size_t count = 0;
    for (const auto& mesh : meshes) {
        const auto primitive = mesh ? mesh->GetPrimitive() : nullptr;
        const auto triangles = primitive ? primitive->GetVertexIndexArray() : nullptr;
        count += triangles ? triangles->size() : 0;
    }
    return count;
}

size_t PointCount(const std::vector<boost::intrusive_ptr<Vy::VymPointSet>>& pointSets)
{
    // Counts points and not point sets, so sets that are present but hold no points still count as
    // nothing to export.
    size_t count = 0;
    for (const auto& pointSet : pointSets)
        count += pointSet ? pointSet->GetPoints().size() : 0;
    return count;
}

} // namespace

bool HasPointSets(Vy::VyvView* view)
{
    // Hidden point sets count too, so the point set radio can be enabled when all of them are
    // hidden.
    return view && !Collect<Vy::VymPointSet>(view->GetModel(), false).empty();
}

bool HasShapes(Vy::VyvView* view)
{
    return view && !Collect<Vy::VymShape>(view->GetModel(), false).empty();
}

bool ExportPly(const wchar_t* path, boost::intrusive_ptr<Vy::VymModel> model, bool binary, bool meshes,
               bool visibleOnly)
{
    // Nothing is caught on this path: a stopped tessellation, a mesh whose arrays do not fit or an
    // unplaceable point set reaches the caller as an exception.
    return meshes ? ExportPlyMeshes(path, std::move(model), binary, visibleOnly)
                  : ExportPlyPointSets(path, std::move(model), binary, visibleOnly);
}

bool ExportPlyOrReport(const std::wstring& path, boost::intrusive_ptr<Vy::VymModel> model, bool binary, bool meshes,
                       bool visibleOnly)
{
    // Returns false so that each branch below can report and leave in one statement.
    const auto unplaceable = [] {
        AfxMessageBox(ShownPlacementText::kNotFinite, MB_OK);
        return false;
    };
    const auto nothing = [&] {
        return ReportNothingToExport(kFailed, path, model.get(), meshes ? ExportedKinds::Meshes : ExportedKinds::PointSets,
                                     visibleOnly);
    };
    try {
        if (!meshes) {
            // Collected once and used for the count, the placement check and the write, so all
            // three speak of the same shapes.
            const auto collected = Collect<Vy::VymPointSet>(model, visibleOnly);
            if (PointCount(collected) == 0)
                return nothing();
            if (!IsApplicable(PlacementsOf(model.get(), collected, visibleOnly)))
                return unplaceable();
            return Vy::WriteOrReport(kFailed, path, [&] {
                return WriteShownPointSets(path.c_str(), model.get(), collected, binary, visibleOnly);
            });
        }
        // Missing tessellations are made here, ahead of the write, so stopping them ends in the
        // handler below with the target file still untouched.
        const std::vector<boost::intrusive_ptr<Vy::VymMesh>> collected = CollectMeshesToWrite(model, visibleOnly);
        if (TriangleCount(collected) == 0)
            return nothing();
        // Asked only after the count, so a model with nothing to write gets that message and not
        // the one about placements.
        if (!IsApplicable(PlacementsOf(model.get(), collected, visibleOnly)))
            return unplaceable();
        return Vy::WriteOrReport(kFailed, path, [&] {
            return WriteShownMeshes(path.c_str(), model.get(), collected, binary, visibleOnly);
        });
    } catch (const Vy::VymTessellationAbortException&) {
        return false;   // the user stopped the tessellation: nothing was written
    }
}

bool ExportPlyMeshes(const wchar_t* path, boost::intrusive_ptr<Vy::VymModel> model, bool binary, bool visibleOnly)
{
    // The `model` parameter keeps its reference until the write returns, so the raw pointer passed
    // along stays valid.
    return WriteShownMeshes(path, model.get(), CollectMeshesToWrite(model, visibleOnly), binary, visibleOnly);
}

bool ExportPlyPointSets(const wchar_t* path, boost::intrusive_ptr<Vy::VymModel> model, bool binary,
                        bool visibleOnly)
{
    return WriteShownPointSets(path, model.get(), Collect<Vy::VymPointSet>(model, visibleOnly), binary,
                               visibleOnly);
}

ExportPLYCommand::ExportPLYCommand(Vy::VyvView* view) : m_pView(view) {}

ExportPLYCommand::~ExportPLYCommand() = default;

void ExportPLYCommand::OnUpdateCommand(CCmdUI* item)
{
    // Hidden shapes count as well, so the command stays enabled when everything is hidden; the
    // export itself then tells the user if nothing can be written.
    item->Enable(HasShapes(m_pView));
}

void ExportPLYCommand::OnCommand()
{
    CustomFileDialog dialog(FALSE, L"ply", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter);
    // The listener has to be in place before the dialog is shown, because it sets up the controls
    // when the dialog initialises.
    dialog.m_listener = std::make_shared<Listener>(HasPointSets(m_pView));
    std::wstring path;
    if (!AskPathInRememberedFolder(dialog, L"ExportPLYCommand", L"PLYエクスポート", path))
        return;
    const bool meshes = dialog.m_nRadio == 0;
    // The check box asks for hidden elements to be written, so an unticked box (0) means visible
    // only.
    const bool visibleOnly = dialog.m_nOption == 0;
    CWaitCursor wait;
    // The `false` selects the text form. The result is not needed here, since failures have
    // already been told to the user.
    ExportPlyOrReport(path, m_pView ? m_pView->GetModel() : nullptr, false, meshes, visibleOnly);
}
