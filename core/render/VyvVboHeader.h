// VyvVboHeader and VyvVboHolder: what a vertex buffer holds and a shared
// handle of one buffer.
//
// A header describes one interleaved layout: its entries in the order their
// components follow one another inside a record, and the number of records
// (vertices; for an index buffer, indices). Data for a header is packed,
// record after record, with no gaps. Positions are measured from the
// header's origin (see DrawingOrigin.h): the rendering context draws them
// under its model-view matrix translated by it; VboUtils draws them as they
// are stored. Array kinds are GL_VERTEX_ARRAY,
// GL_NORMAL_ARRAY, GL_COLOR_ARRAY and GL_TEXTURE_COORD_ARRAY for vertex data
// and GL_INDEX_ARRAY (with one GL_UNSIGNED_INT component) for an index buffer.
//
// A holder's first member is the shared buffer name (all copies share it),
// its second the header of the buffer's contents. The name is made by
// VyvVboManager::CreateVbo, whose release hands it back to that manager when
// the last copy goes: no holder may outlive its manager, and holders are
// released on the thread that draws with the manager.
#pragma once

#include "core/render/GLTypes.h"
#include "platform/opennurbs/ON_Point.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace Vy {

struct VyvVboHeader {
    struct Entry {
        GLenum arrayKind;
        GLenum componentType;
        GLint componentCount;
    };
    std::vector<Entry> entries;
    std::size_t count = 0;
    ON_3dPoint origin; // what the positions are measured from

    // Bytes of one component of a GL type: GL_BYTE, GL_UNSIGNED_BYTE,
    // GL_BOOL 1; GL_SHORT, GL_UNSIGNED_SHORT 2; GL_INT, GL_UNSIGNED_INT,
    // GL_FLOAT 4; GL_DOUBLE 8. Throws std::runtime_error "unknown type" for
    // any other type.
    static std::size_t GetTypeSize(GLenum type);
    // Bytes of one record: the sum of size x count over the entries.
    std::size_t GetStride() const;
    // Bytes before entry i inside a record.
    std::size_t GetOffset(std::size_t i) const;
};

struct VyvVboHolder {
    std::shared_ptr<GLuint> first; // the buffer name, shared by all copies
    VyvVboHeader second;           // what the buffer holds

    // True when the holder names a buffer: a name exists and is not 0.
    bool HoldsBuffer() const { return first && *first != 0; }
};

} // namespace Vy
