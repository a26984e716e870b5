// CCmdTarget: an object that menu and toolbar commands are routed to.
//
// A command (a menu, accelerator or toolbar identifier) is offered with
// OnCmdMsg: nCode CN_COMMAND runs its handler, CN_UPDATE_COMMAND_UI asks the
// update handler to set the item's state (pExtra is the CCmdUI). A non-null
// pHandlerInfo only asks whether a handler exists: nothing runs. TRUE when a
// handler took the command. The base offers the command to the object's own
// handlers (OnCommandMap); windows, documents and the application add their
// routing (a frame: its active view, itself, the application; a view:
// itself, its document).
//
// Own handlers are tables of CommandMapEntry (see DispatchCommandMap): the
// identifier, the command handler and the update handler, either of which
// may be missing. Exceptions of a handler pass through. One thread at a time.
#pragma once

#include "platform/mfc/CObject.h"

#include <span>

class CCmdUI;

// What a handler query (a non-null pHandlerInfo) points to.
struct AFX_CMDHANDLERINFO {
    void* pTarget = nullptr;
};

// Notification codes of OnCmdMsg.
inline constexpr int CN_COMMAND = 0;
inline constexpr int CN_UPDATE_COMMAND_UI = -1;

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)

public:
    CCmdTarget();
    ~CCmdTarget() override;

    virtual BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo);

protected:
    // This object's own handlers (a derived class calls its base's for the
    // entries it does not have). The base has none: FALSE.
    virtual BOOL OnCommandMap(UINT nID, int nCode, void* pExtra, void* pHandlerInfo);
};

// One entry of a class's command table.
template <class T>
struct CommandMapEntry {
    UINT nID;
    void (T::*pfnCommand)();          // null: no command handler
    void (T::*pfnUpdate)(CCmdUI*);    // null: no update handler
};

// Runs the entry of nID for nCode on target (see CCmdTarget::OnCmdMsg);
// FALSE when the table has no handler of that kind for nID.
template <class T>
BOOL DispatchCommandMap(T& target, std::span<const CommandMapEntry<T>> map, UINT nID, int nCode, void* pExtra,
                        void* pHandlerInfo)
{
    for (const CommandMapEntry<T>& entry : map) {
        if (entry.nID != nID)
            continue;
        if (nCode == CN_COMMAND && entry.pfnCommand) {
            if (!pHandlerInfo)
                (target.*entry.pfnCommand)();
            return TRUE;
        }
        if (nCode == CN_UPDATE_COMMAND_UI && entry.pfnUpdate && pExtra) {
            if (!pHandlerInfo)
                (target.*entry.pfnUpdate)(static_cast<CCmdUI*>(pExtra));
            return TRUE;
        }
    }
    return FALSE;
}
