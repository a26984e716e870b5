#include "ui/AssemblyTreeTarget.h"

#include "core/base/UserText.h"
#include "core/base/StringUtil.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/tessellation/VymTessellationAbortException.h"
#include "platform/win32/MessageBox.h"
#include "ui/TessellateUtil.h"

#include <exception>
#include <vector>

namespace VyUI {

AssemblyTreeTarget::AssemblyTreeTarget(boost::intrusive_ptr<Vy::VymModel> model) : m_pModel(std::move(model)) {}

AssemblyTreeTarget::AssemblyTreeTarget(const AssemblyTreeTarget& other) = default;

AssemblyTreeTarget& AssemblyTreeTarget::operator=(const AssemblyTreeTarget& other) = default;

AssemblyTreeTarget::~AssemblyTreeTarget() = default;

void AssemblyTreeTarget::SetTessellateOption(std::shared_ptr<const TessellateOption> option)
{
    m_pTessellateOption = std::move(option);
}

std::wstring AssemblyTreeTarget::OnGetTitleName() const { return m_pModel ? m_pModel->GetName() : std::wstring(); }

std::wstring AssemblyTreeTarget::OnGetItemName(boost::intrusive_ptr<const Vy::VymInstance> instance) const
{
    return instance ? instance->GetName() : std::wstring();
}

AssemblyTree::ItemType AssemblyTreeTarget::OnGetItemType(boost::intrusive_ptr<const Vy::VymInstance>) const
{
    return AssemblyTree::ITEM_SOLID;
}

void AssemblyTreeTarget::OnTessellate()
{
    if (!m_pModel || !m_pTessellateOption)
        return;
    const TessellateOption& option = *m_pTessellateOption;
    try {
        // Made for the bodies' cached meshes; the list itself is not kept.
        std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes;
        TessellateUtil::CollectVisibleMeshes(option.m_dDistTol, option.m_dDistTol, option.m_dCreaseAngle,
                                             option.m_dCircleDivTol, m_pModel, meshes);
    } catch (const Vy::VymTessellationAbortException&) {
        // Stopped by the user: the bodies done so far keep their meshes.
    } catch (const std::exception& error) {
        // Called from a click handler: an escaping exception would end the
        // program, so the failure is told and the palette goes on.
        AfxMessageBox(Vy::UserText(error.what()).c_str(), MB_OK | MB_ICONERROR);
    }
}

} // namespace VyUI
