#include "app/heal/ExtractOuterShellPolygonCommand.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "app/heal/OuterShellExtraction.h"
#include "core/framework/VywDocument.h"
#include "core/view/VyvView.h"
#include "platform/win32/MessageBox.h"

ExtractOuterShellPolygonCommand::ExtractOuterShellPolygonCommand(Vy::VyvView* view) : m_pView(view) {}

ExtractOuterShellPolygonCommand::~ExtractOuterShellPolygonCommand() = default;

std::vector<boost::intrusive_ptr<Vy::VyaMesh>> CollectOuterShellInput(Vy::VyvView* /*view*/)
{
    throw std::logic_error("collecting the view's meshes needs CollectEditableMeshes of the mesh command frame, "
                           "which is not built yet");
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

    // The view shows its document's model.
    auto* document = m_pView ? dynamic_cast<Vy::VywDocument*>(m_pView->GetDocument()) : nullptr;
    if (!document)
        throw std::runtime_error("the view has no model");
    ReplaceModelMeshes(document->GetVymModel(), kept);
    m_pView->Invalidate(TRUE);
    m_pView->UpdateWindow();

    const std::wstring message =
        L"polygon count: " + std::to_wstring(counts[0]) + L" --> " + std::to_wstring(counts[1]);
    AfxMessageBox(message.c_str(), MB_OK);
}
