#include "core/render/VideoMemoryQuery.h"

#include <GL/glew.h>

#include <cstdio>

namespace Vy {

int GetVideoMemorySize(double* /*megabytes*/)
{
    // The adapter would be matched by this name; no adapter object exists to
    // match it against.
    const GLubyte* renderer = glGetString(GL_RENDERER);
    static_cast<void>(renderer);
    std::fputs("ERROR: Failed to create required object\n", stdout);
    std::fflush(stdout);
    return -1;
}

} // namespace Vy
