// Orvath: heals the mesh of an STL file through a voxel volume.
#include "app/shell/ProgramMain.h"
#include "platform/win32/StopSignals.h"

// A stop signal during the start-up waits for the program to tell it.
ORVATH_HOLD_STOP_SIGNALS_FROM_THE_START()

int main(int argc, char** argv)
{
    return RunOrvathProgram(argc, argv, nullptr);
}
