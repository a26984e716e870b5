/*
 * Ties an openNURBS surface into the model under either a face or a body. The two OnSetParent
 * methods make the competing owner let go, and OnParentIsChanged then derives the surface's body
 * from the owner that is left. Transforming and deep copying work through a set or map shared by
 * the whole operation, because several carriers may hold the same primitive. Reading restores the
 * raw links first, and OnFinishDeserialize checks them against each other afterwards.
 */
#include "core/model/VymSurface.h"

#include "core/model/VymCarrierPrimitive.h"
#include "core/model/VymFace.h"
#include "core/model/VymModel.h"
#include "core/model/VymModelRecord.h"
#include "platform/opennurbs/ON_Surface.h"

namespace Vy {

IMPLEMENT_SERIAL(VymSurface, VymShadingShape, VERSIONABLE_SCHEMA | 16)

VY_IMPLEMENT_MODEL_REFCOUNT(VymSurface)

VymSurface::VymSurface() : m_face(this, nullptr), m_primitive(this)
{
}

// The face (or the body) holds its surface, so a surface dies only after its
// owner has let it go; there is no link to undo here.
VymSurface::~VymSurface() = default;

void VymSurface::SetPrimitive(std::shared_ptr<ON_Surface> primitive)
{
    m_primitive.Set(primitive);
}

bool VymSurface::CalcBoundingBox(ON_BoundingBox& box) const
{
    const auto& primitive = m_primitive.Get();
    if (!primitive)
        return false;
    const ON_BoundingBox primitiveBox = primitive->BoundingBox();
    if (!primitiveBox.IsValid())
        return false;
    box = primitiveBox;
    return true;
}

std::wstring VymSurface::GetShapeName() const
{
    return L"Surface";
}

bool VymSurface::Transform(const ON_Xform& xform, std::set<void*>& done)
{
    if (!done.insert(this).second)
        return true;
    // Two carriers may share one primitive: the first records its address and moves it, the second
    // finds the address in `done` and reports success without moving it again.
    const auto& primitive = m_primitive.Get();
    if (!primitive || !done.insert(primitive.get()).second)
        return true;
    return m_primitive.GetModifiable()->Transform(xform);
}

void VymSurface::OnSetParentFace(VymFace* face)
{
    // Both old owners let go before the link is stored, because a face clears the link when it
    // lets its surface go; stored earlier, the new value would be lost.
    EraseFromParentBody();
    if (VymFace* previous = m_face.Get())
        previous->EraseSurface();
    m_face.Set(face);
}

void VymSurface::OnSetParentBody(VymBody* body, Position position)
{
    VymShape::OnSetParentBody(body, position);
    if (VymFace* face = m_face.Get())
        face->EraseSurface();
}

void VymSurface::OnParentIsChanged() const
{
    const VymFace* face = m_face.Get();
    SetBodyBelongTo(face ? face->GetBodyBelongTo() : GetParentBody());
}

bool VymSurface::DeepCopy(boost::intrusive_ptr<VymSurface> target, VyuDuplicateMap& map) const
{
    const bool complete = VymShadingShape::DeepCopy(target, map);
    if (const auto& primitive = m_primitive.Get())
    {
        std::shared_ptr<ON_Surface> copy = CopySharedPrimitive(
            map, primitive, [](const ON_Surface& surface) { return surface.DuplicateSurface(); });
        // A failed primitive copy ends here with the target's primitive not set, while an
        // incomplete base part does not stop the copy and only shows in the result.
        if (!copy)
            return false;
        target->SetPrimitive(copy);
    }
    return complete;
}

boost::intrusive_ptr<VymModelObject> VymSurface::OnDuplicate(VyuDuplicateMap& map,
                                                             boost::intrusive_ptr<VymModel> target) const
{
    return DuplicateThrough<VymSurface>(map, std::move(target));
}

void VymSurface::Serialize(CArchive& ar)
{
    // Checked before the record is begun, so a refused surface leaves no partial record of its own
    // in the archive.
    RequireStoredPrimitive(ar, m_primitive.Get(), "a B-rep surface without geometry cannot be stored");
    VymShadingShape::Serialize(ar);
    SerializeReference(ar, m_face.GetWithoutNotice());
    SerializePrimitive(ar, m_primitive.GetWithoutNotice());
}

void VymSurface::OnFinishDeserialize()
{
    if (const VymFace* face = m_face.Get())
    {
        if (face->m_surface.Get().get() != this || GetParentBody())
            AfxThrowArchiveException(CArchiveException::genericException);
    }
    VymShadingShape::OnFinishDeserialize();
}

} // namespace Vy
