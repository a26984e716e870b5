/*
 * Keeps a shadow of the GL state for four client arrays and two buffer targets, so that bind and
 * enable calls reach GL only on a change. A buffer goes from CreateVbo through SetBufferData,
 * which makes it usable, to the pointer setters and a draw call; its last holder then queues the
 * name, and Reset deletes it at a frame boundary. The setters count their calls per array, and
 * each draw compares the counts before it reaches GL. The shadow is right only while no other code
 * changes these bindings or array states in the same context.
 */
#include "core/render/VyvVboManager.h"

#include "core/render/VyvGLException.h"

#include <GL/glew.h>

#include <charconv>
#include <cstring>
#include <stdexcept>

namespace Vy {

namespace {
constexpr GLuint kAbsent = static_cast<GLuint>(-1);
// A starting size only, but it must stay above 0: growth works by doubling, and doubling 0 would
// loop forever.
constexpr std::size_t kInitialValidCapacity = 65536;
}

// All bindings start absent, which matches a fresh GL context where the client arrays are
// disabled. The first setter call with a real name therefore enables its array.
VyvVboManager::VyvVboManager()
    : m_binding{kAbsent, kAbsent, kAbsent, kAbsent}
    , m_pointerCount{0, 0, 0, 0}
    , m_ignore{false, false, false, false}
    , m_validBuffers(kInitialValidCapacity, false)
    , m_self(std::make_shared<VyvVboManager*>(this))
{
}

VyvVboManager::~VyvVboManager()
{
    // Holders that outlive the manager (a preview mesh kept after its view's
    // context went) find the token expired and only free their name.
    m_self.reset();
}

VyvVboManager::Type VyvVboManager::ConvertArrayType(GLenum arrayKind)
{
    switch (arrayKind) {
    case GL_VERTEX_ARRAY:
        return VERTEX;
    case GL_NORMAL_ARRAY:
        return NORMAL;
    case GL_COLOR_ARRAY:
        return COLOR;
    case GL_TEXTURE_COORD_ARRAY:
        return TEXCOORD;
    default:
        throw std::runtime_error("invalid array type");
    }
}

GLenum VyvVboManager::ConvertArrayType(Type type)
{
    switch (type) {
    case VERTEX:
        return GL_VERTEX_ARRAY;
    case NORMAL:
        return GL_NORMAL_ARRAY;
    case COLOR:
        return GL_COLOR_ARRAY;
    case TEXCOORD:
        return GL_TEXTURE_COORD_ARRAY;
    }
    throw std::runtime_error("invalid array type");
}

// Runs inside a shared_ptr deleter, so nothing may escape it. The valid flag drops at once
// although GL deletes the buffer later, so a stale name is refused as soon as its last holder is
// gone. A name of 0, left when no buffer could be generated, is not queued.
void VyvVboManager::Release(GLuint* name) noexcept
{
    if (*name != 0) {
        if (*name < m_validBuffers.size())
            m_validBuffers[*name] = false;
        try {
            m_deletionQueue.push_back(*name);
        } catch (...) {
            // Out of memory: the buffer then lives as long as the GL context.
        }
    }
    delete name;
}

// The new name is not marked valid yet: until SetBufferData has filled it, drawing from it throws
// "invalid vbo".
VyvVboHolder VyvVboManager::CreateVbo()
{
    // The deleter reaches the manager only while it lives: a holder may
    // outlive it (the buffer then goes with the GL context).
    std::shared_ptr<GLuint> name(new GLuint(0), [self = std::weak_ptr<VyvVboManager*>(m_self)](GLuint* n) {
        if (const std::shared_ptr<VyvVboManager*> manager = self.lock())
            (*manager)->Release(n);
        else
            delete n;
    });
    // The name already sits in its shared pointer here, so each throw below passes through the
    // deleter, which frees the memory and queues a nonzero name.
    glGenBuffers(1, name.get());
    if (*name == 0)
        throw std::runtime_error("cannot create vbo");
    if (const GLenum error = glGetError(); error != GL_NO_ERROR)
        throw VyvGLException(static_cast<int>(error), VYV_GL_LOCATION);
    VyvVboHolder holder{name, VyvVboHeader{}};
    // Grow until the name fits, however far beyond the capacity it lies.
    while (m_validBuffers.size() <= *name)
        m_validBuffers.resize(m_validBuffers.size() * 2, false);
    return holder;
}

void VyvVboManager::MarkValid(GLuint vbo)
{
    while (m_validBuffers.size() <= vbo)
        m_validBuffers.resize(m_validBuffers.size() * 2, false);
    m_validBuffers[vbo] = true;
}

void VyvVboManager::SetBufferData(GLuint vbo, GLenum target, long long size, const void* data, GLenum usage)
{
    if (vbo == 0 || vbo == kAbsent || (target != GL_ARRAY_BUFFER && target != GL_ELEMENT_ARRAY_BUFFER))
        throw std::runtime_error("invalid vbo bind");
    // The two targets have separate shadows, because binding one leaves the other untouched in GL.
    GLuint& bound = target == GL_ARRAY_BUFFER ? m_boundArrayBuffer : m_boundElementBuffer;
    if (bound != vbo) {
        glBindBuffer(target, vbo);
        bound = vbo;
    }
    // The cast also turns a negative size into a huge unsigned value, so it is refused here as
    // well.
    if (static_cast<unsigned long long>(size) >= (1ULL << 32))
        throw VyvGLException(GL_OUT_OF_MEMORY, VYV_GL_LOCATION);
    glBufferData(target, static_cast<GLsizeiptr>(size), data, usage);
    if (const GLenum error = glGetError(); error != GL_NO_ERROR)
        throw VyvGLException(static_cast<int>(error), VYV_GL_LOCATION);
    // Comes after the error check, so a first upload that failed leaves the buffer unusable.
    MarkValid(vbo);
}

void VyvVboManager::SetBufferSubData(GLuint vbo, GLenum target, long long offset, long long size, const void* data)
{
    if (vbo == 0 || vbo == kAbsent || (target != GL_ARRAY_BUFFER && target != GL_ELEMENT_ARRAY_BUFFER))
        throw std::runtime_error("invalid vbo bind");
    // Only a buffer that SetBufferData has filled has storage to overwrite.
    if (vbo >= m_validBuffers.size() || !m_validBuffers[vbo])
        throw std::runtime_error("invalid vbo");
    GLuint& bound = target == GL_ARRAY_BUFFER ? m_boundArrayBuffer : m_boundElementBuffer;
    if (bound != vbo) {
        glBindBuffer(target, vbo);
        bound = vbo;
    }
    glBufferSubData(target, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), data);
}

// Returns true when the caller must still issue its gl*Pointer call. The count rises before any
// early return, so a skipped or absent array still counts as specified.
bool VyvVboManager::BindBufferAndSetClientState(GLuint vbo, Type type)
{
    ++m_pointerCount[type];
    GLuint& binding = m_binding[type];
    // Name 0 never takes this shortcut: client memory may lie at a new address on each call.
    if (vbo != 0 && vbo == binding)
        return false; // already specified from this buffer in this frame
    if (binding == kAbsent && vbo != kAbsent)
        glEnableClientState(ConvertArrayType(type));
    else if (binding != kAbsent && vbo == kAbsent)
        glDisableClientState(ConvertArrayType(type));
    binding = vbo;
    // GL ties an array to the buffer bound at the moment of the gl*Pointer call, so the binding
    // has to be in place before the caller goes on.
    const GLuint buffer = vbo == kAbsent ? 0 : vbo;
    if (buffer != m_boundArrayBuffer) {
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        m_boundArrayBuffer = buffer;
    }
    return vbo != kAbsent;
}

void VyvVboManager::CheckValidVBO(GLuint vbo)
{
    if (vbo == 0 || vbo == kAbsent)
        return;
    if (vbo < m_validBuffers.size() && m_validBuffers[vbo])
        return;
    // Evens the counts before throwing. If the colour setter fails at counts 5, 5, 5, 4, all
    // become 5, and the next draw is not blamed for this one.
    ResetPointerCount();
    throw std::runtime_error("invalid vbo");
}

void VyvVboManager::ResetPointerCount()
{
    m_pointerCount.fill(m_pointerCount[VERTEX]);
}

// Reports the first mismatch in the order normal, colour, texture coordinate. Counts 3, 3, 2, 2
// give the colour message.
void VyvVboManager::CheckSetPointerCount()
{
    const std::uint64_t vertices = m_pointerCount[VERTEX];
    const char* message = nullptr;
    if (m_pointerCount[NORMAL] != vertices)
        message = "SetNormalPointer count != SetVertexPointer count";
    else if (m_pointerCount[COLOR] != vertices)
        message = "SetColorPointer count != SetVertexPointer count";
    else if (m_pointerCount[TEXCOORD] != vertices)
        message = "SetTexCoordPointer count != SetVertexPointer count";
    if (message) {
        ResetPointerCount();
        throw std::runtime_error(message);
    }
}

void VyvVboManager::SetVertexPointer(GLuint vbo, int size, GLenum type, int stride, const void* pointer)
{
    const GLuint effective = m_ignore[VERTEX] ? kAbsent : vbo;
    if (BindBufferAndSetClientState(effective, VERTEX)) {
        CheckValidVBO(vbo);
        glVertexPointer(size, type, stride, pointer);
    }
}

void VyvVboManager::SetNormalPointer(GLuint vbo, GLenum type, int stride, const void* pointer)
{
    // Lighting is read from GL at this call, so it must be switched before the normals are
    // specified, not between this call and the draw.
    const GLuint effective = m_ignore[NORMAL] || !glIsEnabled(GL_LIGHTING) ? kAbsent : vbo;
    if (BindBufferAndSetClientState(effective, NORMAL)) {
        CheckValidVBO(vbo);
        glNormalPointer(type, stride, pointer);
    }
}

void VyvVboManager::SetColorPointer(GLuint vbo, int size, GLenum type, int stride, const void* pointer)
{
    // The preset value lets an ignored array skip the GL query; the ignore flag alone then makes
    // it absent.
    GLint renderMode = GL_RENDER;
    if (!m_ignore[COLOR])
        glGetIntegerv(GL_RENDER_MODE, &renderMode);
    const GLuint effective = m_ignore[COLOR] || renderMode != GL_RENDER ? kAbsent : vbo;
    if (BindBufferAndSetClientState(effective, COLOR)) {
        CheckValidVBO(vbo);
        glColorPointer(size, type, stride, pointer);
    }
}

void VyvVboManager::SetTexCoordPointer(GLuint vbo, int size, GLenum type, int stride, const void* pointer)
{
    const GLuint effective = m_ignore[TEXCOORD] || !glIsEnabled(GL_TEXTURE_2D) ? kAbsent : vbo;
    if (BindBufferAndSetClientState(effective, TEXCOORD)) {
        CheckValidVBO(vbo);
        glTexCoordPointer(size, type, stride, pointer);
    }
}

void VyvVboManager::SetIgnorePointer(GLenum arrayKind, unsigned char ignore)
{
    // Converting first makes an unknown kind throw before any state has changed.
    const Type type = ConvertArrayType(arrayKind);
    // An array that is already absent needs no call; the flag alone keeps it absent from then on.
    if (ignore && m_binding[type] != kAbsent) {
        switch (type) {
        case VERTEX:
            SetVertexPointer(kAbsent, 0, 0, 0, nullptr);
            break;
        case NORMAL:
            SetNormalPointer(kAbsent, 0, 0, nullptr);
            break;
        case COLOR:
            SetColorPointer(kAbsent, 0, 0, 0, nullptr);
            break;
        case TEXCOORD:
            SetTexCoordPointer(kAbsent, 0, 0, 0, nullptr);
            break;
        }
        --m_pointerCount[type]; // switching off is not one of the draw's array settings
    }
    m_ignore[type] = ignore != 0;
}

bool VyvVboManager::IsIgnorePointer(GLenum arrayKind) const
{
    return m_ignore[ConvertArrayType(arrayKind)];
}

void VyvVboManager::DrawArrays(GLenum mode, int first, int count)
{
    CheckSetPointerCount();
    glDrawArrays(mode, first, count);
}

void VyvVboManager::DrawElements(GLuint indexVbo, GLenum mode, int count, GLenum type, const void* indices)
{
    CheckSetPointerCount();
    const GLuint buffer = indexVbo == kAbsent ? 0 : indexVbo;
    if (buffer != m_boundElementBuffer) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
        m_boundElementBuffer = buffer;
    }
    // With an absent index buffer the counts have still been checked and the element target
    // unbound; just the draw is left out.
    if (indexVbo == kAbsent)
        return;
    CheckValidVBO(indexVbo);
    glDrawElements(mode, count, type, indices);
}

void VyvVboManager::Reset()
{
    // Each setter adds one to its own count, so equal counts stay equal and a gap left by an
    // incomplete draw survives to the check: 4 and 3 become 5 and 4, which throws. The check evens
    // the counts, so the next boundary can pass.
    SetVertexPointer(kAbsent, 0, 0, 0, nullptr);
    SetNormalPointer(kAbsent, 0, 0, nullptr);
    SetColorPointer(kAbsent, 0, 0, 0, nullptr);
    SetTexCoordPointer(kAbsent, 0, 0, 0, nullptr);
    CheckSetPointerCount();
    // A buffer filled and never drawn from stays bound through the absent
    // arrays above; left bound, GL would unbind it when deleting it while
    // this manager still believed it bound.
    if (m_boundArrayBuffer != 0) {
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        m_boundArrayBuffer = 0;
    }
    if (m_boundElementBuffer != 0) {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        m_boundElementBuffer = 0;
    }
    m_ignore.fill(false);
    // Must follow the unbinding above. GL may hand a deleted name out again, and a shadow still
    // holding that name would take the new buffer for the old one and skip its setup.
    if (!m_deletionQueue.empty()) {
        glDeleteBuffers(static_cast<GLsizei>(m_deletionQueue.size()), m_deletionQueue.data());
        m_deletionQueue.clear();
    }
}

void VyvVboManager::OnBeginDraw(VyvRenderingContext*)
{
    Reset();
}

void VyvVboManager::OnEndDraw(VyvRenderingContext*)
{
    Reset();
}

bool VyvVboManager::IsAvailableGLVersion()
{
    return IsAvailableGLVersion(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
}

bool VyvVboManager::IsAvailableGLVersion(const char* version)
{
    if (!version)
        return false;
    double value = 0.0;
    const char* end = version + std::strlen(version);
    // Reads the leading number and ignores the rest: "4.6.0 Vendor" gives 4.6. Text that doesn't
    // start with a number, such as "OpenGL ES 3.0", fails and yields false. Unlike strtod,
    // from_chars does not depend on the locale's decimal separator.
    const auto result = std::from_chars(version, end, value, std::chars_format::fixed);
    if (result.ec != std::errc())
        return false;
    // The parsed "2.1" and the literal round to the same double, so version 2.1 itself passes.
    return value >= 2.1;
}

} // namespace Vy
