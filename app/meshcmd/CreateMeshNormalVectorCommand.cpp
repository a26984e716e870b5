/*
 * Rebuilds the normals of each distinct primitive in the view's model from one crease angle the
 * user confirms. The angle passes from the registry to the dialog and back in degrees, and becomes
 * radians only where a primitive receives it. The model is marked modified when at least one
 * primitive was processed, while the view is invalidated after any accepted dialog.
 */
#include "app/meshcmd/CreateMeshNormalVectorCommand.h"

#include "app/frame/CollectViewMeshes.h"
#include "app/frame/CollectAllMeshes.h"
#include "app/frame/CTarnwickDoc.h"
#include "app/frame/OptionDialogs.h"
#include "core/base/RegistryUtil.h"
#include "core/model/VymMesh.h"
#include "core/view/VyvView.h"
#include "mesh/VyaMesh.h"
#include "platform/win32/MessageBox.h"

#include <vector>

namespace {

constexpr wchar_t kSection[] = L"CreateMeshNormalVectorCommand";
constexpr wchar_t kAngleValue[] = L"OldCreaseAngle";
constexpr double kRadiansPerDegree = 0.017453292519943295;

} // namespace

void CreateMeshNormalVectorCommand::OnCommand()
{
    CreateMeshNormalDialog dialog;
    double stored = 0.0;
    // When nothing could be loaded, the dialog keeps its own initial angle.
    if (Vy::RegistryUtil::Load(kSection, kAngleValue, stored))
        dialog.m_dCreaseAngle = stored;
    if (dialog.DoModal() != IDOK)
        return;
    const double angle = dialog.m_dCreaseAngle;
    Vy::RegistryUtil::Save(kSection, kAngleValue, angle);

    std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes;
    if (m_pView)
        CollectAllMeshes(m_pView->GetModel(), meshes);
    KeepEachPrimitiveOnce(meshes);
    bool edited = false;
    for (const auto& mesh : meshes) {
        if (!mesh->GetParentBody())
            continue;   // a body tessellation
        const boost::intrusive_ptr<Vy::VyaMesh> primitive = mesh->GetModifiablePrimitive();
        if (!primitive)
            continue;
        // Exactly 0 selects flat normals and leaves the primitive's crease angle alone. Otherwise
        // the angle must be set first, since CreateNormalPerVertex takes none: 30 degrees is
        // stored as about 0.5236.
        if (angle != 0.0) {
            primitive->SetCreaseAngle(angle * kRadiansPerDegree);
            primitive->CreateNormalPerVertex();
        } else {
            primitive->CreateNormalPerTriangle();
        }
        edited = true;
    }
    // Without a view the mesh list stays empty, so m_pView is not null here.
    if (edited)
        MarkModelModified(m_pView->GetModel().get());
    if (m_pView)
        m_pView->InvalidateRect(nullptr, TRUE);
}
