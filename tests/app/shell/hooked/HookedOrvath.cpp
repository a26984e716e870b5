// The program Orvath as its tests build it: `HookedOrvath [--pause-at POINT]
// [--open-result] ARGUMENTS...` runs the program on ARGUMENTS with the hooks
// asked for (TestHooks.h). Without them it is the program itself.
#include "app/shell/ProgramMain.h"
#include "platform/win32/StopSignals.h"
#include "tests/app/shell/hooked/TestHooks.h"

ORVATH_HOLD_STOP_SIGNALS_FROM_THE_START()

int main(int argc, char** argv)
{
    const std::unique_ptr<HealPhaseObserver> hooks = TakeTestHooks(argc, argv);
    return RunOrvathProgram(argc, argv, hooks.get());
}
