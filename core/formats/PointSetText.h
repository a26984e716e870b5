#pragma once
// Point-set text files: NPTS (x y z nx ny nz per line) and PTS/ASC (x, y, z
// per line). No header; the values of a line become single-precision numbers
// read in the manner of atof in the C locale (a token that is no number is 0;
// "nan" and "inf" are taken as they are, since scans carry them).
//
// NPTS: tokens are separated by blanks (spaces only); tokens after the sixth
// are ignored. Reading stops at the first line of fewer than six tokens (a
// blank line, a cut line); the points before it stay.
// PTS/ASC: tokens are separated by blanks and commas; reading stops at the
// first line that does not hold exactly three tokens (a count line, a blank
// line, a line with more columns); the points before it stay.
// Lines end with LF, CR LF or a lone CR; tabs are no separators. Only
// regular files are read.
//
// Both append to the caller's arrays and return true when the file was read
// to its end or to the line that stops it; false on a read error. They throw
// std::runtime_error kCannotOpenPointSetText when the file cannot be opened.
// Any thread may call them.

#include <string>
#include <vector>

class ON_3fPoint;
class ON_3fVector;

namespace Vy {

inline constexpr const char* kCannotOpenPointSetText = "cannot open NPTS file.";

bool ReadNptsFile(const std::wstring& path, std::vector<ON_3fPoint>& points, std::vector<ON_3fVector>& normals);
bool ReadPtsFile(const std::wstring& path, std::vector<ON_3fPoint>& points);

} // namespace Vy
