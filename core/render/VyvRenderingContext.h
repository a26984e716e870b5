// VyvRenderingContext: one OpenGL rendering context and the client-side state
// the rendering layer keeps about it.
//
// Two modes, fixed at construction. Bitmap mode draws into the bitmap
// selected into a memory device context: the picture is copied into the
// bitmap's memory when a frame ends (EndDraw), and glReadPixels reads it
// during the frame (the off-screen voxeliser). Window mode draws on a view's
// window, at the size of its client area, multisampled when samples were
// asked for. Frame buffer 0 is that bitmap or window while the context is
// current.
//
// Life cycle: constructed (no GL context) -> Initialize (made, not current;
// the first BeginDraw initialises lazily) -> current on the calling thread
// between BeginDraw and EndDraw -> Terminate (or destruction) deletes the GL
// context. The VBO manager is made by Initialize and shared by contexts that
// share resources. GL state that the context caches (depth test, lighting,
// blending, colour material, 2-D texturing, alpha test, bound 2-D texture,
// depth range, front material) is changed only through the context; code
// that changes it behind the context's back calls SyncCachedGLStatus.
//
// Threads: a context is used by one thread at a time; all members except the
// constructor, the destructor, the accessors and the coordinate conversions
// need it current on the calling thread (between BeginDraw and EndDraw).
// The process-wide "entry points loaded" flag is set once, safely.
//
// Pixel formats: Initialize sets one on the DC through the virtual
// OnSetPixelFormat (the extended choice: WGL_ARB_pixel_format attributes for
// the mode, the sample request halved until a format is found, else the
// legacy descriptor), falling back to OnSetPixelFormat_legacy; derived
// classes may replace either. The entry point of the extended choice is
// looked up once per process by a probe on a throw-away window.
//
// Errors: a GL context that cannot be made raises std::runtime_error from
// Initialize (and so from the first BeginDraw), as does a DC on which the
// legacy choice finds or sets no format ("Failed to find acceptable pixel
// format. Error = N", "Failed to set acceptable pixel format. Error = N");
// a context that cannot be made current makes Initialize and BeginDraw
// return false. GL errors found after
// GL work are VyvGLException (callers check with CheckError); frame buffer
// objects that cannot be completed raise std::runtime_error "cannot create
// FBO" / "cannot create MSAA FBO". State members do not throw.
#pragma once

#include "core/render/GLTypes.h"
#include "platform/win32/AtlTypes.h"
#include "platform/opennurbs/ON_Plane.h"
#include "platform/opennurbs/ON_Point.h"
#include "platform/opennurbs/ON_Xform.h"

#include <boost/optional/optional_fwd.hpp>

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CDC;
class CImage;
class GLContext;
struct HDC__;
struct HPALETTE__;
class ON_BoundingBox;
class ON_Color;
class ON_Curve;
class ON_Line;
class ON_3fPoint;
class ON_3fVector;
class ON_Material;
class ON_Surface;
namespace boost {
template <typename T, std::size_t NumDims, typename Allocator>
class multi_array;
}

namespace Vy {

class VyaMeshPrimitive;
class VyuLimitPlane;
class VyvFontManager;
class VyvVboManager;
struct VyvVboHolder;
struct vector3;
struct vector4;

class VyvRenderingContext {
public:
    // The GL state the context mirrors (material entries: the value both
    // faces hold, NaN while they may differ).
    struct CachedGLStatus {
        bool depthTest = false;
        bool lighting = false;
        bool blending = false;
        bool colorMaterial = false;
        bool texture2D = false;
        bool alphaTest = false;
        std::array<double, 2> depthRange{0.0, 1.0};
        std::vector<std::pair<GLenum, GLint>> texture2DParameters; // re-read on every sync
        std::array<float, 4> ambient{};
        std::array<float, 4> diffuse{};
        float shininess = 0.0f;
        std::array<float, 4> emission{};
        std::array<float, 4> specular{};
        GLuint boundTexture2D = 0;
    };

    // A frame buffer object made by CreateFBO. Zero names were not made.
    struct FBO {
        char code = 0;          // effective format code (read as signed)
        bool usesTexture = false;
        int width = 0;
        int height = 0;
        GLuint colorBuffer = 0; // render buffer or texture at GL_COLOR_ATTACHMENT0
        GLuint depthBuffer = 0; // depth render buffer, or the depth texture (code 255)
        GLuint frameBuffer = 0; // render into this one
        GLuint resolveColorBuffer = 0; // multisampled objects: single-sample targets
        GLuint resolveDepthBuffer = 0;
        GLuint resolveFrameBuffer = 0;
    };

    // What the context asks of the view it draws for, read when needed (the
    // view's projection may change between frames). Both are empty for a
    // context that draws for no view (made from nullptr).
    struct ViewHooks {
        ViewHooks() = default;
        ViewHooks(std::nullptr_t) {}
        ViewHooks(std::function<bool()> perspective, std::function<void()> redraw)
            : isPerspective(std::move(perspective)), requestRedraw(std::move(redraw))
        {
        }
        std::function<bool()> isPerspective; // the view projects in perspective
        std::function<void()> requestRedraw; // the view should draw another frame
    };

    // Stores the arguments; makes no GL call.
    VyvRenderingContext(bool bitmapMode, int samples, ViewHooks view = {});
    // Deletes the GL context if Terminate has not (never throws).
    virtual ~VyvRenderingContext();
    VyvRenderingContext(const VyvRenderingContext&) = delete;
    VyvRenderingContext& operator=(const VyvRenderingContext&) = delete;

    // --- Creation and frames -------------------------------------------------
    // Makes the GL context for the DC's surface (a memory DC with a 24- or
    // 32-bit bitmap in bitmap mode, a window DC in window mode): sets a pixel
    // format on the DC, makes the context, sets pack and unpack alignment to
    // 1, loads the entry points once per process, leaves no context current
    // and makes a new VBO manager. False when both pixel-format operations
    // return false or the context cannot be made current or released;
    // std::runtime_error when the context cannot be made or the legacy
    // pixel-format choice fails (a DC that does not fit the mode).
    bool Initialize(CDC* dc);
    // Initialises when needed, makes the context current on the DC. With
    // keepState true nothing else is touched; otherwise the frame-start state
    // is applied, colour and depth are cleared, queued textures are deleted
    // and the VBO manager starts a frame. False when initialisation or making
    // current fails. An exception after the context became current leaves no
    // context current.
    bool BeginDraw(CDC* dc, bool keepState);
    // Ends the VBO manager's frame, glFinish (a bitmap-mode context copies its
    // picture into the DC's bitmap), swaps when asked and leaves no context
    // current; returns whether that last step succeeded. An exception from the
    // VBO manager also leaves no context current.
    bool EndDraw(CDC* dc, bool swapBuffers);
    // Deletes the GL context; always true.
    bool Terminate(CDC* dc);
    // Shares display lists and objects with master and takes its VBO manager.
    // Call right after Initialize of both, before this context made any GL
    // object; on failure this context keeps its own context and manager.
    void ShareResource(VyvRenderingContext* master);

    bool IsInitialized() const { return m_initialized; }
    bool IsBitMapMode() const { return m_bitmapMode; }
    GLContext* GetHRC() const { return m_hrc; }
    // Whether the context draws for a view (it has the view's hooks).
    bool HasView() const { return static_cast<bool>(m_view.isPerspective); }
    // The view's projection kind; false without a view.
    bool IsViewPerspective() const { return HasView() && m_view.isPerspective(); }
    // Asks the view for another frame; nothing without a view.
    void RequestViewRedraw() const
    {
        if (m_view.requestRedraw)
            m_view.requestRedraw();
    }
    VyvVboManager* GetVboMan() const { return m_vboManager.get(); }

    // True when the calling thread has any current GL context.
    static bool IsDrawing();
    // True once the GL entry points are loaded.
    static bool CanUseGLEW();
    // GL 2.1 or later on the current context.
    static bool IsAvailableGLVersion();
    // Whether the current context lists the extension as a whole word; false
    // for a null or empty name or one with a blank.
    static bool IsExtensionSupported(const char* name);
    // True when glGetError reports no error (and so clears one).
    bool CheckError();
    // The frame-start state; always true.
    bool InitGLStatus();

    // --- Cached GL switches --------------------------------------------------
    void EnableDepthTest() const;
    void DisableDepthTest() const;
    void EnableLighting() const;
    void DisableLighting() const;
    void EnableBlending() const;
    void DisableBlending() const;
    void EnableColorMaterial() const;
    void DisableColorMaterial() const;
    void EnableTexture2D() const;
    void DisableTexture2D() const;
    void EnableAlphaTest() const;
    void DisableAlphaTest() const;
    bool IsEnabledDepthTest() const { return m_status.depthTest; }
    bool IsEnabledLighting() const { return m_status.lighting; }
    void BindTexture2D(GLuint name) const;
    void SetDepthRange(double zNear, double zFar) const;
    // Re-reads the cache from GL (the flag has no further effect).
    void SyncCachedGLStatus(bool force = true);

    // --- Uncached state ------------------------------------------------------
    void SetLineWidth(float width) const;
    void SetPointSize(float size) const;
    void SetTexParameter2D(GLenum name, GLint value) const;
    void SetTextureEnvMode(GLenum mode) const;
    // Red, green, blue and the colour's alpha byte as it is.
    void SetColor(const ON_Color& color) const;
    void SetColor(const vector4& rgba) const;
    void SetColor(const float rgba[4]) const;
    void SetDefaultPolygonOffset(const std::array<float, 2>& offset) { m_defaultPolygonOffset = offset; }
    const std::array<float, 2>& GetDefaultPolygonOffset() const { return m_defaultPolygonOffset; }
    void EnableMipmap(bool enable) { m_mipmap = enable; }
    bool IsEnabledMipmap() const { return m_mipmap; }
    // Two-pass drawing: with the test on, each colour-based SetupMaterial sets
    // skip drawing for opaque materials when the mode is true and for
    // translucent ones when it is false.
    void EnableTransparencyTest(bool enable) { m_transparencyTest = enable; }
    void SetTransparencyTestMode(bool mode) { m_transparencyTestMode = mode; }
    bool IsSkipDrawing() const { return m_skipDrawing; }

    // --- Matrices and coordinates -------------------------------------------
    // Loads the viewport (already in GL window coordinates), the model-view
    // matrix and the projection (times the pick matrix of pickRect when
    // given); leaves GL_PROJECTION the matrix mode. Always true.
    bool SetupMatrix(const ON_Xform& modelView, const ON_Xform& projection, const CRect& viewport,
                     const CRect* pickRect);
    void SetModelViewMatrix(const ON_Xform& modelView);
    const ON_Xform& GetModelViewMatrix() const { return m_modelView; }
    // The model-view matrix GL draws with: the context's own, in double
    // precision, while GL still holds it (matrices loaded behind the
    // context's back are read back from GL, in GL's single precision).
    ON_Xform CurrentModelViewMatrix() const;
    // While it lives GL draws under the current model-view matrix times
    // `local`, the product formed in double precision, and the context's
    // matrix is that product; afterwards both are as they were, and so is
    // the matrix mode. Drawing data measured from an origin of its own
    // (DrawingOrigin.h) is drawn under the translation to that origin; the
    // model origin changes nothing and costs no GL call.
    class TransformScope {
    public:
        TransformScope(const VyvRenderingContext& context, const ON_Xform& local);
        TransformScope(const VyvRenderingContext& context, const ON_3dPoint& origin);
        ~TransformScope();
        TransformScope(const TransformScope&) = delete;
        TransformScope& operator=(const TransformScope&) = delete;

    private:
        void Apply(const ON_Xform& local);

        const VyvRenderingContext& m_context;
        bool m_active = false;
        int m_matrixMode = 0;
        std::array<double, 16> m_glMatrix{};
        ON_Xform m_modelView;
    };
    const ON_Xform& GetProjectionMatrix() const { return m_projection; }
    const CRect& GetViewport() const { return m_viewport; }
    // World to window pixels (y downwards, depth in device units).
    void GetGLMatrix(ON_Xform& out) const;
    // The conversions read only the stored matrices; each resizes its output
    // to the input's length.
    void CalcWorldToScreen(const std::vector<ON_3dPoint>& in, std::vector<CPoint>& out) const;
    void CalcWorldToScreen(const std::vector<ON_3dPoint>& in, std::vector<ON_2dPoint>& out) const;
    void CalcScreenToWorld(const std::vector<CPoint>& in, std::vector<ON_3dPoint>& out) const;
    void CalcScreenToWorld(const std::vector<CPoint>& in, std::vector<ON_Line>& out) const;
    void CalcScreenToWorld(const std::vector<ON_2dPoint>& in, std::vector<ON_Line>& out) const;
    void CalcWorldToViewVolume(const std::vector<ON_3dPoint>& in, std::vector<ON_3dPoint>& out) const;
    void CalcViewVolumeToWorld(const std::vector<ON_3dPoint>& in, std::vector<ON_3dPoint>& out) const;
    void CalcWorldToClippingCoordinate(const std::vector<ON_3dPoint>& in, std::vector<ON_4dPoint>& out) const;

    // --- Lights (GL_LIGHT0 + slot; false when no slot is free or held) -------
    // Light 0, shining along the default direction in eye space.
    virtual bool SetupDefaultLight();
    bool EraseDefaultLight();
    bool EraseLight(std::size_t number);
    bool SetupDirectionalLight(std::size_t number, const ON_3dVector& direction, const ON_Color& diffuse,
                               const ON_Color& ambient, const ON_Color& specular, bool enable);
    bool SetupDirectionalLight(std::size_t number, const vector3& direction);
    bool SetupLight(std::size_t number, float ambientScale, const vector4& color, float diffuseScale, bool enable);
    bool SetupPointLight(std::size_t number, const vector3& attenuation, const vector3& position, float unused);
    bool SetupSpotLight(std::size_t number, const vector3& attenuation, float angle, float cutoff,
                        const vector3& direction, const vector3& position, float unused);
    void SetDefaultLightDirInScreen(const ON_3dVector& direction) { m_defaultLightDir = direction; }
    const ON_3dVector& GetDefaultLightDirInScreen() const { return m_defaultLightDir; }

    // --- Materials (face: GL_FRONT, GL_BACK or GL_FRONT_AND_BACK) -------------
    virtual void SetupDefaultMaterial();
    void SetupMaterial(const ON_Material* material, GLenum face);
    void SetupMaterial(double shininess, double transparency, const ON_Color& ambient, const ON_Color& diffuse,
                       const ON_Color& emission, const ON_Color& specular, GLenum face);
    void SetupMaterial(float ambientRatio, float shininess, const vector4& diffuse, const vector4& emission,
                       const vector4& specular, GLenum face);
    // One property each, sent only when it differs from the cache.
    void SetMaterialAmbient(const float rgba[4], GLenum face);
    void SetMaterialDiffuse(const float rgba[4], GLenum face);
    void SetMaterialEmission(const float rgba[4], GLenum face);
    void SetMaterialSpecular(const float rgba[4], GLenum face);
    void SetMaterialShininess(float shininess, GLenum face);

    // --- Screen-space drawing (window pixels: origin top left, y down) -------
    // Each maps window pixels with an orthographic projection over the
    // viewport (or the given rectangle) and draws nothing while skip drawing
    // is set, except DrawBackGroundColor. Depth test and lighting are off
    // while they draw; the depth test comes back on when it was on, lighting
    // stays off. The matrices are put back.
    // Lines between pixel pairs; line i in colour i while there are colours,
    // then in the last colour set. With rect, drawn in (and clipped to) it.
    void DrawScreenLines(const std::vector<std::pair<CPoint, CPoint>>& lines, const std::vector<vector4>& colors,
                         const CRect* rect) const;
    // One point per pixel in its colour; nothing unless the counts agree.
    void DrawScreenPoints(const std::vector<CPoint>& points, const std::vector<vector4>& colors) const;
    // An x of two diagonals half size / 2 long (1 for a negative size).
    void DrawScreenCrossPoint(const CPoint& center, int size) const;
    // The rectangle's outline (over the pick rectangle while picking).
    void DrawScreenRect(const CRect& rect) const;
    // Fills the rectangle (or the quadrilateral) over the scene.
    virtual void FillScreenRect(const CRect& rect, const vector4& rgba);
    void FillScreenRect(const ON_2dPoint corners[4], const vector4& rgba);
    // A textured quad: uv (first = corner 0, second = corner 2) default
    // (0, 0)-(1, 1), t0 at the rectangle's bottom; with clip, drawn in it.
    void DrawScreenTexture(const CRect& rect, const vector4& rgba, GLuint texture,
                           const std::pair<ON_2dPoint, ON_2dPoint>* uv, const CRect* clip);
    void DrawScreenTexture(const ON_2dPoint corners[4], const vector4& rgba, GLuint texture,
                           const std::pair<ON_2dPoint, ON_2dPoint>* uv, const CRect* clip);
    // Text in the screen font (one VyvFontManager per screen font height)
    // with its top-left corner at (x, y); lines break at '\n'. With
    // measureOnly nothing is drawn and only *extent (when given) is written.
    // While picking, the text's box is filled instead, so that it can be hit.
    virtual void DrawScreenText(const wchar_t* text, int x, int y, const float rgba[4], bool measureOnly,
                                CRect* extent);
    // Text wrapped into the rectangle; format bit 0 centres, bit 1
    // right-aligns (0: top-left); measureOnly and picking as above.
    virtual void DrawScreenTextInRect(const wchar_t* text, const CRect& rect, const float rgba[4], DWORD format,
                                      bool measureOnly, CRect* extent);
    // The background gradient, colours top left, top right, bottom left,
    // bottom right. Leaves depth test and lighting off.
    void DrawBackGroundColor(const std::array<vector4, 4>& colors);

    // The screen font's height in pixels (16 by default) and its managers.
    int GetScreenFontHeight() const { return m_screenFontHeight; }
    void SetScreenFontHeight(int height) { m_screenFontHeight = height; }
    // The manager of the current height, made on first use with the face
    // "MS UI Gothic" and one page (the context must be current).
    std::shared_ptr<VyvFontManager> GetFontMan();
    // Drops every font manager (the context must be current: each deletes
    // its glyph textures).
    void ResetFontMan();

    // --- 3-D immediate drawing ----------------------------------------------
    // One segment / one point in the current colour; nothing while skip
    // drawing is set.
    void DrawLine(const ON_3dPoint& from, const ON_3dPoint& to) const;
    void DrawPoint(const ON_3dPoint& point) const;
    // The limited plane's rectangle as one quad with the plane's normal
    // (drawn whatever skip drawing says).
    void DrawPlane(const VyuLimitPlane& plane) const;

    // The mode in which DrawPlane, DrawTile and FillScreenRect draw their
    // quads: GL_QUADS, or GL_LINES_ADJACENCY (four vertices per quad as well)
    // while a pick operation lets quads through to geometry shaders, which
    // cannot take GL_QUADS. The pick operation sets it.
    void SetQuadMode(unsigned mode) { m_quadMode = mode; }
    unsigned GetQuadMode() const { return m_quadMode; }

    // --- Pixel reads (GL window coordinates: rect's left and top are the
    // lower-left pixel; outputs row by row from the bottom) -------------------
    // An inverted rectangle (right < left or bottom < top) reads nothing.
    vector4 GetPixelColor(const CPoint& point) const;
    void GetPixelColors(const CRect& rect, std::vector<ON_Color>& out) const;
    void GetPixelColors(const CRect& rect, std::vector<vector4>& out) const;
    float GetPixelDepth(const CPoint& point) const;
    void GetPixelDepths(const CRect& rect, std::vector<float>& out) const;

    // --- Culling --------------------------------------------------------------
    enum CullState { CULL_VISIBLE = 0, CULL_OUTSIDE = 1 };
    // The view volume for the current GL matrices: its corners, its planes
    // (near, far, left, right, top, bottom, each facing inwards) and the
    // column-major matrices they were made for.
    struct CullInfo {
        std::array<ON_3dPoint, 8> corners{};
        std::array<ON_Plane, 6> planes{};
        std::array<double, 16> modelView{};
        std::array<double, 16> projection{};
    };
    // Whether the box meets the view volume of the current GL matrices.
    CullState CullObject(const ON_BoundingBox& box);
    // Where the box and the view volume's edges cross each other's faces, in
    // model (out1) and view-volume (out2) coordinates.
    void CalcRenderBorderPoints(const ON_BoundingBox& box, std::vector<ON_3dPoint>* out1,
                                std::vector<ON_3dPoint>* out2) const;
    const CullInfo& GetCullInfo() const { return m_cullInfo; }
    // Whether the mesh can be seen nowhere. With useQuery: no sample of it
    // passes (drawn without depth test, colour or depth writes; afterwards
    // colour writes and the depth test are on, the depth write mask as it
    // was). Without: no triangle (in perspective cut at the near plane) meets
    // the device cube of the stored matrices; needs the context's view for
    // the projection kind (std::logic_error without one).
    bool IsOcclusionCulled(const VyaMeshPrimitive& mesh, bool useQuery);

    // --- Curves -----------------------------------------------------------------
    // The curve as a line strip through its NURBS polyline refined to the
    // distance tolerance, drawn like DrawPolyline (so an empty vertex cache is
    // filled); a cache that holds a buffer is drawn as it is. False without a
    // curve or when the curve cannot be refined (nothing drawn); the NURBS
    // code's other exceptions and buffer failures pass through.
    bool DrawCurve(const ON_Curve* curve, double tolerance, boost::optional<VyvVboHolder&> vertexCache) const;
    // The surface as a net of count iso-curves in each direction, evenly over
    // the parameter domains, leaving out those on singular sides; each drawn
    // like DrawCurve. A non-empty cache vector is drawn as it is; an empty one
    // receives one buffer per drawn curve. False without a surface, for a
    // count below 2, or when no curve could be drawn.
    bool DrawIsoSurface(const ON_Surface* surface, double tolerance, int count,
                        boost::optional<std::vector<VyvVboHolder>&> caches) const;

    // --- Slice tiles -----------------------------------------------------------
    // The plane's rectangle divided into cells.cx x cells.cy cells (columns
    // along the plane's x axis, rows along its y axis); a cell is a CPoint
    // (column, row). A vertex cache that holds a buffer is drawn as it is, an
    // empty one is filled with the grid's vertices; an index cache likewise
    // with the indices; without caches everything comes from client memory.
    // Cells outside the grid are left out; a grid without cells draws
    // nothing. std::length_error for grids whose vertex numbers exceed 32
    // bits. The listed cells as quads (all cells without a list); nothing
    // while skip drawing is set.
    void DrawTile(const VyuLimitPlane& plane, const CSize& cells, boost::optional<const std::vector<CPoint>&> tiles,
                  boost::optional<VyvVboHolder&> vertexCache, boost::optional<VyvVboHolder&> indexCache) const;
    // The outline of the union of the listed cells as lines: an edge shared
    // by two listed cells vanishes, a cell listed twice cancels itself.
    void DrawTileBorder(const VyuLimitPlane& plane, const CSize& cells, const std::vector<CPoint>& tiles,
                        boost::optional<VyvVboHolder&> vertexCache, boost::optional<VyvVboHolder&> indexCache) const;

    // --- Primitive drawing ---------------------------------------------------
    // Geometry is converted into packed single-precision records (position,
    // then normal, colour bytes and texture coordinate when present) and
    // drawn through the VBO manager. Positions are measured from the origin
    // the records' header carries (DrawingOrigin.h) and drawn under the
    // translation to it (TransformScope), so that a part far from the model
    // origin keeps its shape; the immediate drawing below does the same. Caches are the caller's: an empty vertex
    // cache is filled with the converted records on the first draw (an empty
    // index cache with the element indices), and a cache that holds a buffer
    // is drawn without reading the geometry again; a cache filled under a
    // range holds only that range. Range: the half-open run [first, last) of
    // triangles, points or lines; none for all. Element lists (triangle or
    // point numbers) are ascending; under a range only their entries in the
    // range are drawn. No GL state is changed besides the client arrays and
    // buffer bindings; all four return at once while skip drawing is set.
    // Errors: std::runtime_error "invalid size" for an attribute list of
    // another length than its elements (under a range: shorter than the
    // range), with nothing drawn and the caches unchanged; std::out_of_range
    // for a range or an index outside its array; the VBO manager's errors
    // pass through.
    using ElementRange = boost::optional<std::pair<unsigned int, unsigned int>>;

    // Triangles (GL_TRIANGLES), three records per triangle: normals, colours
    // and texture coordinates are used when their arrays and index arrays
    // exist and cover the drawn triangles (per triangle or per corner).
    void DrawMesh(const VyaMeshPrimitive* mesh, boost::optional<const std::vector<unsigned int>&> triangles,
                  boost::optional<VyvVboHolder&> vertexCache, boost::optional<VyvVboHolder&> indexCache,
                  const ElementRange& range) const;
    // Points (GL_POINTS), one record per point with its normal and colour.
    void DrawPointSet(const std::vector<ON_3dPoint>& points, boost::optional<const std::vector<ON_3dVector>&> normals,
                      boost::optional<const std::vector<ON_Color>&> colors,
                      boost::optional<const std::vector<unsigned int>&> indices,
                      boost::optional<VyvVboHolder&> vertexCache, boost::optional<VyvVboHolder&> indexCache,
                      const ElementRange& range) const;
    void DrawPointSet(const std::vector<ON_3fPoint>& points, boost::optional<const std::vector<ON_3fVector>&> normals,
                      boost::optional<const std::vector<ON_Color>&> colors,
                      boost::optional<const std::vector<unsigned int>&> indices,
                      boost::optional<VyvVboHolder&> vertexCache, boost::optional<VyvVboHolder&> indexCache,
                      const ElementRange& range) const;
    // Separate segments (GL_LINES), one colour per line.
    void DrawLineSet(const std::vector<ON_Line>& lines, boost::optional<const std::vector<ON_Color>&> colors,
                     boost::optional<VyvVboHolder&> vertexCache, const ElementRange& range) const;
    // One connected line (GL_LINE_STRIP); fewer than two points draw nothing.
    void DrawPolyline(const std::vector<ON_3dPoint>& points, boost::optional<VyvVboHolder&> vertexCache) const;

    // --- Clip planes ---------------------------------------------------------
    // glClipPlane for a model-space equation under the current model-view
    // matrix, the eye-space equation formed in double precision: GL would
    // form it with its single-precision matrix, which moves a plane far from
    // the model origin.
    void SetClipPlane(GLenum plane, const double equation[4]) const;
    // Enables GL_CLIP_PLANE0 + count with the equation; returns that enum.
    int AddClipPlane(const double equation[4]);
    // Lowers the count; disables the plane only when planes are removed in
    // the reverse order of their addition.
    void RemoveClipPlane(int plane);
    int GetClipPlaneCount() const { return m_clipPlaneCount; }

    // --- Textures ------------------------------------------------------------
    // From an image (rows reversed: the image's top row becomes the last row
    // of the texture); 32-bit images keep alpha unless opaque.
    GLuint CreateTexture(const CImage& image, bool opaque);
    // From colours in storage order (width = first extent); RGBA unless opaque.
    GLuint CreateTexture(const boost::multi_array<ON_Color, 2, std::allocator<ON_Color>>& colors, bool opaque);
    // Deletes now; always true.
    bool DeleteTexture(GLuint name);
    // Deletes at the next BeginDraw that resets the state (for callers that
    // may not have the context current).
    void SetUnusedTexture(GLuint name) { m_unusedTextures.push_back(name); }

    // --- Frame buffer objects ------------------------------------------------
    // Code: 255 depth texture only, 254 RGBA32F, 253 R8, 252 R32F, 2 and more
    // multisampled RGBA (cut to the driver's maximum), anything else RGBA.
    // Leaves frame buffer 0 bound. Throws std::runtime_error "cannot create
    // FBO" or "cannot create MSAA FBO" when GL reports the object incomplete;
    // nothing made for it is left behind and out is zeroed.
    void CreateFBO(int width, int height, char code, bool useTexture, FBO& out);
    // Binds frame buffer 0 and deletes every non-zero name of the record.
    void DeleteFBO(const FBO& fbo);

protected:
    // The legacy descriptor: 24 colour and 24 depth bits, RGBA, main plane;
    // draw to window and double buffer, or draw to bitmap with GDI support.
    // The extended choice of a pixel format for the DC (see above); false
    // when it finds or sets none.
    virtual bool OnSetPixelFormat(HDC__* hdc, bool bitmapMode, int samples);
    // ChoosePixelFormat with the legacy descriptor (in window mode a format
    // without double buffer is asked again with 16 depth bits); throws
    // std::runtime_error when no format is found or it cannot be set.
    virtual bool OnSetPixelFormat_legacy(HDC__* hdc, bool bitmapMode);
    // A palette for a DC whose pixel format needs one; null when it does not
    // (no format here needs one). Throws std::logic_error for a format that
    // would, since palettes are not supported.
    static HPALETTE__* SetupGLPalette(HDC__* hdc);

    void GetCurrentGLStatus(CachedGLStatus& out) const;
    void SetMaterial_impl(GLenum property, std::array<float, 4>& cached, const float rgba[4], GLenum face);
    GLuint CreateTextureImple(GLenum internalFormat, GLenum format, std::size_t width, std::size_t height,
                              const void* pixels);

private:
    // Recomputes the view volume when the GL matrices differ from info's.
    void UpdateCullInfo(CullInfo* info);
    int FindLightNo(std::size_t number) const;
    int CreateLightNo(std::size_t number);
    int LightSlot(std::size_t number);
    void SetupMaterialCommon(const float ambient[4], float shininess, const float diffuse[4],
                             const float emission[4], const float specular[4], GLenum face);
    void SetCapability(bool CachedGLStatus::*flag, GLenum capability, bool enable) const;
    void DeleteQueuedTextures();
    void ForgetTexture(GLuint name) const;

    bool m_bitmapMode;
    ViewHooks m_view;
    bool m_initialized = false;
    GLContext* m_hrc = nullptr; // owned: deleted by Terminate or the destructor
    int m_samples;
    ON_3dVector m_defaultLightDir;
    std::array<int, 8> m_lightNo;
    bool m_transparencyTest = false;
    bool m_transparencyTestMode = false;
    bool m_skipDrawing = false;
    bool m_mipmap = false;
    mutable CachedGLStatus m_status;
    std::optional<CRect> m_pickRect;
    unsigned m_quadMode = 0x0007; // GL_QUADS
    mutable ON_Xform m_modelView; // a TransformScope changes it for its duration
    ON_Xform m_projection;
    CRect m_viewport;
    std::array<float, 2> m_defaultPolygonOffset{1.0f, 1.0f};
    std::vector<GLuint> m_unusedTextures;
    std::shared_ptr<VyvVboManager> m_vboManager;
    int m_clipPlaneCount = 0;
    std::map<int, std::shared_ptr<VyvFontManager>> m_fontManagers; // by screen font height
    int m_screenFontHeight = 16;
    CullInfo m_cullInfo;
};

// Smallest power of two not below n (1 for n <= 1). Throws std::runtime_error
// "n is too large in CalcMinPow2()" above 2^30 - 1.
int CalcMinPow2(int n);

} // namespace Vy
