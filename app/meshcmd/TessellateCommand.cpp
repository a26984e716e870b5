/*
 * Tessellates the source view's model again and rebuilds the target view's model from placed
 * copies of the resulting meshes. OnCommand puts the checks that can give up the command (views,
 * dialog, stopped tessellation, no meshes, placements) ahead of the first change to the target.
 * Failed faces are not reported by the tessellation itself: they are counted afterwards by looking
 * in the meshes that the source's bodies keep per tolerance, so the count has to come before the
 * unused ones are erased.
 */
#include "app/meshcmd/TessellateCommand.h"

#include "core/brep/BrepFaceCollectors.h"
#include "app/frame/MeshCommandUtil.h"
#include "app/frame/ResultView.h"
#include "app/frame/OptionDialogs.h"
#include "app/frame/ElapsedTime.h"
#include "app/frame/ShownPlacements.h"
#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymFace.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/tessellation/VyaMeshBody.h"
#include "core/tessellation/VymTessellationAbortException.h"
#include "core/view/VyvView.h"
#include "mesh/VyaMesh.h"
#include "platform/win32/MessageBox.h"
#include "platform/mfc/CDocument.h"
#include "platform/mfc/CWaitCursor.h"

#include <chrono>
#include <vector>

namespace {

// The view must not be null, which OnCommand has established by then; a view without a document is
// passed over.
void MarkModified(Vy::VyvView* view)
{
    if (CDocument* document = view->GetDocument())
        document->SetModifiedFlag(TRUE);
}

bool IsTessellated(const Vy::VymFace& face, const Vy::VymBody& body, double distTol, double circleDivTol)
{
    std::pair<Vy::ProxyMeshMapKey, boost::intrusive_ptr<Vy::VymMesh>> found;
    if (!body.FindProxyMeshOfSatisfyTolerance(Vy::ProxyMeshMapKey(distTol, circleDivTol), found))
        return false;
    // A mesh kept under a smaller distance than the one asked for does not count: with distTol
    // 0.1, a find at 0.05 gives false. A finer tessellation from an earlier run thus cannot hide a
    // face that failed in this one.
    if (found.first.first < distTol || !found.second)
        return false;
    const auto primitive = found.second->GetPrimitive();
    // The cast also gives null for a missing primitive or a plain mesh, and either makes the face
    // count as not tessellated.
    const auto* meshBody = dynamic_cast<const Vy::VyaMeshBody*>(primitive.get());
    return meshBody && meshBody->GetTessellatedFace(&face);
}

} // namespace

int CountUntessellatedFaces(boost::intrusive_ptr<Vy::VymModel> model, double distTol, double circleDivTol)
{
    // Only the faces the tessellation was asked for: hidden instances and
    // hidden faces are passed over by the visible-mesh collection, so a face
    // there was never tried and has not failed.
    if (!model)
        return 0;
    Vy::VyaVisibleElementCollectVisitor<Vy::VymFace> visible;
    model->Traverse(visible);
    int failed = 0;
    // A face without a parent body has nowhere to look for a mesh and is left out of the count.
    for (const auto& face : visible.GetElements())
        if (const Vy::VymBody* body = face->GetParentBody())
            failed += IsTessellated(*face, *body, distTol, circleDivTol) ? 0 : 1;
    return failed;
}

void TessellateCommand::OnCommand()
{
    const boost::intrusive_ptr<Vy::VymModel> source = m_pSource ? m_pSource->GetModel() : nullptr;
    const boost::intrusive_ptr<Vy::VymModel> target = m_pTarget ? m_pTarget->GetModel() : nullptr;
    // Two views on one model are refused too, as that model would be read and replaced at once.
    if (!source || !target || source == target) {
        ReportMissingView();
        return;
    }
    CTessellateOptionDialog dialog;
    if (dialog.DoModal() != IDOK)
        return;
    double distTol = 0.0, creaseAngle = 0.0, circleDivTol = 0.0;
    bool recreateUV = false;
    dialog.GetValues(distTol, creaseAngle, circleDivTol, recreateUV);

    // Started after the dialog, so the reported time leaves out the user's input but includes the
    // UV curves, the copying and the fits.
    const auto start = std::chrono::steady_clock::now();
    CWaitCursor wait;
    if (recreateUV)
        CreateModelUVCurves(source, distTol, circleDivTol, true, true);
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes;
    try {
        CollectEditableMeshes(distTol, distTol, creaseAngle, circleDivTol, source, meshes, false);
    } catch (const Vy::VymTessellationAbortException&) {
        return;
    }
    if (meshes.empty())
        return;

    // The copies go into instances of no placement: each is made where the
    // B-rep view shows its body (moved, a mirror turned, by its instance's
    // placement), with arrays that share nothing with the tessellation.
    const std::vector<ON_Xform> placements = ShownPlacements(*source, meshes);
    if (!IsApplicable(placements)) {
        AfxMessageBox(ShownPlacementText::kNotFinite, MB_OK);
        return;
    }
    target->Initialize();
    const boost::intrusive_ptr<Vy::VymAssembly> assembly = target->GetRootInstance()->GetChildAssembly();
    for (size_t i = 0; i < meshes.size(); ++i) {
        // A mesh without a primitive is skipped while i still advances, which keeps placements[i]
        // paired with meshes[i].
        const auto primitive = meshes[i]->GetPrimitive();
        if (!primitive)
            continue;
        auto instance = target->Create<Vy::VymInstance>();
        auto body = target->Create<Vy::VymBody>();
        auto shape = target->Create<Vy::VymMesh>();
        shape->SetPrimitive(PlacedCopy(*primitive, placements[i]));
        body->AddShape(shape);
        instance->SetChildBody(body);
        assembly->AddChildInstance(instance, false);
    }
    MarkModified(m_pTarget);
    MarkModified(m_pSource);
    m_pTarget->Fit(true, 0.03, boost::none);
    m_pSource->Fit(true, 0.03, boost::none);

    const int failed = CountUntessellatedFaces(source, distTol, circleDivTol);
    EraseUnusedProxyMeshesOfModel(source);
    if (failed == 0)
        return;
    ReportDialog report;
    report.m_strReport.Format(L"テセレート\r\n[計算時間] %.4lf(sec)\r\n[テセレートに失敗したフェイス数] %d\r\n",
                              SecondsSince(start), failed);
    // The qualified call runs CDialog's own DoModal, past any override in ReportDialog.
    report.CDialog::DoModal();
}
