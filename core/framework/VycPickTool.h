// VycPickTool: the tool that lets the user pick model elements in a view
// with clicks or a rubber band, highlights the element under the cursor,
// keeps and draws the selection, shows a guide text and runs the modal pick.
//
// Picking: a left click is a point pick (the square of 2 x the region size
// around the point; only the front element); with regional pick a dragged
// rubber band of at least the region size in either direction is a region
// pick (everything in it); a band dragged and then taken back (Escape, the
// right button, a quit message) picks nothing and the pick goes on. The
// result replaces the selection, or, with the Control key down or "don't
// clear" on, is combined with it: a region adds, a point toggles. The selection is kept sorted and free of duplicates (the
// order of VyvSelectionInfo; duplicates in a pick count once, the first
// kept). In single mode the modal pick ends with the first pick that leaves
// something selected; in multi mode Enter ends it. Escape, or the
// additional cancel key, cancels it and is reported by GetKeyByCancel.
//
// The highlight follows the mouse (pre-selection highlight) and is dropped
// when the camera has moved since it was taken (any matrix entry differs).
//
// DoModalPick shows B-rep vertices while the filter admits them and puts the
// drawer's setting back on every way out that returns; it returns true only
// when the pick ended normally (status 0). The pump's status: 0 normal,
// 1 cancelled, 2 aborted by the quit message (which the pump posts again).
//
// The tool holds its filter and pump by shared pointer; the view (not owned)
// is given by VyvView::SetCurrentTool. User-interface thread only. The view's
// and the drawer's exceptions pass through.
#pragma once

#include "core/view/VycTool.h"
#include "core/framework/VywModalMessagePump.h"
#include "core/drawer/VyvSelectionInfo.h"
#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Xform.h"

#include <memory>
#include <string>
#include <vector>

namespace Vy {

class VycPickFilter;

class VycPickTool : public VycTool
{
public:
    VycPickTool();
    ~VycPickTool() override;

    void OnDraw(VyvRenderingContext* context) override;
    void OnInitializedDocument() override;
    bool OnMouseMove(UINT flags, CPoint point) override;
    bool OnLButtonDown(UINT flags, CPoint point) override;
    bool OnLButtonUp(UINT flags, CPoint point) override;
    bool OnKeyDown(UINT key, UINT repeat, UINT flags) override;

    // Empties the selection and drops the highlighted element.
    virtual void ClearSelectedElements();
    virtual std::wstring GetGuideMessage() const;
    virtual void OnPreSelectionHighlight(CPoint point);
    virtual std::wstring OnCreateHighlightedElementText(const VyvSelectionInfo& element);
    virtual void OnDrawSelectedElement(const VyvSelectionInfo& element, const ON_Color& color,
                                       VyvRenderingContext* context);
    virtual void OnDrawHighlightedElement(const VyvSelectionInfo& element, const ON_Color& color,
                                          VyvRenderingContext* context);
    virtual void OnDrawHighlightedElementLabel(const VyvSelectionInfo& element, const ON_Color& color,
                                               VyvRenderingContext* context);

    // Runs the pick in the pump (a new one when empty) until it ends.
    bool DoModalPick(std::shared_ptr<VywModalMessagePump> pump);
    // For callers that run the pump themselves: Begin before, End after.
    // EndSyncModalPick needs a preceding BeginSyncModalPick with a pump
    // (std::logic_error otherwise).
    void BeginSyncModalPick(std::shared_ptr<VywModalMessagePump> pump);
    bool EndSyncModalPick();
    void PickCancel();
    bool IsRunning() const;

    // Copies, sorts and removes duplicates; drops the highlighted element.
    void SetSelectedElements(const std::vector<VyvSelectionInfo>& elements);
    const std::vector<VyvSelectionInfo>& GetSelectedElements() const { return m_selectedElements; }
    void SetPickFilter(std::shared_ptr<VycPickFilter> filter) { m_pickFilter = std::move(filter); }
    std::shared_ptr<VycPickFilter> GetPickFilter() const { return m_pickFilter; }
    void SetPickRegionSize(int size) { m_nPickRegionSize = size; }
    int GetPickRegionSize() const { return m_nPickRegionSize; }
    void SetGuideMessage(const std::wstring& message) { m_guideMessage = message; }
    void SetSelectedColor(const ON_Color& color) { m_selectedColor = color; }
    const ON_Color& GetSelectedColor() const { return m_selectedColor; }
    void SetHighlightedColor(const ON_Color& color) { m_highlightedColor = color; }
    const ON_Color& GetHighlightedColor() const { return m_highlightedColor; }
    void EnabledRegionalPick(bool enable) { m_bRegionalPick = enable; }
    void EnabledMultiElementPick(bool enable) { m_bMultiElementPick = enable; }
    void EnabledPreSelectionHighlight(bool enable) { m_bPreSelectionHighlight = enable; }
    void DontClearSelectedElementsWhenPick(bool dontClear) { m_bDontClearSelectedElements = dontClear; }
    void SetUseGLSelect(bool point, bool region)
    {
        m_bUseGLSelectForPoint = point;
        m_bUseGLSelectForRegion = region;
    }
    void SetAdditionalCancelKey(UINT key) { m_nAdditionalCancelKey = key; }
    UINT GetKeyByCancel() const { return m_nKeyByCancel; }

protected:
    // Filter hooks on the raw pick result and on the new selection.
    virtual void OnVerifySelectedEelments(const CRect& rect, std::vector<VyvSelectionInfo>& elements);
    virtual void OnVerifySelectedEelments_afterCountAdjusted(const CRect& rect,
                                                             std::vector<VyvSelectionInfo>& elements);
    // Whether the camera moved since the highlight was taken.
    virtual bool OnIsNeedInvalidateHighlited() const;
    virtual void OnBeginModalPick();
    virtual void OnEndModalPick(VywModalMessagePump::MESSAGE_PUMP_END_STATUS status);
    // Single mode and something selected.
    virtual bool IsSelectedElementsCompletely();

    // One pick at the point (see above); always true.
    bool Pick_impl(UINT flags, CPoint point, bool& regionPick, bool& controlDown, bool allDepths);

    bool m_bUseGLSelectForPoint = false;
    bool m_bUseGLSelectForRegion = false;
    bool m_bRegionalPick = false;
    bool m_bMultiElementPick = false;
    bool m_bPreSelectionHighlight = true;
    std::shared_ptr<VycPickFilter> m_pickFilter;
    int32_t m_nPickRegionSize = 2;
    ON_Color m_selectedColor;
    ON_Color m_highlightedColor;
    VyvSelectionInfo m_highlightedElement;
    std::vector<VyvSelectionInfo> m_selectedElements;
    std::shared_ptr<VywModalMessagePump> m_pump;
    std::wstring m_guideMessage;
    ON_Xform m_highlightModelView;
    ON_Xform m_highlightProjection;
    UINT m_nAdditionalCancelKey = 0;
    UINT m_nKeyByCancel = 0;
    bool m_bDontClearSelectedElements = false;
    CPoint m_lastMousePoint{-1, -1};

private:
    CRect PointRect(CPoint point) const;
};

} // namespace Vy
