/*
 * Keeps a list of selection records drawn over a view and drops those that no longer fit the
 * model. ShowSelectedElements installs the tool; each OnDraw then climbs from a record's shape
 * through body and instances to the top instance, and compares the mesh's change count with the
 * one taken at construction. The records and counts are parallel vectors, so index i must mean the
 * same record in both.
 */
#include "app/frame/DrawSelectedElementTool.h"

#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymShape.h"
#include "core/view/VyvView.h"
#include "platform/opennurbs/ON_Color.h"

namespace {

// The change count of the record's mesh; 0 for any other shape.
unsigned MeshChangeCount(const Vy::VyvSelectionInfo& record)
{
    const auto* mesh = record.m_shape ? Vy::RuntimeClassDownCast<Vy::VymMesh>(record.m_shape.get()) : nullptr;
    return mesh ? mesh->GetPrimitiveChangedCount() : 0;
}

} // namespace

DrawSelectedElementTool::DrawSelectedElementTool(std::vector<Vy::VyvSelectionInfo> records)
    : m_records(std::move(records))
{
    // Reads m_records, not the parameter, which has been moved from by now.
    for (const Vy::VyvSelectionInfo& record : m_records)
        m_meshChanges.push_back(MeshChangeCount(record));
}

DrawSelectedElementTool::~DrawSelectedElementTool() = default;

void DrawSelectedElementTool::OnDraw(Vy::VyvRenderingContext* context)
{
    Vy::VyvView* view = GetView();
    // No increment here: after an erase, i already names the next record.
    for (std::size_t i = 0; i < m_records.size();)
    {
        const Vy::VyvSelectionInfo& record = m_records[i];
        Vy::VymModel* model = record.m_shape ? record.m_shape->GetModel() : nullptr;
        const boost::intrusive_ptr<Vy::VymInstance> top = GetTopInstanceOfShape(record.m_shape);
        if (!model || !top || top != model->GetRootInstance() || MeshChangeCount(record) != m_meshChanges[i])
        {
            // Both vectors lose the same index. The erase also makes the reference record stale,
            // so nothing may use it before the loop starts over.
            m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(i));
            m_meshChanges.erase(m_meshChanges.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // Without a view the stale records are still dropped, only the drawing is left out.
        if (view)
            view->DrawSelectedElement(record, ON_Color(255, 0, 0, 255), context, false, false);
        ++i;
    }
}

void ShowSelectedElements(Vy::VyvView* view, std::vector<Vy::VyvSelectionInfo> records)
{
    // The view must not be null. The tool is set before the repaint is requested, so the next
    // drawing already uses it.
    view->SetCurrentTool(std::make_shared<DrawSelectedElementTool>(std::move(records)));
    view->InvalidateRect(nullptr, TRUE);
}

boost::intrusive_ptr<Vy::VymInstance> GetTopInstance(boost::intrusive_ptr<Vy::VymInstance> instance)
{
    while (instance)
    {
        Vy::VymAssembly* assembly = instance->GetParentAssembly();
        if (!assembly || assembly->GetParentInstances().empty())
            break;
        // Only the first parent is followed, so an assembly placed several times is traced through
        // its first placement. The climb ends at an instance with no parent assembly, or whose
        // assembly is itself placed nowhere.
        instance = assembly->GetParentInstances().front();
    }
    return instance;
}

boost::intrusive_ptr<Vy::VymInstance> GetTopInstanceOfShape(boost::intrusive_ptr<Vy::VymShape> shape)
{
    Vy::VymBody* body = shape ? shape->GetBodyBelongTo() : nullptr;
    // OnDraw takes this null as a sign to drop the record.
    if (!body || body->GetParentInstances().empty())
        return nullptr;
    return GetTopInstance(body->GetParentInstances().front());
}
