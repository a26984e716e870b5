// PhasePause: a hook for the program's own tests, which stop the program at a
// chosen point of the healing job and then send it a signal. When the
// environment names a point, ORVATH_TEST_PAUSE_AT="begin:<phase>" or
// "end:<phase>" with a phase name of HealPhaseName ("read", "distance",
// "marching cubes", "outer shell", "result check", "write"), the thread that
// reaches that point writes "paused at <point>" to the standard error and
// waits there for good; nothing else of the run changes. Without the
// variable there is no observer.
#pragma once

#include "app/heal/HealPhaseObserver.h"

#include <memory>

std::unique_ptr<HealPhaseObserver> MakePhasePauseFromEnvironment();
