/*
 * Formats with std::to_chars, which ignores the locale and writes no terminating zero, so each
 * text ends at the returned pointer.
 */
#include "core/base/NumberText.h"

#include <charconv>

namespace Vy {

std::string ShortestDoubleText(double value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string ShortestFloatText(double value)
{
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, static_cast<float>(value));
    return std::string(text, result.ptr);
}

std::string CoordinateText(double value)
{
    const float single = static_cast<float>(value);
    // 16777217 becomes 16777216 as a float, so it is written as a double.
    return static_cast<double>(single) == value ? ShortestFloatText(value) : ShortestDoubleText(value);
}

} // namespace Vy
