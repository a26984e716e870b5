/*
 * Turns a record layout into the manager's array-pointer calls and then issues one draw. The Draw
 * overloads share this path: SetAllArrayPointers specifies the arrays through SetArrayPointer,
 * then DrawRange, DrawIndices or DrawIndexed settles the count and where indices come from. Client
 * data travels as buffer name 0 with a real base address, buffer data as a name with a null base,
 * so one offset calculation serves both. The index checks run after the arrays are set, so a draw
 * that throws there has already given the manager its new arrays.
 */
#include "core/render/VboUtils.h"

#include "core/render/VyvVboManager.h"

#include <GL/glew.h>

#include <limits>
#include <stdexcept>

namespace Vy::VboUtils {

namespace {

// Stands for a kind the header lacks; 0 cannot do so, because 0 means client memory here.
constexpr GLuint kAbsent = static_cast<GLuint>(-1);

GLuint NameOf(const VyvVboHolder& holder)
{
    // An empty holder yields 0, the value that also means client memory, so callers run
    // RequireBuffer first.
    return holder.first ? *holder.first : 0;
}

// A holder used as a buffer must name one: name 0 would make GL read its
// offsets as client addresses near null.
void RequireBuffer(const VyvVboHolder& holder)
{
    if (!holder.HoldsBuffer())
        throw std::runtime_error("invalid vbo");
}

// The count of one draw as GL takes it: a count past the int range would
// wrap to a negative count (GL draws nothing and only records an error) or
// to a part of the elements.
int DrawCount(std::size_t count)
{
    if (count > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::length_error("too many elements for one draw");
    return static_cast<int>(count);
}

// Draws with the index buffer of a holder: its index type, its count.
void DrawIndexed(VyvVboManager* manager, GLenum mode, const VyvVboHolder& indexVbo)
{
    // The first index entry decides the component type, and the loop ends with its draw.
    for (const auto& entry : indexVbo.second.entries) {
        if (entry.arrayKind == GL_INDEX_ARRAY) {
            RequireBuffer(indexVbo);
            // With an index buffer named, the null pointer is byte offset 0 into it.
            manager->DrawElements(NameOf(indexVbo), mode, DrawCount(indexVbo.second.count), entry.componentType,
                                  nullptr);
            return;
        }
    }
    throw std::runtime_error("index array not found in vbo");
}

void DrawIndices(VyvVboManager* manager, GLenum mode, const std::vector<unsigned int>& indices)
{
    manager->DrawElements(0, mode, DrawCount(indices.size()), GL_UNSIGNED_INT, indices.data());
}

void DrawRange(VyvVboManager* manager, GLenum mode, const VyvVboHeader& header, const Range& range)
{
    // A given range is passed on as it is, without comparing it with header.count; the caller must
    // keep it inside the records.
    if (range)
        manager->DrawArrays(mode, range->first, range->second);
    else
        manager->DrawArrays(mode, 0, DrawCount(header.count));
}

} // namespace

void SetArrayPointer(VyvVboManager* manager, const VyvVboHeader& header, GLuint vbo, const void* base,
                     GLenum arrayKind)
{
    // Checked up front because the default branch of the switch below treats whatever is left as
    // texture coordinates.
    if (arrayKind != GL_VERTEX_ARRAY && arrayKind != GL_NORMAL_ARRAY && arrayKind != GL_COLOR_ARRAY &&
        arrayKind != GL_TEXTURE_COORD_ARRAY)
        throw std::runtime_error("invalid array type");
    GLuint name = kAbsent;
    GLint count = 0;
    GLenum type = 0;
    int stride = 0;
    const unsigned char* pointer = static_cast<const unsigned char*>(base);
    // Without a matching entry the name stays kAbsent and the sizes stay 0, yet the manager is
    // still called, which is how it learns that the kind is missing.
    for (std::size_t i = 0; i < header.entries.size(); ++i) {
        if (header.entries[i].arrayKind == arrayKind) {
            name = vbo;
            count = header.entries[i].componentCount;
            type = header.entries[i].componentType;
            stride = static_cast<int>(header.GetStride());
            // If GetOffset returns 12, a null base gives the value 12, an offset into the buffer,
            // while a client base gives the address 12 bytes into the first record.
            pointer += header.GetOffset(i);
            break;
        }
    }
    switch (arrayKind) {
    case GL_VERTEX_ARRAY:
        manager->SetVertexPointer(name, count, type, stride, pointer);
        break;
    case GL_NORMAL_ARRAY:
        // GL normals always have three components, so no count is passed.
        manager->SetNormalPointer(name, type, stride, pointer);
        break;
    case GL_COLOR_ARRAY:
        manager->SetColorPointer(name, count, type, stride, pointer);
        break;
    default:
        manager->SetTexCoordPointer(name, count, type, stride, pointer);
        break;
    }
}

void SetAllArrayPointers(VyvVboManager* manager, const Data& data)
{
    for (GLenum kind : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY})
        SetArrayPointer(manager, *data.first, 0, data.second, kind);
}

void SetAllArrayPointers(VyvVboManager* manager, const VyvVboHolder& vbo)
{
    // Checked before the first pointer is set, so a holder without a buffer leaves the manager's
    // arrays as they were.
    RequireBuffer(vbo);
    for (GLenum kind : {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY, GL_TEXTURE_COORD_ARRAY})
        SetArrayPointer(manager, vbo.second, NameOf(vbo), nullptr, kind);
}

VyvVboHolder CreateIndexVbo(VyvVboManager* manager, const std::vector<unsigned int>& indices)
{
    VyvVboHeader header;
    header.entries.push_back({GL_INDEX_ARRAY, GL_UNSIGNED_INT, 1});
    header.count = indices.size();
    VyvVboHolder holder = manager->CreateVbo();
    holder.second = header;
    // Four bytes for each GL_UNSIGNED_INT index, multiplied in 64 bits: 6 indices upload 24 bytes.
    manager->SetBufferData(*holder.first, GL_ELEMENT_ARRAY_BUFFER, 4LL * static_cast<long long>(indices.size()),
                           indices.data(), GL_STATIC_DRAW);
    return holder;
}

void Draw(VyvVboManager* manager, GLenum mode, const Data& data, const Range& range)
{
    SetAllArrayPointers(manager, data);
    DrawRange(manager, mode, *data.first, range);
}

void Draw(VyvVboManager* manager, GLenum mode, const Data& data, const std::vector<unsigned int>& indices)
{
    SetAllArrayPointers(manager, data);
    DrawIndices(manager, mode, indices);
}

void Draw(VyvVboManager* manager, GLenum mode, const Data& data, const VyvVboHolder& indexVbo)
{
    SetAllArrayPointers(manager, data);
    DrawIndexed(manager, mode, indexVbo);
}

void Draw(VyvVboManager* manager, GLenum mode, const VyvVboHolder& vbo, const VyvVboHolder& indexVbo)
{
    SetAllArrayPointers(manager, vbo);
    DrawIndexed(manager, mode, indexVbo);
}

void Draw(VyvVboManager* manager, GLenum mode, const VyvVboHolder& vbo, const Range& range)
{
    SetAllArrayPointers(manager, vbo);
    DrawRange(manager, mode, vbo.second, range);
}

void Draw(VyvVboManager* manager, GLenum mode, const VyvVboHolder& vbo, const std::vector<unsigned int>& indices)
{
    SetAllArrayPointers(manager, vbo);
    DrawIndices(manager, mode, indices);
}

} // namespace Vy::VboUtils
