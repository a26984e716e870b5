// Cached GL state, matrices, coordinates, lights, materials, clip planes and
// textures of the rendering context.
#include "core/render/VyvRenderingContext.h"

#include "core/geometry/VectorTypes.h"
#include "core/model/MaterialGloss.h"
#include "core/model/VymMaterial.h"
#include "platform/image/CImage.h"
#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Line.h"
#include "platform/opennurbs/ON_Material.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <boost/multi_array.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace Vy {

namespace {

// ON_Xform is row-major for column vectors; GL takes the columns in turn.
std::array<double, 16> ToGL(const ON_Xform& xf)
{
    std::array<double, 16> m{};
    // The translation in m_xform[0][3], [1][3] and [2][3] lands in m[12], m[13] and m[14], where
    // glLoadMatrixd expects it.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            m[static_cast<std::size_t>(col * 4 + row)] = xf.m_xform[row][col];
    return m;
}

// The given alpha takes the place of the colour's own, so the material code can apply one
// transparency to several colours.
std::array<float, 4> Fractions(const ON_Color& c, float alpha)
{
    return {static_cast<float>(c.FractionRed()), static_cast<float>(c.FractionGreen()),
            static_cast<float>(c.FractionBlue()), alpha};
}

// Used for light colours, where the alpha stored in the colour itself is sent.
std::array<float, 4> FractionsWithAlpha(const ON_Color& c)
{
    return Fractions(c, static_cast<float>(c.FractionAlpha()));
}

// Runs body(i) for every index, in parallel for larger inputs.
template <typename Body>
void ForEachPoint(std::size_t count, Body body)
{
    // The loop counter is signed because older OpenMP versions accept no unsigned one. Above the
    // threshold the bodies run at the same time in no fixed order, so a body may write only to the
    // element of its own index.
    const long long n = static_cast<long long>(count);
#pragma omp parallel for schedule(static) if (n >= 64)
    for (long long i = 0; i < n; ++i)
        body(static_cast<std::size_t>(i));
}

// int(v + 0.5), truncating toward zero, saturated at the ends of int: a
// point near the eye plane projects far outside any window, and a plain
// conversion of such a value is undefined (on x86 it gives INT_MIN, so a
// point far to the right came out far to the left). NaN gives INT_MIN.
int RoundToPixel(double v)
{
    // The cast drops the fraction toward zero, so 2.5 becomes 3.0 and gives 3, while -1.2 becomes
    // -0.7 and gives 0, not -1.
    const double shifted = v + 0.5;
    // The negated comparison is also true for NaN, which would slip through a plain "shifted <=
    // limit" test and reach the cast.
    if (!(shifted > static_cast<double>(std::numeric_limits<int>::min()) - 1.0))
        return std::numeric_limits<int>::min();
    // A double holds INT_MAX + 1 exactly, so each value below this limit still truncates to an int
    // that fits.
    if (shifted >= static_cast<double>(std::numeric_limits<int>::max()) + 1.0)
        return std::numeric_limits<int>::max();
    return static_cast<int>(shifted);
}

// The material cache holds a value only while both faces hold it: a value
// sent to one face leaves the other as it was, so the entry becomes unknown
// (a NaN, which no value equals) and the next value is sent whatever it is.
// A cache of the last value sent for any face would skip a material for
// both faces equal to the one just sent to the other face, leaving that face
// with the material of the mesh before.
constexpr float kUnknownMaterial = std::numeric_limits<float>::quiet_NaN();

bool HoldsValue(const std::array<float, 4>& cached, const float rgba[4])
{
    // The bytes are compared, so 0.0 and -0.0 count as different and cost one extra send. Testing
    // the first element for NaN is enough, because an unknown entry has all four filled with NaN.
    // Without that test a cached NaN could match a NaN of the same bits.
    return std::memcmp(cached.data(), rgba, sizeof(float) * 4) == 0 && !std::isnan(cached[0]);
}

// The front and back values of a material property, as the cache holds them.
void ReadMaterial(GLenum property, std::array<float, 4>& out)
{
    std::array<float, 4> back{};
    glGetMaterialfv(GL_FRONT, property, out.data());
    glGetMaterialfv(GL_BACK, property, back.data());
    // GL writes a single float for the shininess and four for the colours read here. Only the
    // elements GL wrote are compared.
    const std::size_t count = property == GL_SHININESS ? 1 : 4;
    if (!std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(count), back.begin()))
        out.fill(kUnknownMaterial);
}

} // namespace

// --- Cached GL switches ------------------------------------------------------

void VyvRenderingContext::SetCapability(bool CachedGLStatus::*flag, GLenum capability, bool enable) const
{
    // GL is called only when the cached flag differs. A switch flipped by a direct glEnable or
    // glDisable leaves the flag stale, and the next call here may then be skipped, until
    // SyncCachedGLStatus reads the state again.
    if (m_status.*flag == enable)
        return;
    // The method is const for its callers and still updates m_status, which is a record of what GL
    // holds.
    m_status.*flag = enable;
    if (enable)
        glEnable(capability);
    else
        glDisable(capability);
}

void VyvRenderingContext::EnableDepthTest() const { SetCapability(&CachedGLStatus::depthTest, GL_DEPTH_TEST, true); }
void VyvRenderingContext::DisableDepthTest() const { SetCapability(&CachedGLStatus::depthTest, GL_DEPTH_TEST, false); }
void VyvRenderingContext::EnableLighting() const { SetCapability(&CachedGLStatus::lighting, GL_LIGHTING, true); }
void VyvRenderingContext::DisableLighting() const { SetCapability(&CachedGLStatus::lighting, GL_LIGHTING, false); }
void VyvRenderingContext::EnableBlending() const { SetCapability(&CachedGLStatus::blending, GL_BLEND, true); }
void VyvRenderingContext::DisableBlending() const { SetCapability(&CachedGLStatus::blending, GL_BLEND, false); }
void VyvRenderingContext::EnableColorMaterial() const
{
    SetCapability(&CachedGLStatus::colorMaterial, GL_COLOR_MATERIAL, true);
}
void VyvRenderingContext::DisableColorMaterial() const
{
    SetCapability(&CachedGLStatus::colorMaterial, GL_COLOR_MATERIAL, false);
}
void VyvRenderingContext::EnableTexture2D() const { SetCapability(&CachedGLStatus::texture2D, GL_TEXTURE_2D, true); }
void VyvRenderingContext::DisableTexture2D() const
{
    SetCapability(&CachedGLStatus::texture2D, GL_TEXTURE_2D, false);
}
void VyvRenderingContext::EnableAlphaTest() const { SetCapability(&CachedGLStatus::alphaTest, GL_ALPHA_TEST, true); }
void VyvRenderingContext::DisableAlphaTest() const
{
    SetCapability(&CachedGLStatus::alphaTest, GL_ALPHA_TEST, false);
}

void VyvRenderingContext::BindTexture2D(GLuint name) const
{
    // Code that binds a 2D texture with glBindTexture directly makes this shortcut wrong until the
    // cache is synced.
    if (m_status.boundTexture2D == name)
        return;
    glBindTexture(GL_TEXTURE_2D, name);
    m_status.boundTexture2D = name;
}

// Only the cache entry changes here, with no GL call. Name 0 needs no action, since it already
// stands for no texture bound.
void VyvRenderingContext::ForgetTexture(GLuint name) const
{
    // GL unbinds a deleted texture; the cache must not go on naming it.
    if (name != 0 && m_status.boundTexture2D == name)
        m_status.boundTexture2D = 0;
}

void VyvRenderingContext::SetDepthRange(double zNear, double zFar) const
{
    // Both ends must match exactly for the call to be skipped. The cache keeps the values as
    // passed in, while GL itself clamps them to 0..1.
    if (m_status.depthRange[0] == zNear && m_status.depthRange[1] == zFar)
        return;
    glDepthRange(zNear, zFar);
    m_status.depthRange = {zNear, zFar};
}

// Every value comes from a glGet or glIsEnabled query, which can make the driver wait, so this
// suits a resync better than a per-object call. It writes only to out, and the context's own cache
// changes only when m_status is passed in.
void VyvRenderingContext::GetCurrentGLStatus(CachedGLStatus& out) const
{
    out.depthTest = glIsEnabled(GL_DEPTH_TEST) == GL_TRUE;
    out.lighting = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    out.blending = glIsEnabled(GL_BLEND) == GL_TRUE;
    out.colorMaterial = glIsEnabled(GL_COLOR_MATERIAL) == GL_TRUE;
    out.texture2D = glIsEnabled(GL_TEXTURE_2D) == GL_TRUE;
    out.alphaTest = glIsEnabled(GL_ALPHA_TEST) == GL_TRUE;
    glGetDoublev(GL_DEPTH_RANGE, out.depthRange.data());
    // The entries already in out decide what is read: first names the parameter and second
    // receives its value. The values belong to the texture bound at this moment.
    for (auto& parameter : out.texture2DParameters)
        glGetTexParameteriv(GL_TEXTURE_2D, parameter.first, &parameter.second);
    ReadMaterial(GL_AMBIENT, out.ambient);
    ReadMaterial(GL_DIFFUSE, out.diffuse);
    ReadMaterial(GL_EMISSION, out.emission);
    ReadMaterial(GL_SPECULAR, out.specular);
    // ReadMaterial needs room for four floats, although only the first one carries the shininess.
    // If the faces differ, all four are NaN and the cached shininess becomes unknown too.
    std::array<float, 4> shininess{};
    ReadMaterial(GL_SHININESS, shininess);
    out.shininess = shininess[0];
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    out.boundTexture2D = static_cast<GLuint>(bound);
}

// Replaces what the cache believed with what GL reports; the argument is not used. Call it after
// code that changed GL state without going through this context, or the cached setters may skip
// calls that are needed.
void VyvRenderingContext::SyncCachedGLStatus(bool)
{
    GetCurrentGLStatus(m_status);
}

// --- Uncached state ----------------------------------------------------------

void VyvRenderingContext::SetLineWidth(float width) const { glLineWidth(width); }
void VyvRenderingContext::SetPointSize(float size) const { glPointSize(size); }
// The parameter goes to the texture bound at the time of the call, so bind the texture first.
void VyvRenderingContext::SetTexParameter2D(GLenum name, GLint value) const
{
    glTexParameteri(GL_TEXTURE_2D, name, value);
}
void VyvRenderingContext::SetTextureEnvMode(GLenum mode) const
{
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(mode));
}
void VyvRenderingContext::SetColor(const ON_Color& color) const
{
    glColor4ub(static_cast<GLubyte>(color.Red()), static_cast<GLubyte>(color.Green()),
               static_cast<GLubyte>(color.Blue()), static_cast<GLubyte>(color.Alpha()));
}
void VyvRenderingContext::SetColor(const vector4& rgba) const
{
    // glColor4fv reads four floats in a row. The copy provides them without relying on the memory
    // layout of vector4.
    const float c[4] = {rgba.x, rgba.y, rgba.z, rgba.w};
    glColor4fv(c);
}
void VyvRenderingContext::SetColor(const float rgba[4]) const { glColor4fv(rgba); }

// --- Matrices and coordinates ------------------------------------------------

bool VyvRenderingContext::SetupMatrix(const ON_Xform& modelView, const ON_Xform& projection, const CRect& viewport,
                                      const CRect* pickRect)
{
    // The rectangle is copied, so the caller's object need not outlive the call. A null pointer
    // clears the one stored earlier.
    m_pickRect = pickRect ? std::optional<CRect>(*pickRect) : std::nullopt;
    // The stored projection leaves out the pick matrix. The coordinate conversions below therefore
    // give the same results in a pick pass as in a normal one.
    m_projection = projection;
    m_viewport = viewport;
    glViewport(viewport.left, viewport.top, viewport.right - viewport.left, viewport.bottom - viewport.top);
    // This call switches the matrix mode to GL_MODELVIEW, so the projection mode has to be
    // selected after it. On return GL_PROJECTION is the current mode.
    SetModelViewMatrix(modelView);
    glMatrixMode(GL_PROJECTION);
    const auto gl = ToGL(projection);
    if (pickRect) {
        // glMultMatrixd multiplies on the right, so the product is pick * projection: points are
        // projected first, and the pick region is then enlarged to fill the view. The identity is
        // needed because both following calls multiply onto the current matrix.
        glLoadIdentity();
        GLint v[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, v);
        const int x = (pickRect->left + pickRect->right) / 2;
        // The rectangle counts y downward and GL counts it upward. In a viewport 600 high, a
        // rectangle from 100 to 110 has its centre at 105 and gives 600 - 105 = 495.
        const int y = v[3] - (pickRect->top + pickRect->bottom) / 2;
        gluPickMatrix(x, y, pickRect->right - pickRect->left, pickRect->bottom - pickRect->top, v);
        glMultMatrixd(gl.data());
    } else {
        glLoadMatrixd(gl.data());
    }
    return true;
}

void VyvRenderingContext::SetModelViewMatrix(const ON_Xform& modelView)
{
    // This copy keeps full double precision, which GL may drop, and HeldModelView later decides
    // whether it still describes what GL holds.
    m_modelView = modelView;
    glMatrixMode(GL_MODELVIEW);
    const auto gl = ToGL(modelView);
    glLoadMatrixd(gl.data());
}

namespace {

// The context's own matrix when GL holds it (GL keeps single precision),
// else the matrix GL holds.
ON_Xform HeldModelView(const ON_Xform& own, const std::array<double, 16>& gl)
{
    // Both matrices are reduced to float before comparing. An own value of 0.1 and the 0.1f that
    // GL returns differ as doubles but agree as floats, so the more precise own matrix is chosen.
    const auto mine = ToGL(own);
    bool same = true;
    for (std::size_t i = 0; i < gl.size() && same; ++i)
        same = static_cast<float>(mine[i]) == static_cast<float>(gl[i]);
    if (same)
        return own;
    // Some element differs, so the matrix was changed by direct GL calls and GL's version counts.
    // The index is the reverse of the one in ToGL.
    ON_Xform read;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            read.m_xform[row][col] = gl[static_cast<std::size_t>(col * 4 + row)];
    return read;
}

} // namespace

// The query reads the top of GL's model view stack whatever the matrix mode is, so a matrix set by
// direct GL calls is seen as well.
ON_Xform VyvRenderingContext::CurrentModelViewMatrix() const
{
    std::array<double, 16> gl{};
    glGetDoublev(GL_MODELVIEW_MATRIX, gl.data());
    return HeldModelView(m_modelView, gl);
}

// The local transform is in force from here until the scope object is destroyed. Nested scopes
// must end in reverse order, because each one puts back the matrices it found.
VyvRenderingContext::TransformScope::TransformScope(const VyvRenderingContext& context, const ON_Xform& local)
    : m_context(context)
{
    Apply(local);
}

VyvRenderingContext::TransformScope::TransformScope(const VyvRenderingContext& context, const ON_3dPoint& origin)
    : m_context(context)
{
    // A zero shift changes nothing. Apply is not run, which saves the matrix queries and loads,
    // and the destructor has nothing to put back.
    if (origin.x == 0.0 && origin.y == 0.0 && origin.z == 0.0)
        return;
    ON_Xform shift;
    shift.Translation(origin.x, origin.y, origin.z);
    Apply(shift);
}

void VyvRenderingContext::TransformScope::Apply(const ON_Xform& local)
{
    // The mode is read before it is switched, so that the destructor can return GL to the mode the
    // caller was in.
    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    m_matrixMode = mode;
    glMatrixMode(GL_MODELVIEW);
    // GL's matrix and the context's copy are saved separately, since they may differ in precision
    // or, after direct GL calls, in content. Each is restored from its own saved value.
    glGetDoublev(GL_MODELVIEW_MATRIX, m_glMatrix.data());
    m_modelView = m_context.m_modelView;
    // With column vectors the right factor acts first: a point goes through local and then through
    // the matrix in force before. The product starts from the matrix GL really holds, in double
    // precision when the own copy matches it.
    m_context.m_modelView = HeldModelView(m_modelView, m_glMatrix) * local;
    // The finished product is loaded rather than multiplied inside GL. GL and m_modelView then
    // hold the same numbers up to float rounding, so HeldModelView still recognises them as equal
    // in a nested scope.
    glLoadMatrixd(ToGL(m_context.m_modelView).data());
    m_active = true;
}

VyvRenderingContext::TransformScope::~TransformScope()
{
    if (!m_active)
        return;
    m_context.m_modelView = m_modelView;
    // Code inside the scope may have left another matrix mode. The model view mode must be
    // selected before the load, or the saved matrix would overwrite a different one.
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(m_glMatrix.data());
    glMatrixMode(static_cast<GLenum>(m_matrixMode));
}

// Builds the matrix from world coordinates to window pixels with y counted downward. It works from
// the stored matrices without asking GL, and inside a TransformScope it starts from the scope's
// local coordinates. The depth stays in the -1..1 range of the projection.
void VyvRenderingContext::GetGLMatrix(ON_Xform& out) const
{
    const double l = m_viewport.left, t = m_viewport.top, r = m_viewport.right, b = m_viewport.bottom;
    ON_Xform scale(1.0);
    // For a viewport of 800 by 600 at the origin the scales are 400 and -300 and the shifts 400
    // and 300. The projected corner (1, 1) goes to (800, 0), the top right, and (-1, -1) goes to
    // (0, 600), the bottom left.
    scale.m_xform[0][0] = (r - l) / 2.0;
    scale.m_xform[1][1] = (t - b) / 2.0;
    ON_Xform translate(1.0);
    translate.m_xform[0][3] = (r - l) / 2.0 + l;
    translate.m_xform[1][3] = (b - t) / 2.0 + t;
    out = translate * scale * m_projection * m_modelView;
}

void VyvRenderingContext::CalcWorldToScreen(const std::vector<ON_3dPoint>& in, std::vector<CPoint>& out) const
{
    ON_Xform m;
    GetGLMatrix(m);
    out.resize(in.size());
    ForEachPoint(in.size(), [&](std::size_t i) {
        // The product is kept in homogeneous form so that the weight can be tested before anything
        // is divided by it.
        const ON_4dPoint h = m * ON_4dPoint(in[i].x, in[i].y, in[i].z, 1.0);
        // Written as a negation so that a NaN weight also takes this branch.
        if (!(h.w > 0.0)) {
            // On or behind the eye plane of a perspective view: no place on
            // the screen (dividing by the weight would mirror the point into
            // the window). It goes far outside any window, on the side where
            // a point just in front of the eye plane would go, with room left
            // for the margins callers add around a label.
            constexpr int far = 1 << 30;
            out[i] = CPoint(h.x >= 0.0 ? far : -far, h.y >= 0.0 ? far : -far);
            return;
        }
        // Just in front of the eye plane the weight is tiny and the quotient huge, which is why
        // the conversion goes through RoundToPixel.
        out[i] = CPoint(RoundToPixel(h.x / h.w), RoundToPixel(h.y / h.w));
    });
}

void VyvRenderingContext::CalcWorldToScreen(const std::vector<ON_3dPoint>& in, std::vector<ON_2dPoint>& out) const
{
    ON_Xform m;
    GetGLMatrix(m);
    out.resize(in.size());
    ForEachPoint(in.size(), [&](std::size_t i) {
        // Multiplying an ON_3dPoint divides by the weight, so p is already in pixels. This
        // overload keeps the fraction of a pixel and applies neither the rounding nor the far
        // placement of the CPoint overload.
        const ON_3dPoint p = m * in[i];
        out[i] = ON_2dPoint(p.x, p.y);
    });
}

namespace {
// Takes a window position and a projected depth back to the world, where depth 1 is the far plane
// and -1 the near plane. The division needs a weight other than zero.
ON_3dPoint Unproject(const ON_Xform& inverse, double x, double y, double depth)
{
    const ON_4dPoint h = inverse * ON_4dPoint(x, y, depth, 1.0);
    return ON_3dPoint(h.x / h.w, h.y / h.w, h.z / h.w);
}
}

void VyvRenderingContext::CalcScreenToWorld(const std::vector<CPoint>& in, std::vector<ON_3dPoint>& out) const
{
    ON_Xform m;
    GetGLMatrix(m);
    // The inverse is computed once before the loop and only read by the parallel bodies.
    const ON_Xform inverse = m.Inverse();
    out.resize(in.size());
    // Depth 0 is the middle of the projected range -1..1, not the near plane. In a usual
    // perspective with near 1 and far 100 it lies about 1.98 in front of the eye.
    ForEachPoint(in.size(), [&](std::size_t i) { out[i] = Unproject(inverse, in[i].x, in[i].y, 0.0); });
}

void VyvRenderingContext::CalcScreenToWorld(const std::vector<CPoint>& in, std::vector<ON_Line>& out) const
{
    ON_Xform m;
    GetGLMatrix(m);
    const ON_Xform inverse = m.Inverse();
    out.resize(in.size());
    // Each line runs from the middle of the projected depth range to the far plane, so its
    // direction points away from the viewer along the line of sight through the pixel.
    ForEachPoint(in.size(), [&](std::size_t i) {
        out[i] = ON_Line(Unproject(inverse, in[i].x, in[i].y, 0.0), Unproject(inverse, in[i].x, in[i].y, 1.0));
    });
}

void VyvRenderingContext::CalcScreenToWorld(const std::vector<ON_2dPoint>& in, std::vector<ON_Line>& out) const
{
    ON_Xform m;
    GetGLMatrix(m);
    const ON_Xform inverse = m.Inverse();
    out.resize(in.size());
    // Same line as for CPoint input, but the fraction of a pixel in the position is carried into
    // the result.
    ForEachPoint(in.size(), [&](std::size_t i) {
        out[i] = ON_Line(Unproject(inverse, in[i].x, in[i].y, 0.0), Unproject(inverse, in[i].x, in[i].y, 1.0));
    });
}

void VyvRenderingContext::CalcWorldToViewVolume(const std::vector<ON_3dPoint>& in,
                                                std::vector<ON_3dPoint>& out) const
{
    // The viewport plays no part here: visible points end up within -1..1 on each axis. As each
    // result is computed before it is stored in the same index, in and out may be the same vector.
    const ON_Xform m = m_projection * m_modelView;
    out.resize(in.size());
    ForEachPoint(in.size(), [&](std::size_t i) { out[i] = m * in[i]; });
}

void VyvRenderingContext::CalcViewVolumeToWorld(const std::vector<ON_3dPoint>& in,
                                                std::vector<ON_3dPoint>& out) const
{
    // Inverts the same product that CalcWorldToViewVolume applies, so the two undo each other as
    // long as that product can be inverted.
    const ON_Xform inverse = (m_projection * m_modelView).Inverse();
    out.resize(in.size());
    ForEachPoint(in.size(), [&](std::size_t i) { out[i] = inverse * in[i]; });
}

void VyvRenderingContext::CalcWorldToClippingCoordinate(const std::vector<ON_3dPoint>& in,
                                                        std::vector<ON_4dPoint>& out) const
{
    const ON_Xform m = m_projection * m_modelView;
    out.resize(in.size());
    // The weight is left undivided, so a caller can clip or check its sign first. After division a
    // point behind the eye could no longer be told from one in front.
    ForEachPoint(in.size(), [&](std::size_t i) { out[i] = m * ON_4dPoint(in[i].x, in[i].y, in[i].z, 1.0); });
}

// --- Lights ------------------------------------------------------------------

int VyvRenderingContext::FindLightNo(std::size_t number) const
{
    // Slots hold the number as an int; -1 marks a free slot, so numbers that
    // do not fit cannot be held.
    if (number > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return -1;
    // The light number is the caller's own and may be any size that fits an int. The slot is the
    // index added to GL_LIGHT0.
    for (std::size_t slot = 0; slot < m_lightNo.size(); ++slot)
        if (m_lightNo[slot] == static_cast<int>(number))
            return static_cast<int>(slot);
    return -1;
}

// Takes the first free slot without checking whether the number already has one, so calling it
// directly could give a light two slots. LightSlot searches first.
int VyvRenderingContext::CreateLightNo(std::size_t number)
{
    if (number > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return -1;
    for (std::size_t slot = 0; slot < m_lightNo.size(); ++slot)
        if (m_lightNo[slot] == -1) {
            m_lightNo[slot] = static_cast<int>(number);
            return static_cast<int>(slot);
        }
    return -1;
}

// Numbers keep their slot until erased. With all slots free, light 7 takes slot 0 and light 3 slot
// 1; once 7 is erased, the next new number takes slot 0. The result is -1 when no slot is free,
// and the setup methods then return false without touching GL.
int VyvRenderingContext::LightSlot(std::size_t number)
{
    const int slot = FindLightNo(number);
    return slot >= 0 ? slot : CreateLightNo(number);
}

bool VyvRenderingContext::SetupDefaultLight()
{
    const int slot = LightSlot(0);
    if (slot < 0)
        return false;
    float gl[16];
    // GL multiplies a light position by the current model view matrix. Applying the inverse first
    // cancels that, so m_defaultLightDir is in effect a direction in eye space and the light stays
    // fixed to the viewer as the model turns.
    glGetFloatv(GL_MODELVIEW_MATRIX, gl);
    // GL delivers the matrix column by column, so each vector4 here is one column. The product
    // below therefore uses the column as its first index and the row as its second.
    matrix44 inverse(vector4(gl[0], gl[1], gl[2], gl[3]), vector4(gl[4], gl[5], gl[6], gl[7]),
                     vector4(gl[8], gl[9], gl[10], gl[11]), vector4(gl[12], gl[13], gl[14], gl[15]));
    inverse.invert();
    const float d[4] = {static_cast<float>(m_defaultLightDir.x), static_cast<float>(m_defaultLightDir.y),
                        static_cast<float>(m_defaultLightDir.z), 0.0f};
    float position[4];
    for (unsigned row = 0; row < 4; ++row)
        position[row] = inverse[0][row] * d[0] + inverse[1][row] * d[1] + inverse[2][row] * d[2] +
                        inverse[3][row] * d[3];
    const float length = std::sqrt(position[0] * position[0] + position[1] * position[1] +
                                   position[2] * position[2] + position[3] * position[3]);
    // A zero vector keeps the scale at 0 instead of dividing by zero.
    const float scale = length > 0.0f ? 1.0f / length : 0.0f;
    for (float& c : position)
        c *= scale;
    // A fourth component of 0 makes GL treat the position as a direction toward a light infinitely
    // far away.
    position[3] = 0.0f;
    const GLenum light = GL_LIGHT0 + static_cast<GLenum>(slot);
    const float ambient[4] = {0.1f, 0.1f, 0.1f, 1.0f};
    const float one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glLightfv(light, GL_AMBIENT, ambient);
    glLightfv(light, GL_DIFFUSE, one);
    glLightfv(light, GL_SPECULAR, one);
    glLightfv(light, GL_POSITION, position);
    // Only this one light is switched on. It has no effect on drawing until GL_LIGHTING is enabled
    // as well.
    glEnable(light);
    return true;
}

bool VyvRenderingContext::EraseDefaultLight()
{
    // The scene-wide ambient light is set to black even if light 0 holds no slot and the method
    // returns false. GL starts with 0.2 here, so unlit parts turn darker than under GL's default.
    const float ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    return EraseLight(0);
}

bool VyvRenderingContext::EraseLight(std::size_t number)
{
    const int slot = FindLightNo(number);
    if (slot < 0)
        return false;
    const GLenum light = GL_LIGHT0 + static_cast<GLenum>(slot);
    // The light is not disabled. Black ambient, diffuse and specular colours make it add nothing,
    // and the geometry values go back to GL's defaults, so a number that later takes this slot
    // inherits no attenuation or spot cone.
    const float direction[3] = {0.0f, 0.0f, -1.0f};
    const float position[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    const float ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glLightf(light, GL_CONSTANT_ATTENUATION, 1.0f);
    glLightf(light, GL_LINEAR_ATTENUATION, 0.0f);
    glLightf(light, GL_QUADRATIC_ATTENUATION, 0.0f);
    glLightf(light, GL_SPOT_EXPONENT, 0.0f);
    glLightf(light, GL_SPOT_CUTOFF, 180.0f);
    glLightfv(light, GL_SPOT_DIRECTION, direction);
    glLightfv(light, GL_POSITION, position);
    glLightfv(light, GL_AMBIENT, ambient);
    glLightfv(light, GL_DIFFUSE, zero);
    glLightfv(light, GL_SPECULAR, zero);
    // Frees the slot for CreateLightNo.
    m_lightNo[static_cast<std::size_t>(slot)] = -1;
    return true;
}

bool VyvRenderingContext::SetupDirectionalLight(std::size_t number, const ON_3dVector& direction,
                                                const ON_Color& diffuse, const ON_Color& ambient,
                                                const ON_Color& specular, bool enable)
{
    const int slot = LightSlot(number);
    if (slot < 0)
        return false;
    const GLenum light = GL_LIGHT0 + static_cast<GLenum>(slot);
    const ON_3dVector d = direction.UnitVector();
    // The given direction is the way the light travels, while GL wants the direction toward the
    // light, hence the minus signs: light shining along (0, 0, -1) is sent as (0, 0, 1, 0).
    const float position[4] = {static_cast<float>(-d.x), static_cast<float>(-d.y), static_cast<float>(-d.z), 0.0f};
    // GL transforms the position by the model view matrix in force at this call, so that matrix
    // must be set up before the light.
    glLightfv(light, GL_POSITION, position);
    glLightfv(light, GL_AMBIENT, FractionsWithAlpha(ambient).data());
    glLightfv(light, GL_DIFFUSE, FractionsWithAlpha(diffuse).data());
    glLightfv(light, GL_SPECULAR, FractionsWithAlpha(specular).data());
    if (enable)
        glEnable(light);
    else
        glDisable(light);
    return true;
}

// Unlike the overload with colours, this one takes the vector pointing toward the light and does
// not negate it. Colours and the on/off state stay as they were, and SetupLight can set those.
bool VyvRenderingContext::SetupDirectionalLight(std::size_t number, const vector3& direction)
{
    const int slot = LightSlot(number);
    if (slot < 0)
        return false;
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    const float scale = length > 0.0f ? 1.0f / length : 0.0f;
    const float position[4] = {direction.x * scale, direction.y * scale, direction.z * scale, 0.0f};
    glLightfv(GL_LIGHT0 + static_cast<GLenum>(slot), GL_POSITION, position);
    return true;
}

bool VyvRenderingContext::SetupLight(std::size_t number, float ambientScale, const vector4& color,
                                     float diffuseScale, bool enable)
{
    const int slot = LightSlot(number);
    if (slot < 0)
        return false;
    const GLenum light = GL_LIGHT0 + static_cast<GLenum>(slot);
    // The fourth component of color is ignored. A colour of 0.8 with an ambient scale of 0.25
    // gives an ambient value of 0.2, and the specular colour is the same as the scaled diffuse
    // one.
    const float ambient[4] = {color.x * ambientScale, color.y * ambientScale, color.z * ambientScale, 1.0f};
    const float diffuse[4] = {color.x * diffuseScale, color.y * diffuseScale, color.z * diffuseScale, 1.0f};
    glLightfv(light, GL_AMBIENT, ambient);
    glLightfv(light, GL_DIFFUSE, diffuse);
    glLightfv(light, GL_SPECULAR, diffuse);
    if (enable)
        glEnable(light);
    else
        glDisable(light);
    return true;
}

bool VyvRenderingContext::SetupPointLight(std::size_t number, const vector3& attenuation, const vector3& position,
                                          float)
{
    const int slot = LightSlot(number);
    if (slot < 0)
        return false;
    const GLenum light = GL_LIGHT0 + static_cast<GLenum>(slot);
    // GL divides the light by x + y*d + z*d*d at distance d. With (1, 0, 0.25) a point at distance
    // 2 receives 1 / (1 + 1), half of the light.
    glLightf(light, GL_CONSTANT_ATTENUATION, attenuation.x);
    glLightf(light, GL_LINEAR_ATTENUATION, attenuation.y);
    glLightf(light, GL_QUADRATIC_ATTENUATION, attenuation.z);
    // The 1 in the last place makes this a real position, so distance and attenuation count,
    // unlike in the directional lights.
    const float p[4] = {position.x, position.y, position.z, 1.0f};
    glLightfv(light, GL_POSITION, p);
    return true;
}

// Both angles are in radians. GL weakens the light by cos(a) raised to the exponent; at 60 degrees
// the cosine is 0.5, the exponent comes out as 0.5, and 0.5 to the power 0.5 is about 0.707. The
// angle must lie strictly between 0 and a quarter turn, since its cosine's logarithm is the
// divisor.
bool VyvRenderingContext::SetupSpotLight(std::size_t number, const vector3& attenuation, float angle, float cutoff,
                                         const vector3& direction, const vector3& position, float)
{
    const int slot = LightSlot(number);
    if (slot < 0)
        return false;
    const GLenum light = GL_LIGHT0 + static_cast<GLenum>(slot);
    glLightf(light, GL_CONSTANT_ATTENUATION, attenuation.x);
    glLightf(light, GL_LINEAR_ATTENUATION, attenuation.y);
    glLightf(light, GL_QUADRATIC_ATTENUATION, attenuation.z);
    // At the given angle the intensity is sqrt(1/2) of the axis intensity.
    glLightf(light, GL_SPOT_EXPONENT, static_cast<float>(0.5 * std::log(0.5) / std::log(std::cos(angle))));
    // GL takes the half angle of the cone in degrees, from 0 to 90, or 180 for no cone. An input
    // of pi/6 becomes 30.
    glLightf(light, GL_SPOT_CUTOFF, static_cast<float>(cutoff * 180.0 / std::numbers::pi));
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    const float scale = length > 0.0f ? 1.0f / length : 0.0f;
    const float d[3] = {direction.x * scale, direction.y * scale, direction.z * scale};
    glLightfv(light, GL_SPOT_DIRECTION, d);
    const float p[4] = {position.x, position.y, position.z, 1.0f};
    glLightfv(light, GL_POSITION, p);
    return true;
}

// --- Materials ---------------------------------------------------------------

void VyvRenderingContext::SetupDefaultMaterial()
{
    // Setting the faces separately leaves the material cache unknown, so the next material is sent
    // in full. The single call for both faces lets the cache go on sparing equal values.
    if (VymMaterial::IsEnableDefaultBackFaceMaterial()) {
        SetupMaterial(&VymMaterial::GetDefaultMaterial(0), GL_FRONT);
        SetupMaterial(&VymMaterial::GetDefaultMaterial(1), GL_BACK);
    } else {
        SetupMaterial(&VymMaterial::GetDefaultMaterial(0), GL_FRONT_AND_BACK);
    }
}

void VyvRenderingContext::SetupMaterial(const ON_Material* material, GLenum face)
{
    // GL accepts a shininess from 0 to 128, which is where the factor comes from. The material is
    // dereferenced at once and must not be null.
    const double shininess = GlossOfShine(material->Shine()) * 128.0;
    SetupMaterial(shininess, material->Transparency(), material->m_ambient, material->m_diffuse,
                  material->m_emission, material->m_specular, face);
}

void VyvRenderingContext::SetupMaterial(double shininess, double transparency, const ON_Color& ambient,
                                        const ON_Color& diffuse, const ON_Color& emission, const ON_Color& specular,
                                        GLenum face)
{
    // One alpha serves all four colours and replaces their own: a transparency of 0.25 gives 0.75.
    const float alpha = static_cast<float>(1.0 - transparency);
    SetupMaterialCommon(Fractions(ambient, alpha).data(), static_cast<float>(shininess),
                        Fractions(diffuse, alpha).data(), Fractions(emission, alpha).data(),
                        Fractions(specular, alpha).data(), face);
}

void VyvRenderingContext::SetupMaterial(float ambientRatio, float shininess, const vector4& diffuse,
                                        const vector4& emission, const vector4& specular, GLenum face)
{
    // The ambient colour is the diffuse one scaled by the ratio. The alpha is not scaled, so a low
    // ratio darkens the ambient part without making it more transparent.
    const float a[4] = {diffuse.x * ambientRatio, diffuse.y * ambientRatio, diffuse.z * ambientRatio, diffuse.w};
    const float d[4] = {diffuse.x, diffuse.y, diffuse.z, diffuse.w};
    const float e[4] = {emission.x, emission.y, emission.z, emission.w};
    const float s[4] = {specular.x, specular.y, specular.z, specular.w};
    SetupMaterialCommon(a, shininess, d, e, s, face);
}

void VyvRenderingContext::SetupMaterialCommon(const float ambient[4], float shininess, const float diffuse[4],
                                              const float emission[4], const float specular[4], GLenum face)
{
    // Decided anew for each material, so after separate front and back calls the answer of the
    // last one stands.
    m_skipDrawing = false;
    if (m_transparencyTest) {
        // The mean of the four alphas must exceed 0.99 to count as opaque: alphas of 1 pass and
        // alphas of 0.98 do not. With m_transparencyTestMode set the opaque materials are skipped,
        // otherwise the remaining ones. The values still go to GL, which keeps the cache in step.
        const bool opaque = (ambient[3] + diffuse[3] + emission[3] + specular[3]) * 0.25f > 0.99f;
        m_skipDrawing = m_transparencyTestMode ? opaque : !opaque;
    }
    SetMaterialAmbient(ambient, face);
    SetMaterialShininess(shininess, face);
    SetMaterialDiffuse(diffuse, face);
    SetMaterialEmission(emission, face);
    SetMaterialSpecular(specular, face);
}

void VyvRenderingContext::SetMaterial_impl(GLenum property, std::array<float, 4>& cached, const float rgba[4],
                                           GLenum face)
{
    // A match means both faces hold the value, so the call can be dropped for whichever face was
    // asked for.
    if (HoldsValue(cached, rgba))
        return;
    glMaterialfv(face, property, rgba);
    // Sending a colour to GL_FRONT and then to GL_BACK leaves the entry unknown even though both
    // faces now agree. The next call for both faces sends it once more, and from then on repeats
    // are skipped.
    if (face == GL_FRONT_AND_BACK)
        std::memcpy(cached.data(), rgba, sizeof(float) * 4);
    else
        cached.fill(kUnknownMaterial);
}

void VyvRenderingContext::SetMaterialAmbient(const float rgba[4], GLenum face)
{
    SetMaterial_impl(GL_AMBIENT, m_status.ambient, rgba, face);
}
void VyvRenderingContext::SetMaterialDiffuse(const float rgba[4], GLenum face)
{
    SetMaterial_impl(GL_DIFFUSE, m_status.diffuse, rgba, face);
}
void VyvRenderingContext::SetMaterialEmission(const float rgba[4], GLenum face)
{
    SetMaterial_impl(GL_EMISSION, m_status.emission, rgba, face);
}
void VyvRenderingContext::SetMaterialSpecular(const float rgba[4], GLenum face)
{
    SetMaterial_impl(GL_SPECULAR, m_status.specular, rgba, face);
}
void VyvRenderingContext::SetMaterialShininess(float shininess, GLenum face)
{
    // An unknown entry is NaN, which compares unequal to every number, so the value is then sent.
    if (m_status.shininess == shininess)
        return;
    glMaterialf(face, GL_SHININESS, shininess);
    m_status.shininess = face == GL_FRONT_AND_BACK ? shininess : kUnknownMaterial;
}

// --- Clip planes -------------------------------------------------------------

void VyvRenderingContext::SetClipPlane(GLenum plane, const double equation[4]) const
{
    // The plane equation is given in the coordinates of the current model view matrix, including
    // one set by a TransformScope or by direct GL calls.
    ON_Xform inverse = CurrentModelViewMatrix();
    if (!inverse.Invert()) {
        // No inverse exists, so the equation is passed on unchanged and GL applies its own
        // handling of the matrix.
        glClipPlane(plane, equation);
        return;
    }
    // A point's eye position is M p: the plane takes the row e M^-1.
    double eye[4];
    // With a model view that shifts z by -10, the plane (0, 0, 1, 0) becomes (0, 0, 1, 10): world
    // z >= 0 is the same half space as eye z >= -10.
    for (int j = 0; j < 4; ++j) {
        eye[j] = 0.0;
        for (int i = 0; i < 4; ++i)
            eye[j] += equation[i] * inverse.m_xform[i][j];
    }
    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    // GL multiplies a clip plane by the inverse of the current model view matrix. Under the
    // identity it takes the eye-space equation as it is, so the inverse computed here in double
    // precision is the one that counts. The push and pop leave the caller's matrix in place and
    // need one free level on the stack.
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glClipPlane(plane, eye);
    glPopMatrix();
    glMatrixMode(static_cast<GLenum>(mode));
}

// Planes are handed out in order from GL_CLIP_PLANE0, with the count giving the next one. The
// returned value is the GL name that RemoveClipPlane expects. The count must stay within GL's
// limit, which is at least six.
int VyvRenderingContext::AddClipPlane(const double equation[4])
{
    const GLenum plane = GL_CLIP_PLANE0 + static_cast<GLenum>(m_clipPlaneCount);
    ++m_clipPlaneCount;
    SetClipPlane(plane, equation);
    glEnable(plane);
    return static_cast<int>(plane);
}

void VyvRenderingContext::RemoveClipPlane(int plane)
{
    if (m_clipPlaneCount == 0)
        return;
    // Planes must be removed in the reverse order of adding. With two planes the second is
    // GL_CLIP_PLANE0 + 1; the count drops to 1, the names match and the plane is disabled.
    --m_clipPlaneCount;
    if (plane == static_cast<int>(GL_CLIP_PLANE0) + m_clipPlaneCount)
        glDisable(static_cast<GLenum>(plane));
}

// --- Textures ----------------------------------------------------------------

GLuint VyvRenderingContext::CreateTexture(const CImage& image, bool opaque)
{
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    const int bpp = image.GetBPP();
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    if (bpp == 32 || bpp == 24) {
        // The image's top row becomes the last row of the texture data.
        const std::size_t rowBytes = w * static_cast<std::size_t>(bpp / 8);
        // Each row is fetched by its own address, because a CImage may pad its rows or store them
        // bottom-up. The flip suits GL, which takes the first row of the data as the bottom of the
        // texture.
        std::vector<unsigned char> pixels(rowBytes * h);
        for (std::size_t y = 0; y < h; ++y)
            std::memcpy(pixels.data() + (h - 1 - y) * rowBytes, image.GetPixelAddress(0, static_cast<int>(y)),
                        rowBytes);
        // The source format stays GL_BGRA in both cases, since the pixels still occupy four bytes.
        // Asking for GL_RGB storage is what drops the alpha of an opaque image.
        if (bpp == 32)
            return CreateTextureImple(opaque ? GL_RGB : GL_RGBA, GL_BGRA, w, h, pixels.data());
        return CreateTextureImple(GL_RGB, GL_BGR, w, h, pixels.data());
    }
    // Other depths, such as palette images, go through GetPixel, which returns the resolved
    // colour. It is slower, but it needs no knowledge of the pixel layout.
    std::vector<unsigned char> pixels(w * h * 3);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            const COLORREF c = image.GetPixel(static_cast<int>(x), static_cast<int>(y));
            // In an image 4 rows high, source row 0 is written to row 3, the same flip as above.
            // The bytes go in as blue, green, red to match GL_BGR below.
            unsigned char* p = pixels.data() + ((h - 1 - y) * w + x) * 3;
            p[0] = GetBValue(c);
            p[1] = GetGValue(c);
            p[2] = GetRValue(c);
        }
    return CreateTextureImple(GL_RGB, GL_BGR, w, h, pixels.data());
}

GLuint VyvRenderingContext::CreateTexture(const boost::multi_array<ON_Color, 2, std::allocator<ON_Color>>& colors,
                                          bool opaque)
{
    // The colour array is handed to GL without conversion, four bytes per pixel, which holds only
    // while ON_Color contains nothing but its packed word.
    static_assert(sizeof(ON_Color) == 4, "ON_Color is one packed RGBA word");
    // The packed word r | g<<8 | b<<16 | a<<24 is the bytes R, G, B, A here.
    return CreateTextureImple(opaque ? GL_RGB : GL_RGBA, GL_RGBA, colors.shape()[0], colors.shape()[1],
                              colors.data());
}

namespace {

// The image of width x height pixels of `bytes` bytes each (rows packed,
// bottom row first) shrunk to fit within limit x limit, keeping its
// proportions; each new pixel is the mean of the pixels it covers.
std::vector<unsigned char> ShrinkToFit(const unsigned char* pixels, std::size_t width, std::size_t height,
                                       std::size_t bytes, std::size_t limit, std::size_t& newWidth,
                                       std::size_t& newHeight)
{
    // The tighter side sets the scale for both: 4000 x 1000 with a limit of 2048 gives min(0.512,
    // 2.048) = 0.512 and a result of 2048 x 512.
    const double scale = std::min(static_cast<double>(limit) / width, static_cast<double>(limit) / height);
    newWidth = std::clamp<std::size_t>(static_cast<std::size_t>(width * scale), 1, limit);
    // The lower bound keeps a very thin image alive: 8192 x 1 with a limit of 2048 scales the
    // height to 0.25, which truncates to 0 and is raised to 1.
    newHeight = std::clamp<std::size_t>(static_cast<std::size_t>(height * scale), 1, limit);
    std::vector<unsigned char> out(newWidth * newHeight * bytes);
    std::vector<double> sum(bytes);
    for (std::size_t y = 0; y < newHeight; ++y) {
        // Integer division splits the source rows into adjoining ranges with no gap or overlap: 5
        // rows shrunk to 2 are split into rows 0-1 and rows 2-4. The columns are split the same
        // way.
        const std::size_t y0 = y * height / newHeight;
        // The max keeps at least one row in the range, so the count used as divisor below cannot
        // be 0.
        const std::size_t y1 = std::max(y0 + 1, (y + 1) * height / newHeight);
        for (std::size_t x = 0; x < newWidth; ++x) {
            const std::size_t x0 = x * width / newWidth;
            const std::size_t x1 = std::max(x0 + 1, (x + 1) * width / newWidth);
            std::fill(sum.begin(), sum.end(), 0.0);
            for (std::size_t sy = y0; sy < y1; ++sy)
                for (std::size_t sx = x0; sx < x1; ++sx)
                    for (std::size_t k = 0; k < bytes; ++k)
                        sum[k] += pixels[(sy * width + sx) * bytes + k];
            const double count = static_cast<double>((y1 - y0) * (x1 - x0));
            // Each channel, alpha included, is averaged on its own and rounded: values of 255 and
            // 0 give 127.5 and are stored as 128.
            for (std::size_t k = 0; k < bytes; ++k)
                out[(y * newWidth + x) * bytes + k] = static_cast<unsigned char>(std::lround(sum[k] / count));
        }
    }
    return out;
}

} // namespace

GLuint VyvRenderingContext::CreateTextureImple(GLenum internalFormat, GLenum format, std::size_t width,
                                               std::size_t height, const void* pixels)
{
    // GL gives a texture wider or taller than its limit no storage, and the
    // mesh would be drawn untextured without a word: such an image is drawn
    // shrunk to the limit instead.
    GLint limit = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
    // Declared outside the branch because pixels may point into it until the upload further down.
    std::vector<unsigned char> shrunk;
    if (limit > 0 && (width > static_cast<std::size_t>(limit) || height > static_cast<std::size_t>(limit))) {
        const std::size_t bytes = format == GL_RGBA || format == GL_BGRA ? 4 : 3;
        // The old size is passed by value and the new one comes back through references, so width
        // and height can serve as both. From here on they describe the shrunk image.
        shrunk = ShrinkToFit(static_cast<const unsigned char*>(pixels), width, height, bytes,
                             static_cast<std::size_t>(limit), width, height);
        pixels = shrunk.data();
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    BindTexture2D(name);
    // With this parameter on, GL rebuilds the smaller levels whenever level 0 changes, so it has
    // to be set before the pixels are uploaded. It is switched off again after the upload.
    if (m_mipmap)
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    const GLsizei w = static_cast<GLsizei>(width);
    const GLsizei h = static_cast<GLsizei>(height);
    // The null pointer only reserves the storage; the pixels follow with glTexSubImage2D.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), w, h, 0, format, GL_UNSIGNED_BYTE, nullptr);
    // glGetError hands out one recorded error per call, so the loop runs until none is left. In
    // this mode errors from the calls above, and earlier ones still pending, are discarded.
    if (m_bitmapMode)
        while (glGetError() != GL_NO_ERROR) {
        }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // GL's default minification filter uses mipmaps, and a texture without them would count as
    // incomplete and be drawn as if texturing were off. The filter therefore has to follow
    // m_mipmap.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_mipmap ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, format, GL_UNSIGNED_BYTE, pixels);
    if (m_bitmapMode)
        while (glGetError() != GL_NO_ERROR) {
        }
    if (m_mipmap)
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_FALSE);
    // The new texture is not left bound, so the caller must bind the returned name before drawing
    // with it, and release it later with DeleteTexture.
    BindTexture2D(0);
    // Runs after the unbinding, so the cache records texture 0 as bound. It queries the whole
    // cached state, which adds to the cost of creating a texture.
    SyncCachedGLStatus(true);
    return name;
}

bool VyvRenderingContext::DeleteTexture(GLuint name)
{
    // GL may give a deleted name out again. If the cache still held it, BindTexture2D would take
    // the new texture for the one already bound and skip the bind. Deleting name 0 is ignored by
    // GL, and the result is true in every case.
    ForgetTexture(name);
    glDeleteTextures(1, &name);
    return true;
}

} // namespace Vy
