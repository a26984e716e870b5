#include "app/voxel/ViewBoxCommand.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "app/frame/CTarnwickDoc.h"
#include "app/frame/Tarnwick_3DViewBase.h"
#include "app/frame/VoxelCommandUtil.h"
#include "core/base/StringUtil.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "core/view/VyvView.h"
#include "core/voxel/VoxelClip.h"
#include "platform/mfc/CButton.h"
#include "platform/win32/MessageBox.h"
#include "ui/UIResource.h"

namespace {

constexpr const wchar_t* kBoxOutsideVolume = L"clip box outside the volume";

Tarnwick_3DViewBase* ClipView(Vy::VyvView* view) { return dynamic_cast<Tarnwick_3DViewBase*>(view); }

std::vector<boost::intrusive_ptr<Vy::VymIVoxel>> VoxelShapes(Vy::VyvView* view)
{
    const boost::intrusive_ptr<Vy::VymModel> model = view ? view->GetModel() : nullptr;
    if (!model)
        return {};
    Vy::VyaElementCollectVisitor<Vy::VymIVoxel> shapes;
    model->Traverse(shapes);
    return shapes.GetElements();
}

} // namespace

void ViewBoxCommand::OnCommand()
{
    const auto shapes = VoxelShapes(m_pView);
    if (shapes.empty()) {
        // The polygon box is the box of what is shown: without one the
        // sliders would have no range.
        const boost::intrusive_ptr<Vy::VymModel> model = m_pView ? m_pView->GetModel() : nullptr;
        ON_BoundingBox shown;
        if (!model || !model->GetBoundingBox(shown, true, true)) {
            AfxMessageBox(ViewBoxCommandText::kNothingShown, MB_OK, 0);
            return;
        }
        ViewBoxPolygonDialog dialog(m_pView, nullptr);
        dialog.DoModelessWait();
        return;
    }
    const bool raster = shapes.front()->IsKindOf(Vy::VymRasterImage3D::GetThisClass());
    ViewBoxVoxelDialog dialog(m_pView, raster, nullptr);
    dialog.DoModelessWait();
}

ViewBoxPolygonDialog::ViewBoxPolygonDialog(Vy::VyvView* view, CWnd* parent) : ViewBoxBaseDialog(view, false, parent)
{
}

void ViewBoxPolygonDialog::OnInitRange()
{
    m_nSteps = {1000, 1000, 1000};
    ON_BoundingBox box;
    if (m_pView && m_pView->GetModel())
        m_pView->GetModel()->GetBoundingBox(box, true, true);
    const ON_3dVector diagonal = box.m_max - box.m_min + ON_3dVector(1e-6, 1e-6, 1e-6);
    for (int a = 0; a < 3; ++a) {
        // A thousandth of the size on each side, and a millionth of a unit for
        // a model that lies in a plane; far from the origin that can be below
        // the spacing of doubles there (1.5e-8 at 1e8), which left a flat
        // model's axis without a range, so the margin is at least 1e-12 of
        // the coordinate.
        const double far = 1e-12 * std::max(std::fabs(box.m_min[a]), std::fabs(box.m_max[a]));
        const double d = std::max(diagonal[a] * 0.001, far);
        box.m_min[a] -= d;
        box.m_max[a] += d;
    }
    m_range = {box.m_min.x, box.m_max.x, box.m_min.y, box.m_max.y, box.m_min.z, box.m_max.z};
    const Tarnwick_3DViewBase* view = ClipView(m_pView);
    if (view && view->GetClipPlanes().size() == 6) {
        const auto& planes = view->GetClipPlanes();
        m_value = {planes[0].origin.x, planes[1].origin.x, planes[2].origin.y,
                   planes[3].origin.y, planes[4].origin.z, planes[5].origin.z};
    } else {
        m_value = m_range;
    }
}

void ViewBoxPolygonDialog::OnUpdateClipPlane()
{
    Tarnwick_3DViewBase* view = ClipView(m_pView);
    if (!view)
        return;
    std::vector<ON_Plane> planes;
    for (int i = 0; i < 6; ++i) {
        const int axis = i / 2;
        const double sign = i % 2 == 0 ? 1.0 : -1.0;
        double normal[3] = {0, 0, 0};
        double origin[3] = {0, 0, 0};
        normal[axis] = sign;
        origin[axis] = m_value[static_cast<size_t>(i)] - sign * 1e-5;
        ON_Plane plane;
        plane.CreateFromNormal(ON_3dPoint(origin[0], origin[1], origin[2]),
                               ON_3dVector(normal[0], normal[1], normal[2]));
        planes.push_back(plane);
    }
    view->SetClipPlanes(planes);
}

void ViewBoxPolygonDialog::OnClearClipPlane()
{
    if (Tarnwick_3DViewBase* view = ClipView(m_pView))
        view->SetClipPlanes({});
}

ViewBoxVoxelDialog::ViewBoxVoxelDialog(Vy::VyvView* view, bool trimEnabled, CWnd* parent)
    : ViewBoxBaseDialog(view, trimEnabled, parent)
{
}

void ViewBoxVoxelDialog::OnInitRange()
{
    const auto shapes = VoxelShapes(m_pView);
    if (shapes.empty())
        return;
    const std::array<size_t, 3> n = shapes.front()->VoxelShape();
    for (size_t a = 0; a < 3; ++a)
        m_nSteps[a] = static_cast<int32_t>(n[a]);
    m_range = {0, m_nSteps[0], 0, m_nSteps[1], 0, m_nSteps[2]};
    int lo[3] = {-1, -1, -1}, hi[3] = {-1, -1, -1};
    if (const Tarnwick_3DViewBase* view = ClipView(m_pView))
        view->GetVoxelClipBox(lo, hi);
    if (lo[0] >= 0 && lo[1] >= 0 && lo[2] >= 0 && hi[0] >= 0 && hi[1] >= 0 && hi[2] >= 0)
        m_value = {lo[0], hi[0], lo[1], hi[1], lo[2], hi[2]};
    else
        m_value = m_range;
}

void ViewBoxVoxelDialog::OnUpdateClipPlane()
{
    Tarnwick_3DViewBase* view = ClipView(m_pView);
    if (!view)
        return;
    const int lo[3] = {m_value[0], m_value[2], m_value[4]};
    const int hi[3] = {m_value[1], m_value[3], m_value[5]};
    view->SetVoxelClipBox(lo, hi);
}

void ViewBoxVoxelDialog::OnClearClipPlane()
{
    Tarnwick_3DViewBase* view = ClipView(m_pView);
    if (!view)
        return;
    const int open[3] = {-1, -1, -1};
    view->SetVoxelClipBox(open, open);
}

BOOL ViewBoxVoxelDialog::OnCmdMsg(UINT nID, int nCode)
{
    if (nID == static_cast<UINT>(VyUI::IDC_VIEW_BOX_TRIM) && nCode == static_cast<int>(BN_CLICKED)) {
        OnTrimButton();
        return TRUE;
    }
    return ViewBoxBaseDialog::OnCmdMsg(nID, nCode);
}

void ViewBoxVoxelDialog::OnTrimButton()
{
    if (!m_bTrimEnabled)
        return;
    if (AfxMessageBox(Vy::LoadResourceString(VyUI::IDS_DATA_WILL_CHANGE).c_str(), MB_OKCANCEL) != IDOK) {
        OnCancel();
        return;
    }
    if (TrimToClipBox())
        OnCancel();
}

void ViewBoxVoxelDialog::OnTrimVoxel() { TrimToClipBox(); }

bool ViewBoxVoxelDialog::TrimToClipBox()
{
    const boost::intrusive_ptr<Vy::VymRasterImage3D> image = RequireFirstRasterImage(m_pView);
    if (!image)
        return true;
    // The box the dialog shows, not the one read back from the view: the
    // view keeps it in the voxels of the copy it draws, which is reduced for
    // a volume too large for the graphics card, and gives it back rounded
    // down to that copy's voxels.
    const int lo[3] = {m_value[0], m_value[2], m_value[4]};
    const int hi[3] = {m_value[1], m_value[3], m_value[5]};
    try {
        const std::array<size_t, 3> n = image->VoxelShape();
        for (size_t a = 0; a < 3; ++a)
            if (lo[a] < 0 || hi[a] < lo[a] || static_cast<size_t>(hi[a]) > n[a]) {
                AfxMessageBox(kBoxOutsideVolume, MB_OK, 0);
                return false;
            }
        Vy::ClipVoxel(image, lo, hi);
    } catch (const std::exception& error) {
        ReportHandlerFailure(error);
        return false;
    }
    // The document saves the cropped volume.
    MarkModelModified(m_pView->GetModel().get());
    return true;
}
