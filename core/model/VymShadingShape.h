#pragma once
// VymShadingShape: a shape drawn with a material and a texture, both shared
// with other shapes and both optional.
//
// Record: the VymShape record, then the material as an object reference. The
// texture is not stored: a read shading shape has none.

#include "core/model/VymMemberWrapper.h"
#include "core/model/VymShape.h"

namespace Vy {

class VymShadingShape : public VymShape
{
    DECLARE_DYNAMIC(VymShadingShape)

public:
    ~VymShadingShape() override;

    boost::intrusive_ptr<VymMaterial> GetMaterial() const { return m_material.Get(); }
    void SetMaterial(boost::intrusive_ptr<VymMaterial> material);
    boost::intrusive_ptr<VymTexture> GetTexture() const { return m_texture.Get(); }
    void SetTexture(boost::intrusive_ptr<VymTexture> texture);
    unsigned GetMaterialChangedCount() const { return m_material.GetChangedCount(); }
    unsigned GetTextureChangedCount() const { return m_texture.GetChangedCount(); }

    std::wstring GetShapeName() const override;

    // The shape part, then material and texture through `map` (shapes that
    // share a material share its copy); false when one of them failed.
    bool DeepCopy(boost::intrusive_ptr<VymShadingShape> target, VyuDuplicateMap& map) const;

protected:
    VymShadingShape();

    void Serialize(CArchive& ar) override;
    // The material, then the texture.
    void OnTraverseChildren(VyaVisitor& visitor) const override;
    boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap& map,
                                                     boost::intrusive_ptr<VymModel> target) const override;

private:
    VymMemberWrapper<boost::intrusive_ptr<VymMaterial>> m_material;
    VymMemberWrapper<boost::intrusive_ptr<VymTexture>> m_texture;
};

} // namespace Vy
