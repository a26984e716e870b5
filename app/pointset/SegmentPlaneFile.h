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
// itself count as such an element), a missing or non-numeric coefficient,
// more planes than kMaxSegmentPlanes. What was read before stays (but
// nothing of text that is not well-formed); the result is false and the
// reason goes to `why` when given (the caller names the file). Nothing is
// thrown. A segment number is the low 16 bits of the name's value ("-"
// negates modulo 2^64). A plane whose equation has no usable normal, or
// non-finite numbers, is skipped.
//
// The text is read in one pass without a tree: memory is the file's bytes
// and the planes. Elements may nest kMaxSegmentPlaneDepth deep, counted where
// the reader descends, whatever else the text holds. Document type
// declarations are refused (these files never need one, and none can then
// define entities or hide the nesting); comments, processing instructions
// and CDATA sections are passed over; the five predefined entities and
// character references are read in attribute values; an end tag must name
// the element it ends. Names are taken as loosely as plane files write them:
// any run of characters up to a blank, '/', '>', '?' (and for attributes
// '<', '=', '!'), and several top-level elements may follow one another.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/VymPointSet.h"

#include "core/model/VyuLimitPlane.h"
#include "ui/VoxelPresetData.h"

namespace Vy {


constexpr int kMaxSegmentPlaneDepth = 256;
// Far beyond a plane for each of the 65,536 segments; a bound so that no
// file is read without end.
constexpr std::size_t kMaxSegmentPlaneFileBytes = std::size_t{64} << 20;
// One plane for each segment number a file can name: a file lists each
// segment's plane once, and every plane read becomes a symbol of the model.
constexpr std::size_t kMaxSegmentPlanes = 65536;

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
bool ReadSegmentPlaneText(std::string_view text, std::vector<SegmentPlane>& planes, std::string* why = nullptr);

} // namespace Vy
