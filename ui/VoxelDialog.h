// VoxelDialog: the voxel display palette (dialog template 2082), with which
// the user decides how voxel volumes are coloured in the 3-D views: a value
// range, a brightness curve, a threshold display or up to two display
// regions, the hit and picked colours, and named presets of all of it
// (VoxelPresetFile.h: the list file, read once at initialisation and written
// by Register; single ".vop" files by Import and Export).
//
// It drives the colour tables of every open 3-D view through one view
// updater per model drawer (ViewUpdater, VoxelColorTables.h), forwards
// segment operations to the linked segment list palette and tells its
// listeners about colour and range changes. Values are on the internal
// unsigned 16-bit scale; the edits show them minus the volume's offset.
//
// Listeners and updaters are held by shared pointers; listeners may add or
// remove listeners while they are being notified (queued until the pass
// ends). Everything runs on the user-interface thread.
#pragma once

#include "platform/mfc/CExtColorButton.h"
#include "platform/mfc/CExtResizableDialog.h"
#include "platform/mfc/CSliderCtrl.h"
#include "platform/mfc/CSpinButtonCtrl.h"
#include "ui/ListenerList.h"
#include "ui/VoxelPresetData.h"
#include "ui/VoxelPresetFile.h"
#include "ui/VoxelViewTables.h"

#include <boost/array.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <map>
#include <string>
#include <vector>

namespace Vy {
class VyvModelDrawer;
class VyvView;
} // namespace Vy

namespace VyUI {

class SegmentDataDialog;

class VoxelDialog : public CExtResizableDialog {
    DECLARE_DYNAMIC(VoxelDialog)

public:
    using PresetData = VoxelPresetData;
    using SegmentData = VoxelSegmentData;

    // Observers of the palette (no implementation in the library).
    class EventListener {
    public:
        virtual ~EventListener() = default;
        virtual void OnPickColorChanged(bool hit, COLORREF color) = 0;
        virtual void OnValueRangeChanged(unsigned short lower, unsigned short upper) = 0;
        virtual void OnVolumeColorTableUpdated(const boost::array<ON_Color, 65536>& table) = 0;
    };

    // Turns the palette's parameters into one model drawer's tables.
    class ViewUpdater {
    public:
        explicit ViewUpdater(Vy::VyvView* view);
        ViewUpdater(const ViewUpdater&);
        ViewUpdater& operator=(const ViewUpdater&);
        ~ViewUpdater();
        // Each true when the views of this updater must be redrawn.
        virtual bool OnUpdateVolumeColor();
        virtual bool OnUpdateSegmentColor();
        virtual bool OnUpdateSegmentBorder();

        VoxelDialog* m_pPalette = nullptr;
        Vy::VyvModelDrawer* m_pDrawer = nullptr;
        std::vector<Vy::VyvView*> m_arrayView;
    };

    VoxelDialog(const wchar_t* presetFilePath, CWnd* pParent);
    ~VoxelDialog() override;

    // Creates the palette from template 2082 of this library.
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr) override;

    void SetParameter(const PresetData& preset);
    // Needs the linked segment palette.
    void GetParameter(PresetData& preset);
    bool GetThreshold(int* threshold) const;
    void SetOffset(unsigned short offset);
    unsigned short GetOffset() const { return m_nOffset; }

    bool AddSegmentItemFromOutside(unsigned short& id, bool createNew, bool* deleted);
    bool EditSegmentItemsFromOutside(std::vector<unsigned short>& ids);
    const SegmentData* GetSegmentData(unsigned short id) const;
    const boost::array<bool, 65536>& GetSegmentLockAry() const;
    void SetSelectedSegmentAry(const boost::array<bool, 65536>& selected);

    bool ExportPreset(const wchar_t* path);
    bool ImportPreset(const wchar_t* path);

    void UpdateView(VoxelViewTables tables);
    void OnEdited(VoxelViewTables tables);
    void AddListener(boost::shared_ptr<EventListener> listener);
    void RemoveListener(const EventListener* listener);
    void SetViewUpdater(boost::shared_ptr<ViewUpdater> updater);
    void ClearViewUpdater(Vy::VyvView* view);
    void SetSegmentDataDialog(SegmentDataDialog* dialog) { m_pSegmentDialog = dialog; }
    SegmentDataDialog* GetSegmentDataDialog() const { return m_pSegmentDialog; }

    // The named presets (read-only view for callers and tests).
    const VoxelPresetMap& GetPresets() const { return m_presets; }
    const std::vector<boost::shared_ptr<ViewUpdater>>& GetViewUpdaters() const { return m_viewUpdaters; }

    // ---- Message handlers --------------------------------------------------------------
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnCmdMsg(UINT nID, int nCode) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnHScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar) override;
    void OnVScroll(UINT nSBCode, UINT nPos, CWnd* pScrollBar) override;
    void OnBnClickedRegisterButton();
    void OnBnClickedDeleteButton();
    void OnBnClickedImportButton();
    void OnBnClickedExportButton();
    void OnBnClickedCheckReverse();
    void OnBnClickedCheckColor(UINT id);
    void OnEnKillfocusEditBrightness(UINT id);
    void OnEnKillfocusEditRange(UINT id);
    void OnEnKillfocusEditVolume(UINT id);
    void OnCbnSelchangePresetCombo();
    LRESULT OnColorChanged(WPARAM wParam, LPARAM lParam);

    // Control identifiers of template 2082.
    enum : int {
        IDC_PRESET_COMBO = 2078,
        IDC_REGISTER = 3600, IDC_DELETE = 3601, IDC_IMPORT = 3602, IDC_EXPORT = 3603,
        IDC_BRIGHTNESS = 3200, IDC_BRIGHTNESS_SPIN = 3300,
        IDC_RANGE_GROUP = 3102,
        IDC_RANGE_MIN = 3201, IDC_RANGE_MAX = 3202, IDC_RANGE_MIN_SPIN = 3301, IDC_RANGE_MAX_SPIN = 3302,
        IDC_CHECK_THRESHOLD = 3500, IDC_CHECK_REGION1 = 3501, IDC_CHECK_REGION2 = 3502, IDC_CHECK_REVERSE = 3503,
        IDC_THRESHOLD = 3203, IDC_THRESHOLD_SPIN = 3303, IDC_THRESHOLD_COLOR = 3604, IDC_THRESHOLD_SLIDER = 3400,
        IDC_REGION1_MIN = 3204, IDC_REGION1_MAX = 3205, IDC_REGION2_MIN = 3206, IDC_REGION2_MAX = 3207,
        IDC_REGION1_MIN_SPIN = 3304, IDC_REGION2_MAX_SPIN = 3307,
        IDC_REGION1_MIN_COLOR = 3605, IDC_REGION1_MAX_COLOR = 3606, IDC_REGION2_MIN_COLOR = 3607,
        IDC_REGION2_MAX_COLOR = 3608,
        IDC_REGION1_MIN_ALPHA = 3208, IDC_REGION1_MAX_ALPHA = 3209, IDC_REGION2_MIN_ALPHA = 3210,
        IDC_REGION2_MAX_ALPHA = 3211,
        IDC_REGION1_MIN_SLIDER = 3401, IDC_REGION1_MAX_SLIDER = 3402, IDC_REGION2_MIN_SLIDER = 3403,
        IDC_REGION2_MAX_SLIDER = 3404,
        IDC_HIT_COLOR = 3609, IDC_PICKED_COLOR = 3610,
    };

protected:
    void UpdateSliderRange();
    void SyncSliderPosToEditBox();
    void DDX_TextOffset(CDataExchange* pDX, int nIDC, int& value);
    void DDV_MinMaxIntOffset(CDataExchange* pDX, int value, int minVal, int maxVal);
    void UpdateEnable(bool regionClicked);
    bool SavePreset();
    bool LoadPreset();

private:
    friend class ViewUpdater;
    // Reads the controls; on failure puts *saved back into *member and
    // refreshes the controls.
    bool ReadControls(int* member, int saved);
    void ClearPresetSelection();
    // Adds the name to the combo box as Register does.
    void SelectNameAfterStore(const std::wstring& name);
    std::wstring AskPresetFile(bool open);
    void Refresh() { UpdateData(FALSE); }
    int* MemberOfEdit(UINT id);

    bool m_bValueCheck = true;
    int m_bCheckV = 1;
    int m_bCheck[2] = {0, 0};
    int m_bReverse = 0;
    int m_nV = 0x7fff;
    int m_nS[2] = {0, 0};
    int m_nE[2] = {65535, 65535};
    int m_nAlphaS[2] = {0, 0};
    int m_nAlphaE[2] = {255, 255};
    int m_range[2] = {0, 65535};
    int m_nBrightness = 1;
    unsigned short m_nOffset = 0;
    ListenerList<EventListener> m_listeners;
    SegmentDataDialog* m_pSegmentDialog = nullptr;
    std::vector<boost::shared_ptr<ViewUpdater>> m_viewUpdaters;
    std::wstring m_strPresetFilePath;
    VoxelPresetMap m_presets;

    CExtComboBox m_comboPreset;
    CSpinButtonCtrl m_spinBrightness;
    CSpinButtonCtrl m_spinRange[2];
    CSpinButtonCtrl m_spinThreshold;
    CSpinButtonCtrl m_spinRegion[4];
    CSliderCtrl m_sliderThreshold;
    CSliderCtrl m_sliderRegion[4];
    CExtColorButton m_colorThreshold;
    CExtColorButton m_colorRegion[4];   // region 1 lower, upper, region 2 lower, upper
    CExtColorButton m_colorPick[2];     // hit, picked
};

} // namespace VyUI
