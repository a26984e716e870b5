#pragma once
// VymBodyTessellation: what the model asks of a mesh that tessellates a whole
// B-rep body, face by face. The tessellator's body mesh (VyaMeshBody, in
// core/tessellation) implements it; a face finds its own part of its body's
// tessellation through it without knowing the tessellator.

#include <boost/intrusive_ptr.hpp>

namespace Vy {

class VyaMesh;
class VymFace;

class VymBodyTessellation
{
public:
    // The mesh of `face` within this tessellation, or null when it holds none.
    virtual boost::intrusive_ptr<const VyaMesh> GetFaceMesh(const VymFace& face) const = 0;

protected:
    VymBodyTessellation() = default;
    VymBodyTessellation(const VymBodyTessellation&) = default;
    VymBodyTessellation& operator=(const VymBodyTessellation&) = default;
    ~VymBodyTessellation() = default;
};

} // namespace Vy
