/*
 * Lines up children along one axis as they are added and staggers their fades by their distance
 * from the bar's centre. AddWidget settles the positions and the bar's size, which
 * OnChangeVisibility later uses to turn one fade into a delayed fade for each child and one for
 * the bar. OnDraw scales the background by the bar's own visibility, then lets the holder draw the
 * children.
 */
#include "core/view/VyvWidgetBar.h"

#include "core/render/VyvRenderingContext.h"
#include "core/view/VyvView.h"
#include "platform/win32/WinUser.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace Vy {

VyvWidgetBar::VyvWidgetBar(const CPoint& origin, int spacing, const vector4& color, bool vertical)
    : VyvWidgetHolder(CRect(origin.x, origin.y, origin.x + spacing, origin.y + spacing)), m_nSpacing(spacing),
      m_color(color), m_bVertical(vertical)
{
}

VyvWidgetBar::~VyvWidgetBar() = default;

void VyvWidgetBar::AddWidget(std::shared_ptr<VyvWidget> widget)
{
    CRect bar = GetRect();
    const int p = m_nSpacing;
    // The bar's far edge already includes the gap, so the next child starts exactly there. With
    // origin (10, 10) and spacing 4, a 20 by 16 child in a row lands at (14, 14) and the bar grows
    // to (38, 34); the next child starts at x = 38.
    const CPoint target = m_bVertical ? CPoint(bar.left + p, bar.bottom) : CPoint(bar.right, bar.top + p);
    const CRect r = widget->GetRect();
    widget->OffsetRect(CPoint(target.x - r.left, target.y - r.top));
    const CRect placed = widget->GetRect();
    if (m_bVertical) {
        bar.right = std::max<LONG>(bar.right, placed.right + p);
        bar.bottom = placed.bottom + p;
    } else {
        bar.right = placed.right + p;
        bar.bottom = std::max<LONG>(bar.bottom, placed.bottom + p);
    }
    ModifyRect(bar);
    VyvWidgetHolder::AddWidget(std::move(widget));
}

void VyvWidgetBar::OnChangeVisibility(float target, DWORD duration)
{
    const CRect bar = GetRect();
    const DWORD half = duration / 2;
    const float own = GetVisibility();
    const int len = m_bVertical ? bar.Height() : bar.Width();
    const int centre = m_bVertical ? (bar.top + bar.bottom) / 2 : (bar.left + bar.right) / 2;
    DWORD maxDelay = 0;
    for (const auto& child : GetChildren()) {
        const CRect r = child->GetRect();
        const int childCentre = m_bVertical ? (r.top + r.bottom) / 2 : (r.left + r.right) / 2;
        // A child moved past the bar's ends since it was lined up counts as
        // one at the end: beyond half the length the fade-out delay below
        // would wrap round to weeks.
        const DWORD dist = std::min(static_cast<DWORD>(std::abs(centre - childCentre)),
                                    static_cast<DWORD>(std::max(len, 0) / 2));
        // The delay never exceeds half the duration. For a length of 100 and a duration of 400, a
        // child 40 from the centre waits 40 * 200 * 2 / 100 = 160 ms when fading in, and (50 - 40)
        // * 200 * 2 / 100 = 40 ms when fading out.
        DWORD delay = 0;
        if (len > 0 && target > own)
            delay = (dist * half * 2) / static_cast<DWORD>(len);
        else if (len > 0 && target < own)
            delay = ((static_cast<DWORD>(len / 2) - dist) * half * 2) / static_cast<DWORD>(len);
        // With no fade queued, a change to the present value acts as a pause, and the real fade
        // follows it in the queue.
        child->ChangeVisibility(child->GetVisibility(), delay);
        child->ChangeVisibility(target, half);
        maxDelay = std::max(maxDelay, delay);
    }
    // The calls name the base class because an unqualified one would enter this override again.
    if (own > target)
        VyvWidget::OnChangeVisibility(own, maxDelay);
    VyvWidget::OnChangeVisibility(target, half);
}

void VyvWidgetBar::OnDraw(VyvRenderingContext* context)
{
    const float v = GetVisibility();
    vector4 fill = m_color;
    fill.w *= v;
    if (VyvView* view = GetView()) {
        CPoint cursor;
        ::GetCursorPos(&cursor);
        view->ScreenToClient(&cursor);
        if (IsHit(cursor))
            fill.w = std::clamp(fill.w * 2.0f, 0.0f, 1.0f);
    }
    // Only this copy shrinks; the hit area keeps its full size. At visibility 0.5, a bar from 10
    // to 110 is drawn from 35 to 85.
    CRect background = GetRect();
    if (m_bVertical) {
        const int centre = (background.top + background.bottom) / 2;
        const int half = static_cast<int>(background.Height() * 0.5 * v);
        background.top = centre - half;
        background.bottom = centre + half;
    } else {
        const int centre = (background.left + background.right) / 2;
        const int half = static_cast<int>(background.Width() * 0.5 * v);
        background.left = centre - half;
        background.right = centre + half;
    }
    context->FillScreenRect(background, fill);
    // The outline's alpha is the visibility alone, so neither the colour's own alpha nor the mouse
    // changes it.
    const float outline[4] = {m_color.x, m_color.y, m_color.z, v};
    glColor4fv(outline);
    context->DrawScreenRect(background);
    VyvWidgetHolder::OnDraw(context);
}

} // namespace Vy
