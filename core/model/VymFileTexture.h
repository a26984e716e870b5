#pragma once
// VymFileTexture: a texture whose image is read from a file.
//
// The URL is "file://" followed by the path as stored (no escaping). Load
// reads the file anew each time: a path whose extension is "tga" in any
// letter case goes through the TGA reader, any other path through CImage
// (PNG, JPEG, BMP, recognised by content); it returns an empty pointer when
// the file cannot be read or holds no picture the reader knows. CopyTextureFile copies the file, replacing an
// existing one. Neither throws.
//
// Record: the VymModelObject record only; the path is not stored.

#include <string>

#include "core/model/VymMemberWrapper.h"
#include "core/model/VymTexture.h"

namespace Vy {

class VymFileTexture : public VymTexture
{
    DECLARE_SERIAL(VymFileTexture)

public:
    ~VymFileTexture() override;

    const std::wstring& GetTextureFilePath() const { return m_path.Get(); }
    void SetTextureFilePath(const std::wstring& path);

    std::wstring GetTextureUrl() const override;
    std::shared_ptr<const CImage> Load() const override;
    bool CopyTextureFile(const std::wstring& path) const override;

    // The texture part, then the path.
    bool DeepCopy(boost::intrusive_ptr<VymFileTexture> target, VyuDuplicateMap& map) const;

protected:
    VymFileTexture();

    boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap& map,
                                                     boost::intrusive_ptr<VymModel> target) const override;

private:
    friend class VymModel;

    VymMemberWrapper<std::wstring> m_path;
};

} // namespace Vy
