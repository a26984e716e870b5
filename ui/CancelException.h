// CancelException: what a long task throws when its progress record asks it
// to stop (the Stop button of the progress dialog, Ctrl-C on the terminal).
// Its text stays "cancel", so code that shows or logs exception texts reads as
// before; callers that must tell a stop from a failure catch this type.
#pragma once

#include "ui/ProgressStatusBase.h"

#include <stdexcept>

namespace VyUI {

class CancelException : public std::runtime_error
{
public:
    CancelException()
        : std::runtime_error("cancel")
    {
    }
};

// Throws CancelException when `progress` is given and a stop was requested.
inline void ThrowIfStopRequested(const ProgressStatusBase* progress)
{
    if (progress && progress->IsRequestStop())
        throw CancelException();
}

} // namespace VyUI
