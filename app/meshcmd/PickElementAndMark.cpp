/*
 * Runs a modal pick in a view and turns the first selected record into marks on a marker symbol.
 * The tool is installed only for the modal loop, and its selection is read after the previous tool
 * is back. Mesh and triangle portion together lead to triangle marks; otherwise the whole shape is
 * marked.
 */
#include "app/meshcmd/PickElementAndMark.h"

#include "core/model/ElementMarkerSymbol.h"
#include "core/base/VyuScopeExitAction.h"
#include "core/drawer/VyvMeshSelectionPortion.h"
#include "core/framework/VycPickTool.h"
#include "core/model/VymMesh.h"
#include "core/view/VyvView.h"
#include "mesh/VyaMesh.h"

#include <stdexcept>
#include <string>

bool PickElementAndMark(std::shared_ptr<Vy::VycPickTool> tool, Vy::VyvView* view,
                        boost::intrusive_ptr<Vy::ElementMarkerSymbol> marker, boost::intrusive_ptr<Vy::VymShape>& picked,
                        int& index, const ON_Color& color)
{
    // Set before the first return, so every false result leaves -1 here, while picked keeps the
    // caller's value.
    index = -1;
    if (!tool || !view || !marker)
        return false;
    tool->EnabledRegionalPick(false);
    {
        const std::shared_ptr<Vy::VycTool> previous = view->GetCurrentTool();
        // Holds the previous tool by value and puts it back when the block ends, including when an
        // exception other than the abort below passes through.
        Vy::VyuScopeExitAction restore([view, previous] { view->SetCurrentTool(previous); });
        view->SetCurrentTool(tool);
        try {
            if (!tool->DoModalPick(nullptr))
                return false;
        } catch (const Vy::VywModalMessagePump::ModalMessagePumpAbortException&) {
            return false;
        }
    }
    const auto& selection = tool->GetSelectedElements();
    if (selection.empty())
        return false;

    const Vy::VyvSelectionInfo& first = selection.front();
    picked = first.m_shape;
    const auto* mesh = dynamic_cast<const Vy::VymMesh*>(first.m_shape.get());
    const auto triangles = std::dynamic_pointer_cast<const Vy::VyvMeshSelectionTrianglePortion>(first.m_portion);
    if (!mesh || !triangles || !mesh->GetPrimitive()) {
        marker->AppendMarkedShape(first.m_shape);
        return true;
    }
    const auto primitive = mesh->GetPrimitive();
    const auto vertices = primitive->GetVertexArray();
    const auto indices = primitive->GetVertexIndexArray();
    for (const unsigned f : triangles->m_elements) {
        // Checked before f indexes the array: with 12 triangles, f may be 0 to 11.
        if (!vertices || !indices || f >= indices->size())
            throw std::out_of_range("picked triangle " + std::to_string(f) + " is not in the mesh");
        Vy::ElementMarkerSymbol::TriangleMarker mark;
        // The corner lookup is bounds-checked and comes before the push, so a bad vertex index
        // adds no partial mark.
        for (int corner = 0; corner < 3; ++corner)
            mark.corners[corner] = vertices->at((*indices)[f].m_nIndex[corner]);
        mark.color = color;
        marker->GetModifiableTriangles().push_back(mark);
        auto& texts = marker->GetModifiableTexts();
        for (int corner = 0; corner < 3; ++corner)
            texts.push_back({std::to_wstring(corner + 1), mark.corners[corner], color});
        index = static_cast<int>(f);
    }
    return true;
}
