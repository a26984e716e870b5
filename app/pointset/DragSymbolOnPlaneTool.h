#pragma once
// DragSymbolOnPlaneTool: the drag tool of the point-set drag command. The
// grabbed shape turns about its centre in the constraint plane, or, with
// Shift held, slides in the plane; a slide may not carry the shape's centre
// further out of the plane's rectangle (a rectangle of width or height 0
// sets no limit). A point set that shares its body is moved from the
// coordinates it had when the drag began. On entry it shows the constraint
// plane as a symbol of the view's symbol model, drawn in the tool's selected
// colour.
//
// User-interface thread only.

#include "app/pointset/DragSymbolTool.h"
#include "core/model/VyuLimitPlane.h"
#include "platform/opennurbs/ON_Point.h"
#include "platform/opennurbs/ON_Xform.h"

#include <optional>
#include <vector>

namespace Vy {

class DragSymbolOnPlaneTool : public DragSymbolTool
{
public:
    explicit DragSymbolOnPlaneTool(const VyuLimitPlane& plane);
    ~DragSymbolOnPlaneTool() override;

    void OnBeginTool() override;
    void OnBeginDrag(UINT flags, CPoint point, boost::intrusive_ptr<VymShape> shape) override;
    void OnEndDrag(UINT flags, CPoint point, boost::intrusive_ptr<VymShape> shape) override;
    bool OnDrag(UINT flags, CPoint point, boost::intrusive_ptr<VymShape> shape) override;

    const VyuLimitPlane& GetLimitPlane() const { return m_limitPlane; }

private:
    // A point set that shares its body moves its own float coordinates:
    // every step places the coordinates it had when the drag began, by all
    // the steps so far, so that rounding does not pile up step by step, and
    // it turns about the centre it had then, carried along by those steps.
    struct CoordinatesAtStart
    {
        std::vector<ON_3fPoint> points;
        std::vector<ON_3fVector> normals;
        ON_3dPoint centre;
        ON_Xform steps;
    };

    // Where the shape is taken (as grabbed, else through first parents).
    DragPlacement Placement(const VymShape& shape) const;
    // The shape's world centre as the steps so far have carried it.
    ON_3dPoint CurrentCentre(const VymShape& shape) const;

    VyuLimitPlane m_limitPlane;
    // Where the dragged shape was grabbed (a shape shown at several places
    // moves as the copy the user holds).
    std::optional<DragPlacement> m_placement;
    std::optional<CoordinatesAtStart> m_start;
};

} // namespace Vy
