/*
 * Finds points where a volume's value, sampled near the edges of a mesh, returns to the value at
 * the mesh's first vertex, and adds them to the model as a point set. Run takes the mesh from the
 * command's view and the volume from the other view, and checks both before CollectDividedPoints,
 * which throws on unusable input. For each edge shared by two triangles, that function tests the
 * midpoint and, if it is too far off the level, bisects along the averaged normal. Edges without a
 * solution are counted, not fatal.
 */
#include "app/meshcmd/GenerateDividedPointsCommand.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include <boost/math/policies/error_handling.hpp>
#include <boost/math/tools/roots.hpp>

#include "app/frame/MeshCommandUtil.h"
#include "app/frame/ResultView.h"
#include "app/frame/VoxelCommandUtil.h"
#include "core/geometry/VyaLooseOctreeLight.h"
#include "app/frame/CMainFrame.h"
#include "core/geometry/VyaMeshEdgeTable.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/model/VymRasterImage3D.h"
#include "core/view/VyvView.h"
#include "core/voxel/VoxelSampling.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CDocument.h"
#include "platform/win32/MessageBox.h"

namespace {

constexpr wchar_t kPointSetName[] = L"DividedPoints";
// In units of the volume's value, whereas the bracket width below is a length along the search
// line.
constexpr double kDefaultThreshold = 0.1;
constexpr double kBracketWidth = 1e-5;

double ValueAt(const boost::intrusive_ptr<const Vy::VymRasterImage3D>& volume, const ON_3dPoint& point)
{
    // This 0.0 is the result whenever the call leaves the value unwritten.
    double value = 0.0;
    Vy::CheckVoxelValue(volume, point, false, Vy::InterpolationType(1), value, boost::none);
    return value;
}

// The volume's value along a line, less the level.
struct LevelCrossingFunction
{
    boost::intrusive_ptr<const Vy::VymRasterImage3D> volume;
    ON_3dPoint start;
    ON_3dVector direction;
    double level;

    // The direction is a unit vector, so t is a signed distance from the start; the sign of the
    // result tells bisection on which side of the level the point lies.
    double operator()(double t) const { return ValueAt(volume, start + t * direction) - level; }
};

// The unit normal (p1 - p0) x (p2 - p0) of a triangle (zero when degenerate).
ON_3dVector UnitNormal(const Vy::VyaMeshPrimitive& mesh, size_t triangle)
{
    const auto& vertices = *mesh.GetVertexArray();
    const auto& t = (*mesh.GetVertexIndexArray())[triangle];
    ON_3dVector n = ON_CrossProduct(vertices[t[1]] - vertices[t[0]], vertices[t[2]] - vertices[t[0]]);
    n.Unitize();
    return n;
}

template <class T>
std::vector<boost::intrusive_ptr<T>> CollectAll(Vy::VymModel& model)
{
    Vy::VyaElementCollectVisitor<T> collector;
    model.Traverse(collector);
    return collector.GetElements();
}

} // namespace

// Appends to points without clearing it and returns the number of edges for which no crossing was
// found. Edges already within the threshold add neither a point nor a failure.
int CollectDividedPoints(boost::intrusive_ptr<Vy::VymMesh> mesh, boost::intrusive_ptr<Vy::VymRasterImage3D> volume,
                         std::vector<ON_3fPoint>& points, double threshold)
{
    if (!mesh || !volume)
        throw std::invalid_argument("CollectDividedPoints: no mesh or no volume");
    const boost::intrusive_ptr<const Vy::VyaMesh> primitive = mesh->GetPrimitive();
    if (!primitive || !primitive->GetVertexArray() || primitive->GetVertexArray()->empty())
        throw std::invalid_argument("CollectDividedPoints: a mesh without vertices has no level");
    // Must precede the edge table and the normals, which use the triangle indices to reach into
    // the vertex array.
    CheckTriangleCorners(*primitive);
    const auto& vertices = *primitive->GetVertexArray();
    const Vy::VyaMeshEdgeTable table(primitive);
    // The first vertex sets the level for the whole mesh, so the mesh is expected to lie on one
    // level surface of the volume.
    const double level = ValueAt(volume, vertices[0]);

    int failures = 0;
    using Edge = Vy::VyaMeshEdgeTable::Edge;
    for (const Edge* edge = table.GetFrontEdge(); edge; edge = table.GetNextEdge(*edge)) {
        const Edge* next = table.GetNextEdge(*edge);
        // Two triangles on one edge appear as neighbouring entries with equal keys. A boundary
        // edge has no such partner and is skipped; an edge with three triangles is handled twice,
        // once for each neighbouring pair.
        if (!next || next->m_nKey != edge->m_nKey)
            continue;
        // The key holds one vertex index in its upper 32 bits and the other in its lower 32:
        // 0x0000000300000007 joins vertices 3 and 7.
        const size_t a = static_cast<size_t>(edge->m_nKey >> 32);
        const size_t b = static_cast<size_t>(edge->m_nKey & 0xFFFFFFFFu);
        const ON_3dPoint middle = 0.5 * (vertices[a] + vertices[b]);
        const double value = ValueAt(volume, middle);
        // Written as a negation so that a NaN value also skips the edge.
        if (!(std::abs(value - level) > threshold))
            continue;
        ON_3dVector direction = UnitNormal(*primitive, Vy::VyaMeshEdgeTable::TriangleOf(*edge)) +
                                UnitNormal(*primitive, Vy::VyaMeshEdgeTable::TriangleOf(*next));
        // Opposite normals, as on a sheet folded flat onto itself, cancel out, as do those of two
        // degenerate triangles; no search direction is left then.
        if (!direction.Unitize()) {
            ++failures;
            continue;
        }
        const LevelCrossingFunction f{volume, middle, direction, level};
        // As far as the midpoint lies off the level, whatever the level: a
        // reach of the value itself (right only for a level of 0) ran past
        // the surface or found no change of sign.
        const double reach = 2.5 * std::abs(value - level);
        try {
            // The iteration count is practically unlimited, so the bracket width ends the search.
            // With level 0 and value 0.2 the reach is 0.5, and 17 halvings bring the width from 1
            // to about 0.0000076.
            boost::uintmax_t iterations = std::numeric_limits<boost::uintmax_t>::max();
            const auto [lo, hi] = boost::math::tools::bisect(
                f, -reach, reach, [](double x, double y) { return std::abs(y - x) < kBracketWidth; }, iterations);
            const ON_3dPoint found = middle + (0.5 * (lo + hi)) * direction;
            points.emplace_back(static_cast<float>(found.x), static_cast<float>(found.y), static_cast<float>(found.z));
        } catch (const boost::math::evaluation_error&) {
            // Bisection throws this when both ends of the range lie on the same side of the level;
            // the edge gives no point and the loop goes on.
            ++failures;
        }
    }
    // The count is shown even when it is 0; only a mesh whose table has no edges passes without a
    // message.
    if (table.GetFrontEdge()) {
        wchar_t text[64];
        std::swprintf(text, 64, L"非収束 : %d回\n", failures);
        AfxMessageBox(text, MB_OK);
    }
    return failures;
}

// A null threshold means the interactive call: the default threshold applies and a missing view,
// mesh or voxel model is reported. With a threshold given, these cases just return false.
bool GenerateDividedPointsCommand::Run(const double* threshold)
{
    if (!m_pView)
        return false;
    Vy::VyvView* volumeView = FindResultView(m_pView);
    if (!volumeView) {
        if (!threshold)
            ReportMissingView();
        return false;
    }
    const boost::intrusive_ptr<Vy::VymModel> model = m_pView->GetModel();
    const auto meshes = model ? CollectAll<Vy::VymMesh>(*model) : std::vector<boost::intrusive_ptr<Vy::VymMesh>>{};
    // Only the first mesh and the first volume collected are used, so only this mesh has to pass
    // the checks.
    const boost::intrusive_ptr<const Vy::VyaMesh> first = meshes.empty() ? nullptr : meshes.front()->GetPrimitive();
    if (!first || first->IsEmpty() || !first->GetVertexArray() || first->GetVertexArray()->empty()) {
        if (!threshold)
            AfxMessageBox(MeshCommandText::kNoMesh, MB_OK);
        return false;
    }
    const auto volumes = CollectAll<Vy::VymRasterImage3D>(*volumeView->GetModel());
    if (volumes.empty()) {
        if (!threshold)
            AfxMessageBox(VoxelCommandText::kNoVoxel, MB_OK);
        return false;
    }

    std::vector<ON_3fPoint> points;
    CollectDividedPoints(meshes.front(), volumes.front(), points, threshold ? *threshold : kDefaultThreshold);

    // The set is added even when no point was found. It becomes visible through a new instance and
    // body under the root assembly, with the instance taking the set's name.
    const auto set = model->Create<Vy::VymPointSet>();
    set->SetPoints(points);
    set->SetName(kPointSetName);
    const auto instance = model->Create<Vy::VymInstance>();
    const auto body = model->Create<Vy::VymBody>();
    model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
    instance->SetChildBody(body);
    instance->SetName(set->GetName());
    body->AddShape(set);

    if (CDocument* document = m_pView->GetDocument())
        document->SetModifiedFlag(TRUE);
    m_pView->Fit(true, 0.03, boost::none);
    InvalidatePalettes(true);
    return true;
}

void GenerateDividedPointsCommand::OnCommand() { Run(nullptr); }
