#pragma once
// VymModelObject: an object that belongs to a model.
//
// The model pointer does not own: it names the model the object was created
// in or read into, and the model clears it when it dies first. A model object
// is the unit of registration, notification and deep copy:
//  - it is made through its model (VymModel::Create), which registers it and
//    tells the model's listeners; its last release tells the model again
//    (unless it is still being read: then it only leaves the registry, once
//    the model itself has been read, so that no registry keeps its address);
//  - every change notice also raises the model's change count;
//  - Duplicate makes a deep copy in a target model, keeping parts that are
//    shared in the source shared in the copy through one VyuDuplicateMap.
//    A copy that fails is released and reported as null; the map records
//    only successful copies, so a later request tries again.
//
// Record: the VymObject record, then the model as an object reference; the
// reader then registers the object in its model (when the record names one).
// Writing announces each written object to its model's listeners again.

#include <utility>

#include "core/model/VymObject.h"

namespace Vy {

class VyuDuplicateMap;

class VymModelObject : public VymObject
{
    DECLARE_DYNAMIC(VymModelObject)

public:
    ~VymModelObject() override;

    VymModel* GetModel() const { return m_pModel; }

    // The copy recorded in `map` for this object, or a new one made by
    // OnDuplicate in `target` (this object's own model when null) and recorded.
    boost::intrusive_ptr<VymModelObject> Duplicate(VyuDuplicateMap& map,
                                                   boost::intrusive_ptr<VymModel> target) const;
    // The same with a map of its own.
    boost::intrusive_ptr<VymModelObject> Duplicate(boost::intrusive_ptr<VymModel> target) const;

    // Copies this class's members into `target`; a model object has none.
    bool DeepCopy(boost::intrusive_ptr<VymModelObject> target, VyuDuplicateMap& map) const;

protected:
    VymModelObject();

    void Serialize(CArchive& ar) override;
    void OnPreModify() override;
    void OnDeleteObject() override;

    // Makes the copy: CreateForDuplicate, then the class's DeepCopy; null
    // when DeepCopy fails.
    virtual boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap& map,
                                                             boost::intrusive_ptr<VymModel> target) const = 0;

    // A new, default-constructed object of this object's run-time class,
    // created and announced in `target` (this object's own model when null).
    // Null when there is no model to create it in or the class cannot be
    // created by name.
    boost::intrusive_ptr<VymModelObject> CreateForDuplicate(boost::intrusive_ptr<VymModel> target) const;

    // The usual OnDuplicate: an empty copy filled by Class::DeepCopy.
    template <class Class>
    boost::intrusive_ptr<VymModelObject> DuplicateThrough(VyuDuplicateMap& map,
                                                          boost::intrusive_ptr<VymModel> target) const
    {
        boost::intrusive_ptr<VymModelObject> copy = CreateForDuplicate(std::move(target));
        if (!copy)
            return copy;
        boost::intrusive_ptr<Class> typed(static_cast<Class*>(copy.get()));
        if (!static_cast<const Class*>(this)->Class::DeepCopy(typed, map))
            return nullptr;
        return copy;
    }

private:
    friend class VymModel;
    void SetModel(VymModel* model) { m_pModel = model; }

    VymModel* m_pModel = nullptr;
};

} // namespace Vy
