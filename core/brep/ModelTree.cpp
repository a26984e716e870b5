/*
 * Gathers a model's objects by running the shared tree walk with a visitor that inserts whatever
 * it meets into the caller's set.
 */
#include "core/brep/ModelTree.h"

namespace Vy {

namespace {

// Puts every object it is given into the set.
struct InsertEveryObject : ModelTreeVisitor
{
    std::set<boost::intrusive_ptr<VymObject>>& objects;

    explicit InsertEveryObject(std::set<boost::intrusive_ptr<VymObject>>& target) : objects(target) {}

    template <class T>
    bool Pre(const boost::intrusive_ptr<T>& object)
    {
        // Objects met again insert nothing new, since the set compares them as base-class
        // pointers.
        objects.insert(boost::intrusive_ptr<VymObject>(object.get()));
        return true;
    }
};

} // namespace

void GetAllDescendant(boost::intrusive_ptr<VymModel> model, std::set<boost::intrusive_ptr<VymObject>>& objects)
{
    InsertEveryObject visitor(objects);
    TraverseModelTree(model, visitor);
}

} // namespace Vy
