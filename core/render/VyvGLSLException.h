// VyvGLSLException: a GLSL shader or program object that could not be made,
// compiled, linked or switched on. Carries only its message; compile and
// link failures append the driver's info log.
#pragma once

#include <stdexcept>
#include <string>

namespace Vy {

class VyvGLSLException : public std::runtime_error {
public:
    explicit VyvGLSLException(const std::string& message) : std::runtime_error(message) {}
};

} // namespace Vy
