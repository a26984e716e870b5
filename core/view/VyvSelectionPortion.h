// VyvSelectionPortion: which sub-elements of one shape are selected
// (triangles, edges or vertices of a mesh, points of a point set, cells or
// segments of a voxel slice).
//
// Portions behave as immutable sets: union, symmetric difference and reverse
// (the complement within the shape) return a new portion of the same class
// and never change the portion they are called on, so records may share a
// portion. The kinds of portion are classes of the picking layer; this is
// their common interface, through which selections are combined.
//
// Exceptions: combining two portions of different element types throws
// std::runtime_error "invalid selection portion"; a reverse on a shape of the
// wrong kind throws the portion's own message.
#pragma once

#include "core/model/VymIntrusivePtr.h"

#include <memory>

namespace Vy {

class VyvSelectionPortion
{
public:
    virtual ~VyvSelectionPortion() = default;

    virtual bool IsEmpty(boost::intrusive_ptr<const VymShape> shape) const = 0;
    // The same elements (this very object, or an equal set of the same type).
    virtual bool IsSame(std::shared_ptr<const VyvSelectionPortion> other) const = 0;
    virtual std::shared_ptr<VyvSelectionPortion> SetUnion(std::shared_ptr<const VyvSelectionPortion> other) const = 0;
    virtual std::shared_ptr<VyvSelectionPortion> SetSymmetricDifference(
        std::shared_ptr<const VyvSelectionPortion> other) const = 0;
    // The elements of the shape that this portion does not hold.
    virtual std::shared_ptr<VyvSelectionPortion> SetReverse(boost::intrusive_ptr<const VymShape> shape) const = 0;

protected:
    VyvSelectionPortion() = default;
    VyvSelectionPortion(const VyvSelectionPortion&) = default;
    VyvSelectionPortion& operator=(const VyvSelectionPortion&) = default;
};

} // namespace Vy
