// The hooks of the program as its tests build it (HookedOrvath), each asked
// for by an option at the front of its command line:
//  --pause-at POINT  holds the run at POINT, "begin:<phase>" or "end:<phase>"
//                    with a phase name of HealPhaseName ("read", "distance",
//                    "marching cubes", "outer shell", "result check",
//                    "write"), so that a test can send the program a signal
//                    there: the thread that reaches the point writes "paused
//                    at <point>" to the standard error and waits for good;
//  --open-result     takes the last triangle off the first healed mesh, so
//                    that the result is open as a fault of the healing would
//                    leave it.
// Nothing else of the run changes. Only the tests' build of the program has them.
#pragma once

#include "app/heal/HealPhaseObserver.h"

#include <memory>

// Takes the hooks' options off the front of the command line (argv[0] stays
// first): the hooks asked for, null when none was.
std::unique_ptr<HealPhaseObserver> TakeTestHooks(int& argc, char**& argv);
