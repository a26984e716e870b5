// VyvPickOperation: finds which model elements a view draws inside a small
// rectangle, with the graphics card, while the model drawer draws the model
// once more.
//
// Two passes over the same drawing. The pick pass (BeginPick, draw, EndPick,
// repeated while EndPick answers false) lets the variant record which shapes,
// and which of their elements, fall inside the rectangle: the drawer calls
// PickShape before every drawable (true: draw it) and PushInstance /
// PopInstance around every visible instance with a transform. The retrieve
// pass (BeginRetrieve, the same drawing, EndRetrieve) turns the records into
// VyvSelectionInfo records, one per hit shape, with a portion that the drawer
// builds from the element ids (OnCreateShapeSelectionPortion).
//
// Variants: VyvPickOperationGLSelect (OpenGL selection mode, every version),
// VyvPickOperationColorFbo (front-most element through a float FBO, GL 3.0
// with GLSL 1.50) and VyvPickOperationAabbSsbo (everything in the rectangle,
// geometry shaders and a storage buffer, GL 4.3). Create chooses.
//
// The pick matrix and viewport come from the pick rectangle clipped to the
// client area. User-interface thread only. Errors: Create throws
// std::runtime_error "cannnot create pick operation" when no variant can be
// built; PickShape throws "invalid selection portion" for a partial hit
// without ids; the variants throw VyvGLException for GL errors.
#pragma once

#include "core/model/VymIntrusivePtr.h"
#include "platform/opennurbs/ON_Xform.h"
#include "platform/win32/AtlTypes.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CWnd;

namespace Vy {

class VycPickFilter;
class VyvModelDrawer;
class VyvSelectionInfo;
class VyvRenderingContext;

// What a pick needs of the window it picks in. The context and the
// projector are asked at every pick: the camera, the projection and the
// window's context may change between picks of one operation.
struct VyvPickTarget {
    // Gives the client rectangle and the device context.
    CWnd* window = nullptr;
    // The window's rendering context (null when it has none).
    std::function<VyvRenderingContext*()> context;
    // The camera and projection of a draw of the whole client area; false
    // when there is none.
    std::function<bool(ON_Xform& modelView, ON_Xform& projection, double& zNear, double& zFar)> projector;
};

class VyvPickOperation
{
public:
    // The kind of primitive of the drawable being drawn (values fixed).
    enum Primitive {
        PRIMITIVE_POINT = 0,
        PRIMITIVE_LINE = 1,
        PRIMITIVE_TRIANGLE = 2,
        PRIMITIVE_NONE = 3,
        // Four vertices per element (tiles, rectangles, planes): drawn in
        // GetQuadMode().
        PRIMITIVE_QUAD = 4,
    };

    virtual ~VyvPickOperation();

    // A ready operation for the target: the selection-buffer variant when
    // forced; else the colour-buffer one for onlyFront and the storage-buffer
    // one otherwise, each falling back to the selection buffer when the GL
    // version or a shader build fails.
    static std::shared_ptr<VyvPickOperation> Create(VyvPickTarget target, bool onlyFront, bool forceGLSelect);

    void BeginPick(const CRect& rect, const VycPickFilter* filter);
    // Called before a drawable is drawn, in both passes; a null shape
    // continues the previous shape with the next batch. True: draw it.
    bool PickShape(boost::intrusive_ptr<VymShape> shape, Primitive primitive, unsigned elementCount,
                   VyvModelDrawer* drawer, unsigned primitiveIdOffset);
    // True when the pick data is complete; false asks for another pass.
    bool EndPick();
    // Ends a pick pass that failed: leaves selection mode and the pick
    // programs, puts the matrices back and ends the drawing BeginPick began.
    // Never throws.
    void AbortPick() noexcept;
    void BeginRetrieve();
    // Hands the records out (out's old contents are discarded).
    void EndRetrieve(std::vector<VyvSelectionInfo>& out);
    // Push appends to the instance path; Pop removes its last entry.
    void PushInstance(boost::intrusive_ptr<VymInstance> instance);
    void PopInstance(boost::intrusive_ptr<VymInstance> instance);
    const VycPickFilter* GetFilter() const { return m_pFilter; }
    bool IsPicking() const { return m_nPass == 0; }
    // How the drawable PickShape just let through draws its quads: GL_QUADS,
    // or GL_LINES_ADJACENCY (four vertices per primitive as well) when the
    // variant tests quads in a geometry shader, which cannot take GL_QUADS.
    unsigned GetQuadMode() const { return m_nQuadMode; }
    const std::vector<boost::intrusive_ptr<VymInstance>>& GetInstancePath() const { return m_instancePath; }
    // Whether the clipped pick rectangle is empty (nothing is prepared then,
    // and PickShape answers false).
    bool IsPickRectEmpty() const { return m_rcClipped.IsRectEmpty(); }

    virtual bool IsOnlyFront() const = 0;
    // Code that enables or disables user clip planes during a pick pass
    // calls this right after (the storage-buffer variant follows them).
    virtual void SyncClipSetting() = 0;

protected:
    friend class VyvModelDrawer;

    VyvPickOperation();
    VyvPickOperation(const VyvPickOperation&);
    VyvPickOperation& operator=(const VyvPickOperation&);

    // True for the selection-buffer variant, whose drawing names
    // sub-elements one by one.
    virtual bool IsGLSelect() const = 0;
    virtual void OnInitializeShader() = 0;
    virtual void OnInitializeBuffer() = 0;
    // False asks for another pick pass.
    virtual bool OnRetrieveFromBuffer() = 0;
    // The answer of PickShape in the pick pass.
    virtual bool OnChangePrimitive() = 0;

    // The pick rectangle clipped to the client area, in GL window
    // coordinates (y up).
    CRect GetOriginalPickRect() const;
    // The pixel under the cursor (the pick rectangle's centre) as an index
    // into a read-back of the clipped rectangle (bottom row first, left to
    // right); none when that pixel lies outside the window.
    std::optional<std::size_t> CentrePixelIndex() const;
    // Whether a repeated pass may be narrowed to the cursor's pixel: this
    // operation set the pick projection up itself.
    bool CanNarrowToCentrePixel() const { return m_bOwnPickMatrix && m_rcClipped.Width() * m_rcClipped.Height() > 1; }
    // The target's rendering context; null without one.
    VyvRenderingContext* GetTargetContext() const { return m_target.context ? m_target.context() : nullptr; }

    VyvPickTarget m_target;
    CRect m_rcPick;
    CRect m_rcClipped;
    const VycPickFilter* m_pFilter = nullptr;
    int m_nPass = 0;
    unsigned m_nShapeNumber = 0;
    Primitive m_ePrimitive = PRIMITIVE_NONE;
    int m_nPrimitiveIdOffset = 0;
    unsigned m_nElementCount = 0;
    std::vector<boost::intrusive_ptr<VymInstance>> m_instancePath;
    std::vector<int> m_hits;
    std::vector<std::vector<unsigned>> m_idLists;
    std::size_t m_idListCursor = 0;
    std::vector<VyvSelectionInfo> m_results;
    ON_Xform m_xfModelView;
    ON_Xform m_xfProjection;
    CRect m_rcViewport;
    // Set by a variant that asks for a repeated pass over the pixel under
    // the cursor only (the next BeginPick narrows the rectangle to it).
    bool m_bCentrePixelPass = false;
    bool m_bDrawingBegun = false;
    unsigned m_nQuadMode = 0x0007; // GL_QUADS

private:
    // Sets the projection that maps m_rcClipped onto the device square.
    void SetupPickMatrix(const CRect& client);

    bool m_bOwnPickMatrix = false;
};

} // namespace Vy
