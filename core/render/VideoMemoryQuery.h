// The video memory of the graphics adapter that drives the current OpenGL
// context, for sizing 3-D textures when GL's own memory query is missing.
//
// Windows finds the adapter through DXGI or Direct3D 9 and asks it; neither
// exists here, so the query always takes the road of a system without an
// adapter object: it prints "ERROR: Failed to create required object" on
// standard output, leaves *megabytes unchanged and returns -1. Callers keep
// the value they had. A GL context must be current (the renderer name is
// read as on Windows). Nothing throws.
#pragma once

namespace Vy {

// 0 when an adapter object could be made (never here), -1 otherwise.
int GetVideoMemorySize(double* megabytes);

} // namespace Vy
