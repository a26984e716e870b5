// Bodies: the shape list, proxy meshes, cached boxes, transforms and labels.
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/tessellation/VyaMeshBody.h"
#include "tests/core/model/BrepFixtures.h"
#include "tests/core/model/ModelFixtures.h"

namespace Vy::Test {
namespace {

// Edits bodies through their public calls and checks what can be read back: the order of the shape
// list, the body links of shapes and proxy meshes, boxes, labels and placed geometry. Tests on the
// fixture start with a new model and one empty body, and make a second body in the same model
// where a shape has to change its owner. Shape order is compared as a list of names. Box tests
// fill the caches first and change something afterwards, because a missed notice shows only
// against a cached value.
class BodyTest : public ::testing::Test
{
protected:
    boost::intrusive_ptr<VymMesh> Named(const wchar_t* name)
    {
        auto shape = model->Create<VymMesh>();
        shape->SetName(name);
        return shape;
    }

    static std::vector<std::wstring> Names(const VymBody& b)
    {
        std::vector<std::wstring> names;
        for (const auto& shape : b.GetShapes())
            names.push_back(shape->GetName());
        return names;
    }

    // Members are initialised in the order they are declared and destroyed in reverse, so the
    // model must stand before the body that is created from it.
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    boost::intrusive_ptr<VymBody> body = model->Create<VymBody>();
};

// A null reference puts the shape at the front, even with before set to false. Otherwise before
// picks the side: in the list a, b, inserting s before b or after a both give a, s, b.
TEST_F(BodyTest, InsertShapePlacesRelativeToTheReference)
{
    struct Case
    {
        const char* name;
        int reference;   // -1 null, 0 a, 1 b
        bool before;
        std::vector<std::wstring> expected;
    };
    const std::vector<Case> cases = {
        {"null reference", -1, false, {L"s", L"a", L"b"}},
        {"before b", 1, true, {L"a", L"s", L"b"}},
        {"after a", 0, false, {L"a", L"s", L"b"}},
        {"after b", 1, false, {L"a", L"b", L"s"}},
        {"before a", 0, true, {L"s", L"a", L"b"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // With one body for all cases, the shapes of earlier cases would still be listed and the
        // expected names would not match.
        auto target = model->Create<VymBody>();
        auto a = Named(L"a");
        auto b = Named(L"b");
        target->AddShape(a);
        target->AddShape(b);
        auto s = Named(L"s");
        const boost::intrusive_ptr<VymShape> reference = c.reference < 0 ? nullptr : (c.reference == 0 ? a : b);
        ASSERT_TRUE(target->InsertShape(s, reference, c.before));
        EXPECT_EQ(Names(*target), c.expected);
        // The two links are not the same thing: the parent body is the one whose shape list holds
        // the shape, while the other link is also set for proxy meshes and for the parts below a
        // shape.
        EXPECT_EQ(s->GetParentBody(), target.get());
        EXPECT_EQ(s->GetBodyBelongTo(), target.get());
    }
}

TEST_F(BodyTest, InsertShapeRefusesAReferenceOfAnotherBody)
{
    auto other = model->Create<VymBody>();
    auto foreign = Named(L"foreign");
    other->AddShape(foreign);
    body->AddShape(Named(L"a"));
    auto s = Named(L"s");
    // A refused insert must leave no trace, so the list still holds only a and s gets no parent.
    // The last call shows that the same s can be inserted afterwards.
    EXPECT_FALSE(body->InsertShape(s, foreign, true));
    EXPECT_EQ(Names(*body), std::vector<std::wstring>{L"a"});
    EXPECT_EQ(s->GetParentBody(), nullptr);
    EXPECT_TRUE(body->InsertShape(s, nullptr, true)) << "into an empty or filled list at the front";
}

// A shape stands in one body's list at a time, so adding it to a second body has to take it out of
// the first. x and y show that the neighbours stay and that s goes to the end.
TEST_F(BodyTest, AddShapeMovesAShapeFromItsPreviousBody)
{
    auto other = model->Create<VymBody>();
    auto s = Named(L"s");
    other->AddShape(Named(L"x"));
    other->AddShape(s);
    body->AddShape(Named(L"y"));
    body->AddShape(s);
    EXPECT_EQ(Names(*other), std::vector<std::wstring>{L"x"});
    EXPECT_EQ(Names(*body), (std::vector<std::wstring>{L"y", L"s"}));
    EXPECT_EQ(s->GetParentBody(), body.get());
    EXPECT_EQ(s->GetBodyBelongTo(), body.get());
}

TEST_F(BodyTest, EraseShapeUnlinksAndIgnoresForeignShapes)
{
    auto a = Named(L"a");
    auto b = Named(L"b");
    body->AddShape(a);
    body->AddShape(b);
    auto other = model->Create<VymBody>();
    // This body does not hold a. If the call cleared the links all the same, a would still be
    // listed in its own body but have no parent.
    other->EraseShape(a);
    EXPECT_EQ(a->GetParentBody(), body.get());

    body->EraseShape(a);
    EXPECT_EQ(Names(*body), std::vector<std::wstring>{L"b"});
    EXPECT_EQ(a->GetParentBody(), nullptr);
    EXPECT_EQ(a->GetBodyBelongTo(), nullptr);
    EXPECT_FALSE(a->GetNextShape()) << "an unlinked shape has no next shape";

    // EraseAllShapes empties the proxy mesh map as well. One entry is put in first, or the check
    // on the map would pass because it was empty anyway.
    body->AddProxyMesh(ProxyMeshMapKey(0.1, 8), model->Create<VymMesh>());
    body->EraseAllShapes();
    EXPECT_TRUE(body->GetShapes().empty());
    EXPECT_TRUE(body->GetProxyMeshes().empty());
    EXPECT_EQ(b->GetParentBody(), nullptr);
}

TEST_F(BodyTest, GetNextShapeWalksTheList)
{
    auto a = Named(L"a");
    auto b = Named(L"b");
    body->AddShape(a);
    body->AddShape(b);
    EXPECT_EQ(a->GetNextShape(), b);
    EXPECT_FALSE(b->GetNextShape());
}

// An entry satisfies a query when neither of its two numbers is greater than the query's, and the
// greatest such key wins. For (0.05, 8) both 0.01 entries qualify and (0.01, 8) is returned; for
// (0.01, 6) only (0.01, 4) is left. (1, 2) finds nothing, because the stored second numbers, 4 and
// 8, are above 2 however loose the tolerance is.
TEST_F(BodyTest, FindProxyMeshReturnsTheCoarsestSufficientEntry)
{
    const auto coarse = model->Create<VymMesh>();
    const auto fine = model->Create<VymMesh>();
    const auto fineFewSegments = model->Create<VymMesh>();
    body->AddProxyMesh(ProxyMeshMapKey(0.1, 8), coarse);
    body->AddProxyMesh(ProxyMeshMapKey(0.01, 8), fine);
    body->AddProxyMesh(ProxyMeshMapKey(0.01, 4), fineFewSegments);

    struct Case
    {
        ProxyMeshMapKey query;
        bool found;
        ProxyMeshMapKey key;
        boost::intrusive_ptr<VymMesh> mesh;
    };
    const std::vector<Case> cases = {
        {{0.05, 8}, true, {0.01, 8}, fine},
        {{0.01, 6}, true, {0.01, 4}, fineFewSegments},
        {{0.1, 8}, true, {0.1, 8}, coarse},
        {{0.001, 8}, false, {}, nullptr},
        {{1, 2}, false, {}, nullptr},
    };
    for (const Case& c : cases)
    {
        std::pair<ProxyMeshMapKey, boost::intrusive_ptr<VymMesh>> found;
        ASSERT_EQ(body->FindProxyMeshOfSatisfyTolerance(c.query, found), c.found)
            << c.query.first << " " << c.query.second;
        if (!c.found)
            continue;
        EXPECT_EQ(found.first.first, c.key.first);
        EXPECT_EQ(found.first.second, c.key.second);
        EXPECT_EQ(found.second, c.mesh);
    }
    auto empty = model->Create<VymBody>();
    std::pair<ProxyMeshMapKey, boost::intrusive_ptr<VymMesh>> found;
    EXPECT_FALSE(empty->FindProxyMeshOfSatisfyTolerance(ProxyMeshMapKey(1, 1), found));
}

// A proxy mesh belongs to a body but has no parent body, since it is not in the shape list.
// Turning a listed shape into a proxy mesh therefore has to remove it from the other body and
// clear its parent.
TEST_F(BodyTest, ProxyMeshLinksFollowAddReplaceAndRemove)
{
    auto asShape = Named(L"was a shape");
    auto other = model->Create<VymBody>();
    other->AddShape(asShape);
    body->AddProxyMesh(ProxyMeshMapKey(0.1, 8), asShape);
    EXPECT_TRUE(other->GetShapes().empty()) << "a proxy mesh is no shape";
    EXPECT_EQ(asShape->GetParentBody(), nullptr);
    EXPECT_EQ(asShape->GetBodyBelongTo(), body.get());

    auto replacement = model->Create<VymMesh>();
    body->AddProxyMesh(ProxyMeshMapKey(0.1, 8), replacement);
    EXPECT_EQ(body->GetProxyMeshes().at(ProxyMeshMapKey(0.1, 8)), replacement);
    EXPECT_EQ(asShape->GetBodyBelongTo(), nullptr) << "a replaced mesh reports to the body no more";

    body->RemoveProxyMesh(asShape);   // not held: nothing happens
    EXPECT_EQ(body->GetProxyMeshes().size(), 1u);
    body->RemoveProxyMesh(replacement);
    EXPECT_TRUE(body->GetProxyMeshes().empty());
    EXPECT_EQ(replacement->GetBodyBelongTo(), nullptr);
}

TEST_F(BodyTest, DyingBodyReleasesTheLinksOfSurvivors)
{
    auto shape = Named(L"shape");
    auto proxy = model->Create<VymMesh>();
    {
        // This is the test's only handle to the body, so the body dies at the end of the block
        // while shape and proxy live on. Their links must be cleared then, or the SetColor below
        // would report through a pointer to freed memory.
        auto doomed = model->Create<VymBody>();
        doomed->AddShape(shape);
        doomed->AddProxyMesh(ProxyMeshMapKey(0.1, 8), proxy);
    }
    EXPECT_EQ(shape->GetParentBody(), nullptr);
    EXPECT_EQ(shape->GetBodyBelongTo(), nullptr);
    EXPECT_EQ(proxy->GetBodyBelongTo(), nullptr);
    shape->SetColor(ON_Color(9, 9, 9));   // reports to no dead body
    body->AddShape(shape);
    EXPECT_EQ(shape->GetParentBody(), body.get());
}

TEST_F(BodyTest, EveryChangeBelowTheBodyInvalidatesAllFourBoxes)
{
    // The test keeps the primitive, so it can move the vertices behind the
    // body's back; only a notice may make the body look again.
    auto shape = model->Create<VymMesh>();
    boost::intrusive_ptr<VyaMesh> primitive(new VyaMesh);
    primitive->SetDataAsBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    shape->SetPrimitive(primitive);
    body->AddShape(shape);

    // Each entry must send a notice of its own. The order matters: the third entry removes the
    // proxy mesh that the second one added.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"shape colour", [&] { shape->SetColor(ON_Color(1, 2, 3)); }},
        {"add proxy mesh", [&] { body->AddProxyMesh(ProxyMeshMapKey(0.5, 8), model->Create<VymMesh>()); }},
        {"remove proxy meshes", [&] { body->RemoveAllProxyMeshes(); }},
        {"body name", [&] { body->SetName(L"n"); }},
    };
    double scale = 1.0;
    for (const auto& [name, change] : changes)
    {
        SCOPED_TRACE(name);
        ON_BoundingBox box;
        // Variants 0 to 3 stand for the flag pairs false/false, false/true, true/false and
        // true/true. All four are filled before the vertices move, because a box not yet cached
        // would be computed from the new vertices and hide a missing notice.
        for (int variant = 0; variant < 4; ++variant)
            ASSERT_TRUE(body->GetBoundingBox(box, variant >= 2, variant % 2 == 1));
        // The factor is the ratio of two sizes, so the largest coordinate goes from 1 to 2 by 2/1,
        // then to 3 by 3/2, and so on up to 5. Every round has its own size, and an old box cannot
        // pass for a new one.
        scale += 1.0;
        for (ON_3dPoint& p : *primitive->GetModifiableVertexArray())
            p = p * (scale / (scale - 1.0));
        ASSERT_TRUE(body->GetBoundingBox(box, false, false));
        EXPECT_DOUBLE_EQ(box.Max().x, scale - 1.0) << "cached until a notice comes";
        change();
        for (int variant = 0; variant < 4; ++variant)
        {
            ASSERT_TRUE(body->GetBoundingBox(box, variant >= 2, variant % 2 == 1));
            EXPECT_DOUBLE_EQ(box.Max().x, scale) << variant;
        }
    }
}

// Both boxes are asked for before anything is hidden, so the later answers also show that
// SetVisible drops a cached box. With both shapes hidden there is no visible box at all and the
// call returns false.
TEST_F(BodyTest, VisibleVariantFollowsHiddenShapes)
{
    auto small = MakeBoxMesh(*model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    auto large = MakeBoxMesh(*model, ON_3dPoint(0, 0, 0), ON_3dPoint(5, 5, 5));
    body->AddShape(small);
    body->AddShape(large);
    ON_BoundingBox all;
    ON_BoundingBox visible;
    ASSERT_TRUE(body->GetBoundingBox(all, false, false));
    ASSERT_TRUE(body->GetBoundingBox(visible, true, false));
    EXPECT_EQ(visible.Max(), all.Max());

    large->SetVisible(false);
    ASSERT_TRUE(body->GetBoundingBox(all, false, false));
    ASSERT_TRUE(body->GetBoundingBox(visible, true, false));
    EXPECT_EQ(all.Max(), ON_3dPoint(5, 5, 5));
    EXPECT_EQ(visible.Max(), ON_3dPoint(1, 1, 1));
    small->SetVisible(false);
    EXPECT_FALSE(body->GetBoundingBox(visible, true, false));
}

TEST_F(BodyTest, BodyWithoutABoxFailsInEveryVariant)
{
    ON_BoundingBox box;
    for (int variant = 0; variant < 4; ++variant)
        EXPECT_FALSE(body->GetBoundingBox(box, variant >= 2, variant % 2 == 1)) << variant;

    // A shape that had a box and lost it must not leave a stale answer.
    auto shape = MakeBoxMesh(*model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    body->AddShape(shape);
    for (int variant = 0; variant < 4; ++variant)
        ASSERT_TRUE(body->GetBoundingBox(box, variant >= 2, variant % 2 == 1)) << variant;
    // Without a primitive the mesh has no extent. The four boxes were cached just above, so
    // returning false means that no cached one was used again.
    shape->SetPrimitive(nullptr);
    for (int variant = 0; variant < 4; ++variant)
        EXPECT_FALSE(body->GetBoundingBox(box, variant >= 2, variant % 2 == 1)) << variant;
}

TEST_F(BodyTest, LabelIsTheNameOrBodyWithTheGuidText)
{
    std::wstring uuid;
    ASSERT_EQ(UuidToStringW(&body->GetUUID(), &uuid), RPC_S_OK);
    EXPECT_EQ(body->GetLabelName(), L"Body: " + uuid);
    body->SetName(L"Hull 7");
    EXPECT_EQ(body->GetLabelName(), L"Hull 7");
}

// One vertex array serves both a shape and a proxy mesh. Vertex 1 must go from z 0 to 4; moving
// the array once per mesh would put it at 8. The test reads the result through its own handle, so
// the move has to happen in place.
TEST_F(BodyTest, TransformMovesSharedVerticesOnce)
{
    auto vertices = std::make_shared<VyaMeshPrimitive::VertexArray>(
        VyaMeshPrimitive::VertexArray{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0)});
    auto triangles = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(
        VyaMeshPrimitive::TriangleIndexArray{VyaMeshPrimitive::TriangleIndex(0, 1, 2)});
    for (int i = 0; i < 2; ++i)
    {
        boost::intrusive_ptr<VyaMesh> primitive(new VyaMesh);
        primitive->SetVertexArray(vertices);
        primitive->SetVertexIndexArray(triangles);
        auto shape = model->Create<VymMesh>();
        shape->SetPrimitive(primitive);
        if (i == 0)
            body->AddShape(shape);
        else
            body->AddProxyMesh(ProxyMeshMapKey(0.1, 8), shape);
    }
    ON_Xform shift;
    shift.Translation(0, 0, 4);
    EXPECT_TRUE(body->Transform(shift));
    EXPECT_EQ((*vertices)[1], ON_3dPoint(1, 0, 4));
}

// A placement that is not finite is refused before anything moves: half a
// body moved to NaN (its meshes) and half left where it was (its surfaces)
// is lost work the caller cannot undo.
TEST_F(BodyTest, TransformThatIsNotFiniteLeavesEveryShapeWhereItWas)
{
    auto vertices = std::make_shared<VyaMeshPrimitive::VertexArray>(
        VyaMeshPrimitive::VertexArray{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0)});
    auto triangles = std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(
        VyaMeshPrimitive::TriangleIndexArray{VyaMeshPrimitive::TriangleIndex(0, 1, 2)});
    boost::intrusive_ptr<VyaMesh> primitive(new VyaMesh);
    primitive->SetVertexArray(vertices);
    primitive->SetVertexIndexArray(triangles);
    auto shape = model->Create<VymMesh>();
    shape->SetPrimitive(primitive);
    body->AddShape(shape);
    // The body now holds a mesh and a face, so a refusal that came only after the first of them
    // had moved would be noticed.
    const Square square = MakeSquare(*model);
    body->AddShape(square.face);
    const VyaMeshPrimitive::VertexArray before = *vertices;
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL})
    {
        // The bad value is tried in the translation and on the diagonal, so checking one part
        // alone is not enough. An infinite scale spoils even a zero coordinate, since 0 times
        // infinity is NaN.
        ON_Xform moved;
        moved.Translation(bad, 0, 0);
        ON_Xform scaled;
        scaled.Scale(1, bad, 1);
        for (const ON_Xform& xform : {moved, scaled})
        {
            EXPECT_FALSE(body->Transform(xform)) << bad;
            EXPECT_EQ(*vertices, before) << bad;
            for (size_t i = 0; i < 4; ++i)
                EXPECT_EQ(square.v[i]->GetPoint(), kSquareCorners[i]) << bad;
        }
    }
}

TEST_F(BodyTest, TessellateGivesNothingForABodyWithoutFacesAndNeedsAModel)
{
    // Faces are tessellated by the face tessellation (see the body mesh tests).
    EXPECT_EQ(body->Tessellate(0.1, 0.5, 8.0, nullptr), nullptr);
    boost::intrusive_ptr<VymBody> orphan;
    {
        // The model's only handle ends with this block, so orphan outlives the model that made it.
        // Tessellate then throws, whereas a body that has a model but no faces just gives null.
        auto other = VymModel::CreateModel();
        orphan = other->Create<VymBody>();
    }
    EXPECT_THROW(orphan->Tessellate(0.1, 0.5, 8.0, nullptr), std::logic_error);
}

TEST(VyaMeshBodyTest, HasItsOwnRunTimeClassAndKeepsTheCreaseAngle)
{
    auto model = VymModel::CreateModel();
    // The crease angle is the third argument. 0.75 differs from both neighbours, so mixing up the
    // arguments would fail, and it is exact in binary, so it can be compared without a tolerance.
    const boost::intrusive_ptr<VyaMeshBody> mesh(new VyaMeshBody(WorkBody(*model), 0.1, 0.75, 8.0));
    EXPECT_STREQ(mesh->GetRuntimeClass()->m_lpszClassName, "VyaMeshBody");
    EXPECT_TRUE(mesh->IsKindOf(RUNTIME_CLASS(VyaMesh)));
    EXPECT_EQ(mesh->GetCreaseAngle(), 0.75);
    EXPECT_TRUE(mesh->IsEmpty());
    const boost::intrusive_ptr<VyaMesh> asMesh = mesh;
    EXPECT_EQ(asMesh.get(), mesh.get());
}

} // namespace
} // namespace Vy::Test
