#pragma once
// What single precision, the only precision of a binary STL file, does to a
// mesh: the mesh as such a file holds it, and the spacing of the numbers it
// can hold inside a box.
#include <boost/intrusive_ptr.hpp>

#include "mesh/VyaMesh.h"

class ON_BoundingBox;

namespace Vy {

// The mesh as a binary STL file holds it and the binary reader reads it
// back (but for the order of the vertices): every coordinate rounded to
// single precision, and vertices whose rounded positions are equal (+0 and
// -0 alike) made one, with the coordinates of the one of them first in the
// source; the vertices keep their order in the source (a merged one at the
// place of the first of it), so neighbouring triangles keep neighbouring
// vertices. The triangles keep their order and corner order, so a
// triangle whose corners came to lie on one point has repeated vertex
// indices. The new mesh has a vertex and a vertex index array only; vertices
// no triangle uses are dropped. Coordinates must be finite and within single
// precision (std::domain_error otherwise). The result does not depend on the
// number of threads.
boost::intrusive_ptr<VyaMesh> RoundToStlPrecision(const VyaMeshPrimitive& mesh);
// The same for a mesh the caller gives up (`mesh` is null afterwards, also
// when this throws): where nothing else holds the mesh's triangle array, the
// rounded mesh takes that array over with its corners renumbered, and where
// nothing else holds its vertex array, that one with the rounded vertices
// written over it, instead of new ones (the source and the result are not
// held at once); std::invalid_argument for a null mesh.
boost::intrusive_ptr<VyaMesh> RoundToStlPrecision(boost::intrusive_ptr<VyaMesh>&& mesh);

// The gap between neighbouring single-precision numbers at the largest
// magnitude of the box's coordinates: the coarsest spacing of positions a
// binary STL file can hold inside the box. Infinite for an invalid box or a
// coordinate beyond single precision.
double StlCoordinateSpacing(const ON_BoundingBox& box);

} // namespace Vy
