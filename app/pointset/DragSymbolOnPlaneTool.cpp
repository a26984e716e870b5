/*
 * Turns mouse moves into world-space steps that slide a shape along a plane or turn it about the
 * plane's normal. OnBeginDrag notes where the shape was grabbed and, for a point set that no
 * instance can move alone, its starting coordinates. OnDrag builds a step from the last and the
 * present cursor point and applies it; OnEndDrag drops both notes. DragSymbolTool moves the last
 * cursor point on even when OnDrag refuses a step, so a refused step is not made up later.
 */
#include "app/pointset/DragSymbolOnPlaneTool.h"

#include "core/model/PlaneSymbol.h"
#include "app/pointset/ViewRays.h"
#include "core/model/CreateModelObject.h"
#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymBody.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/view/VyvView.h"
#include "platform/opennurbs/ON_Xform.h"
#include "platform/win32/WinUser.h"

#include <cmath>
#include <vector>

namespace Vy {

DragSymbolOnPlaneTool::DragSymbolOnPlaneTool(const VyuLimitPlane& plane) : m_limitPlane(plane)
{
    SetGuideMessage(L"[左ドラッグ]回転移動, [+Shift]平行移動,\u3000[Esc]終了");
}

DragSymbolOnPlaneTool::~DragSymbolOnPlaneTool() = default;

void DragSymbolOnPlaneTool::OnBeginTool()
{
    DragSymbolTool::OnBeginTool();
    VyvView* view = GetView();
    if (!view || !view->GetSymbolModel())
        return;
    // For display only: dragging reads m_limitPlane, so without a symbol model the plane is just
    // not shown.
    auto symbol = CreateModelObject<PlaneSymbol>(view->GetSymbolModel().get());
    symbol->SetPlane(m_limitPlane);
    m_selectedElements.emplace_back(VyvSelectionInfo::InstancePath{}, symbol);
}

void DragSymbolOnPlaneTool::OnBeginDrag(UINT flags, CPoint point, boost::intrusive_ptr<VymShape> shape)
{
    DragSymbolTool::OnBeginDrag(flags, point, shape);
    m_start.reset();
    m_placement.reset();
    if (!shape)
        return;
    m_placement = FindDragPlacement(*shape, m_highlightedElement.m_instancePath);
    const auto* set = RuntimeClassDownCast<VymPointSet>(shape.get());
    const VymBody* body = shape->GetParentBody();
    // A body with one shape and an instance moves by the instance's transform, so its coordinates
    // need no copy.
    if (!set || !body || (body->GetShapes().size() == 1 && m_placement->instance))
        return;
    m_start = CoordinatesAtStart{set->GetPoints(), set->GetNormals(), CalcShapeWorldCenter(*set, *m_placement),
                                 ON_Xform::IdentityTransformation};
}

void DragSymbolOnPlaneTool::OnEndDrag(UINT flags, CPoint point, boost::intrusive_ptr<VymShape> shape)
{
    m_start.reset();
    m_placement.reset();
    DragSymbolTool::OnEndDrag(flags, point, shape);
}

bool DragSymbolOnPlaneTool::OnDrag(UINT, CPoint point, boost::intrusive_ptr<VymShape> shape)
{
    VyvView* view = GetView();
    std::vector<ON_3dPoint> hits;
    if (!view || !shape || !CalcViewPlanePoints(*view, {m_lastPoint, point}, m_limitPlane, hits) || hits.size() != 2)
        return false;
    const ON_3dPoint p0 = hits[0];
    const ON_3dPoint p1 = hits[1];

    ON_Xform step;
    // Negative means the key is down. It is read on each move, so the user can change between
    // turning and sliding within one drag.
    if (::GetKeyState(VK_SHIFT) < 0)
    {
        step.Translation(p1 - p0);
        const double halfWidth = m_limitPlane.Width() / 2.0;
        const double halfHeight = m_limitPlane.Height() / 2.0;
        if (halfWidth != 0.0 && halfHeight != 0.0)
        {
            // The centre may end outside the rectangle only by not moving
            // further out along each axis on which it does.
            const ON_3dPoint c = CurrentCentre(*shape);
            double s0 = 0.0, q0 = 0.0, s1 = 0.0, q1 = 0.0;
            m_limitPlane.ClosestPointTo(c, &s0, &q0);
            m_limitPlane.ClosestPointTo(c + (p1 - p0), &s1, &q1);
            // With a half width of 5, going from s = 4 to 5.5 is refused whole, not cut short at
            // 5; from 6 to 5.5 passes, as it leads back.
            if ((s1 < -halfWidth && s0 > s1) || (s1 > halfWidth && s1 > s0) || (q1 < -halfHeight && q0 > q1) ||
                (q1 > halfHeight && q1 > q0))
                return false;
        }
    }
    else
    {
        // A turn about the shape's centre on the plane, by the signed angle
        // the cursor's plane point swept; none while either point sits on the
        // centre (no direction to turn from or to).
        const ON_3dPoint a = m_limitPlane.ClosestPointTo(CurrentCentre(*shape));
        const ON_3dVector v0 = p0 - a;
        const ON_3dVector v1 = p1 - a;
        const double tiny = 1e-12 * (1.0 + std::fabs(a.x) + std::fabs(a.y) + std::fabs(a.z));
        if (v0.Length() <= tiny || v1.Length() <= tiny)
            return false;
        const ON_3dVector& n = m_limitPlane.zaxis;
        // The signed angle runs from -pi to pi: v0 = (1, 0, 0), v1 = (0, 1, 0) and n = (0, 0, 1)
        // give atan2(1, 0), a quarter turn. The axis along n through a also passes through the
        // shape's centre, which therefore stays put.
        const double angle = std::atan2(ON_CrossProduct(v0, v1) * n, v0 * v1);
        step.Rotation(angle, n, a);
    }
    auto* set = RuntimeClassDownCast<VymPointSet>(shape.get());
    // Points another edit added or took away meanwhile are not to be undone.
    if (m_start && (!set || set->GetPoints().size() != m_start->points.size()))
        m_start.reset();
    if (!m_start)
    {
        ApplyDragTransform(step, *shape, Placement(*shape));
        return true;
    }
    m_start->steps = step * m_start->steps;
    // The start coordinates go back first because steps holds the whole drag. With slides of 1 and
    // 2 along x, 10 becomes 11, then 13; without the reset the second move would give 11 + 3 = 14.
    set->SetPoints(m_start->points);
    set->SetNormals(m_start->normals);
    ApplyDragTransform(m_start->steps, *set, Placement(*set));
    return true;
}

DragPlacement DragSymbolOnPlaneTool::Placement(const VymShape& shape) const
{
    return m_placement ? *m_placement : FindDragPlacement(shape, {});
}

ON_3dPoint DragSymbolOnPlaneTool::CurrentCentre(const VymShape& shape) const
{
    // The centre of an axis-aligned box shifts as the points in it turn, so measuring it anew on
    // each move would make the shape wander; the centre from the start is carried along instead.
    return m_start ? m_start->steps * m_start->centre : CalcShapeWorldCenter(shape, Placement(shape));
}

} // namespace Vy
