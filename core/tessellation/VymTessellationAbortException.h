#pragma once
// VymTessellationAbortException: raised by the B-rep tessellator when its
// observer asks it to stop; VymBody::Tessellate lets it pass to its caller.
// A StopRequested, text "tessellation aborted".

#include "core/base/StopRequested.h"

namespace Vy {

class VymTessellationAbortException : public StopRequested
{
public:
    VymTessellationAbortException() : StopRequested("tessellation aborted") {}
};

} // namespace Vy
