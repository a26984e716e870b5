// A document holding every plain shape kind in one body: written, read back,
// and transformed through the body.
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymAnnotation.h"
#include "core/model/VymLineSet.h"
#include "core/model/VymPointSet.h"
#include "core/model/VymPolyline.h"
#include "platform/opennurbs/ON_Xform.h"
#include "tests/core/model/ShapeRecordBytes.h"

namespace Vy::Test {
namespace {

// The fixture builds a model whose work body holds four shapes: a point set, a polyline, a line
// set and an annotation. It keeps a pointer to each, so a test can compare or inspect them
// directly. One test stores the model, loads it into a second model and checks the loaded shapes
// against the fixture's. The other transforms the body and looks for the new coordinates in the
// fixture's own shapes. Both rely on the coordinates chosen in SetUp, and the first also on the
// order in which the shapes are added.
class ShapeKindDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model = VymModel::CreateModel();
        body = WorkBody(*model);
        points = model->Create<VymPointSet>();
        points->SetPoints({{1, 2, 3}, {4, 5, 6}});
        points->SetNormals({{0, 0, 1}, {0, 1, 0}});
        points->SetSegments({3});
        polyline = model->Create<VymPolyline>();
        polyline->SetPoints({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}});
        polyline->SetLineWidth(2.0f);
        lines = model->Create<VymLineSet>();
        lines->SetLines({ON_Line({-1, -1, -1}, {0, 0, 0})});
        note = model->Create<VymAnnotation>();
        note->SetText(L"look");
        note->SetTextPosition(ON_3dPoint(2, 2, 2));
        note->CreateDefaultArrowHeads(3, ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0));
        // The round-trip test finds shapes by this order, points at 0 up to note at 3, so a
        // reordering here must be repeated in its ShapeAt calls.
        for (const boost::intrusive_ptr<VymShape>& shape :
             std::vector<boost::intrusive_ptr<VymShape>>{points, polyline, lines, note})
            body->AddShape(shape);
    }

    // Walks to the index-th shape and casts it to the kind the caller expects. There is no bounds
    // check, so the index must be below the number of shapes; the caller asserts a size of 4
    // first.
    template <class T>
    boost::intrusive_ptr<T> ShapeAt(const VymBody& owner, size_t index) const
    {
        auto it = owner.GetShapes().begin();
        std::advance(it, index);
        return RuntimeClassDownCast<T>(boost::intrusive_ptr<VymModelObject>(*it));
    }

    boost::intrusive_ptr<VymModel> model;
    boost::intrusive_ptr<VymBody> body;
    boost::intrusive_ptr<VymPointSet> points;
    boost::intrusive_ptr<VymPolyline> polyline;
    boost::intrusive_ptr<VymLineSet> lines;
    boost::intrusive_ptr<VymAnnotation> note;
};

TEST_F(ShapeKindDocumentTest, EveryKindComesBackInItsBody)
{
    const Bytes bytes = Store([&](CArchive& ar) { ar.WriteObject(model.get()); });
    auto read = ReadOne<VymModel>(bytes);
    ASSERT_TRUE(read);
    FinishReading(*read);
    auto readBody = WorkBody(*read);
    ASSERT_TRUE(readBody);
    ASSERT_EQ(readBody->GetShapes().size(), 4u);

    auto readPoints = ShapeAt<VymPointSet>(*readBody, 0);
    auto readPolyline = ShapeAt<VymPolyline>(*readBody, 1);
    auto readLines = ShapeAt<VymLineSet>(*readBody, 2);
    auto readNote = ShapeAt<VymAnnotation>(*readBody, 3);
    // Stops the test here if a shape is absent or of another kind, since the lines below
    // dereference all four pointers.
    ASSERT_TRUE(readPoints && readPolyline && readLines && readNote);
    EXPECT_EQ(readPoints->GetPoints(), points->GetPoints());
    EXPECT_EQ(readPoints->GetNormals(), points->GetNormals());
    EXPECT_EQ(readPoints->GetSegments(), points->GetSegments());
    EXPECT_EQ(readPolyline->GetPoints(), polyline->GetPoints());
    EXPECT_EQ(readPolyline->GetLineWidth(), 2.0f);
    ASSERT_EQ(readLines->GetLines().size(), 1u);
    EXPECT_EQ(readLines->GetLines()[0].from, ON_3dPoint(-1, -1, -1));
    EXPECT_EQ(readNote->GetText(), L"look");
    EXPECT_EQ(readNote->GetArrowHeads(), note->GetArrowHeads());
    EXPECT_EQ(readNote->GetTextPosition(), ON_3dPoint(2, 2, 2));

    for (const auto& shape : readBody->GetShapes())
    {
        // The expected owner is the body that was read, so a link to the fixture's body would fail
        // here.
        EXPECT_EQ(shape->GetParentBody(), readBody.get());
        EXPECT_EQ(shape->GetBodyBelongTo(), readBody.get());
        EXPECT_TRUE(read->IsRegistered(shape.get()));
    }
    // The sibling chain must follow the body's order: index 0 leads to index 1, and the last shape
    // leads nowhere.
    EXPECT_EQ(readPoints->GetNextShape(), readPolyline);
    EXPECT_FALSE(readNote->GetNextShape());

    ON_BoundingBox box;
    ASSERT_TRUE(readBody->GetBoundingBox(box, false, false));
    // The two corners come from different kinds: the minimum from the start of the line set's
    // line, the maximum from the second point of the point set.
    EXPECT_EQ(box.Min(), ON_3dPoint(-1, -1, -1));
    EXPECT_EQ(box.Max(), ON_3dPoint(4, 5, 6));
}

TEST_F(ShapeKindDocumentTest, BodyTransformMovesEveryKindOnce)
{
    ON_Xform shift;
    shift.Translation(10, 0, 0);
    EXPECT_TRUE(body->Transform(shift));
    // The x value 1 becomes 11 after one shift by 10. A second application to the same shape would
    // give 21, so the exact values also prove that it moved once.
    EXPECT_EQ(points->GetPoints()[0], ON_3fPoint(11, 2, 3));
    EXPECT_EQ(points->GetNormals()[0], ON_3fVector(0, 0, 1)) << "a translation does not turn normals";
    EXPECT_EQ(polyline->GetPoints()[2], ON_3dPoint(11, 1, 0));
    EXPECT_EQ(lines->GetLines()[0].to, ON_3dPoint(10, 0, 0));
    EXPECT_EQ(note->GetTextPosition(), ON_3dPoint(12, 2, 2));
    ON_BoundingBox box;
    ASSERT_TRUE(body->GetBoundingBox(box, false, false));
    // The line's start at x = -1 sets the lower corner, so the box must follow the move: -1 + 10 =
    // 9.
    EXPECT_EQ(box.Min(), ON_3dPoint(9, -1, -1));
}

} // namespace
} // namespace Vy::Test
