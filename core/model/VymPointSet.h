#pragma once
// VymPointSet: a shape made of points, with optional per-point normals,
// colours and segment labels (point-set imports, points taken from voxel
// volumes, the point-set commands).
//
// The optional arrays are either empty or meant to run parallel to the
// points; the class does not enforce their lengths. Segment labels are the
// exception DeletePoints knows of: a single label stands for the whole set
// and is kept as it is.
//
// Every array sits in a member wrapper: GetModifiable* and Set* are
// modifying accesses (the shape's, its body's and its model's change counts
// rise before the write). Transform moves the points and turns the normals
// (not renormalised) in parallel loops (OpenMP); colours and labels stay.
// The copy made by Duplicate shares no array with its source.
//
// Record: the VymShape record, then points, normals, colours and segment
// labels as value vectors (VymValueVectorRecord.h).
//
// Not thread-safe (the model is used by one thread at a time); throws
// nothing of its own beyond the archive's exceptions while reading.

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "core/model/VymMemberWrapper.h"
#include "core/model/VymShape.h"
#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {

class VymPointSet;
void intrusive_ptr_add_ref(const VymPointSet* object);
void intrusive_ptr_release(const VymPointSet* object);

class VymPointSet : public VymShape
{
    DECLARE_SERIAL(VymPointSet)

public:
    ~VymPointSet() override;

    const std::vector<ON_3fPoint>& GetPoints() const { return m_points.Get(); }
    const std::vector<ON_3fVector>& GetNormals() const { return m_normals.Get(); }
    const std::vector<ON_Color>& GetColors() const { return m_colors.Get(); }
    const std::vector<unsigned short>& GetSegments() const { return m_segments.Get(); }

    std::vector<ON_3fPoint>& GetModifiablePoints() { return m_points.GetModifiable(); }
    std::vector<ON_3fVector>& GetModifiableNormals() { return m_normals.GetModifiable(); }
    std::vector<ON_Color>& GetModifiableColors() { return m_colors.GetModifiable(); }
    std::vector<unsigned short>& GetModifiableSegments() { return m_segments.GetModifiable(); }

    void SetPoints(const std::vector<ON_3fPoint>& points);
    void SetNormals(const std::vector<ON_3fVector>& normals);
    void SetColors(const std::vector<ON_Color>& colors);
    void SetSegments(const std::vector<unsigned short>& segments);

    // Removes the points at `indices` (ascending, without repeats; positions
    // past the end are ignored) and the same positions of the non-empty
    // normals and colours, and of the segment labels when there is more than
    // one. Each of those arrays gets a modifying access even when nothing is
    // removed. Returns the number of points left. A list that is not
    // ascending stops matching at the first index below one already passed.
    size_t DeletePoints(const std::vector<size_t>& indices);

    // Component-wise minimum and maximum of the points (in single
    // precision; points with a NaN or infinite coordinate add nothing);
    // false with `box` untouched when there are none.
    bool CalcBoundingBox(ON_BoundingBox& box) const override;
    // "PointSet".
    std::wstring GetShapeName() const override;
    // Once per `done` set: points by the transform, normals by its linear
    // part. Always true.
    bool Transform(const ON_Xform& xform, std::set<void*>& done) override;

    // The shape part, then the four arrays (each a modifying access of the
    // target); the result of the shape part.
    bool DeepCopy(boost::intrusive_ptr<VymPointSet> target, VyuDuplicateMap& map) const;

protected:
    VymPointSet();

    void Serialize(CArchive& ar) override;
    // A point set has no children.
    void OnTraverseChildren(VyaVisitor& visitor) const override;
    boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap& map,
                                                     boost::intrusive_ptr<VymModel> target) const override;

private:
    friend class VymModel;

    VymMemberWrapper<std::vector<ON_3fPoint>> m_points;
    VymMemberWrapper<std::vector<ON_3fVector>> m_normals;
    VymMemberWrapper<std::vector<ON_Color>> m_colors;
    VymMemberWrapper<std::vector<unsigned short>> m_segments;
};

} // namespace Vy
