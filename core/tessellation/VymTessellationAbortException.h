#pragma once
// VymTessellationAbortException: raised by the B-rep tessellator when its
// observer asks it to stop; VymBody::Tessellate lets it pass to its caller.

#include <stdexcept>

namespace Vy {

class VymTessellationAbortException : public std::runtime_error
{
public:
    VymTessellationAbortException() : std::runtime_error("tessellation aborted") {}
};

} // namespace Vy
