/*
 * Points the main frame's assembly tree at the model shown in the child frame being activated.
 * Activation runs the base handler first and then the binding, which keeps one target per frame
 * and swaps it only when the view's model is a different object.
 */
#include "app/frame/CChildFrame.h"

#include "app/frame/CMainFrame.h"
#include "app/frame/CTarnwickApp.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "ui/AssemblyDialog.h"
#include "ui/AssemblyTreeTarget.h"

using Vy::VywMDIChildWnd;

IMPLEMENT_DYNCREATE(CChildFrame, VywMDIChildWnd)

CChildFrame::CChildFrame() = default;

CChildFrame::~CChildFrame()
{
    m_treeTarget.reset();
}

void CChildFrame::OnChildActivate()
{
    Vy::VywMDIChildWnd::OnChildActivate();
    BindAssemblyPalette();
}

void CChildFrame::BindAssemblyPalette()
{
    CView* active = GetActiveView();
    if (!active || !active->IsKindOf(Vy::VyvView::GetThisClass()))
        return;
    // The class check above makes this downcast valid, and the counted pointer keeps the model
    // alive until the function returns.
    const boost::intrusive_ptr<Vy::VymModel> model = static_cast<Vy::VyvView*>(active)->GetModel();
    // A document that read a file holds new model objects: the target of the
    // old model would show what is gone.
    if (!m_treeTarget || m_treeTarget->GetModel() != model)
        m_treeTarget = std::make_shared<VyUI::AssemblyTreeTarget>(model);

    // A new option is filled at each binding, so settings changed since the last activation reach
    // the target. Without a CTarnwickApp the option keeps its own defaults.
    auto option = std::make_shared<VyUI::AssemblyTreeTarget::TessellateOption>();
    if (const CTarnwickApp* app = GetTarnwickApp()) {
        option->m_dDistTol = app->m_appSetting.GetDistTol();
        option->m_dCreaseAngle = app->m_appSetting.GetCreaseAngle();
        option->m_dCircleDivTol = app->m_appSetting.GetCircleDivTol();
    }
    m_treeTarget->SetTessellateOption(option);

    if (CMainFrame* frame = GetMainFrame())
        frame->GetAssemblyPalette().GetTreeCtrl()->SetTarget(m_treeTarget);
}
