#include "app/meshcmd/CollectViewMeshes.h"

#include "app/meshcmd/MeshCommandUtil.h"
#include "app/shell/AppSetting.h"
#include "app/shell/CTarnwickApp.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"

bool CollectEditableMeshesOfView(Vy::VyvView* view, std::vector<boost::intrusive_ptr<Vy::VymMesh>>& out,
                                 bool makeEditable)
{
    const boost::intrusive_ptr<Vy::VymModel> model = view ? view->GetModel() : nullptr;
    if (!model)
        return false;
    const CTarnwickApp* app = GetTarnwickApp();
    const AppSetting settings = app ? app->m_appSetting : AppSetting();
    return CollectEditableMeshes(settings.GetDistTol(), settings.GetDistTol(), settings.GetCreaseAngle(),
                                 settings.GetCircleDivTol(), model, out, makeEditable);
}
