#include "app/meshcmd/CheckMeshCommand.h"

#include "app/frame/CollectViewMeshes.h"
#include "core/framework/VycHighlightTool.h"
#include "core/drawer/VycPickFilter.h"
#include "core/model/VymMesh.h"
#include "core/framework/VyuGraphicalDebugger.h"
#include "mesh/VyaMesh.h"
#include "platform/win32/MessageBox.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace {

constexpr double kShortSide = 1e-12;
// On unit vectors: collinear corners give a cross product at rounding level.
constexpr double kFlatCross = 1e-12;

const ON_Color kRed(255, 0, 0, 255);

using Segment = std::pair<ON_3dPoint, ON_3dPoint>;

// A debugger whose tool only waits for Enter or Esc.
Vy::VyuGraphicalDebugger MakeDebugger(Vy::VyvView* view)
{
    Vy::VyuGraphicalDebugger debugger(view);
    const auto tool = debugger.GetHighlightTool();
    if (const auto filter = tool->GetPickFilter())
        filter->SetAll(false);
    tool->EnabledRegionalPick(false);
    return debugger;
}

struct MeshStep
{
    Vy::VyvView* view;
    const Vy::VyaMeshPrimitive& mesh;
    int number;
    int count;
};

const ON_3dPoint& VertexAt(const Vy::VyaMeshPrimitive::VertexArray& vertices, uint64_t index)
{
    if (index >= vertices.size())
        throw std::out_of_range("vertex index out of range");
    return vertices[index];
}

// False when the user ended the check.
bool ShowSegments(const MeshStep& step, const std::vector<Segment>& segments, const wchar_t* format, int found)
{
    Vy::VyuGraphicalDebugger debugger = MakeDebugger(step.view);
    for (const auto& [a, b] : segments)
        debugger.AddPolyline({a, b}, kRed);
    return debugger.Display(format, step.number, step.count, found);
}

bool EdgeStep(const MeshStep& step)
{
    MeshSideCounts directed, undirected;
    const MeshTopologyCounts counts = CountMeshSides(step.mesh, directed, undirected);
    if (counts.freeEdges == 0 && counts.multipleEdges == 0) {
        const std::wstring text = L"メッシュ(" + std::to_wstring(step.number) + L"/" + std::to_wstring(step.count) +
                                  L") - フリーエッジおよび多重エッジは存在しませんでした";
        AfxMessageBox(text.c_str(), MB_OK);
        return true;
    }
    const auto& vertices = *step.mesh.GetVertexArray();
    std::vector<Segment> freeSides, multipleSides;
    for (const auto& [key, uses] : undirected)
        if (uses == 1)
            freeSides.emplace_back(VertexAt(vertices, key.first), VertexAt(vertices, key.second));
    for (const auto& [key, uses] : directed)
        if (uses >= 2)
            multipleSides.emplace_back(VertexAt(vertices, key.first), VertexAt(vertices, key.second));
    if (counts.freeEdges != 0 &&
        !ShowSegments(step, freeSides,
                      L"メッシュ(%d/%d) - %d個のフリーエッジが見つかりました。\nEnterで次へ進みます。終了するにはESCを押します。",
                      static_cast<int>(counts.freeEdges)))
        return false;
    if (counts.multipleEdges != 0 &&
        !ShowSegments(step, multipleSides,
                      L"メッシュ(%d/%d) - %d個の多重エッジが見つかりました。\nEnterで次へ進みます。終了するにはESCを押します。",
                      static_cast<int>(counts.multipleEdges)))
        return false;
    return true;
}

bool TriangleStep(const MeshStep& step)
{
    std::vector<Segment> shortSides;
    std::vector<size_t> flat;
    FindShortSidesAndFlatTriangles(step.mesh, shortSides, flat);
    if (!shortSides.empty() &&
        !ShowSegments(step, shortSides,
                      L"メッシュ(%d/%d) - %d個の縮退エッジが見つかりました。\nEnterで次へ進みます。終了するにはESCを押します。",
                      static_cast<int>(shortSides.size())))
        return false;
    if (flat.empty())
        return true;
    const auto& vertices = *step.mesh.GetVertexArray();
    const auto& triangles = *step.mesh.GetVertexIndexArray();
    std::vector<Segment> sides;
    for (size_t t : flat)
        for (size_t j = 0; j < 3; ++j)
            sides.emplace_back(vertices[triangles[t][j]], vertices[triangles[t][(j + 1) % 3]]);
    return ShowSegments(step, sides, L"メッシュ(%d/%d) - %d個の縮退三角形が見つかりました。",
                        static_cast<int>(flat.size()));
}

} // namespace

MeshTopologyCounts CountMeshSides(const Vy::VyaMeshPrimitive& mesh, MeshSideCounts& directed,
                                  MeshSideCounts& undirected)
{
    if (const auto triangles = mesh.GetVertexIndexArray()) {
        for (const auto& triangle : *triangles)
            for (size_t k = 0; k < 3; ++k) {
                const uint64_t a = triangle[k];
                const uint64_t b = triangle[(k + 1) % 3];
                ++directed[{a, b}];
                ++undirected[{std::min(a, b), std::max(a, b)}];
            }
    }
    MeshTopologyCounts counts;
    for (const auto& entry : undirected)
        counts.freeEdges += entry.second == 1 ? 1 : 0;
    for (const auto& entry : directed)
        counts.multipleEdges += entry.second >= 2 ? 1 : 0;
    return counts;
}

void FindShortSidesAndFlatTriangles(const Vy::VyaMeshPrimitive& mesh, std::vector<Segment>& shortSides,
                                    std::vector<size_t>& flatTriangles)
{
    const auto vertices = mesh.GetVertexArray();
    const auto triangles = mesh.GetVertexIndexArray();
    if (!vertices || !triangles)
        return;
    for (size_t t = 0; t < triangles->size(); ++t) {
        const auto& triangle = (*triangles)[t];
        const ON_3dPoint p[3] = {VertexAt(*vertices, triangle[0]), VertexAt(*vertices, triangle[1]),
                                 VertexAt(*vertices, triangle[2])};
        bool hasShortSide = false;
        for (size_t j = 0; j < 3; ++j)
            if (p[j].DistanceTo(p[(j + 1) % 3]) < kShortSide) {
                shortSides.emplace_back(p[j], p[(j + 1) % 3]);
                hasShortSide = true;
            }
        if (hasShortSide)
            continue;
        ON_3dVector u = p[1] - p[0];
        ON_3dVector v = p[2] - p[0];
        u.Unitize();
        v.Unitize();
        if (ON_CrossProduct(u, v).Length() < kFlatCross)
            flatTriangles.push_back(t);
    }
}

void CheckMeshCommand::OnCommand()
{
    const auto collected = CollectMeshesUnlessStopped(m_pView, false);
    if (!collected)
        return;
    const auto& meshes = *collected;
    const int count = static_cast<int>(meshes.size());
    for (int i = 0; i < count; ++i) {
        const auto primitive = meshes[static_cast<size_t>(i)]->GetPrimitive();
        if (!primitive)
            continue;
        const MeshStep step{m_pView, *primitive, i + 1, count};
        if (!EdgeStep(step) || !TriangleStep(step))
            return;
    }
}
