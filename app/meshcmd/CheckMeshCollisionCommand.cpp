/*
 * Tests one mesh against itself, or two against each other, for colliding triangles and reports
 * the result with the time taken. Control runs straight through: collect, test the mesh count,
 * take the primitives, check, mark the document, repaint, report.
 */
#include "app/meshcmd/CheckMeshCollisionCommand.h"

#include "app/frame/CollectViewMeshes.h"
#include "app/frame/CTarnwickDoc.h"
#include "app/frame/ElapsedTime.h"
#include "core/geometry/TriangleCollision.h"
#include "core/model/VymMesh.h"
#include "core/view/VyvView.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"

#include <chrono>
#include <vector>

void CheckMeshCollisionCommand::OnCommand()
{
    auto collected = CollectMeshesUnlessStopped(m_pView, true);
    if (!collected)
        return;
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes = std::move(*collected);
    const size_t needed = m_bSelf ? 1 : 2;
    if (meshes.size() != needed) {
        AfxMessageBox(m_bSelf ? L"1個のポリゴンが必要です" : L"2個のポリゴンが必要です", MB_OK);
        return;
    }
    std::vector<boost::intrusive_ptr<Vy::VyaMeshPrimitive>> primitives;
    // Has to be read before the check, which replaces the colours: a mesh that was coloured and
    // now has no collision has changed too.
    bool coloured = false;
    for (const auto& mesh : meshes) {
        primitives.push_back(mesh->GetModifiablePrimitive());
        coloured = coloured || (primitives.back() && primitives.back()->GetColorArray());
    }
    meshes.clear();

    CWaitCursor wait;
    const auto start = std::chrono::steady_clock::now();
    CollisionPairList pairs;
    CheckMeshCollision(primitives, pairs);
    // The check replaces the meshes' colour marks, which the document saves.
    if (coloured || !pairs.empty())
        MarkModelModified(m_pView ? m_pView->GetModel().get() : nullptr);
    // A triangle in several pairs counts once. In pair mode the two sides are counted apart and
    // added, because the same index names different triangles in the two meshes.
    size_t singles = CountDistinctTriangles(pairs, true);
    if (!m_bSelf)
        singles += CountDistinctTriangles(pairs, false);
    // Covers the check and the counting, not the collection of the meshes.
    const double seconds = SecondsSince(start);
    CString text;
    if (pairs.empty())
        text.Format(L"干渉なし [%lf sec]", seconds);
    else
        text.Format(L"干渉あり(ペア数%d, 単独数%d) [%lf sec]", static_cast<int>(pairs.size()),
                    static_cast<int>(singles), seconds);
    if (m_pView)
        m_pView->InvalidateRect(nullptr, TRUE);
    AfxMessageBox(text.GetString(), MB_OK);
}
