/*
 * Two modal dialogs for the display settings of voxel segments: one edits a single segment picked
 * by id, the other collects settings for several at once. The constructors take the starting data,
 * OnInitDialog fills the controls, OnCmdMsg reacts to clicks and selections, and OnOK reads the
 * controls back into the members before closing. Delete and Merge also close with IDOK, so their
 * marks tell them apart from a plain OK. Entries and ids are held by pointer and must outlive the
 * dialog. The input method state is kept in the registry between uses.
 */
#include "ui/VoxelSegmentDialogs.h"

#include "core/base/RegistryUtil.h"
#include "core/base/SystemUtil.h"
#include "core/geometry/ResourceHandleSwapper.h"
#include "platform/mfc/DataExchange.h"
#include "platform/win32/MessageBox.h"
#include "ui/PaletteResources.h"
#include "ui/UILibrary.h"

#include <algorithm>
#include <stdexcept>

namespace VyUI {

IMPLEMENT_DYNAMIC(VoxelSegmentSingleDialog, CDialog)
IMPLEMENT_DYNAMIC(VoxelSegmentMultiDialog, CDialog)

namespace {

constexpr const wchar_t* kSingleSection = L"VoxelSegmentSingleDialog";
constexpr const wchar_t* kMultiSection = L"VoxelSegmentMultiDialog";
// The lock box is filled from these two texts and its choice is read back by comparing with them,
// so both uses must share the same constants.
constexpr const wchar_t* kLock = L"Lock";
constexpr const wchar_t* kUnlock = L"Unlock";

// Opens the input method as it was when the dialog last closed.
void RestoreInputMethod(CWnd& dialog, const wchar_t* section)
{
    int open = 0;
    // With nothing stored yet, the input method starts closed.
    if (!Vy::RegistryUtil::Load(section, L"ImmOpenStatus", open))
        open = 0;
    Vy::SetImmOpenStatus(dialog.GetSafeHwnd(), open ? TRUE : FALSE);
}

// Switches the input method off and remembers whether it was open.
void StoreInputMethod(CWnd& dialog, const wchar_t* section)
{
    const int open = Vy::SetImmOpenStatus(dialog.GetSafeHwnd(), FALSE) ? 1 : 0;
    Vy::RegistryUtil::Save(section, L"ImmOpenStatus", open);
}

// The format must take exactly one int. With "%05d", id 7 gives "00007".
CString Padded(const wchar_t* format, int id)
{
    CString text;
    text.Format(format, id);
    return text;
}

void Enable(CWnd& dialog, std::initializer_list<int> ids, bool on)
{
    // An id without a control in the dialog is skipped.
    for (int id : ids)
        if (CWnd* control = dialog.GetDlgItem(id))
            control->EnableWindow(on);
}

} // namespace

// ---- Single ----------------------------------------------------------------------------------

VoxelSegmentSingleDialog::VoxelSegmentSingleDialog(const VoxelSegmentData& data,
                                                   const std::vector<VoxelSegmentData>& entries, bool lockColumnShown,
                                                   bool isNew, CWnd* pParent)
    : CDialog(IDD_SEGMENT_SINGLE_DIALOG, pParent), m_pEntries(&entries), m_bLockColumn(lockColumnShown), m_bNew(isNew)
{
    // OnInitDialog always selects some entry, falling back to the first, so an empty list cannot
    // be shown.
    if (entries.empty())
        throw std::runtime_error("id is empty");
    m_nId = data.id;
    m_nDisplay = data.display_type;
    m_nOpacityType = data.opacity_type;
    m_nOpacity = data.opacity;
    m_colorButton.m_clrSelected = data.color;
    m_strName = data.name;
    m_bLock = data.lock;
}

VoxelSegmentSingleDialog::~VoxelSegmentSingleDialog() = default;

INT_PTR VoxelSegmentSingleDialog::DoModal()
{
    // The dialog template belongs to this library, so its resource handle has to be in place while
    // the dialog is created and run.
    Vy::ResourceHandleSwapper swap(GetVyrenneUIInstanceHandle());
    return CDialog::DoModal();
}

void VoxelSegmentSingleDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_COLOR, m_colorButton);
    DDX_Control(pDX, IDC_ID, m_comboId);
    DDX_Control(pDX, IDC_LOCK, m_comboLock);
    DDX_Text(pDX, IDC_NAME, m_strName);
    DDX_CBIndex(pDX, IDC_DISPLAY, m_nDisplay);
    // The member is the index within the radio group: 0 for the volume's opacity, 1 for the value
    // in the edit box, matching opacity_type.
    DDX_Radio(pDX, IDC_SAME_AS_VOLUME, m_nOpacityType);
    DDX_Text(pDX, IDC_OPACITY, m_nOpacity);
    // Has to follow the DDX_Text of the same edit directly, since MFC returns the focus to the
    // control exchanged last when the check fails. UpdateData then returns FALSE, which the
    // callers take as a refused input.
    DDV_MinMaxInt(pDX, m_nOpacity, 0, 100);
}

BOOL VoxelSegmentSingleDialog::OnInitDialog()
{
    // The base call runs the first data exchange, which attaches the combo box members to their
    // windows; strings can be added only after it.
    CDialog::OnInitDialog();
    // Added in the order of the entries, because LoadEntry and OnOK use the box's index directly
    // as an index into m_pEntries. The box must therefore keep that order.
    for (const VoxelSegmentData& entry : *m_pEntries)
        m_comboId.AddString(Padded(m_bNew && entry.id == m_nId ? L"%05d(new)" : L"%05d", entry.id));
    if (m_bLockColumn) {
        m_comboLock.AddString(kLock);
        m_comboLock.AddString(kUnlock);
        m_comboLock.SetCurSel(m_comboLock.FindStringExact(-1, m_bLock ? kLock : kUnlock));
    } else {
        GetDlgItem(IDC_LOCK)->ShowWindow(SW_HIDE);
        if (CWnd* label = GetDlgItem(IDC_LOCK_LABEL))
            label->ShowWindow(SW_HIDE);
    }
    // The id last set is proposed again while its segment is listed (more
    // points go on into it); otherwise the segment passed in, so that a
    // remembered id deleted since never proposes some other segment in place
    // of a new one.
    const auto entryOf = [this](int id) {
        for (size_t i = 0; i < m_pEntries->size(); ++i)
            if ((*m_pEntries)[i].id == id)
                return static_cast<int>(i);
        return -1;
    };
    int last = 0;
    const int remembered = Vy::RegistryUtil::Load(kSingleSection, L"LastSetId", last) ? entryOf(last) : -1;
    if (remembered >= 0) {
        // SetCurSel sends no CBN_SELCHANGE, so the entry has to be loaded by hand.
        m_comboId.SetCurSel(remembered);
        LoadEntry();
    } else {
        // The controls already show the data passed to the constructor, so nothing is loaded here.
        // An id that is not listed gives -1, which max turns into the first entry.
        m_comboId.SetCurSel(std::max(entryOf(m_nId), 0));
    }
    RestoreInputMethod(*this, kSingleSection);
    if (UpdateData(TRUE))
        EnableOpacityValue();
    return TRUE;
}

// Shows the stored settings of the segment picked in the id box.
void VoxelSegmentSingleDialog::LoadEntry()
{
    const int index = m_comboId.GetCurSel();
    // GetCurSel gives a negative index when nothing is selected; the members and controls then
    // stay as they are.
    if (index < 0 || static_cast<size_t>(index) >= m_pEntries->size())
        return;
    const VoxelSegmentData& entry = (*m_pEntries)[static_cast<size_t>(index)];
    m_nId = entry.id;
    m_nDisplay = entry.display_type;
    m_nOpacityType = entry.opacity_type;
    m_nOpacity = entry.opacity;
    m_colorButton.m_clrSelected = entry.color;
    m_strName = entry.name;
    m_bLock = entry.lock;
    // The data exchange attaches this box but does not transfer its selection, so it is set
    // separately. Searching by text makes the position of the two strings irrelevant.
    if (m_bLockColumn)
        m_comboLock.SetCurSel(m_comboLock.FindStringExact(-1, m_bLock ? kLock : kUnlock));
    // Writes the entry over whatever the controls held, including edits not yet confirmed.
    // EnableOpacityValue then follows the opacity type just loaded.
    UpdateData(FALSE);
    EnableOpacityValue();
    RedrawWindow();
}

void VoxelSegmentSingleDialog::EnableOpacityValue() { Enable(*this, {IDC_OPACITY}, m_nOpacityType == 1); }

BOOL VoxelSegmentSingleDialog::OnCmdMsg(UINT nID, int nCode)
{
    const int id = static_cast<int>(nID);
    if (nCode == static_cast<int>(BN_CLICKED) && (id == IDC_SAME_AS_VOLUME || id == IDC_SPECIFY)) {
        // If the opacity text is refused, the edit box keeps its present state.
        if (UpdateData(TRUE))
            EnableOpacityValue();
        return TRUE;
    }
    if (nCode == static_cast<int>(BN_CLICKED) && id == IDC_DELETE) {
        // Set before OnOK, which closes the dialog with IDOK and leaves the mark for the caller,
        // or clears it when a value is refused.
        m_bDelete = true;
        OnOK();
        return TRUE;
    }
    if (nCode == static_cast<int>(CBN_SELCHANGE) && id == IDC_ID) {
        LoadEntry();
        return TRUE;
    }
    return CDialog::OnCmdMsg(nID, nCode);
}

// Called for OK and Cancel alike, so an id picked in the box is remembered even when the dialog is
// cancelled.
void VoxelSegmentSingleDialog::StoreRegistry()
{
    StoreInputMethod(*this, kSingleSection);
    Vy::RegistryUtil::Save(kSingleSection, L"LastSetId", m_nId);
}

void VoxelSegmentSingleDialog::OnOK()
{
    if (!UpdateData(TRUE)) {
        m_bDelete = false;   // a refused Delete is no request for a later OK
        return;
    }
    // Taken from the box again, because the fallback selection in OnInitDialog does not set m_nId.
    const int index = m_comboId.GetCurSel();
    if (index >= 0 && static_cast<size_t>(index) < m_pEntries->size())
        m_nId = (*m_pEntries)[static_cast<size_t>(index)].id;
    // Without the lock column the box is hidden and was never filled, so m_bLock keeps the value
    // it was given.
    if (m_bLockColumn) {
        CString lock;
        m_comboLock.GetWindowText(lock);
        m_bLock = lock == kLock;
    }
    // Comes after the id has been taken from the box, since m_nId is what gets remembered.
    StoreRegistry();
    EndDialog(IDOK);
}

void VoxelSegmentSingleDialog::OnCancel()
{
    StoreRegistry();
    EndDialog(IDCANCEL);
}

// ---- Multiple --------------------------------------------------------------------------------

VoxelSegmentMultiDialog::VoxelSegmentMultiDialog(const std::vector<std::uint16_t>& ids, bool mergeEnabled,
                                                 bool lockColumnShown, CWnd* pParent)
    : CDialog(IDD_SEGMENT_MULTI_DIALOG, pParent), m_pIds(&ids), m_bMerge(mergeEnabled), m_bLockColumn(lockColumnShown)
{
}

VoxelSegmentMultiDialog::~VoxelSegmentMultiDialog() = default;

INT_PTR VoxelSegmentMultiDialog::DoModal()
{
    Vy::ResourceHandleSwapper swap(GetVyrenneUIInstanceHandle());
    return CDialog::DoModal();
}

void VoxelSegmentMultiDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_COLOR, m_colorButton);
    DDX_Control(pDX, IDC_IDS, m_listIds);
    DDX_Check(pDX, IDC_CHECK_COLOR, m_bColor);
    DDX_Check(pDX, IDC_CHECK_NAME, m_bName);
    DDX_Check(pDX, IDC_CHECK_DISPLAY, m_bDisplay);
    DDX_Check(pDX, IDC_CHECK_OPACITY, m_bOpacity);
    DDX_Check(pDX, IDC_CHECK_LOCK, m_bLock);
    DDX_Text(pDX, IDC_NAME, m_strName);
    DDX_CBIndex(pDX, IDC_DISPLAY, m_nDisplay);
    DDX_Radio(pDX, IDC_SAME_AS_VOLUME, m_nOpacityType);
    DDX_Text(pDX, IDC_OPACITY, m_nOpacity);
    // The opacity is read and checked even while its check box is clear, so a bad number there
    // also refuses OK, Delete and Merge.
    DDV_MinMaxInt(pDX, m_nOpacity, 0, 100);
    DDX_CBIndex(pDX, IDC_LOCK, m_nLock);
}

BOOL VoxelSegmentMultiDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Sorted in a copy, so the caller's vector keeps its order.
    std::vector<std::uint16_t> ids = *m_pIds;
    std::sort(ids.begin(), ids.end());
    // Inserting at the current count appends, which preserves the sorted order. The width is a
    // minimum: 7 shows as "007", 1200 as "1200".
    for (std::uint16_t id : ids)
        m_listIds.InsertItem(m_listIds.GetItemCount(), Padded(L"%03d", id));
    // The value controls start disabled and are released by their check boxes in OnCmdMsg.
    Enable(*this, {IDC_COLOR, IDC_NAME, IDC_DISPLAY, IDC_SAME_AS_VOLUME, IDC_SPECIFY, IDC_OPACITY, IDC_LOCK}, false);
    if (!m_bLockColumn) {
        GetDlgItem(IDC_CHECK_LOCK)->ShowWindow(SW_HIDE);
        GetDlgItem(IDC_LOCK)->ShowWindow(SW_HIDE);
    }
    if (!m_bMerge)
        GetDlgItem(IDC_MERGE)->ShowWindow(SW_HIDE);
    RestoreInputMethod(*this, kMultiSection);
    return TRUE;
}

void VoxelSegmentMultiDialog::EnableOpacityValue()
{
    // Needs both the opacity check box and the second radio button, so clearing the check box
    // disables the edit even when a specified value is chosen.
    Enable(*this, {IDC_OPACITY}, m_bOpacity != 0 && m_nOpacityType == 1);
}

BOOL VoxelSegmentMultiDialog::OnCmdMsg(UINT nID, int nCode)
{
    const int id = static_cast<int>(nID);
    if (nCode != static_cast<int>(BN_CLICKED))
        return CDialog::OnCmdMsg(nID, nCode);
    switch (id) {
    case IDC_CHECK_COLOR:
        if (UpdateData(TRUE))
            Enable(*this, {IDC_COLOR}, m_bColor != 0);
        return TRUE;
    case IDC_CHECK_NAME:
        if (UpdateData(TRUE))
            Enable(*this, {IDC_NAME}, m_bName != 0);
        return TRUE;
    case IDC_CHECK_DISPLAY:
        if (UpdateData(TRUE))
            Enable(*this, {IDC_DISPLAY}, m_bDisplay != 0);
        return TRUE;
    case IDC_CHECK_LOCK:
        // The result can be ignored: DoDataExchange reads m_bLock before it reaches the opacity
        // check, so the flag is current even if that check fails.
        UpdateData(TRUE);
        Enable(*this, {IDC_LOCK}, m_bLock != 0);
        return TRUE;
    case IDC_CHECK_OPACITY:
        if (UpdateData(TRUE)) {
            // The radio buttons follow the check box alone; the edit box depends on the chosen
            // type as well and is handled separately.
            Enable(*this, {IDC_SAME_AS_VOLUME, IDC_SPECIFY}, m_bOpacity != 0);
            EnableOpacityValue();
        }
        return TRUE;
    case IDC_SAME_AS_VOLUME:
    case IDC_SPECIFY:
        if (UpdateData(TRUE))
            EnableOpacityValue();
        return TRUE;
    case IDC_DELETE:
        m_bDelete = true;
        OnOK();
        return TRUE;
    case IDC_MERGE:
        // Like Delete, this closes through OnOK with IDOK, so the caller must look at the marks to
        // know what was asked.
        m_bMergeMark = true;
        OnOK();
        return TRUE;
    default:
        return CDialog::OnCmdMsg(nID, nCode);
    }
}

// No id is remembered here, unlike in the single dialog.
void VoxelSegmentMultiDialog::StoreRegistry() { StoreInputMethod(*this, kMultiSection); }

void VoxelSegmentMultiDialog::OnOK()
{
    // A refused value keeps the dialog open as the user has it: the input
    // method stays as it is and nothing is remembered before the dialog ends.
    if (!UpdateData(TRUE)) {
        m_bDelete = m_bMergeMark = false;   // a refused Delete or Merge is no request for a later OK
        return;
    }
    StoreRegistry();
    EndDialog(IDOK);
}

void VoxelSegmentMultiDialog::OnCancel()
{
    // Cancelling also switches the input method off and stores its state, so the next opening
    // restores it.
    StoreRegistry();
    EndDialog(IDCANCEL);
}

} // namespace VyUI
