// VywCrushMessageDumper: shows the call stack of an uncaught exception in a
// message box (through the user-interface back end) with an OK button.
//
// A fatal signal shows nothing: no user interface can run safely inside a
// signal handler, so the process just ends by the signal. Not copyable; see
// VywCrushDumper for threads.
#pragma once

#include "core/base/VywCrushDumper.h"

namespace Vy {

class VywCrushMessageDumper : public VywCrushDumper
{
public:
    VywCrushMessageDumper() = default;

    void OnDump(const EXCEPTION_POINTERS* pointers) override;
};

} // namespace Vy
