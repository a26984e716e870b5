#pragma once
// Moving picked points into a new segment (the new-segment mode of the
// segment editing command), and the index helper it is made of.
//
// MoveToNewSegment takes, from each picked point set (in the order of the
// picks), the points at the picked indices with their normals and colours
// (and per-point labels), erases every set left without points
// (EraseShapeAndEmptyParents), and, when the action is MoveToNewSet, puts
// them into one new point set of segment `segment`:
//  - in the body of the instance the picked sets have in common, when that
//    instance still holds a body;
//  - under a new instance "セグメント%05d" with a new body in the assembly of
//    that instance, when it holds an assembly;
//  - under such a new instance in the root assembly, when the common
//    instance was erased with the emptied sets, or the picked sets have none.
// Points keep their world positions: each is carried from its set's frame
// into the frame of the new set. Normals and colours are kept only when
// every picked set has them for each point. The result is the new set (null
// with Delete, or when nothing was picked).

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/model/VymPointSet.h"

namespace Vy {

class VymModel;

// Removes the elements at the sorted `indices` (those past the end are
// ignored), keeping the others in order; the removed ones are appended in
// their order to `removed` when given.
template <class T>
void RemoveIndexedElements(std::vector<T>& values, const std::vector<uint64_t>& indices,
                           std::type_identity_t<std::vector<T>>* removed)
{
    size_t out = 0;
    size_t next = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        while (next < indices.size() && indices[next] < i)
            ++next;
        if (next < indices.size() && indices[next] == i) {
            if (removed)
                removed->push_back(values[i]);
            continue;
        }
        if (out != i)
            values[out] = values[i];
        ++out;
    }
    values.resize(out);
}

using PickedPoints = std::vector<std::pair<boost::intrusive_ptr<VymPointSet>, std::vector<uint64_t>>>;

// What becomes of the picked points.
enum class PickedPointsAction {
    MoveToNewSet, // one new point set of the given segment
    Delete,       // removed, nothing new is made
};

boost::intrusive_ptr<VymPointSet> MoveToNewSegment(VymModel& model, PickedPoints picked, uint16_t segment,
                                                   PickedPointsAction action);

// Puts the picks in the order their sets take in a walk of the model's
// instance tree (sets the walk does not reach go last, in their order). A
// selection holds its records in the order of object addresses, which
// changes from run to run: picks taken from it are ordered this way before
// their order reaches a result.
void OrderPicksAsInModel(VymModel& model, PickedPoints& picked);

} // namespace Vy
