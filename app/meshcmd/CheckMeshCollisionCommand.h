#pragma once
// CheckMeshCollisionCommand: the view's collision checks in the "ポリゴン演算"
// menu, 33090 "ポリゴン干渉チェック" (pair mode: two meshes against each
// other) and 33100 "ポリゴン自己干渉チェック" (self mode: one mesh against
// itself).
//
// Collects the visible meshes of the view's model (made editable), each
// primitive once (a body under two instances is one mesh, never paired with
// itself); needs exactly two ("2個のポリゴンが必要です") or one ("1個のポリゴン
// が必要です"). Colours the colliding triangles (the engine's marks), repaints
// and reports "干渉なし [<s> sec]" or "干渉あり(ペア数<pairs>, 単独数<n>)
// [<s> sec]", n the colliding triangles of both meshes (self mode: those
// crossing a lower triangle). A stopped tessellation ends it silently; the
// engine's errors reach the command base. User-interface thread only.

#include "app/frame/TarnwickUninterruptCommand.h"

namespace Vy {
class VyvView;
}

class CheckMeshCollisionCommand : public TarnwickUninterruptCommand
{
public:
    CheckMeshCollisionCommand(Vy::VyvView* view, bool self) : m_pView(view), m_bSelf(self) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
    bool m_bSelf;
};
