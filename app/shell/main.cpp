// Orvath: heals the mesh of an STL file through a voxel volume.
#include "app/shell/ProgramMain.h"

int main(int argc, char** argv)
{
    return RunOrvathProgram(argc, argv, nullptr);
}
