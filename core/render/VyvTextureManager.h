// VyvTextureManager: the GL textures of a model drawer's texture objects.
//
// Texture objects (VymTexture) with the same image address (their URL when
// their texture was made) share one GL texture, counted by its users. Each
// texture object carries, keyed by this manager's address, the record of the
// texture it got (VymTexture::TextureInfo: name, width, height; the name
// all bits set when its image could not be loaded). A texture whose last user
// is gone is deleted only when the drawer says so (DestroyUnusedTextures).
// Image loading (LoadImageW, replaceable) and texture creation within one
// frame can be limited in time: once the frame's loading time exceeds the
// limit, new textures are postponed and counted, and the drawer draws again
// later. Loading time is measured in milliseconds of the multimedia clock.
//
// Bitmap-mode contexts get no textures. Members that make or delete GL
// textures need the context current. User-interface thread only; no locks.
// The destructor makes no GL call. Nothing here throws but what loading an
// image or making a texture throws.
#pragma once

#include "core/model/VymTexture.h"
#include "core/render/GLTypes.h"
#include "platform/win32/WinTypes.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CImage;

namespace Vy {

class VyvRenderingContext;

class VyvTextureManager
{
public:
    // The outcome of making or finding a texture.
    enum EStatus {
        TEXTURE_CREATED = 0,     // made now, or shared with a texture object of the same address
        TEXTURE_EXISTED = 1,     // already made for this texture object
        TEXTURE_POSTPONED = 2,   // the frame's loading time is used up: asked again later
        TEXTURE_UNAVAILABLE = 3, // bitmap-mode context, no texture object, or an image that does not load
    };
    // The name of a texture whose image could not be loaded.
    static constexpr GLuint kInvalidTexture = 0xFFFFFFFFu;

    // Asks for a 1 ms resolution of the multimedia clock.
    VyvTextureManager();
    virtual ~VyvTextureManager();
    VyvTextureManager(const VyvTextureManager&) = default;
    VyvTextureManager& operator=(const VyvTextureManager&) = default;

    // The texture of the texture object, made (or shared) when it has none.
    EStatus CreateTexture(const VymTexture* texture, VyvRenderingContext* context, VymTexture::TextureInfo& out);
    std::pair<GLuint, EStatus> CreateTexture(const VymTexture* texture, VyvRenderingContext* context);
    // (name, TEXTURE_EXISTED) when the texture object carries a record of
    // this manager and the context is not in bitmap mode, else
    // (0, TEXTURE_UNAVAILABLE). Never loads.
    std::pair<GLuint, EStatus> FindTexture(const VymTexture* texture, VyvRenderingContext* context) const;
    // Drops the texture object's use of its image (found by the address it
    // was made under, even when the object's URL changed since); the texture
    // of the last user goes on the deletion list.
    void DeleteTexture(const VymTexture* texture);
    // Deletes the textures on the deletion list.
    void DestroyUnusedTextures(VyvRenderingContext* context);
    // Deletes every texture of the manager and forgets every record.
    void DestroyAllTextures(VyvRenderingContext* context);

    // Loading time per frame in milliseconds; 0: no limit.
    void LimitCreateTextureTime(DWORD milliseconds) { m_timeLimit = milliseconds; }
    void ResetTimer() { m_timeSpent = 0; }
    void ResetSkippedCount() { m_skippedCount = 0; }
    std::size_t GetSkippedCount() const { return m_skippedCount; }

    // Bookkeeping, for callers that watch it: the users of the texture of an
    // image address (0 when none), and the names awaiting deletion.
    std::size_t GetUserCount(const std::wstring& url) const;
    const std::vector<GLuint>& GetUnusedTextures() const { return m_deletionList; }

protected:
    // The image of the texture object; null when it cannot be loaded. The
    // default asks the object (VymTexture::Load).
    virtual std::shared_ptr<const CImage> LoadImageW(const VymTexture* texture);

private:
    struct ImageRecord {
        GLuint name = 0;
        int width = 0;
        int height = 0;
        std::size_t count = 0;
    };

    DWORD m_timeLimit = 0;
    DWORD m_timeSpent = 0;
    std::size_t m_skippedCount = 0;
    // Texture objects with a record of this manager, with the image address
    // their record was made under.
    std::map<const VymTexture*, std::wstring> m_registered;
    std::map<std::wstring, ImageRecord> m_images;
    std::vector<GLuint> m_deletionList;
};

} // namespace Vy
