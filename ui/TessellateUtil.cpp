/*
 * Collects the meshes of a model's bodies, reusing cached proxy meshes and tessellating the rest,
 * prunes those caches to a set of tolerances, and remakes the UV loops of faces. The long jobs
 * share one shape: count the work, build a status object, hand RunWorker the job with a progress
 * reader, then look at the status's abort flag. The job and the polling loop share only that
 * status. New meshes come back through the bodies' caches, not through the job. A stop surfaces as
 * an exception when collecting meshes, but as a false result when remaking loops.
 */
#include "ui/TessellateUtil.h"

#include "core/base/StringUtil.h"
#include "core/geometry/ResourceHandleSwapper.h"
#include "core/model/VyaBodyCollectVisitor.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymFace.h"
#include "core/model/VymLoop.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymSurface.h"
#include "core/tessellation/VyaUVLoopReCreator.h"
#include "core/tessellation/VymTessellationAbortException.h"
#include "core/render/VyvAllViewLocker.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/mfc/CWinThread.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "ui/ProgressDialogPoll.h"
#include "ui/ShowProgressDialog.h"
#include "ui/UILibrary.h"
#include "ui/UIResource.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace VyUI::TessellateUtil {

namespace {

using Vy::ProxyMeshMapKey;
using Vy::VymBody;
using Vy::VymFace;
using Vy::VymMesh;

// What the polling loop needs of a run's observer.
struct WorkerRun
{
    std::function<void()> work;
    // A reference into the caller's status object, which must therefore outlive the run. The
    // polling side sets it and the job reads it.
    std::atomic<bool>& abort;
    // Called by the polling loop while the job runs, so it may read only what is safe across
    // threads; both callers load a counter.
    std::function<uint64_t()> progress;
    uint64_t total;
    UINT statusText;
};

// Runs the work; an exception of the work is rethrown on the calling thread
// once the worker is joined, the views are unlocked and the dialog is gone.
// With a main window the work runs on a worker thread under the progress
// dialog, polled every millisecond; else on the calling thread.
void RunWorker(const WorkerRun& run)
{
    CWnd* mainWindow = AfxGetMainWnd();
    if (!mainWindow) {
        run.work();
        return;
    }
    auto dialog = std::make_unique<ShowProgressDialog>(mainWindow, true, false, false);
    dialog->Create();
    dialog->SetStatusText(Vy::LoadResourceString(run.statusText).c_str());
    // Declared after the dialog so that, if the work throws, unwinding unlocks the views before
    // the dialog goes, the same order as the normal path below.
    std::optional<Vy::VyvAllViewLocker> locker(std::in_place);
    RunPolledWork(*dialog, run.work,
                  {[&run] { return std::pair<uint64_t, uint64_t>(run.progress(), run.total); },
                   [&run] { run.abort = true; }});
    locker.reset();
    dialog->DestroyWindow();
    dialog.reset();
}

BodyList CollectBodies(Vy::VymModel& model, bool visibleOnly)
{
    BodyList bodies;
    Vy::VyaBodyCollectVisitor visitor(visibleOnly, bodies);
    model.Traverse(visitor);
    return bodies;
}

// The body's cached mesh for the tolerances, when it is fine enough.
boost::intrusive_ptr<VymMesh> AcceptedProxyMesh(const VymBody& body, double minDistTol, double distTol,
                                                double circleDivTol)
{
    std::pair<ProxyMeshMapKey, boost::intrusive_ptr<VymMesh>> found;
    // The lookup's answer is checked again: neither of its tolerances may lie below the given
    // minimum. With minDistTol 0.01 and circleDivTol 10, a mesh found under (0.02, 12) is accepted
    // and one under (0.005, 12) is refused.
    if (body.FindProxyMeshOfSatisfyTolerance(ProxyMeshMapKey(distTol, circleDivTol), found) &&
        found.first.first >= minDistTol && found.first.second >= circleDivTol) {
        return found.second;
    }
    return nullptr;
}

void TessellateBodies(TessllationStatus& status)
{
    const ProxyMeshMapKey key(status.m_dDistTol, status.m_dCircleDivTol);
    // The try encloses the whole loop, so a stop ends the remaining bodies too. The exception goes
    // no further than this function; the caller learns of the stop from the status's abort flag.
    try {
        for (const auto& [body, path] : *status.m_pBodies) {
            // A null mesh caches nothing and the loop goes on with the next body.
            if (auto mesh = body->Tessellate(status.m_dDistTol, status.m_dCreaseAngle, status.m_dCircleDivTol, &status)) {
                body->AddProxyMesh(key, mesh);
            }
        }
    } catch (const Vy::VymTessellationAbortException&) {
        // Stopped after a face: the bodies done so far keep their meshes.
    }
}

// A loop made again changes what the face covers: the meshes its body has
// cached were cut along the old trims, so they go (once per body), and the
// next collection tessellates the body afresh.
void ReCreateUVLoops(CreateUVStatus& status)
{
    std::set<VymBody*> stale;
    const auto dropCachedMeshes = [&stale](const VymFace& face) {
        VymBody* body = face.GetParentBody();
        if (body && stale.insert(body).second)
            body->RemoveAllProxyMeshes();
    };
    for (const auto& face : *status.m_pFaces) {
        const auto surface = face->GetSurface();
        const auto primitive = surface ? surface->GetPrimitive() : nullptr;
        if (!primitive) {
            continue;
        }
        auto nurbs = std::make_shared<ON_NurbsSurface>();
        if (!primitive->GetNurbForm(*nurbs)) {
            continue;
        }
        // The second flag goes before the first here, unlike in CreateUVCurve. Both are bools, so
        // the compiler would not notice a swap.
        const Vy::VyaUVLoopReCreator creator(status.m_bSecondFlag, status.m_bFirstFlag, status.m_dTolerance, nurbs,
                                             status.m_dSecondTolerance);
        // The first loop in the face's order is handled as the outer one and all later ones as
        // inner, whatever the first one's result.
        bool outer = true;
        const auto loops = face->GetLoops();
        for (const auto& loop : loops) {
            // Checked between loops, so a loop is never left half done; loops already remade stay
            // remade.
            if (status.m_bAbort) {
                return;
            }
            status.OnLoop();
            auto result = creator.Execute(outer, loop);
            // Only an invalid loop gets a second try, with its direction reversed. If that fails
            // as well, it is turned back, so a failed loop keeps the direction it had.
            if (result == Vy::VyaUVLoopReCreator::LoopInvalid) {
                loop->Reverse();
                result = creator.Execute(outer, loop);
                if (result != Vy::VyaUVLoopReCreator::Success) {
                    loop->Reverse();
                }
            }
            if (result == Vy::VyaUVLoopReCreator::Success) {
                dropCachedMeshes(*face);
            }
            outer = false;
        }
    }
}

} // namespace

namespace {

// CollectVisibleMeshes and CollectBodyMeshes: the bodies of the model (the
// visible ones only when asked), with or without their plain mesh shapes.
bool CollectMeshes(double minDistTol, double distTol, double creaseAngle, double circleDivTol,
                   boost::intrusive_ptr<Vy::VymModel> model, bool visibleOnly, bool withMeshShapes,
                   std::vector<boost::intrusive_ptr<VymMesh>>& meshes)
{
    if (!model) {
        return true;
    }
    Vy::ResourceHandleSwapper swapper(GetVyrenneUIInstanceHandle());
    CWaitCursor wait;
    BodyList toTessellate;
    for (const auto& entry : CollectBodies(*model, visibleOnly)) {
        const VymBody& body = *entry.first;
        // Results are appended and the vector is never cleared. Cached and plain meshes come
        // first, in body order; newly tessellated ones follow after the run.
        if (auto mesh = AcceptedProxyMesh(body, minDistTol, distTol, circleDivTol)) {
            meshes.push_back(mesh);
        } else {
            toTessellate.push_back(entry);
        }
        for (const auto& shape : body.GetShapes()) {
            if (withMeshShapes && shape && shape->IsKindOf(RUNTIME_CLASS(VymMesh))) {
                meshes.push_back(static_cast<VymMesh*>(shape.get()));
            }
        }
    }
    // The progress total counts faces, not bodies: a body of six faces and one plain mesh adds 6.
    // With none at all, no dialog is opened.
    uint64_t faces = 0;
    for (const auto& entry : toTessellate) {
        for (const auto& shape : entry.first->GetShapes()) {
            faces += shape && shape->IsKindOf(RUNTIME_CLASS(VymFace)) ? 1 : 0;
        }
    }
    if (faces == 0) {
        return true;
    }

    TessllationStatus status(&toTessellate, distTol, circleDivTol, creaseAngle);
    RunWorker({[&status] { TessellateBodies(status); }, status.m_bAbort,
               [&status] { return status.m_nFacesDone.load(); }, faces, IDS_GENERATING_MESH});
    // Turns the stop back into an exception on the calling thread. By then the output vector
    // already holds the cached and plain meshes. A stop that arrives after the last face throws
    // too.
    if (status.m_bAbort) {
        throw Vy::VymTessellationAbortException();
    }
    // The same test as before the run applies, so a new mesh made with distTol below minDistTol is
    // not accepted. A body that yielded no mesh is left out silently.
    for (const auto& entry : toTessellate) {
        if (auto mesh = AcceptedProxyMesh(*entry.first, minDistTol, distTol, circleDivTol)) {
            meshes.push_back(mesh);
        }
    }
    return true;
}

} // namespace

bool CollectVisibleMeshes(double minDistTol, double distTol, double creaseAngle, double circleDivTol,
                          boost::intrusive_ptr<Vy::VymModel> model, std::vector<boost::intrusive_ptr<VymMesh>>& meshes)
{
    return CollectMeshes(minDistTol, distTol, creaseAngle, circleDivTol, std::move(model), true, true, meshes);
}

// Unlike CollectVisibleMeshes, this leaves out the plain mesh shapes and lets the caller include
// hidden bodies.
bool CollectBodyMeshes(double minDistTol, double distTol, double creaseAngle, double circleDivTol,
                       boost::intrusive_ptr<Vy::VymModel> model, bool visibleOnly,
                       std::vector<boost::intrusive_ptr<VymMesh>>& meshes)
{
    return CollectMeshes(minDistTol, distTol, creaseAngle, circleDivTol, std::move(model), visibleOnly, false,
                         meshes);
}

void EraseUnusedProxyMeshes(boost::intrusive_ptr<VymBody> body, const std::set<ProxyMeshMapKey>& keys)
{
    if (!body) {
        return;
    }
    // The meshes to keep are looked up before the cache is emptied, and these pointers keep them
    // alive meanwhile. Each goes back under the key it was found with, not the requested one. An
    // empty key set clears the cache.
    std::vector<std::pair<ProxyMeshMapKey, boost::intrusive_ptr<VymMesh>>> kept;
    for (const ProxyMeshMapKey& key : keys) {
        std::pair<ProxyMeshMapKey, boost::intrusive_ptr<VymMesh>> found;
        if (body->FindProxyMeshOfSatisfyTolerance(key, found) && !(found.first < key)) {
            kept.push_back(std::move(found));
        }
    }
    body->RemoveAllProxyMeshes();
    for (auto& [key, mesh] : kept) {
        body->AddProxyMesh(key, mesh);
    }
}

void EraseUnusedProxyMeshes(boost::intrusive_ptr<Vy::VymModel> model, const std::set<ProxyMeshMapKey>& keys)
{
    if (!model) {
        return;
    }
    // Hidden bodies are pruned as well.
    for (const auto& entry : CollectBodies(*model, false)) {
        EraseUnusedProxyMeshes(entry.first, keys);
    }
}

bool CreateUVCurve(boost::intrusive_ptr<Vy::VymModel> model, double tolerance, double secondTolerance,
                   bool firstFlag, bool secondFlag)
{
    if (!model) {
        return true;
    }
    Vy::ResourceHandleSwapper swapper(GetVyrenneUIInstanceHandle());
    CWaitCursor wait;
    Vy::VyaElementCollectVisitor<Vy::VymFace> collector;
    model->Traverse(collector);
    const auto& faces = collector.GetElements();
    uint64_t loops = 0;
    for (const auto& face : faces) {
        loops += face->GetLoops().size();
    }
    if (loops == 0) {
        return true;
    }
    // The status holds a pointer to the face list, so the collector must live until the run is
    // over.
    CreateUVStatus status(&faces, tolerance, secondTolerance, firstFlag, secondFlag);
    RunWorker({[&status] { ReCreateUVLoops(status); }, status.m_bAbort,
               [&status] { return status.m_nLoopsDone.load(); }, loops, IDS_GENERATING_UV_CURVES});
    // False means stopped; a null model or one without loops counts as success.
    return !status.m_bAbort;
}

} // namespace VyUI::TessellateUtil
