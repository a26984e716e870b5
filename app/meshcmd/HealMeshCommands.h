#pragma once
// The view's two mesh repairs in the "ポリゴン演算" menu. Both collect the
// visible meshes of the view's model (made editable: tessellated B-rep
// bodies become plain mesh bodies for good), each primitive once, repair
// them in place and then mark what is left in the view and report its
// count, like the defect tests.
//
// HealMeshDegenCommand (33095, "縮退修復"): removes the degenerate
// triangles (whole faces, so colour and texture index arrays stay in step),
// welds vertices closer than 1e-8 and closes free edges at vertices within
// 1e-8; reports "縮退三角形数 <count>" of those that remain.
// HealMeshFreeEdgeCommand (33081, "フリーエッジ修復"): asks for a tolerance
// (0.01 in [1e-4, 1], remembered in section "HealMeshFreeEdgeCommand"), welds
// and closes with it; reports "フリーエッジ数 <count>" of those that remain,
// followed, when it closed none of the free edges there were, by the line
// HealMeshText::kNothingClosed with the tolerance.
//
// Every repaired mesh gets its normals rebuilt: per corner when it had one
// normal index triple per triangle, else per triangle. A stopped
// tessellation ends a command without a word; "cannot divide edge" and
// other errors reach the command base (meshes repaired before stay
// repaired). User-interface thread only.

#include "app/frame/TarnwickUninterruptCommand.h"

#include <functional>

#include <boost/intrusive_ptr.hpp>

namespace Vy {
class VyaMesh;
class VyvView;
} // namespace Vy

namespace HealMeshText {
// The free-edge repair closed none of the free edges within its tolerance.
inline constexpr const wchar_t* kNothingClosed = L"許容値 %g 以内で閉じられるフリーエッジはありません";
} // namespace HealMeshText

// Runs `repair` on the mesh with its normals dropped, then rebuilds them
// (per corner when the mesh had them per corner, else per triangle).
void RepairWithNormalsRebuilt(const boost::intrusive_ptr<Vy::VyaMesh>& mesh,
                              const std::function<void(const boost::intrusive_ptr<Vy::VyaMesh>&)>& repair);

class HealMeshDegenCommand : public TarnwickUninterruptCommand
{
public:
    explicit HealMeshDegenCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};

class HealMeshFreeEdgeCommand : public TarnwickUninterruptCommand
{
public:
    explicit HealMeshFreeEdgeCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};
