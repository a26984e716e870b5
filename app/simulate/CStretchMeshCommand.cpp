#include "app/simulate/CStretchMeshCommand.h"

#include "app/frame/CollectViewMeshes.h"
#include "app/frame/CTarnwickDoc.h"
#include "app/simulate/Polyhedron.h"
#include "app/simulate/UnfoldRefused.h"
#include "core/model/VymMesh.h"
#include "core/view/VyvView.h"
#include "mesh/VyaMesh.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/WinUser.h"

#include <boost/optional.hpp>

namespace {

// The primitive of the one mesh the view shows, made editable when asked;
// null when the view shows none or several, or the user stopped the
// tessellation.
boost::intrusive_ptr<Vy::VyaMesh> SingleVisibleMesh(Vy::VyvView* view, bool makeEditable)
{
    const auto meshes = CollectMeshesUnlessStopped(view, makeEditable);
    if (!meshes || meshes->size() != 1)
        return nullptr;
    return makeEditable ? meshes->front()->GetModifiablePrimitive()
                        : boost::const_pointer_cast<Vy::VyaMesh>(meshes->front()->GetPrimitive());
}

} // namespace

void CStretchMeshCommand::Unfold()
{
    // Counted and unfolded on the mesh as it is shown, so that a refusal
    // leaves a B-rep body as it was; only a result makes it editable.
    const boost::intrusive_ptr<Vy::VyaMesh> shown = SingleVisibleMesh(m_pView, false);
    if (!shown) {
        AfxMessageBox(UnfoldText::kShowOneMesh, MB_OK);
        return;
    }
    Polyhedron polyhedron;
    try {
        polyhedron.Load(*shown);
        polyhedron.Run();
    } catch (const UnfoldRefused& refused) {
        AfxMessageBox(refused.Message().c_str(), MB_OK);
        return;
    }
    const boost::intrusive_ptr<Vy::VyaMesh> primitive = SingleVisibleMesh(m_pView, true);
    if (!primitive) {
        AfxMessageBox(UnfoldText::kShowOneMesh, MB_OK);
        return;
    }
    polyhedron.WriteBack(*primitive);
    primitive->CreateNormalPerTriangle();
    MarkModelModified(m_pView->GetModel().get());

    m_pView->Fit(false, -0.11, boost::none);
    m_pView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}
