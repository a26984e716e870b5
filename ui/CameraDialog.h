// The camera palette: a docked dialog (template 136) with a tree of camera
// positions and one button. The tree has two folders: "Default" with four
// fixed view directions and "User Setting" with the cameras the user saved
// (CommonWorkspaceCamera, kept in "CameraPreset.xml": read when the tree is
// initialised, written when its window is destroyed). A double click turns
// the active 3-D view to a direction or moves it to a saved camera; the
// button saves the active view's camera under a name asked for in
// CameraNameDialog (template 145). Saved cameras can be renamed (in place or
// through the context menu), deleted (menu or Delete key) and reordered by
// dragging within "User Setting".
//
// The file is never written over when it could not be read whole, unless
// the user changed the list (the damaged file is kept as ".bak" by the
// list); deleting the "User Setting" folder takes it off the tree until the
// next start and leaves the saved cameras in the list.
//
// User-interface thread only.
#pragma once

#include "platform/mfc/CExtResizableDialog.h"
#include "platform/mfc/CImageList.h"
#include "ui/CommonWorkspaceCamera.h"
#include "ui/DragableTree.h"

#include <string>

namespace VyUI {

class CameraNameDialog : public CDialog {
    DECLARE_DYNAMIC(CameraNameDialog)

public:
    explicit CameraNameDialog(CWnd* pParent = nullptr);
    ~CameraNameDialog() override;
    const CString& GetName() const { return m_strName; }
    void SetName(const wchar_t* name) { m_strName = name ? name : L""; }
    // Runs on template 145 of this library.
    INT_PTR DoModal() override;

    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;

private:
    CString m_strName;
};

class CameraTree : public DragableTree {
    DECLARE_DYNAMIC(CameraTree)

public:
    explicit CameraTree(const wchar_t* presetFilePath);
    ~CameraTree() override;

    void Initialize();
    void Invalidate(bool bInvalidate);
    bool CanAddItem() const { return true; }
    // Refuses (false, nothing added) a camera that is not a place: a scale
    // that is not a positive finite number or a transform with a NaN or
    // infinite element. Written out, it would make the file unreadable from
    // that camera on; applied, it would leave the view drawing nothing.
    bool AddCamera(const CameraData& camera);
    void ChangeCameraName(HTREEITEM hItem);
    void ResetName(HTREEITEM hItem, const std::wstring& name);
    const CommonWorkspaceCamera& GetCameras() const { return m_camera; }

    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnDestroy() override;
    BOOL OnCmdMsg(UINT nID, int nCode) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

protected:
    bool OnCanDrag(HTREEITEM hItem) const override;
    bool OnCanDrop(HTREEITEM hItem, HTREEITEM hParent, HTREEITEM hAfter) const override;
    bool OnDrop(HTREEITEM hItem, HTREEITEM hParent, HTREEITEM hAfter, bool bShift, bool bControl) override;

private:
    // The item's image when image and selected image agree, else 0.
    int GetImage(HTREEITEM hItem) const;
    HTREEITEM GetCommonWorkspaceFolderItem() const;
    void DeleteCaretItem();
    void OnItemDeleted(const NMTREEVIEW& nm);
    void OnRightClick();

    CImageList m_imageList;
    bool m_bInvalidating = false;
    CommonWorkspaceCamera m_camera;
    bool m_bLoadFailed = false;       // the file was there but could not be read whole
    bool m_bChanged = false;          // the user changed the list since it was read
    bool m_bDeletingFolder = false;   // the "User Setting" folder is being deleted
};

class CameraDialog : public CExtResizableDialog {
    DECLARE_DYNAMIC(CameraDialog)

public:
    CameraDialog(const wchar_t* presetFilePath, CWnd* pParent);
    ~CameraDialog() override;

    // Creates the palette from template 136 of this library.
    BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr) override;
    void Invalidate(bool bInvalidate);
    CameraTree* GetTree() const { return m_pTree; }

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCmdMsg(UINT nID, int nCode) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    // The add-camera action of button 2013.
    void OnAddCamera();

private:
    CameraTree* m_pTree;
    CExtButton m_btnAddCamera;
};

} // namespace VyUI
