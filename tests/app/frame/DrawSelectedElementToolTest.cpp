// Showing selection records in a view: the tool draws each record in red
// without the depth test, and drops for good the records whose shapes no
// longer hang under their model's root instance.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/frame/DrawSelectedElementTool.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "platform/opennurbs/ON_Color.h"

namespace {

using Vy::VymInstance;
using Vy::VymShape;
using Vy::VyvSelectionInfo;

// A view that records what it is asked to draw as selected.
class MarkView : public Vy::VyvView
{
public:
    // One recorded call. The shape is a bare address used only for comparison, so a record doesn't
    // keep its shape alive.
    struct Draw
    {
        const VymShape* shape;
        ON_Color color;
        bool wholeBody;
        bool depthTest;
    };
    // Mutable because the overridden draw call is const yet has to append here.
    mutable std::vector<Draw> draws;

    void DrawSelectedElement(const VyvSelectionInfo& info, const ON_Color& color, Vy::VyvRenderingContext*,
                             bool wholeBody, bool depthTest) const override
    {
        draws.push_back({info.m_shape.get(), color, wholeBody, depthTest});
    }
};

// Builds a tree two instances deep, root to assembly instance to body instance to body with three
// meshes, so that finding the root from a mesh means climbing through a parent assembly rather
// than taking one step.
class DrawSelectedElementToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(view.Create(nullptr, L"view", WS_CHILD, RECT{0, 0, 20, 20}, nullptr, 0));
        // root -> assembly instance -> body instance -> body.
        auto middle = model->Create<Vy::VymInstance>();
        auto assembly = model->Create<Vy::VymAssembly>();
        middle->SetChildAssembly(assembly);
        model->GetRootInstance()->GetChildAssembly()->AddChildInstance(middle, false);
        bodyInstance->SetChildBody(body);
        assembly->AddChildInstance(bodyInstance, false);
        for (auto& mesh : meshes)
        {
            mesh = model->Create<Vy::VymMesh>();
            body->AddShape(mesh);
        }
    }
    void TearDown() override
    {
        // The tool is taken off the view while its window still exists.
        view.SetCurrentTool(nullptr);
        view.DestroyWindow();
    }

    // Returns the shapes drawn since the last call, in drawing order, and empties the list, so
    // each check sees only the OnDraw calls made after the previous one.
    std::vector<const VymShape*> Drawn()
    {
        std::vector<const VymShape*> shapes;
        for (const auto& draw : view.draws)
            shapes.push_back(draw.shape);
        view.draws.clear();
        return shapes;
    }

    // Declared before body and bodyInstance, whose initialisers call it; members are initialised
    // in declaration order.
    boost::intrusive_ptr<Vy::VymModel> model = Vy::VymModel::CreateModel();
    boost::intrusive_ptr<Vy::VymBody> body = model->Create<Vy::VymBody>();
    boost::intrusive_ptr<VymInstance> bodyInstance = model->Create<VymInstance>();
    boost::intrusive_ptr<Vy::VymMesh> meshes[3];
    MarkView view;
};

TEST_F(DrawSelectedElementToolTest, TheTopInstanceIsFoundThroughParentAssemblies)
{
    EXPECT_EQ(GetTopInstance(bodyInstance), model->GetRootInstance());
    EXPECT_EQ(GetTopInstanceOfShape(meshes[0]), model->GetRootInstance());
    // The root is its own top: the climb ends where it starts.
    EXPECT_EQ(GetTopInstance(model->GetRootInstance()), model->GetRootInstance());
    EXPECT_EQ(GetTopInstanceOfShape(model->Create<Vy::VymMesh>()), nullptr) << "no body";
    // This shape does have a body, so the null comes from the next step up: no instance holds that
    // body.
    auto loose = model->Create<Vy::VymBody>();
    auto shape = model->Create<Vy::VymMesh>();
    loose->AddShape(shape);
    EXPECT_EQ(GetTopInstanceOfShape(shape), nullptr) << "a body under no instance";
    EXPECT_EQ(GetTopInstance(nullptr), nullptr);
}

TEST_F(DrawSelectedElementToolTest, MarksAreRedThroughSurfacesUntilTheirShapeLeavesTheModelTree)
{
    auto stray = model->Create<Vy::VymMesh>(); // in no body
    // The stray sits second, between valid records, so dropping it must neither skip meshes[1] nor
    // change the order of the rest.
    const std::vector<VyvSelectionInfo> records{VyvSelectionInfo({}, meshes[0]), VyvSelectionInfo({}, stray),
                                                VyvSelectionInfo({}, meshes[1]), VyvSelectionInfo({}, meshes[2])};
    // Empties the update region first; otherwise the repaint check below could pass on an area
    // left over from creating the window.
    view.ValidateRect(nullptr);
    ShowSelectedElements(&view, records);
    EXPECT_TRUE(view.GetUpdateRect(nullptr)) << "the view repaints";
    auto tool = std::dynamic_pointer_cast<DrawSelectedElementTool>(view.GetCurrentTool());
    ASSERT_TRUE(tool);

    // A null rendering context is enough, since MarkView ignores that argument and only records
    // the call.
    tool->OnDraw(nullptr);
    EXPECT_EQ(Drawn(), (std::vector<const VymShape*>{meshes[0].get(), meshes[1].get(), meshes[2].get()}));
    EXPECT_EQ(tool->GetRecords().size(), 3u) << "the stray record is dropped";
    // A second pass over the cleaned list draws the same three again: drawing does not use up
    // valid records.
    tool->OnDraw(nullptr);
    ASSERT_EQ(view.draws.size(), 3u);
    for (const auto& draw : view.draws)
    {
        EXPECT_EQ(draw.color, ON_Color(255, 0, 0, 255));
        EXPECT_FALSE(draw.wholeBody);
        EXPECT_FALSE(draw.depthTest);
    }
    view.draws.clear();

    // The mesh object lives on through the fixture's pointer; only its link to the body is gone,
    // and that alone makes the tool drop the record.
    body->EraseShape(meshes[1]);
    tool->OnDraw(nullptr);
    EXPECT_EQ(Drawn(), (std::vector<const VymShape*>{meshes[0].get(), meshes[2].get()}));
    // Back in the body, the mesh would pass the check again, but its record was erased in the
    // previous draw, so two marks remain, not three.
    body->AddShape(meshes[1]);
    tool->OnDraw(nullptr);
    EXPECT_EQ(Drawn().size(), 2u) << "a dropped record never comes back";

    // Cuts the tree just below the root. The meshes still hang in their body and the body in its
    // instance, yet the climb no longer reaches the root, so both remaining records go.
    model->GetRootInstance()->GetChildAssembly()->EraseAllChildInstances();
    tool->OnDraw(nullptr);
    EXPECT_TRUE(Drawn().empty());
    EXPECT_TRUE(tool->GetRecords().empty());

    // The first tool's list is already empty here, so the drawn marks could not tell the two
    // apart; comparing the tool objects shows that a new one was installed.
    ShowSelectedElements(&view, {});
    auto empty = std::dynamic_pointer_cast<DrawSelectedElementTool>(view.GetCurrentTool());
    ASSERT_TRUE(empty);
    EXPECT_NE(empty, tool) << "an empty list still replaces the marks";
}

} // namespace
