/*
 * Gives each model notice an empty default body, so a listener overrides just those it needs.
 */
#include "core/model/VymModelEventListener.h"

namespace Vy {

void VymModelEventListener::OnCreateModelObject(VymModelObject*)
{
}

void VymModelEventListener::OnDeleteModelObject(VymModelObject*)
{
}

void VymModelEventListener::OnDeleteModelRemainModelObject(VymModelObject*)
{
}

} // namespace Vy
