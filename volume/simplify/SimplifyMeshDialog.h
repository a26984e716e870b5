// SimplifyMeshDialog and SimplifyMeshGUI: the interactive front end of mesh
// reduction (template 132 of the volume library).
//
// SimplifyMeshGUI first asks, in the dialog's mode form (modal), for one of
// two ways: step 1 reduces the meshes at once by a rate; step 2 (offered
// below one million triangles) records the whole greedy collapse sequence
// and opens the adjustment form, modeless while the caller waits: the meshes
// are hidden in the view and replaced by the reduction preview, a graph of
// the step costs fills the background, and a trackbar, two up-down controls
// and three edits choose the number of collapses. OK writes that step into
// the meshes; Cancel leaves them. Only the instances shown when the form
// opens are hidden for the preview, and only they are shown again. After
// either way the reduced body tessellations become plain mesh shapes and the
// view is invalidated.
//
// The amount is held in four coupled values (rate in percent, trackbar
// position in tenths of a percent, triangles after, collapses); whatever the
// user changes, the other three follow, and the collapses are clamped to
// what is possible. Whenever the adjustment form's wait ends (OK, Cancel, a
// quit message, an exception), the preview leaves the view and the meshes are
// shown again.
//
// User-interface thread only. Exceptions of the dialogs reach the caller.
#pragma once

#include "platform/image/CImage.h"
#include "platform/mfc/CButton.h"
#include "platform/mfc/CSpinButtonCtrl.h"
#include "ui/ModelessWaitDialog.h"
#include "volume/simplify/SimplifyMeshRuns.h"

#include <memory>
#include <utility>
#include <vector>

namespace Vy {
class VyvView;
class VymInstance;
} // namespace Vy

namespace VyDicom {

class CostColorScale;
class SimplifyMeshWidget;

// Dialog template and controls of the reduction dialog.
inline constexpr UINT IDD_SIMPLIFY_MESH = 132;
inline constexpr int IDC_SIMPLIFY_SLIDER = 1002;
inline constexpr int IDC_SIMPLIFY_RATE = 1003;
inline constexpr int IDC_SIMPLIFY_FACES_BEFORE = 1004;
inline constexpr int IDC_SIMPLIFY_FACES_AFTER = 1005;
inline constexpr int IDC_SIMPLIFY_DISTORTION = 1006;
inline constexpr int IDC_SIMPLIFY_SPIN_RATE = 1007;
inline constexpr int IDC_SIMPLIFY_SPIN_FACES = 1008;
inline constexpr int IDC_SIMPLIFY_STEP1 = 1011;
inline constexpr int IDC_SIMPLIFY_STEP2 = 1012;
inline constexpr int IDC_SIMPLIFY_MODE_GROUP = 1013;
inline constexpr int IDC_SIMPLIFY_STEP1_NOTE = 1014;
inline constexpr int IDC_SIMPLIFY_STEP2_NOTE = 1015;
inline constexpr int IDC_SIMPLIFY_DISTORTION_LABEL = 1016;
inline constexpr int IDC_SIMPLIFY_GRAPH = 1237;

// The volume library's module handle (its dialog templates are found there).
HINSTANCE GetVyrenneDicomInstanceHandle();

class SimplifyMeshDialog : public VyUI::ModelessWaitDialog
{
    DECLARE_DYNAMIC(SimplifyMeshDialog)

public:
    // The mode form. parent: the view.
    SimplifyMeshDialog(const SimplifyMeshList& meshes, CWnd* parent);
    // The adjustment form over a recorded sequence; the lists must outlive
    // the dialog. callback may be null.
    SimplifyMeshDialog(const SimplifyMeshList& meshes, const std::vector<SimplifyVertexInfo>& infos,
                       const std::vector<std::pair<size_t, size_t>>& offsets, CWnd* parent,
                       const SimplifyMeshCallback* callback);
    ~SimplifyMeshDialog() override;

    // Shows the adjustment form and waits (ModelessWaitDialog), creating it
    // from the volume library's template; the view is restored however the
    // wait ends.
    int RunAdjustment();
    // Runs the mode form modally from the library's template.
    INT_PTR RunMode();

    int GetMode() const { return m_nMode; }
    double GetRate() const { return m_dRate; }
    int GetSliderPos() const { return m_nSliderPos; }
    int GetFacesBefore() const { return m_nFacesBefore; }
    int GetFacesAfter() const { return m_nFacesAfter; }
    int GetSteps() const { return m_nSteps; }
    uint32_t GetMaxSteps() const { return m_nMaxSteps; }
    double GetDistortion() const { return m_dDistortion; }
    const CImage& GetGraph() const { return m_imageGraph; }
    std::shared_ptr<SimplifyMeshWidget> GetWidget() const { return m_pWidget; }

    // Enter (a message whose wParam is 13) commits edit 1003 or 1005 while
    // it has the focus and goes no further.
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnCmdMsg(UINT nID, int nCode) override;
    void OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar) override;
    void OnVScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar) override;
    void OnPaint() override;

    void OnKillFocusRate();
    void OnKillFocusFacesAfter();
    void OnClickedStep1();
    void OnClickedStep2();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

private:
    bool IsAdjustmentForm() const { return m_pInfos != nullptr; }
    void InitRanges();
    void UpdateControls();
    // Commits edit 1003 or 1005 when it has the focus; with `changed`, also
    // one whose text differs from what the dialog last wrote (a value a back
    // end answered without moving the focus). True when one was committed.
    bool CommitFocusedEdit(bool changed);
    void SetFacesAfterFromRate();
    void SetRateFromFacesAfter();
    void BuildCostGraph();
    void PaintCostGraph(size_t firstUncoloured);
    void CopyGraphToClient();
    void RedrawView();
    void RestoreView();

    const SimplifyMeshList* m_pMeshes;
    const std::vector<SimplifyVertexInfo>* m_pInfos = nullptr;
    const std::vector<std::pair<size_t, size_t>>* m_pOffsets = nullptr;
    const SimplifyMeshCallback* m_pCallback = nullptr;
    std::shared_ptr<SimplifyMeshWidget> m_pWidget;
    std::vector<float> m_arrayStepCost;
    std::unique_ptr<CostColorScale> m_pColorScale;
    std::vector<int32_t> m_arrayColumnTop;
    std::vector<uint32_t> m_arrayColumnColor;
    int m_nMode = 0;
    int m_nFacesBefore = 0;
    int m_nFacesAfter = 0;
    double m_dRate = 0.0;
    int m_nSliderPos = 0;
    double m_dDistortion = 0.0;
    int m_nSteps = 0;
    uint32_t m_nMaxSteps = 0;
    CImage m_imageGraph;
    CStatic m_staticGraph;
    CSpinButtonCtrl m_spinRate;
    CSpinButtonCtrl m_spinFaces;

    Vy::VyvView* m_pView = nullptr;
    std::vector<Vy::VymInstance*> m_hiddenInstances;
    bool m_bViewChanged = false;
    CString m_strWrittenRate;    // the edits' texts as the dialog last wrote them
    CString m_strWrittenFaces;
};

// The entry: the mode form, then step 1 or step 2 (see above). Both say
// "Cannot simplify." (string 1023) when nothing could be collapsed (step 1:
// a rate that asks for a collapse left the triangle count as it was).
// callback may be null.
void SimplifyMeshGUI(Vy::VyvView* view, const SimplifyMeshList& meshes, const SimplifyMeshCallback* callback);

} // namespace VyDicom
