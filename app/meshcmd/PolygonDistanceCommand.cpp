#include "app/meshcmd/PolygonDistanceCommand.h"

#include "app/frame/CTarnwickDoc.h"
#include "app/frame/CollectViewMeshes.h"
#include "core/geometry/TriangleDistanceTree.h"
#include "core/model/VymMesh.h"
#include "core/view/VyvView.h"
#include "mesh/VyaMeshPrimitive.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Half the width of the colour scale, in length units.
constexpr double kSpan = 5.0;

int ColorComponent(double value) { return std::clamp(static_cast<int>(value), 0, 255); }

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

bool ColorMeshBySignedDistance(const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& meshes)
{
    if (meshes.size() != 2)
        return false;
    const boost::intrusive_ptr<Vy::VyaMeshPrimitive> painted = meshes[0]->GetModifiablePrimitive();
    const boost::intrusive_ptr<Vy::VyaMeshPrimitive> reference = meshes[1]->GetModifiablePrimitive();
    if (!painted || !reference)
        return false;
    const TriangleDistanceTree tree(reference, DistanceMode::Signed);

    const auto vertices = painted->GetVertexArray();
    const auto triangles = painted->GetVertexIndexArray();
    auto colors = std::make_shared<Vy::VyaMeshPrimitive::ColorArray>();
    colors->reserve(vertices ? vertices->size() : 0);
    if (vertices)
        for (const ON_3dPoint& v : *vertices)
            colors->push_back(DistanceColor(-tree.Distance(v)));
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
    // The colours are kept with the document: closing asks before they are
    // lost.
    if (ColorMeshBySignedDistance(meshes) && m_pView)
        MarkModelModified(m_pView->GetModel().get());
    return GetMaxVertexX(meshes.back());
}

void CPolygonDistanceCommand::OnCommand()
{
    Execute();
    if (m_pView)
        m_pView->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}
