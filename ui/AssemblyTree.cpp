/*
 * Shows a model's instances as tree items and keeps items, check boxes and instance visibility in
 * step. SetTarget rebuilds the tree from the target's model and starts a listener on it; two maps
 * in the target, instance by item and items by instance, are filled on insertion and cleared
 * together with the items. Model notices only set a pending flag and post a message, and
 * FollowModel later compares both trees and rebuilds if they differ. Box clicks and the space key
 * meet in ToggleVisibility, which calls FollowModel first so that it does not work on outdated
 * items.
 */
#include "ui/AssemblyTree.h"

#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "core/model/VymModelEventListener.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CDocument.h"
#include "ui/AssemblyDialog.h"
#include "ui/AssemblyTreeTarget.h"
#include "ui/PaletteResources.h"
#include "ui/ViewUtil.h"

#include <functional>
#include <list>
#include <set>
#include <utility>
#include <vector>

namespace VyUI {

namespace {

// Queued by OnModelTreeChanged, handled by WindowProc.
constexpr UINT kFollowModelMessage = WM_USER + 0x3A52;

} // namespace

// The model's listener on behalf of the tree; stopped before the tree lets
// go of it (the model may hold it until its next notice).
class AssemblyTree::ModelWatch final : public Vy::VymModelEventListener {
public:
    explicit ModelWatch(AssemblyTree* tree) : m_pTree(tree) {}
    // From here on notices do nothing, even if the model still holds the listener.
    void Stop() { m_pTree = nullptr; }
    void OnCreateModelObject(Vy::VymModelObject* object) override { Tell(object); }
    void OnDeleteModelObject(Vy::VymModelObject* object) override { Tell(object); }

private:
    // Other kinds of model objects do not affect the items and are ignored, as is a null pointer,
    // for which every cast gives null.
    void Tell(Vy::VymModelObject* object) const
    {
        if (m_pTree && (dynamic_cast<Vy::VymInstance*>(object) || dynamic_cast<Vy::VymAssembly*>(object) ||
                        dynamic_cast<Vy::VymBody*>(object)))
            m_pTree->OnModelTreeChanged();
    }

    AssemblyTree* m_pTree;
};

IMPLEMENT_DYNAMIC(AssemblyTree, DragableTree)

AssemblyTree::AssemblyTree(AssemblyDialog* dialog) : m_pDialog(dialog)
{
    Use3StateCheck(true);
    SetMultiSelect(TRUE);
}

AssemblyTree::~AssemblyTree() { StopWatching(); }

void AssemblyTree::Initialize() { SetPicturesAndFont(m_imageList, IDB_ASSEMBLY_IMAGES); }

// ---- Building -------------------------------------------------------------------------------

void AssemblyTree::ClearItems()
{
    // The maps are keyed by or hold item handles, which mean nothing once the items are deleted,
    // so both are emptied along with them.
    if (m_pTarget) {
        m_pTarget->m_mapItemToInstance.clear();
        m_pTarget->m_mapInstanceToItems.clear();
    }
    m_hPressedItem = nullptr;   // a press on an item that goes is no click
    DeleteAllItems();
}

// Needs a target; the callers check that. Clearing the flag turns a follow message still in the
// queue into a no-op. A target without a model leaves the tree empty.
void AssemblyTree::Rebuild()
{
    m_bFollowPending = false;
    ClearItems();
    if (const boost::intrusive_ptr<Vy::VymModel> model = m_pTarget->m_pModel)
        AddInstanceWithChild(model->GetRootInstance(), TVI_ROOT);
    // The class's own Invalidate rebuilds the tree, so the plain repaint has to be asked of CWnd
    // by name.
    CWnd::Invalidate();
}

void AssemblyTree::Invalidate(bool bInvalidate)
{
    if (bInvalidate && m_pTarget)
        Rebuild();
}

void AssemblyTree::AddInstanceWithChild(boost::intrusive_ptr<Vy::VymInstance> instance, HTREEITEM hParent)
{
    if (!instance)
        return;
    // The work body is the model's scratch space, not a part of the assembly.
    const boost::intrusive_ptr<Vy::VymBody> body = instance->GetChildBody();
    if (body && body.get() == m_pTarget->m_pModel->GetWorkBody())
        return;
    // The parent goes in before its children because the box of a child is worked out from the
    // boxes above it. An instance reached through several parents gets an item at each place.
    const HTREEITEM item = InsertInstance(instance, hParent, TVI_LAST);
    if (!item)
        return;
    if (const boost::intrusive_ptr<Vy::VymAssembly> assembly = instance->GetChildAssembly())
        for (const boost::intrusive_ptr<Vy::VymInstance>& child : assembly->GetChildInstances())
            AddInstanceWithChild(child, item);
}

HTREEITEM AssemblyTree::InsertInstance(boost::intrusive_ptr<Vy::VymInstance> instance, HTREEITEM hParent,
                                       HTREEITEM hAfter)
{
    const int type = m_pTarget->OnGetItemType(instance);
    const std::wstring name = m_pTarget->OnGetItemName(instance);
    const HTREEITEM item = InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM, name.c_str(), type,
                                      type, 0, 0, 0, hParent, hAfter);
    if (!item)
        return nullptr;
    m_pTarget->m_mapItemToInstance[item] = instance;
    m_pTarget->m_mapInstanceToItems[instance].push_back(item);
    // The item must already be in the tree, since its ancestors are read through it. A visible
    // instance at the top gets 1, one below a box of 0 or 2 gets 2, and a hidden one gets 0
    // wherever it is.
    SetCheck3(item, !instance->IsVisible() ? 0 : IsAllParentVisible(item) ? 1 : 2);
    return item;
}

// Looks only at the ancestors, not at the item itself; a top item has none and gives true. A grey
// ancestor counts as not visible.
bool AssemblyTree::IsAllParentVisible(HTREEITEM hItem) const
{
    for (HTREEITEM parent = GetParentItem(hItem); parent; parent = GetParentItem(parent))
        if (GetCheck3(parent) != 1)
            return false;
    return true;
}

void AssemblyTree::SetTarget(std::shared_ptr<AssemblyTreeTarget> target)
{
    // The order matters: the old model is let go first, the expansion is read while the old items
    // exist, and the new expansion is restored only after Rebuild has filled the maps.
    StopWatching();
    if (m_pTarget) {
        RememberExpansion();
        ClearItems();
    }
    m_pTarget = std::move(target);
    m_bFollowPending = false;
    if (!m_pTarget)
        return;
    m_pDialog->SetTitile(m_pTarget->OnGetTitleName());
    Rebuild();
    RestoreExpansion();
    StartWatching();
}

void AssemblyTree::RememberExpansion()
{
    // Expansion is kept per instance, not per item: if an instance is shown at two places and one
    // is expanded, both come back expanded.
    for (const auto& [item, instance] : m_pTarget->m_mapItemToInstance)
        if (CTreeCtrl::GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED)
            m_pTarget->m_setExpandedInstance.insert(instance);
}

void AssemblyTree::RestoreExpansion()
{
    std::set<HTREEITEM> expanded;
    for (const auto& instance : m_pTarget->m_setExpandedInstance)
        if (auto it = m_pTarget->m_mapInstanceToItems.find(instance); it != m_pTarget->m_mapInstanceToItems.end())
            expanded.insert(it->second.begin(), it->second.end());
    // Emptied so that the next RememberExpansion records only what is expanded then, not items the
    // user has collapsed since.
    m_pTarget->m_setExpandedInstance.clear();
    ExpandAll(true, &expanded);
}

// ---- Following the model ----------------------------------------------------------------------

void AssemblyTree::StartWatching()
{
    // The model is held separately from the target, so that StopWatching removes the listener from
    // the same model it was added to.
    m_pWatchedModel = m_pTarget->m_pModel;
    if (!m_pWatchedModel)
        return;
    m_pWatch = std::make_shared<ModelWatch>(this);
    m_pWatchedModel->AddEventListener(m_pWatch);
}

void AssemblyTree::StopWatching()
{
    if (m_pWatch) {
        // Silenced before removal, as the model may keep the listener for a while. A second call
        // finds no watch and does nothing.
        m_pWatch->Stop();
        m_pWatchedModel->RemoveEventListener(m_pWatch.get());
    }
    m_pWatch.reset();
    m_pWatchedModel.reset();
}

void AssemblyTree::OnModelTreeChanged()
{
    // The model is in the middle of a change: the rebuild waits for the
    // message queue, once for a whole command.
    if (m_bFollowPending)
        return;
    // If one command deletes 50 instances, the first notice posts the message and the other 49
    // return above.
    m_bFollowPending = true;
    if (GetSafeHwnd())
        PostMessage(kFollowModelMessage);
}

LRESULT AssemblyTree::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != kFollowModelMessage)
        return DragableTree::WindowProc(message, wParam, lParam);
    FollowModel();
    return 0;
}

// True means that every item handle from before the call is dead, so a caller holding one must
// give up.
bool AssemblyTree::FollowModel()
{
    if (!m_bFollowPending || !m_pTarget)
        return false;
    m_bFollowPending = false;
    // An object created and deleted within the same command leaves the trees equal, and the items
    // stay untouched.
    if (ShowsModelTree())
        return false;
    RememberExpansion();
    Rebuild();
    RestoreExpansion();
    return true;
}

// The order of the pairs together with their depths fixes the tree's shape: A with children B and
// C gives (A,0) (B,1) (C,1), while C below B gives (C,2). Names and types are not compared.
bool AssemblyTree::ShowsModelTree() const
{
    // Both trees depth first as (instance, depth), the model's as Rebuild
    // would show it.
    using Shown = std::vector<std::pair<const Vy::VymInstance*, int>>;
    Shown model;
    const std::function<void(const boost::intrusive_ptr<Vy::VymInstance>&, int)> walkModel =
        [&](const boost::intrusive_ptr<Vy::VymInstance>& instance, int depth) {
            if (!instance)
                return;
            const boost::intrusive_ptr<Vy::VymBody> body = instance->GetChildBody();
            // Must skip exactly what AddInstanceWithChild skips, or the lists would differ after
            // every rebuild.
            if (body && body.get() == m_pTarget->m_pModel->GetWorkBody())
                return;
            model.emplace_back(instance.get(), depth);
            if (const boost::intrusive_ptr<Vy::VymAssembly> assembly = instance->GetChildAssembly())
                for (const boost::intrusive_ptr<Vy::VymInstance>& child : assembly->GetChildInstances())
                    walkModel(child, depth + 1);
        };
    if (m_pTarget->m_pModel)
        walkModel(m_pTarget->m_pModel->GetRootInstance(), 0);

    Shown items;
    const std::function<void(HTREEITEM, int)> walkItems = [&](HTREEITEM item, int depth) {
        for (; item; item = GetNextSiblingItem(item)) {
            const auto found = m_pTarget->m_mapItemToInstance.find(item);
            // An item without an instance is listed as null, which the model's list never holds,
            // so it forces a rebuild.
            items.emplace_back(found == m_pTarget->m_mapItemToInstance.end() ? nullptr : found->second.get(), depth);
            walkItems(GetChildItem(item), depth + 1);
        }
    };
    walkItems(GetRootItem(), 0);
    return items == model;
}

// ---- Check boxes ------------------------------------------------------------------------------

void AssemblyTree::ChangeChildState(HTREEITEM hItem, int nOldCheck, int nNewCheck)
{
    // Passes a box change down to the children. When a parent goes from 1 to 0, a child at 1 turns
    // to 2 and so do the ticked items below it; back at 1, the grey ones are ticked again. A child
    // at 0 stays and ends the descent, because what is below it is grey either way. Changes
    // between 0 and 2 alter nothing below.
    if (nOldCheck == nNewCheck)
        return;
    for (HTREEITEM child = GetChildItem(hItem); child; child = GetNextSiblingItem(child)) {
        const int check = GetCheck3(child);
        if ((nOldCheck == 0 || nOldCheck == 2) && nNewCheck == 1) {
            if (check == 2) {
                SetCheck3(child, 1);
                ChangeChildState(child, 2, 1);
            }
        } else if (nOldCheck == 1) {
            if (check == 1) {
                SetCheck3(child, 2);
                ChangeChildState(child, 1, 2);
            }
        }
    }
}

HTREEITEM AssemblyTree::GetCheckedItem() const
{
    CPoint cursor;
    ::GetCursorPos(&cursor);
    ScreenToClient(&cursor);
    UINT flags = 0;
    const HTREEITEM hit = HitTest(cursor, &flags);
    return hit && (flags & TVHT_ONITEMSTATEICON) ? hit : nullptr;
}

void AssemblyTree::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (!m_pTarget)
        return;
    // A press on a box is not passed on, so the selection survives and the release can act on all
    // selected items.
    if (const HTREEITEM box = GetCheckedItem()) {
        m_hPressedItem = box;   // the box changes on the release over it
        return;
    }
    m_hPressedItem = nullptr;
    CMultiTree::OnLButtonDown(nFlags, point);
}

void AssemblyTree::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (!m_pTarget)
        return;
    DragableTree::OnLButtonUp(nFlags, point);
    const HTREEITEM box = GetCheckedItem();
    // Cleared on every release, so a press on one box and a release on another does nothing and
    // leaves nothing behind.
    const HTREEITEM pressed = m_hPressedItem;
    m_hPressedItem = nullptr;
    if (!box || box != pressed)
        return;
    ToggleVisibility(box);
}

void AssemblyTree::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    // Space is a click on the caret's box: the control's own toggling would
    // tick a box without changing the instance's visibility.
    if (static_cast<int>(nChar) == VK_SPACE && (GetStyle() & TVS_CHECKBOXES)) {
        if (m_pTarget && GetSelectedItem())
            ToggleVisibility(GetSelectedItem());
        return;
    }
    DragableTree::OnKeyDown(nChar, nRepCnt, nFlags);
}

void AssemblyTree::ToggleVisibility(HTREEITEM hItem)
{
    // The item may show an instance the model no longer has.
    if (FollowModel())
        return;
    // The target stays alive through the tessellation below even if the
    // palette is handed another one meanwhile.
    const std::shared_ptr<AssemblyTreeTarget> target = m_pTarget;
    std::list<HTREEITEM> items;
    if (IsSelected(hItem))
        GetSelectedList(items);
    else
        items.push_back(hItem);
    // The clicked box decides for all the items: 0 shows them, 1 or 2 hides them, whatever the
    // others were.
    const bool show = GetCheck3(hItem) == 0;
    bool changed = false;
    for (const HTREEITEM item : items) {
        const auto found = target->m_mapItemToInstance.find(item);
        if (found == target->m_mapItemToInstance.end())
            continue;
        const boost::intrusive_ptr<Vy::VymInstance> instance = found->second;
        // Compared before SetVisible overwrites the old state; one instance that really changes is
        // enough.
        changed = changed || instance->IsVisible() != show;
        instance->SetVisible(show);
        const auto places = target->m_mapInstanceToItems.find(instance);
        if (places == target->m_mapInstanceToItems.end())
            continue;
        // A shared instance sits under other ancestors at each place: a
        // shown copy under a hidden parent stays grey there.
        for (const HTREEITEM shown : places->second) {
            // Read before SetCheck3, as ChangeChildState needs both values. If a hidden child is
            // handled before its hidden parent, it first becomes 2, and the parent's change from 0
            // to 1 then ticks it.
            const int oldCheck = GetCheck3(shown);
            const int newCheck = !show ? 0 : IsAllParentVisible(shown) ? 1 : 2;
            SetCheck3(shown, newCheck);
            ChangeChildState(shown, oldCheck, newCheck);
        }
    }
    // Done before OnTessellate because it reads m_pTarget, which may be another target afterwards.
    if (changed)
        MarkDocumentsModified();
    target->OnTessellate();
    InvalidateAllView();
    CWnd::Invalidate();
}

void AssemblyTree::MarkDocumentsModified() const
{
    // Visibilities are saved with the document: closing it must ask first.
    std::vector<Vy::VyvView*> views;
    ViewUtil::CollectModelViews(m_pTarget->m_pModel, views);
    for (Vy::VyvView* view : views)
        if (CDocument* document = view->GetDocument())
            document->SetModifiedFlag(TRUE);
}

void AssemblyTree::InvalidateAllView() const
{
    // The palette may have lost its target during the tessellation that comes before this call.
    if (!m_pTarget)
        return;
    std::vector<Vy::VyvView*> views;
    ViewUtil::CollectModelViews(m_pTarget->m_pModel, views);
    for (Vy::VyvView* view : views)
        view->Invalidate();
}

} // namespace VyUI
