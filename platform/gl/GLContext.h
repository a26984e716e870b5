// GLContext: one OpenGL rendering context, the thing an HGLRC handle names.
//
// Every context is a desktop OpenGL 4.5 compatibility-profile context on
// Mesa's surfaceless EGL platform: it needs neither a display nor a GPU
// (llvmpipe renders in software). Having no window-system surface, it draws
// into a frame buffer object of its own, its target, which stands for the
// surface of the device context it is made current on and is sized to it:
//   bitmap kind: the bitmap selected into a memory DC; 8-bit RGBA colour,
//     24-bit depth, one sample. Finish() copies the picture into the bitmap's
//     memory in the bitmap's own layout.
//   window kind: a window DC's client area; 8-bit RGBA colour, 24-bit depth,
//     multisampled when samples were asked for (up to the driver's maximum;
//     such a picture can be blitted but not read with glReadPixels).
// While a context is current on a thread, frame buffer 0 means its target, as
// it means the window or bitmap under a window system: the frame-buffer bind
// entry points map name 0 to the current target. Code must therefore load
// entry points only through LoadEntryPoints(), never call glewInit itself.
//
// Threads: a context is current on at most one thread at a time; several
// contexts may be used one after another on one thread (MakeCurrent switches).
// The process-wide set-up (the EGL display, the entry points) runs once,
// guarded by std::call_once; everything else belongs to the thread the
// context is current on.
//
// Errors: the constructor throws std::runtime_error naming the step that
// failed; MakeCurrent and ReleaseCurrent report failure by returning false;
// the destructor never throws.
#pragma once

#include "platform/mfc/CDC.h"

#include <string>
#include <vector>

class GLContext;
using HGLRC = GLContext*;

class GLContext {
public:
    enum class Kind { Bitmap, Window };

    // Makes the context, sharing display lists and objects with share when
    // given (which must be of this process and not deleted before). Loads the
    // GL entry points on first use. The calling thread's current context is
    // the same afterwards. Throws std::runtime_error when the display cannot
    // be opened, the context cannot be made or the entry points cannot be
    // loaded.
    GLContext(Kind kind, int samples, const GLContext* share = nullptr);
    // Deletes the target and the context; a context still current on this
    // thread is released first.
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    Kind GetKind() const { return m_kind; }
    // Samples of a window target (0: single sample).
    int GetSamples() const { return m_samples; }

    // Makes the context current on this thread drawing on the DC's surface:
    // the target is made, or made again when the surface changed size, and
    // bound; a target made for the first time also sets the viewport to its
    // size. False when hdc is null, is not a DC of this context's kind (a
    // memory DC with a bitmap for the bitmap kind, a window DC for the window
    // kind), or EGL refuses. The DC must live while the context is current.
    bool MakeCurrent(HDC hdc);
    // Leaves no context current on this thread.
    static bool ReleaseCurrent();
    // From now on shares display lists and objects with master: the context
    // is made again in master's share group, so what it had made itself is
    // gone (call it before making objects); its pack and unpack alignments
    // are kept. A context current on this thread
    // is current again afterwards, on the same DC. False, the context
    // unchanged, when master is this context or EGL refuses.
    bool ShareLists(const GLContext& master);
    // Whether any OpenGL context, ours or not, is current on this thread.
    static bool IsAnyCurrent();
    // Our context current on this thread, or null.
    static GLContext* GetCurrent();

    // glFinish; a bitmap context current on a DC then copies its picture into
    // the selected bitmap (the overlapping part when the sizes differ). False
    // when the context is not current on this thread.
    bool Finish();
    // Ends a frame on a window. No screen shows the target here, so the
    // picture stays in the target; only the pending drawing is flushed.
    bool SwapBuffers();

    // The target's frame buffer name (0 before the first MakeCurrent) and size.
    unsigned int GetTargetFrameBuffer() const { return m_frameBuffer; }
    int GetTargetWidth() const { return m_width; }
    int GetTargetHeight() const { return m_height; }

    // Loads the GL entry points through GLEW once per process; needs a current
    // context. True when they are loaded. GLEW's GLX back end reports
    // GLEW_ERROR_NO_GLX_DISPLAY after loading them, which counts as success.
    // A failure is not remembered: the next call tries again.
    static bool LoadEntryPoints();

    // The sample counts above one that multisampled targets (8-bit RGBA
    // colour with 24-bit depth) support here, ascending; empty when there are
    // none or no context can be made. Found once per process.
    static const std::vector<int>& SupportedSampleCounts();

private:
    void MakeTarget(int width, int height);
    void DeleteTarget();
    // Deletes the target on this context (EGLDisplay display), leaving no
    // context current when this one was, else the thread's binding as it was.
    void DropTarget(void* display);
    bool CopyTargetToBitmap();

    Kind m_kind;
    int m_samples;
    void* m_context = nullptr; // EGLContext
    HDC m_hdc = nullptr;       // the DC it was last made current on
    unsigned int m_frameBuffer = 0;
    unsigned int m_colorBuffer = 0;
    unsigned int m_depthBuffer = 0;
    int m_width = 0;
    int m_height = 0;
};
