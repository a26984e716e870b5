/*
 * Checks picked B-rep faces for geometric faults and counts the faces of a model. The check
 * command alternates between a modal pick and a run of the checks: each face, then each of its
 * edges, writes into one shared findings record, which is formatted into the message. The record
 * covers the whole pick, so a raised flag says that some face failed, not which one. The count
 * command needs no pick and reads the view's model directly.
 */
#include "app/meshcmd/BrepFaceCommands.h"

#include "core/brep/BrepFaceCollectors.h"
#include "app/frame/OptionDialogs.h"
#include "core/tessellation/CurvePolyline.h"
#include "core/brep/GeometryChecks.h"
#include "core/drawer/VycPickFilter.h"
#include "core/framework/VycPickTool.h"
#include "core/base/VyuScopeExitAction.h"
#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymCurve.h"
#include "core/model/VymEdge.h"
#include "core/model/VymFace.h"
#include "core/model/VymModel.h"
#include "core/nurbs/VyaNurbsCurve.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "platform/win32/MessageBox.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

void Raise(double& greatest, double value) { greatest = std::max(greatest, value); }

std::wstring Formatted(const wchar_t* format, double value)
{
    CString text;
    text.Format(format, value);
    return std::wstring(text.GetString());
}

void CheckEdge(double tol, const boost::intrusive_ptr<Vy::VymEdge>& edge, ON_NurbsSurface* surface,
               FaceCheckFindings& found)
{
    // Starts at -1 so that a failed check which writes no value cannot raise the maximum.
    double value = -1.0;
    if (!Vy::CheckEdgeVertex(tol, edge, &value)) {
        found.edgeVertexGap = true;
        Raise(found.maxEdgeVertexGap, value);
    }
    if (!surface) {
        found.curveSurfaceGap = true;
        return;
    }
    const boost::intrusive_ptr<Vy::VymCurve> curve = edge ? edge->GetCurve() : nullptr;
    // Has to run before the primitive is fetched below, because it may replace the curve's
    // primitive. An edge without a curve or polyline is skipped without raising a flag.
    if (!curve || !Vy::GetPolylineAndUpdatePrimitive(tol, 8.0, curve, nullptr, nullptr))
        return;
    auto* nurbs = dynamic_cast<Vy::VyaNurbsCurve*>(curve->GetModifiablePrimitive().get());
    if (!nurbs)
        return;
    value = -1.0;
    if (!Vy::CheckCurveSurface(tol, *surface, *nurbs, &value)) {
        found.curveSurfaceGap = true;
        Raise(found.maxCurveSurfaceGap, value);
    }
}

void CheckFace(double tol, const boost::intrusive_ptr<Vy::VymFace>& face, FaceCheckFindings& found)
{
    std::shared_ptr<ON_NurbsSurface> surface;
    // Comes first because it also delivers the surface that the width check and the edge checks
    // use.
    if (!Vy::CheckIntersectLoop(tol, face, &surface))
        found.loopIntersection = true;
    double value = -1.0;
    if (!Vy::CheckSeem(tol, face, &value)) {
        found.seamFault = true;
        Raise(found.maxSeamDistance, value);
    }
    // Without a surface there is no width to measure.
    if (surface) {
        value = -1.0;
        if (!Vy::CheckSurfaceWidth(tol, *surface, &value)) {
            found.narrowSurface = true;
            Raise(found.maxSurfaceWidth, value);
        }
    }
    std::vector<boost::intrusive_ptr<Vy::VymEdge>> edges;
    CollectFaceEdges(face, edges);
    // An edge shared by two picked faces is visited once for each, since it has to fit both
    // surfaces. The raw surface pointer stays valid because `surface` keeps its reference through
    // the loop.
    for (const auto& edge : edges)
        CheckEdge(tol, edge, surface.get(), found);
}

} // namespace

bool PickFaces(Vy::VyvView* view, PickedFaceSet& faces)
{
    if (!view)
        return false;
    auto tool = std::make_shared<Vy::VycPickTool>();
    tool->EnabledRegionalPick(true);
    auto filter = std::make_shared<Vy::VycPickFilter>();
    // Everything is switched off before faces are switched on; in the other order the face flag
    // would be cleared again.
    filter->SetAll(false);
    filter->m_bFace = true;
    tool->SetPickFilter(filter);
    const std::shared_ptr<Vy::VycTool> previous = view->GetCurrentTool();
    // Set up before the tool is switched, so a cancelled pick, an abort and any other exception
    // all restore the previous tool, which the lambda's shared pointer keeps alive.
    Vy::VyuScopeExitAction restore([view, previous] { view->SetCurrentTool(previous); });
    view->SetCurrentTool(tool);
    tool->SetGuideMessage(L"フェースをピック");
    try {
        if (!tool->DoModalPick(nullptr))
            return false;
    } catch (const Vy::VywModalMessagePump::ModalMessagePumpAbortException&) {
        return false;
    }
    // Selected elements that are not faces drop out, and the set keeps a face once even if it was
    // selected twice.
    for (const Vy::VyvSelectionInfo& element : tool->GetSelectedElements())
        if (Vy::VymFace* face = Vy::RuntimeClassDownCast<Vy::VymFace>(element.m_shape.get()))
            faces.emplace(face);
    return !faces.empty();
}

FaceCheckFindings CheckFaces(double tol, const PickedFaceSet& faces)
{
    FaceCheckFindings found;
    // The set is ordered by pointer, but flags and maxima come out the same in any order.
    for (const auto& face : faces)
        CheckFace(tol, face, found);
    return found;
}

std::wstring FormatFaceCheckReport(const FaceCheckFindings& found)
{
    std::wstring text;
    if (found.loopIntersection)
        text += L"Loopに自己交差または内外交差あり\n";
    if (found.edgeVertexGap)
        text += Formatted(L"Edge-Vertex間に離れあり：%lfmm\n", found.maxEdgeVertexGap);
    if (found.curveSurfaceGap)
        text += Formatted(L"Curve-Surface間に離れあり：%lfmm\n", found.maxCurveSurfaceGap);
    if (found.narrowSurface)
        text += Formatted(L"Surfaceが細すぎる：%lfmm", found.maxSurfaceWidth);
    if (found.seamFault)
        text += Formatted(L"同一Loop中に同じEdgeが2度使用されるが、母曲面が閉じていない：%lfmm", found.maxSeamDistance);
    return text.empty() ? L"エラーなし" : text;
}

void CCheckFaceCommand::OnCommand()
{
    ToleranceDialog dialog(0.1, ON_Interval(0.0001, 1.0), nullptr);
    if (dialog.DoModal() != IDOK)
        return;
    PickedFaceSet faces;
    // The tolerance is asked for once and serves each round of picking.
    while (PickFaces(m_pView, faces)) {
        std::wstring report;
        {
            // The inner block ends the wait cursor before the message box opens.
            CWaitCursor wait;
            report = FormatFaceCheckReport(CheckFaces(dialog.m_dTolerance, faces));
        }
        AfxMessageBox(report.c_str(), MB_OK);
        // PickFaces adds to the set, so without this the next round would check the earlier faces
        // again.
        faces.clear();
    }
}

void CountFaceCommand::OnCommand()
{
    std::vector<boost::intrusive_ptr<Vy::VymFace>> faces;
    // Without a view the list stays empty and the report shows 0.
    if (m_pView)
        CollectAllFaces(m_pView->GetModel(), faces);
    ReportDialog dialog;
    dialog.m_strReport.Format(L"[フェース数] (%d個)\r\n", static_cast<int>(faces.size()));
    dialog.DoModal();
}
