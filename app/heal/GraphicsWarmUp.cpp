#include "app/heal/GraphicsWarmUp.h"

#include "platform/gl/GLContext.h"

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
