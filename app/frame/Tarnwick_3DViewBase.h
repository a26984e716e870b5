// Tarnwick_3DViewBase: the program's 3-D view, under every view of the
// program (FacetViewBase, CTarnwickView, Tarnwick_BREPView).
//
// Over the core view it adds:
// - the command table of the program's menu and toolbar identifiers
//   (ViewCommandTable): a command handler builds the command with this view,
//   runs DoCommand and destroys it; an update handler builds the same command
//   and runs DoUpdateCommand;
// - view commands of its own: fit (32784), facet edges (32870), point-set
//   normals (32972), the facet and mesh pick toggles (33151, 33152);
// - the user clip state: a list of clip planes applied around every model
//   draw (and every pick), or a clip box on the first voxel volume; setting
//   either clears the other;
// - zoom by a vertical drag (10^(-dy/height)) and by the wheel (2^(delta/600);
//   with Alt held the wheel changes the point-set point size instead, and the
//   point-set normal length with it), the corner axis triad, a polygon offset
//   of (0, 1) for the rendering context, and the palettes refreshed when the
//   view becomes active.
//
// User-interface thread only. The clip operations do not redraw.
#pragma once

#include "core/view/VyvView.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/opennurbs/ON_Plane.h"

#include <span>
#include <vector>

class CCmdUI;

class Tarnwick_3DViewBase : public Vy::VyvView
{
    DECLARE_DYNCREATE(Tarnwick_3DViewBase)

public:
    Tarnwick_3DViewBase();
    ~Tarnwick_3DViewBase() override;

    // ---- Clip state ----------------------------------------------------------
    const std::vector<ON_Plane>& GetClipPlanes() const { return m_clipPlanes; }
    // Removes any voxel clip box, then takes the planes (in order).
    void SetClipPlanes(const std::vector<ON_Plane>& planes);
    // Empties the plane list, then clips the first voxel volume of the model
    // to the voxel index box (-1: open on that side), scaled to the data size
    // of the volume's renderer in the model drawer (which may hold a reduced
    // copy). Without a volume or a renderer for it only the planes are
    // emptied.
    void SetVoxelClipBox(const int lo[3], const int hi[3]);
    // The voxel clip box of the first volume in voxel indices (-1: open);
    // all -1 without a volume or without a voxel renderer.
    void GetVoxelClipBox(int lo[3], int hi[3]) const;

    // ---- Pick mode -----------------------------------------------------------
    // Whether the current tool is a pick tool with a filter whose triangle
    // switch equals facet.
    bool IsPickMode(bool facet) const;
    // Removes that pick tool, or installs a new one in that mode.
    void TogglePickMode(bool facet);

    // ---- Handlers of the view's own commands ---------------------------------
    void OnFit();
    void OnShowFacetEdges();
    void OnUpdateShowFacetEdges(CCmdUI* item);
    void OnShowNormalVectors();
    void OnUpdateShowNormalVectors(CCmdUI* item);
    void OnFacetPick();
    void OnUpdateFacetPick(CCmdUI* item);
    void OnMeshPick();
    void OnUpdateMeshPick(CCmdUI* item);

    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;

    // The view's own menu identifiers and their handlers (fit, facet edges,
    // point normals, the two pick modes); the command tables follow them.
    static std::span<const CommandMapEntry<Tarnwick_3DViewBase>> CommandTable();

protected:
    BOOL OnCommandMap(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

    bool OnZoomByMouseMove(const CPoint& from, const CPoint& to) override;
    bool OnZoomByMouseWheel(short delta) override;
    bool OnDrawAxis(Vy::VyvRenderingContext* context) const override;
    void OnPreDrawModel(Vy::VyvRenderingContext* context, Vy::VyvPickOperation* pick) const override;
    void OnPostDrawModel(Vy::VyvRenderingContext* context, Vy::VyvPickOperation* pick) const override;
    Vy::VyvRenderingContext* OnCreateRenderingContext(bool bitmapMode, int samples) override;
    // The document model and the symbol model are both drawn by the
    // program's drawer (plane symbols, segment labels, screening).
    Vy::VyvModelDrawer* OnCreateModelDrawer() override;
    Vy::VyvModelDrawer* OnCreateSymbolModelDrawer() override;

private:
    std::vector<ON_Plane> m_clipPlanes;
    // The GL clip planes of the draw under way (empty between draws).
    mutable std::vector<int> m_activeClipHandles;
};

// Voxel clip bounds between voxel indices and the renderer's data size (which
// may be a reduced copy): a negative bound stays; otherwise
// bound * to / from in unsigned 64-bit arithmetic, truncated. A zero count or
// size on either side leaves the bound open (-1) instead of dividing by zero.
int ScaleVoxelClipBound(int bound, size_t from, size_t to);
