/*
 * Collects the meshes of a model with the application's tessellation settings; the view variant
 * merely looks up the model and the application and hands over to the model variant.
 */
#include "app/meshcmd/CollectViewMeshes.h"

#include "app/meshcmd/MeshCommandUtil.h"
#include "app/shell/AppSetting.h"
#include "app/shell/CTarnwickApp.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"

bool CollectEditableMeshesOfModel(const boost::intrusive_ptr<Vy::VymModel>& model, const CTarnwickApp* app,
                                  std::vector<boost::intrusive_ptr<Vy::VymMesh>>& out, bool makeEditable)
{
    if (!model)
        return false;
    const AppSetting settings = GetAppSetting(app);
    return CollectEditableMeshes(settings.GetDistTol(), settings.GetDistTol(), settings.GetCreaseAngle(),
                                 settings.GetCircleDivTol(), model, out, makeEditable);
}

bool CollectEditableMeshesOfView(Vy::VyvView* view, std::vector<boost::intrusive_ptr<Vy::VymMesh>>& out,
                                 bool makeEditable)
{
    // A missing view becomes a null model, which the function above answers with false, leaving
    // `out` untouched.
    return CollectEditableMeshesOfModel(view ? view->GetModel() : nullptr, GetTarnwickApp(), out, makeEditable);
}
