// The program Orvath as its tests build it: `PausableOrvath --pause-at POINT
// ARGUMENTS...` runs the program on ARGUMENTS and holds the healing job at
// POINT (PhasePause.h), where the test sends it a signal. Without --pause-at
// it is the program itself.
#include "app/shell/ProgramMain.h"
#include "tests/app/shell/pausable/PhasePause.h"

#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    std::unique_ptr<HealPhaseObserver> pause;
    if (argc >= 3 && std::strcmp(argv[1], "--pause-at") == 0) {
        pause = MakePhasePause(argv[2]);
        argv[2] = argv[0];   // the program's name, then the rest of the line
        argv += 2;
        argc -= 2;
    }
    return RunOrvathProgram(argc, argv, pause.get());
}
