/*
 * Gathers a model's meshes for the commands, in layers: the model function supplies the
 * tolerances, the view function finds the model, and the remaining collectors differ in whether
 * they drop repeats and in what a user's stop does. A stop travels as an exception, which each
 * variant passes on, turns into an empty optional or swallows.
 */
#include "app/frame/CollectViewMeshes.h"

#include "app/frame/MeshCommandUtil.h"
#include "app/frame/AppSetting.h"
#include "app/frame/CTarnwickApp.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/tessellation/VymTessellationAbortException.h"
#include "core/view/VyvView.h"

#include <algorithm>
#include <unordered_set>

bool CollectEditableMeshesOfModel(const boost::intrusive_ptr<Vy::VymModel>& model, const CTarnwickApp* app,
                                  std::vector<boost::intrusive_ptr<Vy::VymMesh>>& out, bool makeEditable)
{
    if (!model)
        return false;
    // A copy of the settings, so one call works with one set of tolerances throughout.
    const AppSetting settings = GetAppSetting(app);
    return CollectEditableMeshes(settings.GetDistTol(), settings.GetDistTol(), settings.GetCreaseAngle(),
                                 settings.GetCircleDivTol(), model, out, makeEditable);
}

bool CollectEditableMeshesOfView(Vy::VyvView* view, std::vector<boost::intrusive_ptr<Vy::VymMesh>>& out,
                                 bool makeEditable)
{
    return CollectEditableMeshesOfModel(view ? view->GetModel() : nullptr, GetTarnwickApp(), out, makeEditable);
}

void KeepEachPrimitiveOnce(std::vector<boost::intrusive_ptr<Vy::VymMesh>>& meshes)
{
    // Shapes and primitives share one set of addresses. The lambda holds it by reference, so
    // copies that remove_if makes of the predicate still see the same set.
    std::unordered_set<const void*> seen;
    const auto repeated = [&seen](const boost::intrusive_ptr<Vy::VymMesh>& mesh) {
        if (!mesh)
            return true;
        // Both addresses are recorded before the verdict. For A(p), A(p), B(p), C without a
        // primitive, the second A repeats a shape, B is a new shape but repeats p, and C has no
        // primitive to compare: A and C remain. Null entries are dropped as well.
        const bool newShape = seen.insert(mesh.get()).second;
        const void* primitive = mesh->GetPrimitive().get();
        const bool newPrimitive = !primitive || seen.insert(primitive).second;
        return !newShape || !newPrimitive;
    };
    meshes.erase(std::remove_if(meshes.begin(), meshes.end(), repeated), meshes.end());
}

std::vector<boost::intrusive_ptr<Vy::VymMesh>> CollectMeshesToProcess(Vy::VyvView* view, bool makeEditable)
{
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes;
    CollectEditableMeshesOfView(view, meshes, makeEditable);
    KeepEachPrimitiveOnce(meshes);
    return meshes;
}

std::optional<std::vector<boost::intrusive_ptr<Vy::VymMesh>>> CollectViewMeshesUnlessStopped(Vy::VyvView* view,
                                                                                             bool makeEditable)
{
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes;
    try {
        CollectEditableMeshesOfView(view, meshes, makeEditable);
    } catch (const Vy::VymTessellationAbortException&) {
        // Meshes collected before the stop are discarded. An empty optional means stopped, whereas
        // an empty vector means that there was nothing to collect.
        return std::nullopt;
    }
    return meshes;
}

std::vector<boost::intrusive_ptr<Vy::VymMesh>> CollectViewMeshesUpToStop(Vy::VyvView* view, bool makeEditable)
{
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes;
    try {
        CollectEditableMeshesOfView(view, meshes, makeEditable);
    } catch (const Vy::VymTessellationAbortException&) {
        // what was collected before the stop is kept
    }
    return meshes;
}

std::optional<std::vector<boost::intrusive_ptr<Vy::VymMesh>>> CollectMeshesUnlessStopped(Vy::VyvView* view,
                                                                                         bool makeEditable)
{
    auto meshes = CollectViewMeshesUnlessStopped(view, makeEditable);
    // The optional must be tested first, as a stopped collection holds no vector to filter.
    if (meshes)
        KeepEachPrimitiveOnce(*meshes);
    return meshes;
}
