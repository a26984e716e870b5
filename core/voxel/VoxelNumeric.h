#pragma once
// Small numeric helpers of the voxel loops.

#include <cstdint>
#include <limits>

namespace Vy::detail {

// s limited to [0, largest T] and rounded to the nearest integer, halves away
// from zero (what std::lround gives inside the range), for the 8- and 16-bit
// voxel types. Branch-free and without a library call, so loops over it
// vectorise. s must be a number.
template <class T>
T RoundToUnsigned(double s)
{
    constexpr double kMax = std::numeric_limits<T>::max();
    s = s < 0.0 ? 0.0 : s;
    s = s > kMax ? kMax : s;
    const int32_t whole = int32_t(s);
    return static_cast<T>(whole + (s - double(whole) >= 0.5 ? 1 : 0));
}

} // namespace Vy::detail
