#pragma once
// VymAnnotation: the note shape of a body: a text placed at a point in
// space, its font height, and arrow-head points that the drawer connects to
// the text.
//
// A new annotation has an empty text at the origin, font height 16 and no
// arrow heads. Its shape name and its label are both the core library's
// string 7025 ("Note" / Japanese "注釈") in the preferred language; the
// shape's own name never enters the label.
//
// Every member sits in a member wrapper: the setters and
// CreateDefaultArrowHeads are modifying accesses (the shape's, its body's
// and its model's change counts rise before the write).
//
// Annotations are stored but by design never copied: IsDuplicable is false
// and Duplicate gives null without creating anything in the target model, so
// copies of bodies and models carry every other shape but no annotation.
//
// Record: the VymShape record, then the arrow heads (uint64 count, then x,
// y, z as float64 each), the text position (three float64), the text (wide
// string) and the font height (one byte).
//
// Not thread-safe (the model is used by one thread at a time); throws
// nothing of its own beyond the archive's exceptions while reading.

#include <cstddef>
#include <set>
#include <string>
#include <vector>

#include "core/model/VymMemberWrapper.h"
#include "core/model/VymShape.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {

class VymAnnotation;
void intrusive_ptr_add_ref(const VymAnnotation* object);
void intrusive_ptr_release(const VymAnnotation* object);

class VymAnnotation : public VymShape
{
    DECLARE_SERIAL(VymAnnotation)

public:
    ~VymAnnotation() override;

    const std::vector<ON_3dPoint>& GetArrowHeads() const { return m_arrowHeads.Get(); }
    void SetArrowHeads(const std::vector<ON_3dPoint>& heads);
    const ON_3dPoint& GetTextPosition() const { return m_textPosition.Get(); }
    void SetTextPosition(const ON_3dPoint& position);
    const std::wstring& GetText() const { return m_text.Get(); }
    void SetText(const std::wstring& text);
    char GetFontHeight() const { return m_fontHeight.Get(); }
    void SetFontHeight(char height);

    // Brings the number of arrow heads to `count`: 0 clears them, fewer
    // than present keeps the first `count`; otherwise, with k present, the
    // i-th appended head (i = 0 ... count - k - 1) is
    // text position + u sin(a) + v cos(a), a = i 2 pi / count, each append a
    // modifying access of its own.
    void CreateDefaultArrowHeads(size_t count, const ON_3dVector& u, const ON_3dVector& v);

    // Box of the text position and the arrow heads (unset or NaN points add
    // nothing); false with `box` untouched only when every point is unset.
    bool CalcBoundingBox(ON_BoundingBox& box) const override;
    // String 7025 of the string table.
    std::wstring GetShapeName() const override;
    // The same text as GetShapeName, whatever the shape's name.
    std::wstring GetLabelName() const override;
    // Once per `done` set: the arrow heads, then the text position, by the
    // transform; text and font height stay. Always true.
    bool Transform(const ON_Xform& xform, std::set<void*>& done) override;

    // Annotations are never copied.
    bool IsDuplicable() const override { return false; }

    // Copies the shape part (colour, name, visibility) into `target` and
    // returns false: an annotation has no complete copy.
    bool DeepCopy(boost::intrusive_ptr<VymAnnotation> target, VyuDuplicateMap& map) const;

protected:
    VymAnnotation();

    void Serialize(CArchive& ar) override;
    // An annotation has no children.
    void OnTraverseChildren(VyaVisitor& visitor) const override;
    // Null, without creating anything in `target`.
    boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap& map,
                                                     boost::intrusive_ptr<VymModel> target) const override;

private:
    friend class VymModel;

    VymMemberWrapper<std::vector<ON_3dPoint>> m_arrowHeads;
    VymMemberWrapper<ON_3dPoint> m_textPosition;
    VymMemberWrapper<std::wstring> m_text;
    VymMemberWrapper<char> m_fontHeight;
};

} // namespace Vy
