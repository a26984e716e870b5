// Estimated area that meshes cover when projected along a direction, found by
// drawing their triangles into an off-screen bitmap and counting the covered
// pixels. Offered beside the exact outline-based projection area.
//
// The projection plane passes through the origin with the direction as its
// normal (x and y axes as openNURBS chooses them for that normal). The
// projected vertices' bounding rectangle is stretched onto a W x H bitmap
// (size.cx x size.cy); every triangle is filled, with a one-pixel outline, so
// a pixel counts once however many triangles cover it. The result is
// (covered pixels) / (W H) times the rectangle's area; its resolution is that
// of the bitmap.
//
// 0 for an empty mesh list, a zero direction, no vertices, a rectangle of no
// area (meshes seen edge-on), a size that is not positive in both directions,
// or a bitmap that cannot be made. Null mesh pointers and meshes without
// vertex or vertex index array contribute nothing. A corner index outside the
// vertex array raises std::out_of_range ("vertex index out of range").
// Draws only into its own memory; any thread may call it.
#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "mesh/VyaMeshPrimitive.h"
#include "platform/win32/AtlTypes.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {

double VyaCalcProjectionAreaByRasterize(const CSize& size, const ON_3dVector& direction,
                                        const std::vector<boost::intrusive_ptr<const VyaMeshPrimitive>>& meshes);

} // namespace Vy
