// TessellateUtil: triangle meshes for the B-rep bodies of a model, and fresh
// UV trim curves for its faces, with a progress dialog and a Stop button for
// the long part.
//
// CollectVisibleMeshes reuses a body's cached proxy mesh when one fits the
// tolerances, tessellates the other bodies on a worker thread (caching the
// result in the body, also when the run is stopped later) and returns those
// meshes with the plain mesh shapes of the visible bodies. CreateUVCurve
// re-creates the UV curves of every loop on a worker thread and drops the
// cached meshes of the bodies whose trims it changed.
//
// With a main window the calling thread shows the progress dialog, polls the
// worker every millisecond and keeps every view locked meanwhile; without one
// the work runs on the calling thread. The worker is joined before a call
// returns. An exception of the work other than a stop (a failing tessellation
// or curve) ends the worker, and the call rethrows it after the dialog is
// gone and the views are unlocked; what was done until then stays.
//
// User-interface thread only; one call at a time per model.
#pragma once

#include "core/model/VymBody.h"
#include "core/tessellation/VyaTessellateObserver.h"

#include <boost/intrusive_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <list>
#include <set>
#include <utility>
#include <vector>

namespace Vy {
class VymFace;
class VymMesh;
class VymModel;
class VymInstance;
} // namespace Vy

namespace VyUI::TessellateUtil {

// The bodies to tessellate, each with the instance path that led to it.
using BodyList = std::vector<std::pair<boost::intrusive_ptr<Vy::VymBody>, std::vector<Vy::VymInstance*>>>;

// The observer of one CollectVisibleMeshes run. The counters and flags are
// shared between the worker and the polling thread.
class TessllationStatus : public Vy::VyaTessellateObserver
{
public:
    TessllationStatus(const BodyList* bodies, double distTol, double circleDivTol, double creaseAngle)
        : m_pBodies(bodies), m_dDistTol(distTol), m_dCircleDivTol(circleDivTol), m_dCreaseAngle(creaseAngle)
    {
    }

    bool OnFaceTessellated(Vy::VymFace*, unsigned, size_t) override
    {
        ++m_nFacesDone;
        return true;
    }
    bool OnFinish(double, Vy::VymBody*) override { return true; }

    const BodyList* m_pBodies;
    double m_dDistTol;
    double m_dCircleDivTol;
    double m_dCreaseAngle;
    std::atomic<uint64_t> m_nFacesDone{0};
};

// The observer of one CreateUVCurve run.
class CreateUVStatus
{
public:
    CreateUVStatus(const std::vector<boost::intrusive_ptr<Vy::VymFace>>* faces, double tolerance,
                   double secondTolerance, bool firstFlag, bool secondFlag)
        : m_pFaces(faces), m_dTolerance(tolerance), m_dSecondTolerance(secondTolerance), m_bFirstFlag(firstFlag),
          m_bSecondFlag(secondFlag)
    {
    }
    virtual ~CreateUVStatus() = default;

    // Once per loop, before it is worked on: counts it; false once stopped.
    virtual bool OnLoop()
    {
        ++m_nLoopsDone;
        return !m_bAbort;
    }

    const std::vector<boost::intrusive_ptr<Vy::VymFace>>* m_pFaces;
    double m_dTolerance;
    double m_dSecondTolerance;
    std::atomic<uint64_t> m_nLoopsDone{0};
    bool m_bFirstFlag;
    bool m_bSecondFlag;
    std::atomic<bool> m_bAbort{false};
};

// Appends the meshes of the visible bodies of `model` (accepted proxy meshes,
// then freshly made ones, and every plain mesh shape); true. Throws
// Vy::VymTessellationAbortException when the user stopped the tessellation
// (nothing appended for the bodies still to tessellate).
bool CollectVisibleMeshes(double minDistTol, double distTol, double creaseAngle, double circleDivTol,
                          boost::intrusive_ptr<Vy::VymModel> model,
                          std::vector<boost::intrusive_ptr<Vy::VymMesh>>& meshes);

// The same for the bodies of `model`, hidden ones too unless visibleOnly is
// set, without their plain mesh shapes: one tessellation per body holding
// B-rep faces.
bool CollectBodyMeshes(double minDistTol, double distTol, double creaseAngle, double circleDivTol,
                       boost::intrusive_ptr<Vy::VymModel> model, bool visibleOnly,
                       std::vector<boost::intrusive_ptr<Vy::VymMesh>>& meshes);

// Keeps only the proxy meshes of the body that satisfy one of the keys.
void EraseUnusedProxyMeshes(boost::intrusive_ptr<Vy::VymBody> body, const std::set<Vy::ProxyMeshMapKey>& keys);
// The same for every body of the model, visible or not.
void EraseUnusedProxyMeshes(boost::intrusive_ptr<Vy::VymModel> model, const std::set<Vy::ProxyMeshMapKey>& keys);

// Re-creates the UV curves of all loops; false when the user stopped it. A
// body with a loop made again loses its cached proxy meshes (they follow the
// old trims).
bool CreateUVCurve(boost::intrusive_ptr<Vy::VymModel> model, double tolerance, double secondTolerance,
                   bool firstFlag, bool secondFlag);

} // namespace VyUI::TessellateUtil
