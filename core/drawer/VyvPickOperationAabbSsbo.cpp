/*
 * Finds every primitive that reaches into the pick rectangle, hidden ones included, by testing
 * them in geometry shaders that count hits and write element ids instead of drawing. The result of
 * a drawable is collected late: OnChangePrimitive first reads the counter for the drawable before,
 * then prepares the program and parameters for the new one, and OnRetrieveFromBuffer collects the
 * last. Ids of several shapes lie one after another in the storage buffer, with m_rangeEnds
 * marking where each shape's ids stop, until ReadBackRanges copies them to m_idLists. Before a
 * drawable is drawn, the GPU counter must equal the last range end, or zero when there is none.
 */
#include "core/drawer/VyvPickOperationAabbSsbo.h"

#include "core/render/VyvGLException.h"
#include "core/render/VyvGLSLProgramObject.h"
#include "core/render/VyvGLSLShaderObject.h"
#include "core/render/VyvRenderingContext.h"

#include <GL/glew.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace Vy {

namespace {

// Leaves the corners in clip space, before the division by w, because the geometry shaders test
// them against w there.
const char* const kVertexShader = R"(#version 110
void main()
{
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
}
)";

// Clip planes are held in eye coordinates, so the distances come from the eye position and not
// from the clip-space one. The geometry shader reads them as six further planes.
const char* const kVertexShaderClip = R"(#version 130
out float gl_ClipDistance[6];
void main()
{
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    gl_ClipDistance[0] = dot(eye, gl_ClipPlane[0]);
    gl_ClipDistance[1] = dot(eye, gl_ClipPlane[1]);
    gl_ClipDistance[2] = dot(eye, gl_ClipPlane[2]);
    gl_ClipDistance[3] = dot(eye, gl_ClipPlane[3]);
    gl_ClipDistance[4] = dot(eye, gl_ClipPlane[4]);
    gl_ClipDistance[5] = dot(eye, gl_ClipPlane[5]);
}
)";

// The geometry shaders emit no vertex, so results leave only through the counter and the storage
// buffer and a pick paints no pixel.
const char* const kFragmentShader = R"(#version 110
void main()
{
    discard;
}
)";

// The common part of the geometry shaders. A primitive is inside when some
// part of it lies in the clip volume: w + x, w - x, w + y, w - y, w + z and
// w - z all non-negative (so w >= 0), and with clipping all six clip
// distances non-negative. Points must lie strictly inside.
const char* const kGeometryCommon = R"(
layout(points, max_vertices = 1) out;
layout(binding = 0, offset = 0) uniform atomic_uint count;
layout(std140, binding = 1) uniform ParamBlock
{
    uint start_count;
    int primitive_id_offset;
    uint portion;
    // Faces that face culling drops: bit 0 those wound anticlockwise on the
    // screen, bit 1 the clockwise ones.
    uint cull;
};
layout(std430, binding = 2) buffer BufferBlock
{
    int data[];
};

const int MAX_VERTICES = 16;
vec4 P[MAX_VERTICES];
float D[MAX_VERTICES][6];
int n;

float PlaneValue(vec4 p, float d[6], int k)
{
    if (k < 6) {
        float s = (k & 1) == 0 ? 1.0 : -1.0;
        return p.w + s * p[k >> 1];
    }
    return d[k - 6];
}

// Sutherland-Hodgman clipping of the polygon P[0..n) against plane k >= 0.
void ClipAgainst(int k)
{
    vec4 Q[MAX_VERTICES];
    float E[MAX_VERTICES][6];
    int m = 0;
    for (int i = 0; i < n; ++i) {
        int j = (i + 1) % n;
        float p = PlaneValue(P[i], D[i], k);
        float q = PlaneValue(P[j], D[j], k);
        if (p >= 0.0 && m < MAX_VERTICES) {
            Q[m] = P[i];
            E[m] = D[i];
            ++m;
        }
        if ((p >= 0.0) != (q >= 0.0) && m < MAX_VERTICES) {
            float t = p / (p - q);
            Q[m] = mix(P[i], P[j], t);
            for (int c = 0; c < 6; ++c)
                E[m][c] = mix(D[i][c], D[j][c], t);
            ++m;
        }
    }
    n = m;
    for (int i = 0; i < m; ++i) {
        P[i] = Q[i];
        D[i] = E[i];
    }
}

bool PolygonInside(int planes)
{
    for (int k = 0; k < planes && n > 0; ++k)
        ClipAgainst(k);
    return n > 0;
}

// Parametric clipping of the segment P[0]-P[1] against every plane.
bool SegmentInside(int planes)
{
    float t0 = 0.0;
    float t1 = 1.0;
    for (int k = 0; k < planes; ++k) {
        float d0 = PlaneValue(P[0], D[0], k);
        float d1 = PlaneValue(P[1], D[1], k);
        if (d0 < 0.0 && d1 < 0.0)
            return false;
        if (d0 < 0.0)
            t0 = max(t0, d0 / (d0 - d1));
        else if (d1 < 0.0)
            t1 = min(t1, d0 / (d0 - d1));
        if (t0 > t1)
            return false;
    }
    return true;
}

bool PointInside(int planes)
{
    vec4 p = P[0];
    if (!(p.w > 0.0 && abs(p.x) < p.w && abs(p.y) < p.w && abs(p.z) < p.w))
        return false;
    for (int k = 6; k < planes; ++k)
        if (D[0][k - 6] < 0.0)
            return false;
    return true;
}

// Whether face culling drops the polygon P[0..n): its winding on the screen
// is the sign of the determinant of the homogeneous (x, y, w) corners (a
// fan for a quad), which holds for every w, also for a polygon that reaches
// behind the eye.
bool Culled()
{
    if (cull == 0u)
        return false;
    float winding = determinant(mat3(P[0].xyw, P[1].xyw, P[2].xyw));
    if (n == 4)
        winding += determinant(mat3(P[0].xyw, P[2].xyw, P[3].xyw));
    if (winding > 0.0)
        return (cull & 1u) != 0u;
    if (winding < 0.0)
        return (cull & 2u) != 0u;
    return cull == 3u;
}

bool Inside();

void main()
{
    if (portion == 0u && atomicCounter(count) != start_count)
        return;
    if (!Inside())
        return;
    uint at = atomicCounterIncrement(count);
    if (portion != 0u && at < uint(data.length()))
        data[at] = gl_PrimitiveIDIn + primitive_id_offset;
}
)";

// Per input kind (points, lines, triangles, quads as lines with adjacency)
// and with or without clip planes.
std::string GeometryShader(int primitive, bool clip)
{
    // The three tables share one index, which is also the program's place within its group of
    // four. Quads arrive as lines with adjacency because that input has four corners too.
    static const char* const kInput[] = {"points", "lines", "triangles", "lines_adjacency"};
    static const int kVertices[] = {1, 2, 3, 4};
    static const char* const kTest[] = {"PointInside", "SegmentInside", "PolygonInside", "PolygonInside"};
    std::string source = "#version 430 compatibility\n";
    source += std::string("layout(") + kInput[primitive] + ") in;\n";
    source += kGeometryCommon;
    // Defines the Inside() that the common part only declares. The corner count n is set before
    // the tests, as Culled tells a quad from a triangle by it.
    source += "bool Inside()\n{\n    n = " + std::to_string(kVertices[primitive]) + ";\n";
    source += "    for (int i = 0; i < n; ++i) {\n        P[i] = gl_in[i].gl_Position;\n";
    for (int c = 0; c < 6; ++c) {
        const std::string k = std::to_string(c);
        // Without clip planes the distances are set to zero, so that clipping never mixes
        // undefined values when it makes a new corner.
        source += "        D[i][" + k + "] = " + (clip ? "gl_in[i].gl_ClipDistance[" + k + "]" : std::string("0.0")) + ";\n";
    }
    source += "    }\n";
    // Only faces have a winding. The check comes before PolygonInside, since clipping replaces the
    // corners and their count.
    if (kVertices[primitive] >= 3)
        source += "    if (Culled())\n        return false;\n";
    // Tests the 6 planes of the view volume, or 12 with the clip distances. Faces are clipped
    // rather than tested by corner, so a large triangle that covers the rectangle with no corner
    // in it is still found. Each plane adds at most one corner to a convex polygon, so a quad ends
    // with at most 4 + 12 = 16, the size of the shader's arrays.
    source += std::string("    return ") + kTest[primitive] + "(" + (clip ? "12" : "6") + ");\n}\n";
    return source;
}

void DrainErrors()
{
    // Clears errors left by earlier GL calls, so that the next check reports only its own. The
    // limit of 64 ends the loop even if glGetError keeps answering with an error.
    for (int i = 0; i < 64 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// A buffer name that is given back (with its target unbound) when the last
// holder lets go, while a context is current.
std::shared_ptr<std::uint32_t> MakeBuffer(GLenum target, GLsizeiptr size, GLenum usage)
{
    GLuint name = 0;
    glGenBuffers(1, &name);
    std::shared_ptr<std::uint32_t> holder(new std::uint32_t(name), [target](std::uint32_t* buffer) {
        // GL calls need a current context, so without a drawing only the holder's own memory is
        // released.
        if (*buffer != 0 && VyvRenderingContext::IsDrawing()) {
            glBindBuffer(target, 0);
            GLuint n = *buffer;
            glDeleteBuffers(1, &n);
        }
        delete buffer;
    });
    glBindBuffer(target, name);
    glBufferData(target, size, nullptr, usage);
    glBindBuffer(target, 0);
    return holder;
}

void Barrier()
{
    // Shader writes to counters and storage buffers are not ordered with later reads by
    // themselves. The buffer update bit is the one that makes them visible to glGetBufferSubData.
    glMemoryBarrier(GL_ATOMIC_COUNTER_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT | GL_BUFFER_UPDATE_BARRIER_BIT);
}

} // namespace

VyvPickOperationAabbSsbo::VyvPickOperationAabbSsbo() = default;

VyvPickOperationAabbSsbo::~VyvPickOperationAabbSsbo() = default;

bool VyvPickOperationAabbSsbo::IsAvailableGLVersion()
{
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Reads the leading number of the version text, so "4.6.0" counts as 4.6. Without a current
    // context the text is null and the answer is false.
    return text && std::atof(text) >= 4.3;
}

void VyvPickOperationAabbSsbo::OnInitializeShader()
{
    DrainErrors();
    const auto v0 = std::make_shared<VyvGLSLVertexShader>(kVertexShader);
    const auto v1 = std::make_shared<VyvGLSLVertexShader>(kVertexShaderClip);
    const auto fragment = std::make_shared<VyvGLSLFragmentShader>(kFragmentShader);
    // Programs 0-3 without clip planes, 4-7 with them; points, lines,
    // triangles, quads.
    for (int i = 0; i < 8; ++i) {
        // The index is the one ChangeCurrentPO computes: program 6, for example, is 6 % 4 = 2,
        // triangles, with clip planes.
        const std::string source = GeometryShader(i % 4, i >= 4);
        auto program = std::make_shared<VyvGLSLProgramObject>();
        program->Attach(i < 4 ? v0 : v1);
        program->Attach(std::make_shared<VyvGLSLGeometryShader>(source.c_str()));
        program->Attach(fragment);
        program->Link();
        m_programs[static_cast<std::size_t>(i)] = program;
    }
    ThrowOnGLError(VYV_GL_LOCATION);
    m_pCounterBuffer = MakeBuffer(GL_ATOMIC_COUNTER_BUFFER, 4, GL_DYNAMIC_READ);
    ThrowOnGLError(VYV_GL_LOCATION);
    // Sixteen bytes are the four 32-bit members of ParamBlock.
    m_pParamBuffer = MakeBuffer(GL_UNIFORM_BUFFER, 16, GL_DYNAMIC_DRAW);
    ThrowOnGLError(VYV_GL_LOCATION);
    // The capacity counts ids of four bytes, not bytes.
    m_pStorageBuffer = MakeBuffer(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(m_nStorageCapacity) * 4, GL_DYNAMIC_COPY);
    ThrowOnGLError(VYV_GL_LOCATION);
}

void VyvPickOperationAabbSsbo::OnInitializeBuffer()
{
    DrainErrors();
    const std::uint32_t zero[4] = {0, 0, 0, 0};
    glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, *m_pCounterBuffer);
    // The indices 0, 1 and 2 used here must match the binding numbers in the geometry shader
    // source.
    glBindBufferBase(GL_ATOMIC_COUNTER_BUFFER, 0, *m_pCounterBuffer);
    glBufferSubData(GL_ATOMIC_COUNTER_BUFFER, 0, 4, zero);
    glBindBuffer(GL_UNIFORM_BUFFER, *m_pParamBuffer);
    glBindBufferBase(GL_UNIFORM_BUFFER, 1, *m_pParamBuffer);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, 16, zero);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, *m_pStorageBuffer);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, *m_pStorageBuffer);
    ThrowOnGLError(VYV_GL_LOCATION);
    m_nRecordingShape = 0;
    // These copies repeat the zeros just uploaded. PrepairBuffer compares against them and skips
    // the upload when nothing changed, so they must stay equal to the buffer's contents.
    m_nStartCount = 0;
    m_nParamOffset = 0;
    m_nParamPortion = 0;
    m_nParamCull = 0;
    m_bContinueFirstRange = false;
    m_rangeEnds.clear();
    // Only notes the clip state at this point: the primitive is still PRIMITIVE_NONE, so no
    // program is chosen before the first drawable.
    SyncClipSetting();
}

void VyvPickOperationAabbSsbo::SyncClipSetting()
{
    if (!IsPicking())
        return;
    GLint plane0 = 0;
    // Plane 0 stands for the whole set: when it is enabled, the shaders test all six distances. A
    // plane whose equation is still the GL default of zeros gives distance 0 and rejects nothing.
    glGetIntegerv(GL_CLIP_PLANE0, &plane0);
    const bool clip = plane0 != 0;
    if (clip != m_bClip) {
        m_bClip = clip;
        ChangeCurrentPO();
    }
}

void VyvPickOperationAabbSsbo::ChangeCurrentPO()
{
    if (m_ePrimitive == PRIMITIVE_NONE)
        return;
    // Quads have the enum value 4 but the program place 3, which PRIMITIVE_NONE, sent back above,
    // does not use. Triangles with clip planes give 4 + 2 = 6.
    const int kind = m_ePrimitive == PRIMITIVE_QUAD ? 3 : m_ePrimitive;
    const auto& target = m_programs[static_cast<std::size_t>((m_bClip ? 4 : 0) + kind)];
    if (target == m_pCurrentProgram)
        return;
    if (m_pCurrentProgram)
        glUseProgramObjectARB(0);
    m_pCurrentProgram = target;
    target->Use();
}

bool VyvPickOperationAabbSsbo::OnChangePrimitive()
{
    // Must come first, while the parameter copies still describe the drawable before. The base
    // class has already stored the new drawable's shape number and element count.
    if (m_nRecordingShape != 0)
        RetrieveFromBuffer(false);
    // A positive entry means the whole shape is already hit, so its further batches can add
    // nothing and are not drawn. A shape with ids has a negative entry and goes on collecting.
    if (!m_hits.empty() && m_hits.back() == static_cast<int>(m_nShapeNumber))
        return false;
    ChangeCurrentPO();
    PrepairBuffer();
    m_nRecordingShape = m_nShapeNumber;
    // PickShape passes this mode to the context right after, so it has to be set before returning
    // true.
    m_nQuadMode = m_ePrimitive == PRIMITIVE_QUAD ? GL_LINES_ADJACENCY : GL_QUADS;
    return true;
}

void VyvPickOperationAabbSsbo::PrepairBuffer()
{
    // Ids already counted stay where they are until read back: read them
    // before this drawable could write past the end, or before the buffer
    // is reallocated (which discards its contents).
    if (m_nElementCount != 0 && !m_rangeEnds.empty() &&
        static_cast<std::uint64_t>(m_rangeEnds.back()) + m_nElementCount > m_nStorageCapacity) {
        // RetrieveFromBuffer makes a similar check, but it does not run when the batch before was
        // skipped. This one covers that case.
        ReadBackRanges();
        const std::uint32_t zero = 0;
        glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, *m_pCounterBuffer);
        glBufferSubData(GL_ATOMIC_COUNTER_BUFFER, 0, 4, &zero);
    }
    // New ids go behind the ranges not yet read back. The shader also compares the counter with
    // this value to see whether a shape without ids has already been hit.
    const std::uint32_t start = m_rangeEnds.empty() ? 0 : m_rangeEnds.back();
    const int portion = m_nElementCount != 0 ? 1 : 0;
    const std::uint32_t cull = CulledWindings();
    if (start != m_nStartCount || m_nPrimitiveIdOffset != m_nParamOffset || portion != m_nParamPortion ||
        cull != m_nParamCull) {
        // The order is that of the members of ParamBlock.
        const std::uint32_t params[4] = {start, static_cast<std::uint32_t>(m_nPrimitiveIdOffset),
                                         static_cast<std::uint32_t>(portion), cull};
        glBindBuffer(GL_UNIFORM_BUFFER, *m_pParamBuffer);
        glBufferSubData(GL_UNIFORM_BUFFER, 0, 16, params);
        m_nStartCount = start;
        m_nParamOffset = m_nPrimitiveIdOffset;
        m_nParamPortion = portion;
        m_nParamCull = cull;
    }
    // No unread range is left at this point: a count above the capacity has already led to the
    // read-back above. Small counts go straight to m_nFirstGrowth, and the limit keeps larger ones
    // within int for CalcMinPow2.
    if (m_nElementCount > m_nStorageCapacity) {
        m_nStorageCapacity = m_nElementCount < m_nFirstGrowth
                                 ? m_nFirstGrowth
                                 : static_cast<std::uint32_t>(CalcMinPow2(static_cast<int>(
                                       std::min<std::uint32_t>(m_nElementCount, 0x7FFFFFFFu))));
        DrainErrors();
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, *m_pStorageBuffer);
        glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(m_nStorageCapacity) * 4, nullptr, GL_DYNAMIC_COPY);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, *m_pStorageBuffer);
        ThrowOnGLError(VYV_GL_LOCATION);
    }
}

std::uint32_t VyvPickOperationAabbSsbo::CulledWindings()
{
    // The geometry shaders see every primitive, culled or not: they drop
    // what face culling would, as the drawing and the other variants do
    // (a mirrored instance's drawing turns the front face round).
    if (glIsEnabled(GL_CULL_FACE) != GL_TRUE)
        return 0;
    GLint face = GL_BACK;
    GLint frontFace = GL_CCW;
    glGetIntegerv(GL_CULL_FACE_MODE, &face);
    glGetIntegerv(GL_FRONT_FACE, &frontFace);
    // Bit 0 stands for anticlockwise and bit 1 for clockwise, as in the shader. With the GL
    // defaults front is 1 and back is 1 ^ 3 = 2, so culling back faces returns 2; with GL_CW as
    // the front face it returns 1.
    const std::uint32_t front = frontFace == GL_CW ? 2u : 1u;
    const std::uint32_t back = front ^ 3u;
    return (face == GL_FRONT || face == GL_FRONT_AND_BACK ? front : 0u) |
           (face == GL_BACK || face == GL_FRONT_AND_BACK ? back : 0u);
}

void VyvPickOperationAabbSsbo::RetrieveFromBuffer(bool final)
{
    // True when an earlier batch of the same shape has already made an entry, which this batch
    // must extend and not repeat.
    const bool continuing =
        !m_hits.empty() && static_cast<std::uint32_t>(std::abs(m_hits.back())) == m_nRecordingShape;
    Barrier();
    std::uint32_t c = 0;
    glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, *m_pCounterBuffer);
    glGetBufferSubData(GL_ATOMIC_COUNTER_BUFFER, 0, 4, &c);
    // The counter moves only when a primitive was inside, so an unchanged value means a miss.
    if (c != m_nStartCount) {
        if (!continuing)
            m_hits.push_back(static_cast<int>(m_nRecordingShape));
        if (m_nParamPortion == 0) {
            // Several shader runs may pass the early exit together and raise the counter by more
            // than one. No ids were written, so it is set back to where it began.
            c = m_nStartCount;
        } else if (continuing) {
            if (m_rangeEnds.empty()) {
                // The shape's earlier ids have already been copied out, so this range has to be
                // added to the last list in m_idLists.
                m_bContinueFirstRange = true;
                m_rangeEnds.push_back(c);
            } else {
                // Example: shape 3 leaves 4 ids and shape 5 leaves 2, giving ends {4, 6}. Another
                // batch of shape 5 with 3 ids makes them {4, 9}, while m_hits stays {-3, -5}.
                m_rangeEnds.back() = c;
            }
        } else {
            m_hits.back() = -m_hits.back();
            m_rangeEnds.push_back(c);
        }
    }
    m_nRecordingShape = 0;
    // The element count is that of the coming drawable, which could hit with each of its elements,
    // so room for all of them is needed.
    if (!m_rangeEnds.empty() && (final || static_cast<std::uint64_t>(m_nElementCount) + c > m_nStorageCapacity)) {
        ReadBackRanges();
        c = 0;
    }
    glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, *m_pCounterBuffer);
    // Puts back the value the next drawable starts from: the end of the last range, or zero after
    // a read-back.
    glBufferSubData(GL_ATOMIC_COUNTER_BUFFER, 0, 4, &c);
}

void VyvPickOperationAabbSsbo::ReadBackRanges()
{
    const std::size_t k = m_rangeEnds.size();
    // Callers make sure there is at least one range. When the first one continues a list, only the
    // others need new lists.
    const std::size_t added = m_bContinueFirstRange ? k - 1 : k;
    if (m_bContinueFirstRange && m_idLists.empty())
        throw std::runtime_error("invalid portion");
    m_idLists.resize(m_idLists.size() + added);
    Barrier();
    // Ranges follow each other from the start of the buffer, so the last end is the number of ids
    // to fetch.
    std::vector<std::int32_t> values(m_rangeEnds.back());
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, *m_pStorageBuffer);
    if (!values.empty())
        glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(values.size()) * 4, values.data());
    std::uint32_t begin = 0;
    for (std::size_t i = 0; i < k; ++i) {
        const std::uint32_t end = m_rangeEnds[i];
        // A range is recorded only when the counter moved, so an empty or backward one means the
        // records do not fit together.
        if (end <= begin)
            throw std::runtime_error("invalid portion");
        // With 2 lists, 3 ranges and the first continuing, the lists grow to 4 and the first range
        // goes to index 4 - 3 + 0 = 1, the old last list. Ids within a list follow the order in
        // which shader runs reached the counter, so they need not be sorted.
        auto& list = m_idLists[m_idLists.size() - k + i];
        for (std::uint32_t v = begin; v < end; ++v)
            list.push_back(static_cast<unsigned>(values[v]));
        begin = end;
    }
    m_rangeEnds.clear();
    m_bContinueFirstRange = false;
}

bool VyvPickOperationAabbSsbo::OnRetrieveFromBuffer()
{
    // The last drawable has no successor whose OnChangePrimitive would collect it, so that is done
    // here, along with the remaining ranges.
    RetrieveFromBuffer(true);
    if (m_pCurrentProgram) {
        glUseProgramObjectARB(0);
        // Forgetting the program makes ChangeCurrentPO call Use again in the next pick, now that
        // none is bound.
        m_pCurrentProgram.reset();
    }
    glBindBuffer(GL_ATOMIC_COUNTER_BUFFER, 0);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    m_nQuadMode = GL_QUADS;
    // One pass is enough for this variant, as full buffers are emptied along the way.
    return true;
}

} // namespace Vy
