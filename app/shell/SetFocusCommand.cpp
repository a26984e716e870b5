/*
 * Limits what the focus command can pick and works out the focus point from the pick. The base
 * class's tool gets a narrowed filter; once something is picked, its first selected element goes
 * to FocusPointOfSelection, which finds the point in the shape's own coordinates and carries it
 * through the instance transforms. A false result means there is no point, and the output argument
 * then keeps its old value.
 */
#include "app/shell/SetFocusCommand.h"

#include "core/drawer/VycPickFilter.h"
#include "core/framework/VycPickTool.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymPointSet.h"
#include "core/drawer/VyvMeshSelectionPortion.h"
#include "core/drawer/VyvPointSetSelectionPortion.h"
#include "core/drawer/VyvSelectionInfo.h"
#include "mesh/VyaMesh.h"
#include "platform/opennurbs/ON_Point.h"

SetFocusCommand::SetFocusCommand(Vy::VyvView* view) : Vy::VycSetFocusCommand(view) {}

SetFocusCommand::~SetFocusCommand() = default;

std::shared_ptr<Vy::VycPickTool> SetFocusCommand::OnCreatePickTool() const
{
    std::shared_ptr<Vy::VycPickTool> tool = Vy::VycSetFocusCommand::OnCreatePickTool();
    if (const auto filter = tool ? tool->GetPickFilter() : nullptr) {
        // Clearing has to come first, or it would undo the flags set below.
        filter->SetAll(false);
        filter->m_bMesh = true;
        filter->m_bFacetFace = true;
        filter->m_bPointSet = true;
        filter->m_bPoint = true;
    }
    return tool;
}

bool SetFocusCommand::OnGetPickedFocusPoint(std::shared_ptr<const Vy::VycPickTool> tool, ON_3dPoint& point) const
{
    if (!tool || tool->GetSelectedElements().empty())
        return false;
    return FocusPointOfSelection(tool->GetSelectedElements().front(), point);
}

namespace {

// A point of the picked shape where the view draws it: the shape is drawn
// under the transforms of the instances on its path, the innermost applied
// first.
ON_3dPoint Placed(const Vy::VyvSelectionInfo& selected, ON_3dPoint point)
{
    // Walked from back to front, because the last instance on the path is the innermost: for a
    // path A, B the result is A * (B * point). Null instances and those without a transform leave
    // the point unchanged.
    for (auto it = selected.m_instancePath.rbegin(); it != selected.m_instancePath.rend(); ++it)
        if (*it && (*it)->GetTransform())
            point = *(*it)->GetTransform() * point;
    return point;
}

} // namespace

bool FocusPointOfSelection(const Vy::VyvSelectionInfo& selected, ON_3dPoint& point)
{
    if (!selected.m_shape || !selected.m_portion)
        return false;
    if (const auto* mesh = dynamic_cast<const Vy::VymMesh*>(selected.m_shape.get())) {
        const auto* triangles = dynamic_cast<const Vy::VyvMeshSelectionTrianglePortion*>(selected.m_portion.get());
        const auto primitive = mesh->GetPrimitive();
        if (!triangles || triangles->m_elements.empty() || !primitive)
            return false;
        const auto indices = primitive->GetVertexIndexArray();
        const auto vertices = primitive->GetVertexArray();
        const size_t t = triangles->m_elements.front();
        // A triangle index beyond the array gives false instead of a read past its end; the loop
        // below checks each vertex index likewise.
        if (!indices || !vertices || t >= indices->size())
            return false;
        ON_3dPoint sum(0, 0, 0);
        for (size_t corner = 0; corner < 3; ++corner) {
            const size_t v = (*indices)[t][corner];
            if (v >= vertices->size())
                return false;
            sum = sum + (*vertices)[v];
        }
        // Corners (0,0,0), (3,0,0) and (0,3,0) give (1,1,0) before placing. An affine transform
        // preserves centroids, so placing the mean once equals averaging three placed corners.
        point = Placed(selected, sum / 3.0);
        return true;
    }
    if (const auto* pointSet = dynamic_cast<const Vy::VymPointSet*>(selected.m_shape.get())) {
        const auto* points = dynamic_cast<const Vy::VyvPointSetSelectionPortion*>(selected.m_portion.get());
        if (!points || points->m_elements.empty())
            return false;
        const size_t i = points->m_elements.front();
        const std::vector<ON_3fPoint>& all = pointSet->GetPoints();
        if (i >= all.size())
            return false;
        // The stored coordinates are single precision and are widened first, so the transforms
        // work on a double-precision point.
        point = Placed(selected, ON_3dPoint(all[i].x, all[i].y, all[i].z));
        return true;
    }
    return false;
}
