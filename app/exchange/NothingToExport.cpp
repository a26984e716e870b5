/*
 * Decides whether a model has anything an export could write and words the refusal when it has
 * not. The tests rest on HoldsElementsToExport, which collects shapes by type, either the visible
 * ones or all, and asks whether one has content. Comparing its answers for the two cases tells a
 * model with only hidden elements from one with none.
 */
#include "app/exchange/NothingToExport.h"

#include "app/exchange/ImportPlacement.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymFace.h"
#include "core/model/VymMesh.h"
#include "core/model/VymPointSet.h"
#include "core/model/VymPolyline.h"
#include "platform/win32/MessageBox.h"

#include <algorithm>

namespace {

constexpr const wchar_t* kNothingToWrite = L"出力する要素がありません";
constexpr const wchar_t* kOnlyHiddenElements = L"出力する要素がありません（非表示の要素は出力されません）";

// Gathers the shapes of type T by a visitor's walk through the model. A null model gives an empty
// list, so the callers here need no null test of their own.
template <class T>
std::vector<boost::intrusive_ptr<T>> Collect(Vy::VymModel* model, bool visibleOnly)
{
    if (!model)
        return {};
    if (visibleOnly) {
        Vy::VyaVisibleElementCollectVisitor<T> visitor;
        model->Traverse(visitor);
        return visitor.GetElements();
    }
    Vy::VyaElementCollectVisitor<T> visitor;
    model->Traverse(visitor);
    return visitor.GetElements();
}

template <class T>
bool HasPoints(const boost::intrusive_ptr<T>& shape)
{
    return shape && !shape->GetPoints().empty();
}

// Whether the model holds (with `visibleOnly`, shows) an element of the kinds
// with something to write.
bool HoldsElementsToExport(Vy::VymModel* model, ExportedKinds kinds, bool visibleOnly)
{
    const auto any = [](const auto& shapes, const auto& writable) {
        return std::any_of(shapes.begin(), shapes.end(), writable);
    };
    // Each test excludes the one kind it does not serve, so Scene passes through all three: Meshes
    // stops after this one, PointSets skips it. A face counts by being there, while a mesh needs a
    // triangle.
    if (kinds != ExportedKinds::PointSets &&
        (any(Collect<Vy::VymMesh>(model, visibleOnly), HasTriangles) ||
         !Collect<Vy::VymFace>(model, visibleOnly).empty()))
        return true;
    if (kinds != ExportedKinds::Meshes &&
        any(Collect<Vy::VymPointSet>(model, visibleOnly), HasPoints<Vy::VymPointSet>))
        return true;
    return kinds == ExportedKinds::Scene &&
           any(Collect<Vy::VymPolyline>(model, visibleOnly), HasPoints<Vy::VymPolyline>);
}

} // namespace

std::wstring NothingToExportReason(Vy::VymModel* model, ExportedKinds kinds, bool visibleOnly)
{
    // Expects a caller that has already found nothing to write: shown elements are not looked for
    // here, so a model with some would also get the hidden-elements text.
    return visibleOnly && HoldsElementsToExport(model, kinds, false) ? kOnlyHiddenElements : kNothingToWrite;
}

bool ReportNothingToExport(const std::wstring& heading, const std::wstring& path, Vy::VymModel* model,
                           ExportedKinds kinds, bool visibleOnly)
{
    const std::wstring text =
        heading + L"\n" + ImportedFileName(path) + L"\n" + NothingToExportReason(model, kinds, visibleOnly);
    AfxMessageBox(text.c_str(), MB_OK);
    return false;
}

bool OnlyHiddenToExport(Vy::VymModel* model, ExportedKinds kinds)
{
    // One hidden mesh with triangles gives true; adding a shown one gives false, and so does an
    // empty or null model. The second walk runs only when nothing is shown.
    return !HoldsElementsToExport(model, kinds, true) && HoldsElementsToExport(model, kinds, false);
}

bool HasTriangles(const boost::intrusive_ptr<Vy::VymMesh>& mesh)
{
    // A null mesh, a mesh without a primitive and a primitive without an index array all count as
    // having no triangles.
    const auto primitive = mesh ? mesh->GetPrimitive() : nullptr;
    const auto triangles = primitive ? primitive->GetVertexIndexArray() : nullptr;
    return triangles && !triangles->empty();
}
