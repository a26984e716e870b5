#pragma once
// VymLineSet: a shape made of independent line segments, drawn with a line
// width (1.0 for a new line set).
//
// The lines and the width sit in member wrappers: the setters are modifying
// accesses (the shape's, its body's and its model's change counts rise
// before the write). The copy made by Duplicate shares nothing with its
// source.
//
// Record: the VymShape record, then the lines (uint64 count, then per line
// the from and the to point, x, y, z as float64 each) and the width as one
// float32.
//
// Not thread-safe (the model is used by one thread at a time); throws
// nothing of its own beyond the archive's exceptions while reading.

#include <set>
#include <string>
#include <vector>

#include "core/model/VymMemberWrapper.h"
#include "core/model/VymShape.h"
#include "platform/opennurbs/ON_Line.h"

namespace Vy {

class VymLineSet;
void intrusive_ptr_add_ref(const VymLineSet* object);
void intrusive_ptr_release(const VymLineSet* object);

class VymLineSet : public VymShape
{
    DECLARE_SERIAL(VymLineSet)

public:
    ~VymLineSet() override;

    const std::vector<ON_Line>& GetLines() const { return m_lines.Get(); }
    void SetLines(const std::vector<ON_Line>& lines);

    float GetLineWidth() const { return m_lineWidth.Get(); }
    void SetLineWidth(float width);

    // Box of both end points of every line (unset or NaN points add
    // nothing); false with `box` untouched when there are none.
    bool CalcBoundingBox(ON_BoundingBox& box) const override;
    // "LineSet".
    std::wstring GetShapeName() const override;
    // Once per `done` set: both ends of every line by the transform. Always
    // true.
    bool Transform(const ON_Xform& xform, std::set<void*>& done) override;

    // The shape part, then the lines and the width; true.
    bool DeepCopy(boost::intrusive_ptr<VymLineSet> target, VyuDuplicateMap& map) const;

protected:
    VymLineSet();

    void Serialize(CArchive& ar) override;
    // A line set has no children.
    void OnTraverseChildren(VyaVisitor& visitor) const override;
    boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap& map,
                                                     boost::intrusive_ptr<VymModel> target) const override;

private:
    friend class VymModel;

    VymMemberWrapper<std::vector<ON_Line>> m_lines;
    VymMemberWrapper<float> m_lineWidth;
};

} // namespace Vy
