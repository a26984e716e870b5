/*
 * Shows meshes at a chosen step of a recorded collapse sequence and can write that state into
 * them. The constructor checks the records and prepares the draw runs and the step table; SetStep
 * only stores a number. When a draw or Apply needs the step, UpdateState computes representatives,
 * then positions and costs, then triangles and colours, each stage reading the words in m_flags.
 * OnDraw uploads the arrays and draws them, while Apply copies them into the meshes. The records,
 * offsets and colour scale are only pointed to and must outlive the widget.
 */
#include "volume/simplify/SimplifyMeshWidget.h"

#include "core/render/VyvGLException.h"
#include "core/render/VyvGLSLProgramObject.h"
#include "core/render/VyvGLSLShaderObject.h"
#include "core/render/VyvRenderingContext.h"
#include "core/render/VyvVboHeader.h"
#include "core/render/VyvVboManager.h"
#include "platform/opennurbs/ON_Xform.h"
#include "mesh/VyaMeshPrimitive.h"
#include "volume/simplify/CostColorScale.h"
#include "volume/simplify/SimplifyMesh.h"

#include <GL/glew.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

namespace VyDicom {

namespace {

// Layout of a word in m_flags: bits 0 to 29 hold the representative's index, bit 30 tells that its
// position is set, and bit 31 is the update's mark. For example, 0xC0000005 means representative 5
// with both flags set.
constexpr uint32_t kRepresentativeMask = (uint32_t{1} << 30) - 1;
// Set by UpdatePositionsAndCosts and cleared by the next UpdateRepresentatives, which stores whole
// words without it.
constexpr uint32_t kPositionTaken = uint32_t{1} << 30;
constexpr uint32_t kMarkBit = uint32_t{1} << 31;
// All four bytes are equal, so the colour does not depend on the byte order in which the GL reads
// it.
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The program's stages: the vertex stage follows the fixed-function camera
// and colours by light 0's diffuse colour; the geometry stage lights each
// triangle flat from the direction (-1, 1, 5) in clip space.
constexpr const char* kVertexShader = R"(#version 110
varying vec4 vert_color;
void main()
{
    gl_Position = ftransform();
    vert_color = gl_LightSource[0].diffuse * gl_Color;
}
)";

// The constants are (-1, 1, 5) divided by its length, the square root of 27 or about 5.196. The
// normal comes from the corners themselves, so no normals have to be kept up to date while steps
// change. A triangle with two merged corners has no normal, but it covers no pixels either.
constexpr const char* kGeometryShader = R"(#version 150
layout(triangles) in;
layout(triangle_strip, max_vertices = 3) out;
in vec4 vert_color[];
out vec4 flag_color;
flat out float diffuse;
void main()
{
    vec3 p0 = gl_in[0].gl_Position.xyz;
    vec3 p1 = gl_in[1].gl_Position.xyz;
    vec3 p2 = gl_in[2].gl_Position.xyz;
    vec3 normal = normalize(cross(p1 - p0, p2 - p1));
    float d = dot(normal, vec3(-0.19245, 0.19245, 0.96225));
    for (int i = 0; i < 3; ++i) {
        gl_Position = gl_in[i].gl_Position;
        flag_color = vert_color[i];
        diffuse = d;
        EmitVertex();
    }
    EndPrimitive();
}
)";

// The inputs must keep the names and types of the geometry stage's outputs, or the program does
// not link.
constexpr const char* kFragmentShader = R"(#version 150
in vec4 flag_color;
flat in float diffuse;
out vec4 final_color;
void main()
{
    final_color = vec4(flag_color.rgb * diffuse, 1.0);
}
)";

// Where the link error is reported from (the text callers know).
constexpr const char* kProgramLocation = "SimplifyMeshWidget(271)";

size_t TriangleCountOf(const Vy::VyaMeshPrimitive& mesh)
{
    const auto triangles = mesh.GetVertexIndexArray();
    return triangles ? triangles->size() : 0;
}

// The box grown on every side by a tenth of its diagonal vector.
ON_BoundingBox Grown(ON_BoundingBox box)
{
    // A box from 0 to 10 on each axis has the diagonal (10, 10, 10) and becomes -1 to 11.
    const ON_3dVector grow = box.Diagonal() * 0.1;
    box.m_min = box.m_min - grow;
    box.m_max = box.m_max + grow;
    return box;
}

size_t VertexCountOf(const Vy::VyaMeshPrimitive& mesh)
{
    const auto vertices = mesh.GetVertexArray();
    return vertices ? vertices->size() : 0;
}

} // namespace

// Throws when the records, offsets and meshes do not fit together, so that the later loops can
// index without checks. Null meshes are allowed and skipped, but each still needs its entry in
// offsets.
SimplifyMeshWidget::SimplifyMeshWidget(const std::vector<boost::intrusive_ptr<Vy::VyaMeshPrimitive>>& meshes,
                                       size_t triangleCount, const std::vector<SimplifyVertexInfo>& infos,
                                       const std::vector<std::pair<size_t, size_t>>& offsets,
                                       const CostColorScale& scale)
    : VyvWidget(CRect(0, 0, 0, 0)), m_pInfos(&infos), m_pOffsets(&offsets), m_pScale(&scale), m_meshes(meshes)
{
    m_firstUser.assign(meshes.size(), false);
    m_origins.assign(meshes.size(), ON_3dPoint(0, 0, 0));
    if (offsets.size() != meshes.size()) {
        throw std::runtime_error("invalid separate info");
    }
    const size_t vertexCount = infos.size();
    // A representative's index has to fit the 30 bits that m_flags leaves for it.
    if (vertexCount > kMaxVertices) {
        throw std::length_error("SimplifyMeshWidget: more than 2^30 reduction vertices");
    }
    // Each triangle takes three indices, so at most 1,431,655,765 triangles are accepted.
    if (triangleCount > static_cast<size_t>(UINT32_MAX) / 3) {
        throw std::length_error("SimplifyMeshWidget: too many triangles for 32-bit indices");
    }
    // Every record's target is a later collapse or a survivor, so that every
    // chain of targets ends.
    for (size_t v = 0; v < vertexCount; ++v) {
        const SimplifyVertexInfo& info = infos[v];
        if (info.m_nOrder == -1) {
            continue;
        }
        const int32_t target = info.m_nTargetVertex;
        // A target of -1 is allowed for a removed vertex, which then stands for itself. Otherwise
        // orders must rise along a chain: a vertex of order 2 may point to one of order 5 but not
        // to one of order 1, since a walk could then go round in a circle.
        if (info.m_nOrder < 0 || target < -1 || target >= static_cast<int64_t>(vertexCount) ||
            (target >= 0 && infos[target].m_nOrder != -1 && infos[target].m_nOrder <= info.m_nOrder)) {
            throw std::invalid_argument("SimplifyMeshWidget: the collapse records do not form chains");
        }
    }

    // Meshes may share a vertex array. The first one that uses it fixes the origin, and the others
    // take it over because their positions are stored relative to the same point.
    std::unordered_map<const void*, ON_3dPoint> vertexArrays;
    std::unordered_set<const Vy::VyaMeshPrimitive*> drawn;
    for (size_t i = 0; i < meshes.size(); ++i) {
        const auto& mesh = meshes[i];
        if (!mesh) {
            continue;
        }
        const auto [o, t] = offsets[i];
        const size_t meshVertices = VertexCountOf(*mesh);
        const size_t meshTriangles = TriangleCountOf(*mesh);
        // Compares by subtraction so that no sum can overflow; testing the offset first keeps the
        // difference from wrapping. With 100 records and offset 90, a mesh of 20 vertices is
        // refused because only 10 remain.
        if (o > vertexCount || meshVertices > vertexCount - o || t > triangleCount ||
            meshTriangles > triangleCount - t) {
            throw std::out_of_range("SimplifyMeshWidget: a mesh does not fit the collapse records");
        }
        if (const auto triangles = mesh->GetVertexIndexArray()) {
            for (const auto& triangle : *triangles) {
                // Checked once here because UpdateMeshes adds these indices to an offset and reads
                // m_flags with them directly.
                if (triangle[0] >= meshVertices || triangle[1] >= meshVertices || triangle[2] >= meshVertices) {
                    throw std::out_of_range("SimplifyMeshWidget: a triangle index is beyond its vertex list");
                }
            }
        }
        ON_BoundingBox box;
        if (mesh->CalcBoundingBox(box) && box.IsValid()) {
            m_box.Union(Grown(box));
        }
        const auto vertices = mesh->GetVertexArray();
        const auto known = vertexArrays.find(vertices.get());
        m_firstUser[i] = known == vertexArrays.end();
        m_origins[i] = m_firstUser[i] ? SimplifyOrigin(vertices ? *vertices : Vy::VyaMeshPrimitive::VertexArray{})
                                      : known->second;
        if (m_firstUser[i]) {
            vertexArrays.emplace(vertices.get(), m_origins[i]);
        }
        // A primitive listed twice is drawn once. A mesh that starts where the last run ends and
        // has the same origin extends it: a run of triangles 0 to 99 followed by 50 more becomes
        // one run of 150. Different origins need separate runs, as each run has its own matrix.
        if (meshTriangles > 0 && drawn.insert(mesh.get()).second) {
            if (!m_drawRuns.empty() && m_drawRuns.back().first + m_drawRuns.back().count == t &&
                m_drawRuns.back().origin == m_origins[i]) {
                m_drawRuns.back().count += meshTriangles;
            } else {
                m_drawRuns.push_back({t, meshTriangles, m_origins[i]});
            }
        }
    }

    m_triangles.assign(triangleCount * 3, 0);
    m_positions.assign(vertexCount * 3, 0.0f);
    m_costSums.assign(vertexCount, 0.0f);
    m_colors.assign(vertexCount, 0);
    // Zero leaves each mark bit clear, so the first update picks the set mark and finds no word
    // already done.
    m_flags.assign(vertexCount, 0);

    int32_t highestOrder = -1;
    for (const SimplifyVertexInfo& info : infos) {
        highestOrder = std::max(highestOrder, info.m_nOrder);
    }
    // Maps a collapse's order to the vertex it removed. Orders 0, 1 and 3 give four entries with
    // -1 in the third; without any collapse the table is empty.
    m_stepTable.assign(static_cast<size_t>(highestOrder + 1), -1);
    for (size_t v = 0; v < vertexCount; ++v) {
        if (infos[v].m_nOrder != -1) {
            m_stepTable[static_cast<size_t>(infos[v].m_nOrder)] = static_cast<int32_t>(v);
        }
    }
}

SimplifyMeshWidget::~SimplifyMeshWidget() = default;

// Does no further work, so passing quickly over many steps costs little; the next draw or Apply
// computes just the last one.
void SimplifyMeshWidget::SetStep(int step) { m_nStep = std::clamp(step, 0, GetMaxStep()); }

bool SimplifyMeshWidget::OnGet3DBox(ON_BoundingBox& box) const
{
    // Reduced far, the collapses put vertices outside the grown boxes of the
    // meshes given (the corners of a sphere of radius 1 reduced to four
    // triangles lie 1.46 from its centre), and the view draws only within
    // the depth its model and widgets take up: the box holds every place a
    // collapse below the step chose, with the meshes' margin (a place on the
    // far plane is cut off by rounding). At step 0 it is the meshes' own.
    // One pass per step: the view asks at every draw.
    if (m_nBoxStep != m_nStep) {
        m_stepBox = m_box;
        const ON_BoundingBox places = CollapsePlacesBelowStep();
        if (places.IsValid()) {
            m_stepBox.Union(Grown(places));
        }
        m_nBoxStep = m_nStep;
    }
    box = m_stepBox;
    return box.IsValid();
}

// Recorded places are relative to a mesh's origin, so the origin is added back. Meshes that share
// a vertex array are visited once, through its first user.
ON_BoundingBox SimplifyMeshWidget::CollapsePlacesBelowStep() const
{
    const auto& infos = *m_pInfos;
    ON_BoundingBox places;
    for (size_t i = 0; i < m_meshes.size(); ++i) {
        if (!m_meshes[i] || !m_firstUser[i]) {
            continue;
        }
        const size_t first = (*m_pOffsets)[i].first;
        const size_t end = first + VertexCountOf(*m_meshes[i]);
        for (size_t a = first; a < end; ++a) {
            if (static_cast<uint32_t>(infos[a].m_nOrder) >= static_cast<uint32_t>(m_nStep)) {
                continue;   // never removed (-1), or removed at or after the step
            }
            const auto& p = infos[a].m_ptPosition;
            const ON_3dPoint place = m_origins[i] + ON_3dVector(p[0], p[1], p[2]);
            if (place.IsValid()) {
                // The first valid place starts the box, and the later ones make it grow.
                places.Set(place, places.IsValid());
            }
        }
    }
    return places;
}

void SimplifyMeshWidget::UpdateState()
{
    if (m_nComputedStep == m_nStep) {
        return;
    }
    // The order matters: positions and costs need the representatives, and the mesh arrays need
    // both.
    UpdateRepresentatives();
    UpdatePositionsAndCosts();
    UpdateMeshes();
    // Set last, so an exception on the way makes the next call compute the step again.
    m_nComputedStep = m_nStep;
}

// Each vertex finds the vertex that stands for it at the step by following
// its targets while they were removed before the step. Walks share what
// others found: a word holds the representative and this update's mark
// together, stored at once, so a mark is never seen without its
// representative.
void SimplifyMeshWidget::UpdateRepresentatives()
{
    const auto& infos = *m_pInfos;
    const auto count = static_cast<int64_t>(m_flags.size());
    if (count == 0) {
        return;
    }
    // Each update writes every word, so all of them carry the mark of the update before. Flipping
    // the mark makes them all out of date at once, with no pass to clear them.
    const uint32_t mark = (m_flags[0] & kMarkBit) ? 0u : kMarkBit;
    const auto removedBefore = [&](uint32_t v) {
        // As an unsigned number the order -1 is 4294967295 and lies above any step, so one
        // comparison also covers vertices that are never removed. At step 5, order 4 counts as
        // removed and order 5 does not.
        return static_cast<uint32_t>(infos[v].m_nOrder) < static_cast<uint32_t>(m_nStep);
    };
#pragma omp parallel if (count >= 4096)
    {
        std::vector<uint32_t> path;
#pragma omp for schedule(static)
        for (int64_t start = 0; start < count; ++start) {
            if ((std::atomic_ref<uint32_t>(m_flags[start]).load(std::memory_order_acquire) & kMarkBit) == mark) {
                continue;
            }
            path.assign(1, static_cast<uint32_t>(start));
            uint32_t representative = 0;
            // Take the chain 3, 7, 9 with orders 0, 4 and 8. At step 5 the walk passes 3 and 7 and
            // ends at 9, which then stands for all three. At step 4 it already ends at 7.
            for (;;) {
                const uint32_t last = path.back();
                const int32_t target = infos[last].m_nTargetVertex;
                if (!removedBefore(last) || target < 0) {
                    representative = last;
                    break;
                }
                const uint32_t word =
                    std::atomic_ref<uint32_t>(m_flags[target]).load(std::memory_order_acquire);
                // The target already has its answer for this step, and that answer holds for the
                // whole path.
                if ((word & kMarkBit) == mark) {
                    representative = word & kRepresentativeMask;
                    break;
                }
                path.push_back(static_cast<uint32_t>(target));
            }
            for (const uint32_t v : path) {
                // Two threads can walk the same chain, but it has a single end, so both store the
                // same word.
                std::atomic_ref<uint32_t>(m_flags[v]).store(representative | mark, std::memory_order_release);
            }
        }
    }
}

void SimplifyMeshWidget::UpdatePositionsAndCosts()
{
    const auto& infos = *m_pInfos;
    // Every representative takes the place of the latest collapse, below the
    // step, that merged into it.
    for (int n = m_nStep - 1; n >= 0; --n) {
        const int32_t removed = m_stepTable[static_cast<size_t>(n)];
        if (removed < 0) {
            continue;
        }
        const uint32_t r = m_flags[removed] & kRepresentativeMask;
        // Holds only when r stands for itself and bit 30 is still clear; once the position is
        // taken, the word differs from r.
        if ((m_flags[r] & ~kMarkBit) == r) {
            m_flags[r] |= kPositionTaken;
            std::copy(infos[removed].m_ptPosition.begin(), infos[removed].m_ptPosition.end(),
                      m_positions.begin() + 3 * static_cast<ptrdiff_t>(r));
        }
    }
    std::fill(m_costSums.begin(), m_costSums.end(), 0.0f);
    for (size_t v = 0; v < infos.size(); ++v) {
        if (static_cast<uint32_t>(infos[v].m_nOrder) < static_cast<uint32_t>(m_nStep)) {
            // Gathers the costs of all removed vertices under their representative, so its colour
            // reflects everything merged into it so far.
            m_costSums[m_flags[v] & kRepresentativeMask] += infos[v].m_fCost;
        }
    }
}

void SimplifyMeshWidget::UpdateMeshes()
{
    const CostColorScale& scale = *m_pScale;
    for (size_t i = 0; i < m_meshes.size(); ++i) {
        const auto& mesh = m_meshes[i];
        if (!mesh) {
            continue;
        }
        const auto [o, t] = (*m_pOffsets)[i];
        // Positions and colours are filled through the first user alone, so meshes that share a
        // vertex array must also share its vertex offset.
        if (const auto vertices = mesh->GetVertexArray(); vertices && m_firstUser[i]) {
            const auto count = static_cast<int64_t>(vertices->size());
#pragma omp parallel for schedule(static) if (count >= 4096)
            for (int64_t j = 0; j < count; ++j) {
                const size_t a = o + static_cast<size_t>(j);
                const uint32_t flags = m_flags[a];
                // A merged vertex keeps old values here, which no triangle reads because the
                // corners below name representatives only.
                if ((flags & kRepresentativeMask) != a) {
                    continue;
                }
                // No collapse below the step has moved this vertex, so it gets its place from the
                // mesh.
                if (!(flags & kPositionTaken)) {
                    const auto p = ToSimplifyPosition((*vertices)[static_cast<size_t>(j)], m_origins[i]);
                    std::copy(p.begin(), p.end(), m_positions.begin() + 3 * static_cast<ptrdiff_t>(a));
                }
                const float sum = m_costSums[a];
                // The scale works on the logarithm: a sum of 0.001 is looked up at -3. Zero has no
                // logarithm and is shown white.
                m_colors[a] = sum != 0.0f ? static_cast<uint32_t>(scale.GetColor(std::log10(sum))) : kWhite;
            }
        }
        const auto triangles = mesh->GetVertexIndexArray();
        if (!triangles) {
            continue;
        }
        const auto count = static_cast<int64_t>(triangles->size());
#pragma omp parallel for schedule(static) if (count >= 4096)
        for (int64_t k = 0; k < count; ++k) {
            const auto& triangle = (*triangles)[static_cast<size_t>(k)];
            for (size_t corner = 0; corner < 3; ++corner) {
                // With offset 100, the triangle (4, 5, 6) becomes (104, 104, 106) once 104 stands
                // for 105. Such collapsed triangles stay in the array, which keeps its length and
                // shows nothing for them.
                m_triangles[3 * (t + static_cast<size_t>(k)) + corner] = m_flags[o + triangle[corner]] & kRepresentativeMask;
            }
        }
    }
}

void SimplifyMeshWidget::UpdateBuffers(Vy::VyvRenderingContext* context)
{
    UpdateState();
    // The buffers already hold this step, so a redraw uploads nothing.
    if (m_nShownStep == m_nStep && m_positionBuffer) {
        return;
    }
    Vy::VyvVboManager* manager = context->GetVboMan();
    const auto vertexBytes = static_cast<long long>(m_positions.size() * sizeof(float));
    const auto colorBytes = static_cast<long long>(m_colors.size() * sizeof(uint32_t));
    const auto indexBytes = static_cast<long long>(m_triangles.size() * sizeof(uint32_t));
    // The arrays keep the size the constructor gave them, so existing buffers can be overwritten
    // in place.
    if (m_positionBuffer && m_positionBuffer->HoldsBuffer()) {
        manager->SetBufferSubData(*m_positionBuffer->first, GL_ARRAY_BUFFER, 0, vertexBytes, m_positions.data());
        manager->SetBufferSubData(*m_colorBuffer->first, GL_ARRAY_BUFFER, 0, colorBytes, m_colors.data());
        manager->SetBufferSubData(*m_indexBuffer->first, GL_ELEMENT_ARRAY_BUFFER, 0, indexBytes, m_triangles.data());
    } else {
        auto positions = std::make_unique<Vy::VyvVboHolder>(manager->CreateVbo());
        auto colors = std::make_unique<Vy::VyvVboHolder>(manager->CreateVbo());
        auto indices = std::make_unique<Vy::VyvVboHolder>(manager->CreateVbo());
        manager->SetBufferData(*positions->first, GL_ARRAY_BUFFER, vertexBytes, m_positions.data(), GL_DYNAMIC_DRAW);
        manager->SetBufferData(*colors->first, GL_ARRAY_BUFFER, colorBytes, m_colors.data(), GL_DYNAMIC_DRAW);
        manager->SetBufferData(*indices->first, GL_ELEMENT_ARRAY_BUFFER, indexBytes, m_triangles.data(),
                               GL_DYNAMIC_DRAW);
        // The members change only after all three buffers are filled, so a failure before that
        // leaves the earlier ones in place.
        m_positionBuffer = std::move(positions);
        m_colorBuffer = std::move(colors);
        m_indexBuffer = std::move(indices);
    }
    m_nShownStep = m_nStep;
}

void SimplifyMeshWidget::MakeProgram()
{
    auto program = std::make_shared<Vy::VyvGLSLProgramObject>();
    program->Attach(std::make_shared<Vy::VyvGLSLVertexShader>(kVertexShader));
    program->Attach(std::make_shared<Vy::VyvGLSLGeometryShader>(kGeometryShader));
    program->Attach(std::make_shared<Vy::VyvGLSLFragmentShader>(kFragmentShader));
    program->Link();
    m_program = program;
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        throw Vy::VyvGLException(static_cast<int>(error), kProgramLocation);
    }
}

void SimplifyMeshWidget::OnDraw(Vy::VyvRenderingContext* context)
{
    UpdateBuffers(context);
    if (!m_program) {
        // Put off until the first draw because compiling shaders needs a current GL context.
        MakeProgram();
    }
    Vy::VyvVboManager* manager = context->GetVboMan();
    const auto absent = static_cast<GLuint>(-1);
    const ON_Xform view = context->GetModelViewMatrix();
    m_program->Enable();
    try {
        for (const DrawRun& run : m_drawRuns) {
            // The run's origin joins the view's matrix in double precision:
            // the GL then only turns places near the run's own centre.
            ON_Xform shift;
            shift.Translation(ON_3dVector(run.origin.x, run.origin.y, run.origin.z));
            context->SetModelViewMatrix(view * shift);
            // Whole triangles per call, each call within an int's count;
            // every call specifies its arrays anew.
            constexpr size_t kChunk = (static_cast<size_t>(INT_MAX) / 3) * 3;
            // Counted in indices, three per triangle. A full chunk is 2,147,483,646 indices, the
            // largest multiple of 3 within an int, so no triangle is split between calls.
            const size_t end = 3 * (run.first + run.count);
            for (size_t first = 3 * run.first; first < end; first += kChunk) {
                manager->SetVertexPointer(*m_positionBuffer->first, 3, GL_FLOAT, 0, nullptr);
                // The shaders read neither normals nor texture coordinates, so both calls pass
                // `absent` in place of a buffer.
                manager->SetNormalPointer(absent, GL_FLOAT, 0, nullptr);
                manager->SetColorPointer(*m_colorBuffer->first, 4, GL_UNSIGNED_BYTE, 0, nullptr);
                manager->SetTexCoordPointer(absent, 2, GL_FLOAT, 0, nullptr);
                const size_t indices = std::min(kChunk, end - first);
                // The last argument is a byte offset into the index buffer: a run that starts at
                // triangle 100 starts at index 300, which is byte 1200.
                manager->DrawElements(*m_indexBuffer->first, GL_TRIANGLES, static_cast<int>(indices), GL_UNSIGNED_INT,
                                      reinterpret_cast<const void*>(first * sizeof(uint32_t)));
            }
        }
    } catch (...) {
        // Puts the view's matrix back and turns the program off before passing the error on, so
        // that later drawing does not inherit them.
        context->SetModelViewMatrix(view);
        m_program->Disable();
        throw;
    }
    context->SetModelViewMatrix(view);
    m_program->Disable();
}

// Writes the current step into the meshes for good. The records describe the meshes as they were
// before, so no other step can be computed from them afterwards.
void SimplifyMeshWidget::Apply()
{
    // The step may have been set without a draw since, so the arrays can be out of date.
    UpdateState();
    DetachFromOtherMeshes(m_meshes);
    std::unordered_set<const Vy::VyaMeshPrimitive*> applied;
    std::vector<boost::intrusive_ptr<Vy::VyaMeshPrimitive>> written;
    for (size_t i = 0; i < m_meshes.size(); ++i) {
        const auto& mesh = m_meshes[i];
        // A primitive listed twice is written once, because after RemoveDegenerateMesh its
        // triangles need not line up with the slots from t on.
        if (!mesh || !applied.insert(mesh.get()).second) {
            continue;
        }
        const auto [o, t] = (*m_pOffsets)[i];
        if (m_firstUser[i]) {
            if (const auto vertices = mesh->GetModifiableVertexArray()) {
                const auto count = static_cast<int64_t>(vertices->size());
#pragma omp parallel for schedule(static) if (count >= 4096)
                for (int64_t j = 0; j < count; ++j) {
                    const size_t a = o + static_cast<size_t>(j);
                    // Merged vertices receive leftover positions too. No triangle names them any
                    // more, and they are left to DeleteUnusedVertices.
                    WriteReducedVertex((*vertices)[static_cast<size_t>(j)], m_origins[i],
                                       {m_positions[3 * a], m_positions[3 * a + 1], m_positions[3 * a + 2]});
                }
            }
        }
        if (const auto triangles = mesh->GetModifiableVertexIndexArray()) {
            const auto count = static_cast<int64_t>(triangles->size());
#pragma omp parallel for schedule(static) if (count >= 4096)
            for (int64_t k = 0; k < count; ++k) {
                auto& triangle = (*triangles)[static_cast<size_t>(k)];
                for (size_t corner = 0; corner < 3; ++corner) {
                    // Taking the offset away gives back an index into the mesh's own vertices: 104
                    // with offset 100 becomes 4.
                    triangle[corner] = m_triangles[3 * (t + static_cast<size_t>(k)) + corner] - o;
                }
            }
        }
        // The old normals belong to the unreduced triangles and go first. New ones are made after
        // the collapsed triangles are removed, as those have no direction.
        mesh->SetNormalArray({});
        mesh->SetNormalIndexArray({});
        mesh->RemoveDegenerateMesh();
        mesh->CreateNormalPerTriangle();
        written.push_back(mesh);
    }
    // Waits until all meshes are written, since several can share one vertex array and a vertex
    // unused by one may still be needed by another.
    Vy::VyaMeshPrimitive::DeleteUnusedVertices(written);
}

} // namespace VyDicom
