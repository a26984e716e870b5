#include "app/heal/OuterShellExtraction.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "core/geometry/TriangleDistanceTree.h"
#include "core/nurbs/MeshUtil.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"

using Vy::VyaMesh;

std::vector<boost::intrusive_ptr<VyaMesh>> ExtractOuterShells(const std::vector<boost::intrusive_ptr<VyaMesh>>& meshes,
                                                               std::array<uint64_t, 2>& counts)
{
    std::vector<boost::intrusive_ptr<VyaMesh>> pieces;
    for (const auto& mesh : meshes)
    {
        if (!mesh)
            throw std::invalid_argument("outer-shell extraction of a null mesh");
        // The division fills a list of its own (it does not append).
        std::vector<boost::intrusive_ptr<VyaMesh>> groups;
        Vy::MeshUtil::DivideMeshPrimitivesByGroup(mesh, groups);
        pieces.insert(pieces.end(), groups.begin(), groups.end());
    }

    std::vector<std::pair<double, boost::intrusive_ptr<VyaMesh>>> candidates;
    for (const auto& piece : pieces)
    {
        const double volume = piece->CalcVolume(ON_3dPoint(0.0, 0.0, 0.0));
        if (volume > 0.0)
            candidates.emplace_back(volume, piece);
    }
    if (candidates.empty())
        return {};
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });

    // Each kept piece's distance tree is built once, when it is first asked
    // (building one costs far more than a containment test).
    std::vector<boost::intrusive_ptr<VyaMesh>> kept{candidates.front().second};
    std::vector<std::unique_ptr<const TriangleDistanceTree>> trees(1);
    for (size_t n = 1; n < candidates.size(); ++n)
    {
        const auto& candidate = candidates[n].second;
        for (size_t k = 0; k < kept.size(); ++k)
        {
            if (!trees[k])
                trees[k] = std::make_unique<const TriangleDistanceTree>(kept[k], DistanceMode::Signed);
            if (!IsContainedIn(*trees[k], *candidate))
            {
                kept.push_back(candidate);
                trees.emplace_back();
                break;
            }
        }
    }
    counts[0] = pieces.size();
    counts[1] = kept.size();
    return kept;
}

bool IsContainedIn(boost::intrusive_ptr<const VyaMesh> container, boost::intrusive_ptr<const VyaMesh> piece)
{
    if (!container || !piece)
        throw std::invalid_argument("containment test of a null mesh");
    return IsContainedIn(TriangleDistanceTree(container, DistanceMode::Signed), *piece);
}

bool IsContainedIn(const TriangleDistanceTree& container, const VyaMesh& piece)
{
    const auto triangles = piece.GetVertexIndexArray();
    const auto vertices = piece.GetVertexArray();
    if (!triangles)
        return true;
    // The answer of the walk in triangle order, found on all threads: the
    // first triangle whose vertex lies outside, or whose query fails, decides
    // (a failure is thrown as the walk would have thrown it). Triangles past
    // the first decided one are skipped.
    const auto count = static_cast<int64_t>(triangles->size());
    std::atomic<int64_t> first{count};
    std::mutex mutex;
    std::exception_ptr failure;
    const auto decide = [&](int64_t i, std::exception_ptr error) {
        const std::lock_guard<std::mutex> lock(mutex);
        if (i < first.load())
        {
            first.store(i);
            failure = std::move(error);
        }
    };
#pragma omp parallel if (count >= 4096)
    {
        // Each query is bounded by the thread's last answer plus the way
        // from its point (the distance changes no faster than the point
        // moves; neighbouring triangles have neighbouring corners): the same
        // answer, found with a shorter search.
        bool haveLast = false;
        ON_3dPoint lastPoint;
        double lastDistance = 0.0;
#pragma omp for schedule(dynamic, 256)
        for (int64_t i = 0; i < count; ++i)
        {
            if (i > first.load(std::memory_order_relaxed))
                continue;
            try
            {
                const ON_3dPoint& p = vertices->at((*triangles)[static_cast<size_t>(i)][0]);
                const double d = haveLast ? container.Distance(p, std::fabs(lastDistance) + (p - lastPoint).Length())
                                          : container.Distance(p);
                haveLast = true;
                lastPoint = p;
                lastDistance = d;
                if (d < 0.0)
                    decide(i, nullptr);
            }
            catch (...)
            {
                decide(i, std::current_exception());
            }
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    return first.load() == count;
}

void ReplaceModelMeshes(boost::intrusive_ptr<Vy::VymModel> model, const std::vector<boost::intrusive_ptr<VyaMesh>>& kept)
{
    if (!model)
        throw std::invalid_argument("no model to put the outer shells into");
    const std::wstring name = model->GetName();
    model->Initialize();

    const auto instance = model->Create<Vy::VymInstance>();
    instance->SetName(name);
    model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
    const auto body = model->Create<Vy::VymBody>();
    instance->SetChildBody(body);
    for (const auto& piece : kept)
    {
        piece->CreateNormalPerTriangle();
        const auto shape = model->Create<Vy::VymMesh>();
        shape->SetPrimitive(piece);
        body->AddShape(shape);
    }
}
