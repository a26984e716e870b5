#include "app/heal/ExtractOuterShellPolygonCommand.h"

#include <array>
#include <cstdint>
#include <string>

#include "app/heal/HealJobMessages.h"
#include "app/heal/OuterShellExtraction.h"
#include "app/frame/CollectViewMeshes.h"
#include "app/frame/CTarnwickDoc.h"
#include "app/frame/MeshCommandUtil.h"
#include "core/tessellation/VyaMeshBody.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "platform/win32/MessageBox.h"

using Vy::VyaMeshBody;

ExtractOuterShellPolygonCommand::ExtractOuterShellPolygonCommand(Vy::VyvView* view) : m_pView(view) {}

ExtractOuterShellPolygonCommand::~ExtractOuterShellPolygonCommand() = default;

std::vector<boost::intrusive_ptr<Vy::VyaMesh>> CollectOuterShellInput(
    Vy::VyvView* view, std::vector<boost::intrusive_ptr<Vy::VymMesh>>* shapes)
{
    const auto collected = CollectViewMeshesUnlessStopped(view, false);
    if (!collected)
        return {};
    std::vector<boost::intrusive_ptr<Vy::VyaMesh>> meshes;
    for (const auto& shape : *collected)
        if (auto primitive = shape->GetModifiablePrimitive()) {
            // A B-rep body's tessellation is read as the plain mesh it would
            // become: the body itself stays until the pieces replace it.
            if (primitive->IsKindOf(RUNTIME_CLASS(VyaMeshBody))) {
                const boost::intrusive_ptr<Vy::VyaMesh> plain(new Vy::VyaMesh);
                primitive->ShallowCopy(plain);
                primitive = plain;
            }
            meshes.push_back(std::move(primitive));
            if (shapes)
                shapes->push_back(shape);
        }
    return meshes;
}

void ExtractOuterShellPolygonCommand::OnCommand()
{
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> shapes;
    const std::vector<boost::intrusive_ptr<Vy::VyaMesh>> input = CollectOuterShellInput(m_pView, &shapes);
    if (input.empty())
        return;
    std::array<uint64_t, 2> counts{0, 0};
    const auto kept = ExtractOuterShells(input, counts);
    if (kept.empty()) {
        // Every piece was open or faced inward: the model stays as it was.
        AfxMessageBox(HealJobText::kNoOuterShell, MB_OK | MB_ICONWARNING);
        return;
    }

    // Only the meshes it read give way: hidden meshes and other shapes stay.
    // The B-rep bodies among them become mesh bodies only now, so that a
    // failure above or no outer shell leaves them as they were.
    MakeMeshesEditable(shapes);
    ReplaceInputMeshes(m_pView->GetModel(), shapes, kept);
    MarkModelModified(m_pView->GetModel().get());
    m_pView->Invalidate(TRUE);
    m_pView->UpdateWindow();

    const std::wstring message =
        L"polygon count: " + std::to_wstring(counts[0]) + L" --> " + std::to_wstring(counts[1]);
    AfxMessageBox(message.c_str(), MB_OK);
}
