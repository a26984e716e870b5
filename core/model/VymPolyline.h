#pragma once
// VymPolyline: a shape made of one open chain of points, drawn with a line
// width (1.0 for a new polyline).
//
// The points and the width sit in member wrappers: GetModifiablePoints and
// the setters are modifying accesses (the shape's, its body's and its
// model's change counts rise before the write). The copy made by Duplicate
// shares nothing with its source.
//
// Record: the VymShape record, then the points (uint64 count, then x, y, z
// as float64 each) and the width as one float32.
//
// Not thread-safe (the model is used by one thread at a time); throws
// nothing of its own beyond the archive's exceptions while reading.

#include <set>
#include <string>
#include <vector>

#include "core/model/VymMemberWrapper.h"
#include "core/model/VymShape.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {

class VymPolyline;
void intrusive_ptr_add_ref(const VymPolyline* object);
void intrusive_ptr_release(const VymPolyline* object);

class VymPolyline : public VymShape
{
    DECLARE_SERIAL(VymPolyline)

public:
    ~VymPolyline() override;

    const std::vector<ON_3dPoint>& GetPoints() const { return m_points.Get(); }
    std::vector<ON_3dPoint>& GetModifiablePoints() { return m_points.GetModifiable(); }
    void SetPoints(const std::vector<ON_3dPoint>& points);

    float GetLineWidth() const { return m_lineWidth.Get(); }
    void SetLineWidth(float width);

    // Box of the valid points (unset or NaN ones add nothing); false with
    // `box` untouched when there are none.
    bool CalcBoundingBox(ON_BoundingBox& box) const override;
    // "Polyline".
    std::wstring GetShapeName() const override;
    // Once per `done` set: every point by the transform. Always true.
    bool Transform(const ON_Xform& xform, std::set<void*>& done) override;

    // The shape part, then the points and the width; the result of the
    // shape part.
    bool DeepCopy(boost::intrusive_ptr<VymPolyline> target, VyuDuplicateMap& map) const;

protected:
    VymPolyline();

    void Serialize(CArchive& ar) override;
    // A polyline has no children.
    void OnTraverseChildren(VyaVisitor& visitor) const override;
    boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap& map,
                                                     boost::intrusive_ptr<VymModel> target) const override;

private:
    friend class VymModel;

    VymMemberWrapper<std::vector<ON_3dPoint>> m_points;
    VymMemberWrapper<float> m_lineWidth;
};

} // namespace Vy
