// The texts the B-rep checks show the user, in one place so that code and
// tests use the same words. Registered with the core library's string tables
// (English and Japanese) when the library loads; load them with
// Vy::LoadResourceString. %d receives a number of edges.
#pragma once

#include "platform/win32/WinTypes.h"

namespace Vy {

// Message box when the topology check finds nothing.
inline constexpr UINT IDS_NO_FREE_OR_MULTIPLE_EDGES = 7028;
// Guide text of the free-edge step.
inline constexpr UINT IDS_FREE_EDGES_FOUND = 7030;
// Guide text of the step of edges used twice in the same direction.
inline constexpr UINT IDS_SAME_DIRECTION_EDGES_FOUND = 7032;
// Guide text of the multiple-edge step.
inline constexpr UINT IDS_MULTIPLE_EDGES_FOUND = 7034;

} // namespace Vy
