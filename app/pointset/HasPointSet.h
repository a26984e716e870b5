#pragma once
// Whether a view's model holds a point set, or a plane symbol, anywhere in
// its tree (the kinds derived from them count). False for no view or a view
// without a model. The menu items of the point-set commands are enabled by
// these.

namespace Vy {
class VyvView;
} // namespace Vy

namespace Vy {

bool HasPointSet(const VyvView* view);
bool HasPlaneSymbol(const VyvView* view);

} // namespace Vy
