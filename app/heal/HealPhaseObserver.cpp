/*
 * Maps each phase to a string literal, so the returned pointer stays valid for the whole run and
 * must not be freed.
 */
#include "app/heal/HealPhaseObserver.h"

const char* HealPhaseName(HealPhase phase)
{
    switch (phase) {
    case HealPhase::Read: return "read";
    case HealPhase::Allocate: return "allocate";
    case HealPhase::SliceX: return "slice x";
    case HealPhase::SliceY: return "slice y";
    case HealPhase::SliceZ: return "slice z";
    case HealPhase::Distance: return "distance";
    case HealPhase::MarchingCubes: return "marching cubes";
    case HealPhase::OuterShell: return "outer shell";
    case HealPhase::ResultCheck: return "result check";
    case HealPhase::Write: return "write";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}
