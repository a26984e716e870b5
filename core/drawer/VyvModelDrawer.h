// VyvModelDrawer: draws one model into the rendering context of one view,
// and draws it once more during a pick so that the view's pick operation can
// number what is drawn.
//
// Owned by a std::shared_ptr (a pass registers the drawer with the model as
// its listener, so a drawer lives as long as any model holds it). Calling
// order: construct, wrap in a shared pointer, Initialize(), any number of
// Draw calls (each with the context current, between its begin and end of
// drawing), Terminate(context) with the context current before the context
// goes; a terminated drawer draws no more. Terminate also takes the drawer
// off every model that still holds it: a closed view's drawer hears no more
// of its model, and the model lets it go at its next notice. Before
// Initialize the drawer has no status and no texture manager.
//
// The drawer owns its settings (a VyvModelDrawerStatus), the colour tables of
// voxel volumes and voxel segments, the voxel quantizer, the screening
// operator, the per-shape display caches (keyed by shape address, rebuilt
// when the shape's change counters move), a texture manager and the queue of
// deferred display objects (meshes are queued during the walk and drawn by
// key after it). A shape carries the drawer and draw id that drew it last:
// a shape reached twice while one body is drawn (an edge through both of its
// faces) is drawn once; the draw id advances once per body drawn.
//
// Errors: the segment colour encoding throws std::runtime_error ("invalid
// segment color encoding", "invalid segment display type", "invalid segment
// opacity type"); a display object without a function throws
// boost::bad_function_call; errors of a hook leave Draw after its end-of-pass
// clean-up (culling, queue, context and pick operation cleared). The voxel
// hooks live with the volume display (core/volumedisplay). User-interface
// thread only.
#pragma once

#include "core/model/VymIntrusivePtr.h"
#include "core/model/VymModelEventListener.h"
#include "core/drawer/VyvModelDrawerStatus.h"
#include "core/render/VyvVboHeader.h"
#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Xform.h"
#include "platform/win32/Guid.h"
#include "platform/win32/WinTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class ON_3dVector;
class ON_3fVector;

namespace Vy {

class VyaMeshPrimitive;
class VymAnnotation;
class VymEdge;
class VymFace;
class VymIVoxel;
class VymLineSet;
class VymMaterial;
class VymMesh;
class VymModelObject;
class VymObject;
class VymPointSet;
class VymPolyline;
class VymShadingShape;
class VymSurface;
class VymTexture;
class VymVertex;
class VoxelSamplerBase;
class VycPickFilter;
class VyvPickOperation;
class VyvRenderingContext;
class VyvSelectionInfo;
class VyvMeshSelectionEdgePortion;
class VyvMeshSelectionTrianglePortion;
class VyvMeshSelectionVertexPortion;
class VyvPointSetSelectionPortion;
class VyvSelectionPortion;
class VyvTextureManager;
class VyvVoxelRenderer;
class SliceDisplayCache;
namespace ModelDrawerCaches {
struct MeshDisplayCache;
struct PointSetDisplayCache;
} // namespace ModelDrawerCaches
template <class T>
struct PairSorted;
struct vector4;

class VyvModelDrawer : public VymModelEventListener, public std::enable_shared_from_this<VyvModelDrawer>
{
public:
    using ColorTable = std::array<ON_Color, 65536>;

    // ---- Nested interfaces ---------------------------------------------------

    // Cached GL data of one shape for this drawer. Valid while the shape's
    // change counter (and, with m_bCheckBody, its body's GUID and counter)
    // are those SetData saw. Copies share the holder's buffer.
    struct DisplayCache {
        std::uint64_t m_nShapeChangedCount = 0;
        bool m_bCheckBody = false;
        std::uint64_t m_nBodyChangedCount = 0;
        GUID m_BodyUuid{};
        VyvVboHolder m_Vbo;

        DisplayCache() = default;
        DisplayCache(const DisplayCache&) = default;
        DisplayCache& operator=(const DisplayCache&) = default;
        virtual ~DisplayCache() = default;
        virtual void SetData(const VymShape* shape);
        virtual bool IsValid(const VymShape* shape, const VyvModelDrawer* drawer) const;
        // Frees GL objects not held by buffer holders; the base has none.
        virtual void OnDestory(VyvRenderingContext* context);

    protected:
        virtual bool IsValid(const VymShape* shape) const;
    };

    // The common part of the mesh and point-set caches (defined with the
    // drawer's sources).
    struct NormalScreeningDisplayCache;

    // Makes caches; the caller owns the result. The base makes a plain cache.
    struct DisplayCacheCreator {
        virtual ~DisplayCacheCreator() = default;
        virtual DisplayCache* Create(const VymShape* shape);
    };

    // How many elements to draw while screening. Kinds: 0 mesh triangles,
    // 1 point-set points, 2 slicing layers of the voxel renderer. An answer
    // equal to total means no screening.
    class ScreeningOperator
    {
    public:
        virtual ~ScreeningOperator() = default;
        virtual unsigned GetScreeningCount(int kind, bool forSelection, unsigned total) const = 0;
        // Appends about count evenly spaced indexes of total elements (the
        // first always 0, non-decreasing, repeated when count > total);
        // perTriangle appends the three corner slots 3i, 3i+1, 3i+2 of each.
        void GetScreenedIndexes(bool perTriangle, unsigned total, unsigned count,
                                std::vector<unsigned>& indexes) const;
    };

    // Maps non-integer voxel values into the volume colour table (0..65535).
    // The base answers false and 0. Held only by shared pointer to const.
    class VoxelQuantizer
    {
    public:
        virtual bool IsSkipQuantizedVolume() const { return false; }
        virtual unsigned Quantize(const ON_3dVector&) const { return 0; }
        virtual unsigned Quantize(const ON_3fVector&) const { return 0; }
        virtual unsigned Quantize(double) const { return 0; }
        virtual unsigned Quantize(float) const { return 0; }
    };

    // A deferred drawing request: m_Function(m_pDrawer, m_pObject) is called
    // with the model-view matrix and transform in force when it was pushed.
    // The matrix is the context's own, in double precision
    // (VyvRenderingContext::CurrentModelViewMatrix): one read back from GL
    // would keep the camera's translation in single precision, and a part far
    // from the model origin would be drawn off its place or not at all.
    struct DisplayObject {
        std::optional<boost::intrusive_ptr<VymTexture>> m_Texture;
        std::optional<boost::intrusive_ptr<VymMaterial>> m_Material;
        double m_dOrder = 0.0;
        ON_Xform m_ModelViewMatrix;
        ON_Xform m_Xform;
        const VymShape* m_pObject = nullptr;
        VyvModelDrawer* m_pDrawer = nullptr;
        std::function<void(VyvModelDrawer*, const VymShape*)> m_Function;
    };

    // ---- Life cycle ------------------------------------------------------------

    VyvModelDrawer();
    virtual ~VyvModelDrawer();
    VyvModelDrawer(const VyvModelDrawer&) = delete;
    VyvModelDrawer& operator=(const VyvModelDrawer&) = delete;

    // Model events: a deleted object's cache is destroyed at the start of
    // the next pass; a deleted texture without a cache leaves the texture
    // manager at once.
    void OnCreateModelObject(VymModelObject* object) override;
    void OnDeleteModelObject(VymModelObject* object) override;
    void OnDeleteModelRemainModelObject(VymModelObject* object) override;

    // New texture manager and status (through the factory hooks), default
    // colour tables. No GL call.
    virtual void Initialize();
    // Frees every display cache and texture (the context must be current)
    // and leaves every model the drawer listens to.
    virtual void Terminate(VyvRenderingContext* context);

    // ---- Status ----------------------------------------------------------------

    virtual std::shared_ptr<const VyvModelDrawerStatus> GetStatus() const;
    virtual std::shared_ptr<VyvModelDrawerStatus> CloneStatus() const;
    // Stores a clone; always true.
    virtual bool SetStatus(std::shared_ptr<const VyvModelDrawerStatus> status);

    bool IsScreening() const { return m_pStatus->m_bScreening; }
    void SetScreening(bool on) { m_pStatus->m_bScreening = on; }
    bool IsShowVertex() const { return m_pStatus->m_bShowVertex; }
    void SetShowVertex(bool on) { m_pStatus->m_bShowVertex = on; }
    bool IsForceTransparentMode() const { return m_pStatus->m_bForceTransparentMode; }
    void SetForceTransparentMode(bool on) { m_pStatus->m_bForceTransparentMode = on; }
    bool IsShowFacetEdges() const { return m_pStatus->m_bShowFacetEdges; }
    void SetShowFacetEdges(bool on) { m_pStatus->m_bShowFacetEdges = on; }
    bool IsShowNormalVectors() const { return m_pStatus->m_bShowNormalVectors; }
    void SetShowNormalVectors(bool on) { m_pStatus->m_bShowNormalVectors = on; }
    double GetPointSetSize() const { return m_pStatus->m_dPointSetSize; }
    void SetPointSetSize(double size) { m_pStatus->m_dPointSetSize = size; }
    double GetPointSetNormalSize() const { return m_pStatus->m_dPointSetNormalSize; }
    void SetPointSetNormalSize(double size) { m_pStatus->m_dPointSetNormalSize = size; }
    bool IsDisableFacetLighting() const { return m_pStatus->m_bDisableFacetLighting; }
    void SetDisableFacetLighting(bool on) { m_pStatus->m_bDisableFacetLighting = on; }
    bool IsAutoLoadTexture() const { return m_pStatus->m_bAutoLoadTexture; }
    void SetAutoLoadTexture(bool on) { m_pStatus->m_bAutoLoadTexture = on; }
    bool IsEnabledTexture() const { return m_pStatus->m_bEnabledTexture; }
    void EnabledTexture(bool on) { m_pStatus->m_bEnabledTexture = on; }
    bool IsEnabledBackfaceCulling() const { return m_pStatus->m_bEnabledBackfaceCulling; }
    void EnabledBackfaceCulling(bool on) { m_pStatus->m_bEnabledBackfaceCulling = on; }
    bool IsDrawMeshByShapeColor() const { return m_pStatus->m_bDrawMeshByShapeColor; }
    void SetDrawMeshByShapeColor(bool on) { m_pStatus->m_bDrawMeshByShapeColor = on; }
    bool IsIgnoreAlphaForSliceVoxel() const { return m_pStatus->m_bIgnoreAlphaForSliceVoxel; }
    void SetIgnoreAlphaForSliceVoxel(bool on) { m_pStatus->m_bIgnoreAlphaForSliceVoxel = on; }
    bool IsDrawSelectedSegmentBorderOnly() const { return m_pStatus->m_bDrawSelectedSegmentBorderOnly; }
    void SetDrawSelectedSegmentBorderOnly(bool on) { m_pStatus->m_bDrawSelectedSegmentBorderOnly = on; }
    double GetRenderMeshDistTol() const { return m_pStatus->m_dRenderMeshDistTol; }
    void SetRenderMeshDistTol(double tolerance) { m_pStatus->m_dRenderMeshDistTol = tolerance; }
    double GetVoxelSegmentBorderWidth() const { return m_pStatus->m_dVoxelSegmentBorderWidth; }
    void SetVoxelSegmentBorderWidth(double width) { m_pStatus->m_dVoxelSegmentBorderWidth = width; }
    const ON_Color& GetVoxelSegmentBorderColor() const { return m_pStatus->m_VoxelSegmentBorderColor; }
    void SetVoxelSegmentBorderColor(const ON_Color& color) { m_pStatus->m_VoxelSegmentBorderColor = color; }
    Slice::Type GetDrawSliceType() const { return m_pStatus->m_eDrawSliceType; }
    void SetDrawSliceType(Slice::Type type) { m_pStatus->m_eDrawSliceType = type; }
    const std::pair<ON_Plane, Slice::Axis>& GetDrawSliceRasterImage3DPlane() const
    {
        return m_pStatus->m_DrawSliceRasterImage3DPlane;
    }
    void SetDrawSliceRasterImage3DPlane(const ON_Plane& plane, Slice::Axis axis)
    {
        m_pStatus->m_DrawSliceRasterImage3DPlane = {plane, axis};
    }
    bool IsShowBoundingBox() const { return m_pStatus->m_bShowBoundingBox; }
    void SetShowBoundingBox(bool on) { m_pStatus->m_bShowBoundingBox = on; }
    bool IsShowOctreeLines() const { return m_pStatus->m_bShowOctreeLines; }
    void SetShowOctreeLines(bool on) { m_pStatus->m_bShowOctreeLines = on; }

    // Settings held by the drawer; each setter advances one status counter.
    const ColorTable& GetVolumeColorTable() const { return *m_VolumeColorTable; }
    void SetVolumeColorTable(const ColorTable& table);
    const ColorTable& GetSegmentColorTable() const { return *m_SegmentColorTable; }
    void SetSegmentColorTable(const ColorTable& table);
    std::shared_ptr<const VoxelQuantizer> GetVoxelQuantizer() const { return m_pVoxelQuantizer; }
    void SetVoxelQuantizer(std::shared_ptr<const VoxelQuantizer> quantizer);
    std::shared_ptr<const VoxelSamplerBase> GetSegmentSamplerForSlice() const { return m_pSegmentSamplerForSlice; }
    void SetSegmentSamplerForSlice(std::shared_ptr<const VoxelSamplerBase> sampler);
    std::shared_ptr<const ScreeningOperator> GetScreeningOperator() const { return m_pScreeningOperator; }
    void SetScreeningOperator(std::shared_ptr<const ScreeningOperator> screening);
    // Grey ramp: entry i has red, green, blue and alpha i / 256.
    void SetDefaultVolumeColorTable();
    // A palette repeating every 256 labels, each at full segment opacity.
    void SetDefaultSegmentColorTable();

    VyvRenderingContext* GetRC() const { return m_pRC; }
    VyvTextureManager* GetTextureManager() const { return m_pTextureManager.get(); }
    // Per-pass time budget for creating textures, in milliseconds.
    void LimitCreateTextureTime(unsigned long milliseconds);
    // The point size and the normal length in model units (pixels in a
    // perspective view or without a view); call during a pass.
    double GetPointSetWorldSize() const;
    double GetPointSetNormalWorldSize() const;

    static ON_Color GetOctreeLinesColor() { return ON_Color(255, 255, 255, 60); }
    static float GetOctreeLinesWidth() { return 1.0f; }

    // Segment table entries: red, green, blue of rgb's three low bytes and an
    // alpha code for display type 0 (volume colour), 1 (segment colour) or
    // 2 (hidden) with opacity type 0 (own alpha) or 1 (opacity percent).
    static ON_Color EncodeSegmentColor(DWORD rgb, BYTE displayType, BYTE opacityType, BYTE opacity);
    // The colour shown for a voxel of volume colour v in a segment of entry s.
    static ON_Color DecodeSegmentColor(const ON_Color& volumeColor, const ON_Color& segmentEntry);

    // ---- Drawing -------------------------------------------------------------

    virtual void DrawBackGroundColor(VyvRenderingContext* context, const std::array<vector4, 4>& colors);
    // One pass over the model (not null) with the context current;
    // pickOperation null for ordinary drawing.
    virtual void Draw(boost::intrusive_ptr<VymModel> model, VyvRenderingContext* context,
                      VyvPickOperation* pickOperation);
    // Draws one selected element over the picture in a colour (its whole
    // body with wholeBody), under a new draw id; an element whose shape
    // belongs to no model draws nothing. Depth test on with GL_LEQUAL with
    // depthTest, off without (left so).
    virtual void DrawSelectedElement(const VyvSelectionInfo& element, const ON_Color& color,
                                     VyvRenderingContext* context, bool wholeBody, bool depthTest);
    virtual void DestroyUnusedTextures();
    // The label of a picked element (body: the element stands for its body).
    virtual std::wstring CreateHighligtedElementText(const VyvSelectionInfo& element, bool body) const;
    // The selection portion of a picked shape from its element ids (empty:
    // the whole shape), by the shape's class: meshes and point sets go to the
    // two members below, voxel shapes to the volume display, other shapes get
    // the whole shape.
    virtual std::shared_ptr<VyvSelectionPortion> OnCreateShapeSelectionPortion(
        boost::intrusive_ptr<VymShape> shape, const std::vector<unsigned>& ids, const VycPickFilter* filter);
    // Picked corner ids 3t+k give vertices, edge ids 3t+k the edge from corner
    // k to corner k+1 of triangle t, triangle ids triangles, by the filter's
    // facet switches in that order (none: the whole mesh); sorted, unique.
    // An id past the mesh's triangles throws std::out_of_range.
    virtual std::shared_ptr<VyvSelectionPortion> OnCreateMeshSelectionPortion(boost::intrusive_ptr<VymMesh> mesh,
                                                                              const std::vector<unsigned>& ids,
                                                                              const VycPickFilter* filter);
    // The picked points with the filter's point switch, else the whole set.
    virtual std::shared_ptr<VyvSelectionPortion> OnCreatePointSetSelectionPortion(
        boost::intrusive_ptr<VymPointSet> pointSet, const std::vector<unsigned>& ids, const VycPickFilter* filter);
    virtual void DestroyAllDisplayCaches();
    virtual void DestroyAllTextures();
    // The volume renderer of a voxel shape drawn as a volume; empty when the
    // shape has no valid voxel display cache. The modifiable form first
    // advances the volume colour counter, so that the next drawing uploads
    // the colours and redraws, and destroys a cache that is no longer valid.
    std::shared_ptr<const VyvVoxelRenderer> GetVoxelRenderer(boost::intrusive_ptr<const VymIVoxel> shape) const;
    std::shared_ptr<VyvVoxelRenderer> GetModifiableVoxelRenderer(boost::intrusive_ptr<const VymIVoxel> shape);
    virtual bool IsValidDisplayCache(const VymShape* shape, const DisplayCache& cache) const;

    void PushDisplayObject(const DisplayObject& object);

protected:
    virtual std::shared_ptr<VyvModelDrawerStatus> OnCreateStatus() const;
    virtual VyvTextureManager* OnCreateTextureManager();
    virtual void OnPreDraw(boost::intrusive_ptr<VymModel> model);
    virtual void OnPostDraw(boost::intrusive_ptr<VymModel> model);
    virtual void OnDrawModel(boost::intrusive_ptr<VymModel> model);
    virtual void OnDrawInstance(boost::intrusive_ptr<VymInstance> instance);
    virtual void OnDrawAssembly(boost::intrusive_ptr<VymAssembly> assembly);
    virtual void OnDrawBody(boost::intrusive_ptr<VymBody> body);
    virtual void OnDrawShape(boost::intrusive_ptr<VymShape> shape);
    virtual void OnDrawMesh(boost::intrusive_ptr<VymMesh> mesh);
    virtual void OnDrawFace(boost::intrusive_ptr<VymFace> face);
    virtual void OnDrawSurface(boost::intrusive_ptr<VymSurface> surface);
    virtual void OnDrawEdge(boost::intrusive_ptr<VymEdge> edge);
    virtual void OnDrawVertex(boost::intrusive_ptr<VymVertex> vertex);
    virtual void OnDrawPolyline(boost::intrusive_ptr<VymPolyline> polyline);
    virtual void OnDrawLineSet(boost::intrusive_ptr<VymLineSet> lineSet);
    virtual void OnDrawPointSet(boost::intrusive_ptr<VymPointSet> pointSet);
    // The steps of OnDrawPointSet.
    struct PointSetPass;
    void DrawSelectedPointSetPortion(const PointSetPass& pass, ModelDrawerCaches::PointSetDisplayCache* cache);
    void PickPointSetPoints(const PointSetPass& pass, ModelDrawerCaches::PointSetDisplayCache* cache);
    void DrawPointSetAndNormals(const VymPointSet& pointSet, const PointSetPass& pass,
                                ModelDrawerCaches::PointSetDisplayCache* cache);
    // Voxel hooks of the volume display: a voxel shape is volume-rendered
    // (slice type 2) or drawn as one slice, then framed by its box edges.
    virtual void OnDrawVolume(boost::intrusive_ptr<VymIVoxel> volume);
    virtual void OnDrawVolumeAsVoxel(boost::intrusive_ptr<VymIVoxel> volume);
    virtual void OnDrawVolumeAsSlice(boost::intrusive_ptr<VymIVoxel> volume);
    virtual void OnDrawVoxelFrame(const ON_3dPoint& origin, const std::array<ON_3dVector, 3>& axes);
    virtual void OnDrawOctreeLines(boost::intrusive_ptr<const VymIVoxel> volume);
    // The steps of OnDrawVolumeAsSlice.
    SliceDisplayCache* ProvideSliceDisplayCache(const boost::intrusive_ptr<VymIVoxel>& volume,
                                                const VoxelSamplerBase* sampler);
    void PickSlice(const boost::intrusive_ptr<VymIVoxel>& volume, SliceDisplayCache* cache,
                   const VoxelSamplerBase* sampler);
    void DrawSelectedSlicePortion(SliceDisplayCache* cache);
    void DrawSliceWithBorders(const boost::intrusive_ptr<VymIVoxel>& volume, SliceDisplayCache* cache);
    // The picked cells (or, with the filter's segment switch, segments) of a
    // voxel slice; null when the filter asks for neither or the shape has no
    // slice cache.
    virtual std::shared_ptr<VyvSelectionPortion> OnCreateRasterImage3DSelectionPortion(
        boost::intrusive_ptr<VymIVoxel> volume, const std::vector<unsigned>& ids, const VycPickFilter* filter);
    virtual void OnDrawAnnotation(boost::intrusive_ptr<VymAnnotation> annotation);
    // One triangle primitive with the shading attributes of the shape;
    // nothing unless the cache is a mesh cache.
    virtual void OnDrawMeshPrimitiveWithShadingAttr(VymShadingShape* shape, const VyaMeshPrimitive* primitive,
                                                    DisplayCache* cache);
    // The steps of OnDrawMeshPrimitiveWithShadingAttr.
    struct MeshPass;
    void DrawSelectedMeshPortion(VymShadingShape* shape, const MeshPass& pass);
    void PickMeshElements(const MeshPass& pass);
    void DrawShadedMesh(VymShadingShape* shape, const MeshPass& pass);
    // Binds the shape's texture and sets its material; true when a texture
    // is bound.
    virtual bool OnBindTexture(VymShadingShape* shape);
    virtual void OnBeginShader(boost::intrusive_ptr<VymShadingShape> shape, bool textured);
    virtual void OnEndShader(boost::intrusive_ptr<VymShadingShape> shape, bool textured);
    virtual void OnDrawDisplayObjects();
    virtual void OnDrawMesh_impl(VymMesh* mesh);
    // A face drawn through its body's tessellation (the proxy mesh closest
    // to the render tolerance): true when that dealt with the face (drawn,
    // hidden with its proxy mesh, or left by the pick operation), false when
    // the face has no tessellation to draw.
    virtual bool TryToDrawPolygonFace(boost::intrusive_ptr<VymFace> face);
    // An edge drawn as the polyline of its tessellated points (from the
    // holder when it has a buffer, else filling it): false when no face of
    // the edge has them.
    virtual bool TryToDrawPolylineEdge(boost::intrusive_ptr<VymEdge> edge, VyvVboHolder& holder);

    // ---- Display caches ------------------------------------------------------
    using DisplayCacheMap = std::unordered_map<const VymObject*, std::shared_ptr<DisplayCache>>;

    // Stores a new cache made by the creator (a plain one for null) under
    // the shape, replacing any; the map owns it.
    DisplayCache* LinkDisplayCache(const VymShape* shape, DisplayCacheCreator* creator);
    // The shape's cache when valid; the non-const form destroys an invalid one.
    DisplayCache* FindLinkedDisplayCache(const VymShape* shape);
    const DisplayCache* FindLinkedDisplayCache(const VymShape* shape) const;
    void DestroyDisplayCache(DisplayCacheMap::iterator entry);
    void DestroyUnusedDisplayCaches();

    // A size in pixels as a length in model units (unchanged in a
    // perspective view or without a view); reads the pass's context.
    double ScreenSizeToWorld(double size) const;

    std::uint64_t GetDrawID() const { return m_nDrawID; }
    void IssueNewDrawID() { ++m_nDrawID; }
    bool IsDrawn(const VymShape* shape) const;
    bool IsDrawingSelectedElement() const { return m_pDrawingSelectedElement != nullptr; }
    // Stamps the shape with this drawer and the draw id; false when it
    // already was (the hook then draws nothing).
    bool StampShape(const VymShape* shape);

    // Front faces wind counter-clockwise, or clockwise while m_Xform mirrors
    // (a negative determinant): a body under a mirroring placement shows the
    // same faces as the body itself.
    void ApplyFrontFace() const;

    // The shape's valid cache, or a new plain one linked to it.
    DisplayCache* FindOrLinkPlainDisplayCache(const VymShape* shape);
    // Lighting and 2-D texturing off, and the colour of an unlit shape: the
    // selected-element colour while a selected element is drawn.
    void SetUnlitShapeColor(const ON_Color& color);
    // In a pick pass: PickShape for a triangle mesh of `triangles` triangles
    // with the sub-elements the filter asks for (corners, edges or
    // triangles, else the whole shape); its answer.
    bool PickFacets(boost::intrusive_ptr<VymShape> shape, std::size_t triangles);

    // Draws the screened subset of a mesh (kind 0) or point-set (kind 1)
    // cache; false when nothing is screened (the caller draws normally).
    bool DrawScreened(NormalScreeningDisplayCache& cache, int kind, unsigned total);

    // What of a selection portion to draw. list: the elements to draw, or to
    // fill `buffer` from when it holds nothing yet (null when the buffer is
    // filled); screenedList keeps a screened list alive while drawing;
    // buffer: the portion's buffer (or per-block buffers) to draw from or to
    // fill, null when the elements are drawn from the list.
    template <class T, class Buffer>
    struct PortionElements {
        const std::vector<T>* list = nullptr;
        std::shared_ptr<const std::vector<T>> screenedList;
        Buffer* buffer = nullptr;
    };
    using BlockPortionElements = PortionElements<unsigned, std::vector<VyvVboHolder>>;
    // The elements of a portion to draw (kind 0 mesh, 1 point set): all of
    // them, or every k-th while screening with an operator that reduces
    // them; large portions go through buffers kept on the portion, screened
    // ones always do. A new screening operator renews the screened buffers.
    void GetScreenedPortion(int kind, VyvMeshSelectionTrianglePortion& portion, BlockPortionElements& out) const;
    void GetScreenedPortion(int kind, VyvMeshSelectionVertexPortion& portion,
                            PortionElements<unsigned, VyvVboHolder>& out) const;
    void GetScreenedPortion(int kind, VyvMeshSelectionEdgePortion& portion,
                            PortionElements<PairSorted<unsigned>, VyvVboHolder>& out) const;
    void GetScreenedPortion(int kind, VyvPointSetSelectionPortion& portion, BlockPortionElements& out) const;
    // Draws a selected mesh edge (GL_LINES) or vertex (GL_POINTS) portion on
    // the primitive's vertices: from `buffer`, filled from the count indices
    // when empty, else from the indices. largest is the portion's largest
    // vertex index (std::out_of_range when the mesh has no such vertex).
    void DrawOnMeshVertices(const VyaMeshPrimitive& primitive, GLenum mode, const unsigned* indices,
                            std::size_t count, VyvVboHolder* buffer, unsigned largest, bool empty);

    VyvRenderingContext* m_pRC = nullptr;
    std::unique_ptr<VyvTextureManager> m_pTextureManager;
    DisplayCacheMap m_DisplayCaches;
    const VyvSelectionInfo* m_pDrawingSelectedElement = nullptr;
    std::array<float, 4> m_SelectedElementColor{};
    std::vector<const VymModelObject*> m_DeletedObjects;
    VyvPickOperation* m_pPickOperation = nullptr;
    ON_Xform m_Xform;
    std::uint64_t m_nDrawID = 1;
    std::map<double, std::vector<DisplayObject>> m_DisplayObjects;
    std::shared_ptr<VyvModelDrawerStatus> m_pStatus;
    // The tables are large (256 KiB each): held on the heap.
    std::unique_ptr<ColorTable> m_VolumeColorTable;
    std::unique_ptr<ColorTable> m_SegmentColorTable;
    std::shared_ptr<const VoxelQuantizer> m_pVoxelQuantizer;
    std::shared_ptr<const VoxelSamplerBase> m_pSegmentSamplerForSlice;
    std::shared_ptr<const ScreeningOperator> m_pScreeningOperator;

private:
    // How a model holds the drawer: when the model lets go of it (the drawer
    // left, or the model is destroyed), the model leaves m_ListenedModels.
    struct ModelRegistration;

    void OnDeleteObject(VymModelObject* object);
    // Registers the drawer with the model once.
    void ListenTo(VymModel& model);

    // The models that hold this drawer as their listener (keys only: a
    // model leaves the set before it is destroyed).
    std::unordered_set<VymModel*> m_ListenedModels;
    friend struct ModelDrawerAccess;
};

} // namespace Vy
