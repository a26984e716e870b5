// The view's element picking: a pick operation runs through the view's own
// draw hooks, so exactly what the view draws can be picked.
#include "core/view/VyvView.h"

#include "core/drawer/VycPickFilter.h"
#include "core/drawer/VyvPickOperation.h"
#include "core/drawer/VyvSelectionInfo.h"

namespace Vy {

bool VyvView::PickElements(const CRect& rect, VycPickFilter* filter, std::vector<VyvSelectionInfo>& out,
                           bool onlyFront, bool forceGLSelect)
{
    try {
        std::shared_ptr<VyvPickOperation>& slot =
            m_pickOperations[static_cast<std::size_t>((onlyFront ? 1 : 0) + (forceGLSelect ? 2 : 0))];
        if (!slot)
            slot = VyvPickOperation::Create(
                {this, [this] { return GetWindowRenderingContext(); },
                 [this](ON_Xform& modelView, ON_Xform& projection, double& zNear, double& zFar) {
                     return GetProjector(modelView, projection, zNear, zFar);
                 }},
                onlyFront, forceGLSelect);
        VyvPickOperation* op = slot.get();
        VyvRenderingContext* rc = m_pWindowRenderingContext;
        const auto drawHooks = [&] {
            // A rectangle wholly outside the window prepares nothing: skip
            // the drawing.
            if (op->IsPickRectEmpty())
                return;
            if (filter->m_bModel) {
                OnPreDrawModel(rc, op);
                OnDrawModel(rc, op);
                OnPostDrawModel(rc, op);
            }
            if (filter->m_bSymbolModel)
                OnDrawSymbolModel(rc, op);
        };
        bool complete = false;
        do {
            op->BeginPick(rect, filter);
            try {
                drawHooks();
            } catch (...) {
                op->AbortPick();
                throw;
            }
            complete = op->EndPick();
        } while (!complete);
        op->BeginRetrieve();
        try {
            drawHooks();
        } catch (...) {
            op->EndRetrieve(out);
            throw;
        }
        op->EndRetrieve(out);
        return true;
    } catch (...) {
        // A failed pick reports nothing, and the next one starts clean.
        out.clear();
        return false;
    }
}

} // namespace Vy
