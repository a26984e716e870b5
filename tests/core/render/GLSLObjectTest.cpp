/*
 * Checks the shader and program wrappers by compiling, linking and drawing with them, then reading
 * pixels and GL state back. Shaders are attached through shared pointers, the program is linked,
 * and Use or Enable makes it current so that its uniforms can be set; Disable hands drawing back
 * to the fixed functions. Compile and link failures carry the driver's log in a VyvGLSLException,
 * while calls made at a wrong moment give a plain runtime_error or, for Link, a return of -1.
 * Tests of ownership count GL names before and after.
 */
#include "RenderFixture.h"

#include "core/render/VyvGLSLException.h"
#include "core/render/VyvGLSLProgramObject.h"
#include "core/render/VyvGLSLShaderObject.h"

#include <GL/glew.h>

#include <type_traits>

using namespace Vy;
using VyTest::BitmapFrame;
using VyTest::ReadPixelRGBA;

namespace {

// Takes its matrix from the fixed-function state, so quads land where the context's matrices put
// them, with or without a program.
const char* kVertexShader = R"(#version 120
void main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }
)";

const char* kFragmentShader = R"(#version 120
uniform vec4 paint;
void main() { gl_FragColor = paint; }
)";

// Shaders and programs share one set of names in GL, so a single pass counts both. Names from 200
// on are not seen.
int LiveShaderObjects()
{
    int live = 0;
    for (GLuint name = 1; name < 200; ++name)
        live += glIsShader(name) || glIsProgram(name) ? 1 : 0;
    return live;
}

// Sends positions alone, so the colour comes from the current program's uniform or attribute, or
// from glColor when no program is in use.
void DrawQuad()
{
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(64, 0);
    glVertex2f(64, 48);
    glVertex2f(0, 48);
    glEnd();
}

} // namespace

// A copy would hold the same GL handle, and both destructors would delete it.
static_assert(!std::is_copy_constructible_v<VyvGLSLShaderObject>);
static_assert(!std::is_copy_assignable_v<VyvGLSLShaderObject>);
static_assert(!std::is_copy_constructible_v<VyvGLSLProgramObject>);
static_assert(!std::is_copy_assignable_v<VyvGLSLProgramObject>);

TEST_F(BitmapFrame, ProgramLinksAndDrawsWithItsUniforms)
{
    context.DisableDepthTest(); // the second quad lies where the first does
    VyvGLSLProgramObject program;
    program.Attach(std::make_shared<VyvGLSLVertexShader>(kVertexShader));
    program.Attach(std::make_shared<VyvGLSLFragmentShader>(kFragmentShader));
    ASSERT_EQ(program.Link(), 0);
    program.Enable();
    // glUniform writes to the program in use, so this has to stand between Enable and Disable.
    program.SetUniform4f("paint", 0.0f, 1.0f, 1.0f, 1.0f);
    DrawQuad();
    program.Disable();
    EXPECT_EQ(ReadPixelRGBA(30, 20), (std::array<int, 4>{0, 255, 255, 255}));
    const float paint[4] = {1.0f, 0.0f, 1.0f, 1.0f};
    program.Use();
    program.SetUniform4fv("paint", 1, paint);
    DrawQuad();
    program.Disable();
    EXPECT_EQ(ReadPixelRGBA(5, 5), (std::array<int, 4>{255, 0, 255, 255}));
    EXPECT_GE(program.GetUniformLocation("paint"), 0);
    // GL answers -1 for a name the linked program does not know; it is not an error, as the check
    // at the end confirms.
    EXPECT_EQ(program.GetUniformLocation("absent"), -1);
    EXPECT_TRUE(context.CheckError());
}

TEST_F(BitmapFrame, ShaderThatDoesNotCompileReportsTheDriversLog)
{
    const int before = LiveShaderObjects();
    try {
        // The semicolon after vec4(1.0) is missing on purpose. The constructor itself compiles and
        // throws, so the destructor does not run and the constructor has to free the shader
        // handle.
        VyvGLSLFragmentShader broken("#version 120\nvoid main() { gl_FragColor = vec4(1.0) }\n");
        FAIL() << "the shader compiled";
    } catch (const VyvGLSLException& e) {
        const std::string message = e.what();
        const std::string prefix = "cannot compile shader code: ";
        ASSERT_EQ(message.rfind(prefix, 0), 0u) << message;
        EXPECT_GT(message.size(), prefix.size()) << "the driver's log follows";
    }
    EXPECT_EQ(LiveShaderObjects(), before) << "a failed shader leaves no GL object";
}

TEST_F(BitmapFrame, ProgramThatDoesNotLinkReportsTheLog)
{
    VyvGLSLProgramObject program;
    // The fragment shader calls a function nobody defines.
    program.Attach(std::make_shared<VyvGLSLFragmentShader>(
        "#version 120\nvec4 colour();\nvoid main() { gl_FragColor = colour(); }\n"));
    try {
        // A declared function without a body compiles, so the fault first shows here.
        program.Link();
        FAIL() << "the program linked";
    } catch (const VyvGLSLException& e) {
        EXPECT_EQ(std::string(e.what()).rfind("cannot link shader object: ", 0), 0u) << e.what();
    }
}

TEST_F(BitmapFrame, UseRefusesWhileAnyProgramIsWorking)
{
    VyvGLSLProgramObject program;
    program.Attach(std::make_shared<VyvGLSLFragmentShader>(kFragmentShader));
    ASSERT_EQ(program.Link(), 0);
    program.Use();
    // The handler for VyvGLSLException stands first, so that it cannot be mistaken for the plain
    // runtime_error expected below it.
    try {
        program.Use();
        FAIL();
    } catch (const VyvGLSLException&) {
        FAIL() << "must be a plain runtime_error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cannot use program object: other program object is working");
    }
    program.Disable();
    EXPECT_NO_THROW(program.Use());
    program.Disable();
}

// A program dropped while in use (its owner gone between Use and Disable, say
// by an exception) must not go on drawing: GL keeps a deleted program in use
// until another is, so the fixed-function drawing after it came out in the
// dead program's colour and every later Use was refused.
TEST_F(BitmapFrame, AProgramDestroyedWhileInUseIsSwitchedOff)
{
    context.DisableDepthTest(); // the quads lie where each other do
    // Kept outside the block so that GL can be asked about the program after the wrapper is gone.
    GLuint dropped = 0;
    {
        VyvGLSLProgramObject program;
        program.Attach(std::make_shared<VyvGLSLFragmentShader>(kFragmentShader));
        ASSERT_EQ(program.Link(), 0);
        program.Use();
        program.SetUniform4f("paint", 1.0f, 0.0f, 0.0f, 1.0f);
        dropped = program.GetHandle();
    }
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    EXPECT_FALSE(glIsProgram(dropped));
    // Green, where the dropped program painted red, so the pixel tells which of the two drew the
    // quad.
    glColor4f(0.0f, 1.0f, 0.0f, 1.0f);
    DrawQuad();
    EXPECT_EQ(ReadPixelRGBA(10, 10), (std::array<int, 4>{0, 255, 0, 255})) << "fixed function draws again";

    VyvGLSLProgramObject next;
    next.Attach(std::make_shared<VyvGLSLFragmentShader>(kFragmentShader));
    ASSERT_EQ(next.Link(), 0);
    EXPECT_NO_THROW(next.Use());
    next.Disable();

    // A program that is not in use leaves the one that is alone.
    next.Use();
    {
        VyvGLSLProgramObject idle;
        idle.Attach(std::make_shared<VyvGLSLFragmentShader>(kFragmentShader));
        ASSERT_EQ(idle.Link(), 0);
    }
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    // Destroying the idle program must not switch off the one in use: a destructor has to compare
    // handles before it resets the current program.
    EXPECT_EQ(current, static_cast<GLint>(next.GetHandle()));
    next.Disable();
    EXPECT_TRUE(context.CheckError());
}

TEST_F(BitmapFrame, LinkWithAPendingErrorReturnsWithoutLinking)
{
    VyvGLSLProgramObject program;
    program.Attach(std::make_shared<VyvGLSLFragmentShader>(kFragmentShader));
    glEnable(0x1234);
    EXPECT_EQ(program.Link(), -1);
    // Starts at 1, so a query that wrote nothing would fail the test instead of passing it.
    GLint linked = 1;
    glGetProgramiv(program.GetHandle(), GL_LINK_STATUS, &linked);
    EXPECT_EQ(linked, 0);
}

TEST_F(BitmapFrame, CompileWithAPendingErrorThrowsPlainRuntimeError)
{
    VyvGLSLFragmentShader shader(kFragmentShader);
    glEnable(0x1234);
    try {
        shader.Compile();
        FAIL();
    } catch (const VyvGLSLException&) {
        FAIL() << "must be a plain runtime_error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "errors occurred before compiling");
    }
    // The refused call has used up the pending error, so the same shader compiles on the second
    // try.
    EXPECT_EQ(shader.Compile(), 0);
}

TEST_F(BitmapFrame, ProgramKeepsItsShadersAliveAndDeletesEachObjectOnce)
{
    const int before = LiveShaderObjects();
    GLuint shaderHandle = 0;
    GLuint programHandle = 0;
    {
        VyvGLSLProgramObject program;
        programHandle = program.GetHandle();
        {
            auto shader = std::make_shared<VyvGLSLGeometryShader>(R"(#version 150
layout(points) in;
layout(points, max_vertices = 1) out;
void main() { gl_Position = gl_in[0].gl_Position; EmitVertex(); }
)");
            // The local pointer goes at the end of this block, leaving the program's own as the
            // last owner. The handle is noted to follow the shader past that point.
            shaderHandle = shader->GetHandle();
            program.Attach(shader);
        }
        EXPECT_TRUE(glIsShader(shaderHandle)) << "the program holds the dropped shader";
        EXPECT_EQ(program.GetInfoLog(), "");
    }
    EXPECT_FALSE(glIsShader(shaderHandle));
    EXPECT_FALSE(glIsProgram(programHandle));
    EXPECT_EQ(LiveShaderObjects(), before);
    // Deleting a handle that is already gone raises GL_INVALID_VALUE, which would show up here.
    EXPECT_TRUE(context.CheckError()) << "no handle was deleted twice";
}

TEST_F(BitmapFrame, AttributeSettersReachTheirLocation)
{
    VyvGLSLProgramObject program;
    program.Attach(std::make_shared<VyvGLSLVertexShader>(R"(#version 120
attribute vec4 weight;
varying vec4 w;
void main() { w = weight; gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }
)"));
    program.Attach(std::make_shared<VyvGLSLFragmentShader>(
        "#version 120\nvarying vec4 w;\nvoid main() { gl_FragColor = w; }\n"));
    ASSERT_EQ(program.Link(), 0);
    const int location = program.GetAttribLocation("weight");
    // Location 0 is tied to gl_Vertex in this profile, so a value set there would not serve as a
    // separate constant. The shader uses gl_Vertex, which leaves a higher location for weight.
    ASSERT_GT(location, 0);
    program.Use();
    // With no array behind the attribute, this one value serves all four corners and the quad
    // comes out evenly red.
    program.SetAttrib4f(location, 1.0f, 0.0f, 0.0f, 1.0f);
    DrawQuad();
    program.Disable();
    EXPECT_EQ(ReadPixelRGBA(10, 10), (std::array<int, 4>{255, 0, 0, 255}));
}
