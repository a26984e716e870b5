#pragma once
// The typed walk over a model's object tree that the B-rep operations share,
// and the gathering of every object of a model.
//
// TraverseModelTree(object, visitor) is a depth-first, pre-order descent over
// the concrete model classes. For each object it calls visitor.Pre(object)
// (the object as intrusive_ptr of its static class in the walk); true walks
// the object's children, false skips them. Then it calls visitor.Post(object)
// whatever Pre answered. Children, in order:
//   model     the root instance (as instance), then each user object (leaf)
//   instance  the child assembly when there is one, else the child body
//   assembly  each child instance
//   body      each shape: a face as face, else a mesh as mesh, else a leaf
//             (static class VymShape); then each proxy mesh in key order
//   face      the surface, then each loop
//   surface   the material (leaf); the texture is not walked
//   mesh      the material, then the texture (leaves)
//   loop      each co-edge
//   co-edge   the UV curve (leaf), then the edge
//   edge      the 3-D curve, then vertex 0 and vertex 1 (leaves)
// Missing links are passed over. Back links are never followed, and nothing
// is remembered: an object reached along several paths is visited (with its
// children) every time. Every visited object is held by the walk's reference
// for the visit.
//
// A visitor derives from ModelTreeVisitor, which answers true and does
// nothing for every class, and adds overloads for the classes it cares about
// (with `using ModelTreeVisitor::Pre;` so that the rest still resolve).
//
// Caller's thread; the model must not change elsewhere during a walk. A null
// start object is not walked (the visitor is not called).

#include <set>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymCurve.h"
#include "core/model/VymEdge.h"
#include "core/model/VymFace.h"
#include "core/model/VymInstance.h"
#include "core/model/VymLoop.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymSurface.h"
#include "core/model/VymTEdge.h"
#include "core/model/VymTexture.h"
#include "core/model/VymUVCurve.h"
#include "core/model/VymUserObject.h"
#include "core/model/VymVertex.h"

namespace Vy {

// Base of the walk's visitors: every class is walked into and nothing is
// done.
struct ModelTreeVisitor
{
    template <class T>
    bool Pre(const boost::intrusive_ptr<T>&)
    {
        return true;
    }
    template <class T>
    void Post(const boost::intrusive_ptr<T>&)
    {
    }
};

// Gathers every object that the walk reaches as T, in walk order (an object
// reached along several paths once per path), and walks on.
template <class T>
struct ModelTreeCollector : ModelTreeVisitor
{
    using ModelTreeVisitor::Pre;
    std::vector<boost::intrusive_ptr<T>> objects;

    bool Pre(const boost::intrusive_ptr<T>& object)
    {
        objects.push_back(object);
        return true;
    }
};

namespace ModelTreeDetail {

template <class T, class Visitor>
void Leaf(const boost::intrusive_ptr<T>& object, Visitor& visitor)
{
    if (!object)
        return;
    visitor.Pre(object);
    visitor.Post(object);
}

} // namespace ModelTreeDetail

template <class Visitor>
void TraverseModelTree(boost::intrusive_ptr<VymEdge> edge, Visitor& visitor)
{
    if (!edge)
        return;
    if (visitor.Pre(edge))
    {
        ModelTreeDetail::Leaf(edge->GetCurve(), visitor);
        ModelTreeDetail::Leaf(edge->GetVertex(0), visitor);
        ModelTreeDetail::Leaf(edge->GetVertex(1), visitor);
    }
    visitor.Post(edge);
}

template <class Visitor>
void TraverseModelTree(boost::intrusive_ptr<VymTEdge> tedge, Visitor& visitor)
{
    if (!tedge)
        return;
    if (visitor.Pre(tedge))
    {
        ModelTreeDetail::Leaf(tedge->GetUVCurve(), visitor);
        TraverseModelTree(tedge->GetEdge(), visitor);
    }
    visitor.Post(tedge);
}

template <class Visitor>
void TraverseModelTree(boost::intrusive_ptr<VymLoop> loop, Visitor& visitor)
{
    if (!loop)
        return;
    if (visitor.Pre(loop))
    {
        for (const boost::intrusive_ptr<VymTEdge>& tedge : loop->GetTEdges())
            TraverseModelTree(tedge, visitor);
    }
    visitor.Post(loop);
}

template <class Visitor>
void TraverseModelTree(boost::intrusive_ptr<VymSurface> surface, Visitor& visitor)
{
    if (!surface)
        return;
    if (visitor.Pre(surface))
        ModelTreeDetail::Leaf(surface->GetMaterial(), visitor);
    visitor.Post(surface);
}

template <class Visitor>
void TraverseModelTree(boost::intrusive_ptr<VymMesh> mesh, Visitor& visitor)
{
    if (!mesh)
        return;
    if (visitor.Pre(mesh))
    {
        ModelTreeDetail::Leaf(mesh->GetMaterial(), visitor);
        ModelTreeDetail::Leaf(mesh->GetTexture(), visitor);
    }
    visitor.Post(mesh);
}

template <class Visitor>
void TraverseModelTree(boost::intrusive_ptr<VymFace> face, Visitor& visitor)
{
    if (!face)
        return;
    if (visitor.Pre(face))
    {
        TraverseModelTree(face->GetSurface(), visitor);
        for (const boost::intrusive_ptr<VymLoop>& loop : face->GetLoops())
            TraverseModelTree(loop, visitor);
    }
    visitor.Post(face);
}

template <class Visitor>
void TraverseModelTree(boost::intrusive_ptr<VymBody> body, Visitor& visitor)
{
    if (!body)
        return;
    if (visitor.Pre(body))
    {
        for (const boost::intrusive_ptr<VymShape>& shape : body->GetShapes())
        {
            VymModelObject* object = shape.get();
            if (VymFace* face = RuntimeClassDownCast<VymFace>(object))
                TraverseModelTree(boost::intrusive_ptr<VymFace>(face), visitor);
            else if (VymMesh* mesh = RuntimeClassDownCast<VymMesh>(object))
                TraverseModelTree(boost::intrusive_ptr<VymMesh>(mesh), visitor);
            else
                ModelTreeDetail::Leaf(shape, visitor);
        }
        for (const auto& entry : body->GetProxyMeshes())
            TraverseModelTree(entry.second, visitor);
    }
    visitor.Post(body);
}

template <class Visitor>
void TraverseModelTree(boost::intrusive_ptr<VymInstance> instance, Visitor& visitor);

template <class Visitor>
void TraverseModelTree(boost::intrusive_ptr<VymAssembly> assembly, Visitor& visitor)
{
    if (!assembly)
        return;
    if (visitor.Pre(assembly))
    {
        for (const boost::intrusive_ptr<VymInstance>& instance : assembly->GetChildInstances())
            TraverseModelTree(instance, visitor);
    }
    visitor.Post(assembly);
}

template <class Visitor>
void TraverseModelTree(boost::intrusive_ptr<VymInstance> instance, Visitor& visitor)
{
    if (!instance)
        return;
    if (visitor.Pre(instance))
    {
        if (boost::intrusive_ptr<VymAssembly> assembly = instance->GetChildAssembly())
            TraverseModelTree(assembly, visitor);
        else
            TraverseModelTree(instance->GetChildBody(), visitor);
    }
    visitor.Post(instance);
}

template <class Visitor>
void TraverseModelTree(boost::intrusive_ptr<VymModel> model, Visitor& visitor)
{
    if (!model)
        return;
    if (visitor.Pre(model))
    {
        TraverseModelTree(model->GetRootInstance(), visitor);
        for (const boost::intrusive_ptr<VymUserObject>& object : model->GetUserObjects())
            ModelTreeDetail::Leaf(object, visitor);
    }
    visitor.Post(model);
}

// The leaf form, for every class the walk does not descend into.
template <class T, class Visitor>
void TraverseModelTree(boost::intrusive_ptr<T> object, Visitor& visitor)
{
    ModelTreeDetail::Leaf(object, visitor);
}

// Adds every object of the model's tree (the model included) to `objects`,
// each once; what the set held stays. A null model adds nothing.
void GetAllDescendant(boost::intrusive_ptr<VymModel> model, std::set<boost::intrusive_ptr<VymObject>>& objects);

} // namespace Vy
