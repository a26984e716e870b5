#include "ui/ViewUtil.h"

#include <stdexcept>

namespace VyUI::ViewUtil {

void CollectModelViews(boost::intrusive_ptr<const Vy::VymModel>, std::vector<Vy::VyvView*>&)
{
    throw std::logic_error("CollectModelViews: the application's list of document templates is not built yet");
}

} // namespace VyUI::ViewUtil
