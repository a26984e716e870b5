#pragma once
// Pick tools that commands build show their selection and highlight faintly:
// UseFaintPickColours sets the alpha of the tool's selected and highlighted
// colours to 20. User-interface thread only.

namespace Vy {

class VycPickTool;

void UseFaintPickColours(VycPickTool& tool);

} // namespace Vy
