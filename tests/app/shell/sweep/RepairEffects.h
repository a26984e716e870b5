// Whether the mesh repairs did what they say, read from the meshes of the
// command view's model before and after a run:
//   HealMeshDegenCommand   no triangle that was degenerate before (by its
//                          corners' positions) is left in its mesh;
//   HealMeshFreeEdgeCommand
//                          a model with free edges has fewer afterwards, or
//                          a message besides the count says why not.
// Meshes are the mesh shapes of the model's tree (each primitive once), known
// by their shape.
#pragma once

#include "core/drawer/MeshDefectFinders.h"
#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace SweepTest {

// Whether the command is one of the repairs checked here.
inline bool IsRepair(const std::string& command)
{
    return command == "HealMeshDegenCommand" || command == "HealMeshFreeEdgeCommand";
}

class RepairEffects
{
public:
    // The state of the model's meshes before a run.
    explicit RepairEffects(const Vy::VymModel& model) : m_before(Read(model)) {}

    // The faults of a run of `command` that the user did not cancel, read
    // from the model afterwards and the messages the run showed.
    std::vector<std::string> Check(const std::string& command, const Vy::VymModel& model,
                                   const std::vector<std::wstring>& messages) const
    {
        std::vector<std::string> faults;
        if (!IsRepair(command))
            return faults;
        const State after = Read(model);
        if (command == "HealMeshDegenCommand") {
            for (const auto& [shape, degenerate] : m_before.degenerate) {
                const auto now = after.triangles.find(shape);
                if (now == after.triangles.end())
                    continue;
                const size_t left = std::count_if(degenerate.begin(), degenerate.end(),
                                                  [&](const Corners& c) { return now->second.count(c) != 0; });
                if (left > 0)
                    faults.push_back("the degenerate repair left " + std::to_string(left) + " of the " +
                                     std::to_string(degenerate.size()) + " degenerate triangles of a mesh");
            }
        } else if (m_before.freeEdges > 0 && after.freeEdges >= m_before.freeEdges) {
            // Any message but the bare count ("フリーエッジ数 12") says more.
            const bool explained = std::any_of(messages.begin(), messages.end(), [](const std::wstring& text) {
                const std::wstring count = L"フリーエッジ数 ";
                return text.rfind(count, 0) != 0 || text.size() == count.size() ||
                       text.find_first_not_of(L"0123456789", count.size()) != std::wstring::npos;
            });
            if (!explained)
                faults.push_back("the free-edge repair left " + std::to_string(after.freeEdges) + " of " +
                                 std::to_string(m_before.freeEdges) + " free edges and says not why");
        }
        return faults;
    }

private:
    // A triangle by its corners' positions, in order of their coordinates.
    using Corners = std::array<std::array<double, 3>, 3>;
    struct State
    {
        std::map<const void*, std::set<Corners>> triangles;
        std::map<const void*, std::vector<Corners>> degenerate;
        size_t freeEdges = 0;
        // The shapes, kept alive so that no other shape takes their address.
        std::vector<boost::intrusive_ptr<Vy::VymMesh>> shapes;
    };

    static State Read(const Vy::VymModel& model)
    {
        State state;
        std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes;
        Collect(model.GetRootInstance().get(), meshes);
        std::set<const void*> primitives;
        state.shapes = meshes;
        for (const auto& mesh : meshes) {
            const auto primitive = mesh->GetPrimitive();
            const auto points = primitive ? primitive->GetVertexArray() : nullptr;
            const auto indices = primitive ? primitive->GetVertexIndexArray() : nullptr;
            if (!points || !indices || !primitives.insert(primitive.get()).second)
                continue;
            try {
                std::set<Corners>& all = state.triangles[mesh.get()];
                for (const auto& t : *indices)
                    if (t[0] < points->size() && t[1] < points->size() && t[2] < points->size())
                        all.insert(Of(*points, t));
                std::vector<size_t> degenerate;
                Vy::VymMesh& shape = const_cast<Vy::VymMesh&>(*mesh);
                FindDegenerateTriangles(&shape, degenerate, nullptr);
                for (size_t i : degenerate)
                    state.degenerate[mesh.get()].push_back(Of(*points, (*indices)[i]));
                state.freeEdges += CollectFreeEdges(primitive, nullptr);
            } catch (const std::exception&) {
                // A mesh the finders refuse (an index past its vertices) is
                // the consistency check's finding.
            }
        }
        return state;
    }

    template <class Points, class Triangle> static Corners Of(const Points& points, const Triangle& t)
    {
        Corners corners;
        for (int i = 0; i < 3; ++i)
            corners[i] = {points[t[i]].x, points[t[i]].y, points[t[i]].z};
        std::sort(corners.begin(), corners.end());
        return corners;
    }

    static void Collect(const Vy::VymInstance* instance, std::vector<boost::intrusive_ptr<Vy::VymMesh>>& meshes)
    {
        if (!instance)
            return;
        if (const auto body = instance->GetChildBody())
            for (const auto& shape : body->GetShapes())
                if (auto* mesh = Vy::RuntimeClassDownCast<Vy::VymMesh>(shape.get()))
                    meshes.emplace_back(mesh);
        if (const auto assembly = instance->GetChildAssembly())
            for (const auto& child : assembly->GetChildInstances())
                Collect(child.get(), meshes);
    }

    State m_before;
};

} // namespace SweepTest
