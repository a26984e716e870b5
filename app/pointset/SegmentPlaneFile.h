#pragma once
// Plane symbol files: XML whose top-level element "planes" lists one child
// element per plane, named by the segment number in decimal digits (names
// may begin with a digit, which general XML refuses), with the plane's
// equation a x + b y + c z + d = 0 in the attributes "a" to "d":
//     <planes><00003 a="0" b="0" c="1" d="-5"/></planes>
//
// ReadSegmentPlaneFile reads the planes in document order and stops at the
// first thing it cannot take: a file that is not a regular file (a FIFO, a
// device, a folder) or cannot be read, one larger than
// kMaxSegmentPlaneFileBytes, text that is not well-formed, no top-level
// "planes", an element whose name is no number (attributes on "planes"
// itself count as such an element), a missing or non-numeric coefficient.
// What was read before stays; the result is false and the reason goes to
// `why` when given (the caller names the file). Nothing is thrown. A segment
// number is the low 16 bits of the name's value ("-" negates modulo 2^64).
// A plane whose equation has no usable normal, or non-finite numbers, is
// skipped. Files nested deeper than kMaxSegmentPlaneDepth elements are not
// read at all (the parser is recursive).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/VymPointSet.h"

#include "core/model/VyuLimitPlane.h"
#include "ui/VoxelPresetData.h"

namespace Vy {


constexpr int kMaxSegmentPlaneDepth = 256;
// Far beyond a plane for each of the 65,536 segments; a bound so that no
// file is read without end.
constexpr std::size_t kMaxSegmentPlaneFileBytes = std::size_t{64} << 20;

// One plane read, and, in the reflect mode of the import, what it was
// matched with.
struct SegmentPlane
{
    uint16_t segment = 0;
    VyuLimitPlane plane;
    boost::intrusive_ptr<VymPointSet> pointSet;
    const VyUI::VoxelSegmentData* paletteSegment = nullptr;
};

// Appends the planes of the file (see above); true when the whole file was
// read.
bool ReadSegmentPlaneFile(const std::wstring& path, std::vector<SegmentPlane>& planes, std::string* why = nullptr);
// The same over text already in memory.
bool ReadSegmentPlaneText(const std::string& text, std::vector<SegmentPlane>& planes, std::string* why = nullptr);

} // namespace Vy
