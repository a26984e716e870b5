/*
 * Sums component sizes over the entries to place data inside a packed record. GetStride and
 * GetOffset share one loop, and an unknown component type throws from either once the loop reaches
 * it.
 */
#include "core/render/VyvVboHeader.h"

#include <GL/glew.h>

#include <stdexcept>

namespace Vy {

std::size_t VyvVboHeader::GetTypeSize(GLenum type)
{
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
    case GL_BOOL:
        return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
        return 2;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
        return 4;
    case GL_DOUBLE:
        return 8;
    default:
        throw std::runtime_error("unknown type");
    }
}

std::size_t VyvVboHeader::GetStride() const
{
    return GetOffset(entries.size());
}

// An index past the last entry gives the whole stride. Three floats, then four unsigned bytes:
// offset 12 for entry 1, stride 16.
std::size_t VyvVboHeader::GetOffset(std::size_t i) const
{
    std::size_t offset = 0;
    for (std::size_t k = 0; k < i && k < entries.size(); ++k)
        offset += GetTypeSize(entries[k].componentType) * static_cast<std::size_t>(entries[k].componentCount);
    return offset;
}

} // namespace Vy
