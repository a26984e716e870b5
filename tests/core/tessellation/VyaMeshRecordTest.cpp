#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/model/VymMesh.h"
#include "core/model/VymModelRecord.h"
#include "core/model/VymTEdge.h"
#include "core/tessellation/VyaMeshBody.h"
#include "core/tessellation/VyaMeshFace.h"
#include "mesh/VyuDuplicateMap.h"
#include "platform/mfc/CException.h"
#include "tests/core/tessellation/TessellationBodies.h"

namespace Vy::Test {
namespace {

std::vector<size_t> Indices(const VyaMeshFace::MeshVertexList& list)
{
    std::vector<size_t> out;
    for (const auto& node : list)
        out.push_back(node.m_nVertexIndex);
    return out;
}

// A box body whose tessellation is kept as its proxy mesh.
class TessellationRecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model = VymModel::CreateModel();
        body = WorkBody(*model);
        MakeBox(*model, *body, ON_3dVector(1.0, 2.0, 0.5));
        shape = body->Tessellate(0.01, 0.5, 4.0, nullptr);
        ASSERT_TRUE(shape);
        body->AddProxyMesh(ProxyMeshMapKey(0.01, 4.0), shape);
        tessellation = dynamic_cast<const VyaMeshBody*>(shape->GetPrimitive().get());
        ASSERT_TRUE(tessellation);
    }

    boost::intrusive_ptr<VymModel> model;
    boost::intrusive_ptr<VymBody> body;
    boost::intrusive_ptr<VymMesh> shape;
    const VyaMeshBody* tessellation = nullptr;
};

// The body tessellation of the (only) proxy mesh of `readBody`.
const VyaMeshBody* ProxyTessellation(const VymBody& readBody)
{
    if (readBody.GetProxyMeshes().size() != 1)
        return nullptr;
    return dynamic_cast<const VyaMeshBody*>(readBody.GetProxyMeshes().begin()->second->GetPrimitive().get());
}

// Face meshes of `a` and `b` in order, with their faces' positions in their
// bodies' shape lists.
void ExpectSameFaces(const VyaMeshBody& a, const VyaMeshBody& b, bool withParameters)
{
    ASSERT_EQ(a.GetAllTessellatedFaces().size(), b.GetAllTessellatedFaces().size());
    auto ia = a.GetAllTessellatedFaces().begin();
    auto ib = b.GetAllTessellatedFaces().begin();
    for (; ia != a.GetAllTessellatedFaces().end(); ++ia, ++ib)
    {
        EXPECT_NE(ia->first, ib->first);
        EXPECT_EQ(ib->first->GetParentBody(), b.GetBody());
        EXPECT_EQ(ib->second->GetFace(), ib->first);
        EXPECT_TRUE(*ia->second->GetVertexIndexArray() == *ib->second->GetVertexIndexArray());
        EXPECT_EQ(ib->second->GetVertexArray(), b.GetVertexArray()) << "the face shares the body's points";
        const auto& ta = ia->second->GetTessellatedTEdges();
        const auto& tb = ib->second->GetTessellatedTEdges();
        ASSERT_EQ(ta.size(), tb.size());
        auto ja = ta.begin();
        auto jb = tb.begin();
        for (; ja != ta.end(); ++ja, ++jb)
        {
            EXPECT_NE(ja->first, jb->first);
            EXPECT_EQ(jb->first->GetLoop()->GetFace(), ib->first);
            EXPECT_EQ(Indices(*ja->second), Indices(*jb->second));
            for (const auto& node : *jb->second)
                if (!withParameters)
                {
                    EXPECT_EQ(node.m_dParameter, -1.0);
                    EXPECT_TRUE(node.m_triangles.empty());
                }
        }
    }
}

TEST_F(TessellationRecordTest, StoredAndLoadedWithTheModelKeepsFacesArraysAndTolerances)
{
    const Bytes bytes = Store([&](CArchive& ar) { ar.WriteObject(model.get()); });
    boost::intrusive_ptr<VymModel> read;
    Load(bytes, [&](CArchive& ar) { read = boost::intrusive_ptr<VymModel>(LoadReference<VymModel>(ar)); });
    ASSERT_TRUE(read);
    FinishReading(*read);
    const auto readBody = WorkBody(*read);
    const VyaMeshBody* loaded = ProxyTessellation(*readBody);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetBody(), readBody.get());
    EXPECT_EQ(loaded->GetDistTole(), 0.01);
    EXPECT_EQ(loaded->GetCircleDivisionTole(), 4.0);
    EXPECT_EQ(loaded->GetCreaseAngle(), 0.5);
    EXPECT_TRUE(*loaded->GetVertexArray() == *tessellation->GetVertexArray());
    EXPECT_TRUE(*loaded->GetVertexIndexArray() == *tessellation->GetVertexIndexArray());
    ExpectSameFaces(*tessellation, *loaded, false);
    for (const auto& [face, mesh] : loaded->GetAllTessellatedFaces())
        EXPECT_EQ(mesh->GetDistTole(), 0.01);
}

TEST_F(TessellationRecordTest, ACoEdgeListHeldTwiceIsStoredOnceAndSharedAgain)
{
    VyaMeshFace* first = nullptr;
    for (const auto& [face, mesh] : tessellation->GetAllTessellatedFaces())
    {
        first = mesh.get();
        break;
    }
    ASSERT_TRUE(first);
    auto& lists = first->GetModifiableTessellatedTEdges();
    ASSERT_GE(lists.size(), 2u);
    auto it = lists.begin();
    const auto shared = it->second;
    (++it)->second = shared;
    const Bytes bytes = Store([&](CArchive& ar) { ar.WriteObject(model.get()); });
    boost::intrusive_ptr<VymModel> read;
    Load(bytes, [&](CArchive& ar) { read = boost::intrusive_ptr<VymModel>(LoadReference<VymModel>(ar)); });
    ASSERT_TRUE(read);
    FinishReading(*read);
    const VyaMeshBody* loaded = ProxyTessellation(*WorkBody(*read));
    ASSERT_TRUE(loaded);
    const auto& readLists = loaded->GetAllTessellatedFaces().begin()->second->GetTessellatedTEdges();
    auto r = readLists.begin();
    const auto a = r->second;
    EXPECT_EQ(a, (++r)->second);
}

TEST_F(TessellationRecordTest, CopiedWithItsBodyPointsIntoTheCopy)
{
    const auto target = VymModel::CreateModel();
    VyuDuplicateMap map;
    const boost::intrusive_ptr<VymBody> copy(static_cast<VymBody*>(body->Duplicate(map, target).get()));
    ASSERT_TRUE(copy);
    const VyaMeshBody* copied = ProxyTessellation(*copy);
    ASSERT_TRUE(copied);
    EXPECT_NE(copied, tessellation);
    EXPECT_EQ(copied->GetBody(), copy.get());
    EXPECT_EQ(copied->GetCircleDivisionTole(), 4.0);
    ExpectSameFaces(*tessellation, *copied, true);

    // A face mesh held by the body mesh and by another holder is copied once.
    const auto faceMesh = tessellation->GetAllTessellatedFaces().begin()->second;
    const auto again = faceMesh->Duplicate(map);
    EXPECT_EQ(again.get(), copied->GetAllTessellatedFaces().begin()->second.get());
}

TEST_F(TessellationRecordTest, FacesNotCopiedAreLeftOutOfTheCopy)
{
    VyuDuplicateMap map;
    const auto copy = tessellation->Duplicate(map);
    const auto* copied = dynamic_cast<const VyaMeshBody*>(copy.get());
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->GetAllTessellatedFaces().empty());
    EXPECT_EQ(copied->GetBody(), nullptr);
    EXPECT_TRUE(*copied->GetVertexArray() == *tessellation->GetVertexArray());
}

TEST(TessellationRecord, AFaceMeshNamingAPointItDoesNotHaveIsRefused)
{
    auto model = VymModel::CreateModel();
    const Square square = MakeSquare(*model);
    const boost::intrusive_ptr<VyaMeshFace> mesh(new VyaMeshFace(square.face, 0.1, 0.5, 8.0));
    mesh->SetVertexArray(std::make_shared<VyaMeshPrimitive::VertexArray>(3, ON_3dPoint(0, 0, 0)));
    auto list = std::make_shared<VyaMeshFace::MeshVertexList>();
    list->push_back({1, 0.0, {}});
    list->push_back({7, 1.0, {}});
    mesh->GetModifiableTessellatedTEdges().Set(square.t[0].get(), list);
    const Bytes bytes = Store([&](CArchive& ar) { ar.WriteObject(mesh.get()); });
    EXPECT_THROW(Load(bytes, [&](CArchive& ar) { LoadReference<VyaMeshFace>(ar); }), CArchiveException);

    (*list).back().m_nVertexIndex = 2;
    const Bytes good = Store([&](CArchive& ar) { ar.WriteObject(mesh.get()); });
    boost::intrusive_ptr<VyaMeshFace> read;
    Load(good, [&](CArchive& ar) { read.reset(LoadReference<VyaMeshFace>(ar)); });
    ASSERT_TRUE(read);
    ASSERT_EQ(read->GetTessellatedTEdges().size(), 1u);
    EXPECT_EQ(Indices(*read->GetTessellatedTEdges().begin()->second), (std::vector<size_t>{1, 2}));
}

// The mesh record of the mesh library with every array absent (schema 1.2
// and later also hold the UV array).
void EmptyMeshRecord(ByteWriter& w, WORD schema, double creaseAngle)
{
    w(creaseAngle);
    const int arrays = schema >= 12 ? 7 : 6;
    for (int i = 0; i < arrays; ++i)
        w(BYTE(0));
}

TEST(TessellationRecord, OlderBodyRecordsWithoutCircleDivisionToleranceGetEight)
{
    for (const WORD schema : {WORD(12), WORD(13), WORD(16)})
    {
        ByteWriter w;
        w.NewClass(schema, "VyaMeshBody");
        EmptyMeshRecord(w, schema, 0.25);
        w(WORD(0));               // no body
        w(0.05);                  // distance tolerance
        w(ULONGLONG(0));          // no faces
        if (schema >= 14)
            w(3.0);               // circle-division tolerance
        boost::intrusive_ptr<VyaMeshBody> read;
        Load(w.bytes, [&](CArchive& ar) { read.reset(LoadReference<VyaMeshBody>(ar)); });
        ASSERT_TRUE(read) << schema;
        EXPECT_EQ(read->GetDistTole(), 0.05);
        EXPECT_EQ(read->GetCreaseAngle(), 0.25);
        EXPECT_EQ(read->GetCircleDivisionTole(), schema >= 14 ? 3.0 : 8.0) << schema;
        EXPECT_TRUE(read->GetAllTessellatedFaces().empty());
    }
}

// How the co-edge of an old face record is given: no reference at all, or
// a co-edge of its own (no loop, curve or edge) running along or against its
// edge.
enum class OldCoEdge { None, Along, Against };

const GUID kCoEdgeGuid{0x11223344u, 0x5566u, 0x7788u, {0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xF0, 0x01}};

// A face mesh record of schema 1.0 with one co-edge list of boundary sides
// (triangle, corner), for a mesh with the triangles (0, 1, 2), (2, 1, 3). The
// second side is (1, 1): with a first side (0, 0) the two run 0 -> 1 -> 3.
Bytes OldFaceRecord(BYTE corner, ULONGLONG triangle, OldCoEdge coEdge = OldCoEdge::None)
{
    ByteWriter w;
    w.NewClass(10, "VyaMeshFace");
    w(0.5);                                   // crease angle
    w(BYTE(1))(ULONGLONG(1))(ULONGLONG(4));   // vertex array, id 1, four points
    for (int i = 0; i < 4; ++i)
        w(double(i))(0.0)(0.0);
    w(BYTE(0))(BYTE(0));                      // no normals, no colours
    w(BYTE(1))(ULONGLONG(2))(ULONGLONG(2));   // vertex index array, id 2, two triangles
    for (ULONGLONG v : {0, 1, 2, 2, 1, 3})
        w(v);
    w(BYTE(0))(BYTE(0));                      // no normal or colour indices
    w(WORD(0));                               // no face
    w(0.01);                                  // distance tolerance
    w(BYTE(0));                               // no UV array
    w(ULONGLONG(1));                          // one co-edge
    if (coEdge == OldCoEdge::None)
    {
        w(WORD(0));
    }
    else
    {
        w.NewClass(10, "VymTEdge").Guid(kCoEdgeGuid);
        w(WORD(0))(WORD(0));                  // no model, no body
        w(BYTE(coEdge == OldCoEdge::Against ? 1 : 0));
        w(WORD(0))(WORD(0))(WORD(0));         // no loop, UV curve or edge
        w(BYTE(0));                           // not degenerate
    }
    w(BYTE(1))(ULONGLONG(3))(ULONGLONG(2));   // sides, id 3, two records
    w(triangle)(corner);
    w(ULONGLONG(1))(BYTE(1));
    return w.bytes;
}

TEST(TessellationRecord, OldestFaceRecordsAreCheckedBeforeTheirSidesBecomeVertexLists)
{
    // A valid record loads (the co-edge had no reference, so nothing is kept).
    boost::intrusive_ptr<VyaMeshFace> read;
    Load(OldFaceRecord(0, 0), [&](CArchive& ar) { read.reset(LoadReference<VyaMeshFace>(ar)); });
    ASSERT_TRUE(read);
    EXPECT_EQ(read->GetVertexIndexArray()->size(), 2u);
    EXPECT_TRUE(read->GetTessellatedTEdges().empty());

    // A corner byte above 2 is a format error; a side of a triangle the mesh
    // does not have is out of range.
    try
    {
        Load(OldFaceRecord(3, 0), [&](CArchive& ar) { LoadReference<VyaMeshFace>(ar); });
        ADD_FAILURE() << "corner 3 was accepted";
    }
    catch (const CArchiveException& e)
    {
        EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
    }
    EXPECT_THROW(Load(OldFaceRecord(0, 5), [&](CArchive& ar) { LoadReference<VyaMeshFace>(ar); }), std::out_of_range);
}

TEST(TessellationRecord, OldestFaceRecordsTurnTheirSidesIntoVertexListsInTheCoEdgesDirection)
{
    struct Case
    {
        OldCoEdge coEdge;
        std::vector<size_t> vertices;
    };
    for (const Case& c : {Case{OldCoEdge::Along, {0, 1, 3}}, Case{OldCoEdge::Against, {3, 1, 0}}})
    {
        boost::intrusive_ptr<VyaMeshFace> read;
        Load(OldFaceRecord(0, 0, c.coEdge), [&](CArchive& ar) { read.reset(LoadReference<VyaMeshFace>(ar)); });
        ASSERT_TRUE(read);
        const auto& tedges = read->GetTessellatedTEdges();
        ASSERT_EQ(tedges.size(), 1u);
        const auto& [tedge, list] = *tedges.begin();
        ASSERT_TRUE(tedge);
        EXPECT_EQ(tedge->IsReverse3D(), c.coEdge == OldCoEdge::Against);
        ASSERT_TRUE(list);
        EXPECT_EQ(Indices(*list), c.vertices);
    }
}

} // namespace
} // namespace Vy::Test
