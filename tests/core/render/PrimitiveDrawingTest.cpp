// Primitive drawing of the rendering context: what reaches the buffers and
// the pixels for meshes, point sets, line sets and polylines.
#include "BufferContents.h"
#include "RenderFixture.h"

#include "core/render/VboUtils.h"
#include "core/render/VyvVboManager.h"
#include "mesh/VyaMesh.h"
#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Line.h"
#include "tests/support/ExpectErrors.h"

#include <GL/glew.h>

#include <boost/optional.hpp>

#include <cstring>
#include <limits>

using namespace Vy;
using VyTest::ReadPixelRGBA;

namespace {

using Index = VyaMeshPrimitive::TriangleIndex;
using IndexArray = VyaMeshPrimitive::IndexArray;
using Range = VyvRenderingContext::ElementRange;

constexpr std::array<int, 4> kBlack{0, 0, 0, 255};

// Right triangles of 12 pixels side, lower-left corners along the bottom row
// (triangles 0 to 3) and the row above (4 and 5).
boost::intrusive_ptr<VyaMesh> Triangles(int count)
{
    boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
    auto vertices = std::make_shared<std::vector<ON_3dPoint>>();
    auto triangles = std::make_shared<std::vector<Index>>();
    for (int t = 0; t < count; ++t) {
        const double x = 2 + 16 * (t % 4);
        const double y = 2 + 18 * (t / 4);
        vertices->push_back({x, y, 0});
        vertices->push_back({x + 12, y, 0});
        vertices->push_back({x, y + 12, 0});
        triangles->push_back({std::size_t(3 * t), std::size_t(3 * t + 1), std::size_t(3 * t + 2)});
    }
    mesh->SetVertexArray(vertices);
    mesh->SetVertexIndexArray(triangles);
    return mesh;
}

// A pixel inside triangle t of Triangles().
std::array<int, 4> InTriangle(int t)
{
    return ReadPixelRGBA(2 + 16 * (t % 4) + 3, 2 + 18 * (t / 4) + 3);
}

class PrimitiveFrame : public VyTest::BitmapFrame {
protected:
    void SetUp() override
    {
        VyTest::BitmapFrame::SetUp();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        context.DisableLighting();
        context.SetColor(ON_Color(255, 255, 255, 255));
    }

    // The floats of a vertex buffer.
    std::vector<float> Floats(const VyvVboHolder& holder)
    {
        return VyTest::FloatContents(holder);
    }

    std::vector<GLenum> Kinds(const VyvVboHolder& holder)
    {
        std::vector<GLenum> kinds;
        for (const auto& e : holder.second.entries)
            kinds.push_back(e.arrayKind);
        return kinds;
    }

    // One white light along the view axis and a white diffuse material, no
    // ambient light: a surface facing the viewer is full white, one at right
    // angles black.
    void LightAlongTheViewAxis()
    {
        const float light[4] = {0, 0, 1, 0};
        const float white[4] = {1, 1, 1, 1};
        const float none[4] = {0, 0, 0, 1};
        glLightfv(GL_LIGHT0, GL_POSITION, light);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        glLightfv(GL_LIGHT0, GL_AMBIENT, none);
        glLightfv(GL_LIGHT0, GL_SPECULAR, none);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
        glEnable(GL_LIGHT0);
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, none);
        glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
        context.EnableLighting();
    }

    // Normal j (x, y, z) of a position + normal buffer.
    std::array<float, 3> NormalOf(const std::vector<float>& floats, std::size_t j)
    {
        return {floats[6 * j + 3], floats[6 * j + 4], floats[6 * j + 5]};
    }
};

} // namespace

TEST_F(PrimitiveFrame, NormalsFollowTheirIndexArrayPerTriangleOrPerCorner)
{
    auto mesh = Triangles(2);
    mesh->SetNormalArray(std::make_shared<std::vector<ON_3dVector>>(
        std::vector<ON_3dVector>{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}));

    // One index per triangle: the three corners share the triangle's normal.
    mesh->SetNormalIndexArray(std::make_shared<IndexArray>(std::vector<std::size_t>{2, 1}));
    VyvVboHolder flat;
    context.DrawMesh(mesh.get(), boost::none, flat, boost::none, boost::none);
    ASSERT_EQ(Kinds(flat), (std::vector<GLenum>{GL_VERTEX_ARRAY, GL_NORMAL_ARRAY}));
    ASSERT_EQ(flat.second.count, 6u);
    auto floats = Floats(flat);
    for (std::size_t j = 0; j < 3; ++j)
        EXPECT_EQ(NormalOf(floats, j), (std::array<float, 3>{0, 1, 0}));
    for (std::size_t j = 3; j < 6; ++j)
        EXPECT_EQ(NormalOf(floats, j), (std::array<float, 3>{1, 0, 0}));

    // One index per corner: each corner keeps its own normal.
    mesh->SetNormalIndexArray(
        std::make_shared<IndexArray>(std::vector<Index>{{0, 1, 2}, {2, 2, 0}}));
    VyvVboHolder smooth;
    context.DrawMesh(mesh.get(), boost::none, smooth, boost::none, boost::none);
    floats = Floats(smooth);
    const std::array<std::array<float, 3>, 6> expected{{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (std::size_t j = 0; j < 6; ++j)
        EXPECT_EQ(NormalOf(floats, j), expected[j]) << "corner " << j;
}

TEST_F(PrimitiveFrame, NormalsReachTheLightOnlyAsTheirIndexArraySays)
{
    // One large triangle lit by a white light along the view axis: a corner
    // whose normal faces the light is bright, one at right angles is dark.
    boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
    mesh->SetVertexArray(std::make_shared<std::vector<ON_3dPoint>>(
        std::vector<ON_3dPoint>{{0, 0, 0}, {64, 0, 0}, {0, 48, 0}}));
    mesh->SetVertexIndexArray(std::make_shared<std::vector<Index>>(std::vector<Index>{{0, 1, 2}}));
    mesh->SetNormalArray(std::make_shared<std::vector<ON_3dVector>>(std::vector<ON_3dVector>{{0, 0, 1}, {1, 0, 0}}));

    LightAlongTheViewAxis();

    const auto drawWith = [&](IndexArray indices) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        mesh->SetNormalIndexArray(std::make_shared<IndexArray>(std::move(indices)));
        context.DrawMesh(mesh.get(), boost::none, boost::none, boost::none, boost::none);
        return std::make_pair(ReadPixelRGBA(1, 1)[0], ReadPixelRGBA(60, 1)[0]);
    };
    EXPECT_EQ(drawWith(std::vector<std::size_t>{0}), std::make_pair(255, 255));
    EXPECT_EQ(drawWith(std::vector<std::size_t>{1}), std::make_pair(0, 0));
    const auto [nearFacing, nearSideways] = drawWith(std::vector<Index>{{0, 1, 1}});
    EXPECT_GT(nearFacing, 200);
    EXPECT_LT(nearSideways, 40);
}

// A stored normal GL cannot turn into a direction (zero, as many STL files
// write their facet normals, not a number, or one whose length squared
// leaves single precision) is drawn as its direction worked out in double
// precision, or where it has none as its triangle's own normal,
// (P1 - P0) x (P2 - P0): GL lit such a corner black, so a box read from an
// STL file with zero facet normals was drawn all black.
TEST_F(PrimitiveFrame, ANormalGLCannotUseIsDrawnAsItsDirectionOrItsTriangles)
{
    // Triangle 0 faces the viewer, triangle 1 (wound the other way) faces away.
    auto mesh = Triangles(2);
    auto& triangles = *mesh->GetModifiableVertexIndexArray();
    std::swap(triangles[1][1], triangles[1][2]);
    LightAlongTheViewAxis();
    using Normal = std::array<float, 3>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        ON_3dVector stored;
        Normal first, second; // drawn for the corners of triangles 0 and 1
    };
    const Case cases[] = {
        {ON_3dVector(0, 0, 0), {0, 0, 1}, {0, 0, -1}},
        {ON_3dVector(nan, 0, 1), {0, 0, 1}, {0, 0, -1}},
        {ON_3dVector(0, inf, 0), {0, 0, 1}, {0, 0, -1}},
        {ON_3dVector(0, 0, 1e-30), {0, 0, 1}, {0, 0, 1}},
        {ON_3dVector(0, 0, 1e30), {0, 0, 1}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stored.x << " " << c.stored.y << " " << c.stored.z);
        mesh->SetNormalArray(std::make_shared<std::vector<ON_3dVector>>(1, c.stored));
        mesh->SetNormalIndexArray(std::make_shared<IndexArray>(std::vector<std::size_t>{0, 0}));
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        VyvVboHolder cache;
        context.DrawMesh(mesh.get(), boost::none, cache, boost::none, boost::none);
        const auto floats = Floats(cache);
        for (std::size_t j = 0; j < 3; ++j) {
            EXPECT_EQ(NormalOf(floats, j), c.first) << "corner " << j;
            EXPECT_EQ(NormalOf(floats, 3 + j), c.second) << "corner " << 3 + j;
        }
        EXPECT_EQ(InTriangle(0), (std::array<int, 4>{255, 255, 255, 255}));
    }
}

TEST_F(PrimitiveFrame, AnIndexArrayShorterThanTheTrianglesLeavesItsAttributeOut)
{
    auto mesh = Triangles(2);
    mesh->SetNormalArray(std::make_shared<std::vector<ON_3dVector>>(std::vector<ON_3dVector>{{0, 0, 1}}));
    mesh->SetNormalIndexArray(std::make_shared<IndexArray>(std::vector<std::size_t>{0}));
    mesh->SetColorArray(std::make_shared<std::vector<ON_Color>>(std::vector<ON_Color>{ON_Color(255, 0, 0, 255), ON_Color(0, 255, 0, 255)}));
    mesh->SetColorIndexArray(std::make_shared<IndexArray>(std::vector<std::size_t>{0, 1}));

    VyvVboHolder cache;
    context.DrawMesh(mesh.get(), boost::none, cache, boost::none, boost::none);
    EXPECT_EQ(Kinds(cache), (std::vector<GLenum>{GL_VERTEX_ARRAY, GL_COLOR_ARRAY}));
    EXPECT_EQ(cache.second.GetStride(), 16u);
    EXPECT_EQ(InTriangle(0), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(InTriangle(1), (std::array<int, 4>{0, 255, 0, 255}));
}

TEST_F(PrimitiveFrame, RecordLayoutsFollowThePresentAttributes)
{
    struct Case {
        bool normals, colors, uvs;
        std::size_t stride;
    };
    for (const Case& c : {Case{false, false, false, 12}, Case{false, false, true, 20}, Case{false, true, false, 16},
                          Case{true, false, false, 24}, Case{true, true, false, 28}, Case{true, true, true, 36}}) {
        auto mesh = Triangles(1);
        if (c.normals) {
            mesh->SetNormalArray(std::make_shared<std::vector<ON_3dVector>>(1, ON_3dVector(0, 0, 1)));
            mesh->SetNormalIndexArray(std::make_shared<IndexArray>(std::vector<std::size_t>{0}));
        }
        if (c.colors) {
            mesh->SetColorArray(std::make_shared<std::vector<ON_Color>>(3, ON_Color(10, 20, 30, 40)));
            mesh->SetColorIndexArray(std::make_shared<IndexArray>(std::vector<Index>{{0, 1, 2}}));
        }
        if (c.uvs) {
            mesh->SetTextureUVArray(std::make_shared<std::vector<ON_2dPoint>>(
                std::vector<ON_2dPoint>{{0.25, 0.5}, {1, 0}, {0, 1}}));
            mesh->SetTextureUVIndexArray(std::make_shared<std::vector<Index>>(std::vector<Index>{{0, 1, 2}}));
        }
        VyvVboHolder cache;
        context.DrawMesh(mesh.get(), boost::none, cache, boost::none, boost::none);
        ASSERT_EQ(cache.second.GetStride(), c.stride);
        const auto floats = Floats(cache);
        // The first record: position (2, 2, 0), then what is present.
        EXPECT_EQ((std::vector<float>(floats.begin(), floats.begin() + 3)), (std::vector<float>{2, 2, 0}));
        std::size_t at = 3;
        if (c.normals)
            at += 3;
        if (c.colors) {
            unsigned char rgba[4];
            std::memcpy(rgba, &floats[at], 4);
            EXPECT_EQ((std::vector<int>(rgba, rgba + 4)), (std::vector<int>{10, 20, 30, 40}));
            ++at;
        }
        if (c.uvs) {
            EXPECT_EQ((std::vector<float>{floats[at], floats[at + 1]}), (std::vector<float>{0.25f, 0.5f}));
        }
    }
}

TEST_F(PrimitiveFrame, ATriangleListUnderARangeDrawsItsEntriesInTheRange)
{
    auto mesh = Triangles(6);
    const std::vector<unsigned> list{2, 5};
    VyvVboHolder vertices, indices;
    context.DrawMesh(mesh.get(), list, vertices, indices, Range(std::make_pair(2u, 4u)));
    // Triangles 2 and 3 converted, only 2 drawn, through the indices 0, 1, 2.
    EXPECT_EQ(vertices.second.count, 6u);
    ASSERT_TRUE(indices.HoldsBuffer());
    EXPECT_EQ(indices.second.count, 3u);
    context.GetVboMan()->ResetPointerCount();
    EXPECT_EQ(VyTest::IndexContents(indices), (std::vector<unsigned>{0, 1, 2}));
    EXPECT_EQ(InTriangle(2)[0], 255);
    for (int t : {0, 1, 3, 4, 5})
        EXPECT_EQ(InTriangle(t), kBlack) << "triangle " << t;

    // Without a range the list draws its own triangles out of all of them.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    context.DrawMesh(mesh.get(), list, boost::none, boost::none, boost::none);
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(InTriangle(t)[0], (t == 2 || t == 5) ? 255 : 0) << "triangle " << t;

    // An empty list, or one with no entry in the range, draws nothing.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const std::vector<unsigned> none, five{5};
    context.DrawMesh(mesh.get(), none, boost::none, boost::none, boost::none);
    context.DrawMesh(mesh.get(), five, boost::none, boost::none, Range(std::make_pair(0u, 3u)));
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(InTriangle(t), kBlack) << "triangle " << t;
}

TEST_F(PrimitiveFrame, AFilledCacheIsDrawnWithoutItsGeometry)
{
    auto mesh = Triangles(2);
    VyvVboHolder cache;
    context.DrawMesh(mesh.get(), boost::none, cache, boost::none, Range(std::make_pair(1u, 2u)));
    ASSERT_TRUE(cache.HoldsBuffer());
    EXPECT_EQ(cache.second.count, 3u);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    context.DrawMesh(nullptr, boost::none, cache, boost::none, boost::none);
    EXPECT_EQ(InTriangle(0), kBlack);
    EXPECT_EQ(InTriangle(1)[0], 255);

    // An empty range fills the cache with no records and draws nothing.
    VyvVboHolder empty;
    context.DrawMesh(mesh.get(), boost::none, empty, boost::none, Range(std::make_pair(1u, 1u)));
    EXPECT_TRUE(empty.HoldsBuffer());
    EXPECT_EQ(empty.second.count, 0u);

    // Meshes without vertices or triangles draw nothing and fill nothing.
    boost::intrusive_ptr<VyaMesh> bare(new VyaMesh);
    VyvVboHolder untouched;
    context.DrawMesh(bare.get(), boost::none, untouched, boost::none, boost::none);
    context.DrawMesh(nullptr, boost::none, untouched, boost::none, boost::none);
    EXPECT_FALSE(untouched.HoldsBuffer());
}

TEST_F(PrimitiveFrame, SkipDrawingLeavesCachesEmptyUntilTheNextDraw)
{
    auto mesh = Triangles(1);
    context.EnableTransparencyTest(true);
    context.SetTransparencyTestMode(true); // this pass draws translucent materials only
    context.SetupMaterial(0.0, 0.0, ON_Color(255, 255, 255, 255), ON_Color(255, 255, 255, 255), ON_Color(0, 0, 0, 255),
                          ON_Color(0, 0, 0, 255), GL_FRONT_AND_BACK);
    ASSERT_TRUE(context.IsSkipDrawing());
    VyvVboHolder cache;
    context.DrawMesh(mesh.get(), boost::none, cache, boost::none, boost::none);
    context.DrawPolyline({{1, 1, 0}, {20, 20, 0}}, cache);
    EXPECT_FALSE(cache.HoldsBuffer());
    EXPECT_EQ(InTriangle(0), kBlack);

    context.EnableTransparencyTest(false);
    context.SetupMaterial(0.0, 0.0, ON_Color(255, 255, 255, 255), ON_Color(255, 255, 255, 255), ON_Color(0, 0, 0, 255),
                          ON_Color(0, 0, 0, 255), GL_FRONT_AND_BACK);
    context.DrawMesh(mesh.get(), boost::none, cache, boost::none, boost::none);
    EXPECT_TRUE(cache.HoldsBuffer());
    EXPECT_EQ(InTriangle(0)[0], 255);
}

TEST_F(PrimitiveFrame, IndicesOutsideTheirArraysAreRefusedBeforeAnythingIsRead)
{
    auto mesh = Triangles(2);
    mesh->GetModifiableVertexIndexArray()->at(1) = {3, 4, 6}; // 6 vertices
    VyvVboHolder cache;
    EXPECT_THROW(context.DrawMesh(mesh.get(), boost::none, cache, boost::none, boost::none), std::out_of_range);
    EXPECT_FALSE(cache.HoldsBuffer());
    // Triangle 0 alone is sound.
    EXPECT_NO_THROW(context.DrawMesh(mesh.get(), boost::none, boost::none, boost::none, Range(std::make_pair(0u, 1u))));
    EXPECT_THROW(context.DrawMesh(mesh.get(), boost::none, boost::none, boost::none, Range(std::make_pair(1u, 3u))),
                 std::out_of_range);
    // A listed triangle past the records drawn.
    auto sound = Triangles(2);
    const std::vector<unsigned> pastTheEnd{0, 2};
    EXPECT_THROW(context.DrawMesh(sound.get(), pastTheEnd, boost::none, boost::none, boost::none), std::out_of_range);
    context.GetVboMan()->ResetPointerCount();
}

TEST_F(PrimitiveFrame, LineSetsNeedOneColourPerLine)
{
    const std::vector<ON_Line> lines{{{0.5, 2.5, 0}, {63.5, 2.5, 0}},
                                     {{0.5, 6.5, 0}, {63.5, 6.5, 0}},
                                     {{0.5, 10.5, 0}, {63.5, 10.5, 0}}};
    const std::vector<ON_Color> colors{ON_Color(255, 0, 0, 255), ON_Color(0, 0, 255, 255)};
    VyvVboHolder cache;
    EXPECT_EQ(Vy::Test::RuntimeErrorText([&] { context.DrawLineSet(lines, colors, cache, boost::none); }),
              "invalid size");
    EXPECT_FALSE(cache.HoldsBuffer());

    context.DrawLineSet(lines, colors, cache, Range(std::make_pair(0u, 2u)));
    EXPECT_EQ(cache.second.count, 4u);
    EXPECT_EQ(ReadPixelRGBA(30, 2), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(ReadPixelRGBA(30, 6), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(ReadPixelRGBA(30, 10), kBlack);

    // No lines: nothing drawn, the cache stays empty.
    VyvVboHolder none;
    context.DrawLineSet({}, boost::none, none, boost::none);
    EXPECT_FALSE(none.HoldsBuffer());
}

TEST_F(PrimitiveFrame, PolylinesNeedTwoPoints)
{
    VyvVboHolder cache;
    context.DrawPolyline({{5, 5, 0}}, cache);
    EXPECT_FALSE(cache.HoldsBuffer());
    context.DrawPolyline({{0.5, 20.5, 0}, {40.5, 20.5, 0}, {40.5, 40.5, 0}}, cache);
    ASSERT_TRUE(cache.HoldsBuffer());
    EXPECT_EQ(cache.second.count, 3u);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    context.DrawPolyline({}, cache); // from the cache, as a strip
    EXPECT_EQ(ReadPixelRGBA(20, 20)[0], 255);
    EXPECT_EQ(ReadPixelRGBA(40, 30)[0], 255);
    EXPECT_EQ(ReadPixelRGBA(20, 30), kBlack);
}

TEST_F(PrimitiveFrame, PointSetsDrawTheirListedPoints)
{
    const std::vector<ON_3fPoint> points{{3.5f, 3.5f, 0}, {10.5f, 3.5f, 0}, {17.5f, 3.5f, 0}, {24.5f, 3.5f, 0}};
    const std::vector<ON_Color> colors{ON_Color(255, 0, 0, 255), ON_Color(0, 255, 0, 255), ON_Color(0, 0, 255, 255),
                                       ON_Color(255, 255, 0, 255)};
    VyvVboHolder vertices, indices;
    const std::vector<unsigned> oneAndThree{1, 3}, noPoints;
    context.DrawPointSet(points, boost::none, colors, oneAndThree, vertices, indices, boost::none);
    EXPECT_EQ(vertices.second.count, 4u);
    EXPECT_EQ(ReadPixelRGBA(3, 3), kBlack);
    EXPECT_EQ(ReadPixelRGBA(10, 3), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(ReadPixelRGBA(24, 3), (std::array<int, 4>{255, 255, 0, 255}));

    // An empty list with no filled index cache draws nothing, also from a
    // filled vertex cache.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    VyvVboHolder noIndices;
    context.DrawPointSet(points, boost::none, boost::none, noPoints, vertices, noIndices, boost::none);
    EXPECT_FALSE(noIndices.HoldsBuffer());
    for (int x : {3, 10, 17, 24})
        EXPECT_EQ(ReadPixelRGBA(x, 3), kBlack);

    // Under a range the records start at its first point.
    VyvVboHolder ranged;
    context.DrawPointSet(points, boost::none, boost::none, boost::none, ranged, boost::none,
                         Range(std::make_pair(2u, 4u)));
    EXPECT_EQ(ranged.second.count, 2u);
    EXPECT_EQ(Floats(ranged)[0], 17.5f);

    // Unequal lists.
    const std::vector<ON_Color> three(3, ON_Color(1, 2, 3, 255));
    EXPECT_EQ(Vy::Test::RuntimeErrorText([&] {
                  context.DrawPointSet(points, boost::none, three, boost::none, boost::none, boost::none,
                                       boost::none);
              }),
              "invalid size");
    // No points (or an empty range): nothing, the cache stays empty.
    VyvVboHolder none;
    context.DrawPointSet(std::vector<ON_3dPoint>{}, boost::none, boost::none, boost::none, none, boost::none,
                         boost::none);
    context.DrawPointSet(points, boost::none, boost::none, boost::none, none, boost::none,
                         Range(std::make_pair(1u, 1u)));
    EXPECT_FALSE(none.HoldsBuffer());
}
