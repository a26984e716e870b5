/*
 * Forwards to VymObject on behalf of derived classes, which do not inherit its friendship.
 */
#include "core/model/VymObjectFriend.h"

#include "core/model/VymObject.h"

namespace Vy {

void VymObjectFriend::NotifyModify(VymObject* owner)
{
    owner->NotifyModify();
}

void VymObjectFriend::FinishDeserialize(VymObject* owner)
{
    owner->OnFinishDeserialize();
}

} // namespace Vy
