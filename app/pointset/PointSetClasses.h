#pragma once
// The model classes of this room that documents create by name
// (PlaneSymbol, ElementMarkerSymbol). The program is a static library, so a
// class whose object file nothing else refers to would never register; the
// application calls this once at start-up, which links and registers them.
// True when both can be created by name.

namespace Vy {

bool RegisterPointSetClasses();

} // namespace Vy
