#pragma once
// Point-set text files: NPTS (x y z nx ny nz per line) and PTS/ASC/XYZ
// (x y z per line, as scanners write them: also with an intensity, with
// colours, or with both: x y z i r g b). The values become single-precision
// numbers read in the manner of atof in the C locale, but whole: a token with
// anything after its number is no number ("nan" and "inf" are taken as they
// are, since scans carry them).
//
// NPTS: tokens are separated by blanks and tabs; a line of six numbers or
// more is a point with its normal (tokens after the sixth are ignored).
// PTS/ASC: tokens are separated by blanks, tabs and commas; a line of three
// tokens or more whose first three are numbers is a point (the others, such
// as intensity and colour, are ignored).
// In both, blank lines and count lines (one whole number alone, as PTS files
// put before the points of each scan) carry no point and are passed over.
// Any other line holds no point: it is counted in `skipped` with the number
// of the first such line, and reading goes on after it, so that no point
// after a damaged line is lost and none is lost unreported. So is a line
// longer than kMaxTextLineLength. Lines end with LF, CR LF, a lone CR (and so
// LF CR, as a line end and an empty line); a UTF-8 byte-order mark at the
// start is no part of the first line. Only regular files are read.
//
// Both append to the caller's arrays and return true when the file was read
// to its end; false on a read error. They throw std::runtime_error
// kCannotOpenPointSetText when the file cannot be opened. Any thread may call
// them.

#include <cstddef>
#include <string>
#include <vector>

class ON_3fPoint;
class ON_3fVector;

namespace Vy {

inline constexpr const char* kCannotOpenPointSetText = "cannot open NPTS file.";

// The lines of a file that held no point.
struct PointTextSkips
{
    std::size_t lines = 0;       // how many
    std::size_t firstLine = 0;   // the number of the first (from 1); 0 when none
};

bool ReadNptsFile(const std::wstring& path, std::vector<ON_3fPoint>& points, std::vector<ON_3fVector>& normals,
                  PointTextSkips* skipped = nullptr);
bool ReadPtsFile(const std::wstring& path, std::vector<ON_3fPoint>& points, PointTextSkips* skipped = nullptr);

} // namespace Vy
