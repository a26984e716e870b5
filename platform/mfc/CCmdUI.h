// CCmdUI: the menu or toolbar item whose state an update handler sets.
//
// The item is a record here: enabled (initially TRUE) and check state
// (initially 0: clear, 1: checked, 2: indeterminate), with the number of
// Enable and SetCheck calls made, so that whoever shows items (and tests)
// can read what the handler decided. One thread at a time; nothing throws.
#pragma once

#include "platform/win32/WinTypes.h"

class CCmdTarget;

class CCmdUI {
public:
    UINT m_nID = 0;

    CCmdUI() = default;
    explicit CCmdUI(UINT nID) : m_nID(nID) {}
    virtual ~CCmdUI() = default;

    virtual void Enable(BOOL bOn = TRUE);
    virtual void SetCheck(int nCheck = 1);

    // Offers the item to the target's update handlers; TRUE when one took
    // it. Without one and with bDisableIfNoHndler, the item is enabled
    // exactly when the target has a command handler for it.
    BOOL DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler);

    BOOL IsEnabled() const { return m_bEnabled; }
    int GetCheck() const { return m_nCheck; }
    int GetEnableCount() const { return m_nEnableCount; }
    int GetSetCheckCount() const { return m_nSetCheckCount; }

private:
    BOOL m_bEnabled = TRUE;
    int m_nCheck = 0;
    int m_nEnableCount = 0;
    int m_nSetCheckCount = 0;
};
