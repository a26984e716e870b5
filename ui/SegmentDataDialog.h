// SegmentDataDialog: the docked palette that lists the segments of the voxel
// display (template 2103): the labelled regions of a voxel volume, each with
// its colour, display mode, opacity, name and lock, and the border settings
// of segment borders. It is the companion of the voxel display palette,
// which hands it the segment part of a preset and reads it back; editing
// goes through the segment setting dialogs (VoxelSegmentDialogs.h). The
// list is virtual: the palette keeps the rows and answers the list's text
// requests.
//
// Listeners are told when segments are deleted or merged; they may add or
// remove listeners while being notified (queued until the pass ends).
// User-interface thread only.
#pragma once

#include "platform/mfc/CExtColorButton.h"
#include "platform/mfc/CExtResizableDialog.h"
#include "ui/CColorListCtrl.h"
#include "ui/ListenerList.h"
#include "ui/VoxelPresetData.h"
#include "ui/VoxelViewTables.h"

#include <list>
#include <boost/array.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace VyUI {

class VoxelDialog;

class SegmentDataDialog : public CExtResizableDialog {
    DECLARE_DYNAMIC(SegmentDataDialog)

public:
    using SegmentData = VoxelSegmentData;

    class EventListener {
    public:
        virtual ~EventListener() = 0;
        virtual void OnDeleteSegments(const std::vector<std::uint16_t>&) {}
        virtual void OnMergeSegments(const std::vector<std::uint16_t>&) {}
    };

    explicit SegmentDataDialog(CWnd* pParent = nullptr);
    ~SegmentDataDialog() override;

    // Creates the palette from template 2103 of this library.
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr) override;

    void SetVoxelDialog(VoxelDialog* dialog) { m_pVoxelDialog = dialog; }
    void SetEnableMerge(bool enable) { m_bMerge = enable; }
    void AddListener(boost::shared_ptr<EventListener> listener);
    void RemoveListener(const EventListener* listener);
    void SetParameter(const VoxelPresetData& preset);
    void GetParameter(VoxelPresetData& preset) const;
    void GetSegmentBorderInfo(DWORD& color, int& opacity, int& width) const;
    void GetSegmentItems(std::vector<SegmentData>& items) const { items = m_rows; }
    void SwapSegmentItems(std::vector<SegmentData>&& items);
    const SegmentData* GetSegmentData(std::uint16_t id) const;
    void GetSegmentFromItemNo(int row, SegmentData& out) const;
    bool AddSegmentItemFromOutside(std::uint16_t& id, bool createNew, bool* deleted);
    bool EditSegmentItemsFromOutside(const std::vector<std::uint16_t>& ids);
    const boost::array<bool, 65536>& GetSegmentLockAry() const { return *m_lock; }
    void GetSegmentSelectedAry(boost::array<bool, 65536>& out) const { out = *m_selected; }
    void SetSelectedSegmentAry(const boost::array<bool, 65536>& selected);
    void VisualizeLockColumn(bool show);
    void OnSegmentHeaderClicked(int column, bool ascending);
    const CColorListCtrl& GetColorListCtrl() const { return m_list; }
    CColorListCtrl& GetColorListCtrl() { return m_list; }

    // ---- Message handlers ---------------------------------------------------------------
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnCmdMsg(UINT nID, int nCode) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnDestroy() override;
    void OnEnKillfocusEditBorder(UINT id);
    void OnKeyDownEditSegment(UINT key);
    LRESULT OnColorChanged();

    enum : int {
        IDC_SEGMENT_LIST = 2026,
        IDC_BORDER_WIDTH = 3212,
        IDC_BORDER_OPACITY = 3213,
        IDC_BORDER_COLOR = 3611,
        IDC_SEGMENT_GROUP = 3107,
    };

protected:
    void UpdateView(VoxelViewTables tables);
    void CreateNewSegment(SegmentData& data) const;
    bool GetSegmentFromSegmentId(std::uint16_t id, SegmentData& out) const;
    bool GetItemNoFromSegmentId(std::uint16_t id, int& row) const;
    void SetSegmentItem(const SegmentData& data, int row);
    void AddSegmentItem(const SegmentData& data);
    bool EditMulitiSegments(const std::vector<std::uint16_t>& ids, std::vector<std::pair<int, SegmentData>>& rows);
    bool EditSegmentItem(bool isNew, SegmentData& data, bool withAllSegments, bool* deleted);
    void DeleteSegment();
    void EditSegment();
    std::vector<int> GetSelectedSegmentRowIndex() const;
    // Erases the rows (ascending indices) and sets the list's item count.
    void DeleteSegmentFromCtrlList(const std::vector<int>& rows);

private:
    void OnGetdispinfoList(NMLVDISPINFO& info);
    // Deletes the selected rows and tells the listeners their ids followed
    // by the requested ids that had no row.
    void DeleteSelectedSegments(const std::vector<std::uint16_t>& requested);
    void Refresh() { UpdateView({.segment = true}); }

    int m_nBorderOpacity = 255;
    int m_nBorderWidth = 0;
    CExtColorButton m_colorBorder;
    CColorListCtrl m_list;
    // The columns' widths as the dialog first showed them (saved or fitted).
    std::list<int> m_shownColumnWidths;
    std::list<int> ColumnWidths() const;
    ListenerList<EventListener> m_listeners;
    bool m_bMerge = false;
    std::vector<SegmentData> m_rows;
    std::unique_ptr<boost::array<bool, 65536>> m_lock;
    std::unique_ptr<boost::array<bool, 65536>> m_selected;
    bool m_bLockColumn = false;
    VoxelDialog* m_pVoxelDialog = nullptr;
};

} // namespace VyUI
