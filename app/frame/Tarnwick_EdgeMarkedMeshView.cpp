/*
 * Changes two things in the mesh view it derives from, the background colours and the model shown,
 * and leaves command handling to the base.
 */
#include "app/frame/Tarnwick_EdgeMarkedMeshView.h"

#include "app/frame/CTarnwickDoc.h"

IMPLEMENT_DYNCREATE(Tarnwick_EdgeMarkedMeshView, FacetViewBase)

Tarnwick_EdgeMarkedMeshView::Tarnwick_EdgeMarkedMeshView()
{
    SetBGColor({Vy::vector4(0.9f, 0.5f, 0.5f, 1.0f), Vy::vector4(0.7f, 0.5f, 0.5f, 1.0f),
                Vy::vector4(0.7f, 0.5f, 0.5f, 1.0f), Vy::vector4(0.5f, 0.5f, 0.5f, 1.0f)});
}

Tarnwick_EdgeMarkedMeshView::~Tarnwick_EdgeMarkedMeshView() = default;

boost::intrusive_ptr<Vy::VymModel> Tarnwick_EdgeMarkedMeshView::OnGetModel() const
{
    // A null document and a document of another class both make the cast null.
    const auto* document = dynamic_cast<const CTarnwickDoc*>(GetDocument());
    return document ? document->GetEdgeMarkedMeshModel() : nullptr;
}
