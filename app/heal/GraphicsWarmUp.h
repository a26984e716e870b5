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
