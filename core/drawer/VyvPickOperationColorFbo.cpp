/*
 * Finds the front-most element in a pick rectangle by drawing identifiers instead of colours and
 * reading the pixels back. The program must be linked before the buffer is prepared, because
 * preparing it also makes the program current. From then until the read-back, the bound frame
 * buffer, the program and the depth function stay set for the drawables, each of which gets its
 * numbers through uniforms. The read-back undoes that state and turns one chosen pixel into at
 * most one hit with a one-element id list.
 */
#include "core/drawer/VyvPickOperationColorFbo.h"

#include "core/render/VyvGLException.h"
#include "core/render/VyvGLSLProgramObject.h"
#include "core/render/VyvGLSLShaderObject.h"

#include <GL/glew.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace Vy {

namespace {

// Writing the eye-space position to gl_ClipVertex lets enabled user clip planes cut the pick
// drawing too; without it, clipped-away geometry could be hit.
const char* const kVertexShader = R"(#version 110
void main()
{
    gl_ClipVertex = gl_ModelViewMatrix * gl_Vertex;
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
}
)";

// Shape 0x01000002 with id 0x00030004 is stored as red 2, green (1 << 16) | 3 = 65539 and blue 4.
// Green never exceeds 0xFFFFFF, so it stays exact as well.
const char* const kFragmentShader = R"(#version 150 compatibility
uniform int element_id;
uniform int primitive_id_offset;
out vec4 frag_color;
void main()
{
    uint id = uint(gl_PrimitiveID + primitive_id_offset);
    uint shape = uint(element_id);
    // A float channel holds whole numbers exactly up to 2^24: the shape
    // number's bits above 24 ride in green above the id's upper half.
    frag_color = vec4(float(shape & 0xFFFFFFu), float(((shape >> 24) << 16) | (id >> 16)), float(id & 0xFFFFu),
                      gl_FragCoord.z);
}
)";

double VersionOf(GLenum name)
{
    // glGetString gives null without a current context; the result is then 0.0 and fails every
    // version test. Otherwise atof stops after the leading number, so "4.6.0 name" reads as 4.6.
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? std::atof(text) : 0.0;
}

// The shape number (0: nothing drawn) and the element id of a read-back
// pixel, as the pick program wrote them.
unsigned ShapeOf(const float* pixel)
{
    return static_cast<unsigned>(pixel[0]) | ((static_cast<unsigned>(pixel[1]) >> 16) << 24);
}

unsigned IdOf(const float* pixel)
{
    return ((static_cast<unsigned>(pixel[1]) & 0xFFFFu) << 16) | static_cast<unsigned>(pixel[2]);
}

void DrainErrors()
{
    // The loop is bounded because glGetError may keep reporting an error when no context is
    // current.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

} // namespace

VyvPickOperationColorFbo::VyvPickOperationColorFbo() = default;
VyvPickOperationColorFbo::~VyvPickOperationColorFbo() = default;

bool VyvPickOperationColorFbo::IsAvailableGLVersion()
{
    return VersionOf(GL_VERSION) >= 3.0 && VersionOf(GL_SHADING_LANGUAGE_VERSION) >= 1.5;
}

void VyvPickOperationColorFbo::OnInitializeShader()
{
    // Errors left by earlier GL calls are dropped first, so that the check at the end throws only
    // for what happens here.
    DrainErrors();
    auto program = std::make_shared<VyvGLSLProgramObject>();
    program->Attach(std::make_shared<VyvGLSLVertexShader>(kVertexShader));
    program->Attach(std::make_shared<VyvGLSLFragmentShader>(kFragmentShader));
    program->Link();
    ThrowOnGLError(VYV_GL_LOCATION);
    // Stored only after the error check, so a failure leaves the previous program in place.
    m_pProgram = program;
}

void VyvPickOperationColorFbo::OnInitializeBuffer()
{
    DrainErrors();
    const int w = m_rcClipped.Width();
    const int h = m_rcClipped.Height();
    // A buffer is reused only when it covers the rectangle in both directions; the pass then uses
    // its lower-left w by h pixels.
    if (m_pFbo && (m_pFbo->width < w || m_pFbo->height < h))
        m_pFbo.reset();
    if (!m_pFbo) {
        VyvRenderingContext* context = GetTargetContext();
        // The record stays a plain pointer until CreateFBO succeeds, so the deleter below never
        // releases GL objects that were not created.
        auto record = new VyvRenderingContext::FBO;
        try {
            context->CreateFBO(w, h, static_cast<char>(254), false, *record);
        } catch (...) {
            delete record;
            throw;
        }
        // Captured by value: the deleter may run after this object's members are gone.
        const std::function<VyvRenderingContext*()> targetContext = m_target.context;
        m_pFbo.reset(record, [targetContext](VyvRenderingContext::FBO* fbo) {
            // Released while the view's context is current (picks and the
            // view's teardown run inside a drawing).
            if (VyvRenderingContext::IsDrawing()) {
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                if (VyvRenderingContext* context = targetContext ? targetContext() : nullptr)
                    context->DeleteFBO(*fbo);
            }
            delete fbo;
        });
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_pFbo->frameBuffer);
    // Empty pixels read as shape 0 at depth 1, whatever clear colour the
    // context holds (a pick may run outside a frame).
    GLfloat clearColor[4] = {0, 0, 0, 0};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColor);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(clearColor[0], clearColor[1], clearColor[2], clearColor[3]);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, m_pFbo->frameBuffer);
    m_pProgram->Use();
    // With GL_LEQUAL, of two fragments at equal depth the one drawn later is kept.
    glDepthFunc(GL_LEQUAL);
    ThrowOnGLError(VYV_GL_LOCATION);
}

bool VyvPickOperationColorFbo::OnChangePrimitive()
{
    // The cast keeps the bit pattern, and the shader converts back to uint, so numbers above the
    // int range survive.
    m_pProgram->SetUniform1i("element_id", static_cast<int>(m_nShapeNumber));
    m_pProgram->SetUniform1i("primitive_id_offset", m_nPrimitiveIdOffset);
    return true;
}

bool VyvPickOperationColorFbo::OnRetrieveFromBuffer()
{
    glDepthFunc(GL_LESS);
    glUseProgramObjectARB(0);
    const int w = m_rcClipped.Width();
    const int h = m_rcClipped.Height();
    std::vector<float> pixels(static_cast<std::size_t>(w) * h * 4);
    // Reads from the frame buffer bound for reading when the pass was prepared, so that binding
    // must still hold here.
    glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, pixels.data());
    // The element under the cursor is the one the user points at; the rest
    // of the window only lets points and lines near it be caught, so its
    // front-most fragment counts only when nothing lies under the cursor.
    std::size_t best = 0;
    const std::optional<std::size_t> centre = CentrePixelIndex();
    if (centre && ShapeOf(&pixels[*centre * 4]) != 0) {
        best = *centre;
    } else {
        // Strict comparison: among equal depths the first pixel in row order wins. Empty pixels
        // carry depth 1 and lose to anything nearer.
        for (std::size_t i = 1; i < pixels.size() / 4; ++i)
            if (pixels[i * 4 + 3] < pixels[best * 4 + 3])
                best = i;
    }
    // Shape 0 here means that the chosen pixel is background, and no hit is recorded.
    if (!pixels.empty() && ShapeOf(&pixels[best * 4]) != 0) {
        // The negative sign marks a hit that has an id list, so both vectors must grow together.
        m_hits.push_back(-static_cast<int>(ShapeOf(&pixels[best * 4])));
        m_idLists.push_back({IdOf(&pixels[best * 4])});
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}

} // namespace Vy
