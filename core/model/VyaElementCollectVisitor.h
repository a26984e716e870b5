#pragma once
// Model walks that gather every object of one kind.
//
// VyaElementCollectVisitor<T>, run with VymObject::Traverse, appends every
// visited object whose run-time class is T's or derives from it (so with
// T = VymIVoxel raster images and octree volumes both count), in visiting
// order, and always walks on into the children.
// VyaVisibleElementCollectVisitor<T> skips, with everything below it, an
// instance or a shape that is hidden: a hidden instance hides its whole tree.
// A visitor belongs to one walk on one thread at a time.

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "core/model/VyaVisitor.h"
#include "core/model/VymInstance.h"
#include "core/model/VymObject.h"
#include "core/model/VymShape.h"

namespace Vy {

template <class T>
class VyaElementCollectVisitor : public VyaVisitor
{
public:
    VyaElementCollectVisitor() = default;
    virtual ~VyaElementCollectVisitor() = default;

    bool Visit(boost::intrusive_ptr<VymObject> object) override
    {
        if (object && object->IsKindOf(T::GetThisClass()))
            m_elements.push_back(static_cast<T*>(object.get()));
        return true;
    }
    void PostVisit(boost::intrusive_ptr<VymObject>) override {}

    const std::vector<boost::intrusive_ptr<T>>& GetElements() const { return m_elements; }
    std::vector<boost::intrusive_ptr<T>>& GetElements() { return m_elements; }

private:
    std::vector<boost::intrusive_ptr<T>> m_elements;
};

template <class T>
class VyaVisibleElementCollectVisitor : public VyaElementCollectVisitor<T>
{
public:
    bool Visit(boost::intrusive_ptr<VymObject> object) override
    {
        if (object && object->IsKindOf(RUNTIME_CLASS(VymInstance)) && !static_cast<const VymInstance*>(object.get())->IsVisible())
            return false;
        if (object && object->IsKindOf(RUNTIME_CLASS(VymShape)) && !static_cast<const VymShape*>(object.get())->IsVisible())
            return false;
        return VyaElementCollectVisitor<T>::Visit(std::move(object));
    }
};

} // namespace Vy
