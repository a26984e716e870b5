#pragma once
// PickElementAndMark: a modal pick of one element in a view, marked in an
// element marker.
//
// The pick tool is made the view's tool with rubber-band picking off (one
// click, one element) and runs its own modal loop; the view's previous tool
// comes back on every way out. A cancelled pick (Esc) or a loop ended by the
// application's quit gives false, as does a pick that selected nothing.
// Otherwise `picked` is the first selected record's shape; when that is a
// mesh picked by triangles, each listed triangle gets a triangle mark and
// the texts "1", "2", "3" at its corners in `color`, and `index` is the
// (last) listed triangle; any other pick marks the whole shape. `index` is
// -1 unless a triangle was marked. A listed triangle the mesh does not have
// (or whose corners run past the vertices) raises std::out_of_range.
//
// User-interface thread only.

#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "platform/opennurbs/ON_Color.h"

namespace Vy {
class ElementMarkerSymbol;
class VycPickTool;
class VymShape;
class VyvView;
} // namespace Vy

bool PickElementAndMark(std::shared_ptr<Vy::VycPickTool> tool, Vy::VyvView* view,
                        boost::intrusive_ptr<Vy::ElementMarkerSymbol> marker, boost::intrusive_ptr<Vy::VymShape>& picked,
                        int& index, const ON_Color& color);
