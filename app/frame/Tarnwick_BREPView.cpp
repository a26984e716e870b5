/*
 * Gives the base 3-D view its B-rep character by overriding three points: the background colours,
 * the command dispatch and the choice of model.
 */
#include "app/frame/Tarnwick_BREPView.h"

#include "app/frame/CTarnwickDoc.h"
#include "app/frame/ViewCommandTable.h"

IMPLEMENT_DYNCREATE(Tarnwick_BREPView, Tarnwick_3DViewBase)

Tarnwick_BREPView::Tarnwick_BREPView()
{
    SetBGColor({Vy::vector4(0.5f, 0.5f, 0.9f, 1.0f), Vy::vector4(0.5f, 0.5f, 0.7f, 1.0f), Vy::vector4(0.5f, 0.5f, 0.7f, 1.0f),
                Vy::vector4(0.5f, 0.5f, 0.5f, 1.0f)});
}

Tarnwick_BREPView::~Tarnwick_BREPView() = default;

BOOL Tarnwick_BREPView::OnCommandMap(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // The B-rep table is asked first, so its handlers win over inherited ones; whatever it
    // declines, including an update request for an entry without an update handler, goes on to the
    // base.
    if (DispatchViewCommand(GetBrepViewCommandTable(), this, nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return Tarnwick_3DViewBase::OnCommandMap(nID, nCode, pExtra, pHandlerInfo);
}

boost::intrusive_ptr<Vy::VymModel> Tarnwick_BREPView::OnGetModel() const
{
    const auto* document = dynamic_cast<const CTarnwickDoc*>(GetDocument());
    return document ? document->GetSecondModel() : nullptr;
}
