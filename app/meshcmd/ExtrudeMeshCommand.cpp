#include "app/meshcmd/ExtrudeMeshCommand.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <chrono>
#include <iterator>
#include <map>
#include <utility>
#include <variant>

#include "app/frame/CollectViewMeshes.h"
#include "app/frame/MeshCommandUtil.h"
#include "app/frame/ResultView.h"
#include "app/frame/ShownPlacements.h"
#include "app/frame/ElapsedTime.h"
#include "core/geometry/VyaLooseOctreeLight.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/nurbs/MeshUtil.h"
#include "core/view/VyvView.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/win32/MessageBox.h"

namespace {

using Vy::VyaMeshPrimitive;
using TriangleIndex = VyaMeshPrimitive::TriangleIndex;
using TriangleArray = VyaMeshPrimitive::TriangleIndexArray;
using IndexArray = VyaMeshPrimitive::IndexArray;
using PerTriangle = std::vector<size_t>;
using PerCorner = std::vector<TriangleIndex>;


TriangleIndex Reversed(const TriangleIndex& t) { return TriangleIndex(t[2], t[1], t[0]); }

// The colour indices of a mesh when they fit its `count` triangles; null
// otherwise (the colours are then dropped).
std::shared_ptr<const IndexArray> FittingColourIndices(const VyaMeshPrimitive& mesh, size_t count)
{
    const auto indices = mesh.GetColorIndexArray();
    if (!indices || !mesh.GetColorArray() || Vy::IndexArraySize(*indices) != count)
        return nullptr;
    return indices;
}

// A boundary edge and where it came from: its triangle and the corner it
// starts at.
struct EdgeSource
{
    size_t triangle;
    size_t corner;
};
using BoundaryEdges = std::map<std::pair<size_t, size_t>, EdgeSource>;

// Edges without an oppositely oriented partner, each once, in the
// orientation (and of the first triangle) that left it.
BoundaryEdges FindBoundaryEdges(const TriangleArray& triangles)
{
    BoundaryEdges edges;
    for (size_t t = 0; t < triangles.size(); ++t)
        for (size_t corner = 0; corner < 3; ++corner) {
            const size_t a = triangles[t][corner];
            const size_t b = triangles[t][(corner + 1) % 3];
            const auto opposite = edges.find({b, a});
            if (opposite != edges.end())
                edges.erase(opposite);
            else
                edges.try_emplace({a, b}, EdgeSource{t, corner});
        }
    return edges;
}

// The colour indices of the swept solid, in the order of its triangles.
std::shared_ptr<IndexArray> SweptColourIndices(const IndexArray& source, const BoundaryEdges& edges)
{
    if (const auto* perTriangle = std::get_if<VyaMeshPrimitive::kPerTriangle>(&source)) {
        PerTriangle out(*perTriangle);
        out.insert(out.end(), perTriangle->begin(), perTriangle->end());
        for (int wall = 0; wall < 2; ++wall)
            for (const auto& [edge, from] : edges)
                out.push_back((*perTriangle)[from.triangle]);
        return std::make_shared<IndexArray>(std::in_place_index<VyaMeshPrimitive::kPerTriangle>, std::move(out));
    }
    const auto& perCorner = std::get<VyaMeshPrimitive::kPerCorner>(source);
    PerCorner out;
    out.reserve(2 * perCorner.size() + 2 * edges.size());
    for (const auto& corners : perCorner)
        out.push_back(Reversed(corners));
    out.insert(out.end(), perCorner.begin(), perCorner.end());
    const auto cornerColours = [&](const EdgeSource& from) {
        const TriangleIndex& c = perCorner[from.triangle];
        return std::pair{c[from.corner], c[(from.corner + 1) % 3]};
    };
    for (const auto& [edge, from] : edges) {
        const auto [ca, cb] = cornerColours(from);
        out.emplace_back(ca, cb, ca);
    }
    for (const auto& [edge, from] : edges) {
        const auto [ca, cb] = cornerColours(from);
        out.emplace_back(ca, cb, cb);
    }
    return std::make_shared<IndexArray>(std::in_place_index<VyaMeshPrimitive::kPerCorner>, std::move(out));
}

// Copies entry `t` of `from` to the back of `to` (both of one kind).
void AppendColourIndex(const IndexArray& from, size_t t, IndexArray& to)
{
    if (const auto* perTriangle = std::get_if<VyaMeshPrimitive::kPerTriangle>(&from))
        std::get<VyaMeshPrimitive::kPerTriangle>(to).push_back((*perTriangle)[t]);
    else
        std::get<VyaMeshPrimitive::kPerCorner>(to).push_back(std::get<VyaMeshPrimitive::kPerCorner>(from)[t]);
}

// The sum over the triangles (p0, p1, p2) of (p1 - p0) x (p2 - p1) . v:
// twice the area they show seen from the tip of v, positive where they face
// it. A triangle's term is the sum of (a - c) x (b - c) . v over its edges
// (a, b) for any point c, so the sum is taken over the edges that their
// reverse does not cancel, about the centre of the box of the vertices: a
// closed surface, which shows no area, leaves no edge and gives exactly 0
// wherever it lies and in whatever order it is given; and a sum no larger
// than its own rounding (a closed surface whose triangles do not share
// their corners) is 0, so that rounding never decides on which side a
// surface is swept.
double FacingAlong(const VyaMeshPrimitive::VertexArray& vertices, const TriangleArray& triangles,
                   const ON_3dVector& v)
{
    std::map<std::pair<size_t, size_t>, long long> net; // times (a, b) is met less times (b, a), a < b
    for (const auto& tri : triangles)
        for (size_t corner = 0; corner < 3; ++corner) {
            const size_t a = tri[corner];
            const size_t b = tri[(corner + 1) % 3];
            if (a < b)
                ++net[{a, b}];
            else if (b < a)
                --net[{b, a}];
        }
    ON_BoundingBox box;
    for (const auto& [edge, times] : net)
        if (times != 0) {
            box.Set(vertices[edge.first], TRUE);
            box.Set(vertices[edge.second], TRUE);
        }
    if (!box.IsValid())
        return 0.0;
    const ON_3dPoint c = box.Center();
    double sum = 0.0;
    double magnitude = 0.0;
    size_t terms = 0;
    for (const auto& [edge, times] : net) {
        if (times == 0)
            continue;
        const ON_3dVector a = vertices[edge.first] - c;
        const ON_3dVector b = vertices[edge.second] - c;
        const double n = static_cast<double>(times);
        sum += n * ON_DotProduct(ON_CrossProduct(a, b), v);
        magnitude += std::fabs(n) * a.Length() * b.Length() * v.Length();
        ++terms;
    }
    // Each term is rounded by a few units in the last place of its
    // magnitude, and the sum adds one unit of the running total per term.
    const double rounding = static_cast<double>(terms + 8) * DBL_EPSILON * magnitude;
    return std::fabs(sum) <= rounding ? 0.0 : sum;
}

} // namespace

void ExtrudeMeshPrimitive(boost::intrusive_ptr<VyaMeshPrimitive> mesh, const ON_3dVector& direction)
{
    if (!mesh)
        return;
    const auto vertices = mesh->GetVertexArray();
    const auto source = mesh->GetVertexIndexArray();
    if (!vertices || !source)
        return;
    CheckTriangleCorners(*mesh);
    const size_t n = vertices->size();
    const size_t t = source->size();
    std::shared_ptr<const IndexArray> colours = FittingColourIndices(*mesh, t);

    TriangleArray triangles(*source);
    if (FacingAlong(*vertices, triangles, direction) < 0.0) {
        for (auto& tri : triangles)
            tri = Reversed(tri);
        if (colours) {
            auto reversed = std::make_shared<IndexArray>(*colours);
            if (auto* perCorner = std::get_if<VyaMeshPrimitive::kPerCorner>(reversed.get()))
                for (auto& corners : *perCorner)
                    corners = Reversed(corners);
            colours = reversed;
        }
    }
    const BoundaryEdges edges = FindBoundaryEdges(triangles);

    auto swept = std::make_shared<VyaMeshPrimitive::VertexArray>(*vertices);
    swept->reserve(2 * n);
    for (size_t k = 0; k < n; ++k)
        swept->push_back((*vertices)[k] + direction);

    auto solid = std::make_shared<TriangleArray>();
    solid->reserve(2 * (t + edges.size()));
    for (const auto& tri : triangles)
        solid->push_back(Reversed(tri));
    for (const auto& tri : triangles)
        solid->emplace_back(tri[0] + n, tri[1] + n, tri[2] + n);
    for (const auto& [edge, from] : edges)
        solid->emplace_back(edge.first, edge.second, edge.first + n);
    for (const auto& [edge, from] : edges)
        solid->emplace_back(edge.first + n, edge.second, edge.second + n);

    const std::shared_ptr<IndexArray> solidColours = colours ? SweptColourIndices(*colours, edges) : nullptr;
    const auto colourList = mesh->GetColorArray();
    mesh->SetVertexArray(swept);
    mesh->SetVertexIndexArray(solid);
    mesh->SetColorIndexArray(solidColours);
    mesh->SetColorArray(solidColours ? std::make_shared<VyaMeshPrimitive::ColorArray>(*colourList) : nullptr);
    mesh->SetTextureUVIndexArray(nullptr);
    mesh->SetTextureUVArray(nullptr);
    mesh->SetUVArray(nullptr);
    mesh->SetNormalArray(nullptr);
    mesh->SetNormalIndexArray(nullptr);
    mesh->CreateNormalPerTriangle();
}

std::vector<boost::intrusive_ptr<Vy::VyaMesh>> SplitIntoOwnParts(const boost::intrusive_ptr<const Vy::VyaMesh>& mesh)
{
    std::vector<boost::intrusive_ptr<Vy::VyaMesh>> parts;
    if (!mesh || mesh->IsEmpty() || !mesh->GetVertexArray())
        return parts;
    CheckTriangleCorners(*mesh);
    std::vector<unsigned> groups;
    const unsigned groupCount = Vy::MeshUtil::CreateNeighborMeshGroups(mesh, groups);
    const auto& vertices = *mesh->GetVertexArray();
    const auto triangleArray = mesh->GetVertexIndexArray(); // made on each call for a B-rep body's mesh
    const auto& triangles = *triangleArray;
    const std::shared_ptr<const IndexArray> colours = FittingColourIndices(*mesh, triangles.size());

    std::vector<std::vector<size_t>> members(groupCount);
    for (size_t t = 0; t < groups.size(); ++t)
        members[groups[t]].push_back(t);
    // A vertex alone may belong to several parts: each part numbers it anew.
    std::vector<size_t> renumbered(vertices.size(), 0);
    for (const auto& member : members) {
        std::vector<size_t> used;
        used.reserve(3 * member.size());
        for (const size_t t : member)
            used.insert(used.end(), std::begin(triangles[t].m_nIndex), std::end(triangles[t].m_nIndex));
        std::sort(used.begin(), used.end());
        used.erase(std::unique(used.begin(), used.end()), used.end());
        auto ownVertices = std::make_shared<VyaMeshPrimitive::VertexArray>();
        ownVertices->reserve(used.size());
        for (const size_t v : used) {
            renumbered[v] = ownVertices->size();
            ownVertices->push_back(vertices[v]);
        }
        auto ownTriangles = std::make_shared<TriangleArray>();
        ownTriangles->reserve(member.size());
        std::shared_ptr<IndexArray> ownColours;
        if (colours)
            ownColours = colours->index() == VyaMeshPrimitive::kPerTriangle
                             ? std::make_shared<IndexArray>(std::in_place_index<VyaMeshPrimitive::kPerTriangle>)
                             : std::make_shared<IndexArray>(std::in_place_index<VyaMeshPrimitive::kPerCorner>);
        for (const size_t t : member) {
            const TriangleIndex& tri = triangles[t];
            ownTriangles->emplace_back(renumbered[tri[0]], renumbered[tri[1]], renumbered[tri[2]]);
            if (colours)
                AppendColourIndex(*colours, t, *ownColours);
        }

        boost::intrusive_ptr<Vy::VyaMesh> part(new Vy::VyaMesh);
        part->SetVertexArray(ownVertices);
        part->SetVertexIndexArray(ownTriangles);
        if (colours) {
            part->SetColorArray(std::make_shared<VyaMeshPrimitive::ColorArray>(*mesh->GetColorArray()));
            part->SetColorIndexArray(ownColours);
        }
        parts.push_back(part);
    }
    return parts;
}

void ExtrudeMeshCommand::OnCommand()
{
    if (!m_pView)
        return;
    Vy::VyvView* target = FindResultView(m_pView);
    if (!target) {
        ReportMissingView();
        return;
    }
    const boost::intrusive_ptr<Vy::VymModel> model = m_pView->GetModel();
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> shapes;
    if (model) {
        Vy::VyaElementCollectVisitor<Vy::VymMesh> collector;
        model->Traverse(collector);
        shapes = collector.GetElements();
    }
    if (shapes.empty())
        AfxMessageBox(MeshCommandText::kNoMesh, MB_OK);
    KeepEachPrimitiveOnce(shapes);

    // The solids go into the other view's work body, under no placement:
    // each mesh is swept from where the view shows it (moved, a mirror
    // turned, by the placement of the first instance that shows it).
    const std::vector<ON_Xform> placements = model ? ShownPlacements(*model, shapes) : std::vector<ON_Xform>();
    if (!IsApplicable(placements)) {
        AfxMessageBox(ShownPlacementText::kNotFinite, MB_OK);
        return;
    }
    std::vector<boost::intrusive_ptr<Vy::VyaMesh>> parts;
    for (size_t i = 0; i < shapes.size(); ++i)
        for (auto& part : SplitIntoOwnParts(PlacedPrimitive(*shapes[i], placements[i])))
            parts.push_back(std::move(part));

    CWaitCursor wait;
    const auto start = std::chrono::steady_clock::now();
    for (const auto& part : parts)
        ExtrudeMeshPrimitive(part, ON_3dVector(0, 0, 1));
    ShowMeshesInView(target, m_pView, parts);
    ReportElapsedSeconds(SecondsSince(start));
}
