/*
 * Reads each colour from the tool, changes only its alpha and writes it back, so the hues stay.
 */
#include "app/pointset/PickToolColours.h"

#include "core/framework/VycPickTool.h"

namespace Vy {

void UseFaintPickColours(VycPickTool& tool)
{
    ON_Color selected = tool.GetSelectedColor();
    selected.SetAlpha(20);
    tool.SetSelectedColor(selected);
    ON_Color highlighted = tool.GetHighlightedColor();
    highlighted.SetAlpha(20);
    tool.SetHighlightedColor(highlighted);
}

} // namespace Vy
