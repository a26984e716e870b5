// CancelException: what a long task throws when its progress record asks it
// to stop (the Stop button of the progress dialog, Ctrl-C on the terminal).
// It is the progress dialogs' kind of Vy::StopRequested, as the core's
// tessellation and VRML stops are theirs: a caller that must tell any stop
// from a failure catches Vy::StopRequested, one that waits for this kind
// catches this type. Its text stays "cancel", so code that shows or logs
// exception texts reads as before.
#pragma once

#include "core/base/StopRequested.h"
#include "ui/ProgressStatusBase.h"

namespace VyUI {

class CancelException : public Vy::StopRequested
{
public:
    CancelException() : Vy::StopRequested("cancel") {}
};

// Throws CancelException when `progress` is given and a stop was requested.
inline void ThrowIfStopRequested(const ProgressStatusBase* progress)
{
    if (progress && progress->IsRequestStop())
        throw CancelException();
}

} // namespace VyUI
