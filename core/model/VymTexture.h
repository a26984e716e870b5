#pragma once
// VymTexture: the image of a shading shape, named by a URL.
//
// A texture loads its image anew on every Load (the caller keeps it) and can
// write its image to a file. It also keeps, for the renderer's texture
// manager, one TextureInfo per drawer (what that drawer made of the image);
// this bookkeeping belongs to the running process, changes through const
// access and is neither stored nor copied.
//
// Record: the VymModelObject record only (the image, path or name are not
// stored, and shading shapes do not store their texture either).

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/model/VymModelObject.h"
#include "platform/win32/WinTypes.h"

class CImage;

namespace Vy {

class VymTexture : public VymModelObject
{
    DECLARE_DYNAMIC(VymTexture)

public:
    // Filled by the texture manager: the drawing texture's identifier (-1
    // when loading the image failed) and the image size in pixels.
    struct TextureInfo
    {
        int32_t m_nTextureId = -1;
        int32_t m_nWidth = 0;
        int32_t m_nHeight = 0;
    };

    ~VymTexture() override;

    virtual std::wstring GetTextureUrl() const = 0;
    // The image, or empty when it cannot be had.
    virtual std::shared_ptr<const CImage> Load() const = 0;
    // Writes the image to `path`; false on failure.
    virtual bool CopyTextureFile(const std::wstring& path) const = 0;

    // The entry of that drawer, or null. The pointer is valid until the next
    // SetTextureInfo or EraseTextureInfo.
    TextureInfo* GetTextureInfo(const void* drawer) const;
    // Replaces the drawer's entry or appends one.
    void SetTextureInfo(const void* drawer, const TextureInfo& info) const;
    // Removes the drawer's entry by moving the last entry into its place;
    // false when there is none.
    bool EraseTextureInfo(const void* drawer) const;

    // The bookkeeping is per process and per drawer: nothing to copy.
    bool DeepCopy(boost::intrusive_ptr<VymTexture> target, VyuDuplicateMap& map) const;

protected:
    VymTexture();

    void OnPreModify() override;
    void OnTraverseChildren(VyaVisitor& visitor) const override;
    boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap& map,
                                                     boost::intrusive_ptr<VymModel> target) const override;

private:
    mutable std::vector<std::pair<const void*, TextureInfo>> m_textureInfos;
};

} // namespace Vy
