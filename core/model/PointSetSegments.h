#pragma once
// Segment labels of point sets, and the model edits that follow the segment
// palette: deleting and merging segments, splitting per-point labelled sets.
//
// A point set's segment array is empty (no segmentation), holds one value
// (the whole set is that segment) or one value per point. Normal and colour
// arrays count only when they hold one entry per point; an array of another
// length is treated as absent (dropped where points are removed, moved or
// joined), so that the arrays never drift out of step with the points. A
// segment array of two or more values whose length differs from the points
// is no labelling these edits can follow: such a set is left alone.
//
// Every function walks the model's tree; a shape reached through several
// instances is edited once. Shapes are removed with
// EraseShapeAndEmptyParents. Each returns whether it changed the model.
// User-interface thread only.

#include <bitset>
#include <cstdint>
#include <vector>

#include "core/model/VymPointSet.h"

namespace Vy {

class VymModel;

// One flag per possible segment value.
using SegmentFlags = std::bitset<65536>;
SegmentFlags MakeSegmentFlags(const std::vector<uint16_t>& ids);

// Whether the set carries one segment value per point (two or more points).
bool HasPerPointSegments(const VymPointSet& set);
// Whether the normals, or the colours, hold one entry per point.
bool HasAlignedNormals(const VymPointSet& set);
bool HasAlignedColors(const VymPointSet& set);

// Removes the listed segments: the points of per-point sets that carry them
// (a set left without points goes), single-segment sets of a listed segment
// and plane symbols of a listed segment.
bool DeleteSegments(VymModel& model, const SegmentFlags& listed);

// Merges the segments `ids` into the first: per-point values and plane
// symbols take the target; a per-point set whose values all become the target
// keeps a single value; within one body, single-segment sets of the merged
// segments are joined into the first of them. Fewer than two ids: nothing.
bool MergeSegments(VymModel& model, const std::vector<uint16_t>& ids);

// Splits every per-point labelled set into one set per value (ascending),
// added to the source's body in that order, each with the source's name,
// colour and visibility; the source leaves its body.
bool SeparatePointSetsBySegment(VymModel& model);

} // namespace Vy
