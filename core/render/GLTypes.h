// The OpenGL scalar types that the rendering layer's headers name, without
// pulling the GL headers into every file that includes them. The aliases are
// the same types the GL headers declare, so both may be included together.
#pragma once

using GLenum = unsigned int;
using GLuint = unsigned int;
using GLint = int;
using GLsizei = int;
using GLfloat = float;
