// Vy::VboUtils: drawing data laid out by a VyvVboHeader through a
// VyvVboManager, from client memory or from a buffer.
//
// "data" is a header and the packed client memory it describes. Every Draw
// first specifies all four array kinds from its vertex source (a kind the
// header lacks as absent), so the manager's per-draw counts stay equal; then
// it draws the range (default: all records) or the given indices (a client
// vector of unsigned ints, or an index buffer made by CreateIndexVbo).
// Holders given as vertex sources or index buffers must hold a buffer. The
// manager's GL context must be current on the calling thread. Exceptions are
// the manager's, plus std::runtime_error "index array not found in vbo" for
// an index holder without a GL_INDEX_ARRAY entry, "invalid vbo" for a holder
// that holds no buffer (nothing is drawn), "invalid array type" and "unknown
// type", and std::length_error "too many elements for one draw" for a count
// (records, indices) past the int range that GL draws take (nothing drawn).
#pragma once

#include "core/render/GLTypes.h"
#include "core/render/VyvVboHeader.h"

#include <boost/optional.hpp>

#include <utility>
#include <vector>

namespace Vy {

class VyvVboManager;

namespace VboUtils {

using Data = std::pair<const VyvVboHeader*, const void*>;
using Range = boost::optional<std::pair<int, int>>; // (first, count); none: all records

// An index buffer holding the indices (one GL_INDEX_ARRAY / GL_UNSIGNED_INT
// entry, count = number of indices).
VyvVboHolder CreateIndexVbo(VyvVboManager* manager, const std::vector<unsigned int>& indices);

void Draw(VyvVboManager* manager, GLenum mode, const Data& data, const Range& range);
void Draw(VyvVboManager* manager, GLenum mode, const Data& data, const std::vector<unsigned int>& indices);
void Draw(VyvVboManager* manager, GLenum mode, const Data& data, const VyvVboHolder& indexVbo);
void Draw(VyvVboManager* manager, GLenum mode, const VyvVboHolder& vbo, const VyvVboHolder& indexVbo);
void Draw(VyvVboManager* manager, GLenum mode, const VyvVboHolder& vbo, const Range& range);
void Draw(VyvVboManager* manager, GLenum mode, const VyvVboHolder& vbo, const std::vector<unsigned int>& indices);

// Specifies the array of one kind from the header's first entry of that kind
// (absent when it has none); vbo 0 with base the client address, or a buffer
// name with base null so that offsets address the buffer.
void SetArrayPointer(VyvVboManager* manager, const VyvVboHeader& header, GLuint vbo, const void* base,
                     GLenum arrayKind);
// All four kinds: vertex, normal, colour, texture coordinate.
void SetAllArrayPointers(VyvVboManager* manager, const Data& data);
void SetAllArrayPointers(VyvVboManager* manager, const VyvVboHolder& vbo);

} // namespace VboUtils
} // namespace Vy
