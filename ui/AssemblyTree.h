// AssemblyTree: the tree of the assembly palette. It shows the instance tree
// of one model (the model of its AssemblyTreeTarget) with a three-state check
// box at every item: 0 the instance is hidden, 1 it is visible and every
// ancestor item is ticked, 2 it is visible under an ancestor that is not
// (a grey tick). Items show pictures of bitmap 171 of this library by the
// type the target gives (ItemType); the work body's instance is left out.
//
// A click on a check box (press and release on the same box) shows or hides
// the clicked instance, or every selected one when the clicked item is
// selected, sets the boxes of every item that shows those instances, greys
// or un-greys the ticked boxes below them, lets the target tessellate the
// model again (OnTessellate) and repaints the tree and every view of the
// model. Space does the same for the caret item. Clicks elsewhere select
// (multiple selection); there is no drag and drop.
//
// The tree shares its target with whoever made it (the child frame of the
// model's view); the item-to-instance maps live in the target while it is
// on the tree. A target taken off the tree keeps which instances were
// expanded and gets them back when it is set again.
//
// The tree follows its model: when an instance, assembly or body is created
// in the model or destroyed, it rebuilds itself once the message queue gets
// to it (after the command that changed the model), keeping what was
// expanded, and only when the model's instance tree no longer matches the
// items. A box click that comes before that rebuild is the rebuild alone:
// the item's instance may be gone from the model.
//
// Only AssemblyDialog makes the tree. User-interface thread only.
#pragma once

#include "platform/mfc/CImageList.h"
#include "ui/DragableTree.h"

#include <boost/intrusive_ptr.hpp>

#include <memory>

namespace Vy {
class VymInstance;
class VymModel;
} // namespace Vy

namespace VyUI {

class AssemblyDialog;
class AssemblyTreeTarget;

class AssemblyTree : public DragableTree {
    DECLARE_DYNAMIC(AssemblyTree)

public:
    // The picture of an item: its index in the tree's image list.
    enum ItemType {
        ITEM_SOLID = 0,    // a solid cube
        ITEM_OPENED = 1,   // a cube cut open
        ITEM_FOLDER = 2,   // a folder
    };

    ~AssemblyTree() override;

    // Rebuilds the tree from the target when bInvalidate is true and there
    // is a target; every item comes out collapsed.
    void Invalidate(bool bInvalidate);
    std::shared_ptr<AssemblyTreeTarget> GetTarget() const { return m_pTarget; }
    // Takes the old target off the tree (remembering its expanded
    // instances), shows the new one with its remembered expansion and its
    // title on the palette. An empty pointer leaves the tree empty and the
    // title as it was.
    void SetTarget(std::shared_ptr<AssemblyTreeTarget> target);

    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool OnCanDrag(HTREEITEM) const override { return false; }
    bool OnCanDrop(HTREEITEM, HTREEITEM, HTREEITEM) const override { return false; }
    bool OnDrop(HTREEITEM, HTREEITEM, HTREEITEM, bool, bool) override { return true; }

private:
    friend class AssemblyDialog;
    // Tells the tree of the model's instance tree changes.
    class ModelWatch;

    explicit AssemblyTree(AssemblyDialog* dialog);

    // The image list and the font; once, from the palette's OnInitDialog.
    void Initialize();
    void InvalidateAllView() const;
    void MarkDocumentsModified() const;
    void Rebuild();
    void AddInstanceWithChild(boost::intrusive_ptr<Vy::VymInstance> instance, HTREEITEM hParent);
    HTREEITEM InsertInstance(boost::intrusive_ptr<Vy::VymInstance> instance, HTREEITEM hParent, HTREEITEM hAfter);
    bool IsAllParentVisible(HTREEITEM hItem) const;
    void ChangeChildState(HTREEITEM hItem, int nOldCheck, int nNewCheck);
    // The item whose check box is under the mouse cursor; null elsewhere.
    HTREEITEM GetCheckedItem() const;
    // What a click on the box of hItem does.
    void ToggleVisibility(HTREEITEM hItem);
    // Clears the target's maps and deletes every item.
    void ClearItems();
    // Keeps the expanded instances in the target / expands their items.
    void RememberExpansion();
    void RestoreExpansion();

    // Watching the target's model (StartWatching after the target is set,
    // StopWatching before it goes).
    void StartWatching();
    void StopWatching();
    // A tree object of the model came or went: a rebuild is queued once.
    void OnModelTreeChanged();
    // The queued rebuild, when the items no longer show the model's
    // instance tree; true when it rebuilt.
    bool FollowModel();
    bool ShowsModelTree() const;

    AssemblyDialog* m_pDialog;
    std::shared_ptr<AssemblyTreeTarget> m_pTarget;
    CImageList m_imageList;
    HTREEITEM m_hPressedItem = nullptr;
    std::shared_ptr<ModelWatch> m_pWatch;
    boost::intrusive_ptr<Vy::VymModel> m_pWatchedModel;
    bool m_bFollowPending = false;   // a rebuild is queued
};

} // namespace VyUI
