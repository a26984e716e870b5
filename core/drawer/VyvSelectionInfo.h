// VyvSelectionInfo: one picked element: the path of transformed instances
// above a shape (outermost first), the shape, and optionally a portion of its
// sub-elements (null: the whole shape).
//
// A value: copies share the portion object, which is safe because portions
// are never changed in place. Two records are equal when they name the same
// shape object and the same instance objects in the same order; the portion
// does not take part. Records order by the shape's address, then by the
// instances' addresses along the paths (a proper prefix first): an order of
// identity, stable while the objects live.
//
// A selection is a vector of records in ascending order without two equal
// records; the set functions below rely on that and keep it. When the same
// entry meets itself, the portions combine: whole (null) absorbs partial in
// a union; in a symmetric difference a whole entry against a partial one
// leaves the reverse of the partial portion, and an entry whose portion
// becomes empty is removed. The portions' exceptions pass through.
#pragma once

#include "core/model/VymIntrusivePtr.h"

#include <boost/operators.hpp>

#include <memory>
#include <vector>

namespace Vy {

class VyvSelectionPortion;

class VyvSelectionInfo : boost::equality_comparable<VyvSelectionInfo>,
                         boost::less_than_comparable<VyvSelectionInfo>
{
public:
    using InstancePath = std::vector<boost::intrusive_ptr<VymInstance>>;

    InstancePath m_instancePath;
    boost::intrusive_ptr<VymShape> m_shape;
    std::shared_ptr<VyvSelectionPortion> m_portion;

    VyvSelectionInfo();
    VyvSelectionInfo(InstancePath path, boost::intrusive_ptr<VymShape> shape,
                     std::shared_ptr<VyvSelectionPortion> portion = nullptr);
    VyvSelectionInfo(const VyvSelectionInfo&);
    VyvSelectionInfo& operator=(const VyvSelectionInfo&);
    ~VyvSelectionInfo();

    bool operator==(const VyvSelectionInfo& other) const;
    bool operator<(const VyvSelectionInfo& other) const;

    // Empties the path and releases the shape and the portion.
    void Reset();
    // Rebuilds the path from the model graph: the transformed instances from
    // the root down to the shape's body, each step through the first parent.
    // False when a body or assembly on the way has several parents (the path
    // is then one of several).
    bool AutoSetInstancePath();
    // Equal, and with the same portion object, equal portions (IsSame), or
    // both whole.
    bool IsSamePortion(const VyvSelectionInfo& other) const;
};

// Appends the merge of the selections a and b to out. When out is a or b
// itself, out becomes the merge.
void SetUnion(const std::vector<VyvSelectionInfo>& a, const std::vector<VyvSelectionInfo>& b,
              std::vector<VyvSelectionInfo>& out);
void SetSymmetricDifference(const std::vector<VyvSelectionInfo>& a, const std::vector<VyvSelectionInfo>& b,
                            std::vector<VyvSelectionInfo>& out);
// Adds (union) or toggles (symmetric difference) one record in a selection.
void AddUnion(const VyvSelectionInfo& record, std::vector<VyvSelectionInfo>& selection);
void AddSymmetricDifference(const VyvSelectionInfo& record, std::vector<VyvSelectionInfo>& selection);

} // namespace Vy
