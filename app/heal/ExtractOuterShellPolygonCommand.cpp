#include "app/heal/ExtractOuterShellPolygonCommand.h"

#include <array>
#include <cstdint>
#include <string>

#include "app/heal/OuterShellExtraction.h"
#include "app/frame/CollectViewMeshes.h"
#include "app/frame/CTarnwickDoc.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "platform/win32/MessageBox.h"

ExtractOuterShellPolygonCommand::ExtractOuterShellPolygonCommand(Vy::VyvView* view) : m_pView(view) {}

ExtractOuterShellPolygonCommand::~ExtractOuterShellPolygonCommand() = default;

std::vector<boost::intrusive_ptr<Vy::VyaMesh>> CollectOuterShellInput(Vy::VyvView* view)
{
    const auto shapes = CollectViewMeshesUnlessStopped(view, true);
    if (!shapes)
        return {};
    std::vector<boost::intrusive_ptr<Vy::VyaMesh>> meshes;
    for (const auto& shape : *shapes)
        if (auto primitive = shape->GetModifiablePrimitive())
            meshes.push_back(std::move(primitive));
    return meshes;
}

void ExtractOuterShellPolygonCommand::OnCommand()
{
    const std::vector<boost::intrusive_ptr<Vy::VyaMesh>> input = CollectOuterShellInput(m_pView);
    if (input.empty())
        return;
    std::array<uint64_t, 2> counts{0, 0};
    const auto kept = ExtractOuterShells(input, counts);
    if (kept.empty())
        return;

    ReplaceModelMeshes(m_pView->GetModel(), kept);
    MarkModelModified(m_pView->GetModel().get());
    m_pView->Invalidate(TRUE);
    m_pView->UpdateWindow();

    const std::wstring message =
        L"polygon count: " + std::to_wstring(counts[0]) + L" --> " + std::to_wstring(counts[1]);
    AfxMessageBox(message.c_str(), MB_OK);
}
