// Frame buffer objects of the rendering context.
#include "core/render/VyvRenderingContext.h"

#include <GL/glew.h>

#include <algorithm>
#include <stdexcept>

namespace Vy {

namespace {

// Builds and frees frame buffer objects, and rounds sizes up to a power of two. CreateFBO turns a
// signed code into one of three layouts: a depth texture alone, a single-sample target, or a
// multisampled target with a second one to resolve into. It records the effective code and the
// texture flag in the FBO, and DeleteFBO reads both back to tell texture names from render buffer
// names. The two methods must therefore agree on which layout uses which kind of object. GL calls
// act on the current context, and both methods leave frame buffer 0 bound.
struct ColorFormat {
    GLenum internalFormat;
    GLenum format;
    GLenum type;
};

// Single-sample colour formats by effective code (read as signed).
ColorFormat SingleSampleFormat(signed char code)
{
    switch (code) {
    case -2: // 254
        return {GL_RGBA32F, GL_RGBA, GL_FLOAT};
    case -3: // 253
        return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
    case -4: // 252
        return {GL_R32F, GL_RED, GL_FLOAT};
    // Reached for 0 and 1 and also for codes below -4; CreateFBO handles -1 and codes from 2 up
    // without this table.
    default:
        return {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE};
    }
}

} // namespace

// Overwrites out without freeing what it held, so an FBO still in use must go through DeleteFBO
// first. On failure out is reset and std::runtime_error is thrown. The frame buffer bound before
// the call is not restored.
void VyvRenderingContext::CreateFBO(int width, int height, char code, bool useTexture, FBO& out)
{
    GLint maxSamples = 0; // stays 0 when it cannot be read
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // Whether plain char is signed depends on the platform; the cast makes a byte of 254 read as
    // -2 everywhere.
    const signed char requested = static_cast<signed char>(code);
    // The minimum caps sample counts but lets negative format codes through: with a maximum of 4,
    // a request of 8 becomes 4 and -3 stays -3. With a maximum of 0, a request of 8 becomes 0, a
    // plain single-sample target.
    const signed char effective = static_cast<signed char>(std::min<int>(maxSamples, requested));
    out = FBO{};
    // Set before any GL object is made, because fail may call DeleteFBO on a half-built FBO and
    // that picks the delete call by this code.
    out.code = static_cast<char>(effective);
    out.usesTexture = useTexture;
    out.width = width;
    out.height = height;

    // Whatever was made for an object that cannot be completed goes again,
    // and so do the GL errors its calls raised (a size beyond the driver's
    // limit, memory): left pending, they failed the next object or drawing.
    auto fail = [&](const char* message) {
        // Must come before the reset, which wipes the names to delete.
        DeleteFBO(out);
        out = FBO{};
        // The loop is bounded because glGetError can keep reporting an error when no context is
        // usable.
        for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
        }
        throw std::runtime_error(message);
    };

    // A colour texture made as single-sample targets make it.
    auto makeColorTexture = [&](const ColorFormat& f) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        BindTexture2D(texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Only level 0 is allocated, and GL's default minifying filter needs mipmaps; without this
        // line the texture would be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(f.internalFormat), width, height, 0, f.format, f.type,
                     nullptr);
        return texture;
    };
    // A count of 0 selects plain storage. The new buffer stays bound to the render buffer target.
    auto makeRenderBuffer = [&](GLsizei samples, GLenum internalFormat) {
        GLuint buffer = 0;
        glGenRenderbuffersEXT(1, &buffer);
        glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, buffer);
        if (samples > 0)
            glRenderbufferStorageMultisampleEXT(GL_RENDERBUFFER_EXT, samples, internalFormat, width, height);
        else
            glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, internalFormat, width, height);
        return buffer;
    };
    auto complete = [] { return glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) == GL_FRAMEBUFFER_COMPLETE_EXT; };

    if (effective == -1) { // 255: depth texture only
        glGenTextures(1, &out.depthBuffer);
        BindTexture2D(out.depthBuffer);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glTexParameteri(GL_TEXTURE_2D, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, width, height, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                     nullptr);
        glGenFramebuffersEXT(1, &out.frameBuffer);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, out.frameBuffer);
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, out.depthBuffer, 0);
        // There is no colour attachment, so drawing and reading colour are switched off; otherwise
        // the completeness check could fail. Both settings belong to this frame buffer object, not
        // to the default one.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        if (!complete())
            fail("cannot create MSAA FBO");
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        return;
    }

    if (effective <= 1) { // single sample
        const ColorFormat f = SingleSampleFormat(effective);
        out.colorBuffer = useTexture ? makeColorTexture(f) : makeRenderBuffer(0, f.internalFormat);
        out.depthBuffer = makeRenderBuffer(0, GL_DEPTH_COMPONENT24);
        glGenFramebuffersEXT(1, &out.frameBuffer);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, out.frameBuffer);
        if (useTexture)
            glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, out.colorBuffer, 0);
        else
            glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                                         out.colorBuffer);
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                     out.depthBuffer);
        if (!complete())
            fail("cannot create FBO");
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        return;
    }

    // Multisampled, with a single-sample target to resolve into.
    out.colorBuffer = makeRenderBuffer(effective, GL_RGBA);
    // Colour and depth need the same sample count, or the frame buffer is incomplete.
    out.depthBuffer = makeRenderBuffer(effective, GL_DEPTH_COMPONENT24);
    glGenFramebuffersEXT(1, &out.frameBuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, out.frameBuffer);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, out.colorBuffer);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, out.depthBuffer);
    if (!complete())
        fail("cannot create MSAA FBO");
    const ColorFormat rgba{GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE};
    // The multisampled colour is a render buffer whatever useTexture says; the flag decides only
    // the kind of this resolve target. Copying the samples across is not done here.
    out.resolveColorBuffer = useTexture ? makeColorTexture(rgba) : makeRenderBuffer(0, GL_RGBA);
    out.resolveDepthBuffer = makeRenderBuffer(0, GL_DEPTH_COMPONENT24);
    glGenFramebuffersEXT(1, &out.resolveFrameBuffer);
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, out.resolveFrameBuffer);
    if (useTexture)
        glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, out.resolveColorBuffer,
                                  0);
    else
        glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT,
                                     out.resolveColorBuffer);
    glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                                 out.resolveDepthBuffer);
    if (!complete())
        fail("cannot create FBO");
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
}

// Names of zero are skipped, so a partly built FBO can be passed. The struct is const and keeps
// its old names, which must not be used afterwards.
void VyvRenderingContext::DeleteFBO(const FBO& fbo)
{
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    auto deleteTexture = [&](GLuint name) {
        BindTexture2D(0);
        glDeleteTextures(1, &name);
    };
    auto deleteRenderBuffer = [](GLuint name) { glDeleteRenderbuffersEXT(1, &name); };
    const signed char code = static_cast<signed char>(fbo.code);
    if (fbo.frameBuffer)
        glDeleteFramebuffersEXT(1, &fbo.frameBuffer);
    if (fbo.depthBuffer) {
        // Only the depth-only layout keeps its depth in a texture.
        if (code == -1)
            deleteTexture(fbo.depthBuffer);
        else
            deleteRenderBuffer(fbo.depthBuffer);
    }
    if (fbo.colorBuffer) {
        // With code 4 and usesTexture set, colorBuffer is a render buffer and resolveColorBuffer
        // the texture; with code 1, colorBuffer itself is the texture.
        if (code <= 1 && fbo.usesTexture)
            deleteTexture(fbo.colorBuffer);
        else
            deleteRenderBuffer(fbo.colorBuffer);
    }
    if (fbo.resolveFrameBuffer)
        glDeleteFramebuffersEXT(1, &fbo.resolveFrameBuffer);
    if (fbo.resolveDepthBuffer)
        deleteRenderBuffer(fbo.resolveDepthBuffer);
    if (fbo.resolveColorBuffer) {
        if (fbo.usesTexture)
            deleteTexture(fbo.resolveColorBuffer);
        else
            deleteRenderBuffer(fbo.resolveColorBuffer);
    }
}

// Smallest power of two not below n: 5 gives 8 and 8 stays 8. Zero and negative values give 1.
int CalcMinPow2(int n)
{
    // The limit is 2^30 - 1, so p stops at 2^30 at the latest and the shift cannot overflow a
    // 32-bit int.
    if (n > 1073741823)
        throw std::runtime_error("n is too large in CalcMinPow2()");
    int p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

} // namespace Vy
