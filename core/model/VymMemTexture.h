#pragma once
// VymMemTexture: a texture whose image is held in memory.
//
// Its name, and so its URL, is the 36-character text of its own GUID in
// openNURBS's upper-case form, given at construction. The image is shared with every holder (a copy of the
// texture shares it too). CopyTextureFile saves the image in the format the
// file name's extension names (.png, .jpg, .jpeg, .bmp); false without an
// image or when saving fails. Nothing throws.
//
// Record: the VymModelObject record only; the name and image are not stored.

#include <memory>
#include <string>

#include "core/model/VymMemberWrapper.h"
#include "core/model/VymTexture.h"

namespace Vy {

class VymMemTexture : public VymTexture
{
    DECLARE_SERIAL(VymMemTexture)

public:
    ~VymMemTexture() override;

    void SetImage(std::shared_ptr<const CImage> image);

    std::wstring GetTextureUrl() const override;
    std::shared_ptr<const CImage> Load() const override;
    bool CopyTextureFile(const std::wstring& path) const override;

    // The texture part, then the source's name and (shared) image.
    bool DeepCopy(boost::intrusive_ptr<VymMemTexture> target, VyuDuplicateMap& map) const;

protected:
    VymMemTexture();

    boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap& map,
                                                     boost::intrusive_ptr<VymModel> target) const override;

private:
    friend class VymModel;

    VymMemberWrapper<std::wstring> m_name;
    VymMemberWrapper<std::shared_ptr<const CImage>> m_image;
};

} // namespace Vy
