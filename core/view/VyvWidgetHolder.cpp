/*
 * Passes messages, drawing and state changes from one widget on to the child widgets it owns. The
 * list sorted by depth is the shared state: AddWidget keeps it in order, input walks it forwards
 * and OnDraw walks it backwards. Input handlers all end in Route, which asks active children
 * before the holder itself; OnMouseMove first settles which children are active. Walks that can
 * call outside handlers run over a copy and ask Holds before each child where removal matters.
 */
#include "core/view/VyvWidgetHolder.h"

#include "platform/opennurbs/ON_BoundingBox.h"

#include <algorithm>
#include <vector>

namespace Vy {

VyvWidgetHolder::VyvWidgetHolder(const CRect& rect) : VyvWidget(rect) {}

VyvWidgetHolder::~VyvWidgetHolder() = default;

void VyvWidgetHolder::SetView(VyvView* view)
{
    // The copy keeps the iteration valid even if a child's SetView changes the list.
    const std::vector<std::shared_ptr<VyvWidget>> children(m_children.begin(), m_children.end());
    for (const auto& child : children)
        child->SetView(view);
    VyvWidget::SetView(view);
}

bool VyvWidgetHolder::Holds(const std::shared_ptr<VyvWidget>& child) const
{
    // Compares pointers, not contents, in a linear search.
    return std::find(m_children.begin(), m_children.end(), child) != m_children.end();
}

// Hands a message to the active children from the front; the first that
// handles it ends the walk. Otherwise the holder's own handler is asked.
// A child that an earlier one removed on the way gets nothing.
template <class Call>
bool VyvWidgetHolder::Route(Call&& call)
{
    // The copy also shares ownership, so a child removed during its own handler stays alive until
    // the walk ends. A child added meanwhile is not asked for this message.
    const std::vector<std::shared_ptr<VyvWidget>> children(m_children.begin(), m_children.end());
    // The tests run at each child's turn, so one that an earlier handler deactivated is skipped
    // too.
    for (const auto& child : children)
        if (Holds(child) && child->IsActive() && call(*child))
            return true;
    // The second argument selects the base class version of the handler. A virtual call here would
    // enter this override again and recurse without end.
    return call(static_cast<VyvWidget&>(*this), true);
}

// Expands to the whole return statement, so nothing after it in a handler would run. The arguments
// are captured by reference, which holds because Route finishes before the handler returns.
#define VY_ROUTE(Name, ...)                                                                                   \
    return Route([&](VyvWidget& w, bool self = false) { return self ? w.VyvWidget::Name(__VA_ARGS__)          \
                                                                    : w.Name(__VA_ARGS__); })

bool VyvWidgetHolder::OnLButtonDown(UINT flags, CPoint point) { VY_ROUTE(OnLButtonDown, flags, point); }
bool VyvWidgetHolder::OnLButtonUp(UINT flags, CPoint point) { VY_ROUTE(OnLButtonUp, flags, point); }
bool VyvWidgetHolder::OnLButtonDblClk(UINT flags, CPoint point) { VY_ROUTE(OnLButtonDblClk, flags, point); }
bool VyvWidgetHolder::OnRButtonDown(UINT flags, CPoint point) { VY_ROUTE(OnRButtonDown, flags, point); }
bool VyvWidgetHolder::OnRButtonUp(UINT flags, CPoint point) { VY_ROUTE(OnRButtonUp, flags, point); }
bool VyvWidgetHolder::OnRButtonDblClk(UINT flags, CPoint point) { VY_ROUTE(OnRButtonDblClk, flags, point); }
bool VyvWidgetHolder::OnMouseWheel(UINT flags, short delta, CPoint point)
{
    VY_ROUTE(OnMouseWheel, flags, delta, point);
}
bool VyvWidgetHolder::OnKeyDown(UINT key, UINT repeat, UINT flags) { VY_ROUTE(OnKeyDown, key, repeat, flags); }
bool VyvWidgetHolder::OnKeyUp(UINT key, UINT repeat, UINT flags) { VY_ROUTE(OnKeyUp, key, repeat, flags); }
bool VyvWidgetHolder::OnSetCursor(CWnd* window, UINT hitTest, UINT message)
{
    VY_ROUTE(OnSetCursor, window, hitTest, message);
}

bool VyvWidgetHolder::OnMouseMove(UINT flags, CPoint point)
{
    const std::vector<std::shared_ptr<VyvWidget>> children(m_children.begin(), m_children.end());
    for (const auto& child : children) {
        // Activating or deactivating an earlier child may have removed this one.
        if (!Holds(child))
            continue;
        // An invalid child counts as not hit, so it is deactivated if it was active.
        const bool hit = child->IsValid() && child->IsHit(point);
        // Activate is called on a change only. When the mouse goes from a rear child to a front
        // one, the front one is activated before the rear one is deactivated, as the list order
        // decides.
        if (hit && !child->IsActive())
            child->Activate(1);
        else if (!hit && child->IsActive())
            child->Activate(0);
    }
    // Routing comes after the update, so a newly entered child gets this very move and a child
    // just left does not.
    VY_ROUTE(OnMouseMove, flags, point);
}

#undef VY_ROUTE

void VyvWidgetHolder::OnDraw(VyvRenderingContext* context)
{
    const std::vector<std::shared_ptr<VyvWidget>> children(m_children.begin(), m_children.end());
    // Being active plays no part in drawing; only validity counts.
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (Holds(*it) && (*it)->IsValid())
            (*it)->OnDraw(context);
}

void VyvWidgetHolder::OffsetRect(const CPoint& offset)
{
    // Walks the list itself, so a child's OffsetRect must not add or remove children here.
    for (const auto& child : m_children)
        child->OffsetRect(offset);
    VyvWidget::OffsetRect(offset);
}

void VyvWidgetHolder::OnActivate(UINT state)
{
    // No test for being active: each child gets the call, even an inactive one.
    if (state == 0)
        for (const auto& child : std::vector<std::shared_ptr<VyvWidget>>(m_children.begin(), m_children.end()))
            child->Activate(0);
    VyvWidget::OnActivate(state);
}

void VyvWidgetHolder::AddWidget(std::shared_ptr<VyvWidget> widget)
{
    // Stands first so that a throw from shared_from_this leaves the child and the list unchanged.
    // For the same reason AddWidget cannot be used in a constructor.
    widget->m_parent = std::static_pointer_cast<VyvWidget>(shared_from_this());
    widget->SetView(GetView());
    // The depth is read once; nothing here sorts again if it changes later, and the search relies
    // on a sorted list. With depths 1, 2, 2, 5 a new 2 goes just before the 5.
    const double depth = widget->GetDepth();
    auto at = std::upper_bound(m_children.begin(), m_children.end(), depth,
                               [](double d, const std::shared_ptr<VyvWidget>& w) { return d < w->GetDepth(); });
    m_children.insert(at, std::move(widget));
}

void VyvWidgetHolder::RemoveWidget(std::shared_ptr<VyvWidget> widget)
{
    // The parameter is a copy of the pointer, so the widget outlives its list entries for the two
    // calls below. Removing first makes Holds false by the time the child's SetView runs.
    m_children.remove(widget);
    widget->SetView(nullptr);
    widget->m_parent.reset();
}

float VyvWidgetHolder::OnStopChangeVisibility()
{
    // The children's results are dropped; the caller gets the holder's own value.
    for (const auto& child : m_children)
        child->StopChangeVisibility();
    return VyvWidget::OnStopChangeVisibility();
}

void VyvWidgetHolder::OnChangeVisibility(float target, DWORD duration)
{
    for (const auto& child : m_children)
        child->ChangeVisibility(target, duration);
    VyvWidget::OnChangeVisibility(target, duration);
}

bool VyvWidgetHolder::OnGet3DBox(ON_BoundingBox& box) const
{
    // The box is only enlarged, never reset, so its content on entry counts towards the union.
    // Without any child box it stays untouched and the result is false.
    bool any = false;
    for (const auto& child : m_children) {
        // Fresh for each child, so no extents carry over from the one before.
        ON_BoundingBox childBox;
        if (child->Get3DBox(childBox)) {
            box.Union(childBox);
            any = true;
        }
    }
    return any;
}

} // namespace Vy
