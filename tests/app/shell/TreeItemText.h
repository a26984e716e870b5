// Whether a tree control of the palettes shows an item with a given text.
#pragma once

#include "platform/mfc/CTreeCtrl.h"

#include <string>
#include <vector>

namespace AppTest {

// Walks every item of `tree`, depth first.
inline bool TreeHasItemText(const CTreeCtrl& tree, const std::wstring& text)
{
    std::vector<HTREEITEM> pending{tree.GetRootItem()};
    while (!pending.empty()) {
        HTREEITEM item = pending.back();
        pending.pop_back();
        for (; item; item = tree.GetNextSiblingItem(item)) {
            if (std::wstring(tree.GetItemText(item).GetString()) == text)
                return true;
            pending.push_back(tree.GetChildItem(item));
        }
    }
    return false;
}

} // namespace AppTest
