#pragma once
// GraphicsWarmUp: opens the process's OpenGL display on a thread of its own.
// The first context of a process loads and starts the software renderer
// (Mesa's driver libraries, their relocations, the renderer's set-up), which
// takes a large part of a second; the healing job starts this while it reads
// and merges its meshes, so that the voxeliser's contexts find the display
// ready. The display, once open, stays open for the process.
//
// The thread makes one throw-away context and ends; a failure there is
// dropped, since the voxeliser's own context reports it where it matters.
// The destructor joins the thread (never throws); meanwhile other threads may
// make contexts of their own (the display is opened once, whoever comes
// first, and the others wait for it).

#include <thread>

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
// main of a program whose drawing is the healing job's.
void RasteriseInTheDrawingThreads();

class GraphicsWarmUp
{
public:
    GraphicsWarmUp();
    ~GraphicsWarmUp();
    GraphicsWarmUp(const GraphicsWarmUp&) = delete;
    GraphicsWarmUp& operator=(const GraphicsWarmUp&) = delete;

private:
    std::thread m_thread;
};
