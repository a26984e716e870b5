// The segment setting dialogs of the segment list palette:
// VoxelSegmentSingleDialog (template 2008) sets one segment (which segment,
// colour, opacity, name, display mode, lock) or asks for its deletion;
// VoxelSegmentMultiDialog (template 2083) sets several at once, applying
// only the settings whose box is ticked, or asks for deletion or, when the
// palette allows it, for merging them into the first. Both remember in the
// registry whether the input method was open; the single dialog also the id
// it last set, which it proposes again while that segment is listed (else
// the segment passed in). The palette reads the results after a modal run.
// User-interface thread only.
#pragma once

#include "platform/mfc/CComboBox.h"
#include "platform/mfc/CDialog.h"
#include "platform/mfc/CExtColorButton.h"
#include "platform/mfc/CListCtrl.h"
#include "ui/VoxelPresetData.h"

#include <cstdint>
#include <vector>

namespace VyUI {

class VoxelSegmentSingleDialog : public CDialog {
    DECLARE_DYNAMIC(VoxelSegmentSingleDialog)

public:
    // Throws std::runtime_error "id is empty" for an empty entry list; the
    // entries are sorted by id and outlive the dialog.
    VoxelSegmentSingleDialog(const VoxelSegmentData& data, const std::vector<VoxelSegmentData>& entries,
                             bool lockColumnShown, bool isNew, CWnd* pParent);
    ~VoxelSegmentSingleDialog() override;
    INT_PTR DoModal() override;

    // Results.
    CString m_strName;
    int m_nId = 0;
    int m_nDisplay = 1;
    int m_nOpacityType = 1;
    int m_nOpacity = 100;
    bool m_bLock = true;
    bool m_bDelete = false;
    COLORREF GetColor() const { return m_colorButton.m_clrSelected; }

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCmdMsg(UINT nID, int nCode) override;
    void OnOK() override;
    void OnCancel() override;

    enum : int {
        IDC_NAME = 2028, IDC_DISPLAY = 2032, IDC_COLOR = 2034, IDC_ID = 2041, IDC_LOCK = 2042,
        IDC_DELETE = 2045, IDC_LOCK_LABEL = 2105, IDC_SAME_AS_VOLUME = 2110, IDC_SPECIFY = 2111, IDC_OPACITY = 2112,
    };

private:
    void LoadEntry();
    void EnableOpacityValue();
    void StoreRegistry();

    CExtColorButton m_colorButton;
    CComboBox m_comboId;
    CComboBox m_comboLock;
    const std::vector<VoxelSegmentData>* m_pEntries;
    bool m_bLockColumn;
    bool m_bNew;
};

class VoxelSegmentMultiDialog : public CDialog {
    DECLARE_DYNAMIC(VoxelSegmentMultiDialog)

public:
    VoxelSegmentMultiDialog(const std::vector<std::uint16_t>& ids, bool mergeEnabled, bool lockColumnShown,
                            CWnd* pParent);
    ~VoxelSegmentMultiDialog() override;
    INT_PTR DoModal() override;

    // Results.
    int m_bColor = 0;
    int m_bName = 0;
    int m_bDisplay = 0;
    int m_bOpacity = 0;
    int m_bLock = 0;
    CString m_strName;
    int m_nDisplay = 1;
    int m_nOpacityType = 1;
    int m_nOpacity = 100;
    int m_nLock = 0;
    bool m_bDelete = false;
    bool m_bMergeMark = false;
    COLORREF GetColor() const { return m_colorButton.m_clrSelected; }
    const CListCtrl& GetIdList() const { return m_listIds; }

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCmdMsg(UINT nID, int nCode) override;
    void OnOK() override;
    void OnCancel() override;

    enum : int {
        IDC_NAME = 2028, IDC_DISPLAY = 2032, IDC_COLOR = 2034, IDC_CHECK_COLOR = 2035, IDC_CHECK_OPACITY = 2036,
        IDC_CHECK_NAME = 2037, IDC_CHECK_DISPLAY = 2038, IDC_CHECK_LOCK = 2041, IDC_LOCK = 2042, IDC_IDS = 2044,
        IDC_DELETE = 2045, IDC_MERGE = 2103, IDC_SAME_AS_VOLUME = 2110, IDC_SPECIFY = 2111, IDC_OPACITY = 2112,
    };

private:
    void EnableOpacityValue();
    void StoreRegistry();

    CExtColorButton m_colorButton;
    CListCtrl m_listIds;
    const std::vector<std::uint16_t>* m_pIds;
    bool m_bMerge;
    bool m_bLockColumn;
};

} // namespace VyUI
