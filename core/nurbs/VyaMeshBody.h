#pragma once
// VyaMeshBody: the tessellation of one B-rep body: a mesh (a VyaMesh with a
// run-time class of its own, which lets a face recognise a body's proxy mesh
// by walking the class chain) that keeps the body it was made from.
//
// This is the interface of the B-rep tessellator, which is not built yet.
// Construction works (an empty mesh with the given crease angle); Tessellate
// and IsEmpty throw std::logic_error "B-rep tessellation is not built yet"
// until the tessellator exists, rather than report a result it cannot
// compute. Reference counting is that of every mesh.

#include <boost/intrusive_ptr.hpp>

#include "core/model/VymIntrusivePtr.h"
#include "mesh/VyaMesh.h"

namespace Vy {

class VyaTessellateObserver;
class VyaMeshBody;

void intrusive_ptr_add_ref(const VyaMeshBody* mesh);
void intrusive_ptr_release(const VyaMeshBody* mesh);

class VyaMeshBody : public VyaMesh
{
    DECLARE_DYNAMIC(VyaMeshBody)

public:
    // Keeps a reference to `body`; the crease angle becomes the mesh's.
    VyaMeshBody(boost::intrusive_ptr<VymBody> body, double distanceTolerance, double creaseAngle,
                double circleDivisionTolerance);
    ~VyaMeshBody() override;

    // Tessellates every face of the body into this mesh (observer may be
    // null); false when no face could be tessellated. An abort through the
    // observer raises VymTessellationAbortException.
    bool Tessellate(VyaTessellateObserver* observer);

    // True when the mesh holds no face mesh, else whether its first face
    // mesh is empty.
    bool IsEmpty() const override;

private:
    boost::intrusive_ptr<VymBody> m_pBody;
    double m_dDistanceTolerance;
    double m_dCircleDivisionTolerance;
};

} // namespace Vy
