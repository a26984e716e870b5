// ViewUtil: finding the views of the program.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace Vy {
class VymModel;
class VyvView;
} // namespace Vy

namespace VyUI::ViewUtil {

// Appends every open view that shows `model` (a Vy::VyvView whose GetModel
// is that model), walking the application's document templates, their
// documents and their views in order; nothing without an application. An
// empty model matches the views that show no model.
void CollectModelViews(boost::intrusive_ptr<const Vy::VymModel> model, std::vector<Vy::VyvView*>& views);

} // namespace VyUI::ViewUtil
