/*
 * Runs a palette that lists voxel segments by id, display, color, name and lock, and edits the
 * width, opacity and color of a border. The segments live in m_rows; the list control has just an
 * item count and asks for its texts through OnGetdispinfoList, so whoever adds or removes rows
 * must also set the count and redraw. Edits come from keys, a double click or outside callers,
 * pass through a modal dialog and are stored by SetSegmentItem, which keeps the lock table and
 * cell colors in step. The voxel dialog is then refreshed, and listeners hear of deletions and
 * merges.
 */
#include "ui/SegmentDataDialog.h"

#include "core/base/RegistryUtil.h"
#include "core/base/StringUtil.h"
#include "core/geometry/ResourceHandleSwapper.h"
#include "platform/mfc/DataExchange.h"
#include "platform/win32/MessageBox.h"
#include "ui/PaletteResources.h"
#include "ui/UILibrary.h"
#include "ui/VoxelDialog.h"
#include "ui/VoxelSegmentDialogs.h"

#include <boost/make_shared.hpp>

#include <algorithm>
#include <list>
#include <stdexcept>
#include <tuple>

namespace VyUI {

IMPLEMENT_DYNAMIC(SegmentDataDialog, CExtResizableDialog)

SegmentDataDialog::EventListener::~EventListener() = default;

namespace {

// Column indexes are shared by the header set up in OnInitDialog, the sort key and the text
// switch: 0 id, 1 display, 2 color, 3 name, 4 lock. Moving a column means changing all of them
// together.
constexpr int kColorColumn = 2;
constexpr int kLockColumn = 4;
constexpr const wchar_t* kSection = L"SegmentDataDialog";

} // namespace

// ---- Listeners ------------------------------------------------------------------------------

void SegmentDataDialog::AddListener(boost::shared_ptr<EventListener> listener) { m_listeners.Add(std::move(listener)); }

void SegmentDataDialog::RemoveListener(const EventListener* listener) { m_listeners.Remove(listener); }

// ---- Construction ------------------------------------------------------------------------------

SegmentDataDialog::SegmentDataDialog(CWnd* pParent)
    : CExtResizableDialog(IDD_SEGMENT_DATA_DIALOG, pParent), m_lock(std::make_unique<boost::array<bool, 65536>>()),
      m_selected(std::make_unique<boost::array<bool, 65536>>())
{
    // Both tables have 65536 entries, one for every value of a 16-bit id, so an id indexes them
    // without a range check.
    m_lock->fill(false);
    m_selected->fill(false);
}

SegmentDataDialog::~SegmentDataDialog() = default;

BOOL SegmentDataDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    // The dialog template is found through the library's own instance handle, so swap has to live
    // until the base Create has returned.
    Vy::ResourceHandleSwapper swap(GetVyrenneUIInstanceHandle());
    return CExtResizableDialog::Create(nIDTemplate, pParentWnd);
}

void SegmentDataDialog::DoDataExchange(CDataExchange* pDX)
{
    CExtResizableDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_BORDER_WIDTH, m_nBorderWidth);
    // A range check must directly follow the exchange of its own field, since a failed check puts
    // the focus on the control exchanged last. It also makes UpdateData return FALSE, which
    // OnEnKillfocusEditBorder relies on.
    DDV_MinMaxInt(pDX, m_nBorderWidth, 0, 10);
    DDX_Control(pDX, IDC_BORDER_COLOR, m_colorBorder);
    DDX_Text(pDX, IDC_BORDER_OPACITY, m_nBorderOpacity);
    DDV_MinMaxInt(pDX, m_nBorderOpacity, 0, 255);
    DDX_Control(pDX, IDC_SEGMENT_LIST, m_list);
}

BOOL SegmentDataDialog::OnInitDialog()
{
    // The base call runs the first data exchange, which attaches m_list and m_colorBorder to their
    // controls. The code below uses both, so it has to come after.
    CExtResizableDialog::OnInitDialog();
    SetParameter(VoxelPresetData());
    AddAnchor(IDC_SEGMENT_GROUP, __RDA_LT, __RDA_RB);
    AddAnchor(IDC_SEGMENT_LIST, __RDA_LT, __RDA_RB);
    AddAnchor(3013, __RDA_RT, __RDA_RT);
    AddAnchor(IDC_BORDER_OPACITY, __RDA_RT, __RDA_RT);
    ShowSizeGrip(FALSE);

    const std::wstring display = Vy::LoadResourceString(IDS_SEGMENT_COLUMN_DISPLAY);
    const std::wstring color = Vy::LoadResourceString(IDS_SEGMENT_COLUMN_COLOR);
    // The first text of a pair is the final caption, the second a sample that the column is
    // inserted with. Autosizing by header measures the sample: the id column gets room for five
    // digits, as many as OnGetdispinfoList formats.
    const std::wstring columns[4][2] = {{L"ID", L"88888"},
                                        {display, display + L"\u25b2"},
                                        {color, color + L"\u25b2"},
                                        {Vy::LoadResourceString(IDS_SEGMENT_COLUMN_NAME), L"\u3042\u3044\u3046\u3048\u304a"}};
    std::list<int> widths;
    const bool saved = Vy::RegistryUtil::Load(kSection, L"ColumnWidth", widths) && !widths.empty();
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    for (int c = 0; c < 4; ++c) {
        // A saved list with fewer than four widths leaves -1 for the remaining columns.
        // ColumnWidths also records the lock column, but this loop stops at four, so a stored
        // fifth width is not used.
        int width = -1;
        if (!widths.empty()) {
            width = widths.front();
            widths.pop_front();
        }
        m_list.InsertColumn(c, columns[c][1].c_str(), LVCFMT_LEFT, width);
    }
    // Width 0 hides the column while its index exists from the start; VisualizeLockColumn opens
    // it.
    m_list.InsertColumn(kLockColumn, L"Lock", LVCFMT_LEFT, 0);
    if (!saved)
        for (int c = 0; c < 4; ++c)
            m_list.SetColumnWidth(c, LVSCW_AUTOSIZE_USEHEADER);
    // The real captions go in after the sizing, because measuring them instead of the samples
    // would give narrower columns. HDITEM wants a writable pointer, hence the copy in caption.
    for (int c = 0; c < 4; ++c) {
        std::wstring caption = columns[c][0];
        HDITEM item;
        item.mask = HDI_TEXT;
        item.pszText = caption.data();
        m_list.GetHeaderCtrl().SetItem(c, &item);
    }
    m_colorBorder.m_clrDefault = RGB(0, 0, 255);
    UpdateData(FALSE);
    // Taken after the last width change made here, as OnDestroy compares against it.
    m_shownColumnWidths = ColumnWidths();
    return TRUE;
}

std::list<int> SegmentDataDialog::ColumnWidths() const
{
    std::list<int> widths;
    for (int c = 0; c < m_list.GetColumnCount(); ++c)
        widths.push_back(m_list.GetColumnWidth(c));
    return widths;
}

void SegmentDataDialog::OnDestroy()
{
    // Only widths the user changed are remembered: a palette closed as it
    // was shown leaves the settings as they were.
    const std::list<int> widths = ColumnWidths();
    if (widths != m_shownColumnWidths)
        Vy::RegistryUtil::Save(kSection, L"ColumnWidth", widths);
    CExtResizableDialog::OnDestroy();
}

// ---- Parameters -------------------------------------------------------------------------------------

void SegmentDataDialog::SetParameter(const VoxelPresetData& preset)
{
    m_nBorderWidth = preset.nWidthB;
    m_nBorderOpacity = preset.nAlphaB;
    m_colorBorder.m_clrSelected = preset.colorB;
    m_colorBorder.CWnd::Invalidate();
    m_list.m_bSuspendColorDraw = true;
    m_list.DeleteAllItems();
    m_rows.clear();
    m_list.ClearCellColors();
    m_list.SetItemCountEx(static_cast<int>(preset.segments.size()), LVSICF_NOINVALIDATEALL);
    // m_rows was just cleared, so index i equals its size in every round and SetSegmentItem
    // appends. With three segments it is called with rows 0, 1 and 2 while the size is 0, 1 and 2.
    for (size_t i = 0; i < preset.segments.size(); ++i)
        SetSegmentItem(preset.segments[i], static_cast<int>(i));
    m_list.m_bSuspendColorDraw = false;
    m_list.CWnd::Invalidate();
    if (GetSafeHwnd()) {
        UpdateData(FALSE);
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
}

// The border values come from the members, so a number still being typed in an edit field is not
// included until UpdateData(TRUE) has taken it over.
void SegmentDataDialog::GetParameter(VoxelPresetData& preset) const
{
    preset.nWidthB = m_nBorderWidth;
    preset.nAlphaB = m_nBorderOpacity;
    preset.colorB = m_colorBorder.m_clrSelected;
    preset.segments = m_rows;
}

void SegmentDataDialog::GetSegmentBorderInfo(DWORD& color, int& opacity, int& width) const
{
    color = m_colorBorder.m_clrSelected;
    opacity = m_nBorderOpacity;
    width = m_nBorderWidth;
}

void SegmentDataDialog::SwapSegmentItems(std::vector<SegmentData>&& items)
{
    // Item count, cell colors and m_lock are not touched here, so the new rows have to match what
    // those already hold. The previous rows are not handed back.
    m_rows = std::move(items);
    // A moved-from vector has no promised content; this leaves the caller with an empty one.
    items.clear();
    m_list.CWnd::Invalidate();
    if (m_pVoxelDialog)
        m_pVoxelDialog->UpdateView({.volume = true, .segment = true});
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// Returns the first row with the id, or null. The pointer goes into m_rows and is valid until rows
// are added, removed or replaced.
const SegmentDataDialog::SegmentData* SegmentDataDialog::GetSegmentData(std::uint16_t id) const
{
    for (const SegmentData& row : m_rows)
        if (row.id == id)
            return &row;
    return nullptr;
}

// An index outside the rows leaves out unchanged, so the caller has to preset it or know that the
// row exists.
void SegmentDataDialog::GetSegmentFromItemNo(int row, SegmentData& out) const
{
    if (row >= 0 && static_cast<size_t>(row) < m_rows.size())
        out = m_rows[static_cast<size_t>(row)];
}

void SegmentDataDialog::SetSelectedSegmentAry(const boost::array<bool, 65536>& selected)
{
    *m_selected = selected;
    if (m_pVoxelDialog)
        m_pVoxelDialog->UpdateView({.segment = true});
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void SegmentDataDialog::VisualizeLockColumn(bool show)
{
    m_lock->fill(false);
    m_bLockColumn = show;
    m_list.SetColumnWidth(kLockColumn, show ? 80 : 0);
}

void SegmentDataDialog::UpdateView(VoxelViewTables tables)
{
    // The voxel dialog is told even when this palette has no window; the redraw below needs one.
    if (m_pVoxelDialog)
        m_pVoxelDialog->UpdateView(tables);
    if (GetSafeHwnd())
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// ---- Rows ------------------------------------------------------------------------------------------------

void SegmentDataDialog::SetSegmentItem(const SegmentData& data, int row)
{
    // A row outside the range means append, whatever its number: with 3 rows, both 3 and -1 create
    // row 3. The list's item count is not raised here, so AddSegmentItem or SetParameter does that
    // beforehand.
    if (row >= 0 && static_cast<size_t>(row) < m_rows.size())
        m_rows[static_cast<size_t>(row)] = data;
    else
        m_rows.push_back(data);
    // Color and lock are filed under the id, not the row, so sorting need not move them. When two
    // rows share an id, the lock of the row stored last is the one in m_lock.
    m_list.SetCellColor(data.color, data.id, kColorColumn);
    (*m_lock)[data.id] = data.lock;
}

void SegmentDataDialog::AddSegmentItem(const SegmentData& data)
{
    // The old item count serves as the new row's index. This needs list and m_rows to have the
    // same length; if the list had fewer items, an existing row would be overwritten.
    const int count = m_list.GetItemCount();
    m_list.SetItemCountEx(count + 1, LVSICF_NOINVALIDATEALL);
    SetSegmentItem(data, count);
}

// Picks the smallest free id and stores it in data without adding a row. Id 0 is marked as used
// and so is not given out: with rows 1, 2 and 4 the result is 3. It throws when 1 to 65535 are all
// taken.
void SegmentDataDialog::CreateNewSegment(SegmentData& data) const
{
    auto used = std::make_unique<boost::array<bool, 65536>>();
    used->fill(false);
    (*used)[0] = true;
    for (const SegmentData& row : m_rows)
        (*used)[row.id] = true;
    for (std::size_t id = 1; id < 65536; ++id)
        if (!(*used)[id]) {
            data.id = static_cast<std::uint16_t>(id);
            return;
        }
    throw std::runtime_error("cannot create new segment");
}

bool SegmentDataDialog::GetItemNoFromSegmentId(std::uint16_t id, int& row) const
{
    // List and rows may differ in length for a moment, so the search stays within the shorter one.
    // The first match wins, and row is left unchanged when there is none.
    const int count = std::min<int>(m_list.GetItemCount(), static_cast<int>(m_rows.size()));
    for (int i = 0; i < count; ++i)
        if (m_rows[static_cast<size_t>(i)].id == id) {
            row = i;
            return true;
        }
    return false;
}

bool SegmentDataDialog::GetSegmentFromSegmentId(std::uint16_t id, SegmentData& out) const
{
    if (const SegmentData* row = GetSegmentData(id)) {
        out = *row;
        return true;
    }
    return false;
}

std::vector<int> SegmentDataDialog::GetSelectedSegmentRowIndex() const
{
    std::vector<int> rows;
    // The search starts after the given index, so the rows come out in ascending order without
    // repeats. DeleteSegmentFromCtrlList depends on that.
    for (int i = m_list.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_list.GetNextItem(i, LVNI_SELECTED))
        rows.push_back(i);
    return rows;
}

void SegmentDataDialog::DeleteSegmentFromCtrlList(const std::vector<int>& rows)
{
    // By row, not by id: a preset may list an id twice, and the row the user
    // chose is the one that goes.
    // One pass: erasing row by row moves the tail once per row.
    size_t kept = 0;
    // rows must be ascending and free of repeats, because next moves on only after a match. With
    // rows A B C D E and {1, 3}, A stays, C moves to 1, E moves to 2, and kept ends at 3, the new
    // size.
    auto next = rows.begin();
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (next != rows.end() && static_cast<size_t>(*next) == i) {
            ++next;
            continue;
        }
        if (kept != i)
            m_rows[kept] = std::move(m_rows[i]);
        ++kept;
    }
    m_rows.resize(kept);
    m_list.SetItemCountEx(static_cast<int>(m_rows.size()), LVSICF_NOINVALIDATEALL);
}

void SegmentDataDialog::DeleteSegment() { DeleteSelectedSegments({}); }

void SegmentDataDialog::DeleteSelectedSegments(const std::vector<std::uint16_t>& requested)
{
    const std::vector<int> rows = GetSelectedSegmentRowIndex();
    std::vector<std::uint16_t> ids;
    // Ids are read and rows deselected before anything is removed. The list keeps selection by
    // position, so a selected index left behind would pass to the row that moves up into it.
    for (int row : rows) {
        const std::uint16_t id = m_rows[static_cast<size_t>(row)].id;
        ids.push_back(id);
        (*m_lock)[id] = false;
        m_list.SetItemState(row, 0, LVIS_SELECTED);
    }
    DeleteSegmentFromCtrlList(rows);
    // A row that repeats a deleted id keeps its lock.
    for (const SegmentData& row : m_rows)
        if (std::find(ids.begin(), ids.end(), row.id) != ids.end())
            (*m_lock)[row.id] = row.lock;
    // A requested id without a row still names the points that carry it.
    for (std::uint16_t id : requested)
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    m_list.CWnd::Invalidate();
    Refresh();
    // Notified last, when rows, locks and view already show the new state. If row 5 was selected
    // by its id and {5, 9} requested, the listeners get 5 and 9; with nothing selected or
    // requested they get an empty list.
    m_listeners.Notify([&ids](EventListener& l) { l.OnDeleteSegments(ids); });
}

// Selects the rows of exactly these ids.
static void SelectOnlyIds(CListCtrl& list, const std::vector<VoxelSegmentData>& rows,
                          const std::vector<std::uint16_t>& ids)
{
    for (int i = 0; i < list.GetItemCount() && static_cast<size_t>(i) < rows.size(); ++i) {
        const bool wanted = std::find(ids.begin(), ids.end(), rows[static_cast<size_t>(i)].id) != ids.end();
        // The state mask covers the selection bit alone, so other item states such as the focus
        // stay as they are.
        list.SetItemState(i, wanted ? LVIS_SELECTED : 0u, LVIS_SELECTED);
    }
}

void SegmentDataDialog::EditSegment()
{
    const std::vector<int> selected = GetSelectedSegmentRowIndex();
    if (selected.empty())
        return;
    if (selected.size() == 1) {
        const int row = selected.front();
        SegmentData data = m_rows[static_cast<size_t>(row)];
        // Without a deleted pointer the dialog's Delete is carried out inside the call, which then
        // returns false. The result must be checked before storing, since row may by then belong
        // to another segment or to none.
        if (EditSegmentItem(false, data, false, nullptr)) {
            SetSegmentItem(data, row);
            Refresh();
        }
        return;
    }
    std::vector<std::pair<int, SegmentData>> pairs;
    std::vector<std::uint16_t> ids;
    // Copies are handed over, so a cancelled dialog leaves m_rows alone; EditMulitiSegments writes
    // the accepted changes back itself.
    for (int row : selected) {
        pairs.emplace_back(row, m_rows[static_cast<size_t>(row)]);
        ids.push_back(m_rows[static_cast<size_t>(row)].id);
    }
    if (EditMulitiSegments(ids, pairs))
        Refresh();
}

// Returns true when the caller should store data, which this method does not do itself. Cancel
// returns false with data unchanged; Delete also returns false, but data then already holds the
// dialog's values.
bool SegmentDataDialog::EditSegmentItem(bool isNew, SegmentData& data, bool withAllSegments, bool* deleted)
{
    std::vector<SegmentData> entries;
    if (withAllSegments)
        entries = m_rows;
    // The edited data replaces the entry with its id, or joins the entries when the id is new, so
    // the dialog is offered the segment as it stands in data. Without withAllSegments it is the
    // sole entry.
    auto it = std::find_if(entries.begin(), entries.end(), [&data](const SegmentData& e) { return e.id == data.id; });
    if (it != entries.end())
        *it = data;
    else
        entries.push_back(data);
    std::stable_sort(entries.begin(), entries.end(), [](const SegmentData& a, const SegmentData& b) { return a.id < b.id; });

    VoxelSegmentSingleDialog dialog(data, entries, m_bLockColumn, isNew, this);
    if (dialog.DoModal() != IDOK)
        return false;
    data.id = static_cast<std::uint16_t>(dialog.m_nId);
    data.display_type = static_cast<std::uint8_t>(dialog.m_nDisplay);
    data.opacity_type = static_cast<std::uint8_t>(dialog.m_nOpacityType);
    data.opacity = static_cast<std::uint8_t>(dialog.m_nOpacity);
    data.color = dialog.GetColor();
    data.name = dialog.m_strName.GetString();
    data.lock = dialog.m_bLock;
    if (dialog.m_bDelete) {
        // A caller that passes deleted is just told of the choice and no row is removed here.
        if (deleted) {
            *deleted = true;
        } else {
            // Exactly the edited segment goes, whatever else is selected.
            SelectOnlyIds(m_list, m_rows, {data.id});
            DeleteSelectedSegments({data.id});
        }
        return false;
    }
    return true;
}

bool SegmentDataDialog::EditMulitiSegments(const std::vector<std::uint16_t>& ids,
                                           std::vector<std::pair<int, SegmentData>>& rows)
{
    VoxelSegmentMultiDialog dialog(ids, m_bMerge, m_bLockColumn, this);
    if (dialog.DoModal() != IDOK)
        return false;
    if (dialog.m_bDelete) {
        // Exactly the edited segments go.
        SelectOnlyIds(m_list, m_rows, ids);
        DeleteSelectedSegments(ids);
        // DeleteSelectedSegments has already refreshed the view, and the row indexes in rows are
        // stale, so the caller must not go on as after an edit.
        return false;
    }
    // Fields whose switch is off in the dialog keep the value of their own row, so segments can
    // get a common color and still differ in name.
    for (auto& [row, data] : rows) {
        if (dialog.m_bColor)
            data.color = dialog.GetColor();
        if (dialog.m_bName)
            data.name = dialog.m_strName.GetString();
        if (dialog.m_bDisplay)
            data.display_type = static_cast<std::uint8_t>(dialog.m_nDisplay);
        if (dialog.m_bOpacity) {
            data.opacity_type = static_cast<std::uint8_t>(dialog.m_nOpacityType);
            data.opacity = static_cast<std::uint8_t>(dialog.m_nOpacity);
        }
        if (dialog.m_bLock)
            data.lock = dialog.m_nLock == 0;
        // Row -1 marks an id that has no row yet. It is appended, and its entry in rows then gets
        // the real index.
        if (row == -1) {
            AddSegmentItem(data);
            row = static_cast<int>(m_rows.size()) - 1;
        } else {
            SetSegmentItem(data, row);
        }
    }
    if (dialog.m_bMergeMark) {
        // Keeps the first entry and removes the others from the back: with three entries i runs 2,
        // 1 and stops before 0. Rows are looked up by id, as the stored indexes no longer fit
        // after an erase.
        for (size_t i = rows.size(); i-- > 1;) {
            const std::uint16_t id = rows[i].second.id;
            auto it = std::find_if(m_rows.begin(), m_rows.end(), [id](const SegmentData& r) { return r.id == id; });
            if (it != m_rows.end())
                m_rows.erase(it);
            (*m_lock)[id] = false;
        }
        m_list.SetItemCountEx(static_cast<int>(m_rows.size()), LVSICF_NOINVALIDATEALL);
        // The rows that moved up into the erased places were not chosen:
        // the kept segment is the selection.
        SelectOnlyIds(m_list, m_rows, {rows.front().second.id});
        // Both EditSegment and EditSegmentItemsFromOutside pass ids in the order of rows, so the
        // first id is that of the kept segment.
        m_listeners.Notify([&ids](EventListener& l) { l.OnMergeSegments(ids); });
    }
    return true;
}

bool SegmentDataDialog::AddSegmentItemFromOutside(std::uint16_t& id, bool createNew, bool* deleted)
{
    SegmentData data;
    if (createNew) {
        CreateNewSegment(data);
        const std::uint16_t newId = data.id;
        if (!EditSegmentItem(true, data, true, deleted))
            return false;
        if (data.id != newId) {
            // An existing segment was picked: it is chosen, never overwritten.
            id = data.id;
            return GetSegmentData(data.id) != nullptr;
        }
        AddSegmentItem(data);
    } else {
        // A known id is edited with its present data, an unknown one starts from a default segment
        // that carries the id. The row is added after the dialog is accepted, so Cancel adds
        // nothing.
        const bool existed = GetSegmentFromSegmentId(id, data);
        if (!existed)
            data.id = id;
        if (!EditSegmentItem(false, data, false, nullptr))
            return false;
        if (!existed)
            AddSegmentItem(data);
    }
    id = data.id;
    int row = 0;
    // The row is looked up after the dialog, since the id may have come from it and a row may have
    // been appended. For a segment that existed before, the SetSegmentItem below is what stores
    // the edit.
    if (!GetItemNoFromSegmentId(data.id, row))
        return false;
    SetSegmentItem(data, row);
    Refresh();
    return true;
}

bool SegmentDataDialog::EditSegmentItemsFromOutside(const std::vector<std::uint16_t>& ids)
{
    std::vector<std::uint16_t> sorted = ids;
    // binary_search and set_difference both need sorted input. For ids {7, 3, 9} and rows with 3
    // and 7, found becomes {3, 7} and missing {9}, which enters pairs as row -1. The ids should be
    // distinct, because set_difference pairs entries one to one.
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::pair<int, SegmentData>> pairs;
    std::vector<std::uint16_t> found;
    for (size_t row = 0; row < m_rows.size(); ++row)
        if (std::binary_search(sorted.begin(), sorted.end(), m_rows[row].id)) {
            pairs.emplace_back(static_cast<int>(row), m_rows[row]);
            found.push_back(m_rows[row].id);
        }
    std::sort(found.begin(), found.end());
    std::vector<std::uint16_t> missing;
    std::set_difference(sorted.begin(), sorted.end(), found.begin(), found.end(), std::back_inserter(missing));
    for (std::uint16_t id : missing) {
        SegmentData data;
        data.id = id;
        pairs.emplace_back(-1, data);
    }
    // Ordering by id decides which segment survives a merge: EditMulitiSegments keeps the first
    // entry, here the lowest id.
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.second.id < b.second.id; });
    if (pairs.empty())
        return false;
    // The edited rows are shown selected while the dialog is open.
    std::vector<std::pair<int, std::uint16_t>> shown;
    // Rows the user had already selected are not recorded, so undoing the temporary selection
    // leaves theirs in place.
    for (const auto& [row, data] : pairs)
        if (row >= 0 && !(m_list.GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED)) {
            m_list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
            shown.emplace_back(row, data.id);
        }
    if (!EditMulitiSegments(sorted, pairs)) {
        // Cancel leaves the palette as it was: the rows selected only for the
        // dialog are deselected again (a Delete has removed them already).
        for (const auto& [row, id] : shown)
            if (static_cast<std::size_t>(row) < m_rows.size() && m_rows[static_cast<std::size_t>(row)].id == id)
                m_list.SetItemState(row, 0, LVIS_SELECTED);
        return false;
    }
    Refresh();
    return true;
}

// ---- Sorting ------------------------------------------------------------------------------------------------

void SegmentDataDialog::OnSegmentHeaderClicked(int column, bool ascending)
{
    if (column == kColorColumn)
        return;
    // The list keeps selection by position, so it is remembered as ids, cleared, and set again on
    // the rows' new places after the sort.
    std::vector<std::uint16_t> selectedIds;
    for (int row : GetSelectedSegmentRowIndex()) {
        selectedIds.push_back(m_rows[static_cast<size_t>(row)].id);
        m_list.SetItemState(row, 0, LVIS_SELECTED);
    }
    // Tuples compare from left to right, so display sorts by type, then opacity type, then
    // opacity: (0,1,50) comes before (0,1,200), and that before (1,0,0). Unused places are equal
    // constants.
    const auto key = [column](const SegmentData& s) {
        switch (column) {
        case 0: return std::make_tuple(static_cast<unsigned>(s.id), 0u, 0u, std::wstring());
        case 1:
            return std::make_tuple(static_cast<unsigned>(s.display_type), static_cast<unsigned>(s.opacity_type),
                                   static_cast<unsigned>(s.opacity), std::wstring());
        case 3: return std::make_tuple(0u, 0u, 0u, s.name);
        case 4: return std::make_tuple(s.lock ? 1u : 0u, 0u, 0u, std::wstring());
        default: return std::make_tuple(0u, 0u, 0u, std::wstring());
        }
    };
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const SegmentData& a, const SegmentData& b) {
        // Descending swaps the operands instead of negating the result, which would call equal
        // rows less than each other and break the sort's ordering rule. Equal rows keep their
        // order, so sorting by name and then by display leaves names sorted within a display type.
        return ascending ? key(a) < key(b) : key(b) < key(a);
    });
    for (std::uint16_t id : selectedIds) {
        int row = 0;
        if (GetItemNoFromSegmentId(id, row))
            m_list.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    }
    m_list.CWnd::Invalidate();
}

// ---- Messages ------------------------------------------------------------------------------------------------

void SegmentDataDialog::OnGetdispinfoList(NMLVDISPINFO& info)
{
    // The list may ask for a row that m_rows does not have while count and rows are out of step;
    // such a request is left unanswered.
    const int row = info.item.iItem;
    if (row < 0 || static_cast<size_t>(row) >= m_rows.size() || !(info.item.mask & LVIF_TEXT))
        return;
    const SegmentData& s = m_rows[static_cast<size_t>(row)];
    CString text;
    switch (info.item.iSubItem) {
    case 0: text.Format(L"%05d", s.id); break;
    case 1: {
        if (s.opacity_type > 1)
            throw std::runtime_error("invalid opacity type");
        const wchar_t* letter = nullptr;
        switch (s.display_type) {
        case 0: letter = L"V"; break;
        case 1: letter = L"S"; break;
        case 2: letter = L"X"; break;
        default: throw std::runtime_error("invalid display type");
        }
        // Type X and opacity type 0 show the letter alone. Display type 0 with opacity type 1 and
        // opacity 128 gives V(128).
        if (s.display_type == 2 || s.opacity_type == 0)
            text = letter;
        else
            text.Format(L"%ls(%d)", letter, static_cast<int>(s.opacity));
        break;
    }
    case 2: break;
    case 3: text = s.name; break;
    case 4: text = s.lock ? L"Lock" : L"Unlock"; break;
    default: throw std::runtime_error("invalid type");
    }
    if (info.item.pszText && info.item.cchTextMax > 0) {
        // One place is kept for the terminator: a buffer of 260 characters takes at most 259 of
        // the text, and a longer name is cut.
        const int n = std::min(text.GetLength(), info.item.cchTextMax - 1);
        std::copy_n(text.GetString(), n, info.item.pszText);
        info.item.pszText[n] = 0;
    }
}

BOOL SegmentDataDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (CExtResizableDialog::OnNotify(wParam, lParam, pResult))
        return TRUE;
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (static_cast<int>(hdr->idFrom) != IDC_SEGMENT_LIST)
        return FALSE;
    if (hdr->code == LVN_GETDISPINFO) {
        OnGetdispinfoList(*reinterpret_cast<NMLVDISPINFO*>(lParam));
        return TRUE;
    }
    if (hdr->code == NM_DBLCLK) {
        EditSegment();
        return TRUE;
    }
    return FALSE;
}

BOOL SegmentDataDialog::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN) {
        CWnd* focus = CWnd::GetFocus();
        // Key presses end here while the list has the focus, including those OnKeyDownEditSegment
        // ignores, so Return opens the segment editor and does not reach the dialog's default
        // handling.
        if (focus == &m_list) {
            OnKeyDownEditSegment(static_cast<UINT>(pMsg->wParam));
            return TRUE;
        }
        const int id = focus && focus->GetParent() == this ? static_cast<int>(focus->GetDlgCtrlID()) : 0;
        // Return in a border field is treated like leaving the field; passed on, it would act as
        // the dialog's default button.
        if (pMsg->wParam == static_cast<WPARAM>(VK_RETURN) && (id == IDC_BORDER_WIDTH || id == IDC_BORDER_OPACITY)) {
            OnEnKillfocusEditBorder(static_cast<UINT>(id));
            return TRUE;
        }
    }
    return CExtResizableDialog::PreTranslateMessage(pMsg);
}

void SegmentDataDialog::OnKeyDownEditSegment(UINT key)
{
    // Changes a copy and stores it through SetSegmentItem, so m_lock follows the L and U keys. No
    // row is added or removed, so the selected indexes stay valid throughout the loop.
    const auto changeSelected = [this](auto change) {
        for (int row : GetSelectedSegmentRowIndex()) {
            SegmentData data = m_rows[static_cast<size_t>(row)];
            change(data);
            SetSegmentItem(data, row);
        }
        UpdateView({.segment = true});
    };
    // A letter with Control or Alt is some other command (Ctrl+S, Ctrl+V,
    // Ctrl+X): it changes no segment.
    const bool modified = GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0;
    if (modified && key != VK_RETURN && key != VK_DELETE)
        return;
    // Letter keys have the code of their capital letter, so Shift makes no difference. The display
    // types 0, 1 and 2 set here are the ones OnGetdispinfoList shows as V, S and X.
    switch (static_cast<int>(key)) {
    case VK_RETURN: EditSegment(); break;
    case VK_DELETE: DeleteSegment(); break;
    case 'L': changeSelected([](SegmentData& d) { d.lock = true; }); break;
    case 'U': changeSelected([](SegmentData& d) { d.lock = false; }); break;
    case 'V': changeSelected([](SegmentData& d) { d.display_type = 0; }); break;
    case 'S': changeSelected([](SegmentData& d) { d.display_type = 1; }); break;
    case 'X': changeSelected([](SegmentData& d) { d.display_type = 2; }); break;
    default: break;
    }
}

BOOL SegmentDataDialog::OnCmdMsg(UINT nID, int nCode)
{
    const int id = static_cast<int>(nID);
    if (nCode == static_cast<int>(EN_KILLFOCUS) && (id == IDC_BORDER_WIDTH || id == IDC_BORDER_OPACITY)) {
        OnEnKillfocusEditBorder(nID);
        return TRUE;
    }
    return CExtResizableDialog::OnCmdMsg(nID, nCode);
}

void SegmentDataDialog::OnEnKillfocusEditBorder(UINT id)
{
    int* member = static_cast<int>(id) == IDC_BORDER_WIDTH     ? &m_nBorderWidth
                  : static_cast<int>(id) == IDC_BORDER_OPACITY ? &m_nBorderOpacity
                                                               : nullptr;
    if (!member)
        return;
    // The exchange stores the typed number before its range check rejects it. With a width of 3
    // and 42 typed, the member is 42 when UpdateData fails; it is set back to 3, and
    // UpdateData(FALSE) puts 3 into the field again.
    const int saved = *member;
    if (!UpdateData(TRUE)) {
        *member = saved;
        UpdateData(FALSE);
        return;
    }
    if (m_pVoxelDialog)
        m_pVoxelDialog->OnEdited({.border = true});
}

LRESULT SegmentDataDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == CExtPopupColorMenuWnd::g_nMsgNotifyColorChangedFinally)
        return OnColorChanged();
    return CExtResizableDialog::WindowProc(message, wParam, lParam);
}

LRESULT SegmentDataDialog::OnColorChanged()
{
    CWnd* focus = CWnd::GetFocus();
    // The change counts as one of the border when the focus is on a window with a nonzero control
    // id; otherwise the voxel dialog is called with border false.
    const bool border = focus && focus->GetDlgCtrlID() != 0;
    if (m_pVoxelDialog)
        m_pVoxelDialog->OnEdited({.border = border});
    return 1;
}

} // namespace VyUI
