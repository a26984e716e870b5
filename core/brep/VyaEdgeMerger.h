// VyaEdgeMerger: joins the edges of a B-rep body that run between the same
// two vertices along the same geometry, so that faces read from a file
// share their common edges.
//
// Execute groups the body's edges by their two end vertices and, within a
// group, moves the co-edges of an edge whose curve has the same geometry as
// another's (either direction) onto that other edge, flipping their reverse
// flag when the two run opposite ways. Edge curves are compared through
// polylines made with the two tolerances.
//
// The merging is not built yet: Execute throws std::logic_error saying so.
#pragma once

#include "core/model/VymIntrusivePtr.h"

namespace Vy {

class VyaEdgeMerger
{
public:
    VyaEdgeMerger(double tolerance, double polylineTolerance);

    void Execute(boost::intrusive_ptr<VymBody> body);

private:
    double m_tolerance;
    double m_polylineTolerance;
};

} // namespace Vy
