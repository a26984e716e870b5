// One element picked in a scripted view and marked: a mesh triangle gets a
// triangle mark and its corner numbers, anything else is marked whole, and a
// cancelled pick marks nothing; the view's tool comes back every time.
#include "app/meshcmd/PickElementAndMark.h"
#include "core/model/ElementMarkerSymbol.h"
#include "core/drawer/VyvMeshSelectionPortion.h"
#include "core/framework/VycPickTool.h"
#include "core/model/CreateModelObject.h"
#include "core/model/VymModel.h"
#include "mesh/VyaMesh.h"
#include "tests/app/meshcmd/ScriptedViewFixture.h"

#include <gtest/gtest.h>

namespace {

class PickElement : public MeshCommandTest::ScriptedViewTest<>
{
protected:
    // The next press picks these records; the button is released after a
    // drag of 50 pixels (a rubber band, were it on).
    void PickNext(std::vector<Vy::VyvSelectionInfo> records)
    {
        view.picker = [records](const CRect&) { return records; };
        view.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
        view.PostMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 60));
        view.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(60, 60));
    }

    boost::intrusive_ptr<Vy::VymModel> model = Vy::VymModel::CreateModel();
    boost::intrusive_ptr<Vy::VymMesh> mesh = VyTest::AddBoxShape(*model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3));
    boost::intrusive_ptr<Vy::ElementMarkerSymbol> marker =
        Vy::CreateModelObject<Vy::ElementMarkerSymbol>(model.get());
    const ON_Color color{255, 255, 0, 127};
};

} // namespace

// A picked triangle: one triangle mark with the corners in index order and
// "1", "2", "3" at them, all in the colour; the index is the triangle's.
// The rubber band is off even when the tool had it on.
TEST_F(PickElement, ATriangleIsMarkedWithItsCornerNumbers)
{
    auto portion = std::make_shared<Vy::VyvMeshSelectionTrianglePortion>();
    portion->m_elements = {7};
    PickNext({Vy::VyvSelectionInfo({}, mesh, portion)});
    auto tool = std::make_shared<Vy::VycPickTool>();
    tool->EnabledRegionalPick(true);
    boost::intrusive_ptr<Vy::VymShape> picked;
    int index = 99;

    ASSERT_TRUE(PickElementAndMark(tool, &view, marker, picked, index, color));
    EXPECT_EQ(picked, mesh);
    EXPECT_EQ(index, 7);
    const auto& triangle = (*mesh->GetPrimitive()->GetVertexIndexArray())[7];
    const auto& vertices = *mesh->GetPrimitive()->GetVertexArray();
    ASSERT_EQ(marker->GetTriangles().size(), 1u);
    ASSERT_EQ(marker->GetTexts().size(), 3u);
    for (int corner = 0; corner < 3; ++corner) {
        const ON_3dPoint& expected = vertices[triangle.m_nIndex[corner]];
        EXPECT_EQ(marker->GetTriangles()[0].corners[corner], expected) << corner;
        EXPECT_EQ(marker->GetTexts()[corner].text, std::to_wstring(corner + 1));
        EXPECT_EQ(marker->GetTexts()[corner].position, expected) << corner;
        EXPECT_EQ(marker->GetTexts()[corner].color, color);
    }
    EXPECT_EQ(marker->GetTriangles()[0].color, color);
    EXPECT_TRUE(marker->GetMarkedShapes().empty());
    EXPECT_EQ(view.GetCurrentTool(), previous);
    ASSERT_EQ(view.picks.size(), 1u);
    EXPECT_TRUE(view.picks[0].frontOnly) << "a point pick, not a band";
    EXPECT_LE(view.picks[0].rect.Width(), 2 * tool->GetPickRegionSize());
}

// A mesh picked whole, and a shape of another kind, are marked as shapes;
// the index stays -1.
TEST_F(PickElement, OtherPicksMarkTheWholeShape)
{
    auto other = model->Create<Vy::VymMesh>();
    for (const auto& shape : {mesh, other}) {
        PickNext({Vy::VyvSelectionInfo({}, shape)});
        boost::intrusive_ptr<Vy::VymShape> picked;
        int index = 5;
        ASSERT_TRUE(PickElementAndMark(std::make_shared<Vy::VycPickTool>(), &view, marker, picked, index, color));
        EXPECT_EQ(picked, shape);
        EXPECT_EQ(index, -1);
    }
    EXPECT_EQ(marker->GetMarkedShapes(), (Vy::ElementMarkerSymbol::ShapeList{mesh, other}));
    EXPECT_TRUE(marker->GetTriangles().empty());
    EXPECT_TRUE(marker->GetTexts().empty());
}

// Esc: false, index -1, nothing marked, the previous tool active again.
TEST_F(PickElement, EscapeMarksNothing)
{
    actions.Post([&] { view.PostMessage(WM_KEYDOWN, VK_ESCAPE, 1); });
    boost::intrusive_ptr<Vy::VymShape> picked;
    int index = 4;
    EXPECT_FALSE(PickElementAndMark(std::make_shared<Vy::VycPickTool>(), &view, marker, picked, index, color));
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(picked);
    EXPECT_TRUE(marker->GetTriangles().empty());
    EXPECT_TRUE(marker->GetMarkedShapes().empty());
    EXPECT_EQ(view.GetCurrentTool(), previous);
}
