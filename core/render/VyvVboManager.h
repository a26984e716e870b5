// VyvVboManager: the one gateway through which the rendering layer specifies
// the fixed-function client arrays and vertex buffer objects.
//
// It hands out buffer names in shared holders (CreateVbo), fills buffers
// (SetBufferData, SetBufferSubData), sets the four client arrays (vertex,
// normal, colour, texture coordinate) while caching the GL bindings, and
// draws. Its discipline: before every draw each array kind must have been
// specified exactly as often as the vertex array, an absent array with name
// -1 (all bits set); name 0 means client memory (the pointer is an address),
// any other name a buffer (the pointer is a byte offset into it). So a draw
// never reads an array left over from an earlier draw. Buffers released by
// their last holder are deleted together at the next frame boundary
// (OnBeginDraw / OnEndDraw).
//
// Ownership: one manager per rendering context (contexts that share GL
// objects share one). Holders made by CreateVbo may outlive their manager:
// their deleter reaches it only while it lives (through a token the manager
// drops when it goes) and otherwise only frees the name, whose buffer goes
// with the GL context.
//
// Threads: every member except construction and destruction needs the
// manager's GL context current on the calling thread; no locks. Holders are
// released on that same thread.
//
// Errors (the manager stays usable after each; the pointer counts are equal
// again): std::runtime_error "cannot create vbo", "invalid vbo bind",
// "invalid vbo", "invalid array type", "SetNormalPointer count !=
// SetVertexPointer count" (and the colour and texture-coordinate forms);
// VyvGLException after a GL error when creating or filling a buffer, and with
// GL_OUT_OF_MEMORY for an upload of 2^32 bytes or more.
#pragma once

#include "core/render/GLTypes.h"
#include "core/render/VyvVboHeader.h"

#include <array>
#include <memory>
#include <cstdint>
#include <vector>

namespace Vy {

class VyvRenderingContext;

class VyvVboManager {
public:
    // The array kinds, in the order every frame boundary specifies them.
    enum Type { VERTEX = 0, NORMAL = 1, COLOR = 2, TEXCOORD = 3 };

    // No GL call.
    VyvVboManager();
    // No GL call: names still queued for deletion go with the GL context.
    virtual ~VyvVboManager();
    VyvVboManager(const VyvVboManager&) = delete;
    VyvVboManager& operator=(const VyvVboManager&) = delete;

    // A new buffer name in a holder with an empty header.
    VyvVboHolder CreateVbo();
    // Binds the buffer to target (GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER),
    // fills it and marks it valid.
    void SetBufferData(GLuint vbo, GLenum target, long long size, const void* data, GLenum usage);
    // Overwrites part of a valid buffer (no GL error check).
    void SetBufferSubData(GLuint vbo, GLenum target, long long offset, long long size, const void* data);

    // Specify one array each; see the class comment for vbo. The normal array
    // is absent while lighting is off, the colour array while the render mode
    // is not GL_RENDER, the texture-coordinate array while 2-D texturing is
    // off, and any kind while it is ignored; its count still rises.
    void SetVertexPointer(GLuint vbo, int size, GLenum type, int stride, const void* pointer);
    void SetNormalPointer(GLuint vbo, GLenum type, int stride, const void* pointer);
    void SetColorPointer(GLuint vbo, int size, GLenum type, int stride, const void* pointer);
    void SetTexCoordPointer(GLuint vbo, int size, GLenum type, int stride, const void* pointer);

    // An ignored kind (named by its GL array enum) is always specified as
    // absent; setting the flag on a present array makes it absent at once
    // without counting. Every frame boundary clears the flags.
    void SetIgnorePointer(GLenum arrayKind, unsigned char ignore);
    bool IsIgnorePointer(GLenum arrayKind) const;

    // Check the pointer counts, then draw. indexVbo: 0 = indices is a client
    // address, a name = indices is an offset into that buffer, -1 = draw
    // nothing.
    void DrawArrays(GLenum mode, int first, int count);
    void DrawElements(GLuint indexVbo, GLenum mode, int count, GLenum type, const void* indices);

    // Sets all four pointer counts to the vertex count.
    void ResetPointerCount();

    // Frame boundaries: every array absent, element buffer 0, nothing ignored,
    // released buffers deleted. Throws the count error when a draw was left
    // incomplete (then nothing after the check is done).
    void OnBeginDraw(VyvRenderingContext*);
    void OnEndDraw(VyvRenderingContext*);

    // True when the current context's GL version is 2.1 or later.
    static bool IsAvailableGLVersion();
    // The same test on a version string: its leading decimal number, read as
    // a floating-point number, is at least 2.1. False for null.
    static bool IsAvailableGLVersion(const char* version);

private:
    bool BindBufferAndSetClientState(GLuint vbo, Type type);
    void CheckSetPointerCount();
    void CheckValidVBO(GLuint vbo);
    static Type ConvertArrayType(GLenum arrayKind);
    static GLenum ConvertArrayType(Type type);
    void Reset();
    void MarkValid(GLuint vbo);
    void Release(GLuint* name) noexcept;

    std::array<GLuint, 4> m_binding;
    std::array<std::uint64_t, 4> m_pointerCount;
    std::array<bool, 4> m_ignore;
    GLuint m_boundArrayBuffer = 0;
    GLuint m_boundElementBuffer = 0;
    std::vector<GLuint> m_deletionQueue;
    std::vector<bool> m_validBuffers; // indexed by buffer name; its size is the capacity
    // Expires with the manager; the holders' deleters check it.
    std::shared_ptr<VyvVboManager*> m_self;
};

} // namespace Vy
