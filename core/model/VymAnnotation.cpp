/*
 * Keeps a note's points and text in member wrappers, so that edits through Set or GetModifiable
 * count as model changes, while loading writes past that notice. Both name methods look up one
 * string resource at call time, from texts registered during static initialisation. Transform
 * moves the text position and the arrow heads together but leaves the font height unscaled.
 * Duplication stops at OnDuplicate, so DeepCopy carries just the shape part.
 */
#include "core/model/VymAnnotation.h"

#include <cmath>
#include <numbers>

#include "core/base/StringUtil.h"
#include "core/model/VymModel.h"
#include "core/model/VymValueVectorRecord.h"
#include "mesh/VymArchive.h"
#include "platform/opennurbs/ON_Xform.h"

namespace Vy {

IMPLEMENT_SERIAL(VymAnnotation, VymShape, VERSIONABLE_SCHEMA | 16)

VY_IMPLEMENT_MODEL_REFCOUNT(VymAnnotation)

namespace {

constexpr UINT kNoteStringId = 7025;

// The core library's texts of the annotation name, registered when the
// library is loaded.
[[maybe_unused]] const bool g_noteTextsRegistered = [] {
    const ResourceStringEntry english[] = {{kNoteStringId, L"Note"}};
    const ResourceStringEntry japanese[] = {{kNoteStringId, L"\u6CE8\u91C8"}};
    RegisterStringTable(L"Vyrenne_core", ResourceModule::Library, ResourceLanguage::English, english);
    RegisterStringTable(L"Vyrenne_core", ResourceModule::Library, ResourceLanguage::Japanese, japanese);
    return true;
}();

} // namespace

VymAnnotation::VymAnnotation()
    : m_arrowHeads(this), m_textPosition(this, ON_3dPoint(0.0, 0.0, 0.0)), m_text(this), m_fontHeight(this, 16)
{
}

VymAnnotation::~VymAnnotation() = default;

void VymAnnotation::SetArrowHeads(const std::vector<ON_3dPoint>& heads)
{
    m_arrowHeads.Set(heads);
}

void VymAnnotation::SetTextPosition(const ON_3dPoint& position)
{
    m_textPosition.Set(position);
}

void VymAnnotation::SetText(const std::wstring& text)
{
    m_text.Set(text);
}

void VymAnnotation::SetFontHeight(char height)
{
    m_fontHeight.Set(height);
}

void VymAnnotation::CreateDefaultArrowHeads(size_t count, const ON_3dVector& u, const ON_3dVector& v)
{
    if (count == 0)
    {
        // This is a modifying access even when no head is present, so the change counts rise
        // although nothing is removed. The same holds below when the number present already equals
        // the count.
        m_arrowHeads.GetModifiable().clear();
        return;
    }
    const size_t present = m_arrowHeads.Get().size();
    if (present >= count)
    {
        m_arrowHeads.GetModifiable().resize(count);
        return;
    }
    const ON_3dPoint centre = m_textPosition.Get();
    for (size_t i = 0; i < count - present; ++i)
    {
        // With count 4 and no head present, the angles are 0, 90, 180 and 270 degrees, which
        // places the heads at centre + v, centre + u, centre - v and centre - u. The lengths of u
        // and v set the radii, so unequal lengths give an ellipse.
        const double angle = static_cast<double>(i) * 2.0 * std::numbers::pi / static_cast<double>(count);
        m_arrowHeads.GetModifiable().push_back(centre + u * std::sin(angle) + v * std::cos(angle));
    }
}

bool VymAnnotation::CalcBoundingBox(ON_BoundingBox& box) const
{
    ON_BoundingBox result;
    // The flag true grows the box instead of replacing it, so the points accumulate in a local box
    // and the caller's box stays untouched on failure.
    result.Set(m_textPosition.Get(), true);
    for (const ON_3dPoint& head : m_arrowHeads.Get())
        result.Set(head, true);
    // Unset or NaN points add nothing; a box made of none is no box.
    if (!result.IsValid())
        return false;
    box = result;
    return true;
}

std::wstring VymAnnotation::GetShapeName() const
{
    return LoadResourceString(kNoteStringId);
}

std::wstring VymAnnotation::GetLabelName() const
{
    return LoadResourceString(kNoteStringId);
}

bool VymAnnotation::Transform(const ON_Xform& xform, std::set<void*>& done)
{
    // A shape can be reached through several instances; the shared set stops a second pass from
    // applying the transform twice.
    if (!done.insert(this).second)
        return true;
    for (ON_3dPoint& head : m_arrowHeads.GetModifiable())
        head.Transform(xform);
    m_textPosition.GetModifiable().Transform(xform);
    return true;
}

bool VymAnnotation::DeepCopy(boost::intrusive_ptr<VymAnnotation> target, VyuDuplicateMap& map) const
{
    VymShape::DeepCopy(target, map);
    return false;
}

boost::intrusive_ptr<VymModelObject> VymAnnotation::OnDuplicate(VyuDuplicateMap&, boost::intrusive_ptr<VymModel>) const
{
    // An empty copy would only be created, announced and destroyed again in
    // the target model: an annotation is never copied.
    return nullptr;
}

void VymAnnotation::OnTraverseChildren(VyaVisitor&) const
{
}

void VymAnnotation::Serialize(CArchive& ar)
{
    VymShape::Serialize(ar);
    if (ar.IsStoring())
    {
        StoreValueVector(ar, m_arrowHeads.Get());
        StorePoint(ar, m_textPosition.Get());
        ar << m_text.Get();
        ar << m_fontHeight.Get();
        return;
    }
    // The reads must follow the order of the stores above, since the record carries no field
    // names.
    LoadValueVector(ar, m_arrowHeads.GetWithoutNotice());
    LoadPoint(ar, m_textPosition.GetWithoutNotice());
    ar >> m_text.GetWithoutNotice();
    ar >> m_fontHeight.GetWithoutNotice();
}

} // namespace Vy
