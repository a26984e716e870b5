// Reading back what a GL buffer holds, for tests that check what a drawing
// call uploaded. The buffer bindings of GL are put back as they were: the VBO
// manager remembers what it bound last and does not bind it again, so a test
// that left element buffer 0 bound behind its back would make the next
// indexed draw read its offsets as client addresses near null.
#pragma once

#include "core/render/VyvVboHeader.h"

#include <GL/glew.h>

#include <cstddef>
#include <vector>

namespace VyTest {

// `count` values of type T from the start of the holder's buffer, read
// through `target` (GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER).
template <class T>
std::vector<T> BufferContents(GLenum target, const Vy::VyvVboHolder& holder, std::size_t count)
{
    std::vector<T> out(count);
    const GLenum query = target == GL_ELEMENT_ARRAY_BUFFER ? GL_ELEMENT_ARRAY_BUFFER_BINDING : GL_ARRAY_BUFFER_BINDING;
    GLint previous = 0;
    glGetIntegerv(query, &previous);
    glBindBuffer(target, *holder.first);
    glGetBufferSubData(target, 0, static_cast<GLsizeiptr>(count * sizeof(T)), out.data());
    glBindBuffer(target, static_cast<GLuint>(previous));
    return out;
}

// The indices of an index buffer made by the context (one per record).
inline std::vector<unsigned int> IndexContents(const Vy::VyvVboHolder& holder)
{
    return BufferContents<unsigned int>(GL_ELEMENT_ARRAY_BUFFER, holder, holder.second.count);
}

// The floats of a vertex buffer (every record, all its entries).
inline std::vector<float> FloatContents(const Vy::VyvVboHolder& holder)
{
    return BufferContents<float>(GL_ARRAY_BUFFER, holder,
                                 holder.second.GetStride() * holder.second.count / sizeof(float));
}

} // namespace VyTest
