#include "app/pointset/DragSymbolTool.h"

#include "core/base/LibraryEntry.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymShape.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CDocument.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Xform.h"
#include "platform/win32/WinUser.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace Vy {

namespace {

constexpr UINT kOpenHandCursor = 157;
constexpr UINT kClosedHandCursor = 158;

// The instance above `instance`: the first parent of its assembly.
const VymInstance* ParentInstance(const VymInstance* instance)
{
    const VymAssembly* assembly = instance->GetParentAssembly();
    if (!assembly || assembly->GetParentInstances().empty())
        return nullptr;
    return assembly->GetParentInstances().front();
}

const VymInstance* FirstParentInstance(const VymBody* body)
{
    return body && !body->GetParentInstances().empty() ? body->GetParentInstances().front() : nullptr;
}

} // namespace

ON_Xform CalcInstanceWorldTransform(const VymInstance* instance)
{
    ON_Xform world = ON_Xform::IdentityTransformation;
    for (const VymInstance* i = instance; i; i = ParentInstance(i))
        if (const auto& transform = i->GetTransform())
            world = *transform * world;
    return world;
}

ON_3dPoint CalcShapeWorldCenter(const VymShape& shape)
{
    ON_BoundingBox box;
    if (!shape.CalcBoundingBox(box))
        throw std::runtime_error("invalid shape");
    return CalcInstanceWorldTransform(FirstParentInstance(shape.GetBodyBelongTo())) * box.Center();
}

namespace {

// The place of a body's shapes through first parents.
DragPlacement ThroughFirstParents(const VymBody* body)
{
    DragPlacement placement;
    placement.instance = const_cast<VymInstance*>(FirstParentInstance(body));
    if (placement.instance)
        placement.above = CalcInstanceWorldTransform(ParentInstance(placement.instance.get()));
    return placement;
}

} // namespace

void ApplyDragTransform(const ON_Xform& step, VymShape& shape)
{
    if (const VymBody* body = shape.GetParentBody())
        ApplyDragTransform(step, shape, ThroughFirstParents(body));
}

ON_Xform DragPlacement::World() const
{
    return instance && instance->GetTransform() ? above * *instance->GetTransform() : above;
}

DragPlacement FindDragPlacement(const VymShape& shape, const std::vector<boost::intrusive_ptr<VymInstance>>& picked)
{
    const VymBody* body = shape.GetParentBody();
    if (!body || body->GetParentInstances().empty())
        return DragPlacement();
    const auto& parents = body->GetParentInstances();
    bool once = parents.size() == 1;
    for (const VymInstance* i = parents.front(); once && i; i = ParentInstance(i))
        once = !i->GetParentAssembly() || i->GetParentAssembly()->GetParentInstances().size() <= 1;
    // The picked place: the deepest picked instance is the one right above
    // the body when it is one of the body's parents (its transform is the
    // shape's own); the others lie above it. An instance above the body
    // with a transform that the path does not end in marks a path of
    // another place (or none): first parents then.
    const bool pickedAbove =
        !picked.empty() && std::find(parents.begin(), parents.end(), picked.back().get()) != parents.end();
    if (once || (!pickedAbove && parents.front()->GetTransform()))
        return ThroughFirstParents(body);
    DragPlacement placement;
    placement.instance = pickedAbove ? picked.back() : const_cast<VymInstance*>(parents.front());
    const size_t above = pickedAbove ? picked.size() - 1 : picked.size();
    for (size_t k = 0; k < above; ++k)
        if (const auto& transform = picked[k]->GetTransform())
            placement.above = placement.above * *transform;
    return placement;
}

ON_3dPoint CalcShapeWorldCenter(const VymShape& shape, const DragPlacement& placement)
{
    ON_BoundingBox box;
    if (!shape.CalcBoundingBox(box))
        throw std::runtime_error("invalid shape");
    return placement.World() * box.Center();
}

void ApplyDragTransform(const ON_Xform& step, VymShape& shape, const DragPlacement& placement)
{
    const VymBody* body = shape.GetParentBody();
    if (!body)
        return;
    // The step is in world space: seen from inside a frame W it is
    // W^-1 step W.
    if (placement.instance && body->GetShapes().size() == 1)
    {
        ON_Xform inverse = placement.above;
        if (!inverse.Invert())
            return;
        placement.instance->SetTransform(inverse * step * placement.World());
        return;
    }
    const ON_Xform world = placement.World();
    ON_Xform inverse = world;
    if (!inverse.Invert())
        return;
    std::set<void*> done;
    shape.Transform(inverse * step * world, done);
}

DragSymbolTool::DragSymbolTool()
{
    SetGuideMessage(L"[左ドラッグ]オブジェクトの移動,\u3000[Esc]終了");
}

DragSymbolTool::~DragSymbolTool() = default;

void DragSymbolTool::OnEndTool()
{
    EndDrag(0, m_lastPoint);
    VycPickTool::OnEndTool();
}

bool DragSymbolTool::OnMouseMove(UINT flags, CPoint point)
{
    UpdateCursor();
    if (!m_dragShape)
        return VycPickTool::OnMouseMove(flags, point);
    // A shape taken out of the model while held is let go. So is a shape
    // whose button went up where the view did not hear it (a camera drag
    // with the right button took the capture away meanwhile): the move
    // comes without the left button.
    if (!m_dragShape->GetParentBody() || !(flags & MK_LBUTTON))
    {
        EndDrag(flags, point);
        return true;
    }
    const bool moved = OnDrag(flags, point, m_dragShape);
    m_lastPoint = point;
    if (moved)
        if (VyvView* view = GetView())
        {
            // A moved shape is an edit of the document.
            if (CDocument* document = view->GetDocument())
                document->SetModifiedFlag(TRUE);
            view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        }
    return true;
}

bool DragSymbolTool::OnLButtonDown(UINT flags, CPoint point)
{
    if (!m_highlightedElement.m_shape || !m_highlightedElement.m_shape->GetParentBody())
        return true;
    m_dragShape = m_highlightedElement.m_shape;
    m_lastPoint = point;
    if (VyvView* view = GetView())
        view->SetCapture();
    UpdateCursor();
    OnBeginDrag(flags, point, m_dragShape);
    return true;
}

bool DragSymbolTool::OnLButtonUp(UINT flags, CPoint point)
{
    EndDrag(flags, point);
    return true;
}

void DragSymbolTool::EndDrag(UINT flags, CPoint point)
{
    if (!m_dragShape)
        return;
    const boost::intrusive_ptr<VymShape> shape = std::move(m_dragShape);
    m_dragShape = nullptr;
    OnEndDrag(flags, point, shape);
    ::ReleaseCapture();
    UpdateCursor();
}

bool DragSymbolTool::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    UpdateCursor();
    return VycPickTool::OnKeyDown(key, repeat, flags);
}

bool DragSymbolTool::OnKeyUp(UINT, UINT, UINT)
{
    UpdateCursor();
    return false;
}

bool DragSymbolTool::OnSetCursor(CWnd*, UINT, UINT)
{
    UpdateCursor();
    return false;
}

std::wstring DragSymbolTool::OnCreateHighlightedElementText(const VyvSelectionInfo& element)
{
    return m_dragShape ? std::wstring() : VycPickTool::OnCreateHighlightedElementText(element);
}

bool DragSymbolTool::OnIsNeedInvalidateHighlited() const
{
    return m_dragShape ? false : VycPickTool::OnIsNeedInvalidateHighlited();
}

void DragSymbolTool::UpdateCursor()
{
    if (m_dragShape)
        ::SetCursor(::LoadCursor(GetVyrenneCoreInstanceHandle(), kClosedHandCursor));
    else if (m_highlightedElement.m_shape)
        ::SetCursor(::LoadCursor(GetVyrenneCoreInstanceHandle(), kOpenHandCursor));
    else
        ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
}

void DragSymbolTool::OnBeginDrag(UINT, CPoint, boost::intrusive_ptr<VymShape>)
{
}

void DragSymbolTool::OnEndDrag(UINT, CPoint, boost::intrusive_ptr<VymShape>)
{
}

} // namespace Vy
