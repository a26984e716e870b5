/*
 * Turns mouse and key input into a set of selected elements and draws that set, the element under
 * the cursor and a guide text. A click or rubber band goes through Pick_impl, which queries the
 * view, lets the verify hooks edit the result and merges it into the selection; mouse moves run a
 * lighter pick for the highlight. The selection is kept sorted and free of duplicates before it is
 * combined with new results. A modal pick shares its message pump with the handlers, which end the
 * loop through it.
 */
#include "core/framework/VycPickTool.h"

#include "core/drawer/VycPickFilter.h"
#include "core/geometry/VectorTypes.h"
#include "core/model/VymBodyObject.h"
#include "core/model/VymShape.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/render/VyvRenderingContext.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CRectTracker.h"
#include "platform/win32/WinUser.h"

#include <algorithm>
#include <execution>
#include <stdexcept>
#include <thread>

namespace Vy {

namespace {

// Sorted results above this size are sorted in parallel.
constexpr size_t kParallelSortThreshold = 2048;
constexpr UINT kRedrawNow = RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW;   // 0x0105

// Sorts by the selection order and keeps the first of equal records. The
// sort is stable, so which duplicate stays does not depend on the threads.
void SortUnique(std::vector<VyvSelectionInfo>& elements)
{
    // hardware_concurrency may return 0 when the count is unknown; the sequential sort is used
    // then too. Sorting has to come before std::unique, which removes just neighbouring
    // duplicates.
    if (elements.size() > kParallelSortThreshold && std::thread::hardware_concurrency() > 1)
        std::stable_sort(std::execution::par, elements.begin(), elements.end());
    else
        std::stable_sort(elements.begin(), elements.end());
    elements.erase(std::unique(elements.begin(), elements.end()), elements.end());
}

// A band dragged up or to the left has its edges swapped: left 40, top 30, right 10, bottom 5
// becomes 10, 5, 40, 30. Without this its width and height would be negative and pass for a tiny
// band.
CRect Normalised(const CRect& r)
{
    return CRect(std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                 std::max(r.top, r.bottom));
}

// The comparison is exact, with no tolerance, and a NaN entry makes the matrices differ because
// NaN is not equal to itself.
bool SameMatrix(const ON_Xform& a, const ON_Xform& b)
{
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!(a.m_xform[i][j] == b.m_xform[i][j]))
                return false;
    return true;
}

} // namespace

VycPickTool::VycPickTool()
    : m_pickFilter(std::make_shared<VycPickFilter>()), m_selectedColor(255, 0, 0, 127),
      m_highlightedColor(255, 0, 255, 63)
{
}

VycPickTool::~VycPickTool() = default;

// The square reaches the region size to both sides of the point: size 5 at (100, 50) gives 95 to
// 105 by 45 to 55.
CRect VycPickTool::PointRect(CPoint point) const
{
    return CRect(point.x - m_nPickRegionSize, point.y - m_nPickRegionSize, point.x + m_nPickRegionSize,
                 point.y + m_nPickRegionSize);
}

// Performs one pick, from tracking the band to updating the selection. A band that is taken back
// returns before regionPick and controlDown are written, so callers must initialize both.
bool VycPickTool::Pick_impl(UINT, CPoint point, bool& regionPick, bool& controlDown, bool allDepths)
{
    VyvView* view = GetView();
    CRect rect(point.x, point.y, point.x, point.y);
    if (m_bRegionalPick) {
        CRectTracker tracker;
        // TrackRubberBand runs its own mouse loop until the button is released. A false result
        // with an empty rectangle is a plain click, which carries on below as a point pick.
        if (tracker.TrackRubberBand(view, point, TRUE))
            rect = tracker.m_rect;
        else if (!Normalised(tracker.m_rect).IsRectEmpty())
            return true; // a band dragged and then taken back (Escape, right button, quit): no pick at all
        rect = Normalised(rect);
    }

    regionPick = true;
    // Both sides must be short for a point pick. With a region size of 5, a band of 3 by 4 counts
    // as a click, while one of 3 by 40 stays a region.
    if (rect.Width() < m_nPickRegionSize && rect.Height() < m_nPickRegionSize) {
        rect = PointRect(point);
        regionPick = false;
    }

    bool frontOnly = false;
    bool glSelect = m_bUseGLSelectForRegion;
    // A point pick asks for the front element unless the caller wants all depths; a region pick is
    // not limited to the front. The two kinds also have separate settings for GL selection.
    if (!allDepths && !regionPick) {
        frontOnly = true;
        glSelect = m_bUseGLSelectForPoint;
    }

    std::vector<VyvSelectionInfo> results;
    // A negative value means the key is down. It is read after the band was tracked, so Ctrl
    // counts as it stands at the end of the drag.
    controlDown = GetKeyState(VK_CONTROL) < 0;
    // A pick that broke off (a drawer failed while drawing for it) is no
    // answer: what it gathered is partial, so the selection stays as it was
    // and a modal pick goes on.
    if (!view->PickElements(rect, m_pickFilter.get(), results, frontOnly, glSelect))
        return true;
    SortUnique(results);
    // This hook sees the new results alone and can change them before they are merged; the later
    // one sees the selection as a whole.
    OnVerifySelectedEelments(rect, results);

    // When adding, a region extends the selection and a point toggles: with A and B selected, a
    // band over B and C gives A, B and C, while a click on B leaves A. An empty result changes
    // nothing here, whereas without Ctrl or the keep setting it clears the selection.
    if (controlDown || m_bDontClearSelectedElements) {
        if (regionPick) {
            if (results.size() == 1) {
                AddUnion(results.front(), m_selectedElements);
            } else {
                std::vector<VyvSelectionInfo> combined;
                SetUnion(m_selectedElements, results, combined);
                m_selectedElements = std::move(combined);
            }
        } else {
            if (results.size() == 1) {
                AddSymmetricDifference(results.front(), m_selectedElements);
            } else {
                std::vector<VyvSelectionInfo> combined;
                SetSymmetricDifference(m_selectedElements, results, combined);
                m_selectedElements = std::move(combined);
            }
        }
    } else {
        m_selectedElements = std::move(results);
    }
    OnVerifySelectedEelments_afterCountAdjusted(rect, m_selectedElements);

    // Tested after both hooks, so a selection they have emptied keeps a single-element pick
    // running.
    if (m_pump && IsSelectedElementsCompletely())
        m_pump->EndNormaly();

    m_highlightedElement.Reset();
    view->InvalidateRect(nullptr, TRUE);
    return true;
}

bool VycPickTool::IsSelectedElementsCompletely() { return !m_bMultiElementPick && !m_selectedElements.empty(); }

bool VycPickTool::OnLButtonDown(UINT flags, CPoint point)
{
    bool regionPick = false;
    bool controlDown = false;
    Pick_impl(flags, point, regionPick, controlDown, false);
    return true;
}

bool VycPickTool::OnLButtonUp(UINT, CPoint) { return false; }

bool VycPickTool::OnMouseMove(UINT, CPoint point)
{
    // Windows can send mouse-move messages although the cursor has not moved; comparing positions
    // saves a repeated pick for them.
    if (point != m_lastMousePoint) {
        if (m_bPreSelectionHighlight)
            OnPreSelectionHighlight(point);
        m_lastMousePoint = point;
    }
    return true;
}

// Picks at the cursor without touching the selection and highlights the first result that the
// hooks leave. The view is redrawn just when the highlight appears, changes or goes away.
void VycPickTool::OnPreSelectionHighlight(CPoint point)
{
    VyvView* view = GetView();
    const CRect rect = PointRect(point);
    std::vector<VyvSelectionInfo> results;
    view->PickElements(rect, m_pickFilter.get(), results, true, m_bUseGLSelectForPoint);
    OnVerifySelectedEelments(rect, results);
    OnVerifySelectedEelments_afterCountAdjusted(rect, results);

    if (results.empty()) {
        if (m_highlightedElement.m_shape) {
            m_highlightedElement.m_shape.reset();
            view->RedrawWindow(nullptr, nullptr, kRedrawNow);
        }
        return;
    }
    if (results.front().IsSamePortion(m_highlightedElement))
        return;
    m_highlightedElement = results.front();
    double zNear = 0.0;
    double zFar = 0.0;
    // The matrices must be stored before the redraw. RDW_UPDATENOW paints before RedrawWindow
    // returns, and OnDraw drops a highlight whose stored matrices differ from the view's.
    view->GetProjector(m_highlightModelView, m_highlightProjection, zNear, zFar);
    view->RedrawWindow(nullptr, nullptr, kRedrawNow);
}

// Tells whether the camera has moved since the highlight was set, as the element may then no
// longer lie under the cursor.
bool VycPickTool::OnIsNeedInvalidateHighlited() const
{
    ON_Xform modelView;
    ON_Xform projection;
    double zNear = 0.0;
    double zFar = 0.0;
    GetView()->GetProjector(modelView, projection, zNear, zFar);
    return !SameMatrix(modelView, m_highlightModelView) || !SameMatrix(projection, m_highlightProjection);
}

void VycPickTool::OnDraw(VyvRenderingContext* context)
{
    for (const VyvSelectionInfo& element : m_selectedElements)
        OnDrawSelectedElement(element, m_selectedColor, context);

    if (m_highlightedElement.m_shape) {
        if (OnIsNeedInvalidateHighlited()) {
            // Dropping the highlight while drawing needs no further redraw, since this frame is
            // already painted without it.
            m_highlightedElement.m_shape.reset();
        } else {
            OnDrawHighlightedElement(m_highlightedElement, m_highlightedColor, context);
            OnDrawHighlightedElementLabel(m_highlightedElement, m_highlightedColor, context);
        }
    }

    const std::wstring guide = GetGuideMessage();
    if (guide.empty())
        return;
    CRect client;
    GetView()->GetClientRect(&client);
    CRect extent;
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The first call supplies the text height for the bar. The bar is then filled across the full
    // client width, and the text is drawn last so that the bar does not cover it.
    context->DrawScreenTextInRect(guide.c_str(), client, white, 0, true, &extent);
    context->FillScreenRect(CRect(client.left, client.top, client.right, client.top + extent.Height()),
                            vector4(0.15f, 0.15f, 0.5f, 0.5f));
    context->DrawScreenTextInRect(guide.c_str(), client, white, 0, false, nullptr);
}

void VycPickTool::OnDrawSelectedElement(const VyvSelectionInfo& element, const ON_Color& color,
                                        VyvRenderingContext* context)
{
    GetView()->DrawSelectedElement(element, color, context, m_pickFilter && m_pickFilter->m_bBody, false);
}

void VycPickTool::OnDrawHighlightedElement(const VyvSelectionInfo& element, const ON_Color& color,
                                           VyvRenderingContext* context)
{
    const bool body = m_pickFilter && m_pickFilter->m_bBody;
    GetView()->DrawSelectedElement(element, color, context, body, false);
    GetView()->DrawSelectedElement(element, color, context, body, true);
}

std::wstring VycPickTool::OnCreateHighlightedElementText(const VyvSelectionInfo& element)
{
    // The text is asked for as a body's when the filter admits bodies and the shape really belongs
    // to one.
    const bool body = m_pickFilter && m_pickFilter->m_bBody && element.m_shape &&
                      element.m_shape->GetBodyBelongTo() != nullptr;
    return GetView()->GetModelDrawer()->CreateHighligtedElementText(element, body);
}

void VycPickTool::OnDrawHighlightedElementLabel(const VyvSelectionInfo& element, const ON_Color&,
                                                VyvRenderingContext* context)
{
    const std::wstring text = OnCreateHighlightedElementText(element);
    if (text.empty())
        return;
    VyvView* view = GetView();
    CPoint cursor;
    GetCursorPos(&cursor);
    // GetCursorPos reports screen coordinates, but the label is placed in client coordinates.
    view->ScreenToClient(&cursor);
    CRect rect;
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    context->DrawScreenText(text.c_str(), cursor.x, cursor.y, white, true, &rect);

    // Keep the label inside the view, but never move it past the view's
    // left or top edge.
    CRect client;
    view->GetClientRect(&client);
    if (rect.right > client.right) {
        // In a view 800 wide, a label from 700 to 850 moves by 50 and ends at 800. One from 20 to
        // 900 moves by just 20, so its start stays visible and its end is cut off. The vertical
        // case works alike.
        const int shift = std::min(rect.right - client.right, static_cast<int>(rect.left));
        rect.left -= shift;
        rect.right -= shift;
    }
    if (rect.bottom > client.bottom) {
        const int shift = std::min(rect.bottom - client.bottom, static_cast<int>(rect.top));
        rect.top -= shift;
        rect.bottom -= shift;
    }

    context->DisableAlphaTest();
    context->DisableTexture2D();
    context->EnableBlending();
    context->FillScreenRect(rect, vector4(0.0f, 0.0f, 0.0f, 0.5f));
    context->DrawScreenText(text.c_str(), rect.left, rect.top, white, false, nullptr);
}

// Keys matter just while a pump is set. Escape or the additional key cancels, and the key used is
// recorded so that the owner can tell them apart; an additional key of 0 means there is none.
// Enter finishes a multi-element pick, since a single one ends with its selection.
bool VycPickTool::OnKeyDown(UINT key, UINT, UINT)
{
    if (!m_pump)
        return false;
    if (key == static_cast<UINT>(VK_ESCAPE) || (m_nAdditionalCancelKey != 0 && key == m_nAdditionalCancelKey)) {
        m_nKeyByCancel = key;
        m_pump->EndByCancel();
    } else if (m_bMultiElementPick && key == static_cast<UINT>(VK_RETURN)) {
        m_pump->EndNormaly();
    }
    return false;
}

void VycPickTool::OnInitializedDocument()
{
    m_selectedElements.clear();
    m_highlightedElement.m_shape.reset();
}

void VycPickTool::SetSelectedElements(const std::vector<VyvSelectionInfo>& elements)
{
    m_selectedElements = elements;
    // Restores the order and uniqueness that picks maintain, because later picks merge into this
    // list.
    SortUnique(m_selectedElements);
    m_highlightedElement.m_shape.reset();
}

void VycPickTool::ClearSelectedElements()
{
    m_highlightedElement.Reset();
    m_selectedElements.clear();
}

std::wstring VycPickTool::GetGuideMessage() const { return m_guideMessage; }

// Blocks until the pick ends and returns true for a normal end. The click and key handlers run
// inside DoModal and end it through m_pump.
bool VycPickTool::DoModalPick(std::shared_ptr<VywModalMessagePump> pump)
{
    VyvView* view = GetView();
    VyvModelDrawer* drawer = view->GetModelDrawer();
    // Checked before anything is changed, so this exception leaves the tool and the view as they
    // were.
    if (!drawer)
        throw std::logic_error("VycPickTool::DoModalPick: the view has no model drawer (not updated yet)");
    const bool showVertex = drawer->IsShowVertex();
    const bool vertices = m_pickFilter && m_pickFilter->m_bVertex;
    if (vertices)
        drawer->SetShowVertex(true);
    // Puts the vertex display back if the begin hook or the message loop throws. After a normal
    // return it is switched off and the setting restored by hand, so that OnEndModalPick already
    // runs with the original display.
    struct RestoreShowVertex
    {
        VyvModelDrawer* drawer;
        bool active;
        bool value;
        ~RestoreShowVertex()
        {
            if (active)
                drawer->SetShowVertex(value);
        }
    } restore{drawer, vertices, showVertex};

    view->InvalidateRect(nullptr, TRUE);
    // The pump stays in m_pump after the pick, which keeps its end status readable.
    m_pump = pump ? std::move(pump) : std::make_shared<VywModalMessagePump>();
    BeginSyncModalPick(m_pump);
    m_pump->DoModal();
    restore.active = false;
    if (vertices)
        drawer->SetShowVertex(showVertex);

    const VywModalMessagePump::MESSAGE_PUMP_END_STATUS status = m_pump->GetEndStatus();
    OnEndModalPick(status);
    view->InvalidateRect(nullptr, TRUE);
    return status == VywModalMessagePump::MESSAGE_PUMP_END_NORMAL;
}

// Together with EndSyncModalPick this brackets a pick whose message loop the caller runs. Unlike
// DoModalPick, it neither starts the loop nor switches the vertex display. The pump is stored
// before the hook runs, so the hook can already cancel the pick.
void VycPickTool::BeginSyncModalPick(std::shared_ptr<VywModalMessagePump> pump)
{
    m_nKeyByCancel = 0;
    m_pump = std::move(pump);
    OnBeginModalPick();
}

bool VycPickTool::EndSyncModalPick()
{
    // The end status comes from the pump, so ending without one is a logic error.
    if (!m_pump)
        throw std::logic_error("VycPickTool::EndSyncModalPick: no pick was begun with a pump");
    const VywModalMessagePump::MESSAGE_PUMP_END_STATUS status = m_pump->GetEndStatus();
    OnEndModalPick(status);
    GetView()->InvalidateRect(nullptr, TRUE);
    return status == VywModalMessagePump::MESSAGE_PUMP_END_NORMAL;
}

void VycPickTool::PickCancel()
{
    if (m_pump)
        m_pump->EndByCancel();
}

bool VycPickTool::IsRunning() const { return m_pump && m_pump->IsRunning(); }

void VycPickTool::OnVerifySelectedEelments(const CRect&, std::vector<VyvSelectionInfo>&) {}
void VycPickTool::OnVerifySelectedEelments_afterCountAdjusted(const CRect&, std::vector<VyvSelectionInfo>&) {}
void VycPickTool::OnBeginModalPick() {}
void VycPickTool::OnEndModalPick(VywModalMessagePump::MESSAGE_PUMP_END_STATUS) {}

} // namespace Vy
