#pragma once
// VymModelEventListener: what a model tells the parties that watch it (the
// renderer's model drawer, for one).
//
// Every notice has a default that does nothing. Notices come on the thread
// that creates, reads, stores or destroys the objects. A listener is owned by
// the model through std::shared_ptr (which destroys the concrete object), so
// it is never deleted through this base; its destructor is protected.

namespace Vy {

class VymModelObject;

class VymModelEventListener
{
public:
    // An object was created in the model, read into it, or written from it.
    virtual void OnCreateModelObject(VymModelObject* object);
    // An object of the model is being destroyed; it is still whole.
    virtual void OnDeleteModelObject(VymModelObject* object);
    // The model is being destroyed and this object of it lives on.
    virtual void OnDeleteModelRemainModelObject(VymModelObject* object);

protected:
    VymModelEventListener() = default;
    VymModelEventListener(const VymModelEventListener&) = default;
    VymModelEventListener& operator=(const VymModelEventListener&) = default;
    ~VymModelEventListener() = default;
};

} // namespace Vy
