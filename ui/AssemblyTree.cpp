#include "ui/AssemblyTree.h"

#include "core/model/VymAssembly.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CDocument.h"
#include "ui/AssemblyDialog.h"
#include "ui/AssemblyTreeTarget.h"
#include "ui/PaletteResources.h"
#include "ui/ViewUtil.h"

#include <list>
#include <set>
#include <vector>

namespace VyUI {

IMPLEMENT_DYNAMIC(AssemblyTree, DragableTree)

AssemblyTree::AssemblyTree(AssemblyDialog* dialog) : m_pDialog(dialog)
{
    Use3StateCheck(true);
    SetMultiSelect(TRUE);
}

AssemblyTree::~AssemblyTree() = default;

void AssemblyTree::Initialize() { SetPicturesAndFont(m_imageList, IDB_ASSEMBLY_IMAGES); }

// ---- Building -------------------------------------------------------------------------------

void AssemblyTree::ClearItems()
{
    if (m_pTarget) {
        m_pTarget->m_mapItemToInstance.clear();
        m_pTarget->m_mapInstanceToItems.clear();
    }
    m_hPressedItem = nullptr;   // a press on an item that goes is no click
    DeleteAllItems();
}

void AssemblyTree::Rebuild()
{
    ClearItems();
    if (const boost::intrusive_ptr<Vy::VymModel> model = m_pTarget->m_pModel)
        AddInstanceWithChild(model->GetRootInstance(), TVI_ROOT);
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
    SetCheck3(item, !instance->IsVisible() ? 0 : IsAllParentVisible(item) ? 1 : 2);
    return item;
}

bool AssemblyTree::IsAllParentVisible(HTREEITEM hItem) const
{
    for (HTREEITEM parent = GetParentItem(hItem); parent; parent = GetParentItem(parent))
        if (GetCheck3(parent) != 1)
            return false;
    return true;
}

void AssemblyTree::SetTarget(std::shared_ptr<AssemblyTreeTarget> target)
{
    if (m_pTarget) {
        for (const auto& [item, instance] : m_pTarget->m_mapItemToInstance)
            if (CTreeCtrl::GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED)
                m_pTarget->m_setExpandedInstance.insert(instance);
        ClearItems();
    }
    m_pTarget = std::move(target);
    if (!m_pTarget)
        return;
    m_pDialog->SetTitile(m_pTarget->OnGetTitleName());
    Rebuild();

    std::set<HTREEITEM> expanded;
    for (const auto& instance : m_pTarget->m_setExpandedInstance)
        if (auto it = m_pTarget->m_mapInstanceToItems.find(instance); it != m_pTarget->m_mapInstanceToItems.end())
            expanded.insert(it->second.begin(), it->second.end());
    m_pTarget->m_setExpandedInstance.clear();
    ExpandAll(true, &expanded);
}

// ---- Check boxes ------------------------------------------------------------------------------

void AssemblyTree::ChangeChildState(HTREEITEM hItem, int nOldCheck, int nNewCheck)
{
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
    // The target stays alive through the tessellation below even if the
    // palette is handed another one meanwhile.
    const std::shared_ptr<AssemblyTreeTarget> target = m_pTarget;
    std::list<HTREEITEM> items;
    if (IsSelected(hItem))
        GetSelectedList(items);
    else
        items.push_back(hItem);
    const bool show = GetCheck3(hItem) == 0;
    bool changed = false;
    for (const HTREEITEM item : items) {
        const auto found = target->m_mapItemToInstance.find(item);
        if (found == target->m_mapItemToInstance.end())
            continue;
        const int oldCheck = GetCheck3(item);
        const int newCheck = !show ? 0 : IsAllParentVisible(item) ? 1 : 2;
        const boost::intrusive_ptr<Vy::VymInstance> instance = found->second;
        changed = changed || instance->IsVisible() != show;
        instance->SetVisible(show);
        const auto places = target->m_mapInstanceToItems.find(instance);
        if (places == target->m_mapInstanceToItems.end())
            continue;
        for (const HTREEITEM shown : places->second) {
            SetCheck3(shown, newCheck);
            if (oldCheck != newCheck)
                ChangeChildState(shown, oldCheck, newCheck);
        }
    }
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
    if (!m_pTarget)
        return;
    std::vector<Vy::VyvView*> views;
    ViewUtil::CollectModelViews(m_pTarget->m_pModel, views);
    for (Vy::VyvView* view : views)
        view->Invalidate();
}

} // namespace VyUI
