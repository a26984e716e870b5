/*
 * Carries out the reduction dialog's work on lists of meshes: it gathers their primitives, runs
 * the two reductions and puts plain mesh shapes in place of tessellated faces. Each run packs its
 * arguments into a progress record and passes that to a procedure as an untyped pointer. The
 * procedure casts it back, does the work and notes the outcome in the record, where the caller
 * reads it. The records only point to the caller's data, so that data must stay in place until the
 * run has returned.
 */
#include "volume/simplify/SimplifyMeshRuns.h"

#include "core/base/StringUtil.h"
#include "core/model/VymBody.h"
#include "core/model/VymFace.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymSurface.h"
#include "core/tessellation/VyaMeshBody.h"
#include "core/tessellation/VyaMeshFace.h"
#include "mesh/VyaMesh.h"
#include "ui/ProgressStatusBase.h"
#include "volume/import/SdxWrapper.h"
#include "volume/simplify/SimplifyMesh.h"
#include "volume/simplify/SimplifyStrings.h"

#include <exception>
#include <stdexcept>

namespace VyDicom {

namespace {

// The record of a step 1 run: the primitives, the rate and the callback.
class SimplifyPolygonProgressStatus : public VyUI::ProgressStatusBase
{
public:
    // Sets the title and the stop button itself; for the step 2 record, RecordStep2Reduction does
    // this.
    SimplifyPolygonProgressStatus(const SimplifyPrimitiveList* primitives, double rate,
                                  const SimplifyMeshCallback* callback)
        : m_pPrimitives(primitives), m_dRate(rate), m_pCallback(callback)
    {
        SetDialogTitle(Vy::LoadResourceString(IDS_SIMPLIFY_TITLE));
        EnableStop(true);
    }

    // Borrowed from RunStep1Reduction, whose local list outlives the record.
    const SimplifyPrimitiveList* m_pPrimitives;
    double m_dRate;
    const SimplifyMeshCallback* m_pCallback;
};

// The record of a step 2 recording: the primitives and the two result lists.
class CalcSimplifyInfoProgressStatus : public VyUI::ProgressStatusBase
{
public:
    CalcSimplifyInfoProgressStatus(const std::vector<boost::intrusive_ptr<const Vy::VyaMeshPrimitive>>* primitives,
                                   std::vector<SimplifyVertexInfo>* infos,
                                   std::vector<std::pair<size_t, size_t>>* offsets)
        : m_pPrimitives(primitives), m_pInfos(infos), m_pOffsets(offsets)
    {
    }

    const std::vector<boost::intrusive_ptr<const Vy::VyaMeshPrimitive>>* m_pPrimitives;
    // Both lists belong to the caller of RecordStep2Reduction and are filled in place by the run.
    std::vector<SimplifyVertexInfo>* m_pInfos;
    std::vector<std::pair<size_t, size_t>>* m_pOffsets;
};

// Runs the reduction and reports it in the record: success, or the reason
// of a failure as the status text (a stopped run keeps its text).
template <class Work>
UINT RunReportingFailure(VyUI::ProgressStatusBase& status, Work&& work)
{
    // An exception from work skips the success calls, so the record reports success only after
    // work has returned normally. No exception leaves this function; the caller sees 1 instead.
    try {
        work();
        status.SetSucceeded(true);
        status.SetFinished();
        return 0;
    } catch (const std::exception& e) {
        // After a stop request the exception is taken as the result of the stop, so its text is
        // not shown as an error.
        if (!status.IsRequestStop()) {
            status.SetStatusText(ConvertToUnicode(e.what()));
        }
    } catch (...) {
        status.SetStatusText(L"An unexpected error has occurred.");
    }
    return 1;
}

// The cast is unchecked: start this procedure only with a SimplifyPolygonProgressStatus.
UINT SimplifyPolygonProc(void* p)
{
    auto& status = *static_cast<SimplifyPolygonProgressStatus*>(p);
    return RunReportingFailure(status, [&status] {
        SimplifyMesh(SimplifyMethod::LazyGreedy, *status.m_pPrimitives, status.m_dRate, std::nullopt,
                     status.m_pCallback, &status);
    });
}

// Needs a CalcSimplifyInfoProgressStatus in the same way. It records the collapses in the two
// lists and is handed the primitives as const.
UINT CalcSimplifyInfoProc(void* p)
{
    auto& status = *static_cast<CalcSimplifyInfoProgressStatus*>(p);
    return RunReportingFailure(status, [&status] {
        CalcSimplifyInfo(SimplifyMethod::Greedy, *status.m_pPrimitives, *status.m_pInfos, *status.m_pOffsets,
                         std::nullopt, std::nullopt, &status);
    });
}

// A primitive is a body tessellation when its class is VyaMeshBody or
// derives from it.
const Vy::VyaMeshBody* AsMeshBody(const Vy::VyaMeshPrimitive* primitive)
{
    using Vy::VyaMeshBody;
    // The null test comes first because IsKindOf is called on the object itself.
    return primitive && primitive->IsKindOf(RUNTIME_CLASS(VyaMeshBody))
               ? static_cast<const Vy::VyaMeshBody*>(primitive)
               : nullptr;
}

} // namespace

SimplifyPrimitiveList CollectMeshPrimitives(const SimplifyMeshList& meshes, bool modifiable)
{
    SimplifyPrimitiveList primitives;
    for (const auto& mesh : meshes) {
        if (!mesh) {
            continue;
        }
        // The list type holds non-const pointers, so the read-only branch casts const away. A
        // caller that passes false must not write through the result.
        boost::intrusive_ptr<Vy::VyaMeshPrimitive> primitive =
            modifiable ? mesh->GetModifiablePrimitive()
                       : boost::const_pointer_cast<Vy::VyaMesh>(mesh->GetPrimitive());
        if (!primitive) {
            continue;
        }
        // A body adds one entry per face mesh, so the result can be longer than the list of meshes
        // and its indices need not match theirs.
        if (const Vy::VyaMeshBody* body = AsMeshBody(primitive.get())) {
            for (const auto& [face, faceMesh] : body->GetAllTessellatedFaces()) {
                if (faceMesh) {
                    primitives.push_back(faceMesh);
                }
            }
        } else {
            primitives.push_back(primitive);
        }
    }
    return primitives;
}

// Asks for the read-only primitive, since counting changes nothing. A null mesh, primitive or
// index array counts as 0, and a mesh listed twice counts twice.
uint64_t CountTriangles(const SimplifyMeshList& meshes)
{
    uint64_t count = 0;
    for (const auto& mesh : meshes) {
        const auto primitive = mesh ? mesh->GetPrimitive() : nullptr;
        const auto triangles = primitive ? primitive->GetVertexIndexArray() : nullptr;
        count += triangles ? triangles->size() : 0;
    }
    return count;
}

void ReplaceMeshBodiesByMeshes(const SimplifyMeshList& meshes)
{
    for (const auto& mesh : meshes) {
        const auto primitive = mesh ? mesh->GetModifiablePrimitive() : nullptr;
        const Vy::VyaMeshBody* meshBody = AsMeshBody(primitive.get());
        if (!meshBody) {
            continue;
        }
        // Holds a reference to the body while its shapes are exchanged.
        boost::intrusive_ptr<Vy::VymBody> body(meshBody->GetBody());
        // Without a model there is nothing to create the new shapes in, so such a body keeps its
        // faces.
        if (!body || !body->GetModel()) {
            continue;
        }
        // The face meshes stay alive with the primitive held above.
        body->RemoveAllProxyMeshes();
        for (const auto& [face, faceMesh] : meshBody->GetAllTessellatedFaces()) {
            boost::intrusive_ptr<Vy::VyaMesh> plain(new Vy::VyaMesh);
            faceMesh->ShallowCopy(plain);
            auto shape = body->GetModel()->Create<Vy::VymMesh>();
            shape->SetPrimitive(plain);
            // A reference of its own keeps the face alive while it is read and then taken out of
            // the body.
            const boost::intrusive_ptr<Vy::VymFace> faceObject(face);
            // A face without a surface leaves the new shape with the material and texture it was
            // created with.
            if (const auto surface = faceObject->GetSurface()) {
                shape->SetMaterial(surface->GetMaterial());
                shape->SetTexture(surface->GetTexture());
            }
            // The face goes only after its mesh, material and texture have been handed to the new
            // shape.
            body->EraseShape(faceObject);
            body->AddShape(shape);
        }
    }
}

bool RunStep1Reduction(const SimplifyMeshList& meshes, const SimplifyMeshCallback* callback, double rate)
{
    // Asks for modifiable primitives because this run may write its result back into them.
    const SimplifyPrimitiveList primitives = CollectMeshPrimitives(meshes, true);
    SimplifyPolygonProgressStatus status(&primitives, rate, callback);
    VyUI::RunLockedUnderProgressDialog(SimplifyPolygonProc, &status);
    return status.IsSucceeded();
}

bool RecordStep2Reduction(const SimplifyMeshList& meshes, std::vector<SimplifyVertexInfo>& infos,
                          std::vector<std::pair<size_t, size_t>>& offsets)
{
    const SimplifyPrimitiveList collected = CollectMeshPrimitives(meshes, false);
    // The recording takes pointers to const primitives, a different vector type, so the list is
    // copied element by element.
    const std::vector<boost::intrusive_ptr<const Vy::VyaMeshPrimitive>> primitives(collected.begin(),
                                                                                   collected.end());
    // Emptied before the run, so results of an earlier recording cannot be mistaken for those of a
    // run that failed.
    infos.clear();
    offsets.clear();
    CalcSimplifyInfoProgressStatus status(&primitives, &infos, &offsets);
    status.SetDialogTitle(Vy::LoadResourceString(IDS_SIMPLIFY_TITLE));
    status.EnableStop(true);
    VyUI::RunLockedUnderProgressDialog(CalcSimplifyInfoProc, &status);
    return status.IsSucceeded();
}

} // namespace VyDicom
