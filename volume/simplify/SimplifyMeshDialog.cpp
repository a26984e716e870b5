/*
 * Runs one dialog class in two forms, told apart by whether it was given recorded collapses, and
 * chains them in SimplifyMeshGUI. A handler for an edit, the trackbar or an up-down control reads
 * the controls with UpdateData(TRUE), converts its own value into the coupled ones and calls
 * UpdateControls, which turns the triangle count into a number of collapses, clamps it and
 * refreshes fields, preview and graph. OnInitDialog must set the step limit before InitRanges and
 * UpdateControls use it. The adjustment form also changes the view, and RestoreView undoes that on
 * whichever exit comes first. The meshes themselves are written only by the step 1 run or by OnOK
 * of the adjustment form.
 */
#include "volume/simplify/SimplifyMeshDialog.h"

#include "core/base/StringUtil.h"
#include "core/base/SystemUtil.h"
#include "core/geometry/ResourceHandleSwapper.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CSliderCtrl.h"
#include "platform/mfc/DataExchange.h"
#include "platform/win32/MessageBox.h"
#include "volume/simplify/CostColorScale.h"
#include "volume/simplify/SimplifyCostGraph.h"
#include "volume/simplify/SimplifyMesh.h"
#include "volume/simplify/SimplifyMeshWidget.h"
#include "volume/simplify/SimplifyStrings.h"

#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace VyDicom {

using VyUI::ModelessWaitDialog;
IMPLEMENT_DYNAMIC(SimplifyMeshDialog, ModelessWaitDialog)

namespace {

// Step 2 is offered below this many triangles.
constexpr uint64_t kStep2TriangleLimit = 1000000;
constexpr WPARAM kEnterKey = 13;

// The integer part of a value, saturated to int (0 for NaN).
int IntegerPart(double value)
{
    // NaN would pass through clamp unchanged, and converting it to int is undefined behaviour.
    if (std::isnan(value)) {
        return 0;
    }
    // Clamping comes before the cast because a double outside the range of int has no defined
    // conversion: -3.7 gives -3, 1e12 gives INT_MAX.
    return static_cast<int>(std::clamp(std::trunc(value), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

// Passes the caller's answer on (yes without a caller) and remembers it.
class WriteBackWatch : public SimplifyMeshCallback
{
public:
    explicit WriteBackWatch(const SimplifyMeshCallback* caller) : m_pCaller(caller) {}
    bool OnConfirm() const override
    {
        // Stays false until the reduction really asks, so Confirmed() tells a refused or never
        // requested write-back from an accepted one. The member is mutable because the interface
        // declares OnConfirm const.
        m_bConfirmed = !m_pCaller || m_pCaller->OnConfirm();
        return m_bConfirmed;
    }
    bool Confirmed() const { return m_bConfirmed; }

private:
    const SimplifyMeshCallback* m_pCaller;
    mutable bool m_bConfirmed = false;
};

// The controls shown only in one form.
constexpr int kModeOnly[] = {IDC_SIMPLIFY_MODE_GROUP, IDC_SIMPLIFY_STEP1, IDC_SIMPLIFY_STEP2, IDC_SIMPLIFY_STEP1_NOTE,
                             IDC_SIMPLIFY_STEP2_NOTE};
constexpr int kAdjustmentOnly[] = {IDC_SIMPLIFY_GRAPH, IDC_SIMPLIFY_DISTORTION_LABEL, IDC_SIMPLIFY_DISTORTION};
// What step 1 sets and step 2 leaves to the adjustment form.
constexpr int kAmountControls[] = {IDC_SIMPLIFY_SLIDER, IDC_SIMPLIFY_RATE, IDC_SIMPLIFY_SPIN_RATE,
                                   IDC_SIMPLIFY_FACES_AFTER, IDC_SIMPLIFY_SPIN_FACES};

} // namespace

// Leaves m_pInfos null, which is what makes IsAdjustmentForm() false. Only the address of the mesh
// list is kept, so the list must outlive the dialog. m_pView becomes null when the parent is not a
// VyvView, and later uses check for that.
SimplifyMeshDialog::SimplifyMeshDialog(const SimplifyMeshList& meshes, CWnd* parent)
    : ModelessWaitDialog(IDD_SIMPLIFY_MESH, parent), m_pMeshes(&meshes), m_pView(dynamic_cast<Vy::VyvView*>(parent))
{
    m_nMode = 0;
}

SimplifyMeshDialog::SimplifyMeshDialog(const SimplifyMeshList& meshes, const std::vector<SimplifyVertexInfo>& infos,
                                       const std::vector<std::pair<size_t, size_t>>& offsets, CWnd* parent,
                                       const SimplifyMeshCallback* callback)
    : ModelessWaitDialog(IDD_SIMPLIFY_MESH, parent), m_pMeshes(&meshes), m_pInfos(&infos), m_pOffsets(&offsets),
      m_pCallback(callback), m_pView(dynamic_cast<Vy::VyvView*>(parent))
{
    m_nMode = 1;
}

SimplifyMeshDialog::~SimplifyMeshDialog()
{
    // An exception leaving a destructor would end the program, so it is swallowed here. After a
    // normal exit RestoreView has already run and returns at once.
    try {
        RestoreView();
    } catch (...) {
    }
}

INT_PTR SimplifyMeshDialog::RunMode()
{
    Vy::ResourceHandleSwapper swapper(GetVyrenneDicomInstanceHandle());
    return DoModal();
}

int SimplifyMeshDialog::RunAdjustment()
{
    // A local object rather than a call after the wait, so that the view is also restored when
    // DoModelessWait throws. Its own catch is needed because the destructor may run while another
    // exception is unwinding the stack.
    struct Restorer {
        SimplifyMeshDialog& dialog;
        ~Restorer()
        {
            try {
                dialog.RestoreView();
            } catch (...) {
            }
        }
    } restorer{*this};
    // Must stay alive across the wait: the dialog template is looked up in the volume library's
    // module only while the handle is swapped.
    Vy::ResourceHandleSwapper swapper(GetVyrenneDicomInstanceHandle());
    return DoModelessWait();
}

void SimplifyMeshDialog::DoDataExchange(CDataExchange* pDX)
{
    ModelessWaitDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_SIMPLIFY_FACES_BEFORE, m_nFacesBefore);
    DDX_Text(pDX, IDC_SIMPLIFY_FACES_AFTER, m_nFacesAfter);
    DDX_Text(pDX, IDC_SIMPLIFY_RATE, m_dRate);
    DDX_Slider(pDX, IDC_SIMPLIFY_SLIDER, m_nSliderPos);
    DDX_Text(pDX, IDC_SIMPLIFY_DISTORTION, m_dDistortion);
    DDX_Control(pDX, IDC_SIMPLIFY_GRAPH, m_staticGraph);
    DDX_Control(pDX, IDC_SIMPLIFY_SPIN_RATE, m_spinRate);
    DDX_Control(pDX, IDC_SIMPLIFY_SPIN_FACES, m_spinFaces);
    DDX_Radio(pDX, IDC_SIMPLIFY_STEP1, m_nMode);
    // After writing, the texts are read back as the edits show them. CommitFocusedEdit compares
    // against these strings, so formatting differences between the number and its text do not
    // count as a user's change.
    if (!pDX->m_bSaveAndValidate) {
        GetDlgItemText(IDC_SIMPLIFY_RATE, m_strWrittenRate);
        GetDlgItemText(IDC_SIMPLIFY_FACES_AFTER, m_strWrittenFaces);
    }
}

void SimplifyMeshDialog::InitRanges()
{
    // In tenths of a percent: the share of the triangles the largest
    // reduction removes.
    int sliderMax = 0;
    // Without triangles the division has no meaning; without possible collapses the trackbar stays
    // fixed at 0. The range reaches one collapse past the limit and is rounded up: 300 triangles
    // and 148 steps give 149 * 2 / 300 * 1000 = 993.3, so 994. UpdateControls clamps whatever lies
    // beyond the last step.
    if (m_nFacesBefore > 0 && m_nMaxSteps > 0) {
        const double tenths = std::ceil((static_cast<double>(m_nMaxSteps) + 1.0) * 2.0 / m_nFacesBefore * 100.0 * 10.0);
        sliderMax = IntegerPart(tenths);
    }
    if (auto* slider = dynamic_cast<CSliderCtrl*>(GetDlgItem(IDC_SIMPLIFY_SLIDER))) {
        slider->SetRange(0, sliderMax, FALSE);
    }
    m_spinRate.SetBuddy(GetDlgItem(IDC_SIMPLIFY_RATE));
    m_spinRate.SetRange32(0, 1000);
    m_spinFaces.SetBuddy(GetDlgItem(IDC_SIMPLIFY_FACES_AFTER));
    // This position counts the collapses not made, so that stepping up means more triangles: 0 is
    // the strongest reduction, m_nMaxSteps the untouched mesh.
    m_spinFaces.SetRange32(0, static_cast<int>(std::min<uint32_t>(m_nMaxSteps, INT_MAX)));
}

BOOL SimplifyMeshDialog::OnInitDialog()
{
    ModelessWaitDialog::OnInitDialog();
    m_nSliderPos = IntegerPart(m_dRate * 10.0);
    const uint64_t triangles = CountTriangles(*m_pMeshes);
    // The dialog holds triangle counts as int, so a larger total is refused before the cast below.
    if (triangles > static_cast<uint64_t>(INT_MAX)) {
        throw std::length_error("mesh reduction: too many triangles for the dialog");
    }
    // Both counts start equal, so the first UpdateControls finds 0 collapses, the value m_nSteps
    // already has, and only writes the fields.
    m_nFacesBefore = m_nFacesAfter = static_cast<int>(triangles);

    if (!IsAdjustmentForm()) {
        for (const int id : kAdjustmentOnly) {
            if (CWnd* control = GetDlgItem(id)) {
                control->ShowWindow(SW_HIDE);
            }
        }
        if (triangles >= kStep2TriangleLimit) {
            if (CWnd* step2 = GetDlgItem(IDC_SIMPLIFY_STEP2)) {
                step2->EnableWindow(FALSE);
            }
        }
        // Every collapse removes two triangles; a closed surface keeps at
        // least four. Fewer than four triangles: nothing to reduce.
        m_nMaxSteps = triangles >= 4 ? static_cast<uint32_t>((triangles - 4) / 2) : 0;
        InitRanges();
        UpdateControls();
        return TRUE;
    }

    for (const int id : kModeOnly) {
        if (CWnd* control = GetDlgItem(id)) {
            control->ShowWindow(SW_HIDE);
        }
    }
    // Collapses are numbered from 0 and -1 marks a vertex that was never removed, so the highest
    // number plus one is the count of steps: orders -1, 0, 1, 2 give 3, and a list of only -1
    // gives 0.
    int32_t highest = -1;
    for (const SimplifyVertexInfo& info : *m_pInfos) {
        highest = std::max(highest, info.m_nOrder);
    }
    m_nMaxSteps = static_cast<uint32_t>(highest + 1);
    if (m_nMaxSteps == 0) {
        throw std::runtime_error("cannot simplify");
    }
    InitRanges();
    // The records are in vertex order; the graph and the distortion field need the costs in
    // collapse order, so each cost is put at the index of its collapse.
    m_arrayStepCost.assign(m_nMaxSteps, 0.0f);
    for (const SimplifyVertexInfo& info : *m_pInfos) {
        if (info.m_nOrder >= 0) {
            m_arrayStepCost[static_cast<size_t>(info.m_nOrder)] = info.m_fCost;
        }
    }
    // The meshes' instances are hidden while the preview stands for them;
    // only those shown now are hidden, and only they are shown again.
    for (const auto& mesh : *m_pMeshes) {
        Vy::VymBody* body = mesh ? mesh->GetBodyBelongTo() : nullptr;
        if (!body) {
            continue;
        }
        for (Vy::VymInstance* instance : body->GetParentInstances()) {
            if (instance && instance->IsVisible()) {
                instance->SetVisible(false);
                m_hiddenInstances.push_back(instance);
            }
        }
    }
    // Set before the graph and the preview are built, so that an exception from either still lets
    // RestoreView show the instances again.
    m_bViewChanged = true;
    // Has to precede the widget, whose construction dereferences the colour scale made here, and
    // to follow the filling of m_arrayStepCost.
    BuildCostGraph();
    // Read only until OK: a modifying access counts as a change of the mesh
    // (its drawing caches and defect marks go), which Cancel must not make.
    m_pWidget = std::make_shared<SimplifyMeshWidget>(CollectMeshPrimitives(*m_pMeshes, false),
                                                     static_cast<size_t>(m_nFacesBefore), *m_pInfos, *m_pOffsets,
                                                     *m_pColorScale);
    if (m_pView) {
        m_pView->AddWidget(m_pWidget);
    }
    UpdateControls();
    return TRUE;
}

// Brings all coupled values into agreement, taking m_nFacesAfter as the input. Callers therefore
// convert a changed rate or position into a triangle count first. Since a collapse removes two
// triangles, an odd difference is rounded down: 300 before and 101 wanted give 199 / 2 = 99
// collapses, and the count becomes 102.
void SimplifyMeshDialog::UpdateControls()
{
    const int oldSteps = m_nSteps;
    const int64_t wanted = (static_cast<int64_t>(m_nFacesBefore) - m_nFacesAfter) / 2;
    const bool clamped = wanted < 0 || static_cast<uint64_t>(wanted) >= m_nMaxSteps;
    m_nSteps = clamped ? static_cast<int>(std::min<uint32_t>(m_nMaxSteps, INT_MAX)) : static_cast<int>(wanted);
    m_nFacesAfter = static_cast<int>(static_cast<int64_t>(m_nFacesBefore) - 2 * static_cast<int64_t>(m_nSteps));
    // The rate is recomputed only when the limit took effect; otherwise it stays as the user
    // entered it, even if the count was rounded to a whole collapse. With 300 triangles and 148
    // steps, a wish for 2 left becomes 4 left and a rate of about 98.67.
    if (clamped) {
        SetRateFromFacesAfter();
    }
    m_spinRate.SetPos32(m_nSliderPos);
    m_spinFaces.SetPos32(static_cast<int>(m_nMaxSteps - static_cast<uint32_t>(m_nSteps)));
    // The same number of collapses needs no new preview or graph, but the fields are still
    // written, since the count or rate may have been corrected above.
    if (m_nSteps == oldSteps) {
        UpdateData(FALSE);
        return;
    }
    if (IsAdjustmentForm()) {
        if (m_pWidget) {
            m_pWidget->SetStep(m_nSteps);
        }
        PaintCostGraph(FirstUncolouredColumn(m_nSteps, m_nMaxSteps, m_imageGraph.IsNull() ? 0 : m_imageGraph.GetWidth()));
        // The distortion shown is the cost of the last collapse made, hence index m_nSteps - 1.
        // The clamp above keeps it within the array, and 0 steps has no such entry.
        m_dDistortion = m_nSteps == 0 ? 0.0 : m_arrayStepCost[static_cast<size_t>(m_nSteps - 1)];
        RedrawView();
        CopyGraphToClient();
    }
    UpdateData(FALSE);
    // The graph is copied straight into the client area where these edits lie, so they are
    // repainted at once, after UpdateData has given them their new texts.
    for (const int id : {IDC_SIMPLIFY_RATE, IDC_SIMPLIFY_FACES_AFTER, IDC_SIMPLIFY_DISTORTION}) {
        if (CWnd* edit = GetDlgItem(id)) {
            edit->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
        }
    }
}

void SimplifyMeshDialog::SetFacesAfterFromRate()
{
    // Truncates: 50 percent of 301 gives 150.5, so 150; UpdateControls then makes 75 collapses of
    // it and shows 151. A rate above 100 gives a negative count, which UpdateControls turns into
    // the largest reduction.
    m_nFacesAfter = IntegerPart((100.0 - m_dRate) * m_nFacesBefore * 0.01);
}

void SimplifyMeshDialog::SetRateFromFacesAfter()
{
    // With 250 of 1000 triangles left the rate is 75 and the trackbar position 750. An empty mesh
    // gets rate 0 instead of a division by zero.
    m_dRate = m_nFacesBefore > 0 ? 100.0 - static_cast<double>(m_nFacesAfter) / m_nFacesBefore * 100.0 : 0.0;
    m_nSliderPos = IntegerPart(m_dRate * 10.0);
}

void SimplifyMeshDialog::OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar)
{
    // Fetches the new trackbar position into m_nSliderPos. It fails when a field cannot be
    // converted, and then nothing is changed.
    if (!UpdateData(TRUE)) {
        return;
    }
    if (pScrollBar && pScrollBar->GetDlgCtrlID() == static_cast<UINT>(IDC_SIMPLIFY_SLIDER)) {
        m_dRate = m_nSliderPos * 0.1;
        SetFacesAfterFromRate();
    }
    UpdateControls();
    ModelessWaitDialog::OnHScroll(nSBCode, nPos, pScrollBar);
}

void SimplifyMeshDialog::OnVScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar)
{
    if (!UpdateData(TRUE)) {
        return;
    }
    const UINT id = pScrollBar ? pScrollBar->GetDlgCtrlID() : 0;
    if (id == static_cast<UINT>(IDC_SIMPLIFY_SPIN_RATE)) {
        m_nSliderPos = m_spinRate.GetPos32();
        m_dRate = m_nSliderPos * 0.1;
        SetFacesAfterFromRate();
    } else if (id == static_cast<UINT>(IDC_SIMPLIFY_SPIN_FACES)) {
        const int64_t position = m_spinFaces.GetPos32();
        // Inverse of the position set in UpdateControls: 300 triangles, 148 steps and position 100
        // give 300 + 200 - 296 = 204 left, which is 48 collapses and again position 148 - 48 =
        // 100. The sum is formed in 64 bits and clamped before it is narrowed.
        m_nFacesAfter = static_cast<int>(std::clamp<int64_t>(
            m_nFacesBefore + 2 * position - 2 * static_cast<int64_t>(m_nMaxSteps), INT_MIN, INT_MAX));
        SetRateFromFacesAfter();
    }
    UpdateControls();
    ModelessWaitDialog::OnVScroll(nSBCode, nPos, pScrollBar);
}

void SimplifyMeshDialog::OnKillFocusRate()
{
    if (!UpdateData(TRUE)) {
        return;
    }
    m_nSliderPos = IntegerPart(m_dRate * 10.0);
    SetFacesAfterFromRate();
    UpdateControls();
}

void SimplifyMeshDialog::OnKillFocusFacesAfter()
{
    if (!UpdateData(TRUE)) {
        return;
    }
    SetRateFromFacesAfter();
    UpdateControls();
}

void SimplifyMeshDialog::OnClickedStep1()
{
    for (const int id : kAmountControls) {
        if (CWnd* control = GetDlgItem(id)) {
            control->EnableWindow(TRUE);
        }
    }
}

// Step 2 records the whole sequence and lets the amount be chosen afterwards, so the rate entered
// here is not used; SimplifyMeshGUI reads it only for mode 0.
void SimplifyMeshDialog::OnClickedStep2()
{
    for (const int id : kAmountControls) {
        if (CWnd* control = GetDlgItem(id)) {
            control->EnableWindow(FALSE);
        }
    }
}

// Dispatches the four notifications by hand; returning TRUE ends their routing, while everything
// else goes on to the base class.
BOOL SimplifyMeshDialog::OnCmdMsg(UINT nID, int nCode)
{
    if (nCode == static_cast<int>(EN_KILLFOCUS) && nID == static_cast<UINT>(IDC_SIMPLIFY_RATE)) {
        OnKillFocusRate();
        return TRUE;
    }
    if (nCode == static_cast<int>(EN_KILLFOCUS) && nID == static_cast<UINT>(IDC_SIMPLIFY_FACES_AFTER)) {
        OnKillFocusFacesAfter();
        return TRUE;
    }
    if (nCode == static_cast<int>(BN_CLICKED) && nID == static_cast<UINT>(IDC_SIMPLIFY_STEP1)) {
        OnClickedStep1();
        return TRUE;
    }
    if (nCode == static_cast<int>(BN_CLICKED) && nID == static_cast<UINT>(IDC_SIMPLIFY_STEP2)) {
        OnClickedStep2();
        return TRUE;
    }
    return ModelessWaitDialog::OnCmdMsg(nID, nCode);
}

bool SimplifyMeshDialog::CommitFocusedEdit(bool changed)
{
    CWnd* focus = CWnd::GetFocus();
    CWnd* rate = GetDlgItem(IDC_SIMPLIFY_RATE);
    CWnd* faces = GetDlgItem(IDC_SIMPLIFY_FACES_AFTER);
    const auto differs = [this](int id, const CString& written) {
        CString text;
        GetDlgItemText(id, text);
        return text != written;
    };
    // The null test matters: without a focused window, a missing control would compare equal to
    // it.
    if (focus && focus == rate) {
        OnKillFocusRate();
        return true;
    }
    if (focus && focus == faces) {
        OnKillFocusFacesAfter();
        return true;
    }
    if (!changed) {
        return false;
    }
    // At most one edit is committed, the rate first, because a commit rewrites the other edit's
    // text. Disabled edits are skipped, so choosing step 2 does not evaluate them.
    if (rate && rate->IsWindowEnabled() && differs(IDC_SIMPLIFY_RATE, m_strWrittenRate)) {
        OnKillFocusRate();
        return true;
    }
    if (faces && faces->IsWindowEnabled() && differs(IDC_SIMPLIFY_FACES_AFTER, m_strWrittenFaces)) {
        OnKillFocusFacesAfter();
        return true;
    }
    return false;
}

BOOL SimplifyMeshDialog::PreTranslateMessage(MSG* pMsg)
{
    // Swallowing the message keeps Enter in an edit from also closing the dialog; with the focus
    // elsewhere it takes its usual way.
    if (pMsg && pMsg->wParam == kEnterKey && CommitFocusedEdit(false)) {
        return TRUE;
    }
    return ModelessWaitDialog::PreTranslateMessage(pMsg);
}

void SimplifyMeshDialog::OnOK()
{
    // Takes over a value still being typed before the amount is read or applied.
    CommitFocusedEdit(true);
    if (!IsAdjustmentForm()) {
        ModelessWaitDialog::OnOK();
        return;
    }
    // The preview goes and the instances return before the caller is asked, so both answers leave
    // the view in its normal state. A refusal ends with IDCANCEL, which keeps SimplifyMeshGUI from
    // replacing the mesh bodies.
    RestoreView();
    if (m_pCallback && !m_pCallback->OnConfirm()) {
        EndModalLoop(IDCANCEL);
        return;
    }
    // Still valid although the view has let go of it: the dialog shares ownership of the widget.
    if (m_pWidget) {
        // The same primitives the preview holds, now taken for writing.
        CollectMeshPrimitives(*m_pMeshes, true);
        m_pWidget->Apply();
    }
    EndModalLoop(IDOK);
}

void SimplifyMeshDialog::OnCancel()
{
    if (IsAdjustmentForm()) {
        RestoreView();
    }
    ModelessWaitDialog::OnCancel();
}

void SimplifyMeshDialog::RestoreView()
{
    if (!m_bViewChanged) {
        return;
    }
    // Cleared first, so that the calls from OnOK or OnCancel, from RunAdjustment and from the
    // destructor do the work only once.
    m_bViewChanged = false;
    if (m_pView && m_pWidget) {
        m_pView->RemoveWidget(m_pWidget);
    }
    for (Vy::VymInstance* instance : m_hiddenInstances) {
        instance->SetVisible(true);
    }
    m_hiddenInstances.clear();
}

void SimplifyMeshDialog::RedrawView()
{
    if (m_pView && m_pView->GetSafeHwnd()) {
        m_pView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    }
}

void SimplifyMeshDialog::BuildCostGraph()
{
    CRect client;
    GetClientRect(&client);
    // The qualification is needed because the member function of the same name hides the free one.
    // The image takes the size of the client area at this moment.
    m_pColorScale = VyDicom::BuildCostGraph(m_arrayStepCost, m_nMaxSteps, client.Width(), client.Height(),
                                            m_imageGraph, m_arrayColumnTop, m_arrayColumnColor);
}

void SimplifyMeshDialog::PaintCostGraph(size_t firstUncoloured)
{
    VyDicom::PaintCostGraph(m_imageGraph, m_arrayColumnTop, m_arrayColumnColor, firstUncoloured);
}

void SimplifyMeshDialog::CopyGraphToClient()
{
    // A paint message can arrive before the graph has been built or when there is no window.
    if (m_imageGraph.IsNull() || !GetSafeHwnd()) {
        return;
    }
    boost::shared_ptr<CDC> dc = Vy::GetAutoReleaseDC(this);
    boost::shared_ptr<HDC__> image = Vy::GetAutoReleaseDC(m_imageGraph);
    CDC source;
    source.Attach(image.get());
    dc->BitBlt(0, 0, m_imageGraph.GetWidth(), m_imageGraph.GetHeight(), &source, 0, 0, SRCCOPY);
    // The device context belongs to the shared pointer; left attached, it would also be deleted by
    // the CDC destructor.
    source.Detach();
}

void SimplifyMeshDialog::OnPaint()
{
    if (IsAdjustmentForm()) {
        CopyGraphToClient();
    }
    ModelessWaitDialog::OnPaint();
}

void SimplifyMeshGUI(Vy::VyvView* view, const SimplifyMeshList& meshes, const SimplifyMeshCallback* callback)
{
    double rate = 0.0;
    int mode = 0;
    {
        // The inner scope destroys the mode form before the reduction starts, so its results are
        // copied out first.
        SimplifyMeshDialog form(meshes, view);
        if (form.RunMode() != IDOK) {
            return;
        }
        // The dialog works in percent, the reduction with a fraction: 25 becomes 0.25.
        rate = form.GetRate() * 0.01;
        mode = form.GetMode();
    }
    const auto invalidate = [view] {
        if (view && view->GetSafeHwnd()) {
            view->Invalidate(TRUE);
        }
    };
    if (mode == 0) {
        // Counted beforehand because the reduction rewrites the meshes in place. The message
        // further down compares with it and needs before * rate to be at least 2, the triangles of
        // one collapse: 1000 triangles at 0.001 ask for none, so no message appears.
        const uint64_t before = CountTriangles(meshes);
        const WriteBackWatch watch(callback);
        if (RunStep1Reduction(meshes, &watch, rate)) {
            ReplaceMeshBodiesByMeshes(meshes);
            invalidate();
            // A reduction was asked for, written back, and not one collapse
            // could be made: said as step 2 says it.
            if (watch.Confirmed() && static_cast<double>(before) * rate >= 2.0 && CountTriangles(meshes) >= before) {
                AfxMessageBox(Vy::LoadResourceString(IDS_SIMPLIFY_CANNOT).c_str(), MB_OK);
            }
        }
        return;
    }
    std::vector<SimplifyVertexInfo> infos;
    std::vector<std::pair<size_t, size_t>> offsets;
    if (!RecordStep2Reduction(meshes, infos, offsets)) {
        return;
    }
    // Checked before the adjustment form opens, since its OnInitDialog throws when no collapse was
    // recorded.
    const bool collapsible =
        std::any_of(infos.begin(), infos.end(), [](const SimplifyVertexInfo& info) { return info.m_nOrder != -1; });
    if (!collapsible) {
        AfxMessageBox(Vy::LoadResourceString(IDS_SIMPLIFY_CANNOT).c_str(), MB_OK);
        return;
    }
    // The form keeps only the addresses of infos and offsets; declared earlier in this function,
    // they outlive it.
    SimplifyMeshDialog adjustment(meshes, infos, offsets, view, callback);
    if (adjustment.RunAdjustment() == IDOK) {
        ReplaceMeshBodiesByMeshes(meshes);
        invalidate();
    }
}

} // namespace VyDicom
