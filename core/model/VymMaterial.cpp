/*
 * Holds the front and back openNURBS materials of an appearance in a two-slot array, reached
 * through a side index that SideIndex checks. The constructor fills the front slot, and the back
 * one only if the process-wide flag is set at that moment. Defaults are copied out of tables built
 * once, so editing a material leaves those tables untouched. DeepCopy keeps sharing between
 * materials through the duplicate map, and Serialize refuses to store a half-filled pair.
 */
#include "core/model/VymMaterial.h"

#include <atomic>
#include <stdexcept>

#include "core/model/VymModel.h"
#include "mesh/VymArchive.h"
#include "mesh/VyuDuplicateMap.h"
#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Material.h"

namespace Vy {

IMPLEMENT_SERIAL(VymMaterial, VymModelObject, VERSIONABLE_SCHEMA | 16)

VY_IMPLEMENT_MODEL_REFCOUNT(VymMaterial)

namespace {

// Consulted when a material is constructed; changing it later neither fills nor empties the back
// side of existing ones.
std::atomic<bool> g_defaultBackFaceMaterial{false};

constexpr const char* kEmptySideText = "a material with an empty front or back side cannot be stored";

size_t SideIndex(int side)
{
    // Tested before the cast, since -1 as size_t would become a huge index.
    if (side != 0 && side != 1)
        throw std::out_of_range("a material side is 0 (front) or 1 (back)");
    return static_cast<size_t>(side);
}

} // namespace

VymMaterial::VymMaterial() : m_primitives(this)
{
    SetDefault(0);
    if (IsEnableDefaultBackFaceMaterial())
        SetDefault(1);
}

VymMaterial::~VymMaterial() = default;

std::shared_ptr<const ON_Material> VymMaterial::GetPrimitive(int side) const
{
    return m_primitives.Get()[SideIndex(side)];
}

std::shared_ptr<ON_Material> VymMaterial::GetModifiablePrimitive(int side)
{
    // The index is checked first, so a bad side throws without a notice. The notice goes out once,
    // at this call; later writes through the returned pointer raise no count.
    const size_t index = SideIndex(side);
    return m_primitives.GetModifiable()[index];
}

void VymMaterial::SetDefault(int side)
{
    const size_t index = SideIndex(side);
    std::shared_ptr<ON_Material>& material = m_primitives.GetModifiable()[index];
    // Assigning in place keeps the ON_Material object, so other holders of the same pointer see
    // the default too.
    if (material)
        *material = GetDefaultMaterial(side);
    else
        material = std::make_shared<ON_Material>(GetDefaultMaterial(side));
}

const ON_Color& VymMaterial::GetDefaultDiffuse(int side)
{
    static const ON_Color colors[2] = {ON_Color(118, 94, 22, 255), ON_Color(0, 0, 127, 255)};
    return colors[SideIndex(side)];
}

const ON_Material& VymMaterial::GetDefaultMaterial(int side)
{
    static const std::array<ON_Material, 2> materials = [] {
        std::array<ON_Material, 2> made;
        for (int s = 0; s < 2; ++s)
        {
            ON_Material& material = made[static_cast<size_t>(s)];
            // Default() resets the material, so it has to run before the settings below.
            material.Default();
            material.SetDiffuse(GetDefaultDiffuse(s));
            material.SetShine(80.64);
            material.m_specular = ON_Color(128, 128, 128, 255);
        }
        return made;
    }();
    return materials[SideIndex(side)];
}

void VymMaterial::EnableDefaultBackFaceMaterial(bool enable)
{
    g_defaultBackFaceMaterial.store(enable);
}

bool VymMaterial::IsEnableDefaultBackFaceMaterial()
{
    return g_defaultBackFaceMaterial.load();
}

bool VymMaterial::DeepCopy(boost::intrusive_ptr<VymMaterial> target, VyuDuplicateMap& map) const
{
    if (!VymModelObject::DeepCopy(target, map))
        return false;
    for (size_t side = 0; side < 2; ++side)
    {
        const std::shared_ptr<ON_Material>& source = m_primitives.Get()[side];
        if (!source)
            continue;
        std::shared_ptr<ON_Material> copy;
        // Looked up by source address: if two materials share one ON_Material, the first stores
        // its copy and the second finds it here, so their copies share as well.
        if (!map.FindArray(source.get(), copy))
        {
            ON_Object* duplicate = source->Duplicate();
            // Duplicate hands over ownership: a material goes into the shared pointer, while an
            // object of another type is deleted and leaves the copy empty, which makes the method
            // return false.
            if (ON_Material* material = ON_Material::Cast(duplicate))
                copy.reset(material);
            else
                delete duplicate;
            if (copy)
                map.AddArray(source.get(), copy);
        }
        if (!copy)
            return false;
        target->m_primitives.GetModifiable()[side] = copy;
    }
    return true;
}

boost::intrusive_ptr<VymModelObject> VymMaterial::OnDuplicate(VyuDuplicateMap& map,
                                                              boost::intrusive_ptr<VymModel> target) const
{
    return DuplicateThrough<VymMaterial>(map, std::move(target));
}

void VymMaterial::OnPreModify()
{
    VymModelObject::OnPreModify();
}

void VymMaterial::OnTraverseChildren(VyaVisitor&) const
{
}

// Both sides are always written: the record has no presence marker. A
// material with an empty side (one made while the back-face default was off)
// has no record form; writing a stand-in would change how it is drawn once
// read back (an absent back side draws with the front material), so it is
// refused before anything of the record is written.
void VymMaterial::Serialize(CArchive& ar)
{
    Sides& sides = m_primitives.GetWithoutNotice();
    if (ar.IsStoring() && (!sides[0] || !sides[1]))
        throw std::runtime_error(kEmptySideText);
    VymModelObject::Serialize(ar);
    for (auto& side : sides)
        ar & side;
}

} // namespace Vy
