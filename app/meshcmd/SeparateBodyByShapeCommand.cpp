#include "app/meshcmd/SeparateBodyByShapeCommand.h"

#include <algorithm>
#include <list>
#include <unordered_set>
#include <vector>

#include "app/frame/CMainFrame.h"
#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymFace.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "core/model/VymShape.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CDocument.h"

namespace {

// The bodies of the model in walk order, each once: a body under several
// instances is visited once per instance.
std::vector<boost::intrusive_ptr<Vy::VymBody>> CollectEachBodyOnce(Vy::VymModel& model)
{
    Vy::VyaElementCollectVisitor<Vy::VymBody> collector;
    model.Traverse(collector);
    std::vector<boost::intrusive_ptr<Vy::VymBody>> bodies;
    std::unordered_set<const Vy::VymBody*> seen;
    for (const auto& body : collector.GetElements())
        if (seen.insert(body.get()).second)
            bodies.push_back(body);
    return bodies;
}

// The faces of a B-rep body make one solid together: such a body is left
// whole (separating it would leave loose faces, one body each).
bool HoldsBrepFace(const Vy::VymBody& body)
{
    const Vy::VymBody::ShapeList& shapes = body.GetShapes();
    return std::any_of(shapes.begin(), shapes.end(), [](const boost::intrusive_ptr<Vy::VymShape>& shape) {
        return Vy::RuntimeClassDownCast<Vy::VymFace>(shape.get()) != nullptr;
    });
}

} // namespace

SeparateBodyByShapeCommand::SeparateBodyByShapeCommand(Vy::VyvView* view) : m_pView(view)
{
}

SeparateBodyByShapeCommand::~SeparateBodyByShapeCommand() = default;

void SeparateBodyByShapeCommand::SetCallback(boost::shared_ptr<SetInstanceNameCallback> callback)
{
    m_callback = std::move(callback);
}

void SeparateBodyByShapeCommand::Separate(const boost::intrusive_ptr<Vy::VymBody>& body)
{
    Vy::VymModel* model = body->GetModel();
    // Copies: the shapes leave the body and the instances leave its parent
    // list while the new tree is built.
    const Vy::VymBody::ShapeList shapes = body->GetShapes();
    const std::vector<boost::intrusive_ptr<Vy::VymInstance>> parents(body->GetParentInstances().begin(),
                                                                     body->GetParentInstances().end());
    if (!model || parents.empty())
        return;

    const auto assembly = model->Create<Vy::VymAssembly>();
    for (const auto& parent : parents)
        parent->SetChildAssembly(assembly);
    for (const auto& shape : shapes) {
        const auto instance = model->Create<Vy::VymInstance>();
        const auto single = model->Create<Vy::VymBody>();
        assembly->AddChildInstance(instance, false);
        instance->SetChildBody(single);
        instance->SetName(m_callback ? (*m_callback)(shape) : shape->GetName());
        single->AddShape(shape);
    }
}

void SeparateBodyByShapeCommand::OnCommand()
{
    if (!m_pView)
        return;
    const boost::intrusive_ptr<Vy::VymModel> model = m_pView->GetModel();
    if (model)
        for (const auto& body : CollectEachBodyOnce(*model))
            if (body->GetShapes().size() > 1 && !HoldsBrepFace(*body))
                Separate(body);
    if (CDocument* document = m_pView->GetDocument())
        document->SetModifiedFlag(TRUE);
    InvalidatePalettes(true);
}
