#pragma once
// The renderer's threads for a program whose drawing is the voxeliser's.

// Mesa's software renderer (llvmpipe) starts a pool of rasteriser threads for
// every context it makes and hands each picture to them; the voxeliser
// already draws its slices on several threads, one context each, so the
// pools only add thread starts and hand-overs. This asks the renderer, for
// the whole process, to rasterise in the thread that draws (environment
// variable LP_NUM_THREADS=0), unless the user has set LP_NUM_THREADS
// (theirs is kept). The pictures are the same either way; only who computes
// them changes. It acts only when called before the process's OpenGL display
// is opened (the renderer reads it then) and, since it changes the
// environment, only while the process runs a single thread: the start of
// main of a program whose drawing is the voxeliser's.
void RasteriseInTheDrawingThreads();
