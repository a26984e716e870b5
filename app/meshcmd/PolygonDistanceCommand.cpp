#include "app/meshcmd/PolygonDistanceCommand.h"

#include "app/frame/CTarnwickDoc.h"
#include "app/frame/CollectViewMeshes.h"
#include "core/geometry/TriangleDistanceTree.h"
#include "core/model/VymMesh.h"
#include "core/view/VyvView.h"
#include "mesh/VyaMeshPrimitive.h"

#include "core/base/ParallelExceptionTrap.h"
#include "core/base/StopRequested.h"
#include "core/base/StringUtil.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "ui/CancelException.h"
#include "ui/ProgressStatusBase.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

// Half the width of the colour scale, in length units.
constexpr double kSpan = 5.0;
constexpr wchar_t kProgressTitle[] = L"距離計算";
constexpr wchar_t kProgressText[] = L"距離計算中...";
// Vertices a thread measures between two looks at the stop request.
constexpr std::ptrdiff_t kStride = 1024;

int ColorComponent(double value) { return std::clamp(static_cast<int>(value), 0, 255); }

// The name a user knows the mesh by: its shape's, else its body's instance's.
std::wstring MeshLabel(const Vy::VymMesh& mesh)
{
    if (!mesh.GetName().empty())
        return mesh.GetName();
    const Vy::VymBody* body = mesh.GetBodyBelongTo();
    if (body && !body->GetParentInstances().empty() && body->GetParentInstances().front())
        return body->GetParentInstances().front()->GetName();
    return {};
}

// "1つ目のメッシュ「name」の頂点 i " + what + " (x, y, z)", as an exception.
[[noreturn]] void ThrowVertexError(const Vy::VymMesh& mesh, size_t vertex, const ON_3dPoint& p, const wchar_t* what)
{
    const std::wstring label = MeshLabel(mesh);
    wchar_t place[128];
    std::swprintf(place, 128, L" (%g, %g, %g)", p.x, p.y, p.z);
    const std::wstring text = L"1つ目のメッシュ" + (label.empty() ? std::wstring() : L"「" + label + L"」") +
                              L"の頂点 " + std::to_wstring(vertex) + L" " + what + place;
    std::string utf8;
    Vy::ConvertUnicode2UTF8(text, utf8);
    throw std::runtime_error(utf8);
}

// The colours of every vertex, measured on all threads in one loop; each
// thread looks at the stop request and counts its progress every kStride of
// its vertices (a stop or a failure makes the others skip the rest).
std::shared_ptr<Vy::VyaMeshPrimitive::ColorArray> MeasureColours(const Vy::VymMesh& mesh,
                                                                 const Vy::VyaMeshPrimitive::VertexArray& vertices,
                                                                 const TriangleDistanceTree& tree,
                                                                 VyUI::ProgressStatusBase* progress)
{
    const auto count = static_cast<std::ptrdiff_t>(vertices.size());
    auto colors = std::make_shared<Vy::VyaMeshPrimitive::ColorArray>(vertices.size());
    if (progress) {
        progress->SetStatusText(kProgressText);
        progress->SetTotalSteps(static_cast<uint64_t>(count));
        progress->SetCurStep(0);
    }
    std::atomic<uint64_t> done{0};
    ParallelExceptionTrap trap;
#pragma omp parallel for schedule(static) if (count >= 256)
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        trap.Run([&] {
            if (i % kStride == 0)
                VyUI::ThrowIfStopRequested(progress);
            try {
                (*colors)[i] = DistanceColor(-tree.Distance(vertices[i]));
            } catch (const std::invalid_argument&) {
                ThrowVertexError(mesh, static_cast<size_t>(i), vertices[i],
                                 L"は2つ目のメッシュから遠すぎて距離を測れません");
            }
            if (progress && (i + 1) % kStride == 0)
                progress->SetCurStep(done += kStride);
        });
    }
    trap.Rethrow();
    if (progress)
        progress->SetCurStep(static_cast<uint64_t>(count));
    return colors;
}

} // namespace

ON_Color DistanceColor(double s)
{
    // Held to the scale first: a far vertex would otherwise overflow the
    // integer conversion (a NaN lands on the blue end instead).
    s = std::max(-kSpan, std::min(kSpan, s));
    return ON_Color(ColorComponent(-255.0 * s / kSpan), ColorComponent(255.0 * (kSpan - std::fabs(s)) / kSpan),
                    ColorComponent(255.0 * s / kSpan), 255);
}

std::vector<boost::intrusive_ptr<Vy::VymMesh>> CollectDistanceMeshes(Vy::VyvView* view)
{
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes = CollectViewMeshesUpToStop(view, true);
    KeepEachPrimitiveOnce(meshes);
    return meshes;
}

bool ColorMeshBySignedDistance(const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& meshes,
                               VyUI::ProgressStatusBase* progress)
{
    if (meshes.size() != 2)
        return false;
    const boost::intrusive_ptr<Vy::VyaMeshPrimitive> painted = meshes[0]->GetModifiablePrimitive();
    const boost::intrusive_ptr<Vy::VyaMeshPrimitive> reference = meshes[1]->GetModifiablePrimitive();
    if (!painted || !reference)
        return false;
    static const Vy::VyaMeshPrimitive::VertexArray kNoVertices;
    const auto vertexArray = painted->GetVertexArray();
    const auto& vertices = vertexArray ? *vertexArray : kNoVertices;
    for (size_t i = 0; i < vertices.size(); ++i) {
        const ON_3dPoint& p = vertices[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            ThrowVertexError(*meshes[0], i, p, L"の座標が有限の数ではありません");
    }
    const TriangleDistanceTree tree(reference, DistanceMode::Signed);
    const auto colors = MeasureColours(*meshes[0], vertices, tree, progress);

    const auto triangles = painted->GetVertexIndexArray();
    // Every corner takes its own vertex's colour.
    auto colorIndices = std::make_shared<Vy::VyaMeshPrimitive::IndexArray>(
        std::in_place_index<Vy::VyaMeshPrimitive::kPerCorner>,
        triangles ? *triangles : Vy::VyaMeshPrimitive::TriangleIndexArray{});
    painted->SetColorArray(colors);
    painted->SetColorIndexArray(colorIndices);
    return true;
}

double GetMaxVertexX(const boost::intrusive_ptr<Vy::VymMesh>& mesh)
{
    double largest = 0.0;
    const auto primitive = mesh ? mesh->GetPrimitive() : nullptr;
    const auto vertices = primitive ? primitive->GetVertexArray() : nullptr;
    if (vertices)
        for (const ON_3dPoint& v : *vertices)
            largest = std::max(largest, v.x);
    return largest;
}

double CPolygonDistanceCommand::Execute()
{
    const std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes = CollectDistanceMeshes(m_pView);
    if (meshes.size() < 2)
        return 0.0;
    VyUI::ProgressStatusBase progress;
    progress.SetDialogTitle(kProgressTitle);
    progress.EnableStop(true);
    bool coloured = false;
    VyUI::RunLockedUnderProgressDialog(
        [&](void*) -> UINT {
            coloured = ColorMeshBySignedDistance(meshes, &progress);
            progress.SetSucceeded(true);
            return 0;
        },
        &progress);
    // The colours are kept with the document: closing asks before they are
    // lost.
    if (coloured && m_pView)
        MarkModelModified(m_pView->GetModel().get());
    return GetMaxVertexX(meshes.back());
}

void CPolygonDistanceCommand::OnCommand()
{
    try {
        Execute();
    } catch (const Vy::StopRequested&) {
        // The user stopped it: the colours are as they were, nothing to say.
    }
    if (m_pView)
        m_pView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}
