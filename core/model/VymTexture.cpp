/*
 * Keeps a small table that maps a drawer's address to what that drawer made of the image, searched
 * linearly and changed through const methods because the table is mutable. Duplication goes
 * through the base class alone, so a copy starts with an empty table.
 */
#include "core/model/VymTexture.h"

#include <algorithm>

#include "core/model/VymModel.h"

namespace Vy {

IMPLEMENT_DYNAMIC(VymTexture, VymModelObject)

VY_IMPLEMENT_MODEL_REFCOUNT(VymTexture)

VymTexture::VymTexture() = default;

VymTexture::~VymTexture() = default;

VymTexture::TextureInfo* VymTexture::GetTextureInfo(const void* drawer) const
{
    // Drawers are compared by address and never dereferenced.
    const auto found = std::find_if(m_textureInfos.begin(), m_textureInfos.end(),
                                    [drawer](const auto& entry) { return entry.first == drawer; });
    return found == m_textureInfos.end() ? nullptr : &found->second;
}

void VymTexture::SetTextureInfo(const void* drawer, const TextureInfo& info) const
{
    if (TextureInfo* existing = GetTextureInfo(drawer))
        *existing = info;
    else
        m_textureInfos.emplace_back(drawer, info);
}

bool VymTexture::EraseTextureInfo(const void* drawer) const
{
    const auto found = std::find_if(m_textureInfos.begin(), m_textureInfos.end(),
                                    [drawer](const auto& entry) { return entry.first == drawer; });
    if (found == m_textureInfos.end())
        return false;
    *found = m_textureInfos.back();
    // Order is not kept: erasing A from A, B, C leaves C, B. If the entry is itself the last, it
    // is assigned to itself and then dropped.
    m_textureInfos.pop_back();
    return true;
}

bool VymTexture::DeepCopy(boost::intrusive_ptr<VymTexture> target, VyuDuplicateMap& map) const
{
    return VymModelObject::DeepCopy(target, map);
}

boost::intrusive_ptr<VymModelObject> VymTexture::OnDuplicate(VyuDuplicateMap& map,
                                                             boost::intrusive_ptr<VymModel> target) const
{
    return DuplicateThrough<VymTexture>(map, std::move(target));
}

void VymTexture::OnPreModify()
{
    VymModelObject::OnPreModify();
}

void VymTexture::OnTraverseChildren(VyaVisitor&) const
{
}

} // namespace Vy
