/*
 * Shares one GL texture among all textures with the same URL. A record per URL counts its users,
 * and each texture carries its own info under this manager as key, so a repeated request is
 * answered without a lookup by URL. The first use of a URL loads the image, unless the time budget
 * is spent, in which case the caller has to ask again. Releasing the last user only queues the GL
 * name; it is deleted when DestroyUnusedTextures or DestroyAllTextures is called with a context.
 */
#include "core/render/VyvTextureManager.h"

#include "core/render/VyvRenderingContext.h"
#include "platform/image/CImage.h"
#include "platform/win32/TimeApi.h"

namespace Vy {

namespace {

VymTexture::TextureInfo MakeInfo(GLuint name, int width, int height)
{
    VymTexture::TextureInfo info;
    info.m_nTextureId = static_cast<int32_t>(name);
    info.m_nWidth = width;
    info.m_nHeight = height;
    return info;
}

GLuint NameOf(const VymTexture::TextureInfo& info)
{
    return static_cast<GLuint>(info.m_nTextureId);
}

} // namespace

VyvTextureManager::VyvTextureManager()
{
    // Asks for a 1 ms timer, since timeGetTime can otherwise advance in steps too coarse to time
    // short loads.
    timeBeginPeriod(1);
}

VyvTextureManager::~VyvTextureManager() = default;

std::shared_ptr<const CImage> VyvTextureManager::LoadImageW(const VymTexture* texture)
{
    return texture->Load();
}

VyvTextureManager::EStatus VyvTextureManager::CreateTexture(const VymTexture* texture, VyvRenderingContext* context,
                                                            VymTexture::TextureInfo& out)
{
    if (!context || context->IsBitMapMode() || !texture)
        return TEXTURE_UNAVAILABLE;
    // A texture that already has info was counted when it got it; returning here keeps it at one
    // count however often it is requested.
    if (const VymTexture::TextureInfo* known = texture->GetTextureInfo(this)) {
        out = *known;
        return NameOf(out) == kInvalidTexture ? TEXTURE_UNAVAILABLE : TEXTURE_EXISTED;
    }

    const std::wstring url = texture->GetTextureUrl();
    ImageRecord& record = m_images[url];
    if (record.count == 0) {
        // The check comes before the load, so one load may overrun the limit: with limit 20 and 15
        // spent, a 30 ms load still runs and brings the total to 45, and the next URL without
        // users is postponed. URLs that have users skip this check.
        if (m_timeSpent > m_timeLimit) {
            ++m_skippedCount;
            return TEXTURE_POSTPONED; // the empty record is filled on a later call
        }
        const DWORD start = m_timeLimit != 0 ? timeGetTime() : 0;
        if (const std::shared_ptr<const CImage> image = LoadImageW(texture)) {
            record.name = context->CreateTexture(*image, false);
            record.width = image->GetWidth();
            record.height = image->GetHeight();
        } else {
            // A failed load is recorded and counted like a good one, so other textures with this
            // URL get TEXTURE_UNAVAILABLE without another load until the last user is released.
            record.name = kInvalidTexture;
        }
        if (m_timeLimit != 0)
            m_timeSpent += timeGetTime() - start;
    }

    ++record.count;
    out = MakeInfo(record.name, record.width, record.height);
    texture->SetTextureInfo(this, out);
    m_registered[texture] = url;
    return record.name == kInvalidTexture ? TEXTURE_UNAVAILABLE : TEXTURE_CREATED;
}

std::pair<GLuint, VyvTextureManager::EStatus> VyvTextureManager::CreateTexture(const VymTexture* texture,
                                                                               VyvRenderingContext* context)
{
    VymTexture::TextureInfo info = MakeInfo(0, 0, 0); // name 0 unless a record is found or made
    const EStatus status = CreateTexture(texture, context, info);
    return {NameOf(info), status};
}

std::pair<GLuint, VyvTextureManager::EStatus> VyvTextureManager::FindTexture(const VymTexture* texture,
                                                                             VyvRenderingContext* context) const
{
    if (texture && context && !context->IsBitMapMode())
        if (const VymTexture::TextureInfo* known = texture->GetTextureInfo(this))
            return {NameOf(*known), TEXTURE_EXISTED};
    return {0, TEXTURE_UNAVAILABLE};
}

void VyvTextureManager::DeleteTexture(const VymTexture* texture)
{
    if (!texture || !texture->EraseTextureInfo(this))
        return;
    const auto registered = m_registered.find(texture);
    if (registered == m_registered.end())
        return;
    // Copied because the erase below destroys the string that the iterator refers to.
    const std::wstring url = registered->second;
    m_registered.erase(registered);
    const auto image = m_images.find(url);
    if (image == m_images.end())
        return;
    if (image->second.count > 0)
        --image->second.count;
    if (image->second.count == 0) {
        // No context is at hand here, so the name waits in the list.
        if (image->second.name != kInvalidTexture && image->second.name != 0)
            m_deletionList.push_back(image->second.name);
        m_images.erase(image);
    }
}

void VyvTextureManager::DestroyUnusedTextures(VyvRenderingContext* context)
{
    for (GLuint name : m_deletionList)
        context->DeleteTexture(name);
    m_deletionList.clear();
}

void VyvTextureManager::DestroyAllTextures(VyvRenderingContext* context)
{
    // Queued names have already left m_images, so the loop below can't delete them a second time.
    DestroyUnusedTextures(context);
    for (const auto& [url, record] : m_images)
        if (record.count != 0 && record.name != kInvalidTexture && record.name != 0)
            context->DeleteTexture(record.name);
    // Info left on a texture would make a later CreateTexture return a deleted name as
    // TEXTURE_EXISTED. The registered pointers are dereferenced here, so a texture must go through
    // DeleteTexture before it is destroyed.
    for (const auto& [texture, url] : m_registered)
        texture->EraseTextureInfo(this);
    m_registered.clear();
    m_images.clear();
}

std::size_t VyvTextureManager::GetUserCount(const std::wstring& url) const
{
    // A postponed URL has a record with no users and gives 0, just like an unknown one.
    const auto image = m_images.find(url);
    return image == m_images.end() ? 0 : image->second.count;
}

} // namespace Vy
