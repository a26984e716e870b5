#pragma once
// StopRequested: what long work of the core throws when whoever watches it (an
// observer, a progress record) asks it to stop. It is not a failure: callers
// that must tell a stop from an error catch this type (or the kind the work
// documents, each derived from it). The text names the work that stopped.

#include <stdexcept>
#include <string>

namespace Vy {

class StopRequested : public std::runtime_error
{
public:
    explicit StopRequested(const std::string& what) : std::runtime_error(what) {}
};

} // namespace Vy
