#include "core/model/EraseShapeAndEmptyParents.h"

#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "core/model/VymShape.h"

namespace Vy {

void EraseShapeAndEmptyParents(boost::intrusive_ptr<VymShape> shape)
{
    if (!shape)
        return;
    const boost::intrusive_ptr<VymBody> body(shape->GetParentBody());
    if (!body)
        return;
    body->EraseShape(shape);
    if (body->GetShapes().empty())
        EraseEmptyBody(body);
}

void EraseEmptyBody(boost::intrusive_ptr<VymBody> body)
{
    while (!body->GetParentInstances().empty())
    {
        const boost::intrusive_ptr<VymInstance> instance(body->GetParentInstances().front());
        instance->EraseChild();
        EraseInstanceFromParent(instance);
    }
    // The body is out of the tree now, but whoever still holds it (a list of
    // the model's bodies, a tool) keeps it alive: the model must stop naming
    // it as its work body, or shapes meant for the work body would land out
    // of the tree and a saved model would carry the lost body along.
    if (VymModel* model = body->GetModel(); model && model->GetWorkBody() == body.get())
        model->SetWorkBody(nullptr);
}

void EraseEmptyAssembly(boost::intrusive_ptr<VymAssembly> assembly)
{
    while (!assembly->GetParentInstances().empty())
    {
        const boost::intrusive_ptr<VymInstance> instance(assembly->GetParentInstances().front());
        instance->EraseChild();
        EraseInstanceFromParent(instance);
    }
}

void EraseInstanceFromParent(boost::intrusive_ptr<VymInstance> instance)
{
    const boost::intrusive_ptr<VymAssembly> parent(instance->GetParentAssembly());
    if (!parent)
        return;
    parent->EraseChildInstance(instance);
    if (parent->GetChildInstances().empty())
        EraseEmptyAssembly(parent);
}

boost::intrusive_ptr<VymAssembly> GetOrCreateRootAssembly(VymModel& model)
{
    const boost::intrusive_ptr<VymInstance> root = model.GetRootInstance();
    if (!root)
        return nullptr;
    if (boost::intrusive_ptr<VymAssembly> assembly = root->GetChildAssembly())
        return assembly;
    const boost::intrusive_ptr<VymBody> body = root->GetChildBody();
    auto assembly = model.Create<VymAssembly>();
    root->SetChildAssembly(assembly);
    if (body)
    {
        auto holder = model.Create<VymInstance>();
        holder->SetChildBody(body);
        assembly->AddChildInstance(holder, false);
    }
    return assembly;
}

VymBody* GetOrCreateWorkBody(VymModel& model)
{
    if (VymBody* work = model.GetWorkBody())
        return work;
    const boost::intrusive_ptr<VymAssembly> assembly = GetOrCreateRootAssembly(model);
    if (!assembly)
        return nullptr;
    model.SetWorkBody(model.AddWorkBodyInstance(*assembly).get());
    return model.GetWorkBody();
}

} // namespace Vy
