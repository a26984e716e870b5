/*
 * Makes the view creatable by the framework and leaves drawing to FacetViewBase.
 */
#include "app/frame/CTarnwickView.h"

IMPLEMENT_DYNCREATE(CTarnwickView, FacetViewBase)

CTarnwickView::CTarnwickView() = default;
CTarnwickView::~CTarnwickView() = default;

void CTarnwickView::OnDraw(CDC* dc) { FacetViewBase::OnDraw(dc); }
