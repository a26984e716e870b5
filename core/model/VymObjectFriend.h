#pragma once
// VymObjectFriend: the base of the classes that may reach the protected
// hooks of any model object (the member wrappers and the reader that
// finishes a loaded graph).
//
// It holds nothing. NotifyModify raises the owner's change count and runs
// its OnPreModify (exactly VymObject::NotifyModify); FinishDeserialize runs
// the owner's OnFinishDeserialize. Neither accepts a null owner. Objects are
// not deleted through this base, so its destructor is protected.

namespace Vy {

class VymObject;

class VymObjectFriend
{
public:
    virtual void NotifyModify(VymObject* owner);
    virtual void FinishDeserialize(VymObject* owner);

protected:
    VymObjectFriend() = default;
    VymObjectFriend(const VymObjectFriend&) = default;
    VymObjectFriend& operator=(const VymObjectFriend&) = default;
    ~VymObjectFriend() = default;
};

} // namespace Vy
