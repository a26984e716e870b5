#include "app/heal/SliceAndStack.h"

#include "app/heal/Canvas.h"
#include "app/heal/SliceStacking.h"
#include "app/heal/ThreadFinalizer.h"
#include "core/base/ParallelExceptionTrap.h"
#include "app/frame/SlicePolygonByPlanes.h"
#include "core/model/VymRasterImage3D.h"
#include "core/render/VyvGLException.h"
#include "core/render/VyvRenderingContext.h"
#include "mesh/VyaMesh.h"
#include "mesh/VyaMeshPrimitive.h"
#include "platform/mfc/CBitmap.h"
#include "platform/mfc/CDC.h"
#include "platform/opennurbs/ON_Line.h"
#include "ui/CancelException.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

using Vy::VyaMeshPrimitive;
using Vy::VymRasterImage3D;
using Vy::VyvRenderingContext;

namespace {

// Workers that draw the slices of one axis at most, and the slices per
// worker below which fewer are started.
constexpr std::size_t kDefaultDrawingWorkers = 4;
constexpr std::size_t kSlicesPerWorker = 32;
// Consecutive slices a worker takes at a time and writes together (the x
// slices of a volume whose x index is fastest share their cache lines).
constexpr std::size_t kSlicesPerTake = 16;

using Polyline = std::vector<ON_3dPoint>;
using Polylines = std::vector<Polyline>;
using NormalList = std::vector<std::vector<ON_3dVector>>;

static_assert(std::is_standard_layout_v<ON_3dPoint> && sizeof(ON_3dPoint) == 3 * sizeof(double),
              "the tessellator reads points as three doubles");

// Where the pictures of one axis lie in the volume.
struct AxisGeometry
{
    std::size_t planes = 0;  // layers along the axis
    std::size_t rows = 0;    // picture height
    std::size_t columns = 0; // picture width
    ON_3dVector rowPitch;    // r
    ON_3dVector columnPitch; // c
    ON_3dPoint reference;    // P0 = O + rows r
    ON_Line cuttingLine;
    const wchar_t* letter = L"x";
};

// The geometry in the grid's own frame: its origin at (0, 0, 0) (the mesh is
// cut as GridFrameMesh gives it).
AxisGeometry MakeAxisGeometry(const VymRasterImage3D& image, const std::array<std::size_t, 3>& n, SliceAxis axis)
{
    const ON_3dPoint o(0.0, 0.0, 0.0);
    const std::array<ON_3dVector, 3> v{image.GetVectorX(), image.GetVectorY(), image.GetVectorZ()};
    const int a = static_cast<int>(axis);
    // The row and column axes are the two others in ascending order.
    const int rowAxis = a == 0 ? 1 : 0;
    const int columnAxis = a == 2 ? 1 : 2;
    AxisGeometry g;
    g.planes = n[a];
    g.rows = n[rowAxis];
    g.columns = n[columnAxis];
    if (g.rows > 0)
        g.rowPitch = v[rowAxis] / static_cast<double>(g.rows);
    if (g.columns > 0)
        g.columnPitch = v[columnAxis] / static_cast<double>(g.columns);
    g.reference = o + v[rowAxis];
    g.cuttingLine = ON_Line(o, o + v[a]);
    static const wchar_t* const kLetters[3] = {L"x", L"y", L"z"};
    g.letter = kLetters[a];
    return g;
}

// The mesh with its vertices less the grid's origin, sharing its triangles.
// The planes and their cuts are reckoned near the origin, however far the
// model lies: at 1e6 a plane's position or a cut point carries 1e-10 of
// rounding, and the fringe of an antialiased contour sets a voxel for any
// coverage however small, so a contour moved by that much sets or clears a
// voxel the same model nearer the origin would not.
boost::intrusive_ptr<const VyaMeshPrimitive> GridFrameMesh(const boost::intrusive_ptr<const VyaMeshPrimitive>& mesh,
                                                            const ON_3dPoint& origin)
{
    const std::shared_ptr<const VyaMeshPrimitive::VertexArray> vertices = mesh ? mesh->GetVertexArray() : nullptr;
    if (!vertices || origin == ON_3dPoint(0.0, 0.0, 0.0))
        return mesh;
    auto local = std::make_shared<VyaMeshPrimitive::VertexArray>(*vertices);
    for (ON_3dPoint& p : *local)
        p = ON_3dPoint(p.x - origin.x, p.y - origin.y, p.z - origin.z);
    boost::intrusive_ptr<VyaMeshPrimitive> copy(new Vy::VyaMesh);
    const_cast<VyaMeshPrimitive&>(*mesh).ShallowCopy(copy);
    copy->SetVertexArray(local);
    return copy;
}

// Replaces every point by its picture coordinates (u, v, 0): u the column
// coordinate, v the number of rows minus the row coordinate.
void ProjectToPicture(Polylines& lines, const AxisGeometry& g)
{
    const double cc = g.columnPitch * g.columnPitch;
    const double rr = g.rowPitch * g.rowPitch;
    for (Polyline& line : lines) {
        for (ON_3dPoint& p : line) {
            const ON_3dVector d = p - g.reference;
            p = ON_3dPoint((d * g.columnPitch) / cc, -(d * g.rowPitch) / rr, 0.0);
            // Neither GL nor the tessellator may see a non-finite coordinate.
            if (!std::isfinite(p.x) || !std::isfinite(p.y))
                throw std::runtime_error("invalid cross-section point");
        }
    }
}

void CheckGLError(const std::string& location)
{
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        throw Vy::VyvGLException(static_cast<int>(error), location);
}

// The GLU tessellator of one slice, with the vertices its combine callback
// makes. The callbacks only record an error; Fill throws once the polygon is
// finished, so no exception ever passes through GLU.
class SliceTessellator
{
public:
    SliceTessellator()
        : m_tess(gluNewTess())
    {
        if (!m_tess)
            throw std::bad_alloc();
        using Callback = void (*)();
        gluTessCallback(m_tess, GLU_TESS_BEGIN, reinterpret_cast<Callback>(&glBegin));
        gluTessCallback(m_tess, GLU_TESS_END, reinterpret_cast<Callback>(&glEnd));
        gluTessCallback(m_tess, GLU_TESS_VERTEX, reinterpret_cast<Callback>(&glVertex2dv));
        gluTessCallback(m_tess, GLU_TESS_ERROR_DATA, reinterpret_cast<Callback>(&SliceTessellator::OnError));
        gluTessCallback(m_tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<Callback>(&SliceTessellator::OnCombine));
        gluTessProperty(m_tess, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
        gluTessProperty(m_tess, GLU_TESS_TOLERANCE, 0.0);
        gluTessProperty(m_tess, GLU_TESS_BOUNDARY_ONLY, GL_FALSE);
        gluTessNormal(m_tess, 0.0, 0.0, 1.0);
    }
    ~SliceTessellator() { gluDeleteTess(m_tess); }
    SliceTessellator(const SliceTessellator&) = delete;
    SliceTessellator& operator=(const SliceTessellator&) = delete;

    // Draws the polygon made of every closed contour, then every open
    // polyline, each point given as its own vertex data.
    void Fill(Polylines& closed, Polylines& open)
    {
        m_error = 0;
        m_combined.clear();
        gluTessBeginPolygon(m_tess, this);
        for (Polylines* lines : {&closed, &open}) {
            for (Polyline& line : *lines) {
                gluTessBeginContour(m_tess);
                for (ON_3dPoint& p : line)
                    gluTessVertex(m_tess, &p.x, &p);
                gluTessEndContour(m_tess);
            }
        }
        gluTessEndPolygon(m_tess);
        if (m_error != 0) {
            const auto* text = reinterpret_cast<const char*>(gluErrorString(m_error));
            throw std::runtime_error(std::string("error in tesselator\n") + (text ? text : ""));
        }
    }

private:
    static void OnError(GLenum code, void* data)
    {
        auto* self = static_cast<SliceTessellator*>(data);
        if (self->m_error == 0)
            self->m_error = code;
    }
    static void OnCombine(GLdouble coords[3], void* /*vertexData*/[4], GLfloat /*weight*/[4], void** out, void* data)
    {
        auto* self = static_cast<SliceTessellator*>(data);
        self->m_combined.emplace_back(coords[0], coords[1], coords[2]);
        *out = &self->m_combined.back();
    }

    GLUtesselator* m_tess;
    std::deque<ON_3dPoint> m_combined; // stable addresses for GLU
    GLenum m_error = 0;
};

// An off-screen picture: a 24-bit bitmap in a memory device context and a
// bitmap-mode rendering context drawing on it. Begin makes it current on the
// calling thread at a size (the bitmap is made again when the size changes);
// End ends the drawing and leaves it current nowhere, so that another thread
// may begin with it next. Drawing ends and everything is released on
// destruction.
class OffscreenPicture
{
public:
    OffscreenPicture()
        : m_context(std::make_shared<VyvRenderingContext>(true, 0, nullptr))
    {
        if (!m_dc.CreateCompatibleDC(nullptr))
            throw std::runtime_error("cannot draw the voxel slices");
    }
    ~OffscreenPicture()
    {
        End();
        m_context.reset();
        m_dc.SelectObject(nullptr);
    }
    OffscreenPicture(const OffscreenPicture&) = delete;
    OffscreenPicture& operator=(const OffscreenPicture&) = delete;

    void Begin(std::size_t width, std::size_t height)
    {
        if (!m_bitmap || width != m_width || height != m_height) {
            auto bitmap = std::make_unique<CBitmap>();
            if (width > 0x7FFFFFFF || height > 0x7FFFFFFF ||
                !bitmap->CreateDIBSection(static_cast<int>(width), static_cast<int>(height), 24))
                throw std::runtime_error("cannot draw the voxel slices");
            m_dc.SelectObject(bitmap.get());
            m_bitmap = std::move(bitmap);
            m_width = width;
            m_height = height;
        }
        if (!m_context->BeginDraw(&m_dc, true))
            throw std::runtime_error("cannot draw the voxel slices");
        m_drawing = true;
        m_context->SyncCachedGLStatus();
    }
    // Whether the drawing ended cleanly (the picture may then be used again).
    bool End() noexcept
    {
        if (!m_drawing)
            return true;
        m_drawing = false;
        try {
            return m_context->EndDraw(&m_dc, false);
        } catch (...) {
            // Ending a frame whose picture is not read any more; the context
            // is left current nowhere all the same.
            return false;
        }
    }

    VyvRenderingContext& Context() { return *m_context; }

private:
    std::unique_ptr<CBitmap> m_bitmap;
    std::size_t m_width = 0;
    std::size_t m_height = 0;
    CDC m_dc;
    std::shared_ptr<VyvRenderingContext> m_context;
    bool m_drawing = false;
};

} // namespace

struct SlicePictures::Store
{
    std::unique_ptr<OffscreenPicture> Take()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (pictures.empty())
            return nullptr;
        std::unique_ptr<OffscreenPicture> picture = std::move(pictures.back());
        pictures.pop_back();
        return picture;
    }
    void Give(std::unique_ptr<OffscreenPicture> picture)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        pictures.push_back(std::move(picture));
    }

    std::mutex mutex;
    std::vector<std::unique_ptr<OffscreenPicture>> pictures;
};

namespace {

// A float RGBA frame buffer object bound for drawing and reading; the normal
// variant accumulates alpha in it, which the 24-bit picture cannot hold.
class FloatTarget
{
public:
    FloatTarget(VyvRenderingContext& context, std::size_t width, std::size_t height)
        : m_context(context)
    {
        constexpr char kRGBA32F = static_cast<char>(254);
        m_context.CreateFBO(static_cast<int>(width), static_cast<int>(height), kRGBA32F, false, m_fbo);
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, m_fbo.frameBuffer);
    }
    ~FloatTarget() { m_context.DeleteFBO(m_fbo); }
    FloatTarget(const FloatTarget&) = delete;
    FloatTarget& operator=(const FloatTarget&) = delete;

private:
    VyvRenderingContext& m_context;
    VyvRenderingContext::FBO m_fbo;
};

void DrawSegmentsOfClosed(const Polylines& closed)
{
    for (const Polyline& line : closed) {
        const std::size_t m = line.size();
        for (std::size_t i = 0; i < m; ++i) {
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
            glVertex2d(line[i].x, line[i].y);
            glVertex2d(line[(i + 1) % m].x, line[(i + 1) % m].y);
        }
    }
}

void DrawPoints(const Polylines& lines)
{
    for (const Polyline& line : lines) {
        for (const ON_3dPoint& p : line)
            glVertex2d(p.x, p.y);
    }
}

void DrawOutline(const Polylines& closed, const Polylines& open)
{
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_LINE_SMOOTH);
    glEnable(GL_POINT_SMOOTH);
    glBegin(GL_LINES);
    DrawSegmentsOfClosed(closed);
    for (const Polyline& line : open) {
        for (std::size_t i = 0; i + 1 < line.size(); ++i) {
            glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
            glVertex2d(line[i].x, line[i].y);
            glVertex2d(line[i + 1].x, line[i + 1].y);
        }
    }
    glEnd();
    glBegin(GL_POINTS);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    DrawPoints(closed);
    DrawPoints(open);
    glEnd();
    glDisable(GL_LINE_SMOOTH);
    glDisable(GL_POINT_SMOOTH);
}

void DrawFill(Polylines& closed, Polylines& open)
{
    glDepthFunc(GL_LESS);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    SliceTessellator tessellator;
    tessellator.Fill(closed, open);
}

// Plain variant (8- and 16-bit volumes).
void DrawPlainSlice(Polylines& closed, Polylines& open, bool outline)
{
    if (outline)
        DrawOutline(closed, open);
    else
        DrawFill(closed, open);
}

// Puts the contours of a normal slice (picture coordinates) and their
// normals into an order of their own: each contour runs counter-clockwise
// and starts at its lowest point (by u, then v), and the contours follow one
// another by their starting points. The slicer walks a contour one way or
// the other and from any point as the mesh's triangles come; a line drawn
// the other way covers other pixels at its ends, and sums added in another
// order round otherwise, so the same mesh in another triangle order gave
// other normals at the contours' joints. Segment i (point i to point i + 1)
// keeps its normal, normal i.
void OrderNormalContours(Polylines& closed, NormalList& normals)
{
    if (normals.size() != closed.size())
        return;
    std::vector<std::size_t> order(closed.size());
    for (std::size_t c = 0; c < closed.size(); ++c) {
        order[c] = c;
        Polyline& line = closed[c];
        std::vector<ON_3dVector>& lineNormals = normals[c];
        const std::size_t m = line.size();
        if (m < 2 || lineNormals.size() != m)
            continue;
        double twiceArea = 0.0;
        for (std::size_t i = 0; i < m; ++i) {
            const ON_3dPoint& a = line[i];
            const ON_3dPoint& b = line[(i + 1) % m];
            twiceArea += a.x * b.y - b.x * a.y;
        }
        if (twiceArea < 0.0) {
            // Reversed, segment j runs from old point m - 1 - j to old point
            // m - 2 - j: it is old segment m - 2 - j (mod m).
            std::reverse(line.begin(), line.end());
            std::reverse(lineNormals.begin(), lineNormals.end());
            std::rotate(lineNormals.begin(), lineNormals.begin() + 1, lineNormals.end());
        }
        const auto lowest = [](const ON_3dPoint& a, const ON_3dPoint& b) {
            return a.x < b.x || (a.x == b.x && a.y < b.y);
        };
        const std::ptrdiff_t first = std::min_element(line.begin(), line.end(), lowest) - line.begin();
        std::rotate(line.begin(), line.begin() + first, line.end());
        std::rotate(lineNormals.begin(), lineNormals.begin() + first, lineNormals.end());
    }
    const auto startsBefore = [&closed](std::size_t a, std::size_t b) {
        if (closed[a].empty() || closed[b].empty())
            return closed[a].size() < closed[b].size();
        const ON_3dPoint& p = closed[a].front();
        const ON_3dPoint& q = closed[b].front();
        if (p.x != q.x)
            return p.x < q.x;
        if (p.y != q.y)
            return p.y < q.y;
        return closed[a].size() < closed[b].size();
    };
    std::stable_sort(order.begin(), order.end(), startsBefore);
    Polylines sortedLines;
    NormalList sortedNormals;
    sortedLines.reserve(order.size());
    sortedNormals.reserve(order.size());
    for (std::size_t c : order) {
        sortedLines.push_back(std::move(closed[c]));
        sortedNormals.push_back(std::move(normals[c]));
    }
    closed = std::move(sortedLines);
    normals = std::move(sortedNormals);
}

// Normal variant: contour segments carry their point's normal as a tenth in
// the colour and 0.1 in alpha; the fill adds white where no contour did.
void DrawNormalSlice(Polylines& closed, const NormalList* normals, bool outline)
{
    glDepthFunc(GL_LEQUAL);
    if (outline) {
        glEnable(GL_LINE_SMOOTH);
        glEnable(GL_POINT_SMOOTH);
    }
    const bool coloured = !outline && normals && normals->size() == closed.size();
    glBegin(GL_LINES);
    for (std::size_t c = 0; c < closed.size(); ++c) {
        const Polyline& line = closed[c];
        const std::vector<ON_3dVector>* lineNormals =
            coloured && (*normals)[c].size() == line.size() ? &(*normals)[c] : nullptr;
        const std::size_t m = line.size();
        for (std::size_t i = 0; i < m; ++i) {
            if (lineNormals) {
                const ON_3dVector& n = (*lineNormals)[i];
                glColor4f(static_cast<float>((n.x + 1.0) / 10.0), static_cast<float>((n.y + 1.0) / 10.0),
                          static_cast<float>((n.z + 1.0) / 10.0), 0.1f);
            } else {
                glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
            }
            glVertex2d(line[i].x, line[i].y);
            glVertex2d(line[(i + 1) % m].x, line[(i + 1) % m].y);
        }
    }
    glEnd();
    if (outline) {
        glBegin(GL_POINTS);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        DrawPoints(closed);
        glEnd();
        glDisable(GL_LINE_SMOOTH);
        glDisable(GL_POINT_SMOOTH);
        return;
    }
    Polylines noOpen;
    DrawFill(closed, noOpen);
}

template <class T>
constexpr bool kNormalVariant = std::is_same_v<T, ON_3fVector>;

template <class T>
typename Canvas<T>::SliceView SliceOf(boost::multi_array<T, 3>& volume, SliceAxis axis, std::size_t k)
{
    using Range = boost::multi_array_types::index_range;
    const auto index = static_cast<boost::multi_array_types::index>(k);
    switch (axis) {
    case SliceAxis::X:
        return volume[boost::indices[index][Range()][Range()]];
    case SliceAxis::Y:
        return volume[boost::indices[Range()][index][Range()]];
    default:
        return volume[boost::indices[Range()][Range()][index]];
    }
}

void SetStatus(VyUI::ProgressStatusBase* progress, const AxisGeometry& g, const wchar_t* what)
{
    if (progress)
        progress->SetStatusText(std::wstring(g.letter) + what);
}

// How many workers draw the slices of one axis: each makes its own GL
// context and compiles its own shaders (3-90 ms, more while several start at
// once), so small volumes keep to fewer.
std::size_t DrawingWorkers(const AxisGeometry& g, unsigned requested)
{
    std::size_t workers = requested;
    if (workers == 0) {
        workers = kDefaultDrawingWorkers;
        workers = std::min<std::size_t>(workers, std::max(1u, std::thread::hardware_concurrency()));
        workers = std::min<std::size_t>(workers, std::max<std::size_t>(1, g.planes / kSlicesPerWorker));
    }
    return std::max<std::size_t>(1, std::min(workers, g.planes));
}

// The drawing work of one axis shared by its workers: the next slice to
// take, the cross-sections, and the progress steps.
template <class T>
struct AxisDrawing
{
    const AxisGeometry& geometry;
    boost::multi_array<T, 3>& volume;
    SliceAxis axis;
    bool outline;
    bool merge;
    float level;
    const PlaneSlicer& slicer;
    SlicePictures* pictures; // kept between axes, or null
    VyUI::ProgressStatusBase* progress;
    ParallelExceptionTrap& trap;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    std::mutex stepMutex;
};

// One worker: its own off-screen picture and GL context; it takes the
// slices one after another in ascending order, draws each, reads it back
// and writes it into its slice of the volume, until none is left, a stop
// was requested or another worker failed.
template <class T>
void DrawSlices(AxisDrawing<T>& work)
{
    const AxisGeometry& g = work.geometry;
    std::unique_ptr<OffscreenPicture> picture = work.pictures ? work.pictures->GetStore().Take() : nullptr;
    if (!picture)
        picture = std::make_unique<OffscreenPicture>();
    picture->Begin(g.columns, g.rows);
    VyvRenderingContext& context = picture->Context();
    std::unique_ptr<FloatTarget> floatTarget;
    if constexpr (kNormalVariant<T>)
        floatTarget = std::make_unique<FloatTarget>(context, g.columns, g.rows);
    context.DisableLighting();
    context.DisableAlphaTest();
    glDisable(GL_LINE_SMOOTH);
    context.EnableDepthTest();
    context.EnableBlending();
    glBlendFunc(GL_ONE, GL_ONE);
    glLineWidth(work.level);
    glPointSize(work.level);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0.0, static_cast<double>(g.columns), static_cast<double>(g.rows), 0.0);
    glViewport(0, 0, static_cast<GLsizei>(g.columns), static_cast<GLsizei>(g.rows));
    CheckGLError(VYV_GL_LOCATION);

    std::vector<std::shared_ptr<Canvas<T>>> drawn;
    drawn.reserve(kSlicesPerTake);
    // One slice's cross-section at a time, cut here just before it is drawn.
    Polylines closed;
    Polylines open;
    NormalList normals;
    std::vector<unsigned char> rgba(kNormalVariant<T> ? 0 : 4 * g.columns * g.rows);
    while (!work.stopped.load(std::memory_order_relaxed) && !work.trap.HasFailed()) {
        const std::size_t first = work.next.fetch_add(kSlicesPerTake, std::memory_order_relaxed);
        if (first >= g.planes)
            break;
        const std::size_t last = std::min(g.planes, first + kSlicesPerTake);
        drawn.clear();
        for (std::size_t k = first; k < last; ++k) {
            if (work.progress && work.progress->IsRequestStop()) {
                work.stopped = true;
                break;
            }
            if constexpr (kNormalVariant<T>)
                work.slicer.Cut(k, closed, &normals, nullptr);
            else
                work.slicer.Cut(k, closed, nullptr, &open);
            if (work.progress) {
                const std::lock_guard<std::mutex> lock(work.stepMutex);
                work.progress->SetCurStep(work.progress->GetCurStep() + 1);
            }
            auto canvas = std::make_shared<Canvas<T>>(SliceOf(work.volume, work.axis, k));
            ProjectToPicture(closed, g);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            if constexpr (kNormalVariant<T>) {
                OrderNormalContours(closed, normals);
                DrawNormalSlice(closed, &normals, work.outline);
                glReadPixels(0, 0, static_cast<GLsizei>(g.columns), static_cast<GLsizei>(g.rows), GL_RGBA, GL_FLOAT,
                             canvas->GetPixels());
            } else {
                ProjectToPicture(open, g);
                DrawPlainSlice(closed, open, work.outline);
                // Read whole pixels (the renderer copies them as they are)
                // and keep their red bytes: the very bytes a read of the red
                // channel gives, which the renderer would extract one pixel
                // at a time.
                glReadPixels(0, 0, static_cast<GLsizei>(g.columns), static_cast<GLsizei>(g.rows), GL_RGBA,
                             GL_UNSIGNED_BYTE, rgba.data());
                auto* red = canvas->GetPixels();
                for (std::size_t p = 0; p < rgba.size() / 4; ++p)
                    red[p] = rgba[4 * p];
            }
            CheckGLError(VYV_GL_LOCATION);
            drawn.push_back(std::move(canvas));
            if (work.progress) {
                const std::lock_guard<std::mutex> lock(work.stepMutex);
                if (work.progress->IsRequestStop()) {
                    work.stopped = true;
                    break;
                }
                work.progress->SetCurStep(work.progress->GetCurStep() + 1);
            }
        }
        // Every slice drawn is written, also the one a stop came after.
        StackCanvases<T>(drawn, work.merge);
    }
    floatTarget.reset();
    if (picture->End() && work.pictures)
        work.pictures->GetStore().Give(std::move(picture));
}

} // namespace

SlicePictures::SlicePictures()
    : m_store(std::make_unique<Store>())
{
}

SlicePictures::~SlicePictures() = default;

template <class T>
void SliceAndStack(const boost::intrusive_ptr<const VyaMeshPrimitive>& mesh, const VymRasterImage3D& image,
                   boost::multi_array<T, 3>& volume, SliceAxis axis, bool outline, bool merge,
                   VyUI::ProgressStatusBase* progress, float level, unsigned drawingThreads,
                   SlicePictures* pictures)
{
    const AxisGeometry g = MakeAxisGeometry(image, {volume.shape()[0], volume.shape()[1], volume.shape()[2]}, axis);
    SetStatus(progress, g, L"軸方向にスライス中...");

    // What every plane through the centre of a layer cuts; each worker cuts
    // its planes just before drawing them.
    const PlaneSlicer slicer(GridFrameMesh(mesh, image.GetOrigin()), g.cuttingLine, g.planes, kNormalVariant<T>);
    if (!slicer.IsValid())
        return;
    if (g.rows == 0 || g.columns == 0) {
        // Nothing to draw on: the planes are cut and counted all the same.
        SlicePolylines closed;
        SlicePolylines open;
        SliceNormals normals;
        SlicePolygonByPlanes(slicer, closed, kNormalVariant<T> ? &normals : nullptr, progress,
                             kNormalVariant<T> ? nullptr : &open);
        return;
    }
    SetStatus(progress, g, L"軸方向に積層中...");

    ParallelExceptionTrap trap;
    AxisDrawing<T> work{g, volume, axis, outline, merge, level, slicer, pictures, progress, trap, {0}, {false}, {}};
    const std::size_t workers = DrawingWorkers(g, drawingThreads);
    {
        // Destroying a holder joins its thread, so every worker has ended
        // before the slicer goes, whatever ends this block.
        std::vector<std::unique_ptr<ThreadFinalizer>> threads;
        threads.reserve(workers);
        try {
            for (std::size_t i = 0; i < workers; ++i)
                threads.push_back(
                    std::make_unique<ThreadFinalizer>([&work] { work.trap.Run([&work] { DrawSlices(work); }); }));
        } catch (...) {
            work.stopped = true;
            throw;
        }
        for (auto& thread : threads)
            thread->Join();
    }
    trap.Rethrow();
    VyUI::ThrowIfStopRequested(progress);
}

template void SliceAndStack<unsigned char>(const boost::intrusive_ptr<const VyaMeshPrimitive>&, const VymRasterImage3D&,
                                           boost::multi_array<unsigned char, 3>&, SliceAxis, bool, bool,
                                           VyUI::ProgressStatusBase*, float, unsigned, SlicePictures*);
template void SliceAndStack<unsigned short>(const boost::intrusive_ptr<const VyaMeshPrimitive>&, const VymRasterImage3D&,
                                            boost::multi_array<unsigned short, 3>&, SliceAxis, bool, bool,
                                            VyUI::ProgressStatusBase*, float, unsigned, SlicePictures*);
template void SliceAndStack<ON_3fVector>(const boost::intrusive_ptr<const VyaMeshPrimitive>&, const VymRasterImage3D&,
                                         boost::multi_array<ON_3fVector, 3>&, SliceAxis, bool, bool,
                                         VyUI::ProgressStatusBase*, float, unsigned, SlicePictures*);
