/*
 * Names an in-memory image by the texture's own GUID text and shares the image pointer with its
 * users instead of copying pixels. The name is set at construction, and DeepCopy then replaces the
 * target's name with the source's, so a copy answers with the same URL. Load and CopyTextureFile
 * both work from the held image, which may be empty.
 */
#include "core/model/VymMemTexture.h"

#include "core/model/VymModel.h"
#include "platform/image/CImage.h"
#include "platform/opennurbs/ON_Uuid.h"

namespace Vy {

IMPLEMENT_SERIAL(VymMemTexture, VymTexture, VERSIONABLE_SCHEMA | 16)

VY_IMPLEMENT_MODEL_REFCOUNT(VymMemTexture)

namespace {

// The identifier's 36-character text in openNURBS's (upper-case) form.
std::wstring GuidText(const GUID& id)
{
    // 36 characters plus the terminating null.
    wchar_t text[37];
    return ON_UuidToString(id, text);
}

} // namespace

VymMemTexture::VymMemTexture() : m_name(this, GuidText(GetUUID())), m_image(this)
{
}

VymMemTexture::~VymMemTexture() = default;

void VymMemTexture::SetImage(std::shared_ptr<const CImage> image)
{
    m_image.Set(image);
}

std::wstring VymMemTexture::GetTextureUrl() const
{
    return m_name.Get();
}

std::shared_ptr<const CImage> VymMemTexture::Load() const
{
    return m_image.Get();
}

bool VymMemTexture::CopyTextureFile(const std::wstring& path) const
{
    const auto& image = m_image.Get();
    if (!image)
        return false;
    return SUCCEEDED(image->Save(path.c_str()));
}

bool VymMemTexture::DeepCopy(boost::intrusive_ptr<VymMemTexture> target, VyuDuplicateMap& map) const
{
    const bool complete = VymTexture::DeepCopy(target, map);
    // Without this the target would keep the text of its own GUID as its URL.
    target->m_name.Set(GetTextureUrl());
    target->SetImage(Load());
    return complete;
}

boost::intrusive_ptr<VymModelObject> VymMemTexture::OnDuplicate(VyuDuplicateMap& map,
                                                                boost::intrusive_ptr<VymModel> target) const
{
    return DuplicateThrough<VymMemTexture>(map, std::move(target));
}

} // namespace Vy
