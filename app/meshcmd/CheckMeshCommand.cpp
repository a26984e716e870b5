/*
 * Finds topology faults in triangle meshes and shows them one kind at a time. For each mesh the
 * command first gathers its faults under a progress dialog, then passes them to the edge step and
 * the triangle step, which draw them through a graphical debugger; a false result from either ends
 * the walk. The search sorts one list of sides twice, first directed, then undirected, and finally
 * measures the triangles. Its phases share one progress record, each continuing where the one
 * before stopped.
 */
#include "app/meshcmd/CheckMeshCommand.h"

#include "app/frame/CollectViewMeshes.h"
#include "core/framework/VycHighlightTool.h"
#include "core/drawer/VycPickFilter.h"
#include "core/model/VymMesh.h"
#include "core/framework/VyuGraphicalDebugger.h"
#include "mesh/VyaMesh.h"
#include "platform/win32/MessageBox.h"
#include "ui/CancelException.h"
#include "ui/ProgressStatusBase.h"

#include <algorithm>
#include <functional>
#include <optional>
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
    // The tool may have no filter, in which case there is nothing to switch off.
    if (const auto filter = tool->GetPickFilter())
        filter->SetAll(false);
    tool->EnabledRegionalPick(false);
    return debugger;
}

// What a display step needs besides the faults; `number` counts from 1. It refers to the mesh
// without owning it, so the caller has to keep the primitive alive while the step is in use.
struct MeshStep
{
    Vy::VyvView* view;
    const Vy::VyaMeshPrimitive& mesh;
    int number;
    int count;
};

// Moves a progress record on from where it stood when the counter was made:
// one step per `perStep` items (a triangle, or its three sides), published
// every 64K items, and throws VyUI::CancelException once a stop was
// requested.
class StepCounter
{
public:
    // Reading the base here lets counters follow one another on the same record. With 1000
    // triangles, four counters in turn carry it to 1000, 2000, 3000 and 4000.
    explicit StepCounter(VyUI::ProgressStatusBase* progress, size_t perStep = 1)
        : m_progress(progress), m_base(progress ? progress->GetCurStep() : 0), m_perStep(perStep)
    {
    }
    // Publishes the remainder below the 64K threshold, so the next counter starts from the right
    // base. It also runs when a stop request unwinds the stack.
    ~StepCounter()
    {
        if (m_progress)
            m_progress->SetCurStep(m_base + m_items / m_perStep);
    }
    // A copy would publish its own stale position when destroyed, so copying is ruled out.
    StepCounter(const StepCounter&) = delete;
    StepCounter& operator=(const StepCounter&) = delete;
    void Step() { Add(1); }
    void Add(size_t items)
    {
        m_items += items;
        // Measures the distance from the last publication rather than testing for a multiple of
        // 64K, because Add can move by several items at once and step over the exact multiple.
        if (!m_progress || m_items - m_published < kPublish)
            return;
        m_published = m_items;
        VyUI::ThrowIfStopRequested(m_progress);
        m_progress->SetCurStep(m_base + m_items / m_perStep);
    }

private:
    static constexpr size_t kPublish = size_t(1) << 16;
    VyUI::ProgressStatusBase* m_progress;
    uint64_t m_base;
    size_t m_perStep;
    size_t m_items = 0;
    size_t m_published = 0;
};

const ON_3dPoint& VertexAt(const Vy::VyaMeshPrimitive::VertexArray& vertices, uint64_t index)
{
    // The index is unsigned, so one upper bound covers the whole range test.
    if (index >= vertices.size())
        throw std::out_of_range("vertex index out of range");
    return vertices[index];
}

// False when the user ended the check.
bool ShowSegments(const MeshStep& step, const std::vector<Segment>& segments, const wchar_t* format, int found)
{
    // The format has to take three integers in the order mesh number, mesh count, faults found.
    // `found` is passed apart from the segments because a flat triangle is one fault drawn as
    // three segments.
    Vy::VyuGraphicalDebugger debugger = MakeDebugger(step.view);
    for (const auto& [a, b] : segments)
        debugger.AddPolyline({a, b}, kRed);
    return debugger.Display(format, step.number, step.count, found);
}

bool EdgeStep(const MeshStep& step, const MeshTopologyFaults& faults)
{
    const MeshTopologyCounts& counts = faults.counts;
    // The message box appears just when both counts are zero. With one of them non-zero, the other
    // kind is passed over without a word.
    if (counts.freeEdges == 0 && counts.multipleEdges == 0) {
        const std::wstring text = L"メッシュ(" + std::to_wstring(step.number) + L"/" + std::to_wstring(step.count) +
                                  L") - フリーエッジおよび多重エッジは存在しませんでした";
        AfxMessageBox(text.c_str(), MB_OK);
        return true;
    }
    if (counts.freeEdges != 0 &&
        !ShowSegments(step, faults.freeSides,
                      L"メッシュ(%d/%d) - %d個のフリーエッジが見つかりました。\nEnterで次へ進みます。終了するにはESCを押します。",
                      static_cast<int>(counts.freeEdges)))
        return false;
    if (counts.multipleEdges != 0 &&
        !ShowSegments(step, faults.multipleSides,
                      L"メッシュ(%d/%d) - %d個の多重エッジが見つかりました。\nEnterで次へ進みます。終了するにはESCを押します。",
                      static_cast<int>(counts.multipleEdges)))
        return false;
    return true;
}

bool TriangleStep(const MeshStep& step, const MeshTopologyFaults& faults)
{
    const std::vector<Segment>& shortSides = faults.shortSides;
    const std::vector<size_t>& flat = faults.flatTriangles;
    if (!shortSides.empty() &&
        !ShowSegments(step, shortSides,
                      L"メッシュ(%d/%d) - %d個の縮退エッジが見つかりました。\nEnterで次へ進みます。終了するにはESCを押します。",
                      static_cast<int>(shortSides.size())))
        return false;
    if (flat.empty())
        return true;
    // Both arrays can be dereferenced here: a triangle gets into `flat` after both were found
    // present and its three corners were range-checked.
    const auto& vertices = *step.mesh.GetVertexArray();
    const auto triangleArray = step.mesh.GetVertexIndexArray(); // made on each call for a B-rep body's mesh
    const auto& triangles = *triangleArray;
    std::vector<Segment> sides;
    for (size_t t : flat)
        for (size_t j = 0; j < 3; ++j)
            sides.emplace_back(vertices[triangles[t][j]], vertices[triangles[t][(j + 1) % 3]]);
    return ShowSegments(step, sides, L"メッシュ(%d/%d) - %d個の縮退三角形が見つかりました。",
                        static_cast<int>(flat.size()));
}

} // namespace

// Triangle (2,0,1) adds the directed keys (2,0), (0,1), (1,2) and the undirected (0,2), (0,1),
// (1,2). Two neighbours wound alike run along their common side in opposite directions, giving two
// directed keys used once and one undirected key used twice, so neither count rises. Where three
// triangles meet at a side, at least two run the same way and the side counts as multiple; so does
// a side between two neighbours wound in opposite senses.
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
    // Counts over the whole map, earlier contents included, so the figures describe a single mesh
    // just when both maps came in empty.
    for (const auto& entry : undirected)
        counts.freeEdges += entry.second == 1 ? 1 : 0;
    for (const auto& entry : directed)
        counts.multipleEdges += entry.second >= 2 ? 1 : 0;
    return counts;
}

void FindShortSidesAndFlatTriangles(const Vy::VyaMeshPrimitive& mesh, std::vector<Segment>& shortSides,
                                    std::vector<size_t>& flatTriangles, VyUI::ProgressStatusBase* progress)
{
    const auto vertices = mesh.GetVertexArray();
    const auto triangles = mesh.GetVertexIndexArray();
    if (!vertices || !triangles)
        return;
    StepCounter counter(progress);
    for (size_t t = 0; t < triangles->size(); ++t) {
        counter.Step();
        const auto& triangle = (*triangles)[t];
        const ON_3dPoint p[3] = {VertexAt(*vertices, triangle[0]), VertexAt(*vertices, triangle[1]),
                                 VertexAt(*vertices, triangle[2])};
        bool hasShortSide = false;
        for (size_t j = 0; j < 3; ++j)
            if (p[j].DistanceTo(p[(j + 1) % 3]) < kShortSide) {
                shortSides.emplace_back(p[j], p[(j + 1) % 3]);
                hasShortSide = true;
            }
        // A side of almost no length has no usable direction for the test below, and the triangle
        // is already reported through its short side.
        if (hasShortSide)
            continue;
        // Unit vectors make the test depend on the angle and not on the size. Corners (0,0,0),
        // (1000,0,0), (500,0.001,0) give a cross product of about 2e-6 and pass as a thin
        // triangle; with the third corner at (500,0,0) it is 0 and the triangle is flat.
        ON_3dVector u = p[1] - p[0];
        ON_3dVector v = p[2] - p[0];
        u.Unitize();
        v.Unitize();
        if (ON_CrossProduct(u, v).Length() < kFlatCross)
            flatTriangles.push_back(t);
    }
}

MeshTopologyFaults FindMeshTopologyFaults(const Vy::VyaMeshPrimitive& mesh, VyUI::ProgressStatusBase* progress)
{
    MeshTopologyFaults faults;
    const auto vertices = mesh.GetVertexArray();
    const auto triangles = mesh.GetVertexIndexArray();
    const size_t n = triangles ? triangles->size() : 0;
    if (progress) {
        progress->SetCurStep(0);
        // Four phases of n steps each; the lower bound of 1 keeps the total from being zero for an
        // empty mesh.
        progress->SetTotalSteps(std::max<uint64_t>(4 * static_cast<uint64_t>(n), 1));
    }
    if (n == 0)
        return faults;
    // With triangles but no vertices each corner names a missing vertex, so the error is the one
    // VertexAt would throw.
    if (!vertices)
        throw std::out_of_range("vertex index out of range");

    // Every directed side once per use, as (start, end).
    std::vector<std::pair<uint64_t, uint64_t>> sides;
    sides.reserve(3 * n);
    {
        // The enclosing block destroys this counter before the next one reads its base.
        StepCounter gathered(progress);
        for (const auto& triangle : *triangles) {
            gathered.Step();
            for (size_t k = 0; k < 3; ++k)
                sides.emplace_back(triangle[k], triangle[(k + 1) % 3]);
        }
    }
    // Looks up just the sides that are kept; the corners of the others are range-checked in the
    // last phase.
    const auto segment = [&](const std::pair<uint64_t, uint64_t>& side) {
        return Segment(VertexAt(*vertices, side.first), VertexAt(*vertices, side.second));
    };
    // Each run of equal keys in sorted order is one side with its uses;
    // `keep` decides from the run's length.
    const auto runs = [&](const std::function<bool(size_t)>& keep, std::vector<Segment>& out) {
        // The sort offers no point to stop at, so a stop request is looked for just before it.
        VyUI::ThrowIfStopRequested(progress);
        std::sort(sides.begin(), sides.end());
        StepCounter counter(progress, 3);
        size_t found = 0;
        // Sorted sides (0,1), (0,1), (1,2) form a run of two and a run of one: the directed pass
        // keeps the first, and the undirected pass would keep the second.
        for (size_t begin = 0; begin < sides.size();) {
            size_t end = begin + 1;
            while (end < sides.size() && sides[end] == sides[begin])
                ++end;
            if (keep(end - begin)) {
                out.push_back(segment(sides[begin]));
                ++found;
            }
            counter.Add(end - begin);
            begin = end;
        }
        return found;
    };
    // Has to come before the swap below, which loses the direction of the sides.
    faults.counts.multipleEdges = runs([](size_t uses) { return uses >= 2; }, faults.multipleSides);
    for (auto& side : sides)
        if (side.second < side.first)
            std::swap(side.first, side.second);
    // The swap has disturbed the order, so this call relies on `runs` sorting again.
    faults.counts.freeEdges = runs([](size_t uses) { return uses == 1; }, faults.freeSides);
    // Gives back 48 bytes per triangle before the measuring phase, which does not use the sides.
    sides.clear();
    sides.shrink_to_fit();
    FindShortSidesAndFlatTriangles(mesh, faults.shortSides, faults.flatTriangles, progress);
    return faults;
}

namespace {

// The faults of one mesh, found under the check's progress dialog; nothing
// when the user stopped it.
std::optional<MeshTopologyFaults> FindFaultsUnderProgress(const Vy::VyaMeshPrimitive& mesh, int number, int count)
{
    VyUI::ProgressStatusBase status;
    status.SetDialogTitle(L"位相チェック");
    status.SetStatusText(L"メッシュ(" + std::to_wstring(number) + L"/" + std::to_wstring(count) +
                         L") の位相を調べています...");
    MeshTopologyFaults faults;
    try {
        VyUI::RunLockedUnderProgressDialog(
            [&](void*) -> UINT {
                faults = FindMeshTopologyFaults(mesh, &status);
                // Reached just when the search ran to its end; a stop request or a bad index
                // leaves by exception before it.
                status.SetSucceeded(true);
                return 0;
            },
            &status);
    } catch (const VyUI::CancelException&) {
        return std::nullopt;
    }
    return faults;
}

} // namespace

void CheckMeshCommand::OnCommand()
{
    const auto collected = CollectMeshesUnlessStopped(m_pView, false);
    if (!collected)
        return;
    const auto& meshes = *collected;
    const int count = static_cast<int>(meshes.size());
    for (int i = 0; i < count; ++i) {
        const auto primitive = meshes[static_cast<size_t>(i)]->GetPrimitive();
        // A skipped mesh keeps its number: if the second of three has no primitive, the messages
        // read 1/3 and 3/3.
        if (!primitive)
            continue;
        const std::optional<MeshTopologyFaults> faults = FindFaultsUnderProgress(*primitive, i + 1, count);
        if (!faults)
            return;
        const MeshStep step{m_pView, *primitive, i + 1, count};
        // The triangle step is not started once the user has ended the check in the edge step.
        if (!EdgeStep(step, *faults) || !TriangleStep(step, *faults))
            return;
    }
}
