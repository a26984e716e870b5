/*
 * Shows a palette with a tree of four fixed view directions and a folder of user cameras, and
 * applies a double-clicked entry to the active view. A camera item holds as its item data the
 * index of its entry in the tree's m_camera list, so inserting, deleting and dragging must keep
 * item order and list order in step. Deletions pass through the TVN_DELETEITEM notification, where
 * the entry is erased and later items are renumbered; two flags suspend this while items leave the
 * tree but their cameras stay. The dialog fills the tree when it opens and adds the current view
 * under a name the user enters. Edits set m_bChanged, and the list is written back when the tree
 * window is destroyed.
 */
#include "ui/CameraDialog.h"

#include "core/base/FileWriteFailure.h"
#include "core/framework/ActiveFrame.h"
#include "core/base/StringUtil.h"
#include "core/geometry/ResourceHandleSwapper.h"
#include "core/view/VyvView.h"
#include "core/view/VyvViewOperation.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/DataExchange.h"
#include "platform/win32/MessageBox.h"
#include "ui/PresetArchive.h"
#include "ui/PaletteResources.h"
#include "ui/UILibrary.h"

#include <cmath>
#include <vector>

namespace VyUI {

IMPLEMENT_DYNAMIC(CameraNameDialog, CDialog)
IMPLEMENT_DYNAMIC(CameraTree, DragableTree)
IMPLEMENT_DYNAMIC(CameraDialog, CExtResizableDialog)

namespace {

// Proposed names of new cameras count within one run.
int s_nCameraNumber = 1;

// The image number tells what kind of item a tree node is. Numbers 1 to 4 belong to the fixed view
// directions, so a new kind must not reuse a number from 0 to 6.
constexpr int kImageCamera = 0;
constexpr int kImageDefaultFolder = 5;
constexpr int kImageUserFolder = 6;

// The string resource must hold a format with exactly one integer placeholder, since the number is
// the only argument passed to it.
std::wstring FormatNumber(UINT formatId, int number)
{
    CString text;
    text.Format(Vy::LoadResourceString(formatId).c_str(), number);
    return text.GetString();
}

} // namespace

// ---- Name dialog ------------------------------------------------------------------------

CameraNameDialog::CameraNameDialog(CWnd* pParent) : CDialog(IDD_CAMERA_NAME_DIALOG, pParent) {}
CameraNameDialog::~CameraNameDialog() = default;

INT_PTR CameraNameDialog::DoModal()
{
    // The swap lives on the stack for the whole modal run, so the dialog template is looked up in
    // the UI library's resources.
    Vy::ResourceHandleSwapper swap(GetVyrenneUIInstanceHandle());
    return CDialog::DoModal();
}

void CameraNameDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_CAMERA_NAME, m_strName);
}

void CameraNameDialog::OnOK()
{
    // UpdateData copies the typed text into m_strName through DoDataExchange, so the test below
    // sees the current input. Both early returns leave the dialog open. A name made only of spaces
    // is not empty and is accepted.
    if (!UpdateData(TRUE))
        return;
    if (m_strName.IsEmpty()) {
        AfxMessageBox(Vy::LoadResourceString(IDS_CAMERA_INPUT_NAME).c_str(), MB_OK);
        return;
    }
    EndDialog(IDOK);
}

// ---- Tree ----------------------------------------------------------------------------------

CameraTree::CameraTree(const wchar_t* presetFilePath) : m_camera(presetFilePath) {}
CameraTree::~CameraTree() = default;

// Answers 0 when the image cannot be read or when the normal and selected images differ. That is
// also the value of kImageCamera, so 0 proves a camera only for a valid item inserted with equal
// images.
int CameraTree::GetImage(HTREEITEM hItem) const
{
    int image = 0;
    int selected = 0;
    if (!GetItemImage(hItem, image, selected))
        return 0;
    return image == selected ? image : 0;
}

// Finds the folder by its image among the top-level items, not by its text. The answer is null
// once the user has deleted the folder, so callers must test it.
HTREEITEM CameraTree::GetCommonWorkspaceFolderItem() const
{
    for (HTREEITEM h = GetRootItem(); h; h = GetNextSiblingItem(h))
        if (GetImage(h) == kImageUserFolder)
            return h;
    return nullptr;
}

void CameraTree::Initialize()
{
    SetMultiSelect(FALSE);
    SetPicturesAndFont(m_imageList, IDB_CAMERA_IMAGES);
    const auto insert = [this](UINT text, int image, LPARAM data, HTREEITEM parent) {
        // Both image arguments get the same number because GetImage reports 0 for an item whose
        // two images differ.
        return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM,
                          Vy::LoadResourceString(text).c_str(), image, image, 0, 0, data, parent, TVI_LAST);
    };
    const HTREEITEM directions = insert(IDS_CAMERA_DEFAULT, kImageDefaultFolder, 0, TVI_ROOT);
    // The direction items carry the view direction itself as item data, not a list index; the
    // double click casts it back.
    insert(IDS_CAMERA_XY, 1, Vy::VIEW_XY, directions);
    insert(IDS_CAMERA_YZ, 2, Vy::VIEW_YZ, directions);
    insert(IDS_CAMERA_ZX, 3, Vy::VIEW_ZX, directions);
    insert(IDS_CAMERA_XYZ, 4, Vy::VIEW_XYZ, directions);
    insert(IDS_CAMERA_USER_SETTING, kImageUserFolder, 0, TVI_ROOT);

    // The file is read into a copy, and AddCamera then appends each camera to m_camera and to the
    // tree together. Loading into m_camera directly would enter each camera twice and change the
    // list while the loop walks it. Entries AddCamera refuses are missing from m_camera, so a
    // later save writes the list without them.
    CommonWorkspaceCamera saved = m_camera;
    saved.Load();
    m_bLoadFailed = saved.LoadFailed();
    for (const CameraData& camera : saved.GetData())
        AddCamera(camera);
    m_bChanged = false;   // read, not changed
    ExpandAll(true);
}

bool CameraTree::AddCamera(const CameraData& camera)
{
    // The scale must be finite and above zero: 0.0, a negative number, NaN and infinity are all
    // refused before the tree or the list is touched.
    if (!(std::isfinite(camera.dScale) && camera.dScale > 0.0 && camera.matrix.IsValid()))
        return false;
    const HTREEITEM folder = GetCommonWorkspaceFolderItem();
    // The item data is the list size before AddData, which is the index the appended entry will
    // get: with two cameras stored, the new item holds 2. Taking the size after AddData would be
    // off by one.
    const HTREEITEM item =
        InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, camera.sName.c_str(), kImageCamera,
                   kImageCamera, 0, 0, static_cast<LPARAM>(m_camera.GetData().size()), folder ? folder : TVI_ROOT,
                   TVI_LAST);
    CTreeCtrl::SelectItem(item);
    m_camera.AddData(camera);
    m_bChanged = true;
    if (folder && !IsExpanded(folder))
        CMultiTree::SetItemState(folder, TVIS_EXPANDED, TVIS_EXPANDED);
    return true;
}

// A false argument does nothing at all, not even a repaint. With true, the folder's items are
// rebuilt from m_camera, which is the master copy, and the item data is numbered afresh from 0.
void CameraTree::Invalidate(bool bInvalidate)
{
    if (!bInvalidate)
        return;
    if (const HTREEITEM folder = GetCommonWorkspaceFolderItem()) {
        // Each DeleteItem below sends TVN_DELETEITEM. Without this flag OnItemDeleted would erase
        // the matching camera each time, and the list would be empty before the refill.
        m_bInvalidating = true;
        try {
            while (const HTREEITEM child = GetChildItem(folder))
                DeleteItem(child);
            const std::vector<CameraData>& cameras = m_camera.GetData();
            for (size_t i = 0; i < cameras.size(); ++i)
                InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, cameras[i].sName.c_str(),
                           kImageCamera, kImageCamera, 0, 0, static_cast<LPARAM>(i), folder, TVI_LAST);
        } catch (const std::exception&) {
            // A rebuild that fails leaves what it made; the repaint follows.
        }
        m_bInvalidating = false;
    }
    CWnd::Invalidate();
}

// Serves both the rename dialog and label editing. The label changes for whatever item is given,
// but the stored name changes only for a direct child of the user folder with an index inside the
// list.
void CameraTree::ResetName(HTREEITEM hItem, const std::wstring& name)
{
    SetItemText(hItem, name.c_str());
    const HTREEITEM folder = GetCommonWorkspaceFolderItem();
    if (folder && GetParentItem(hItem) == folder) {
        const size_t index = GetItemData(hItem);
        if (index < m_camera.GetData().size()) {
            CameraData camera = m_camera.GetNthData(index);
            camera.sName = name;
            m_camera.SetNthData(index, camera);
            m_bChanged = true;
        }
    }
}

void CameraTree::ChangeCameraName(HTREEITEM hItem)
{
    if (!IsItem(hItem))
        return;
    CameraNameDialog dialog;
    dialog.SetName(GetItemText(hItem));
    if (dialog.DoModal() != IDOK)
        return;
    ResetName(hItem, dialog.GetName().GetString());
    CWnd::Invalidate();
}

void CameraTree::DeleteCaretItem()
{
    const HTREEITEM caret = GetSelectedItem();
    if (!caret)
        return;
    // The "User Setting" folder leaves the tree, never the saved cameras.
    m_bDeletingFolder = GetImage(caret) == kImageUserFolder;
    // Deleting a folder also deletes its children, with a notification for each during this call,
    // so the flag may be cleared only afterwards.
    DeleteItem(caret);
    m_bDeletingFolder = false;
}

// Runs while the deleted item can still be asked for its image, parent and next sibling.
void CameraTree::OnItemDeleted(const NMTREEVIEW& nm)
{
    if (m_bInvalidating || m_bDeletingFolder)
        return;
    const HTREEITEM item = nm.itemOld.hItem;
    if (GetImage(item) != kImageCamera)
        return;
    const size_t index = static_cast<size_t>(nm.itemOld.lParam);
    // Later siblings move down by one to match the list after the erase. Deleting index 1 of 0, 1,
    // 2 gives the last item 1, and RemoveData(1) moves its camera to the same place.
    size_t next = index;
    for (HTREEITEM h = GetNextSiblingItem(item); h; h = GetNextSiblingItem(h))
        SetItemData(h, next++);
    const HTREEITEM folder = GetCommonWorkspaceFolderItem();
    if (folder && GetParentItem(item) == folder && index < m_camera.GetData().size()) {
        m_camera.RemoveData(index);
        m_bChanged = true;
    }
}

void CameraTree::OnLButtonDblClk(UINT nFlags, CPoint point)
{
    const HTREEITEM item = HitTest(point);
    if (!item) {
        DragableTree::OnLButtonDblClk(nFlags, point);
        return;
    }
    const int image = GetImage(item);
    if (image == kImageDefaultFolder || image == kImageUserFolder) {
        DragableTree::OnLButtonDblClk(nFlags, point);
        return;
    }
    // Without an active view the double click ends here and the base class does not see it.
    Vy::VyvView* view = Vy::GetActiveVyView();
    if (!view)
        return;
    if (image >= 1 && image <= 4) {
        Vy::VyvViewOperationChangeViewDirection operation(static_cast<Vy::EViewDirection>(GetItemData(item)));
        // The parent test also holds for a camera at top level once the folder is gone, because
        // both sides are then null.
        operation.Execute(view);
    } else if (image == kImageCamera && GetParentItem(item) == GetCommonWorkspaceFolderItem()) {
        const size_t index = GetItemData(item);
        if (index < m_camera.GetData().size()) {
            const CameraData& camera = m_camera.GetNthData(index);
            // Only direction and scale come from the stored camera; the view keeps its own view
            // angle.
            view->ChangeViewDirection(camera.matrix, camera.dScale, view->GetViewAngle());
        }
    }
    DragableTree::OnLButtonDblClk(nFlags, point);
}

void CameraTree::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (static_cast<int>(nChar) == VK_DELETE)
        DeleteCaretItem();
    DragableTree::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CameraTree::OnRightClick()
{
    CMenu menu;
    {
        Vy::ResourceHandleSwapper swap(GetVyrenneUIInstanceHandle());
        menu.LoadMenu(IDR_CAMERA_MENU);
    }
    CPoint cursor;
    ::GetCursorPos(&cursor);
    CPoint client = cursor;
    ScreenToClient(&client);
    UINT flags = 0;
    const HTREEITEM hit = HitTest(client, &flags);
    // The menu commands act on the selected item, so the clicked item must be selected before the
    // menu opens. A click on empty space clears the selection.
    CTreeCtrl::SelectItem(hit);
    CMenu* popup = menu.GetSubMenu(0);
    // The tree is the menu's owner, so the chosen command arrives in its OnCmdMsg.
    if (popup && hit && (flags & (TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON)) &&
        GetImage(hit) == kImageCamera)
        popup->TrackPopupMenu(TPM_LEFTALIGN | TPM_RIGHTBUTTON, cursor.x, cursor.y, this);
    menu.DestroyMenu();
}

BOOL CameraTree::OnCmdMsg(UINT nID, int nCode)
{
    if (nCode == 0 && nID == IDM_CAMERA_RENAME) {
        ChangeCameraName(GetSelectedItem());
        return TRUE;
    }
    if (nCode == 0 && nID == IDM_CAMERA_DELETE) {
        DeleteCaretItem();
        return TRUE;
    }
    return DragableTree::OnCmdMsg(nID, nCode);
}

BOOL CameraTree::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_NOTIFY) {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
        switch (hdr->code) {
        case TVN_DELETEITEM:
            // Our handler runs before the base class, while the item's place among its siblings
            // can still be read.
            OnItemDeleted(*reinterpret_cast<const NMTREEVIEW*>(lParam));
            DragableTree::OnChildNotify(message, wParam, lParam, pResult);
            *pResult = 0;
            return TRUE;
        // A non-zero result cancels the edit, so only camera labels can be edited in place.
        case TVN_BEGINLABELEDIT: {
            const auto* info = reinterpret_cast<const NMTVDISPINFO*>(lParam);
            *pResult = GetImage(info->item.hItem) == kImageCamera ? 0 : 1;
            return TRUE;
        }
        // The result stays 0, which tells the control not to store the text itself; ResetName sets
        // the label and the stored name together. Null text means the edit was cancelled, and
        // empty text is refused with a message, leaving the old name.
        case TVN_ENDLABELEDIT: {
            const auto* info = reinterpret_cast<const NMTVDISPINFO*>(lParam);
            *pResult = 0;
            if (!info->item.pszText)
                return TRUE;
            if (!*info->item.pszText) {
                AfxMessageBox(Vy::LoadResourceString(IDS_CAMERA_INPUT_NAME).c_str(), MB_OK);
                return TRUE;
            }
            ResetName(info->item.hItem, info->item.pszText);
            return TRUE;
        }
        case NM_RCLICK:
            OnRightClick();
            *pResult = 0;
            return TRUE;
        default:
            break;
        }
    }
    return DragableTree::OnChildNotify(message, wParam, lParam, pResult);
}

void CameraTree::OnDestroy()
{
    // The list is written back only when the user changed it: a palette
    // closed as it was read leaves the file as it was (and a list that could
    // not be read whole keeps the damaged file, and its copy ".bak"). A list
    // that cannot be written is told: the user's cameras would be lost.
    if (m_bChanged)
        Vy::WriteOrReport(L"カメラの一覧を保存できませんでした", m_camera.GetFilePath(), [this] { return m_camera.Save(); });
    // The base call must follow the save: items deleted during teardown could reach OnItemDeleted
    // and take their cameras out of the list.
    DragableTree::OnDestroy();
}

bool CameraTree::OnCanDrag(HTREEITEM hItem) const { return GetImage(hItem) == kImageCamera; }

// Cameras can be dropped only directly into the user folder, which keeps them siblings in one run,
// as the renumbering needs.
bool CameraTree::OnCanDrop(HTREEITEM, HTREEITEM hParent, HTREEITEM) const
{
    return hParent && hParent != TVI_ROOT && GetImage(hParent) == kImageUserFolder;
}

// Moves a camera by inserting a copy and then deleting the original. Dragging A behind C in A, B,
// C gives target 3 and the list A, B, C, A; deleting the old item at index 0 renumbers the rest to
// 0, 1, 2 and leaves B, C, A. The checks that can refuse the drop come before the first change.
bool CameraTree::OnDrop(HTREEITEM hItem, HTREEITEM hParent, HTREEITEM hAfter, bool, bool)
{
    if (GetImage(hItem) != kImageCamera)
        return false;
    const size_t source = GetItemData(hItem);
    if (source >= m_camera.GetData().size())
        return false;
    size_t target = 0;
    if (hAfter == TVI_LAST)
        target = m_camera.GetData().size();
    else if (hAfter == TVI_FIRST)
        target = 0;
    else
        target = GetItemData(hAfter) + 1;
    if (target > m_camera.GetData().size())
        return false;
    const CameraData copy = m_camera.GetNthData(source);
    m_camera.InsertData(target, copy);
    const HTREEITEM moved = InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM,
                                       GetItemText(hItem), kImageCamera, kImageCamera, 0, 0,
                                       static_cast<LPARAM>(target), hParent, hAfter);
    // When the target lies before the source, this loop also raises the old item's index by one.
    // DeleteItem below then erases the shifted original and not its neighbour.
    size_t next = target + 1;
    for (HTREEITEM h = GetNextSiblingItem(moved); h; h = GetNextSiblingItem(h))
        SetItemData(h, next++);
    for (HTREEITEM p = GetParentItem(moved); p; p = GetParentItem(p))
        Expand(p, TVE_EXPAND);
    m_bChanged = true;
    DeleteItem(hItem);   // renumbers the items after it and erases the old entry
    return true;
}

// ---- Palette ------------------------------------------------------------------------------

CameraDialog::CameraDialog(const wchar_t* presetFilePath, CWnd* pParent)
    : CExtResizableDialog(IDD_CAMERA_DIALOG, pParent), m_pTree(new CameraTree(presetFilePath))
{
}

CameraDialog::~CameraDialog()
{
    // The window must go before the object does, so that CameraTree::OnDestroy still runs on a
    // complete tree and can save the list.
    if (m_pTree->GetSafeHwnd())
        m_pTree->DestroyWindow();
    delete m_pTree;
}

BOOL CameraDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    Vy::ResourceHandleSwapper swap(GetVyrenneUIInstanceHandle());
    return CExtResizableDialog::Create(nIDTemplate, pParentWnd);
}

void CameraDialog::Invalidate(bool bInvalidate) { m_pTree->Invalidate(bInvalidate); }

void CameraDialog::DoDataExchange(CDataExchange* pDX)
{
    CExtResizableDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CAMERA_TREE, *m_pTree);
    DDX_Control(pDX, IDC_CAMERA_ADD, m_btnAddCamera);
}

BOOL CameraDialog::OnInitDialog()
{
    // The base call runs DoDataExchange, which attaches m_pTree to its control; the tree has no
    // window to insert items into before that.
    CExtResizableDialog::OnInitDialog();
    m_pTree->Initialize();
    m_btnAddCamera.EnableWindow(m_pTree->CanAddItem());
    AddAnchor(IDC_CAMERA_TREE, __RDA_LT, __RDA_RB);
    AddAnchor(IDC_CAMERA_ADD, __RDA_RB, __RDA_RB);
    ShowSizeGrip(FALSE);
    return TRUE;
}

BOOL CameraDialog::OnCmdMsg(UINT nID, int nCode)
{
    if (static_cast<int>(nID) == IDC_CAMERA_ADD && nCode == static_cast<int>(BN_CLICKED)) {
        OnAddCamera();
        return TRUE;
    }
    return CExtResizableDialog::OnCmdMsg(nID, nCode);
}

BOOL CameraDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    // The base class goes first, and a notification it reports as handled does not reach the
    // button update below.
    if (CExtResizableDialog::OnNotify(wParam, lParam, pResult))
        return TRUE;
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (static_cast<int>(hdr->idFrom) == IDC_CAMERA_TREE && hdr->code == TVN_SELCHANGED) {
        m_btnAddCamera.EnableWindow(m_pTree->CanAddItem());
        return TRUE;
    }
    return FALSE;
}

void CameraDialog::OnAddCamera()
{
    Vy::VyvView* view = Vy::GetActiveVyView();
    if (!view)
        return;
    CameraNameDialog dialog;
    dialog.SetName(FormatNumber(IDS_CAMERA_NAME_FORMAT, s_nCameraNumber).c_str());
    if (dialog.DoModal() != IDOK)
        return;
    const std::wstring name = dialog.GetName().GetString();
    // The number advances only after OK, so a cancelled dialog proposes the same number again. It
    // advances even if AddCamera then refuses the view.
    ++s_nCameraNumber;
    ON_Xform modelView;
    ON_Xform projection;
    double zNear = 0.0;
    double zFar = 0.0;
    // The projector is read after the name dialog closes, so the camera records the view as it
    // stands then. Only the model-view matrix and the scale are kept.
    view->GetProjector(modelView, projection, zNear, zFar);
    if (!m_pTree->AddCamera(CameraData(view->GetScale(), modelView, name)))
        AfxMessageBox(L"表示中の視点の値が正しくないため、カメラを登録できませんでした", MB_OK | MB_ICONEXCLAMATION);
}

} // namespace VyUI
