/*
 * Answers whether a view's model holds an element of a given type: one template sends a collecting
 * visitor through the model and tests whether it gathered anything, and the two public functions
 * only choose the type.
 */
#include "app/pointset/HasPointSet.h"

#include "core/model/PlaneSymbol.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/view/VyvView.h"

namespace Vy {

namespace {

template <class T>
bool HasElement(const VyvView* view)
{
    if (!view)
        return false;
    const boost::intrusive_ptr<VymModel> model = view->GetModel();
    if (!model)
        return false;
    VyaElementCollectVisitor<T> visitor;
    model->Traverse(visitor);
    return !visitor.GetElements().empty();
}

} // namespace

bool HasPointSet(const VyvView* view)
{
    return HasElement<VymPointSet>(view);
}

bool HasPlaneSymbol(const VyvView* view)
{
    return HasElement<PlaneSymbol>(view);
}

} // namespace Vy
