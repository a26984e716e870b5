// PhasePause: holds a run of the program at a chosen point of the healing job,
// "begin:<phase>" or "end:<phase>" with a phase name of HealPhaseName ("read",
// "distance", "marching cubes", "outer shell", "result check", "write"), so
// that a test can send the program a signal there. The thread that reaches
// the point writes "paused at <point>" to the standard error and waits there
// for good; nothing else of the run changes. Only the tests' build of the
// program (PausableOrvath) has it.
#pragma once

#include "app/heal/HealPhaseObserver.h"

#include <memory>
#include <string>

std::unique_ptr<HealPhaseObserver> MakePhasePause(const std::string& point);
