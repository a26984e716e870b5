/*
 * Joins four glGetString answers into one block of labelled lines.
 */
#include "core/render/GLDriverInfo.h"

#include <GL/glew.h>

namespace Vy {

std::string DescribeGLDriver()
{
    auto text = [](GLenum name) {
        const auto* value = reinterpret_cast<const char*>(glGetString(name));
        // glGetString returns null on an error, and a std::string must not be built from a null
        // pointer.
        return std::string(value ? value : "");
    };
    std::string message = std::string(59, '-') + "\n";
    message += "Vendor :" + text(GL_VENDOR) + "\n";
    message += "Renderer : " + text(GL_RENDERER) + "\n";
    message += "OpenGL ver : " + text(GL_VERSION) + "\n";
    message += "GLSL ver : " + text(GL_SHADING_LANGUAGE_VERSION) + "\n";
    return message;
}

} // namespace Vy
