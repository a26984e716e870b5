#include "app/heal/GraphicsWarmUp.h"

#include "platform/gl/GLContext.h"

#include <cstdlib>

void RasteriseInTheDrawingThreads()
{
    // The last argument 0 leaves a value the user has set.
    setenv("LP_NUM_THREADS", "0", 0);
}

GraphicsWarmUp::GraphicsWarmUp()
    : m_thread([] {
          try {
              const GLContext context(GLContext::Kind::Bitmap, 0);
          } catch (...) {
              // The voxeliser's own context reports what failed.
          }
      })
{
}

GraphicsWarmUp::~GraphicsWarmUp()
{
    if (m_thread.joinable())
        m_thread.join();
}
