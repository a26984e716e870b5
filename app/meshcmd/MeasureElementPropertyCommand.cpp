/*
 * Lets the user pick one element and shows a text report on it. OnCommand sets up a pick filter
 * and a marker symbol, waits for the pick, puts the marker into the symbol model's work body and
 * hands the shape to FormatElementProperties, which chooses a report function by the shape's
 * dynamic type. An empty text means there is nothing to report, and no dialog opens. A scope-exit
 * action takes the marker out again however the command ends after the pick.
 */
#include "app/meshcmd/MeasureElementPropertyCommand.h"

#include "app/meshcmd/PickElementAndMark.h"
#include "core/model/ElementMarkerSymbol.h"
#include "app/frame/OptionDialogs.h"
#include "core/base/VyuScopeExitAction.h"
#include "core/drawer/VycPickFilter.h"
#include "core/framework/VycPickTool.h"
#include "core/model/CreateModelObject.h"
#include "core/model/VymBody.h"
#include "core/model/VymCurve.h"
#include "core/model/VymEdge.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/model/VymTEdge.h"
#include "core/model/VymVertex.h"
#include "core/view/VyvView.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CString.h"
#include "platform/opennurbs/ON_Arc.h"
#include "platform/opennurbs/ON_NurbsCurve.h"

#include <cmath>
#include <optional>

namespace {

const ON_Color kMarkerColor(255, 255, 0, 127);

// The values go through a printf-style argument list, so each must have exactly the type its
// specifier names; that is why callers cast size_t counts to int for %d.
template <class... Values>
std::wstring Formatted(const wchar_t* format, Values... values)
{
    CString text;
    text.Format(format, values...);
    return text.GetString();
}

// A negative triangle asks for the whole mesh, any other value for that one face. A triangle
// number past the end of the index array gives an empty text, as does a missing primitive.
std::wstring MeshReport(const Vy::VymMesh& mesh, int triangle)
{
    const auto primitive = mesh.GetPrimitive();
    if (!primitive)
        return {};
    const auto vertices = primitive->GetVertexArray();
    const auto indices = primitive->GetVertexIndexArray();
    if (triangle >= 0) {
        if (!vertices || !indices || static_cast<size_t>(triangle) >= indices->size())
            return {};
        const auto& corners = (*indices)[static_cast<size_t>(triangle)].m_nIndex;
        // Corner indices are looked up with at(), so one beyond the vertex array throws instead of
        // reading outside it.
        const ON_3dPoint& a = vertices->at(corners[0]);
        const ON_3dPoint& b = vertices->at(corners[1]);
        const ON_3dPoint& c = vertices->at(corners[2]);
        return Formatted(L"[要素タイプ] ファセットフェース\r\n[1点目] (%lf, %lf, %lf)\r\n[2点目] (%lf, %lf, %lf)\r\n"
                         L"[3点目] (%lf, %lf, %lf)\r\n",
                         a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z);
    }
    ON_BoundingBox box;
    primitive->CalcBoundingBox(box);
    // A missing index or vertex array counts as 0 here, so a mesh without triangles still gets its
    // report.
    return Formatted(L"[要素タイプ] 三角形メッシュ\r\n[ポリゴン数] %d\r\n[頂点数] %d\r\n", indices ? static_cast<int>(indices->size()) : 0,
                     vertices ? static_cast<int>(vertices->size()) : 0) +
           Formatted(L"[バウンディングボックス] (%lf,%lf,%lf) - (%lf,%lf,%lf)\r\n[バウンディングボックスサイズ] (%lf)\r\n",
                     box.m_min.x, box.m_min.y, box.m_min.z, box.m_max.x, box.m_max.y, box.m_max.z,
                     box.m_min.DistanceTo(box.m_max));
}

std::wstring PointSetReport(const Vy::VymPointSet& set)
{
    std::wstring text = Formatted(L"[要素タイプ] 点群\r\n[点数] %d\r\n", static_cast<int>(set.GetPoints().size()));
    ON_BoundingBox box;
    // The box line is added only when a box could be computed; the count line is there in either
    // case.
    if (set.CalcBoundingBox(box))
        text += Formatted(L"[バウンディングボックス] (%lf,%lf,%lf) - (%lf,%lf,%lf)\r\n", box.m_min.x, box.m_min.y,
                          box.m_min.z, box.m_max.x, box.m_max.y, box.m_max.z);
    return text;
}

std::wstring PointLine(const wchar_t* label, const std::optional<ON_3dPoint>& point)
{
    if (!point)
        return Formatted(L"[%s] なし\r\n", label);
    return Formatted(L"[%s] (%.4lf, %.4lf, %.4lf)\r\n", label, point->x, point->y, point->z);
}

std::wstring EdgeReport(const Vy::VymEdge& edge)
{
    const auto curveShape = edge.GetCurve();
    const std::shared_ptr<const ON_Curve> curve = curveShape ? curveShape->GetPrimitive() : nullptr;

    // The ends as the vertices give them, else as the curve does.
    std::optional<ON_3dPoint> ends[2];
    // Each end is settled on its own: one may come from its vertex and the other from the curve,
    // and an end with neither source stays unset for PointLine to report.
    for (size_t end = 0; end < 2; ++end) {
        if (const auto vertex = edge.GetVertex(end))
            ends[end] = vertex->GetPoint();
        else if (curve)
            ends[end] = end == 0 ? curve->PointAtStart() : curve->PointAtEnd();
    }
    // Vertices and curve give the ends in the edge's own direction. When the first co-edge runs
    // against it, an edge from A to B is reported as starting at B and ending at A.
    if (!edge.GetTEdges().empty() && edge.GetTEdges().front() && edge.GetTEdges().front()->IsReverse3D())
        std::swap(ends[0], ends[1]);

    double length = 0.0;
    const wchar_t* kind = L"エッジ(曲線なし)";
    std::optional<ON_Arc> arc;
    if (curve) {
        // The three tests run in order and stop at the first failure. The length is set back to 0
        // because a failed or non-finite measurement may already have written to it.
        ON_NurbsCurve nurbs;
        // The NURBS form's own length to 1e-8 of it: a polyline within
        // 0.001 of the curve falls short (a tenth on an arc of radius
        // 0.002). A curve that cannot be measured (a point of it not a
        // number) has the length 0, as one without a NURBS form has.
        if (!curve->GetNurbForm(nurbs, 0.0) || !nurbs.GetLength(&length, 1e-8) || !std::isfinite(length))
            length = 0.0;
        // Straightness is asked first: a circle within 0.1 fits any curve
        // that is straight within 0.001 too (with a huge radius).
        ON_Arc found;
        if (curve->IsLinear(0.001)) {
            kind = L"エッジ(線分)";
        } else if (curve->IsArc(nullptr, &found, 0.1)) {
            // Only this branch sets the optional arc, so the centre, radius and angle lines below
            // appear for circular arcs alone.
            arc = found;
            kind = L"エッジ(円弧)";
        } else {
            kind = L"エッジ(自由曲線)";
        }
    }
    std::wstring text = Formatted(L"[要素タイプ] %s\r\n", kind) + PointLine(L"始点", ends[0]) +
                        PointLine(L"終点", ends[1]) + Formatted(L"[長さ] %.4lf\r\n", length);
    if (arc) {
        const ON_3dPoint& c = arc->Center();
        const ON_3dVector& axis = arc->plane.zaxis;
        const ON_3dVector& ref = arc->plane.xaxis;
        text += Formatted(L"[円弧中心] (%.4lf, %.4lf, %.4lf)\r\n[円弧半径] %.4lf\r\n[円弧Axisベクトル] (%.4lf, %.4lf, %.4lf)\r\n"
                          L"[円弧Refベクトル] (%.4lf, %.4lf, %.4lf)\r\n[円弧の中心角] %.4lf\r\n",
                          c.x, c.y, c.z, arc->radius, axis.x, axis.y, axis.z, ref.x, ref.y, ref.z, arc->AngleDegrees());
    }
    return text;
}

} // namespace

std::wstring FormatElementProperties(const boost::intrusive_ptr<Vy::VymShape>& shape, int triangle)
{
    // The casts are tried in turn and the first match makes the report. A null shape fails them
    // all, since dynamic_cast of a null pointer gives null, and ends in the empty text.
    if (const auto* mesh = dynamic_cast<const Vy::VymMesh*>(shape.get()))
        return MeshReport(*mesh, triangle);
    if (const auto* set = dynamic_cast<const Vy::VymPointSet*>(shape.get()))
        return PointSetReport(*set);
    if (const auto* vertex = dynamic_cast<const Vy::VymVertex*>(shape.get())) {
        const ON_3dPoint& p = vertex->GetPoint();
        return Formatted(L"[要素タイプ] 頂点\r\n[座標] (%lf, %lf, %lf)\r\n", p.x, p.y, p.z);
    }
    if (const auto* edge = dynamic_cast<const Vy::VymEdge*>(shape.get()))
        return EdgeReport(*edge);
    return {};
}

void MeasureElementPropertyCommand::OnCommand()
{
    if (!m_pView)
        return;
    // Without a symbol model (a view not drawn yet) the marker is made
    // apart and simply not shown.
    boost::intrusive_ptr<Vy::VymModel> symbols = m_pView->GetSymbolModel();
    if (!symbols)
        symbols = Vy::VymModel::CreateModel();
    // The marker is created before the pick because PickElementAndMark takes it along with the
    // colour.
    const auto marker = Vy::CreateModelObject<Vy::ElementMarkerSymbol>(symbols.get());

    auto tool = std::make_shared<Vy::VycPickTool>();
    auto filter = std::make_shared<Vy::VycPickFilter>();
    filter->SetAll(false);
    filter->m_bVertex = filter->m_bEdge = filter->m_bMesh = filter->m_bPointSet = true;
    // The view's present tool is looked at before the pick starts. If its filter accepts facet
    // faces, the default choice of vertices, edges, meshes and point sets is cleared and replaced
    // by meshes with their facets.
    const auto current = std::dynamic_pointer_cast<Vy::VycPickTool>(m_pView->GetCurrentTool());
    if (current && current->GetPickFilter() && current->GetPickFilter()->m_bFacetFace) {
        filter->SetAll(false);
        filter->m_bMesh = filter->m_bFacetFace = true;
    }
    tool->SetPickFilter(filter);
    tool->SetGuideMessage(L"エッジ、頂点またはメッシュを選択してください。\nESCキーを押すとキャンセルします。");

    boost::intrusive_ptr<Vy::VymShape> picked;
    // Stays -1, which the report reads as the whole shape, unless the pick sets a triangle.
    int triangle = -1;
    if (!PickElementAndMark(tool, m_pView, marker, picked, triangle, kMarkerColor))
        return;

    // The marker joins the work body only after a successful pick, so the return above has nothing
    // to undo.
    Vy::VymBody* work = symbols->GetWorkBody();
    if (work)
        work->AddShape(marker);
    // Declared after the marker and the symbol model, so it runs before either is released. It
    // also covers the return for an empty text below and an exception from the report, and redraws
    // the view so the mark disappears from the screen.
    Vy::VyuScopeExitAction unmark([&] {
        if (work)
            work->EraseShape(marker);
        m_pView->InvalidateRect(nullptr, TRUE);
    });
    const std::wstring text = FormatElementProperties(picked, triangle);
    if (text.empty())
        return;
    ReportDialog dialog;
    dialog.m_strReport = text.c_str();
    dialog.DoModal();
}
