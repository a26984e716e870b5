#include "app/meshcmd/OffsetCommands.h"

#include "app/frame/CollectViewMeshes.h"
#include "app/frame/ResultView.h"
#include "app/frame/ElapsedTime.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "mesh/VyaMesh.h"
#include "mesh/VyuDuplicateMap.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>

namespace {

using Vy::VyaMeshPrimitive;
using Primitives = std::vector<boost::intrusive_ptr<VyaMeshPrimitive>>;
using Meshes = std::vector<boost::intrusive_ptr<Vy::VymMesh>>;

constexpr wchar_t kDialogSection[] = L"OffsetDialog";
constexpr wchar_t kOffsetValue[] = L"EDIT_OFFSET";

// The (r, z) grid's cell size, the smoothing kernel and the scale that the
// normalisation gives the largest magnitude (values beyond 1 are clamped).
constexpr double kCell = 0.1;
constexpr size_t kKernelSize = 30;
constexpr double kKernelVariance = 100.0;
constexpr double kNormalizeScale = 5.0;

bool IsFinite(const ON_3dPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Every index of the primitive's triangles names one of its vertices.
void CheckIndices(const VyaMeshPrimitive& primitive, size_t vertexCount)
{
    const auto triangles = primitive.GetVertexIndexArray();
    if (!triangles)
        return;
    for (const auto& triangle : *triangles)
        for (size_t corner = 0; corner < 3; ++corner)
            if (triangle[corner] >= vertexCount)
                throw std::out_of_range("vertex index out of range");
}

// The primitives of each distinct vertex array, arrays in order of first
// appearance, each primitive once.
struct VertexArrayGroup
{
    std::shared_ptr<VyaMeshPrimitive::VertexArray> vertices;
    std::vector<VyaMeshPrimitive*> primitives;
};

std::vector<VertexArrayGroup> GroupByVertexArray(const Primitives& primitives)
{
    std::vector<VertexArrayGroup> groups;
    std::map<const VyaMeshPrimitive::VertexArray*, size_t> groupOf;
    std::unordered_set<const VyaMeshPrimitive*> seen;
    for (const auto& primitive : primitives) {
        if (!primitive || !seen.insert(primitive.get()).second)
            continue;
        auto vertices = primitive->GetModifiableVertexArray();
        if (!vertices)
            continue;
        CheckIndices(*primitive, vertices->size());
        const auto [entry, added] = groupOf.emplace(vertices.get(), groups.size());
        if (added)
            groups.push_back({vertices, {}});
        groups[entry->second].primitives.push_back(primitive.get());
    }
    return groups;
}

// The copy of the command view's model becomes the target model's tree; the
// copy of its work body is the target's work body (a model without one gets
// a new empty one in the copy), as every result model has one.
void CopyModelInto(Vy::VyvView* source, Vy::VyvView* target)
{
    const boost::intrusive_ptr<Vy::VymModel> from = source->GetModel();
    const boost::intrusive_ptr<Vy::VymModel> to = ResetResultModel(target);
    if (!to)
        return;
    const boost::intrusive_ptr<Vy::VymInstance> root = from ? from->GetRootInstance() : nullptr;
    if (!root)
        return;
    Vy::VyuDuplicateMap map;
    boost::intrusive_ptr<Vy::VymInstance> copy(static_cast<Vy::VymInstance*>(root->Duplicate(map, to).get()));
    if (!copy)
        throw std::runtime_error("the model could not be copied");
    boost::intrusive_ptr<Vy::VymBody> work;
    if (!from->GetWorkBody() || !map.FindObject(from->GetWorkBody(), work) || !work) {
        work.reset();
        if (const auto assembly = copy->GetChildAssembly())
            work = to->AddWorkBodyInstance(*assembly);
    }
    to->SetRootInstance(copy);
    to->SetWorkBody(work.get());
}

// The flow both offset commands share; `move` moves the copy's meshes by
// the amount. `check`, when given, sees the command view's meshes and the
// amount before anything changes and throws to refuse them: a refusal after
// the copy would leave the other view's model replaced by an unmoved copy.
void RunOffsetCommand(Vy::VyvView* view, const std::function<void(const Meshes&, double)>& move,
                      const std::function<void(const Meshes&, double)>& check)
{
    Vy::VyvView* target = FindResultView(view);
    if (!target) {
        ReportMissingView();
        return;
    }
    OffsetDialog dialog;
    if (dialog.DoModal() != IDOK)
        return;
    const double offset = dialog.m_offset;
    CWaitCursor wait;
    const auto start = std::chrono::steady_clock::now();
    const std::optional<Meshes> source = CollectMeshesUnlessStopped(view, false);
    if (!source)
        return;
    check(*source, offset);
    CopyModelInto(view, target);
    const std::optional<Meshes> meshes = CollectMeshesUnlessStopped(target, true);
    if (!meshes)
        return;
    move(*meshes, offset);
    const double seconds = SecondsSince(start);
    target->ChangeViewDirection(view->GetModelViewMatrix(), view->GetScale(), view->GetViewAngle());
    ReportElapsedSeconds(seconds);
}

// Copies of the meshes' primitives, each primitive once, with vertex arrays
// of their own (an array several of them share stays shared among the
// copies) and the same triangles: what an offset would make of them.
std::pair<Primitives, Primitives> ScratchCopies(const Meshes& meshes)
{
    Primitives sources, copies;
    std::map<const VyaMeshPrimitive::VertexArray*, std::shared_ptr<VyaMeshPrimitive::VertexArray>> arrays;
    std::unordered_set<const VyaMeshPrimitive*> seen;
    for (const auto& mesh : meshes) {
        const boost::intrusive_ptr<const VyaMeshPrimitive> primitive = mesh->GetPrimitive();
        if (!primitive || !seen.insert(primitive.get()).second)
            continue;
        const auto vertices = primitive->GetVertexArray();
        const auto triangles = primitive->GetVertexIndexArray();
        if (!vertices || !triangles)
            continue;
        auto& array = arrays[vertices.get()];
        if (!array)
            array = std::make_shared<VyaMeshPrimitive::VertexArray>(*vertices);
        boost::intrusive_ptr<VyaMeshPrimitive> copy(new Vy::VyaMesh);
        copy->SetVertexArray(array);
        copy->SetVertexIndexArray(std::const_pointer_cast<VyaMeshPrimitive::TriangleIndexArray>(triangles));
        sources.push_back(boost::const_pointer_cast<VyaMeshPrimitive>(primitive));
        copies.push_back(copy);
    }
    return {sources, copies};
}

// Whether the mesh has triangles, all of whose corners are vertices, and
// every side of them is met in both directions by its vertex indices: the
// offset moves such a mesh as one closed surface.
bool IsClosedByIndex(const VyaMeshPrimitive& mesh)
{
    const auto vertices = mesh.GetVertexArray();
    const auto triangles = mesh.GetVertexIndexArray();
    if (!vertices || !triangles || triangles->empty())
        return false;
    for (const auto& t : *triangles)
        if (t[0] >= vertices->size() || t[1] >= vertices->size() || t[2] >= vertices->size())
            return false;
    std::vector<VyaMeshPrimitive::FreeEdge> free;
    mesh.GetFreeEdges(free);
    return free.empty();
}

// Refuses an amount that turns triangles over: `move` applied to scratch
// copies of the meshes must leave every triangle that had a direction facing
// the same way (its face vector still at less than a right angle to the old
// one, and finite), and every closed mesh with a volume on the side it had.
// An amount inwards far larger than a closed mesh carries every vertex
// through the middle: each triangle keeps its direction, but the mesh comes
// out inside out.
void RefuseTurningOffset(const Meshes& meshes, double offset, const std::function<void(Primitives&, double)>& move)
{
    auto [sources, copies] = ScratchCopies(meshes);
    move(copies, offset);
    size_t turned = 0;
    bool insideOut = false;
    for (size_t m = 0; m < sources.size(); ++m) {
        // Held here: a B-rep body's mesh makes its index array on each call,
        // and the array would die with the call's result.
        const auto beforeArray = sources[m]->GetVertexArray();
        const auto afterArray = copies[m]->GetVertexArray();
        const auto triangles = sources[m]->GetVertexIndexArray();
        if (!beforeArray || !afterArray || !triangles)
            continue;
        const auto& before = *beforeArray;
        const auto& after = *afterArray;
        for (const auto& t : *triangles) {
            if (t[0] >= before.size() || t[1] >= before.size() || t[2] >= before.size())
                continue;
            const ON_3dVector was = ON_CrossProduct(before[t[1]] - before[t[0]], before[t[2]] - before[t[1]]);
            const ON_3dVector is = ON_CrossProduct(after[t[1]] - after[t[0]], after[t[2]] - after[t[1]]);
            const double dot = ON_DotProduct(was, is);
            if (std::isfinite(ON_DotProduct(was, was)) && ON_DotProduct(was, was) > 0.0 && !(dot > 0.0))
                ++turned;
        }
        ON_BoundingBox box;
        if (turned == 0 && IsClosedByIndex(*sources[m]) && sources[m]->CalcBoundingBox(box)) {
            // A closed mesh without volume beyond rounding (a flat one, two
            // shells facing apart) has no side to keep.
            const double size = box.Diagonal().Length();
            const double volumeBefore = sources[m]->CalcVolume(before.front());
            const double volumeAfter = copies[m]->CalcVolume(after.front());
            insideOut |= std::abs(volumeBefore) > 1e-9 * size * size * size && !(volumeAfter * volumeBefore > 0.0);
        }
    }
    if (turned == 0 && !insideOut)
        return;
    char text[512];
    if (turned > 0)
        std::snprintf(text, sizeof text,
                      "オフセット量 %g では %zu 個の三角形が裏返るため、オフセットできません。"
                      "オフセット量の絶対値を小さくしてください。",
                      offset, turned);
    else
        std::snprintf(text, sizeof text,
                      "オフセット量 %g では閉じたメッシュが中心を越えて裏返るため、オフセットできません。"
                      "オフセット量の絶対値を小さくしてください。",
                      offset);
    throw std::runtime_error(text);
}

Primitives ModifiablePrimitives(const Meshes& meshes)
{
    Primitives primitives;
    for (const auto& mesh : meshes)
        if (auto primitive = mesh->GetModifiablePrimitive())
            primitives.push_back(primitive);
    return primitives;
}

} // namespace

// ---- Dialog ----------------------------------------------------------------------

OffsetDialog::OffsetDialog(CWnd* parent)
    : RememberedValueDialog<double>(
          {IDD, L"微小オフセット", L"オフセット量", IDC_OFFSET, kDialogSection, kOffsetValue, 0.0, std::nullopt},
          parent)
{}

// ---- Normal offset -------------------------------------------------------------

void OffsetMeshesAlongNormals(const Primitives& primitives, double offset)
{
    const std::vector<VertexArrayGroup> groups = GroupByVertexArray(primitives);
    for (const VertexArrayGroup& group : groups) {
        auto& positions = *group.vertices;
        // Every face vector is added before any vertex moves.
        std::vector<ON_3dVector> sums(positions.size(), ON_3dVector(0, 0, 0));
        for (const VyaMeshPrimitive* primitive : group.primitives) {
            const auto triangles = primitive->GetVertexIndexArray();
            if (!triangles)
                continue;
            for (const auto& t : *triangles) {
                const ON_3dPoint& p0 = positions[t[0]];
                const ON_3dPoint& p1 = positions[t[1]];
                const ON_3dPoint& p2 = positions[t[2]];
                const ON_3dVector face = ON_CrossProduct(p1 - p0, p2 - p1);
                if (!std::isfinite(face.x) || !std::isfinite(face.y) || !std::isfinite(face.z))
                    continue;
                for (size_t corner = 0; corner < 3; ++corner)
                    sums[t[corner]] += face;
            }
        }
        for (size_t v = 0; v < positions.size(); ++v) {
            ON_3dVector n = sums[v];
            if (IsFinite(positions[v]) && n.Unitize())
                positions[v] += offset * n;
        }
    }
}

void OffsetPrimitiveAlongNormals(boost::intrusive_ptr<VyaMeshPrimitive> primitive, double offset)
{
    OffsetMeshesAlongNormals({std::move(primitive)}, offset);
}

// ---- Cylindrical offset -------------------------------------------------------

void FillGaussianWeights(double variance, std::vector<double>& weights)
{
    for (size_t i = 0; i < weights.size(); ++i) {
        const double x = static_cast<double>(i);
        weights[i] = std::exp(-0.5 * x * x / variance);
    }
}

void SmoothGrid2D(const std::vector<double>& weights, boost::multi_array<double, 2>& grid)
{
    const size_t e0 = grid.shape()[0];
    const size_t e1 = grid.shape()[1];
    std::vector<double> temporary(e0 * e1, 0.0);
    double* const values = grid.data();
    const auto stride = static_cast<std::ptrdiff_t>(e1);
    const auto columns = static_cast<std::ptrdiff_t>(e1);
    const auto rows = static_cast<std::ptrdiff_t>(e0);
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t j = 0; j < columns; ++j)
        SmoothLine1D(weights, StridedLine<const double>{values + j, e0, stride},
                     StridedLine<double>{temporary.data() + j, e0, stride});
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t i = 0; i < rows; ++i)
        SmoothLine1D(weights, StridedLine<const double>{temporary.data() + i * stride, e1, 1},
                     StridedLine<double>{values + i * stride, e1, 1});
}

void NormalizeAndClamp(double scale, boost::multi_array<double, 2>& grid)
{
    double* const first = grid.data();
    double* const last = first + grid.num_elements();
    if (first == last)
        return;
    const auto [low, high] = std::minmax_element(first, last);
    const double magnitude = std::max(*high, -*low);
    // A grid of zeros has no direction to give: it stays zero, so the
    // component moves nothing.
    if (!(magnitude > 0.0))
        return;
    const double factor = scale / magnitude;
    for (double* v = first; v != last; ++v)
        *v = std::clamp(*v * factor, -1.0, 1.0);
}

namespace {

// The (r, z) range of the finite vertices; empty (zmin > zmax) without one.
struct CylindricalExtent
{
    double rmax = 0.0;
    double zmin = std::numeric_limits<double>::infinity();
    double zmax = -std::numeric_limits<double>::infinity();

    bool IsEmpty() const { return zmin > zmax; }
    void Add(double r, double z)
    {
        rmax = std::max(rmax, r);
        zmin = std::min(zmin, z);
        zmax = std::max(zmax, z);
    }
};

// The (r, z) grid of 0.1-unit cells over the extent; std::length_error,
// naming the sizes, beyond kMaxOffsetGridCells.
std::pair<size_t, size_t> OffsetGridCells(const CylindricalExtent& extent)
{
    const double cellsR = std::floor(extent.rmax / kCell) + 1.0;
    const double cellsZ = std::floor((extent.zmax - extent.zmin) / kCell) + 1.0;
    if (!(cellsR * cellsZ <= static_cast<double>(kMaxOffsetGridCells))) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "円柱座標オフセットの格子が大きすぎます (%.0f x %.0f セル、上限 %zu セル)。"
                      "モデルが z 軸から遠すぎるか、高すぎます。",
                      cellsR, cellsZ, kMaxOffsetGridCells);
        throw std::length_error(text);
    }
    return {static_cast<size_t>(cellsR), static_cast<size_t>(cellsZ)};
}

} // namespace

void CheckCylindricalOffsetGrid(const std::vector<boost::intrusive_ptr<const VyaMeshPrimitive>>& primitives)
{
    CylindricalExtent extent;
    std::unordered_set<const VyaMeshPrimitive::VertexArray*> seen;
    for (const auto& primitive : primitives) {
        const auto vertices = primitive ? primitive->GetVertexArray() : nullptr;
        if (!vertices || !seen.insert(vertices.get()).second)
            continue;
        for (const ON_3dPoint& p : *vertices) {
            const double r = std::hypot(p.x, p.y);
            if (IsFinite(p) && std::isfinite(r))
                extent.Add(r, p.z);
        }
    }
    if (!extent.IsEmpty())
        OffsetGridCells(extent);
}

void OffsetInCylindricalCoordinates(Primitives& primitives, double offset)
{
    // Each distinct vertex array once; `firstOf` gives where its vertices
    // start in the list.
    std::vector<ON_3dPoint*> points;
    std::map<const VyaMeshPrimitive::VertexArray*, size_t> firstOf;
    std::vector<std::pair<const VyaMeshPrimitive*, size_t>> triangleSources;
    for (const auto& primitive : primitives) {
        const auto vertices = primitive ? primitive->GetModifiableVertexArray() : nullptr;
        if (!vertices)
            continue;
        CheckIndices(*primitive, vertices->size());
        const auto [entry, added] = firstOf.emplace(vertices.get(), points.size());
        if (added)
            for (ON_3dPoint& p : *vertices)
                points.push_back(&p);
        triangleSources.emplace_back(primitive.get(), entry->second);
    }
    if (points.empty())
        return;

    std::vector<ON_3dPoint> cylindrical;
    cylindrical.reserve(points.size());
    ToCylindricalCoordinates(points.begin(), points.end(), std::back_inserter(cylindrical));
    std::vector<bool> finite(points.size());
    CylindricalExtent extent;
    for (size_t i = 0; i < points.size(); ++i) {
        finite[i] = IsFinite(*points[i]) && std::isfinite(cylindrical[i].x);
        if (finite[i])
            extent.Add(cylindrical[i].x, cylindrical[i].z);
    }
    if (extent.IsEmpty())
        return;   // no finite vertex
    const double zmin = extent.zmin;

    // Largest and smallest radial, largest and smallest axial normal
    // component at each vertex, all from 0.
    std::vector<std::array<double, 4>> ranges(points.size(), {0.0, 0.0, 0.0, 0.0});
    for (const auto& [primitive, first] : triangleSources) {
        const auto triangles = primitive->GetVertexIndexArray();
        if (!triangles)
            continue;
        for (const auto& t : *triangles) {
            const ON_3dPoint& p0 = *points[first + t[0]];
            const ON_3dPoint& p1 = *points[first + t[1]];
            const ON_3dPoint& p2 = *points[first + t[2]];
            ON_3dVector n = ON_CrossProduct(p1 - p0, p2 - p1);
            if (!n.Unitize())
                continue;
            for (size_t corner = 0; corner < 3; ++corner) {
                const size_t i = first + t[corner];
                double radial = 0.0;
                ON_2dVector across(points[i]->x, points[i]->y);
                if (across.Unitize())
                    radial = across.x * n.x + across.y * n.y;
                auto& range = ranges[i];
                range[0] = std::max(range[0], radial);
                range[1] = std::min(range[1], radial);
                range[2] = std::max(range[2], n.z);
                range[3] = std::min(range[3], n.z);
            }
        }
    }

    // Cells of 0.1 in r and in z - zmin; bounded before anything is made.
    const std::pair<size_t, size_t> cells = OffsetGridCells(extent);
    const size_t nr = cells.first;
    const size_t nz = cells.second;
    const auto cellOf = [&](const ON_3dPoint& c) {
        return std::pair<size_t, size_t>{std::min(static_cast<size_t>(c.x / kCell), nr - 1),
                                         std::min(static_cast<size_t>((c.z - zmin) / kCell), nz - 1)};
    };

    boost::multi_array<uint64_t, 2> count(boost::extents[nr][nz]);
    boost::multi_array<double, 2> radial(boost::extents[nr][nz]);
    boost::multi_array<double, 2> axial(boost::extents[nr][nz]);
    std::fill_n(count.data(), count.num_elements(), uint64_t{0});
    std::fill_n(radial.data(), radial.num_elements(), 0.0);
    std::fill_n(axial.data(), axial.num_elements(), 0.0);
    for (size_t i = 0; i < points.size(); ++i) {
        if (!finite[i])
            continue;
        const auto [ir, iz] = cellOf(cylindrical[i]);
        count[ir][iz] += 1;
        radial[ir][iz] += ranges[i][0] + ranges[i][1];
        axial[ir][iz] += ranges[i][2] + ranges[i][3];
    }
    for (size_t ir = 0; ir < nr; ++ir)
        for (size_t iz = 0; iz < nz; ++iz)
            if (count[ir][iz] != 0) {
                radial[ir][iz] /= static_cast<double>(count[ir][iz]);
                axial[ir][iz] /= static_cast<double>(count[ir][iz]);
            }

    std::vector<double> kernel(kKernelSize);
    FillGaussianWeights(kKernelVariance, kernel);
    SmoothGrid2D(kernel, radial);
    SmoothGrid2D(kernel, axial);
    NormalizeAndClamp(kNormalizeScale, radial);
    NormalizeAndClamp(kNormalizeScale, axial);

    // A radius that becomes negative stays so: the point goes to the other
    // side of the axis. Vertices that are not finite keep their positions.
    std::vector<std::pair<size_t, ON_3dPoint>> keep;
    for (size_t i = 0; i < points.size(); ++i) {
        if (!finite[i]) {
            keep.emplace_back(i, *points[i]);
            continue;
        }
        const auto [ir, iz] = cellOf(cylindrical[i]);
        cylindrical[i].x += offset * radial[ir][iz];
        cylindrical[i].z += offset * axial[ir][iz];
    }
    FromCylindricalCoordinates(cylindrical.begin(), cylindrical.end(), points.begin(), points.end());
    for (const auto& [i, p] : keep)
        *points[i] = p;
}

// ---- Commands ------------------------------------------------------------------

void OffsetCylinderCommand::OnCommand()
{
    RunOffsetCommand(
        m_pView,
        [](const Meshes& meshes, double offset) {
            Primitives primitives = ModifiablePrimitives(meshes);
            OffsetInCylindricalCoordinates(primitives, offset);
        },
        [](const Meshes& meshes, double offset) {
            std::vector<boost::intrusive_ptr<const VyaMeshPrimitive>> primitives;
            for (const auto& mesh : meshes)
                primitives.push_back(mesh->GetPrimitive());
            CheckCylindricalOffsetGrid(primitives);
            RefuseTurningOffset(meshes, offset, OffsetInCylindricalCoordinates);
        });
}

void OffsetMeshCommand::OnCommand()
{
    RunOffsetCommand(
        m_pView,
        [](const Meshes& meshes, double offset) { OffsetMeshesAlongNormals(ModifiablePrimitives(meshes), offset); },
        [](const Meshes& meshes, double offset) {
            RefuseTurningOffset(meshes, offset,
                                [](Primitives& primitives, double amount) { OffsetMeshesAlongNormals(primitives, amount); });
        });
}
