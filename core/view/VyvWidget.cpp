#include "core/view/VyvWidget.h"

namespace Vy {

VyvWidget::VyvWidget(const CRect& rect) : m_rect(rect) {}

VyvWidget::~VyvWidget() = default;

bool VyvWidget::OnGet3DBox(ON_BoundingBox&) const
{
    return false;
}

} // namespace Vy
