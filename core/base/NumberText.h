#pragma once
// Texts of numbers that read back as what was written, for the text files
// that hold coordinates: a fixed count of significant digits merges points
// far from the origin (six digits write 100000 and 100000.05 alike).
//
// All use '.' as decimal point whatever the locale, and the C library's
// exponent form where it is shorter ("1e+06", "1e-07"). Pure functions; any
// thread.

#include <string>

namespace Vy {

// The shortest text that reads back as this very double.
std::string ShortestDoubleText(double value);

// The value rounded to single precision, as the shortest text that reads
// back as that float: for files whose numbers are single precision.
std::string ShortestFloatText(double value);

// A coordinate: a value that single precision holds exactly as
// ShortestFloatText (so a mesh read from single-precision data keeps its
// short numbers), any other as ShortestDoubleText. What reads back lies
// within half a single-precision step of the value, and two different
// values never share a text unless one of them is the other's float.
std::string CoordinateText(double value);

} // namespace Vy
