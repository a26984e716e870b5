/*
 * Base of the 3-D views: it routes commands, holds the clip state, switches the pick tool, and
 * turns mouse movement into zoom. A command goes to the view's own table first, then to the shared
 * view table, then to the library view. Clipping is either a list of planes, put on the rendering
 * context before the model is drawn and taken off after it, or a voxel box handed to the volume's
 * renderer; setting one resets the other. Display switches and the pick mode are read back from
 * the drawer and the current tool, so the view keeps no copy of them.
 */
#include "app/frame/Tarnwick_3DViewBase.h"
#include "app/frame/SymbolModelDrawer.h"

#include "app/frame/CMainFrame.h"
#include "app/frame/CTarnwickApp.h"
#include "app/frame/LaunchPickToolCommand.h"
#include "app/frame/ViewCommandTable.h"
#include "core/drawer/VycPickFilter.h"
#include "core/framework/VycPickTool.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/drawer/VyvPickOperation.h"
#include "core/volumedisplay/VyvVoxelRenderer.h"
#include "platform/mfc/CCmdUI.h"

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

using Vy::VyvView;

IMPLEMENT_DYNCREATE(Tarnwick_3DViewBase, VyvView)

namespace {

constexpr UINT ID_VIEW_FIT = 32784;
constexpr UINT ID_VIEW_FACET_EDGES = 32870;
constexpr UINT ID_VIEW_POINT_NORMALS = 32972;
constexpr UINT ID_FACET_PICK = 33151;
constexpr UINT ID_MESH_PICK = 33152;

// Fit has no update handler because it is a plain action; the other entries are toggles whose
// update handlers set the check mark.
const CommandMapEntry<Tarnwick_3DViewBase> kOwnCommands[] = {
    {ID_VIEW_FIT, &Tarnwick_3DViewBase::OnFit, nullptr},
    {ID_VIEW_FACET_EDGES, &Tarnwick_3DViewBase::OnShowFacetEdges, &Tarnwick_3DViewBase::OnUpdateShowFacetEdges},
    {ID_VIEW_POINT_NORMALS, &Tarnwick_3DViewBase::OnShowNormalVectors,
     &Tarnwick_3DViewBase::OnUpdateShowNormalVectors},
    {ID_FACET_PICK, &Tarnwick_3DViewBase::OnFacetPick, &Tarnwick_3DViewBase::OnUpdateFacetPick},
    {ID_MESH_PICK, &Tarnwick_3DViewBase::OnMeshPick, &Tarnwick_3DViewBase::OnUpdateMeshPick},
};

// Collects every volume of the model and returns the first one met in traversal order, or null
// when there is no model or no volume.
boost::intrusive_ptr<Vy::VymRasterImage3D> FirstVolume(const boost::intrusive_ptr<Vy::VymModel>& model)
{
    if (!model)
        return nullptr;
    Vy::VyaElementCollectVisitor<Vy::VymRasterImage3D> volumes;
    model->Traverse(volumes);
    return volumes.GetElements().empty() ? nullptr : volumes.GetElements().front();
}

} // namespace

// Converts a voxel bound between two grid sizes along one axis, rounding down: 101 of 512 voxels
// becomes 50 of 256, and converting that back gives 100, so a round trip can lose a little.
int ScaleVoxelClipBound(int bound, size_t from, size_t to)
{
    // A negative bound means an open side and has to survive scaling unchanged.
    if (bound < 0)
        return bound;
    // An empty axis has nothing to clip, and a zero `from` would divide by zero below.
    if (from == 0 || to == 0)
        return -1;
    // The product is formed in 64 bits, since a bound times a voxel count can exceed the int range
    // before the division.
    const uint64_t scaled = static_cast<uint64_t>(bound) * static_cast<uint64_t>(to) / static_cast<uint64_t>(from);
    return scaled > static_cast<uint64_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                            : static_cast<int>(scaled);
}

std::span<const CommandMapEntry<Tarnwick_3DViewBase>> Tarnwick_3DViewBase::CommandTable() { return kOwnCommands; }

Tarnwick_3DViewBase::Tarnwick_3DViewBase()
{
    // Without an application object the sample count stays as the library view set it.
    if (const CTarnwickApp* app = GetTarnwickApp())
        SetSamples(app->m_appSetting.m_nFSAASamplingCount);
}

Tarnwick_3DViewBase::~Tarnwick_3DViewBase() = default;

BOOL Tarnwick_3DViewBase::OnCommandMap(UINT nID, int nCode, void* pExtra, void* pHandlerInfo)
{
    // The first table that takes the command ends the search, so an entry in the view's own table
    // wins over the same ID further along.
    if (DispatchCommandMap<Tarnwick_3DViewBase>(*this, CommandTable(), nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (DispatchViewCommand(GetViewCommandTable(), this, nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return Vy::VyvView::OnCommandMap(nID, nCode, pExtra, pHandlerInfo);
}

// ---- Clip state --------------------------------------------------------------

void Tarnwick_3DViewBase::SetClipPlanes(const std::vector<ON_Plane>& planes)
{
    // Opening the box first removes any voxel clipping. The planes must be stored after that call,
    // because SetVoxelClipBox empties m_clipPlanes.
    const int open[3] = {-1, -1, -1};
    SetVoxelClipBox(open, open);
    m_clipPlanes = planes;
}

namespace {

// A box's bounds from one voxel count to another, per axis.
void ScaleVoxelClipBox(const int lo[3], const int hi[3], const std::array<size_t, 3>& from,
                       const std::array<size_t, 3>& to, int scaledLo[3], int scaledHi[3])
{
    for (int i = 0; i < 3; ++i) {
        scaledLo[i] = ScaleVoxelClipBound(lo[i], from[i], to[i]);
        scaledHi[i] = ScaleVoxelClipBound(hi[i], from[i], to[i]);
    }
}

} // namespace

// Takes bounds in voxels of the model's first volume, with -1 for an open side. The clip planes
// are dropped even when there is no volume or renderer to receive the box.
void Tarnwick_3DViewBase::SetVoxelClipBox(const int lo[3], const int hi[3])
{
    m_clipPlanes.clear();
    const boost::intrusive_ptr<Vy::VymRasterImage3D> volume = FirstVolume(GetModel());
    Vy::VyvModelDrawer* drawer = volume ? GetModelDrawer() : nullptr;
    const std::shared_ptr<Vy::VyvVoxelRenderer> renderer =
        drawer ? drawer->GetModifiableVoxelRenderer(volume) : nullptr;
    if (!renderer)
        return;
    int first[3];
    int last[3];
    // The renderer's data can have another resolution than the volume, so the bounds are scaled to
    // its grid: with 512 voxels shown as 256, bound 100 becomes 50.
    ScaleVoxelClipBox(lo, hi, volume->VoxelShape(), renderer->GetVolumeDataSize(), first, last);
    renderer->SetBoxClippingData(first, last);
}

// The inverse of SetVoxelClipBox: reads the renderer's box and scales it back to volume voxels.
// The box is not stored in the view, so it can differ slightly from the one set, through rounding
// down.
void Tarnwick_3DViewBase::GetVoxelClipBox(int lo[3], int hi[3]) const
{
    // Preset to open, which is what the caller gets when there is no volume, drawer or renderer.
    for (int i = 0; i < 3; ++i)
        lo[i] = hi[i] = -1;
    const boost::intrusive_ptr<Vy::VymRasterImage3D> volume = FirstVolume(GetModel());
    const Vy::VyvModelDrawer* drawer = volume ? const_cast<Tarnwick_3DViewBase*>(this)->GetModelDrawer() : nullptr;
    const std::shared_ptr<const Vy::VyvVoxelRenderer> renderer = drawer ? drawer->GetVoxelRenderer(volume) : nullptr;
    if (!renderer)
        return;
    int first[3];
    int last[3];
    renderer->GetBoxClippingData(first, last);
    ScaleVoxelClipBox(first, last, renderer->GetVolumeDataSize(), volume->VoxelShape(), lo, hi);
}

// ---- Pick mode ----------------------------------------------------------------

bool Tarnwick_3DViewBase::IsPickMode(bool facet) const
{
    const auto tool = std::dynamic_pointer_cast<Vy::VycPickTool>(GetCurrentTool());
    if (!tool)
        return false;
    const auto filter = tool->GetPickFilter();
    return filter && filter->m_bFacetFace == facet;
}

// Choosing the active mode again ends the tool. Choosing the other mode goes straight to launching
// a pick tool, without clearing the current one first.
void Tarnwick_3DViewBase::TogglePickMode(bool facet)
{
    if (IsPickMode(facet)) {
        SetCurrentTool(nullptr);
        return;
    }
    LaunchPickToolCommand command(this);
    command.SetCallback(std::make_shared<PickFacetCallback>(facet));
    command.DoCommand();
}

// ---- The view's own commands ---------------------------------------------------

void Tarnwick_3DViewBase::OnFit() { Fit(true, 0.03, boost::none); }

// Flips the flag held by the drawer and repaints; without a drawer the command does nothing and
// the menu item shows unchecked.
void Tarnwick_3DViewBase::OnShowFacetEdges()
{
    if (Vy::VyvModelDrawer* drawer = GetModelDrawer()) {
        drawer->SetShowFacetEdges(!drawer->IsShowFacetEdges());
        Invalidate(TRUE);
    }
}

void Tarnwick_3DViewBase::OnUpdateShowFacetEdges(CCmdUI* item)
{
    const Vy::VyvModelDrawer* drawer = GetModelDrawer();
    item->SetCheck(drawer && drawer->IsShowFacetEdges() ? 1 : 0);
}

void Tarnwick_3DViewBase::OnShowNormalVectors()
{
    if (Vy::VyvModelDrawer* drawer = GetModelDrawer()) {
        drawer->SetShowNormalVectors(!drawer->IsShowNormalVectors());
        Invalidate(TRUE);
    }
}

void Tarnwick_3DViewBase::OnUpdateShowNormalVectors(CCmdUI* item)
{
    const Vy::VyvModelDrawer* drawer = GetModelDrawer();
    item->SetCheck(drawer && drawer->IsShowNormalVectors() ? 1 : 0);
}

void Tarnwick_3DViewBase::OnFacetPick() { TogglePickMode(true); }
void Tarnwick_3DViewBase::OnUpdateFacetPick(CCmdUI* item) { item->SetCheck(IsPickMode(true) ? 1 : 0); }
void Tarnwick_3DViewBase::OnMeshPick() { TogglePickMode(false); }
void Tarnwick_3DViewBase::OnUpdateMeshPick(CCmdUI* item) { item->SetCheck(IsPickMode(false) ? 1 : 0); }

// Palettes are invalidated only when this view becomes active, not when it loses activation.
void Tarnwick_3DViewBase::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    if (bActivate)
        InvalidatePalettes(false);
    Vy::VyvView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

// ---- Zoom and drawing -----------------------------------------------------------

bool Tarnwick_3DViewBase::OnZoomByMouseMove(const CPoint& from, const CPoint& to)
{
    CRect client;
    GetClientRect(&client);
    // An empty client area would make the division by its height meaningless.
    if (client.Width() == 0 || client.Height() == 0)
        return false;
    const float factor = std::pow(10.0f, -static_cast<float>(to.y - from.y) / static_cast<float>(client.Height()));
    return OnZoom(factor);
}

bool Tarnwick_3DViewBase::OnZoomByMouseWheel(short delta)
{
    // One standard wheel notch of 120 gives 2^0.2, about 1.15, so five notches double the size and
    // five the other way halve it.
    const float factor = std::pow(2.0f, static_cast<float>(delta) / 600.0f);
    // GetKeyState is negative while the key is down, so without Alt the wheel zooms; with Alt it
    // resizes points instead.
    if (GetKeyState(VK_MENU) >= 0)
        return OnZoom(factor);
    if (Vy::VyvModelDrawer* drawer = GetModelDrawer()) {
        const double size = drawer->GetPointSetSize() * factor;
        drawer->SetPointSetSize(size);
        // Normals are kept at five times the point size, so both grow together.
        drawer->SetPointSetNormalSize(size * 5.0);
    }
    Invalidate(TRUE);
    return true;
}

// Adds labelled corner axes to the library's own drawing, in parallel projection only.
bool Tarnwick_3DViewBase::OnDrawAxis(Vy::VyvRenderingContext* context) const
{
    Vy::VyvView::OnDrawAxis(context);
    if (IsPerspectiveMode() || !context)
        return true;
    // The world length shrinks as the view scale grows, so zooming does not stretch the axes.
    const double length = 0.06 / GetScale();
    // The corner axes show only directions: they are taken from the projected
    // points as doubles, since the origin of a model far away projects beyond
    // the int range, where whole pixels lose the directions.
    std::vector<ON_2dPoint> projected;
    context->CalcWorldToScreen({ON_3dPoint(0, 0, 0), ON_3dPoint(length, 0, 0), ON_3dPoint(0, length, 0),
                                ON_3dPoint(0, 0, length)},
                               projected);
    if (projected.size() != 4)
        return true;
    CRect client;
    GetClientRect(&client);
    const double height = client.Height();
    const double margin = 0.03 * height;
    // The axes' origin sits near the lower left: with a height of 800 the margin is 24 and the
    // corner is (40, 760).
    const ON_2dPoint corner(margin + 16.0, height - margin - 16.0);
    std::vector<CPoint> p;
    for (const ON_2dPoint& q : projected) {
        // Subtracting the projected origin leaves only each axis's offset, which is then placed at
        // the corner; index 0 therefore lands on the corner itself.
        const double x = std::round(corner.x + (q.x - projected[0].x));
        const double y = std::round(corner.y + (q.y - projected[0].y));
        // Written as a negated comparison so that NaN is rejected too; what passes fits the int
        // casts below.
        if (!(std::fabs(x) < 1e9 && std::fabs(y) < 1e9))
            return true;   // no direction to show (a degenerate projection)
        p.emplace_back(static_cast<int>(x), static_cast<int>(y));
    }
    const float label[4] = {1.0f, 1.0f, 1.0f, 0.5f};
    const wchar_t* names[3] = {L"X", L"Y", L"Z"};
    for (int i = 0; i < 3; ++i)
        context->DrawScreenText(names[i], p[i + 1].x, p[i + 1].y, label, false, nullptr);
    const Vy::vector4 line(1, 1, 1, 0.5f);
    context->DrawScreenLines({{p[0], p[1]}, {p[0], p[2]}, {p[0], p[3]}}, {line, line, line}, nullptr);
    context->SetPointSize(3.0f);
    context->DrawScreenPoints(p, {Vy::vector4(1, 1, 1, 1), Vy::vector4(1, 0, 0, 1), Vy::vector4(0, 1, 0, 1), Vy::vector4(0, 0, 1, 1)});
    return true;
}

// Must be paired with OnPostDrawModel on the same context: the handles gathered here are what that
// call removes.
void Tarnwick_3DViewBase::OnPreDrawModel(Vy::VyvRenderingContext* context, Vy::VyvPickOperation* pick) const
{
    if (!context)
        return;
    for (const ON_Plane& plane : m_clipPlanes) {
        const ON_PlaneEquation& e = plane.plane_equation;
        const double equation[4] = {e.x, e.y, e.z, e.d};
        m_activeClipHandles.push_back(context->AddClipPlane(equation));
    }
    // The pick operation is synchronised after the planes are added, and again after their
    // removal, so that it follows the context's clipping.
    if (pick)
        pick->SyncClipSetting();
}

void Tarnwick_3DViewBase::OnPostDrawModel(Vy::VyvRenderingContext* context, Vy::VyvPickOperation* pick) const
{
    if (!context)
        return;
    // Planes come off in the reverse of the order they were added, and the list is then emptied so
    // that the next pass does not remove stale handles.
    for (auto it = m_activeClipHandles.rbegin(); it != m_activeClipHandles.rend(); ++it)
        context->RemoveClipPlane(*it);
    m_activeClipHandles.clear();
    if (pick)
        pick->SyncClipSetting();
}

Vy::VyvRenderingContext* Tarnwick_3DViewBase::OnCreateRenderingContext(bool bitmapMode, int samples)
{
    Vy::VyvRenderingContext* context = Vy::VyvView::OnCreateRenderingContext(bitmapMode, samples);
    context->SetDefaultPolygonOffset({0.0f, 1.0f});
    return context;
}

Vy::VyvModelDrawer* Tarnwick_3DViewBase::OnCreateModelDrawer()
{
    return new Vy::SymbolModelDrawer();
}

// The symbol model gets the same drawer class as the document model, so plane symbols draw and
// pick alike in both.
Vy::VyvModelDrawer* Tarnwick_3DViewBase::OnCreateSymbolModelDrawer()
{
    return new Vy::SymbolModelDrawer();
}
