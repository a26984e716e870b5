// Screen-space drawing, 3-D immediate drawing, pixel reads and culling of the
// rendering context.
#include "core/render/VyvRenderingContext.h"

#include "core/geometry/VectorTypes.h"
#include "core/model/VyuLimitPlane.h"
#include "core/render/DrawingOrigin.h"
#include "core/render/VboUtils.h"
#include "core/render/VyvFontManager.h"
#include "core/render/VyvVboManager.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Color.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Vy {

namespace {

// Returns x, y, width and height in GL's order; ScreenSpace indexes them as 0 to 3.
std::array<GLint, 4> CurrentViewport()
{
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    return viewport;
}

// Window pixels over the viewport or a rectangle for one screen-space draw:
// depth test and lighting off (through the cache), identity model-view,
// gluOrtho2D with y downwards. With a narrowed rectangle the GL viewport is
// narrowed to it as well. The destructor puts back the matrices, the matrix
// mode, the viewport and a depth test that was on; lighting stays off.
class ScreenSpace
{
public:
    // Viewport ignores any rectangle given. Rect maps the rectangle onto the whole GL viewport, so
    // its content is stretched and what lies outside is clipped. NarrowedToRect shrinks projection
    // and GL viewport together, so pixels keep their scale and the draw is merely clipped. With a
    // null rectangle all three behave like Viewport.
    enum class Span { Viewport, Rect, NarrowedToRect };

    ScreenSpace(const VyvRenderingContext& context, Span span, const CRect* rect) : m_context(context)
    {
        // Has to be read before the next call switches the test off, or the destructor would never
        // turn it back on.
        m_depthTest = context.IsEnabledDepthTest();
        context.DisableDepthTest();
        context.DisableLighting();
        m_viewport = CurrentViewport();
        glGetIntegerv(GL_MATRIX_MODE, &m_matrixMode);
        glGetDoublev(GL_PROJECTION_MATRIX, m_projection.data());
        glGetDoublev(GL_MODELVIEW_MATRIX, m_modelView.data());

        // Passing the larger y as the bottom is what turns the axis over. A viewport of {0, 0,
        // 800, 600} gives left 0, right 800, bottom 600 and top 0, so the point (0, 0) lands in
        // the upper left corner.
        double left = m_viewport[0], right = m_viewport[0] + m_viewport[2];
        double bottom = m_viewport[1] + m_viewport[3], top = m_viewport[1];
        if (rect && span != Span::Viewport) {
            left = rect->left;
            right = rect->right;
            bottom = rect->bottom;
            top = rect->top;
        }
        if (rect && span == Span::NarrowedToRect) {
            // glViewport counts y upwards from the lower edge, while the rectangle counts
            // downwards, so its bottom is subtracted from the height. In a viewport of {0, 0, 800,
            // 600} a rectangle with top 100 and bottom 300 starts at GL y 300 and is 200 high.
            glViewport(rect->left, m_viewport[1] + m_viewport[3] - rect->bottom, rect->Width(), rect->Height());
            m_narrowed = true;
        }
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluOrtho2D(left, right, bottom, top);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    // Runs when the drawing method's scope ends, so the object must be a named local that outlives
    // the draw calls. It also runs after glEnd, as GL allows none of these state changes between
    // glBegin and glEnd.
    ~ScreenSpace()
    {
        if (m_narrowed)
            glViewport(m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]);
        // glLoadMatrixd writes to whichever matrix is current, so each load needs its own mode
        // first, and the saved mode can only come back after both.
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixd(m_projection.data());
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixd(m_modelView.data());
        glMatrixMode(static_cast<GLenum>(m_matrixMode));
        if (m_depthTest)
            m_context.EnableDepthTest();
    }

    // A copy would put the saved state back a second time, possibly over state set since.
    ScreenSpace(const ScreenSpace&) = delete;
    ScreenSpace& operator=(const ScreenSpace&) = delete;

private:
    const VyvRenderingContext& m_context;
    bool m_depthTest = false;
    // Set only when the constructor changed the GL viewport, so that the destructor leaves it
    // alone otherwise.
    bool m_narrowed = false;
    std::array<GLint, 4> m_viewport{};
    GLint m_matrixMode = GL_MODELVIEW;
    std::array<GLdouble, 16> m_projection{};
    std::array<GLdouble, 16> m_modelView{};
};

// Positions (and colours) from client memory through the VBO manager.
void DrawClientVertices(VyvVboManager* manager, GLenum mode, const VyvVboHeader& header, const void* data)
{
    // The header must already carry its count, and its entries must match the layout of the data.
    // The default Range stands for all records, as in VertexSource::Draw.
    VboUtils::Draw(manager, mode, VboUtils::Data(&header, data), VboUtils::Range());
}

// Leaves count for the caller to fill in. Further attributes are appended in the order they have
// in memory, as DrawBackGroundColor does with its colour.
VyvVboHeader PositionHeader(GLenum type, GLint components)
{
    VyvVboHeader header;
    header.entries.push_back({GL_VERTEX_ARRAY, type, components});
    return header;
}

// The four corners of a window rectangle: (left, bottom), (right, bottom),
// (right, top), (left, top).
std::array<ON_2dPoint, 4> Corners(const CRect& rect)
{
    // The corners follow the outline, as a quad needs; a row by row order would give a crossed
    // shape. DrawScreenTexture pairs its texture coordinates with this same order.
    return {ON_2dPoint(rect.left, rect.bottom), ON_2dPoint(rect.right, rect.bottom), ON_2dPoint(rect.right, rect.top),
            ON_2dPoint(rect.left, rect.top)};
}

// Reads from the current read frame buffer, resolving a multisampled one into
// a single-sample buffer of the rectangle's size first (glReadPixels cannot
// read a multisampled buffer). Puts the bindings back and deletes what it
// made.
class PixelSource
{
public:
    // The rectangle is in GL window coordinates, with (x, y) its lower left pixel. When a resolve
    // is made, the read binding stays on the temporary buffer until destruction, so Read must be
    // called while the object lives.
    PixelSource(int x, int y, int width, int height) : m_x(x), m_y(y)
    {
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &m_read);
        GLint samples = 0;
        if (m_read != 0)
            glGetNamedFramebufferParameteriv(static_cast<GLuint>(m_read), GL_SAMPLES, &samples);
        // Leaving here keeps m_resolved at 0, which tells the destructor that there is nothing to
        // undo, and keeps m_x and m_y at the caller's position.
        if (samples <= 0)
            return;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &m_draw);
        GLint renderBuffer = 0;
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderBuffer);
        glGenRenderbuffers(2, m_buffers.data());
        glBindRenderbuffer(GL_RENDERBUFFER, m_buffers[0]);
        // Colour is resolved into 8 bits per channel, so float reads that come through here have
        // steps of 1/255 and lie within 0 to 1.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
        glBindRenderbuffer(GL_RENDERBUFFER, m_buffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
        // The binding was needed only to allocate storage; the attachments below refer to the
        // buffers by name.
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderBuffer));
        glGenFramebuffers(1, &m_resolved);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_resolved);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_buffers[0]);
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_buffers[1]);
        // Colour and depth are copied together, so one object serves both kinds of read. GL
        // accepts no filter but GL_NEAREST once depth is part of a blit.
        glBlitFramebuffer(x, y, x + width, y + height, 0, 0, width, height, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT,
                          GL_NEAREST);
        // The draw binding goes back at once, since only reading needs the temporary buffer from
        // here on.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(m_draw));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_resolved);
        // The blit moved the rectangle to the corner of the temporary buffer: a read at (200, 150)
        // now starts at (0, 0).
        m_x = 0;
        m_y = 0;
    }

    ~PixelSource()
    {
        if (m_resolved == 0)
            return;
        // The caller's buffer is bound before the deletion, because deleting a bound frame buffer
        // makes GL fall back to binding 0.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(m_read));
        glDeleteFramebuffers(1, &m_resolved);
        glDeleteRenderbuffers(2, m_buffers.data());
    }

    PixelSource(const PixelSource&) = delete;
    PixelSource& operator=(const PixelSource&) = delete;

    // Width and height must not exceed those given to the constructor, as a resolved buffer holds
    // no more than that. The caller provides room for all pixels in out.
    void Read(int width, int height, GLenum format, GLenum type, void* out) const
    {
        glReadPixels(m_x, m_y, width, height, format, type, out);
    }

private:
    int m_x;
    int m_y;
    GLint m_read = 0;
    GLint m_draw = 0;
    // Doubles as the flag for a resolve having been made; 0 means that reads go straight to the
    // caller's buffer.
    GLuint m_resolved = 0;
    std::array<GLuint, 2> m_buffers{};
};

// Width and height of a read rectangle; false (nothing to read) when it is
// empty or inverted.
bool ReadSize(const CRect& rect, int& width, int& height)
{
    // Takes bottom as the larger y. Equal or swapped edges give a size of zero or less and are
    // refused, which also keeps negative sizes out of the unsigned product in ReadPixels.
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
    return width > 0 && height > 0;
}

// The component count must agree with the format, and T with the GL type: 4 for GL_RGBA, 1 for
// GL_DEPTH_COMPONENT. The rows come in GL order, beginning with y = rect.top and ending with
// rect.bottom - 1.
template <typename T>
void ReadPixels(const CRect& rect, GLenum format, GLenum type, int components, std::vector<T>& out)
{
    // Cleared before the size test, so an empty rectangle yields an empty vector and not the
    // caller's old content.
    out.clear();
    int width = 0, height = 0;
    if (!ReadSize(rect, width, height))
        return;
    // No room is left for row padding. The formats used here take 4 or 16 bytes a pixel, so at
    // GL's default pack alignment of 4 the rows follow each other without gaps.
    out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(components));
    const PixelSource source(rect.left, rect.top, width, height);
    source.Read(width, height, format, type, out.data());
}

} // namespace

// --- Screen-space drawing ----------------------------------------------------

void VyvRenderingContext::DrawScreenLines(const std::vector<std::pair<CPoint, CPoint>>& lines,
                                          const std::vector<vector4>& colors, const CRect* rect) const
{
    if (m_skipDrawing)
        return;
    const ScreenSpace space(*this, ScreenSpace::Span::NarrowedToRect, rect);
    glBegin(GL_LINES);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The GL colour persists between vertices, so lines beyond the end of the colours keep the
        // last one set: with three lines and two colours, the third line takes colors[1]. With no
        // colours at all the caller's current colour is used. Passing the address of x relies on
        // the four floats of vector4 lying in sequence.
        if (i < colors.size())
            glColor4fv(&colors[i].x);
        glVertex2i(lines[i].first.x, lines[i].first.y);
        glVertex2i(lines[i].second.x, lines[i].second.y);
    }
    glEnd();
}

void VyvRenderingContext::DrawScreenPoints(const std::vector<CPoint>& points, const std::vector<vector4>& colors) const
{
    // Unlike DrawScreenLines, a colour is required for each point; differing counts draw nothing.
    if (m_skipDrawing || points.size() != colors.size())
        return;
    const ScreenSpace space(*this, ScreenSpace::Span::Viewport, nullptr);
    glBegin(GL_POINTS);
    for (std::size_t i = 0; i < points.size(); ++i) {
        glColor4fv(&colors[i].x);
        glVertex2i(points[i].x, points[i].y);
    }
    glEnd();
}

void VyvRenderingContext::DrawScreenCrossPoint(const CPoint& center, int size) const
{
    // Integer division rounds towards zero: size 5 gives half 2, so both diagonals run from center
    // - 2 to center + 2. A size of -2 or less ends up with a half of 1.
    int half = size / 2;
    if (half < 0)
        half = 1;
    const std::vector<std::pair<CPoint, CPoint>> lines = {
        {CPoint(center.x - half, center.y - half), CPoint(center.x + half, center.y + half)},
        {CPoint(center.x + half, center.y - half), CPoint(center.x - half, center.y + half)}};
    // No colours and no rectangle: the cross takes the current GL colour and may lie anywhere in
    // the viewport. The skip test is left to DrawScreenLines.
    DrawScreenLines(lines, {}, nullptr);
}

void VyvRenderingContext::DrawScreenRect(const CRect& rect) const
{
    if (m_skipDrawing)
        return;
    const CRect* pick = m_pickRect ? &*m_pickRect : nullptr;
    // In a pick pass the projection covers just the pick rectangle, so an outline that misses it
    // is clipped away and leaves no hit. Otherwise the whole viewport is used.
    const ScreenSpace space(*this, pick ? ScreenSpace::Span::Rect : ScreenSpace::Span::Viewport, pick);
    // The first corner is repeated at the end because DrawPolyline draws an open line strip;
    // without it the left edge would be missing.
    const std::vector<ON_3dPoint> outline = {
        ON_3dPoint(rect.left, rect.bottom, 0.0), ON_3dPoint(rect.right, rect.bottom, 0.0),
        ON_3dPoint(rect.right, rect.top, 0.0), ON_3dPoint(rect.left, rect.top, 0.0),
        ON_3dPoint(rect.left, rect.bottom, 0.0)};
    DrawPolyline(outline, boost::none);
}

void VyvRenderingContext::FillScreenRect(const CRect& rect, const vector4& rgba)
{
    // Does no skip test of its own, since the overload called here makes it before touching GL.
    const std::array<ON_2dPoint, 4> corners = Corners(rect);
    FillScreenRect(corners.data(), rgba);
}

// The corners need not form an upright rectangle, but must follow the outline in order, as Corners
// gives them.
void VyvRenderingContext::FillScreenRect(const ON_2dPoint corners[4], const vector4& rgba)
{
    if (m_skipDrawing)
        return;
    const CRect* pick = m_pickRect ? &*m_pickRect : nullptr;
    const ScreenSpace space(*this, pick ? ScreenSpace::Span::Rect : ScreenSpace::Span::Viewport, pick);
    glColor4fv(&rgba.x);
    // Describes the array below: two doubles per vertex, four vertices, eight values. There is no
    // colour entry, so the fill takes the colour set by glColor4fv.
    VyvVboHeader header = PositionHeader(GL_DOUBLE, 2);
    header.count = 4;
    const std::array<double, 8> vertices = {corners[0].x, corners[0].y, corners[1].x, corners[1].y,
                                            corners[2].x, corners[2].y, corners[3].x, corners[3].y};
    DrawClientVertices(m_vboManager.get(), m_quadMode, header, vertices.data());
}

void VyvRenderingContext::DrawScreenTexture(const CRect& rect, const vector4& rgba, GLuint texture,
                                            const std::pair<ON_2dPoint, ON_2dPoint>* uv, const CRect* clip)
{
    const std::array<ON_2dPoint, 4> corners = Corners(rect);
    DrawScreenTexture(corners.data(), rgba, texture, uv, clip);
}

void VyvRenderingContext::DrawScreenTexture(const ON_2dPoint corners[4], const vector4& rgba, GLuint texture,
                                            const std::pair<ON_2dPoint, ON_2dPoint>* uv, const CRect* clip)
{
    if (m_skipDrawing)
        return;
    // A null clip leaves the whole viewport open. With a clip, the picture keeps its place and
    // size and only the part inside shows.
    const ScreenSpace space(*this, ScreenSpace::Span::NarrowedToRect, clip);
    EnableTexture2D();
    // The parameters belong to the texture drawn, so it is bound first.
    BindTexture2D(texture);
    // Clamped to the edge texels: with plain clamping, linear filtering
    // blends the texture's border colour into every pixel along the
    // rectangle's edges (black rims around a picture, a tinted 1 x 1 one).
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The mipmap filter needs a texture with a complete set of levels; GL treats one without them
    // as incomplete and does not sample it. These parameters are stored in the texture object and
    // so outlast this draw.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_mipmap ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    const ON_2dPoint t0 = uv ? uv->first : ON_2dPoint(0.0, 0.0);
    const ON_2dPoint t1 = uv ? uv->second : ON_2dPoint(1.0, 1.0);
    // Runs in step with the corners: corners[0] gets t0 and corners[2] gets t1. For the rectangle
    // overload this puts t0 at the lower left and t1 at the upper right of the window. Exchanging
    // the y values of the uv pair turns the picture upside down.
    const std::array<ON_2dPoint, 4> coordinates = {ON_2dPoint(t0.x, t0.y), ON_2dPoint(t1.x, t0.y),
                                                   ON_2dPoint(t1.x, t1.y), ON_2dPoint(t0.x, t1.y)};
    glColor4fv(&rgba.x);
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        glTexCoord2d(coordinates[static_cast<std::size_t>(i)].x, coordinates[static_cast<std::size_t>(i)].y);
        glVertex2d(corners[i].x, corners[i].y);
    }
    glEnd();
    DisableTexture2D();
}

// Keeps one font manager per screen font height, so switching between heights does not rebuild
// fonts already made.
std::shared_ptr<VyvFontManager> VyvRenderingContext::GetFontMan()
{
    std::shared_ptr<VyvFontManager>& manager = m_fontManagers[m_screenFontHeight];
    if (!manager) {
        // Stored only after Reset has returned. Should Reset throw, the map entry stays null and
        // the next call tries again instead of handing out a half-prepared manager.
        auto made = std::make_shared<VyvFontManager>(this);
        made->Reset(L"MS UI Gothic", m_screenFontHeight, 1);
        manager = std::move(made);
    }
    return manager;
}

void VyvRenderingContext::ResetFontMan()
{
    // Callers hold shared pointers, so a manager still in use lives until they let go of it. The
    // next GetFontMan builds a new one for its height.
    m_fontManagers.clear();
}

void VyvRenderingContext::DrawScreenText(const wchar_t* text, int x, int y, const float rgba[4], bool measureOnly,
                                         CRect* extent)
{
    // Measuring goes on while drawing is skipped, so layout code still gets its extents.
    if (m_skipDrawing && !measureOnly)
        return;
    const std::shared_ptr<VyvFontManager> fonts = GetFontMan();
    if (m_pickRect && !measureOnly) {
        // A pick pass hits the text's box.
        CRect box;
        // Asks for measurement only, which yields the box that is then filled in place of the
        // glyphs. FillScreenRect applies the pick projection, so a click between two letters hits
        // as well.
        fonts->DrawTextW(text, x, y, rgba, true, &box);
        FillScreenRect(box, vector4(rgba[0], rgba[1], rgba[2], rgba[3]));
        if (extent)
            *extent = box;
        return;
    }
    DisableLighting();
    fonts->DrawTextW(text, x, y, rgba, measureOnly, extent);
}

void VyvRenderingContext::DrawScreenTextInRect(const wchar_t* text, const CRect& rect, const float rgba[4],
                                               DWORD format, bool measureOnly, CRect* extent)
{
    if (m_skipDrawing && !measureOnly)
        return;
    const std::shared_ptr<VyvFontManager> fonts = GetFontMan();
    // The same substitution as in DrawScreenText, with the box taken from the layout that the
    // format gives inside the rectangle.
    if (m_pickRect && !measureOnly) {
        CRect box;
        fonts->DrawTextInRect(text, rect, rgba, format, true, &box);
        FillScreenRect(box, vector4(rgba[0], rgba[1], rgba[2], rgba[3]));
        if (extent)
            *extent = box;
        return;
    }
    DisableLighting();
    fonts->DrawTextInRect(text, rect, rgba, format, measureOnly, extent);
}

// Changes state that outlasts the call: depth test and lighting stay off, while depth writes and
// polygon offset for fills are on afterwards, whatever they were before. Only the matrices and the
// matrix mode are saved and put back.
void VyvRenderingContext::DrawBackGroundColor(const std::array<vector4, 4>& colors)
{
    GLint matrixMode = GL_MODELVIEW;
    std::array<GLdouble, 16> projection{}, modelView{};
    glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
    glGetDoublev(GL_PROJECTION_MATRIX, projection.data());
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView.data());
    // With both matrices at identity, positions are clip coordinates, so the square from -1 to 1
    // fills the viewport whatever its size.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    DisableDepthTest();
    DisableLighting();
    glDepthMask(GL_FALSE);
    glDisable(GL_POLYGON_OFFSET_FILL);

    // Corners (-1, -1), (1, -1), (1, 1), (-1, 1): bottom left, bottom right,
    // top right, top left take colours 2, 3, 1, 0.
    struct Record {
        float x, y;
        float rgba[4];
    };
    const auto record = [](float x, float y, const vector4& c) { return Record{x, y, {c.x, c.y, c.z, c.w}}; };
    const std::array<Record, 4> records = {record(-1.0f, -1.0f, colors[2]), record(1.0f, -1.0f, colors[3]),
                                           record(1.0f, 1.0f, colors[1]), record(-1.0f, 1.0f, colors[0])};
    VyvVboHeader header = PositionHeader(GL_FLOAT, 2);
    // Appended after the position because the colour follows it in Record: the position takes
    // bytes 0 to 7, the colour bytes 8 to 23.
    header.entries.push_back({GL_COLOR_ARRAY, GL_FLOAT, 4});
    header.count = records.size();
    // The header describes tightly packed records, so padding in Record would shift each one after
    // the first.
    static_assert(sizeof(Record) == 6 * sizeof(float));
    DrawClientVertices(m_vboManager.get(), GL_QUADS, header, records.data());

    glDepthMask(GL_TRUE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(projection.data());
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(modelView.data());
    glMatrixMode(static_cast<GLenum>(matrixMode));
}

// --- 3-D immediate drawing ------------------------------------------------------

// Immediate positions are measured from their own origin as well, so that a
// line, point or plane far from the model origin is drawn where it lies.
namespace {

// Must be given all points of one draw, since they share a single origin and TransformScope.
template <std::size_t N>
ON_3dPoint OriginOf(const std::array<ON_3dPoint, N>& points)
{
    DrawingOrigin origin;
    for (const ON_3dPoint& p : points)
        origin.Add(p);
    return origin.Get();
}

void Vertex(const ON_3dPoint& p, const ON_3dPoint& origin)
{
    // The difference is taken in double precision before GL sees it. With an origin at x =
    // 10000000, a point at 10000000.25 is sent as 0.25; sent whole and rounded to single precision
    // it would lose the fraction.
    glVertex3d(p.x - origin.x, p.y - origin.y, p.z - origin.z);
}

} // namespace

void VyvRenderingContext::DrawLine(const ON_3dPoint& from, const ON_3dPoint& to) const
{
    if (m_skipDrawing)
        return;
    const ON_3dPoint origin = OriginOf(std::array<ON_3dPoint, 2>{from, to});
    // Entered before glBegin and left after glEnd, because GL permits no matrix change in between.
    // The vertices must be measured from the same origin that is given here.
    const TransformScope atOrigin(*this, origin);
    glBegin(GL_LINES);
    Vertex(from, origin);
    Vertex(to, origin);
    glEnd();
}

void VyvRenderingContext::DrawPoint(const ON_3dPoint& point) const
{
    if (m_skipDrawing)
        return;
    const ON_3dPoint origin = OriginOf(std::array<ON_3dPoint, 1>{point});
    const TransformScope atOrigin(*this, origin);
    glBegin(GL_POINTS);
    // Narrowing to float comes after the subtraction, so the rounding applies to the small offset
    // and not to the full coordinate.
    glVertex3f(static_cast<float>(point.x - origin.x), static_cast<float>(point.y - origin.y),
               static_cast<float>(point.z - origin.z));
    glEnd();
}

void VyvRenderingContext::DrawPlane(const VyuLimitPlane& plane) const
{
    const double w = plane.Width() * 0.5;
    const double h = plane.Height() * 0.5;
    const ON_3dVector& normal = plane.zaxis;
    // Corners lie half the width and height to either side of the plane's own origin: a width of
    // 10 and a height of 4 give (-5, -2), (5, -2), (5, 2) and (-5, 2), in order around the
    // outline.
    const std::array<ON_3dPoint, 4> corners{plane.PointAt(-w, -h), plane.PointAt(w, -h), plane.PointAt(w, h),
                                            plane.PointAt(-w, h)};
    const ON_3dPoint origin = OriginOf(corners);
    const TransformScope atOrigin(*this, origin);
    glBegin(m_quadMode);
    // One normal set before the vertices holds for all four corners; GL keeps it until the next
    // change.
    glNormal3d(normal.x, normal.y, normal.z);
    for (const ON_3dPoint& corner : corners)
        Vertex(corner, origin);
    glEnd();
}

// --- Pixel reads -----------------------------------------------------------------

vector4 VyvRenderingContext::GetPixelColor(const CPoint& point) const
{
    std::vector<float> rgba;
    // A rectangle of one pixel is never empty, so ReadPixels returns four values and the indexing
    // below stays in range. The y is a GL row, counted from the bottom, unlike the y of the screen
    // drawing methods.
    ReadPixels(CRect(point.x, point.y, point.x + 1, point.y + 1), GL_RGBA, GL_FLOAT, 4, rgba);
    return vector4(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void VyvRenderingContext::GetPixelColors(const CRect& rect, std::vector<ON_Color>& out) const
{
    std::vector<unsigned char> bytes;
    ReadPixels(rect, GL_RGBA, GL_UNSIGNED_BYTE, 4, bytes);
    // Four bytes make one colour: a rectangle 2 wide and 3 high gives 24 bytes and 6 colours,
    // where column x of row y is entry 2 * y + x. An empty rectangle empties out.
    out.resize(bytes.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = ON_Color(bytes[4 * i], bytes[4 * i + 1], bytes[4 * i + 2], bytes[4 * i + 3]);
}

// Same order and size as the ON_Color overload, but read as floats, so a buffer with more than 8
// bits per channel keeps its precision unless PixelSource had to resolve it.
void VyvRenderingContext::GetPixelColors(const CRect& rect, std::vector<vector4>& out) const
{
    std::vector<float> floats;
    ReadPixels(rect, GL_RGBA, GL_FLOAT, 4, floats);
    out.resize(floats.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = vector4(floats[4 * i], floats[4 * i + 1], floats[4 * i + 2], floats[4 * i + 3]);
}

// Returns the depth buffer's value, not a distance from the eye; turning it into a position takes
// the projection and the viewport.
float VyvRenderingContext::GetPixelDepth(const CPoint& point) const
{
    std::vector<float> depth;
    ReadPixels(CRect(point.x, point.y, point.x + 1, point.y + 1), GL_DEPTH_COMPONENT, GL_FLOAT, 1, depth);
    return depth[0];
}

void VyvRenderingContext::GetPixelDepths(const CRect& rect, std::vector<float>& out) const
{
    // With one float per pixel the values need no regrouping, so the caller's vector is filled
    // directly.
    ReadPixels(rect, GL_DEPTH_COMPONENT, GL_FLOAT, 1, out);
}

} // namespace Vy
