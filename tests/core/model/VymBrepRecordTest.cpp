// B-rep records: the bytes of single objects, a square face written and read
// back with its links rebuilt, and hostile records refused.
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/core/model/BrepFixtures.h"
#include "tests/core/model/ShapeRecordBytes.h"

namespace Vy::Test {
namespace {

// The start of a body object's record outside any model: the new class, the
// GUID, null model, null body-belong-to.
ByteWriter BodyObjectRecordStart(const char* className, const GUID& id)
{
    ByteWriter w;
    // The archive numbers classes and objects in one sequence starting at 1, so this class takes
    // number 1 and the object 2. Later references in the expected bytes use those numbers.
    w.NewClass(16, className).Guid(id);
    // A zero WORD is a null reference. Both are null because the objects compared with this start
    // belong to no model and no body.
    w(WORD(0))(WORD(0));
    return w;
}

// No test here sets a colour on a shape, so the byte comparisons also pin this as the colour a new
// shape is stored with.
const ON_Color kGreen(0, 255, 0, 255);

TEST(BrepRecordTest, SingleObjectRecordsHoldTheirFieldsInOrder)
{
    // `expected` is given the object that `make` built, because its GUID is part of the record and
    // has to be copied into the expected bytes.
    struct Case
    {
        const char* name;
        std::function<boost::intrusive_ptr<VymObject>()> make;
        std::function<Bytes(VymObject&)> expected;
    };
    const std::vector<Case> cases = {
        {"vertex: shape record, empty edge list, x y z",
         [] {
             auto vertex = MakeOrphan<VymVertex>();
             // Three different values, so coordinates stored in the wrong order change the bytes.
             vertex->SetPoint(ON_3dPoint(1, 2.5, -3));
             return boost::intrusive_ptr<VymObject>(vertex);
         },
         [](VymObject& vertex) {
             ByteWriter w = ShapeRecordStart("VymVertex", 16, vertex.GetUUID(), kGreen, L"", true);
             // The list count takes eight bytes even when the list is empty; the point follows it
             // directly.
             w(ULONGLONG(0))(1.0)(2.5)(-3.0);
             return w.bytes;
         }},
        {"co-edge: reverse byte, loop, UV curve, edge, degenerate byte",
         [] {
             auto tedge = MakeOrphan<VymTEdge>();
             // One flag is set and the other left clear, so swapping the first and last byte of
             // the record would fail the comparison.
             tedge->SetReverse3D(true);
             return boost::intrusive_ptr<VymObject>(tedge);
         },
         [](VymObject& tedge) {
             ByteWriter w = BodyObjectRecordStart("VymTEdge", tedge.GetUUID());
             w(BYTE(1))(WORD(0))(WORD(0))(WORD(0))(BYTE(0));
             return w.bytes;
         }},
        {"loop: face reference, co-edge list",
         [] { return boost::intrusive_ptr<VymObject>(MakeOrphan<VymLoop>()); },
         [](VymObject& loop) {
             ByteWriter w = BodyObjectRecordStart("VymLoop", loop.GetUUID());
             w(WORD(0))(ULONGLONG(0));
             return w.bytes;
         }},
        {"face: shape record, loop list, surface reference",
         [] { return boost::intrusive_ptr<VymObject>(MakeOrphan<VymFace>()); },
         [](VymObject& face) {
             ByteWriter w = ShapeRecordStart("VymFace", 16, face.GetUUID(), kGreen, L"", true);
             w(ULONGLONG(0))(WORD(0));
             return w.bytes;
         }},
        // The closed edge's vertex is written inside the edge's record: class
        // 1 and object 2 are the edge's, class 3 and object 4 the vertex's.
        // The vertex lists the edge twice by back reference, and end 1
        // refers back to the vertex; no count precedes the pair.
        {"closed edge: shape record, co-edge list, both ends, curve",
         [] {
             auto edge = MakeOrphan<VymEdge>();
             auto vertex = MakeOrphan<VymVertex>();
             edge->SetVertex(0, vertex);
             edge->SetVertex(1, vertex);
             return boost::intrusive_ptr<VymObject>(edge);
         },
         [](VymObject& object) {
             auto& edge = static_cast<VymEdge&>(object);
             // The vertex is nested in the edge's bytes, so its GUID is needed as well as the
             // edge's.
             const auto vertex = edge.GetVertex(0);
             ByteWriter w = ShapeRecordStart("VymEdge", 16, edge.GetUUID(), kGreen, L"", true);
             w(ULONGLONG(0));
             const ByteWriter v = ShapeRecordStart("VymVertex", 16, vertex->GetUUID(), kGreen, L"", true);
             w.bytes.insert(w.bytes.end(), v.bytes.begin(), v.bytes.end());
             // The eight-byte 2 is the length of the vertex's edge list; the two WORDs of 2 are
             // entries, each naming object 2, the edge. The zeros are the point, which was not
             // set.
             w(ULONGLONG(2))(WORD(2))(WORD(2))(0.0)(0.0)(0.0);
             w(WORD(4))(WORD(0));
             return w.bytes;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto object = c.make();
        // The whole byte strings are compared, so a missing, extra or reordered field fails even
        // if a reader would tolerate it.
        EXPECT_EQ(StoreOne(*object), c.expected(*object));
    }
}

TEST(BrepRecordTest, CarrierWithoutGeometryCannotBeStored)
{
    const std::vector<std::pair<const char*, boost::intrusive_ptr<VymObject>>> carriers = {
        {"surface", MakeOrphan<VymSurface>()},
        {"curve", MakeOrphan<VymCurve>()},
        {"UV curve", MakeOrphan<VymUVCurve>()},
    };
    for (const auto& [name, carrier] : carriers)
    {
        SCOPED_TRACE(name);
        // The message is checked as well as the type, hence the explicit try. An exception of
        // another type passes this handler and fails the test.
        try
        {
            StoreOne(*carrier);
            // This records the failure without leaving the loop, so the remaining carriers are
            // still tried.
            ADD_FAILURE() << "stored without geometry";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_NE(std::string(error.what()).find("without geometry cannot be stored"), std::string::npos);
        }
    }
}

TEST(BrepRecordTest, CarrierRecordBringsBackItsGeometry)
{
    auto curve = MakeOrphan<VymCurve>();
    curve->SetPrimitive(Line3d(ON_3dPoint(1, 2, 3), ON_3dPoint(4, 5, 6)));
    // There is no finishing step here: the geometry has to be present as soon as the record is
    // read.
    auto read = ReadOne<VymCurve>(StoreOne(*curve));
    ASSERT_TRUE(read && read->GetPrimitive());
    EXPECT_EQ(read->GetPrimitive()->PointAtStart(), ON_3dPoint(1, 2, 3));
    EXPECT_EQ(read->GetPrimitive()->PointAtEnd(), ON_3dPoint(4, 5, 6));
    EXPECT_EQ(read->GetEdge(), nullptr);
}

// A square face in the work body of a model, written once.
class SquareDocumentTest : public ::testing::Test
{
protected:
    // Runs before each test of the fixture. The order matters: the flags are set before storing,
    // and the links are inspected only after FinishReading. A fatal assertion here keeps the test
    // body from running, so the tests can use the members without checking them again.
    void SetUp() override
    {
        // Only the face is added to the body. The size check below expects one shape back, so the
        // edges and vertices it brings along must not turn up as shapes of the body.
        body->AddShape(square.face);
        square.face->SetName(L"square");
        // The two flags go on different co-edges, so a flag that lands on the wrong co-edge or in
        // the other field is noticed.
        square.t[1]->SetReverse3D(true);
        square.t[2]->SetDegenerate(true);
        bytes = Store([&](CArchive& ar) { ar.WriteObject(model.get()); });
        read = ReadOne<VymModel>(bytes);
        ASSERT_TRUE(read);
        FinishReading(*read);
        readBody = WorkBody(*read);
        ASSERT_TRUE(readBody);
        ASSERT_EQ(readBody->GetShapes().size(), 1u);
        face = RuntimeClassDownCast<VymFace>(boost::intrusive_ptr<VymModelObject>(readBody->GetShapes().front()));
        ASSERT_TRUE(face);
        ASSERT_EQ(face->GetLoops().size(), 1u);
        loop = face->GetLoops().front();
        ASSERT_EQ(loop->GetTEdges().size(), 4u);
        for (const auto& tedge : loop->GetTEdges())
            t.push_back(tedge);
    }

    // Members are initialized in the order they are declared, and both `body` and `square` use
    // `*model`, so the model has to stay first.
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    boost::intrusive_ptr<VymBody> body = WorkBody(*model);
    Square square = MakeSquare(*model);
    Bytes bytes;
    boost::intrusive_ptr<VymModel> read;
    boost::intrusive_ptr<VymBody> readBody;
    boost::intrusive_ptr<VymFace> face;
    boost::intrusive_ptr<VymLoop> loop;
    // Owning references in loop order. They give access by index and keep a co-edge alive after a
    // test takes it out of the loop.
    std::vector<boost::intrusive_ptr<VymTEdge>> t;
};

TEST_F(SquareDocumentTest, EveryPartComesBackWithItsValues)
{
    EXPECT_EQ(face->GetName(), L"square");
    ASSERT_TRUE(face->GetSurface() && face->GetSurface()->GetPrimitive());
    ON_BoundingBox box;
    ASSERT_TRUE(face->CalcBoundingBox(box));
    EXPECT_EQ(box.m_min, ON_3dPoint(0, 0, 0));
    EXPECT_EQ(box.m_max, ON_3dPoint(1, 1, 0));
    // Side i runs from corner i to corner i + 1, and the modulo closes the square: side 3 runs
    // from corner 3 to corner 0.
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(t[i]->IsReverse3D(), i == 1);
        EXPECT_EQ(t[i]->IsDegenerate(), i == 2);
        const auto edge = t[i]->GetEdge();
        ASSERT_TRUE(edge && edge->GetCurve() && edge->GetCurve()->GetPrimitive());
        EXPECT_EQ(edge->GetVertex(0)->GetPoint(), kSquareCorners[i]);
        EXPECT_EQ(edge->GetVertex(1)->GetPoint(), kSquareCorners[(i + 1) % 4]);
        EXPECT_EQ(edge->GetCurve()->GetPrimitive()->PointAtEnd(), kSquareCorners[(i + 1) % 4]);
        ASSERT_TRUE(t[i]->GetUVCurve() && t[i]->GetUVCurve()->GetPrimitive());
        // The UV curves are checked against the same corner table as the edges in space.
        EXPECT_EQ(t[i]->GetUVCurve()->GetPrimitive()->PointAtStart(), kSquareCorners[i]);
    }
}

TEST_F(SquareDocumentTest, SharedVerticesComeBackSharedAndEveryLinkMatches)
{
    const auto reached = Reachable(*face);
    std::set<const VymObject*> vertices;
    for (size_t i = 0; i < 4; ++i)
    {
        // This compares object identity, not position: two separate vertices at the same point
        // would fail.
        EXPECT_EQ(t[i]->GetEdge()->GetVertex(1), t[(i + 1) % 4]->GetEdge()->GetVertex(0));
        vertices.insert(t[i]->GetEdge()->GetVertex(0).get());
        vertices.insert(t[i]->GetEdge()->GetVertex(1).get());
    }
    // Four edges with two ends make eight insertions, which must collapse to four objects. A
    // corner read as two objects would raise the count.
    EXPECT_EQ(vertices.size(), 4u);
    // 1 face, 1 surface, 1 loop, 4 co-edges, 4 UV curves, 4 edges, 4 curves,
    // 4 vertices: each written once and read back once.
    EXPECT_EQ(reached.size(), 23u);
    // The helper returns its findings as text, so a failure prints what is wrong; an empty string
    // means no mismatch was found.
    EXPECT_EQ(BrepLinkProblems(reached), "");
    for (const auto& object : reached)
        EXPECT_EQ(static_cast<VymBodyObject*>(object.get())->GetBodyBelongTo(), readBody.get());
}

TEST_F(SquareDocumentTest, RestoredPositionsLetEveryPartBeTakenOut)
{
    // Takes one from the middle, so the comparison below shows both that the right entry went and
    // that its neighbours kept their order.
    loop->EraseTEdge(t[2]);
    EXPECT_EQ(std::vector<boost::intrusive_ptr<VymTEdge>>(loop->GetTEdges().begin(), loop->GetTEdges().end()),
              (std::vector<boost::intrusive_ptr<VymTEdge>>{t[0], t[1], t[3]}));
    const auto edge = t[1]->GetEdge();
    const auto start = edge->GetVertex(0);
    edge->EraseVertex(size_t{0});
    // Corner 1 was the end of edge 0 and the start of edge 1. With edge 1 detached, edge 0 must be
    // the one left in its list.
    ASSERT_EQ(start->GetEdges().size(), 1u);
    EXPECT_EQ(start->GetEdges().front(), t[0]->GetEdge().get());
    t[3]->EraseEdge();
    // The links are checked again on the partly dismantled face: an edge without a start vertex
    // and a co-edge without an edge are still consistent.
    EXPECT_EQ(BrepLinkProblems(Reachable(*face)), "");
    face->EraseLoop(loop);
    EXPECT_TRUE(face->GetLoops().empty());
    EXPECT_EQ(loop->GetFace(), nullptr);
}

TEST_F(SquareDocumentTest, SecondFinishChangesNothing)
{
    // SetUp has already finished this model once. A repeated call must not add entries or spoil
    // the links; the erase afterwards has to leave 4 - 1 = 3 co-edges.
    FinishReading(*read);
    EXPECT_EQ(BrepLinkProblems(Reachable(*face)), "");
    loop->EraseTEdge(t[1]);
    EXPECT_EQ(loop->GetTEdges().size(), 3u);
}

TEST_F(SquareDocumentTest, EveryTruncationIsRefusedWithAnArchiveError)
{
    // Tries every fifth prefix, starting with empty input. The full length is excluded by the loop
    // condition, since that input is valid.
    for (size_t length = 0; length < bytes.size(); length += 5)
    {
        const Bytes cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        // FinishReading is not called, so the refusal has to come from the reading itself.
        EXPECT_THROW(ReadOne<VymModel>(cut), CArchiveException) << length;
    }
}

TEST(BrepRecordTest, EdgeSharedByTwoFacesIsStoredOnceAndComesBackShared)
{
    auto model = VymModel::CreateModel();
    auto body = WorkBody(*model);
    Square a = MakeSquare(*model);
    Square b = MakeSquare(*model);
    // From here the second co-edge of `a` and the first of `b` use one edge, which is why the read
    // side below picks the second of face A and the first of face B.
    b.t[0]->SetEdge(a.e[1]);
    body->AddShape(a.face);
    body->AddShape(b.face);
    // Both faces go into one archive, so the second use of the edge can refer back to the object
    // already written.
    auto read = ReadOne<VymModel>(Store([&](CArchive& ar) { ar.WriteObject(model.get()); }));
    FinishReading(*read);
    const auto& shapes = WorkBody(*read)->GetShapes();
    ASSERT_EQ(shapes.size(), 2u);
    auto faceA = RuntimeClassDownCast<VymFace>(boost::intrusive_ptr<VymModelObject>(shapes.front()));
    auto faceB = RuntimeClassDownCast<VymFace>(boost::intrusive_ptr<VymModelObject>(shapes.back()));
    ASSERT_TRUE(faceA && faceB);
    const auto tedgeA = *std::next(faceA->GetLoops().front()->GetTEdges().begin());
    const auto tedgeB = faceB->GetLoops().front()->GetTEdges().front();
    ASSERT_EQ(tedgeA->GetEdge(), tedgeB->GetEdge());
    // A reference to the edge's own list, not a copy, so the last check sees the effect of
    // EraseEdge. The edge outlives that call because `tedgeA` still uses it.
    const auto& users = tedgeA->GetEdge()->GetTEdges();
    EXPECT_EQ(std::vector<const VymTEdge*>(users.begin(), users.end()),
              (std::vector<const VymTEdge*>{tedgeA.get(), tedgeB.get()}));
    // The faces are checked as one set because the shared edge links to co-edges of both. Objects
    // reached from both faces occur twice in it.
    auto all = Reachable(*faceA);
    const auto more = Reachable(*faceB);
    all.insert(all.end(), more.begin(), more.end());
    EXPECT_EQ(BrepLinkProblems(all), "");
    // The restored position of the second user in the shared edge's list.
    tedgeB->EraseEdge();
    EXPECT_EQ(std::vector<const VymTEdge*>(users.begin(), users.end()), (std::vector<const VymTEdge*>{tedgeA.get()}));
}

TEST(BrepRecordTest, ClosedEdgeComesBackWithBothEndsClearable)
{
    // Both orders are tried: end 0 then end 1, and the reverse. The vertex has two entries for the
    // same edge, and clearing either end must remove exactly one.
    for (const size_t first : {size_t{0}, size_t{1}})
    {
        SCOPED_TRACE(first);
        auto model = VymModel::CreateModel();
        auto edge = model->Create<VymEdge>();
        auto vertex = MakeVertex(*model, ON_3dPoint(1, 1, 1));
        edge->SetVertex(0, vertex);
        edge->SetVertex(1, vertex);
        WorkBody(*model)->AddShape(edge);
        auto read = ReadOne<VymModel>(Store([&](CArchive& ar) { ar.WriteObject(model.get()); }));
        FinishReading(*read);
        auto readEdge = RuntimeClassDownCast<VymEdge>(
            boost::intrusive_ptr<VymModelObject>(WorkBody(*read)->GetShapes().front()));
        ASSERT_TRUE(readEdge);
        auto readVertex = readEdge->GetVertex(0);
        ASSERT_EQ(readEdge->GetVertex(1), readVertex);
        EXPECT_EQ(readVertex->GetEdges().size(), 2u);
        readEdge->EraseVertex(first);
        EXPECT_EQ(readVertex->GetEdges().size(), 1u);
        EXPECT_EQ(readEdge->GetVertex(1 - first), readVertex);
        readEdge->EraseVertex(1 - first);
        EXPECT_TRUE(readVertex->GetEdges().empty());
    }
}

// Hand-made records of a face holding one loop. Class 1 and object 2 are the
// face's, class 3 and object 4 the loop's.
Bytes FaceWithLoopRecord(WORD loopFaceReference, bool listedTwice)
{
    ByteWriter w = ShapeRecordStart("VymFace", 16, kShapeGuid, kGreen, L"", true);
    // The count must equal the entries that follow: the loop written inline, and for 2 also the
    // back reference to object 4.
    w(ULONGLONG(listedTwice ? 2 : 1));
    w.NewClass(16, "VymLoop").Guid(kShapeGuid);
    // Null model, null body, the face reference under test (2 is the face, 0 is null), then an
    // empty co-edge list.
    w(WORD(0))(WORD(0))(loopFaceReference)(ULONGLONG(0));
    if (listedTwice)
        w(WORD(4));
    w(WORD(0));
    return w.bytes;
}

TEST(BrepRecordTest, LinksThatDoNotMatchAreRefusedAfterReading)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"loop naming its face", FaceWithLoopRecord(2, false), true},
        {"loop naming no face", FaceWithLoopRecord(0, false), false},
        {"loop listed twice", FaceWithLoopRecord(2, true), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Even the bad records are well formed, so reading succeeds; the mismatch is refused by
        // FinishReading.
        auto face = ReadOne<VymFace>(c.bytes);
        ASSERT_TRUE(face);
        if (c.valid)
        {
            FinishReading(*face);
            ASSERT_EQ(face->GetLoops().size(), 1u);
            auto loop = face->GetLoops().front();
            // Finishing without an exception is not enough: the link must also work when the loop
            // is taken out.
            face->EraseLoop(loop);
            EXPECT_TRUE(face->GetLoops().empty());
            EXPECT_EQ(loop->GetFace(), nullptr);
        }
        else
        {
            EXPECT_THROW(FinishReading(*face), CArchiveException);
        }
    }
}

// An edge holding one vertex at both ends, whose vertex lists it `listed`
// times.
Bytes ClosedEdgeRecord(ULONGLONG listed)
{
    ByteWriter w = ShapeRecordStart("VymEdge", 16, kShapeGuid, kGreen, L"", true);
    w(ULONGLONG(0));
    const ByteWriter v = ShapeRecordStart("VymVertex", 16, kShapeGuid, kGreen, L"", true);
    w.bytes.insert(w.bytes.end(), v.bytes.begin(), v.bytes.end());
    // The count and the number of entries agree for any `listed`, so the bytes stay readable and
    // only the links can be wrong.
    w(listed);
    for (ULONGLONG i = 0; i < listed; ++i)
        w(WORD(2));
    w(0.0)(0.0)(0.0)(WORD(4))(WORD(0));
    return w.bytes;
}

// An edge holding a vertex at end 0; the vertex lists that edge and a second
// edge (read inline, object 5) that holds nothing.
Bytes VertexListingAStrangerRecord()
{
    ByteWriter w = ShapeRecordStart("VymEdge", 16, kShapeGuid, kGreen, L"", true);
    w(ULONGLONG(0));
    const ByteWriter v = ShapeRecordStart("VymVertex", 16, kShapeGuid, kGreen, L"", true);
    w.bytes.insert(w.bytes.end(), v.bytes.begin(), v.bytes.end());
    w(ULONGLONG(2))(WORD(2));
    // The second entry is an edge written in place. 0x8001 refers to class 1, introduced by the
    // outer edge, so no new class number is used and this object becomes 5.
    w(WORD(0x8001)).Guid(kShapeGuid)(WORD(0))(WORD(0))(static_cast<DWORD>(static_cast<unsigned int>(kGreen)))(WORD(0));
    // The inner edge ends here with no co-edges, two null ends and no curve, so nothing in it
    // points back to the vertex.
    w.Wide(L"")(BYTE(1))(ULONGLONG(0))(WORD(0))(WORD(0))(WORD(0));
    // Back in the vertex's record: its point, then the outer edge's null end 1 and null curve.
    w(0.0)(0.0)(0.0)(WORD(0))(WORD(0));
    return w.bytes;
}

TEST(BrepRecordTest, VertexListingAnEdgeThatDoesNotHoldItIsRefused)
{
    auto edge = ReadOne<VymEdge>(VertexListingAStrangerRecord());
    ASSERT_TRUE(edge && edge->GetVertex(0));
    ASSERT_EQ(edge->GetVertex(0)->GetEdges().size(), 2u);
    EXPECT_THROW(FinishReading(*edge), CArchiveException);
}

TEST(BrepRecordTest, VertexListMustMatchTheEdgeEnds)
{
    // The vertex sits at two ends, so it must list the edge twice: 0 and 1 are too few, 3 too
    // many.
    for (const ULONGLONG listed : {ULONGLONG(0), ULONGLONG(1), ULONGLONG(2), ULONGLONG(3)})
    {
        SCOPED_TRACE(listed);
        auto edge = ReadOne<VymEdge>(ClosedEdgeRecord(listed));
        ASSERT_TRUE(edge);
        if (listed == 2)
        {
            FinishReading(*edge);
            auto vertex = edge->GetVertex(0);
            edge->EraseVertex(size_t{1});
            EXPECT_EQ(vertex->GetEdges().size(), 1u);
        }
        else
        {
            EXPECT_THROW(FinishReading(*edge), CArchiveException);
        }
    }
}

TEST(BrepRecordTest, AbandonedHalfFinishedGraphReleasesCleanly)
{
    // The second loop names no face: finishing stops there, after the face
    // and the first loop are done; releasing the graph must not touch
    // anything that is gone.
    ByteWriter w = ShapeRecordStart("VymFace", 16, kShapeGuid, kGreen, L"", true);
    w(ULONGLONG(2));
    w.NewClass(16, "VymLoop").Guid(kShapeGuid)(WORD(0))(WORD(0))(WORD(2))(ULONGLONG(0));
    // 0x8003 reuses the loop class, number 3 from the line above. The third zero WORD is the face
    // reference that makes finishing fail.
    w(WORD(0x8003)).Guid(kShapeGuid)(WORD(0))(WORD(0))(WORD(0))(ULONGLONG(0));
    w(WORD(0));
    auto face = ReadOne<VymFace>(w.bytes);
    ASSERT_TRUE(face);
    EXPECT_THROW(FinishReading(*face), CArchiveException);
    // Holds the first loop beyond the life of its face, so its link back can be examined after the
    // release.
    auto first = face->GetLoops().front();
    face.reset();
    // The loop had been linked to the face, so a pointer left in place would now dangle.
    EXPECT_EQ(first->GetFace(), nullptr);
}

TEST(BrepRecordTest, AbandonedFaceLeavesItsSurfaceWithoutFace)
{
    // A face with a surface and an empty loop, written alone; then the loop's
    // face reference (object 2) is turned into null.
    auto face = MakeOrphan<VymFace>();
    auto surface = MakeOrphan<VymSurface>();
    // A surface without geometry cannot be stored, so it needs some before StoreOne.
    surface->SetPrimitive(std::make_shared<ON_PlaneSurface>(ON_Plane::World_xy));
    face->SetSurface(surface);
    face->AddLoop(MakeOrphan<VymLoop>());
    Bytes bytes = StoreOne(*face);
    // Offset of the loop's face reference: the start of the face's record, the eight-byte loop
    // count, then the start of the loop's record. The second start is built only for its length,
    // so any GUID will do. The surface comes after the loops and does not shift the offset.
    const size_t faceReference = ShapeRecordStart("VymFace", 16, face->GetUUID(), kGreen, L"", true).bytes.size() +
                                 sizeof(ULONGLONG) + BodyObjectRecordStart("VymLoop", kShapeGuid).bytes.size();
    // Guards the computed offset: if the layout changes, the test stops here instead of altering
    // some other byte. The reference is 2 with its low byte first, so clearing that byte makes the
    // whole WORD null.
    ASSERT_EQ(bytes.at(faceReference), 2);
    bytes[faceReference] = 0;

    auto read = ReadOne<VymFace>(bytes);
    ASSERT_TRUE(read && read->GetSurface());
    EXPECT_THROW(FinishReading(*read), CArchiveException);
    const auto readSurface = read->GetSurface();
    // The surface was already linked to the face when finishing failed, so releasing the face has
    // to undo that link.
    ASSERT_EQ(readSurface->GetFace(), read.get());
    read.reset();
    EXPECT_EQ(readSurface->GetFace(), nullptr);
}

} // namespace
} // namespace Vy::Test
