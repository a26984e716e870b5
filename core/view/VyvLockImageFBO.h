// VyvLockImageFBO: the frozen picture of a screen-locked view, kept in an
// off-screen frame buffer object.
//
// The constructor draws the view once, through its drawing pipeline
// (VyvView::DrawFBO), into a frame buffer object of the given size (sized up
// to powers of two, made on the view's window rendering context; multisampled
// for samples of 2 and more, the pipeline then resolving it into its
// single-sample buffer). ReadLockedImage copies the picture into a 32-bit
// image, upright; BlitLockedImage stretches it over the view's client area
// (into a multisampled window through a single-sample buffer of the window's
// size, since a stretching blit into a multisampled buffer is not allowed).
//
// The view and its rendering context must outlive the picture; the frame
// buffer object is freed on that context when the picture goes.
// User-interface thread only. Errors: std::invalid_argument for a view
// without a rendering context; the exceptions of the view's drawing and of
// CreateAutoReleaseFBO; std::runtime_error when the context cannot be made
// current; VyvGLException after a GL error of a read or a blit (the frame is
// ended first).
#pragma once

#include "core/render/VyvRenderingContext.h"
#include "platform/win32/AtlTypes.h"

#include <array>
#include <memory>

class CImage;

namespace Vy {

class VyvView;
struct vector4;

class VyvLockImageFBO
{
public:
    VyvLockImageFBO(VyvView* view, int samples, const CSize& size, const std::array<vector4, 4>& colors,
                    bool drawHUD);
    virtual ~VyvLockImageFBO();
    VyvLockImageFBO(const VyvLockImageFBO&) = delete;
    VyvLockImageFBO& operator=(const VyvLockImageFBO&) = delete;

    // The picture as a 32-bit bottom-up image of the picture's size.
    std::shared_ptr<CImage> ReadLockedImage();
    // Stretches the picture over the view's client rectangle and ends the
    // frame with a buffer swap; returns what EndDraw returns.
    bool BlitLockedImage();

    const CSize& GetSize() const { return m_size; }

private:
    // The frame buffer that holds the single-sample picture.
    GLuint PictureFrameBuffer() const;

    VyvView* m_view;
    CSize m_size;
    std::shared_ptr<VyvRenderingContext::FBO> m_fbo;
};

} // namespace Vy
