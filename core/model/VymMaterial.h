#pragma once
// VymMaterial: the appearance of shading shapes: an openNURBS material for
// front faces (side 0) and one for back faces (side 1), each held through a
// shared pointer that may be empty and may be shared with other materials.
// A material is shared by every shading shape that refers to it.
//
// A new material gets the default front material; it also gets the default
// back material when the process-wide back-face default is enabled (the
// application enables it at start-up; it is off until then), otherwise its
// back side stays empty. The default colours and materials are built on first
// use and never change afterwards.
//
// A side index other than 0 or 1 raises std::out_of_range.
//
// Record: the VymModelObject record, then the front and the back material,
// each as an openNURBS material record. There is no presence marker, so a
// material with an empty side cannot be stored: Serialize throws
// std::runtime_error "a material with an empty front or back side cannot be
// stored" before anything of its record is written.
// Reading always gives both sides.
//
// Threads: the process-wide setting may be read and written from any thread;
// the rest is used by one thread at a time, like every model object.

#include <array>
#include <memory>

#include "core/model/VymMemberWrapper.h"
#include "core/model/VymModelObject.h"

class ON_Color;
class ON_Material;

namespace Vy {

class VymMaterial : public VymModelObject
{
    DECLARE_SERIAL(VymMaterial)

public:
    using Sides = std::array<std::shared_ptr<ON_Material>, 2>;

    ~VymMaterial() override;

    // That side's material, without a notice (empty when the side has none).
    std::shared_ptr<const ON_Material> GetPrimitive(int side) const;
    // A modifying access, then that side's material for editing.
    std::shared_ptr<ON_Material> GetModifiablePrimitive(int side);
    // A modifying access, then the side becomes a copy of the default
    // material of that side (assigned into the held material, or a new one
    // when the side is empty).
    void SetDefault(int side);

    // Side 0: red 118, green 94, blue 22; side 1: red 0, green 0, blue 127
    // (both opaque).
    static const ON_Color& GetDefaultDiffuse(int side);
    // openNURBS's default material with that side's diffuse colour, shine
    // 80.64 and a specular grey of 128.
    static const ON_Material& GetDefaultMaterial(int side);
    static void EnableDefaultBackFaceMaterial(bool enable);
    static bool IsEnableDefaultBackFaceMaterial();

    // Copies each present side into `target` through `map`, so that materials
    // sharing an ON_Material share its copy; false when a side cannot be
    // copied.
    bool DeepCopy(boost::intrusive_ptr<VymMaterial> target, VyuDuplicateMap& map) const;

protected:
    VymMaterial();

    void Serialize(CArchive& ar) override;
    void OnPreModify() override;
    void OnTraverseChildren(VyaVisitor& visitor) const override;
    boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap& map,
                                                     boost::intrusive_ptr<VymModel> target) const override;

private:
    friend class VymModel;

    VymMemberWrapper<Sides> m_primitives;
};

} // namespace Vy
