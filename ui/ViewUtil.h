// ViewUtil: finding the views of the program.
#pragma once

#include <boost/intrusive_ptr.hpp>

#include <vector>

namespace Vy {
class VymModel;
class VyvView;
} // namespace Vy

namespace VyUI::ViewUtil {

// Appends every open view that shows `model`, walking the application's
// document templates, their documents and their views in order.
// std::logic_error while the application's document-template list is not
// built yet.
void CollectModelViews(boost::intrusive_ptr<const Vy::VymModel> model, std::vector<Vy::VyvView*>& views);

} // namespace VyUI::ViewUtil
