// The model drawer's pass on headless GL: the walk over instances and
// shapes, deferred display objects, screening, point sets, polylines and
// selected elements, seen in the pixels they leave.
#include "tests/core/render/RenderFixture.h"

#include "core/model/VymAnnotation.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymLineSet.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/model/VymPolyline.h"
#include "core/model/VymVertex.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/drawer/VyvModelDrawerCaches.h"
#include "core/drawer/VycPickFilter.h"
#include "core/drawer/VyvMeshSelectionPortion.h"
#include "core/drawer/VyvPointSetSelectionPortion.h"
#include "core/drawer/VyvSelectionInfo.h"
#include "mesh/VyaMesh.h"
#include "platform/opennurbs/ON_Line.h"

#include <boost/function/function_base.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace Vy;
using VyTest::ReadPixelRGBA;

namespace {

constexpr std::array<int, 4> kBlack{0, 0, 0, 255};
constexpr std::array<int, 4> kWhite{255, 255, 255, 255};

// A drawer whose pass can be watched and disturbed from the tests.
class TestDrawer : public VyvModelDrawer
{
public:
    TestDrawer() { Initialize(); }
    std::function<void(TestDrawer&)> preDraw;
    int created = 0; // creation notices heard
    void OnCreateModelObject(VymModelObject*) override { ++created; }
    using VyvModelDrawer::m_DisplayCaches;
    using VyvModelDrawer::PushDisplayObject;

protected:
    void OnPreDraw(boost::intrusive_ptr<VymModel>) override
    {
        if (preDraw)
            preDraw(*this);
    }
};

// Right triangles of 10 pixels side with their lower-left corners at
// (3 + 14 t, 3), in the plane z = 0, facing the viewer.
boost::intrusive_ptr<VyaMesh> Triangles(int count)
{
    boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
    auto vertices = std::make_shared<std::vector<ON_3dPoint>>();
    auto triangles = std::make_shared<std::vector<VyaMeshPrimitive::TriangleIndex>>();
    for (int t = 0; t < count; ++t)
    {
        const double x = 3 + 14 * t;
        vertices->push_back({x, 3, 0});
        vertices->push_back({x + 10, 3, 0});
        vertices->push_back({x, 13, 0});
        triangles->push_back({std::size_t(3 * t), std::size_t(3 * t + 1), std::size_t(3 * t + 2)});
    }
    mesh->SetVertexArray(vertices);
    mesh->SetVertexIndexArray(triangles);
    return mesh;
}

std::array<int, 4> InTriangle(int t, int dy = 0)
{
    return ReadPixelRGBA(3 + 14 * t + 2, 3 + 2 + dy);
}

// A context that can put the default material under a transparency test
// that skips it, as the other half of a two-pass drawing would.
class TestContext : public VyvRenderingContext
{
public:
    using VyvRenderingContext::VyvRenderingContext;
    bool skipDefaultMaterial = false;

    void SetupDefaultMaterial() override
    {
        EnableTransparencyTest(skipDefaultMaterial);
        SetTransparencyTestMode(true);
        VyvRenderingContext::SetupDefaultMaterial();
    }
};

class ModelDrawerFrame : public VyTest::BitmapFrameOf<TestContext>
{
protected:
    void SetUp() override
    {
        VyTest::BitmapFrameOf<TestContext>::SetUp();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        context.DisableLighting();
        context.SetColor(ON_Color(255, 255, 255, 255));
        // The context's own copy of the model-view matrix, which instance
        // transforms multiply.
        context.SetModelViewMatrix(ON_Xform::IdentityTransformation);
        instance->SetChildBody(body);
        model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
    }

    void TearDown() override
    {
        drawer->Terminate(&context);
        VyTest::BitmapFrameOf<TestContext>::TearDown();
    }

    boost::intrusive_ptr<VymMesh> AddMesh(int triangles)
    {
        auto mesh = model->Create<VymMesh>();
        mesh->SetPrimitive(Triangles(triangles));
        body->AddShape(mesh);
        return mesh;
    }

    // One triangle (AddMesh(1)) whose normal is `normal`.
    void AddMeshWithNormal(const ON_3dVector& normal)
    {
        auto mesh = AddMesh(1);
        boost::intrusive_ptr<VyaMesh> primitive = Triangles(1);
        primitive->SetNormalArray(std::make_shared<VyaMeshPrimitive::NormalArray>(1, normal));
        primitive->SetNormalIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(std::vector<size_t>{0}));
        mesh->SetPrimitive(primitive);
    }

    void Draw()
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        context.SetColor(ON_Color(255, 255, 255, 255));
        drawer->Draw(model, &context, nullptr);
        glFinish();
    }

    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    boost::intrusive_ptr<VymBody> body = model->Create<VymBody>();
    boost::intrusive_ptr<VymInstance> instance = model->Create<VymInstance>();
    std::shared_ptr<TestDrawer> drawer = std::make_shared<TestDrawer>();
};

TEST_F(ModelDrawerFrame, DrawsVisibleMeshesUnderEachInstanceTransform)
{
    AddMesh(1);
    Draw();
    EXPECT_EQ(InTriangle(0), kWhite);
    EXPECT_EQ(InTriangle(2), kBlack);
    EXPECT_EQ(drawer->GetRC(), nullptr) << "the context is only held during the pass";

    // The same body once more, 28 pixels to the right.
    auto second = model->Create<VymInstance>();
    ON_Xform shift;
    shift.Translation(28, 0, 0);
    second->SetTransform(shift);
    second->SetChildBody(body);
    model->GetRootInstance()->GetChildAssembly()->AddChildInstance(second, false);
    Draw();
    EXPECT_EQ(InTriangle(0), kWhite);
    EXPECT_EQ(InTriangle(2), kWhite) << "a body used by two instances is drawn once per instance";
    EXPECT_EQ(InTriangle(1), kBlack);
    GLfloat modelView[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    EXPECT_EQ(modelView[12], 0.0f) << "the instance's transform is undone after the walk";
    EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));

    second->SetVisible(false);
    Draw();
    EXPECT_EQ(InTriangle(2), kBlack) << "an invisible instance hides its subtree";
}

TEST_F(ModelDrawerFrame, InvisibleShapesAreDrawnOnlyAsSelectedElements)
{
    auto mesh = AddMesh(1);
    mesh->SetVisible(false);
    Draw();
    EXPECT_EQ(InTriangle(0), kBlack);

    const VyvSelectionInfo selected({}, mesh);
    drawer->DrawSelectedElement(selected, ON_Color(255, 0, 0, 255), &context, false, false);
    glFinish();
    EXPECT_EQ(InTriangle(0), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(drawer->GetRC(), nullptr);

    glClear(GL_COLOR_BUFFER_BIT);
    drawer->DrawSelectedElement(selected, ON_Color(0, 255, 0, 255), &context, false, false);
    glFinish();
    EXPECT_EQ(InTriangle(0), (std::array<int, 4>{0, 255, 0, 255})) << "each call takes a new draw id";

    instance->SetVisible(false);
    glClear(GL_COLOR_BUFFER_BIT);
    drawer->DrawSelectedElement(selected, ON_Color(0, 255, 0, 255), &context, true, false);
    glFinish();
    EXPECT_EQ(InTriangle(0), (std::array<int, 4>{0, 255, 0, 255})) << "the path is not walked through visibility";
}

// A mesh shape that has no primitive (yet) draws nothing, also as a selected
// element, and the meshes beside it are drawn as usual.
TEST_F(ModelDrawerFrame, AMeshShapeWithoutPrimitiveDrawsNothing)
{
    auto empty = model->Create<VymMesh>();
    body->AddShape(empty);
    AddMesh(1);
    Draw();
    EXPECT_EQ(InTriangle(0), kWhite);
    glClear(GL_COLOR_BUFFER_BIT);
    drawer->DrawSelectedElement(VyvSelectionInfo({}, empty), ON_Color(255, 0, 0, 255), &context, false, false);
    glFinish();
    EXPECT_EQ(InTriangle(0), kBlack);
}

TEST_F(ModelDrawerFrame, SelectedElementsAreDrawnUnderTheirInstancePath)
{
    auto mesh = AddMesh(1);
    ON_Xform shift;
    shift.Translation(28, 0, 0);
    instance->SetTransform(shift);
    const VyvSelectionInfo selected({instance}, mesh);
    drawer->DrawSelectedElement(selected, ON_Color(0, 0, 255, 255), &context, false, true);
    glFinish();
    EXPECT_EQ(InTriangle(2), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(InTriangle(0), kBlack);
    GLint depthFunc = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    EXPECT_EQ(depthFunc, GL_LESS);
}

TEST_F(ModelDrawerFrame, DisplayObjectsRunByOrderThenTextureSlot)
{
    std::vector<std::string> calls;
    const auto object = [&](double order, std::optional<boost::intrusive_ptr<VymTexture>> texture, std::string name) {
        VyvModelDrawer::DisplayObject o;
        o.m_dOrder = order;
        o.m_Texture = texture;
        o.m_ModelViewMatrix = context.GetModelViewMatrix();
        o.m_pDrawer = drawer.get();
        o.m_Function = [&calls, name](VyvModelDrawer*, const VymShape*) { calls.push_back(name); };
        return o;
    };
    drawer->preDraw = [&](TestDrawer& d) {
        d.PushDisplayObject(object(1.0, std::nullopt, "first"));
        d.PushDisplayObject(object(0.0, boost::intrusive_ptr<VymTexture>(), "second"));
        d.PushDisplayObject(object(0.0, std::nullopt, "third"));
        d.PushDisplayObject(object(0.0, std::nullopt, "fourth"));
    };
    Draw();
    EXPECT_EQ(calls, (std::vector<std::string>{"third", "fourth", "second", "first"}));

    calls.clear();
    drawer->preDraw = nullptr;
    Draw();
    EXPECT_TRUE(calls.empty()) << "the queue is emptied by every pass";
}

TEST_F(ModelDrawerFrame, APassThatThrowsStillCleansUp)
{
    drawer->EnabledBackfaceCulling(true);
    std::vector<std::string> calls;
    drawer->preDraw = [&](TestDrawer& d) {
        VyvModelDrawer::DisplayObject o;
        o.m_Function = [&calls](VyvModelDrawer*, const VymShape*) { calls.push_back("late"); };
        d.PushDisplayObject(o);
        throw std::runtime_error("hook failed");
    };
    EXPECT_THROW(Draw(), std::runtime_error);
    EXPECT_EQ(drawer->GetRC(), nullptr);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    drawer->preDraw = nullptr;
    Draw();
    EXPECT_TRUE(calls.empty()) << "objects of a failed pass are dropped";

    drawer->preDraw = [](TestDrawer& d) { d.PushDisplayObject(VyvModelDrawer::DisplayObject()); };
    try
    {
        Draw();
        ADD_FAILURE() << "an empty function was called";
    }
    catch (const boost::bad_function_call& e)
    {
        EXPECT_STREQ(e.what(), "call to empty boost::function");
    }
}

// Terminate takes the drawer off every model it drew; a model destroyed
// first has let it go already and is not reached again.
TEST_F(ModelDrawerFrame, TerminateLeavesEveryModelDrawn)
{
    AddMesh(1);
    Draw();
    auto other = VymModel::CreateModel();
    drawer->Draw(other, &context, nullptr);
    {
        auto gone = VymModel::CreateModel();
        drawer->Draw(gone, &context, nullptr);
    }
    model->Create<VymMesh>();
    other->Create<VymMesh>();
    EXPECT_EQ(drawer->created, 2);
    drawer->Draw(model, &context, nullptr);
    model->Create<VymMesh>();
    EXPECT_EQ(drawer->created, 3) << "a model drawn twice tells the drawer once";

    drawer->Terminate(&context);
    model->Create<VymMesh>();
    other->Create<VymMesh>();
    EXPECT_EQ(drawer->created, 3);
    EXPECT_EQ(drawer.use_count(), 1) << "both models let the drawer go";
}

TEST_F(ModelDrawerFrame, DeletedShapesLoseTheirCacheAtTheNextPass)
{
    auto mesh = AddMesh(1);
    Draw();
    ASSERT_EQ(drawer->m_DisplayCaches.size(), 1u);
    body->EraseShape(mesh);
    const VymShape* address = mesh.get();
    mesh.reset();
    EXPECT_EQ(drawer->m_DisplayCaches.count(address), 1u);
    Draw();
    EXPECT_EQ(drawer->m_DisplayCaches.count(address), 0u);
}

class HalfScreening : public VyvModelDrawer::ScreeningOperator
{
public:
    unsigned GetScreeningCount(int, bool, unsigned total) const override { return total / 2; }
};

TEST_F(ModelDrawerFrame, ScreeningDrawsEveryOtherTriangleOnceBuffersExist)
{
    AddMesh(4);
    drawer->SetScreeningOperator(std::make_shared<HalfScreening>());
    drawer->SetScreening(true);
    Draw();
    EXPECT_EQ(InTriangle(1), kWhite) << "a mesh never drawn before is drawn whole once";
    Draw();
    EXPECT_EQ(InTriangle(0), kWhite);
    EXPECT_EQ(InTriangle(1), kBlack);
    EXPECT_EQ(InTriangle(2), kWhite);
    EXPECT_EQ(InTriangle(3), kBlack);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE)) << "culling is only on while the screened mesh is drawn";

    drawer->SetScreening(false);
    Draw();
    EXPECT_EQ(InTriangle(1), kWhite);
}

// Settings saved (CloneStatus) and given back later (SetStatus) keep the
// change counters where they are: the saved ones were lower, so the next new
// operator brought the counter back to the stamp of the lists screened by the
// operator before, and those lists were drawn instead of the new operator's.
TEST_F(ModelDrawerFrame, RestoredSettingsKeepTheChangeCountersAheadOfWhatWasDrawn)
{
    AddMesh(4);
    struct Keep : VyvModelDrawer::ScreeningOperator
    {
        unsigned divisor;
        explicit Keep(unsigned d) : divisor(d) {}
        unsigned GetScreeningCount(int, bool, unsigned total) const override { return total / divisor; }
    };
    const auto saved = drawer->CloneStatus();
    drawer->SetScreeningOperator(std::make_shared<Keep>(2));
    drawer->SetScreening(true);
    Draw();
    Draw();
    ASSERT_EQ(InTriangle(2), kWhite);
    ASSERT_EQ(InTriangle(1), kBlack);
    const auto before = drawer->CloneStatus();

    EXPECT_TRUE(drawer->SetStatus(saved));
    EXPECT_FALSE(drawer->IsScreening()) << "the settings are the saved ones";
    for (auto counter : {&VyvModelDrawerStatus::m_nVolumeColorChangedCount,
                         &VyvModelDrawerStatus::m_nSegmentColorChangedCount,
                         &VyvModelDrawerStatus::m_nScreeningChangedCount})
        EXPECT_GE((*drawer->GetStatus()).*counter, (*before).*counter);
    Draw();
    EXPECT_EQ(InTriangle(1), kWhite);

    drawer->SetScreening(true);
    drawer->SetScreeningOperator(std::make_shared<Keep>(4)); // the first of four triangles
    Draw();
    EXPECT_EQ(InTriangle(0), kWhite);
    for (int t = 1; t < 4; ++t)
        EXPECT_EQ(InTriangle(t), kBlack) << t;
}

TEST_F(ModelDrawerFrame, FacetEdgesAreWhiteAndNotDrawnWhileScreening)
{
    auto mesh = AddMesh(1);
    mesh->SetColor(ON_Color(0, 0, 255, 255));
    drawer->SetDrawMeshByShapeColor(true);
    drawer->SetShowFacetEdges(true);
    Draw();
    // The left edge (on x = 3, so in column 2 or 3) is white, the inside blue.
    EXPECT_TRUE(ReadPixelRGBA(3, 8) == kWhite || ReadPixelRGBA(2, 8) == kWhite);
    EXPECT_EQ(InTriangle(0), (std::array<int, 4>{0, 0, 255, 255}));

    drawer->SetScreeningOperator(std::make_shared<HalfScreening>());
    drawer->SetScreening(true);
    Draw();
    EXPECT_EQ(ReadPixelRGBA(3, 8)[0], 0) << "no facet edges while screening";
    EXPECT_EQ(ReadPixelRGBA(2, 8)[0], 0) << "no facet edges while screening";
}

TEST_F(ModelDrawerFrame, NormalLinesSkippedOnceAreDrawnAtTheNextPass)
{
    // One normal along +y for the triangle: its upper corner (3, 13) gets a
    // green line of 10 pixels up to (3, 23), in column 2 or 3.
    AddMeshWithNormal(ON_3dVector(0, 1, 0));
    drawer->SetShowNormalVectors(true);
    const auto normalLine = [] {
        for (int x : {2, 3})
            if (ReadPixelRGBA(x, 18) == std::array<int, 4>{0, 255, 0, 255})
                return true;
        return false;
    };

    // A pass in which the mesh's material is skipped skips its normal lines
    // too.
    context.skipDefaultMaterial = true;
    Draw();
    ASSERT_TRUE(context.IsSkipDrawing());
    EXPECT_FALSE(normalLine());

    context.skipDefaultMaterial = false;
    Draw();
    EXPECT_TRUE(normalLine()) << "the skipped fill of the normal lines is made up";
}

// Normal lines are as long as the setting says whatever the length of the
// stored normals (files keep theirs: an OBJ or point file may hold normals
// three units long).
TEST_F(ModelDrawerFrame, NormalLinesHaveTheSetLengthWhateverTheNormalsLength)
{
    // The mesh's upper corner (3, 13) and the point (40.5, 13.5), normals
    // along +y three units long: lines of 10 pixels end near y = 23.
    AddMeshWithNormal(ON_3dVector(0, 3, 0));
    auto points = model->Create<VymPointSet>();
    points->GetModifiablePoints() = {ON_3fPoint(40.5f, 13.5f, 0.f)};
    points->GetModifiableNormals() = {ON_3fVector(0.f, 3.f, 0.f)};
    points->SetColor(ON_Color(255, 0, 255, 255));
    body->AddShape(points);
    drawer->SetShowNormalVectors(true);
    Draw();
    const auto lit = [](int x, int y) { return ReadPixelRGBA(x, y) != kBlack || ReadPixelRGBA(x - 1, y) != kBlack; };
    EXPECT_TRUE(lit(3, 20)) << "mesh normal line";
    EXPECT_FALSE(lit(3, 28)) << "mesh normal line past its 10 pixels";
    EXPECT_TRUE(lit(41, 20)) << "point normal line";
    EXPECT_FALSE(lit(41, 28)) << "point normal line past its 10 pixels";
}

// A normal index list that stops short of the triangles (a damaged file, an
// edit that added triangles without normals) gives the mesh no normals: the
// triangles are drawn without them, as the vertex buffers are filled, and
// no normal line is drawn. The lines were built from indexes read past the
// end of the list, and the view crashed.
TEST_F(ModelDrawerFrame, NormalIndexesShortOfTheTrianglesGiveNoNormalLines)
{
    constexpr std::size_t kTriangles = 100000;
    struct Case {
        std::string what;
        VyaMeshPrimitive::IndexArray indexes;
    };
    const std::vector<Case> cases = {
        {"one per triangle", std::vector<std::size_t>{0}},
        {"one per corner", std::vector<VyaMeshPrimitive::TriangleIndex>{{0, 0, 0}}},
    };
    drawer->SetShowNormalVectors(true);
    auto mesh = AddMesh(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first triangle, drawn over and over; its normal along +y
        // would give its upper corner (3, 13) a line up to (3, 23).
        boost::intrusive_ptr<VyaMesh> primitive = Triangles(1);
        primitive->SetVertexIndexArray(std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(
            kTriangles, primitive->GetVertexIndexArray()->front()));
        primitive->SetNormalArray(std::make_shared<VyaMeshPrimitive::NormalArray>(1, ON_3dVector(0, 1, 0)));
        primitive->SetNormalIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(c.indexes));
        mesh->SetPrimitive(primitive);
        Draw();
        EXPECT_EQ(ReadPixelRGBA(2, 18), kBlack);
        EXPECT_EQ(ReadPixelRGBA(3, 18), kBlack);
    }
}

TEST_F(ModelDrawerFrame, BlocksFilledBeforeAPickWriteNoPixels)
{
    boost::intrusive_ptr<VyaMesh> mesh = Triangles(1);
    VyvModelDrawer::NormalScreeningDisplayCache cache(*drawer);
    cache.MakeBlocks(1, 36);
    ASSERT_EQ(cache.m_BlockVbos.size(), 1u);
    glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
    cache.FillEmptyBlocks([&](std::size_t i) {
        context.DrawMesh(mesh.get(), boost::none, cache.m_BlockVbos[i], boost::none, cache.BlockRange(i, 1));
    });
    glFinish();
    EXPECT_TRUE(cache.m_BlockVbos[0].HoldsBuffer());
    EXPECT_EQ(InTriangle(0), kBlack);
    GLboolean color[4] = {};
    GLboolean depth = GL_FALSE;
    glGetBooleanv(GL_COLOR_WRITEMASK, color);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth);
    EXPECT_EQ((std::array<int, 4>{color[0], color[1], color[2], color[3]}), (std::array<int, 4>{1, 0, 1, 1}))
        << "the caller's masks are put back";
    EXPECT_EQ(depth, GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    int calls = 0;
    cache.FillEmptyBlocks([&](std::size_t) { ++calls; });
    EXPECT_EQ(calls, 0) << "filled blocks are left alone";
}

TEST_F(ModelDrawerFrame, PointSetsDrawInTheirColouringAndTransparentOnesNotAtAll)
{
    auto points = model->Create<VymPointSet>();
    points->GetModifiablePoints() = {ON_3fPoint(10.5f, 10.5f, 0.f), ON_3fPoint(30.5f, 10.5f, 0.f)};
    points->SetColor(ON_Color(0, 255, 0, 255));
    body->AddShape(points);
    drawer->SetPointSetSize(3.0);
    Draw();
    EXPECT_EQ(ReadPixelRGBA(10, 10), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(ReadPixelRGBA(31, 11), (std::array<int, 4>{0, 255, 0, 255})) << "3-pixel points";

    // Per-point colours win over the shape colour; a segment code of 141
    // keeps that colouring.
    points->GetModifiableColors() = {ON_Color(255, 0, 0, 255), ON_Color(0, 0, 255, 255)};
    points->GetModifiableSegments() = {7};
    auto table = drawer->GetSegmentColorTable();
    table[7] = VyvModelDrawer::EncodeSegmentColor(0xFFFFFF, 0, 0, 0);
    drawer->SetSegmentColorTable(table);
    Draw();
    EXPECT_EQ(ReadPixelRGBA(10, 10), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(ReadPixelRGBA(30, 10), (std::array<int, 4>{0, 0, 255, 255}));

    // A hidden segment makes the whole set transparent: nothing is drawn.
    table[7] = VyvModelDrawer::EncodeSegmentColor(0xFFFFFF, 2, 0, 0);
    drawer->SetSegmentColorTable(table);
    Draw();
    EXPECT_EQ(ReadPixelRGBA(10, 10), kBlack);
    EXPECT_EQ(ReadPixelRGBA(30, 10), kBlack);

    // One segment per point: each point shows its segment's colour.
    points->GetModifiableSegments() = {1, 2};
    table[1] = VyvModelDrawer::EncodeSegmentColor(0x00FFFF, 1, 0, 0); // yellow, point's own alpha
    table[2] = VyvModelDrawer::EncodeSegmentColor(0xFFFFFF, 2, 0, 0); // hidden
    drawer->SetSegmentColorTable(table);
    Draw();
    EXPECT_EQ(ReadPixelRGBA(10, 10), (std::array<int, 4>{255, 255, 0, 255}));
    EXPECT_EQ(ReadPixelRGBA(30, 10)[2], 0) << "a point of a hidden segment is transparent black";
}

// A point of a hidden segment is not drawn at all: not over the mesh
// behind it, and not in the highlight of its selected point set. It was
// drawn transparent black, which left a dot (black, or a hole in the shapes
// drawn after it) over the shapes behind it, and the highlight showed it in
// the selection colour.
TEST_F(ModelDrawerFrame, APointOfAHiddenSegmentIsNotDrawnInAnyPass)
{
    AddMesh(1);
    auto points = model->Create<VymPointSet>();
    // (5.5, 5.5) over the triangle and (30.5, 30.5) beside it, both hidden;
    // (40.5, 10.5) shown.
    points->GetModifiablePoints() = {ON_3fPoint(5.5f, 5.5f, 0.5f), ON_3fPoint(30.5f, 30.5f, 0.f),
                                     ON_3fPoint(40.5f, 10.5f, 0.f)};
    points->GetModifiableSegments() = {2, 2, 1};
    points->SetColor(ON_Color(0, 255, 0, 255));
    body->AddShape(points);
    auto table = drawer->GetSegmentColorTable();
    table[1] = VyvModelDrawer::EncodeSegmentColor(0, 0, 0, 0); // the point's own colour
    table[2] = VyvModelDrawer::EncodeSegmentColor(0, 2, 0, 0); // hidden
    drawer->SetSegmentColorTable(table);
    drawer->SetPointSetSize(3.0);
    Draw();
    EXPECT_EQ(ReadPixelRGBA(5, 5), kWhite) << "the mesh behind the hidden point";
    EXPECT_EQ(ReadPixelRGBA(40, 10), (std::array<int, 4>{0, 255, 0, 255}));

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawer->DrawSelectedElement(VyvSelectionInfo({}, points), ON_Color(255, 0, 0, 255), &context, false, false);
    glFinish();
    EXPECT_EQ(ReadPixelRGBA(30, 30), kBlack) << "the hidden point in the highlight";
    EXPECT_EQ(ReadPixelRGBA(40, 10), (std::array<int, 4>{255, 0, 0, 255}));
}

TEST_F(ModelDrawerFrame, PolylinesNeedTwoPointsAndLineSetsDrawEachSegment)
{
    auto single = model->Create<VymPolyline>();
    single->SetPoints({ON_3dPoint(5.5, 20.5, 0)});
    body->AddShape(single);
    auto polyline = model->Create<VymPolyline>();
    polyline->SetPoints({ON_3dPoint(2, 30.5, 0), ON_3dPoint(40, 30.5, 0)});
    polyline->SetColor(ON_Color(255, 0, 0, 255));
    body->AddShape(polyline);
    auto lines = model->Create<VymLineSet>();
    lines->SetLines({ON_Line(ON_3dPoint(2, 40.5, 0), ON_3dPoint(20, 40.5, 0)),
                     ON_Line(ON_3dPoint(30, 40.5, 0), ON_3dPoint(50, 40.5, 0))});
    lines->SetColor(ON_Color(0, 255, 0, 255));
    body->AddShape(lines);
    Draw();
    EXPECT_EQ(ReadPixelRGBA(5, 20), kBlack);
    EXPECT_EQ(ReadPixelRGBA(20, 30), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(ReadPixelRGBA(10, 40), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(ReadPixelRGBA(25, 40), kBlack);
    EXPECT_EQ(ReadPixelRGBA(40, 40), (std::array<int, 4>{0, 255, 0, 255}));
}

// A wide polyline or line set keeps its width to itself: the facet edges
// of a mesh (drawn after the walk, from the queue) stay one pixel wide.
TEST_F(ModelDrawerFrame, AWideLineDoesNotWidenTheLinesDrawnAfterIt)
{
    auto mesh = AddMesh(1);
    mesh->SetColor(ON_Color(0, 0, 255, 255));
    drawer->SetDrawMeshByShapeColor(true);
    drawer->SetShowFacetEdges(true);
    // White pixels in row 8 round the triangle's left edge (x = 3).
    const auto edgeWidth = [] {
        int white = 0;
        for (int x = 0; x < 8; ++x)
            white += ReadPixelRGBA(x, 8) == kWhite ? 1 : 0;
        return white;
    };
    Draw();
    const int alone = edgeWidth();
    ASSERT_GE(alone, 1);
    ASSERT_LE(alone, 2);

    // The wide shape runs along y = 40.5, above the mesh.
    const ON_3dPoint a(2, 40.5, 0), b(40, 40.5, 0);
    const std::vector<std::pair<std::string, std::function<boost::intrusive_ptr<VymShape>()>>> wide = {
        {"polyline",
         [&] {
             auto polyline = model->Create<VymPolyline>();
             polyline->SetPoints({a, b});
             polyline->SetLineWidth(5.0f);
             return boost::intrusive_ptr<VymShape>(polyline);
         }},
        {"line set",
         [&] {
             auto lines = model->Create<VymLineSet>();
             lines->SetLines({ON_Line(a, b)});
             lines->SetLineWidth(5.0f);
             return boost::intrusive_ptr<VymShape>(lines);
         }},
    };
    for (const auto& [what, make] : wide) {
        const boost::intrusive_ptr<VymShape> shape = make();
        shape->SetColor(ON_Color(255, 0, 0, 255));
        body->AddShape(shape);
        Draw();
        EXPECT_EQ(edgeWidth(), alone) << "after a " << what << " 5 pixels wide";
        EXPECT_EQ(ReadPixelRGBA(20, 42), (std::array<int, 4>{255, 0, 0, 255})) << "the " << what << " itself is wide";
        body->EraseShape(shape);
    }
}

} // namespace

namespace {

TEST_F(ModelDrawerFrame, VerticesAreSevenPixelPointsInTheirColour)
{
    auto vertex = model->Create<VymVertex>();
    vertex->SetPoint(ON_3dPoint(20.5, 20.5, 0));
    vertex->SetColor(ON_Color(255, 0, 255, 255));
    body->AddShape(vertex);
    Draw();
    EXPECT_EQ(ReadPixelRGBA(20, 20), (std::array<int, 4>{255, 0, 255, 255}));
    EXPECT_EQ(ReadPixelRGBA(23, 23), (std::array<int, 4>{255, 0, 255, 255})) << "7 pixels wide";
    EXPECT_EQ(ReadPixelRGBA(25, 20), kBlack);
}

} // namespace

// A line width GL refuses (0 or negative, read from a document as it was
// stored) draws the line one pixel wide: GL's error ended the whole
// picture, so the view showed nothing of the model.
TEST_F(ModelDrawerFrame, ALineWidthGLRefusesDrawsOnePixelLines)
{
    AddMesh(1);
    const ON_3dPoint a(2, 40.5, 0), b(40, 40.5, 0);
    const std::vector<std::pair<std::string, std::function<boost::intrusive_ptr<VymShape>(float)>>> kinds = {
        {"polyline",
         [&](float width) {
             auto polyline = model->Create<VymPolyline>();
             polyline->SetPoints({a, b});
             polyline->SetLineWidth(width);
             return boost::intrusive_ptr<VymShape>(polyline);
         }},
        {"line set",
         [&](float width) {
             auto lines = model->Create<VymLineSet>();
             lines->SetLines({ON_Line(a, b)});
             lines->SetLineWidth(width);
             return boost::intrusive_ptr<VymShape>(lines);
         }},
    };
    for (const auto& [what, make] : kinds)
        for (float width : {0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
            SCOPED_TRACE(testing::Message() << what << " " << width << " wide");
            const boost::intrusive_ptr<VymShape> shape = make(width);
            shape->SetColor(ON_Color(255, 0, 0, 255));
            body->AddShape(shape);
            ASSERT_NO_THROW(Draw());
            EXPECT_EQ(ReadPixelRGBA(20, 40), (std::array<int, 4>{255, 0, 0, 255}));
            EXPECT_EQ(ReadPixelRGBA(20, 42), kBlack);
            EXPECT_NE(InTriangle(0), kBlack) << "the mesh beside it";
            body->EraseShape(shape);
        }
}

// A point size GL refuses (the size shrunk to nothing by the mouse wheel, a
// size that is no number) draws points one pixel wide, and selected ones
// three; GL's error ended the whole picture, so the view showed nothing.
TEST_F(ModelDrawerFrame, APointSizeGLRefusesDrawsOnePixelPoints)
{
    AddMesh(1);
    auto points = model->Create<VymPointSet>();
    points->GetModifiablePoints() = {ON_3fPoint(30.5f, 30.5f, 0.f)};
    points->SetColor(ON_Color(0, 255, 0, 255));
    body->AddShape(points);
    constexpr std::array<int, 4> kGreen{0, 255, 0, 255};
    for (double size : {0.0, -3.0, 1e-60, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(testing::Message() << "point size " << size);
        drawer->SetPointSetSize(size);
        ASSERT_NO_THROW(Draw());
        EXPECT_EQ(ReadPixelRGBA(30, 30), kGreen);
        EXPECT_EQ(ReadPixelRGBA(31, 30), kBlack);
        EXPECT_NE(InTriangle(0), kBlack) << "the mesh beside it";

        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ASSERT_NO_THROW(drawer->DrawSelectedElement(VyvSelectionInfo({}, points), ON_Color(255, 0, 0, 255),
                                                    &context, false, false));
        glFinish();
        EXPECT_EQ(ReadPixelRGBA(31, 31), (std::array<int, 4>{255, 0, 0, 255})) << "selected: 3 pixels";
        EXPECT_EQ(ReadPixelRGBA(33, 30), kBlack) << "selected: 3 pixels";
    }
}

// ---- Selection portions --------------------------------------------------------

namespace {

const std::array<int, 4> kRed{255, 0, 0, 255};

template <class Portion, class Elements>
std::shared_ptr<Portion> PortionOf(Elements elements)
{
    auto portion = std::make_shared<Portion>();
    portion->m_elements = std::move(elements);
    return portion;
}

} // namespace

TEST_F(ModelDrawerFrame, SelectedMeshPortionsDrawOnlyTheirTrianglesEdgesOrVertices)
{
    auto mesh = AddMesh(4);
    const auto draw = [&](std::shared_ptr<VyvSelectionPortion> portion) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        VyvSelectionInfo selected({}, mesh);
        selected.m_portion = std::move(portion);
        drawer->DrawSelectedElement(selected, ON_Color(255, 0, 0, 255), &context, false, false);
        glFinish();
    };
    draw(PortionOf<VyvMeshSelectionTrianglePortion>(std::vector<unsigned>{1, 3}));
    EXPECT_EQ(InTriangle(0), kBlack);
    EXPECT_EQ(InTriangle(1), kRed);
    EXPECT_EQ(InTriangle(2), kBlack);
    EXPECT_EQ(InTriangle(3), kRed);

    // The lower side of triangle 0 (vertices 0 and 1, y = 3), not its inside.
    draw(PortionOf<VyvMeshSelectionEdgePortion>(std::vector<PairSorted<unsigned>>{{1, 0}}));
    // A line along a pixel border lights the row on either side.
    EXPECT_TRUE(ReadPixelRGBA(8, 3) == kRed || ReadPixelRGBA(8, 2) == kRed);
    EXPECT_EQ(InTriangle(0), kBlack);
    EXPECT_EQ(ReadPixelRGBA(22, 3), kBlack) << "triangle 1's lower side is not in the portion";
    EXPECT_EQ(ReadPixelRGBA(22, 2), kBlack);

    // Vertex 8 (triangle 2's upper corner at (31, 13)) as a 5-pixel point.
    draw(PortionOf<VyvMeshSelectionVertexPortion>(std::vector<unsigned>{8}));
    EXPECT_EQ(ReadPixelRGBA(32, 12), kRed);
    EXPECT_EQ(ReadPixelRGBA(3, 13), kBlack);
    EXPECT_EQ(InTriangle(2), kBlack);
    GLfloat pointSize = 0;
    glGetFloatv(GL_POINT_SIZE, &pointSize);
    EXPECT_EQ(pointSize, 1.0f);

    // An empty portion draws nothing; a portion of another kind the whole mesh.
    draw(PortionOf<VyvMeshSelectionVertexPortion>(std::vector<unsigned>{}));
    EXPECT_EQ(ReadPixelRGBA(32, 12), kBlack);
    draw(PortionOf<VyvPointSetSelectionPortion>(std::vector<unsigned>{0}));
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(InTriangle(t), kRed) << t;
}

TEST_F(ModelDrawerFrame, LargePortionsDrawFromTheirBuffersTheSameAsFromTheirLists)
{
    // 400 triangles (those past the fourth lie outside the picture); every
    // one but triangle 1 is selected: above the 341 kept in lists.
    auto mesh = AddMesh(400);
    std::vector<unsigned> ids;
    for (unsigned t = 0; t < 400; ++t)
        if (t != 1)
            ids.push_back(t);
    auto portion = PortionOf<VyvMeshSelectionTrianglePortion>(ids);
    VyvSelectionInfo selected({}, mesh);
    selected.m_portion = portion;
    for (int pass = 0; pass < 2; ++pass)
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawer->DrawSelectedElement(selected, ON_Color(255, 0, 0, 255), &context, false, false);
        glFinish();
        EXPECT_EQ(InTriangle(0), kRed) << pass;
        EXPECT_EQ(InTriangle(1), kBlack) << pass;
        EXPECT_EQ(InTriangle(2), kRed) << pass;
        ASSERT_EQ(portion->m_vboAllBatches.size(), 1u);
        EXPECT_TRUE(portion->m_vboAllBatches[0].HoldsBuffer()) << pass;
    }
    // A small portion stays a list.
    auto small = PortionOf<VyvMeshSelectionTrianglePortion>(std::vector<unsigned>{2});
    selected.m_portion = small;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawer->DrawSelectedElement(selected, ON_Color(255, 0, 0, 255), &context, false, false);
    glFinish();
    EXPECT_EQ(InTriangle(2), kRed);
    EXPECT_EQ(InTriangle(0), kBlack);
    EXPECT_TRUE(small->m_vboAllBatches.empty());
}

TEST_F(ModelDrawerFrame, ScreenedPortionsDrawEveryKthElementUntilTheOperatorChanges)
{
    auto mesh = AddMesh(4);
    auto points = model->Create<VymPointSet>();
    points->GetModifiablePoints() = {ON_3fPoint(40.5f, 30.5f, 0.f), ON_3fPoint(44.5f, 30.5f, 0.f),
                                     ON_3fPoint(48.5f, 30.5f, 0.f), ON_3fPoint(52.5f, 30.5f, 0.f)};
    body->AddShape(points);
    auto triangles = PortionOf<VyvMeshSelectionTrianglePortion>(std::vector<unsigned>{0, 1, 2, 3});
    auto chosen = PortionOf<VyvPointSetSelectionPortion>(std::vector<unsigned>{0, 1, 2, 3});
    const auto draw = [&] {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        VyvSelectionInfo selected({}, mesh);
        selected.m_portion = triangles;
        drawer->DrawSelectedElement(selected, ON_Color(255, 0, 0, 255), &context, false, false);
        VyvSelectionInfo selectedPoints({}, points);
        selectedPoints.m_portion = chosen;
        drawer->DrawSelectedElement(selectedPoints, ON_Color(255, 0, 0, 255), &context, false, false);
        glFinish();
    };
    struct Operator : VyvModelDrawer::ScreeningOperator
    {
        unsigned divisor = 2;
        unsigned GetScreeningCount(int, bool forSelection, unsigned total) const override
        {
            EXPECT_TRUE(forSelection);
            return total / divisor;
        }
    };
    auto half = std::make_shared<Operator>();
    drawer->SetScreeningOperator(half);
    drawer->SetScreening(true);
    draw();
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(InTriangle(t), t % 2 == 0 ? kRed : kBlack) << t;
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(ReadPixelRGBA(40 + 4 * p, 30), p % 2 == 0 ? kRed : kBlack) << p;
    EXPECT_FALSE(triangles->m_vboScreenedBatches.empty()) << "screened elements are kept in buffers";
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));

    // The kept buffers are drawn until a new operator is set, even one that
    // screens nothing.
    half->divisor = 1;
    draw();
    EXPECT_EQ(InTriangle(1), kBlack);
    drawer->SetScreeningOperator(half);
    draw();
    EXPECT_EQ(InTriangle(1), kRed);
    EXPECT_EQ(ReadPixelRGBA(44, 30), kRed);

    // Screening off: the whole portion.
    half->divisor = 2;
    drawer->SetScreeningOperator(half);
    drawer->SetScreening(false);
    draw();
    EXPECT_EQ(InTriangle(3), kRed);
    EXPECT_EQ(ReadPixelRGBA(52, 30), kRed);
}

// An operator that answers as many elements as there are, or more, screens
// nothing: the shape and a selection of all its elements are drawn whole and
// no screened list or buffer is made. More than all was taken as a
// screening with repeated elements, kept in lists and buffers as long as the
// answer: an answer of 2^32 - 1 (an int's -1) for four triangles made four
// billion entries, 1e8 took 99 s and 5 GB.
TEST_F(ModelDrawerFrame, AnAnswerOfAllOrMoreScreensNothing)
{
    auto mesh = AddMesh(4);
    auto triangles = PortionOf<VyvMeshSelectionTrianglePortion>(std::vector<unsigned>{0, 1, 2, 3});
    struct Answer : VyvModelDrawer::ScreeningOperator
    {
        unsigned extra;
        explicit Answer(unsigned e) : extra(e) {}
        unsigned GetScreeningCount(int, bool, unsigned total) const override { return total + extra; }
    };
    drawer->SetScreening(true);
    for (unsigned extra : {0u, 1u, 4000u})
    {
        drawer->SetScreeningOperator(std::make_shared<Answer>(extra));
        Draw();
        Draw();
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(InTriangle(t), kWhite) << "answer total + " << extra << ", triangle " << t;
        ASSERT_EQ(drawer->m_DisplayCaches.size(), 1u);
        const auto* cache =
            dynamic_cast<VyvModelDrawer::NormalScreeningDisplayCache*>(drawer->m_DisplayCaches.begin()->second.get());
        ASSERT_TRUE(cache);
        EXPECT_TRUE(cache->m_ScreenedIndexes.empty()) << "answer total + " << extra;
        EXPECT_TRUE(cache->m_ScreenedIndexVbos.empty()) << "answer total + " << extra;

        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        VyvSelectionInfo selected({}, mesh);
        selected.m_portion = triangles;
        drawer->DrawSelectedElement(selected, ON_Color(255, 0, 0, 255), &context, false, false);
        glFinish();
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(InTriangle(t), kRed) << "selected, answer total + " << extra << ", triangle " << t;
        EXPECT_TRUE(triangles->m_vboScreenedBatches.empty()) << "answer total + " << extra;
    }
}

TEST_F(ModelDrawerFrame, APortionNamingElementsAnEditRemovedDrawsThoseThatRemain)
{
    // A selection kept while an edit shrank the mesh or the point set names
    // elements that are gone: the rest is still drawn, every paint.
    auto mesh = AddMesh(4);
    auto points = model->Create<VymPointSet>();
    points->GetModifiablePoints() = {ON_3fPoint(40.5f, 30.5f, 0.f), ON_3fPoint(44.5f, 30.5f, 0.f)};
    body->AddShape(points);
    struct Case {
        const char* what;
        boost::intrusive_ptr<VymShape> shape;
        std::shared_ptr<VyvSelectionPortion> portion;
        int x, y; // a pixel of an element that remains
    };
    const Case cases[] = {
        {"triangles", mesh, PortionOf<VyvMeshSelectionTrianglePortion>(std::vector<unsigned>{1, 9, 400}), -1, -1},
        {"vertices", mesh, PortionOf<VyvMeshSelectionVertexPortion>(std::vector<unsigned>{8, 12, 70}), 32, 12},
        {"edges", mesh, PortionOf<VyvMeshSelectionEdgePortion>(std::vector<PairSorted<unsigned>>{{0, 1}, {0, 70}}), 8,
         3},
        {"points", points, PortionOf<VyvPointSetSelectionPortion>(std::vector<unsigned>{1, 2, 50}), 44, 30},
    };
    for (const Case& c : cases) {
        for (int paint = 0; paint < 2; ++paint) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            VyvSelectionInfo selected({}, c.shape);
            selected.m_portion = c.portion;
            EXPECT_NO_THROW(drawer->DrawSelectedElement(selected, ON_Color(255, 0, 0, 255), &context, false, false))
                << c.what;
            glFinish();
            EXPECT_EQ(drawer->GetRC(), nullptr) << "the closing steps ran";
            if (c.x < 0) {
                EXPECT_EQ(InTriangle(1), kRed) << c.what;
                EXPECT_EQ(InTriangle(0), kBlack) << c.what;
            } else {
                // A line along a pixel border lights the row on either side.
                EXPECT_TRUE(ReadPixelRGBA(c.x, c.y) == kRed || ReadPixelRGBA(c.x, c.y - 1) == kRed) << c.what;
            }
        }
    }
}

TEST_F(ModelDrawerFrame, AnAnnotationAnchoredFarOutsideTheWindowLeavesTheWindowAlone)
{
    // The label's box is grown by a margin around the anchor's pixel; an
    // anchor the projection puts billions of pixels away must not wrap
    // round into a box over the whole window.
    ON_Xform pixels(1.0);
    pixels[0][0] = 2.0 / kWidth;
    pixels[0][3] = -1.0;
    pixels[1][1] = 2.0 / kHeight;
    pixels[1][3] = -1.0;
    context.SetupMatrix(ON_Xform(1.0), pixels, CRect(0, 0, kWidth, kHeight), nullptr);
    auto note = model->Create<VymAnnotation>();
    note->SetText(L"WW");
    body->AddShape(note);
    struct Case {
        const char* where;
        ON_3dPoint anchor;
        bool seen;
    };
    const Case cases[] = {{"inside", {20, 24, 0}, true},     {"far left", {-1e15, 24, 0}, false},
                          {"far right", {1e15, 24, 0}, false}, {"far below", {20, -1e15, 0}, false},
                          {"far above", {20, 1e15, 0}, false}};
    for (const Case& c : cases) {
        note->SetTextPosition(c.anchor);
        glClearColor(1, 1, 1, 1);
        Draw();
        std::vector<unsigned char> rgba(4 * kWidth * kHeight);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        const auto marked = std::count_if(rgba.begin(), rgba.end(), [](unsigned char v) { return v != 255; });
        if (c.seen)
            EXPECT_GT(marked, 0) << c.where;
        else
            EXPECT_EQ(marked, 0) << c.where;
    }
    glClearColor(0, 0, 0, 1);
}

TEST(ModelDrawerSelection, PickedIdsBecomePortionsByTheFilter)
{
    auto model = VymModel::CreateModel();
    auto mesh = model->Create<VymMesh>();
    mesh->SetPrimitive(Triangles(3)); // triangle t has vertices 3t, 3t+1, 3t+2
    auto points = model->Create<VymPointSet>();
    points->GetModifiablePoints().resize(10);
    VyvModelDrawer drawer;

    VycPickFilter vertexAndFace;
    vertexAndFace.m_bFacetVertex = true;
    vertexAndFace.m_bFacetFace = true;
    auto vertices = std::dynamic_pointer_cast<VyvMeshSelectionVertexPortion>(
        drawer.OnCreateShapeSelectionPortion(mesh, {8, 2, 4, 2}, &vertexAndFace));
    ASSERT_TRUE(vertices) << "the vertex switch wins";
    EXPECT_EQ(vertices->m_elements, (std::vector<unsigned>{2, 4, 8}));

    VycPickFilter edge;
    edge.m_bFacetEdge = true;
    auto edges = std::dynamic_pointer_cast<VyvMeshSelectionEdgePortion>(
        drawer.OnCreateShapeSelectionPortion(mesh, {5, 3, 2}, &edge));
    ASSERT_TRUE(edges);
    // Edge 3t+k runs from corner k to corner k+1 (mod 3).
    EXPECT_EQ(edges->m_elements, (std::vector<PairSorted<unsigned>>{{0, 2}, {3, 4}, {3, 5}}));
    EXPECT_THROW(drawer.OnCreateShapeSelectionPortion(mesh, {9}, &edge), std::out_of_range);

    VycPickFilter face;
    face.m_bFacetFace = true;
    auto faces = std::dynamic_pointer_cast<VyvMeshSelectionTrianglePortion>(
        drawer.OnCreateShapeSelectionPortion(mesh, {2, 0, 2}, &face));
    ASSERT_TRUE(faces);
    EXPECT_EQ(faces->m_elements, (std::vector<unsigned>{0, 2}));
    const VycPickFilter noFacets;
    EXPECT_EQ(drawer.OnCreateShapeSelectionPortion(mesh, {0}, &noFacets), nullptr) << "the whole mesh";

    VycPickFilter point;
    point.m_bPoint = true;
    auto chosen = std::dynamic_pointer_cast<VyvPointSetSelectionPortion>(
        drawer.OnCreateShapeSelectionPortion(points, {7, 1, 7}, &point));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->m_elements, (std::vector<unsigned>{1, 7}));
    EXPECT_EQ(drawer.OnCreateShapeSelectionPortion(points, {7}, &face), nullptr) << "points need the point switch";
    EXPECT_EQ(drawer.OnCreateShapeSelectionPortion(model->Create<VymPolyline>(), {0}, &point), nullptr);
}

TEST(ModelDrawerSelection, LabelsShowThePortionsFirstElementOrTheShapeOrBody)
{
    auto model = VymModel::CreateModel();
    auto body = model->Create<VymBody>();
    auto mesh = model->Create<VymMesh>();
    body->AddShape(mesh);
    auto loose = model->Create<VymMesh>();
    VyvModelDrawer drawer;
    struct Case
    {
        std::shared_ptr<VyvSelectionPortion> portion;
        std::wstring label; // empty: the shape's own label
    };
    const Case cases[] = {
        {PortionOf<VyvMeshSelectionTrianglePortion>(std::vector<unsigned>{5, 9}), L"FacetFace: 5"},
        {PortionOf<VyvMeshSelectionEdgePortion>(std::vector<PairSorted<unsigned>>{{3, 7}, {4, 5}}),
         L"FacetEdge: 3-7"},
        {PortionOf<VyvMeshSelectionVertexPortion>(std::vector<unsigned>{4}), L"FacetVertex: 4"},
        {PortionOf<VyvPointSetSelectionPortion>(std::vector<unsigned>{12, 40}), L"Point: 12"},
        {PortionOf<VyvMeshSelectionTrianglePortion>(std::vector<unsigned>{}), L""},
        {nullptr, L""},
    };
    for (const Case& c : cases)
    {
        VyvSelectionInfo element({}, mesh);
        element.m_portion = c.portion;
        EXPECT_EQ(drawer.CreateHighligtedElementText(element, false), c.label.empty() ? mesh->GetLabelName() : c.label);
        EXPECT_EQ(drawer.CreateHighligtedElementText(element, true), body->GetLabelName());
        VyvSelectionInfo alone({}, loose);
        alone.m_portion = c.portion;
        EXPECT_EQ(drawer.CreateHighligtedElementText(alone, true),
                  c.label.empty() ? loose->GetLabelName() : c.label)
            << "a shape without a body falls back to its own label";
    }
}
