/*
 * Draws a volume as a stack of blended, screen-parallel quads whose fragments look up the voxel
 * data in a 3-D texture and its color in a table. The Set functions fill textures and clipping
 * limits, and Exec then draws with whatever is set, under the GL matrices current at that moment.
 * The volume occupies the unit cube in model space, so box limits given in voxels are divided by
 * the volume size. Which optional textures exist, together with the shading switch, decides which
 * shader program is built. Uploads, drawing and destruction all need the GL context to be current.
 */
#include "core/volumedisplay/VyvVoxelRenderer.h"

#include "core/render/VyvGLException.h"
#include "core/render/VyvGLSLException.h"
#include "core/render/VyvGLSLProgramObject.h"
#include "core/render/VyvGLSLShaderObject.h"
#include "core/render/VyvRenderingContext.h"
#include "core/render/VyvVboManager.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Xform.h"

#include <GL/glew.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace Vy {

namespace {

// One limit for all renderers, in bytes; zero means no limit.
std::atomic<std::size_t> g_textureByteLimit{0};

// The quads arrive in eye coordinates, so only the projection is applied to them. The inverse
// model-view takes each vertex back to the unit cube, where its position serves as the texture
// coordinate t. gl_ClipVertex has to be the eye position, because that is what the planes set by
// EnableClipPlane are tested against.
const char* const kVertexShader = R"(#version 110
uniform mat4 modelview_matrix_inverse;
varying vec3 t;
void main()
{
    gl_Position = gl_ProjectionMatrix * gl_Vertex;
    t = (modelview_matrix_inverse * gl_Vertex).xyz;
    gl_ClipVertex = gl_Vertex;
}
)";

// The fragment program; the kind's switches are defined in front of it.
const char* const kFragmentShader = R"(
in vec3 t;
out vec4 frag_color;
uniform sampler3D volume_data_texture;
uniform samplerBuffer volume_color_texture;
uniform float max_volume_data;
uniform vec3 voxel_size;
uniform vec3 sphere_clip_origin;
uniform float sphere_clip_radius;
uniform float sphere_clip_out_alpha_scale;
#ifdef SEGMENTS
uniform usampler3D segment_data_texture;
uniform samplerBuffer segment_color_texture;
#endif
#ifdef LIGHTING
uniform float ambient_value;
uniform vec3 light_dir;
#ifdef NORMALS
uniform sampler3D normal_data_texture;
#endif
#endif
void main()
{
    float v = texture(volume_data_texture, t).r;
    vec4 c = texelFetch(volume_color_texture, int(v * max_volume_data + 0.5));
#ifdef SEGMENTS
    uint s = texture(segment_data_texture, t).r;
    vec4 cc = texelFetch(segment_color_texture, int(s));
    int a = int(cc.a * 255.0 + 0.5);
    if (a == 141) {
    } else if (a == 251) {
        c.rgb = cc.rgb;
    } else if (a == 40 || a == 150) {
        c.a = 0.0;
    } else if (a >= 41 && a <= 140) {
        c.a = float(a - 40) * 0.01;
    } else if (a >= 151 && a <= 250) {
        c = vec4(cc.rgb, float(a - 150) * 0.01);
    } else {
        c = vec4(1.0);
    }
#endif
    if (c.a == 0.0)
        discard;
    if (sphere_clip_radius > 0.0 && distance(t * voxel_size, sphere_clip_origin) > sphere_clip_radius)
        c.a *= sphere_clip_out_alpha_scale;
#ifdef LIGHTING
#ifdef NORMALS
    vec3 n = 2.0 * texture(normal_data_texture, t).rgb - 1.0;
#else
    vec3 d = 1.0 / vec3(textureSize(volume_data_texture, 0));
    vec3 n = vec3(texture(volume_data_texture, t + vec3(d.x, 0.0, 0.0)).r - texture(volume_data_texture, t - vec3(d.x, 0.0, 0.0)).r,
                  texture(volume_data_texture, t + vec3(0.0, d.y, 0.0)).r - texture(volume_data_texture, t - vec3(0.0, d.y, 0.0)).r,
                  texture(volume_data_texture, t + vec3(0.0, 0.0, d.z)).r - texture(volume_data_texture, t - vec3(0.0, 0.0, d.z)).r);
#endif
    if (n != vec3(0.0))
        c.rgb *= ambient_value + abs(dot(light_dir, normalize(n)));
#endif
    frag_color = c;
}
)";

// Kinds 1 to 3 are without segments and 4 to 6 with them; within each group come no lighting,
// lighting from volume gradients, and lighting from a normal texture. Kind 6 gives (6 - 1) % 3 =
// 2, so all three switches are defined. The version line has to come before the switches, which is
// why the shader text itself has none.
std::string FragmentSource(int kind)
{
    std::string source = "#version 140\n";
    if (kind >= 4)
        source += "#define SEGMENTS\n";
    const int lighting = (kind - 1) % 3;
    if (lighting >= 1)
        source += "#define LIGHTING\n";
    if (lighting == 2)
        source += "#define NORMALS\n";
    return source + kFragmentShader;
}

void ClearPendingGLErrors()
{
    // The bound ends the loop even if glGetError keeps reporting an error, as it can without a
    // current context.
    for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// The GL state Exec changes, put back on every way out of it.
class ExecStateGuard
{
public:
    ExecStateGuard() { glPushAttrib(GL_ALL_ATTRIB_BITS); }
    ~ExecStateGuard()
    {
        // The program in use is not part of what glPushAttrib saves, so it is reset by hand. If
        // building the shader throws, this renderer's program was never in use and the caller's is
        // left alone.
        if (m_programInUse)
            glUseProgram(0);
        // Runs down to unit 0 and before glPopAttrib, so that the saved state is put back last and
        // has the final word.
        for (GLenum unit : {GL_TEXTURE4, GL_TEXTURE3, GL_TEXTURE2, GL_TEXTURE1, GL_TEXTURE0}) {
            glActiveTexture(unit);
            glBindTexture(GL_TEXTURE_3D, 0);
            glBindTexture(GL_TEXTURE_BUFFER, 0);
        }
        for (int i = 0; i < 6; ++i)
            glDisable(GL_CLIP_PLANE0 + i);
        glPopAttrib();
    }
    void ProgramInUse() { m_programInUse = true; }

private:
    bool m_programInUse = false;
};

} // namespace

// What one texture slot needs for its upload. The internal format is also compared with the stored
// one to decide whether the storage can be reused, and bytesPerVoxel serves only the size limit.
struct VyvVoxelRenderer::TextureFormat {
    GLint internalFormat;
    GLenum format;
    GLenum type;
    GLint filter;
    std::size_t bytesPerVoxel;
};

VyvVoxelRenderer::VyvVoxelRenderer(int numberOfLayers, bool drawFrame, float frameMarginRatio)
    : m_layers(numberOfLayers), m_drawFrame(drawFrame), m_frameMargin(frameMarginRatio)
{
}

VyvVoxelRenderer::~VyvVoxelRenderer()
{
    // A name of zero means that the object was never created or has already been deleted by an
    // empty upload.
    for (unsigned* texture : {&m_volumeTexture, &m_volumeColorTexture, &m_segmentTexture, &m_segmentColorTexture,
                              &m_normalTexture})
        if (*texture)
            glDeleteTextures(1, texture);
    for (unsigned* buffer : {&m_volumeColorBuffer, &m_segmentColorBuffer})
        if (*buffer)
            glDeleteBuffers(1, buffer);
}

// Caps the size of a single 3-D texture. A larger upload fails as if the card were out of memory,
// which makes the first upload in VyvModelDrawer::OnDrawVolumeAsVoxel reduce the volume and try
// again. Color tables are not counted.
void VyvVoxelRenderer::SetTextureByteLimit(std::size_t bytes)
{
    g_textureByteLimit = bytes;
}

bool VyvVoxelRenderer::IsAvailableGLVersion()
{
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* shading = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    // Both strings are null without a context, which counts as not available. atof reads the
    // leading number, so "4.6.0 ..." gives 4.6. The 1.4 matches the fragment shader's version 140:
    // GL 3.0 with GLSL 1.30 is refused.
    return version && shading && std::atof(version) >= 3.0 && std::atof(shading) >= 1.4;
}

// Creates, refills or deletes one 3-D texture. The stored size and format describe the storage the
// texture has now, so an upload of the same size and format only replaces its contents. Any GL
// error is thrown as a VyvGLException that carries the code.
void VyvVoxelRenderer::UploadTexture(unsigned& texture, std::array<std::size_t, 3>& stored, unsigned& storedFormat,
                                     const void* data, const std::array<std::size_t, 3>& size,
                                     const TextureFormat& format)
{
    const bool empty = size[0] == 0 || size[1] == 0 || size[2] == 0;
    // Null data or an empty size removes the texture. InitShader and Exec test the texture name,
    // so removed segments or normals drop out of the program at the next drawing.
    if (!data || empty) {
        if (texture)
            glDeleteTextures(1, &texture);
        texture = 0;
        stored = {0, 0, 0};
        storedFormat = 0;
        return;
    }
    const std::size_t limit = g_textureByteLimit;
    // Multiplied as doubles, so that large sizes cannot overflow: 1024 x 1024 x 512 voxels of 2
    // bytes are 1073741824 bytes. The test comes before any GL call, so a refused upload leaves an
    // existing texture as it was.
    const double bytes = double(size[0]) * double(size[1]) * double(size[2]) * double(format.bytesPerVoxel);
    if (limit != 0 && bytes > double(limit))
        throw VyvGLException(GL_OUT_OF_MEMORY, VYV_GL_LOCATION);
    // Without this, an older error would be taken for a failure of this upload.
    ClearPendingGLErrors();
    const bool fresh = texture == 0;
    if (fresh) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_3D, texture);
        // Clamping keeps samples at the faces of the cube from blending with the opposite face.
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
        // Set once, when the texture is created; the callers for one slot all pass the same
        // filter. The default minifying filter expects mipmaps, and with only level 0 present the
        // texture would be incomplete.
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, format.filter);
        glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, format.filter);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    } else {
        glBindTexture(GL_TEXTURE_3D, texture);
    }
    // Rows of any length are tightly packed (an odd 8-bit width would
    // otherwise be read with 4-byte row padding).
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (fresh || stored != size || storedFormat != unsigned(format.internalFormat)) {
        glTexImage3D(GL_TEXTURE_3D, 0, format.internalFormat, GLsizei(size[0]), GLsizei(size[1]), GLsizei(size[2]), 0,
                     format.format, format.type, data);
    } else {
        glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, GLsizei(size[0]), GLsizei(size[1]), GLsizei(size[2]),
                        format.format, format.type, data);
    }
    glPopClientAttrib();
    glBindTexture(GL_TEXTURE_3D, 0);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        // The storage is in an unknown state: the next upload specifies it anew.
        stored = {0, 0, 0};
        storedFormat = 0;
        throw VyvGLException(int(error), VYV_GL_LOCATION);
    }
    // Recorded only after success. For the volume this is also the size by which CalcBoundingBox
    // and EnableClipPlane divide the box limits.
    stored = size;
    storedFormat = unsigned(format.internalFormat);
}

void VyvVoxelRenderer::SetVolumes(const std::uint8_t* data, const std::array<std::size_t, 3>& size)
{
    // Exec turns this flag into max_volume_data, which undoes the scaling of texture values to
    // 0..1: voxel 200 is read as 200/255, and times 255 plus 0.5 it truncates to color index 200.
    // The color table must therefore have 256 entries for 8-bit data and 65536 for 16-bit data.
    m_volume8Bit = true;
    UploadTexture(m_volumeTexture, m_volumeSize, m_volumeFormat, data, size,
                  {GL_R8, GL_RED, GL_UNSIGNED_BYTE, GL_LINEAR, 1});
}

void VyvVoxelRenderer::SetVolumes(const std::uint16_t* data, const std::array<std::size_t, 3>& size)
{
    m_volume8Bit = false;
    // With linear filtering, values are interpolated between voxels first and the color is looked
    // up afterwards.
    UploadTexture(m_volumeTexture, m_volumeSize, m_volumeFormat, data, size,
                  {GL_R16, GL_RED, GL_UNSIGNED_SHORT, GL_LINEAR, 2});
}

void VyvVoxelRenderer::SetSegments(const std::uint8_t* data, const std::array<std::size_t, 3>& size)
{
    // Integer formats hand the shader the segment numbers unscaled. Filtering has to be nearest:
    // integer textures cannot be filtered linearly, and a mean of segments 3 and 7 would name the
    // unrelated segment 5.
    UploadTexture(m_segmentTexture, m_segmentSize, m_segmentFormat, data, size,
                  {GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, GL_NEAREST, 1});
}

void VyvVoxelRenderer::SetSegments(const std::uint16_t* data, const std::array<std::size_t, 3>& size)
{
    UploadTexture(m_segmentTexture, m_segmentSize, m_segmentFormat, data, size,
                  {GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, GL_NEAREST, 2});
}

// Null normals remove the texture, and the shader then derives normals from differences of
// neighboring volume values.
void VyvVoxelRenderer::SetNormals(const ON_3fVector* normals, const std::size_t size[3])
{
    const std::array<std::size_t, 3> extents = {size[0], size[1], size[2]};
    std::vector<std::uint8_t> packed;
    if (normals) {
        const std::size_t count = extents[0] * extents[1] * extents[2];
        packed.resize(3 * count);
        // Maps -1..1 to 0..255, so -1 gives 0, 1 gives 255 and 0 gives 127; the shader reverses it
        // with 2 * n - 1. Components must lie within -1..1, since a result outside the byte's
        // range has no defined conversion.
        const auto pack = [](float c) { return std::uint8_t(std::trunc((double(c) + 1.0) * 0.5 * 255.0)); };
        for (std::size_t i = 0; i < count; ++i) {
            packed[3 * i] = pack(normals[i].x);
            packed[3 * i + 1] = pack(normals[i].y);
            packed[3 * i + 2] = pack(normals[i].z);
        }
    }
    UploadTexture(m_normalTexture, m_normalSize, m_normalFormat, normals ? packed.data() : nullptr, extents,
                  {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, GL_LINEAR, 3});
}

// Colors go into a buffer texture, which the shader reads by whole index without filtering. The
// larger table of 65536 entries, 262144 bytes, is just the number of texels that GL guarantees for
// such textures.
void VyvVoxelRenderer::UploadColors(unsigned& texture, unsigned& buffer, const ON_Color* colors, std::size_t count)
{
    std::vector<std::uint8_t> bytes(4 * count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[4 * i] = std::uint8_t(colors[i].Red());
        bytes[4 * i + 1] = std::uint8_t(colors[i].Green());
        bytes[4 * i + 2] = std::uint8_t(colors[i].Blue());
        bytes[4 * i + 3] = std::uint8_t(colors[i].Alpha());
    }
    ClearPendingGLErrors();
    if (!buffer)
        glGenBuffers(1, &buffer);
    glBindBuffer(GL_TEXTURE_BUFFER, buffer);
    GLint current = 0;
    glGetBufferParameteriv(GL_TEXTURE_BUFFER, GL_BUFFER_SIZE, &current);
    // A buffer of the same size keeps its storage. A new one reports size 0 and so gets its
    // storage from glBufferData.
    if (std::size_t(current) == bytes.size())
        glBufferSubData(GL_TEXTURE_BUFFER, 0, GLsizeiptr(bytes.size()), bytes.data());
    else
        glBufferData(GL_TEXTURE_BUFFER, GLsizeiptr(bytes.size()), bytes.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
    if (!texture)
        glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_BUFFER, texture);
    glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA8, buffer);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    ThrowOnGLError(VYV_GL_LOCATION);
}

void VyvVoxelRenderer::SetVolumeColors(const boost::array<ON_Color, 256>& colors)
{
    UploadColors(m_volumeColorTexture, m_volumeColorBuffer, colors.data(), colors.size());
}

void VyvVoxelRenderer::SetVolumeColors(const boost::array<ON_Color, 65536>& colors)
{
    UploadColors(m_volumeColorTexture, m_volumeColorBuffer, colors.data(), colors.size());
}

// The alpha of a segment color is a code for the shader. 141 keeps the volume's color, 251 takes
// the segment's rgb with the volume's alpha, and 40 or 150 hides the voxel. 41 to 140 keep the
// volume's rgb and set alpha to (code - 40) / 100, so 90 gives 0.5. 151 to 250 use the segment's
// rgb with (code - 150) / 100. Other codes show opaque white.
void VyvVoxelRenderer::SetSegmentColors(const boost::array<ON_Color, 256>& colors)
{
    UploadColors(m_segmentColorTexture, m_segmentColorBuffer, colors.data(), colors.size());
}

void VyvVoxelRenderer::SetSegmentColors(const boost::array<ON_Color, 65536>& colors)
{
    UploadColors(m_segmentColorTexture, m_segmentColorBuffer, colors.data(), colors.size());
}

// Limits are counted in voxels per axis. A negative value leaves that side at the face of the
// cube.
void VyvVoxelRenderer::SetBoxClippingData(const int first[3], const int last[3])
{
    std::copy(first, first + 3, m_boxFirst);
    std::copy(last, last + 3, m_boxLast);
}

void VyvVoxelRenderer::GetBoxClippingData(int first[3], int last[3]) const
{
    std::copy(m_boxFirst, m_boxFirst + 3, first);
    std::copy(m_boxLast, m_boxLast + 3, last);
}

// Builds the program for the current set of textures, or keeps the one in use if the kind is
// unchanged. Segments with shading but no normal texture give 4 + 1 = 5.
void VyvVoxelRenderer::InitShader()
{
    const int kind = (m_segmentTexture ? 4 : 1) + (m_shading ? (m_normalTexture ? 2 : 1) : 0);
    if (kind == m_programKind && m_program)
        return;
    if (GLEW_ARB_vertex_shader && GLEW_ARB_fragment_shader)
        std::printf("GLSL ready\n");
    else
        std::fprintf(stderr, "GLSL not ready");
    // A GL error left by someone else must not be taken for a failed build.
    ClearPendingGLErrors();
    // The old program goes first and kind 0 matches no real kind, so a build that throws leaves
    // nothing stale behind and the next Exec tries again.
    m_program.reset();
    m_programKind = 0;
    auto program = std::make_shared<VyvGLSLProgramObject>();
    program->Attach(std::make_shared<VyvGLSLVertexShader>(kVertexShader));
    const std::string fragment = FragmentSource(kind);
    program->Attach(std::make_shared<VyvGLSLFragmentShader>(fragment.c_str()));
    if (program->Link() != 0)
        throw VyvGLException(GL_INVALID_OPERATION, VYV_GL_LOCATION);
    m_program = program;
    m_programKind = kind;
}

// Finds the eye-space box that the quads have to fill: the unit cube cut to the box limits,
// transformed, and for a parallel projection also cut to the view volume.
void VyvVoxelRenderer::CalcBoundingBox(float& xmin, float& xmax, float& ymin, float& ymax, float& zmin,
                                       float& zmax) const
{
    float mv[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    ON_Xform modelView;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col)
            modelView.m_xform[row][col] = mv[col * 4 + row];
    ON_3dPoint lo(0, 0, 0), hi(1, 1, 1);
    const std::size_t* n = m_volumeSize.data();
    double* low[3] = {&lo.x, &lo.y, &lo.z};
    double* high[3] = {&hi.x, &hi.y, &hi.z};
    for (int a = 0; a < 3; ++a) {
        if (n[a] == 0)
            continue;
        if (m_boxFirst[a] >= 0)
            *low[a] = double(m_boxFirst[a]) / double(n[a]);
        if (m_boxLast[a] >= 0)
            *high[a] = double(m_boxLast[a]) / double(n[a]);
    }
    ON_BoundingBox box(lo, hi);
    // The result is an axis-aligned box around the turned cube, larger than the cube itself; the
    // clip planes cut off what sticks out.
    box.Transform(modelView);
    double x0 = box.Min().x, x1 = box.Max().x, y0 = box.Min().y, y1 = box.Max().y, z0 = box.Min().z,
           z1 = box.Max().z;
    float p[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    // True when x, y and z are only scaled and shifted. A perspective projection fails here, and
    // the box is then left as it is.
    const bool orthographic = p[1] == 0 && p[2] == 0 && p[3] == 0 && p[4] == 0 && p[6] == 0 && p[7] == 0 &&
                              p[8] == 0 && p[9] == 0 && p[11] == 0 && p[15] == 1;
    if (orthographic && p[0] != 0 && p[5] != 0 && p[10] != 0) {
        // Taking the smaller and larger of a and b first allows for a negative scale, which swaps
        // the two ends.
        const auto tighten = [](double& lowValue, double& highValue, double a, double b) {
            lowValue = std::max(lowValue, std::min(a, b));
            highValue = std::min(highValue, std::max(a, b));
        };
        // Solves p[0] * x + p[12] = -1 and = 1 for the edges of the view: p[0] = 0.5 and p[12] = 0
        // give -2 and 2. Cutting z in the same way spreads the fixed number of layers over the
        // visible depth only.
        tighten(x0, x1, (-1 - p[12]) / p[0], (1 - p[12]) / p[0]);
        tighten(y0, y1, (-1 - p[13]) / p[5], (1 - p[13]) / p[5]);
        tighten(z0, z1, -(p[14] - 1) / p[10], -(p[14] + 1) / p[10]);
    }
    xmin = float(x0);
    xmax = float(x1);
    ymin = float(y0);
    ymax = float(y1);
    zmin = float(z0);
    zmax = float(z1);
}

// A plane keeps the points where its equation is not negative. Limits 25 and 75 of 100 voxels give
// x - 0.25 >= 0 and 0.75 - x >= 0. glClipPlane transforms the planes by the current model-view
// matrix, so this must run while that matrix still places the unit cube.
void VyvVoxelRenderer::EnableClipPlane()
{
    const std::size_t* n = m_volumeSize.data();
    for (int a = 0; a < 3; ++a) {
        double lower[4] = {0, 0, 0, 0};
        double upper[4] = {0, 0, 0, 1};
        lower[a] = 1;
        upper[a] = -1;
        if (m_boxFirst[a] >= 0 && n[a])
            lower[3] = -double(m_boxFirst[a]) / double(n[a]);
        if (m_boxLast[a] >= 0 && n[a])
            upper[3] = double(m_boxLast[a]) / double(n[a]);
        glClipPlane(GL_CLIP_PLANE0 + 2 * a, lower);
        glClipPlane(GL_CLIP_PLANE0 + 2 * a + 1, upper);
        glEnable(GL_CLIP_PLANE0 + 2 * a);
        glEnable(GL_CLIP_PLANE0 + 2 * a + 1);
    }
}

void VyvVoxelRenderer::DisableClipPlane()
{
    for (int i = 0; i < 6; ++i)
        glDisable(GL_CLIP_PLANE0 + i);
}

void VyvVoxelRenderer::DrawFrame()
{
    const float m = m_frameMargin;
    glPushMatrix();
    // Widens the cube by the margin on every side: 0.05 shifts by -0.05 and scales by 1.1, so the
    // edges run from -0.05 to 1.05.
    glTranslatef(-m, -m, -m);
    glScalef(2 * m + 1, 2 * m + 1, 2 * m + 1);
    glDisable(GL_LIGHTING);
    glBegin(GL_LINES);
    // Each of the four passes draws one edge along x, one along y and one along z, twelve in all.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            glColor4ub(255, 0, 0, 255);
            glVertex3f(0, float(i), float(j));
            glVertex3f(1, float(i), float(j));
            glColor4ub(0, 255, 0, 255);
            glVertex3f(float(i), 0, float(j));
            glVertex3f(float(i), 1, float(j));
            glColor4ub(0, 0, 255, 255);
            glVertex3f(float(i), float(j), 0);
            glVertex3f(float(i), float(j), 1);
        }
    glEnd();
    glPopMatrix();
}

// The volume and its colors must have been set, and the model-view matrix must place the unit cube
// where the volume belongs and be invertible.
void VyvVoxelRenderer::Exec(VyvRenderingContext* context)
{
    {
        // The inner block ends the guard's life before the final error check, so errors raised
        // while restoring the state are reported too.
        ExecStateGuard guard;
        InitShader();
        float xmin, xmax, ymin, ymax, zmin, zmax;
        CalcBoundingBox(xmin, xmax, ymin, ymax, zmin, zmax);
        EnableClipPlane();
        glDisable(GL_CULL_FACE);
        glDisable(GL_LIGHTING);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

        // The unit numbers here must agree with the sampler uniforms set below: volume 0, its
        // colors 1, normals 2, segments 3, their colors 4.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_3D, m_volumeTexture);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_BUFFER, m_volumeColorTexture);
        if (m_normalTexture) {
            glActiveTexture(GL_TEXTURE2);
            glBindTexture(GL_TEXTURE_3D, m_normalTexture);
        }
        if (m_segmentTexture) {
            glActiveTexture(GL_TEXTURE3);
            glBindTexture(GL_TEXTURE_3D, m_segmentTexture);
            glActiveTexture(GL_TEXTURE4);
            glBindTexture(GL_TEXTURE_BUFFER, m_segmentColorTexture);
        }
        glActiveTexture(GL_TEXTURE0);

        // Inverse of the model-view: the 3 x 3 block by adjugate over
        // determinant, the translation -A^-1 t.
        float mv[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, mv);
        const auto A = [&](int r, int c) { return double(mv[c * 4 + r]); };
        const double det = A(0, 0) * (A(1, 1) * A(2, 2) - A(1, 2) * A(2, 1)) -
                           A(0, 1) * (A(1, 0) * A(2, 2) - A(1, 2) * A(2, 0)) +
                           A(0, 2) * (A(1, 0) * A(2, 1) - A(1, 1) * A(2, 0));
        double inv[3][3];
        inv[0][0] = (A(1, 1) * A(2, 2) - A(1, 2) * A(2, 1)) / det;
        inv[0][1] = (A(0, 2) * A(2, 1) - A(0, 1) * A(2, 2)) / det;
        inv[0][2] = (A(0, 1) * A(1, 2) - A(0, 2) * A(1, 1)) / det;
        inv[1][0] = (A(1, 2) * A(2, 0) - A(1, 0) * A(2, 2)) / det;
        inv[1][1] = (A(0, 0) * A(2, 2) - A(0, 2) * A(2, 0)) / det;
        inv[1][2] = (A(0, 2) * A(1, 0) - A(0, 0) * A(1, 2)) / det;
        inv[2][0] = (A(1, 0) * A(2, 1) - A(1, 1) * A(2, 0)) / det;
        inv[2][1] = (A(0, 1) * A(2, 0) - A(0, 0) * A(2, 1)) / det;
        inv[2][2] = (A(0, 0) * A(1, 1) - A(0, 1) * A(1, 0)) / det;
        const double translation[3] = {A(0, 3), A(1, 3), A(2, 3)};
        // Filled by columns, as GL expects, because SetMatrix4fv is called without transposing.
        float inverse[16] = {};
        for (int r = 0; r < 3; ++r) {
            double t = 0;
            for (int c = 0; c < 3; ++c) {
                inverse[c * 4 + r] = float(inv[r][c]);
                t -= inv[r][c] * translation[c];
            }
            inverse[12 + r] = float(t);
        }
        inverse[15] = 1.0f;

        m_program->Use();
        guard.ProgramInUse();
        m_program->SetUniform1i("volume_data_texture", 0);
        m_program->SetUniform1i("volume_color_texture", 1);
        m_program->SetMatrix4fv("modelview_matrix_inverse", 1, false, inverse);
        m_program->SetUniform1f("max_volume_data", m_volume8Bit ? 255.0f : 65535.0f);
        m_program->SetUniform3f("voxel_size", float(m_sphere.voxelSize.x), float(m_sphere.voxelSize.y),
                                float(m_sphere.voxelSize.z));
        m_program->SetUniform3f("sphere_clip_origin", float(m_sphere.origin.x), float(m_sphere.origin.y),
                                float(m_sphere.origin.z));
        // The shader skips the sphere test for a radius of zero or less. Outside the sphere, alpha
        // is multiplied by the scale that follows rather than the fragment being dropped.
        m_program->SetUniform1f("sphere_clip_radius", float(m_sphere.radius));
        m_program->SetUniform1f("sphere_clip_out_alpha_scale", float(m_sphere.outAlphaScale));
        if (m_shading) {
            float ambient[4], position[4];
            glGetLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
            glGetLightfv(GL_LIGHT0, GL_POSITION, position);
            const float ambientValue = (ambient[0] + ambient[1] + ambient[2]) / 3.0f;
            ON_3dVector dir;
            // GL returns the light position in eye coordinates. The 3 x 3 inverse turns it into
            // model space as a direction, leaving out w and the translation. The indexing relies
            // on x, y and z lying next to each other.
            for (int r = 0; r < 3; ++r)
                (&dir.x)[r] = inv[r][0] * position[0] + inv[r][1] * position[1] + inv[r][2] * position[2];
            dir.Unitize();
            // Scaled so that ambient and directed light add up to at most 1: an ambient value of
            // 0.2 gives the direction length 0.8, and brightness runs from 0.2 to 1.0.
            dir = dir * (1.0 - ambientValue);
            m_program->SetUniform1f("ambient_value", ambientValue);
            m_program->SetUniform3f("light_dir", float(dir.x), float(dir.y), float(dir.z));
            if (m_normalTexture)
                m_program->SetUniform1i("normal_data_texture", 2);
        }
        if (m_segmentTexture) {
            m_program->SetUniform1i("segment_data_texture", 3);
            m_program->SetUniform1i("segment_color_texture", 4);
        }

        const int layers = std::max(m_layers, 0);
        std::vector<float> vertices(std::size_t(layers) * 12);
        // The first and last layers lie on the two ends of the box: 1000 layers over a depth of 2
        // are 2 / 999 apart. A single layer would divide by zero, so its step is 0.
        const float step = layers > 1 ? (zmax - zmin) / float(layers - 1) : 0.0f;
        float z = zmin;
        // The eye looks along negative z, so starting at zmin draws the farthest quad first. The
        // blend function set above needs this back-to-front order.
        for (int i = 0; i < layers; ++i, z += step) {
            const float quad[12] = {xmin, ymin, z, xmax, ymin, z, xmax, ymax, z, xmin, ymax, z};
            std::copy(quad, quad + 12, vertices.begin() + std::ptrdiff_t(i) * 12);
        }
        if (layers > 0) {
            VyvVboManager* vbo = context->GetVboMan();
            vbo->SetVertexPointer(0, 3, GL_FLOAT, 0, vertices.data());
            vbo->SetNormalPointer(GLuint(-1), GL_FLOAT, 0, nullptr);
            vbo->SetColorPointer(GLuint(-1), 4, GL_UNSIGNED_BYTE, 0, nullptr);
            vbo->SetTexCoordPointer(GLuint(-1), 2, GL_FLOAT, 0, nullptr);
            vbo->DrawArrays(GL_QUADS, 0, 4 * layers);
        }
        m_program->Disable();
        // The planes and the program have to be off before the frame is drawn: its margin lies
        // outside the unit cube, and its lines use the fixed-function colors.
        DisableClipPlane();
        if (m_drawFrame)
            DrawFrame();
    }
    ThrowOnGLError(VYV_GL_LOCATION);
}

} // namespace Vy
