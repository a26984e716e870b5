#pragma once
// DragSymbolTool: a pick tool with which the user grabs the shape under the
// cursor with the left button and moves it while the button is held. It owns
// the grab-and-release protocol, the cursor (open hand over a shape, closed
// hand while dragging) and the redraw; subclasses give the geometric step of
// a drag (OnDrag). Esc ends the modal pick as in every pick tool; ending the
// tool also ends a drag in progress (the capture is released).
//
// A shape that left its body while dragged (a palette edit during the pick)
// ends the drag, and so does a move without the left button (its release
// went unheard). The helpers below move a dragged shape: a shape alone in its
// body moves by its instance's transform, a shape that shares its body moves
// its own coordinates; either way the step is a world-space transform, also
// under transformed instances above it, taken at the place where the shape
// was grabbed when it is shown at several places.
//
// User-interface thread only.

#include <boost/intrusive_ptr.hpp>

#include "core/framework/VycPickTool.h"
#include "platform/opennurbs/ON_Point.h"
#include "platform/opennurbs/ON_Xform.h"

#include <vector>

namespace Vy {

class VymInstance;
class VymShape;

class DragSymbolTool : public VycPickTool
{
public:
    DragSymbolTool();
    ~DragSymbolTool() override;

    void OnEndTool() override;
    bool OnMouseMove(UINT flags, CPoint point) override;
    bool OnLButtonDown(UINT flags, CPoint point) override;
    bool OnLButtonUp(UINT flags, CPoint point) override;
    bool OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    bool OnKeyUp(UINT key, UINT repeat, UINT flags) override;
    bool OnSetCursor(CWnd* window, UINT hitTest, UINT message) override;
    std::wstring OnCreateHighlightedElementText(const VyvSelectionInfo& element) override;

    virtual void UpdateCursor();
    virtual void OnBeginDrag(UINT flags, CPoint point, boost::intrusive_ptr<VymShape> shape);
    virtual void OnEndDrag(UINT flags, CPoint point, boost::intrusive_ptr<VymShape> shape);
    // One step of the drag from m_lastPoint to point; true when the view
    // must be redrawn.
    virtual bool OnDrag(UINT flags, CPoint point, boost::intrusive_ptr<VymShape> shape) = 0;

    bool IsDragging() const { return m_dragShape != nullptr; }

protected:
    bool OnIsNeedInvalidateHighlited() const override;

    // Ends a drag in progress: the capture is released, nothing more moves.
    void EndDrag(UINT flags, CPoint point);

    CPoint m_lastPoint{0, 0};
    boost::intrusive_ptr<VymShape> m_dragShape;
};

// The world transform of an instance: its own transform after those of the
// instances above it (first parents), identity where none is set.
ON_Xform CalcInstanceWorldTransform(const VymInstance* instance);
// The centre of the shape's box in world coordinates; std::runtime_error
// "invalid shape" when the shape has no box.
ON_3dPoint CalcShapeWorldCenter(const VymShape& shape);
// Moves the shape by the world-space transform `step` (see above).
void ApplyDragTransform(const ON_Xform& step, VymShape& shape);

// The place where a dragged shape is shown: the instance right above its body
// (null for a body under none) and the world transform of what lies above
// that instance.
struct DragPlacement
{
    boost::intrusive_ptr<VymInstance> instance;
    ON_Xform above = ON_Xform::IdentityTransformation;

    // The shape's own coordinates to world coordinates at this place.
    ON_Xform World() const;
};
// The place of a shape shown once, through first parents. A shape shown at
// several places (a body or an assembly above it under several instances) is
// taken at the place it was picked: `picked` lists the transformed instances
// from the root down to it, as picking reports them.
DragPlacement FindDragPlacement(const VymShape& shape, const std::vector<boost::intrusive_ptr<VymInstance>>& picked);
// CalcShapeWorldCenter and ApplyDragTransform at that place.
ON_3dPoint CalcShapeWorldCenter(const VymShape& shape, const DragPlacement& placement);
void ApplyDragTransform(const ON_Xform& step, VymShape& shape, const DragPlacement& placement);

} // namespace Vy
