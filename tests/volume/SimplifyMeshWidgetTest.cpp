#include "volume/simplify/SimplifyMeshWidget.h"

#include "platform/image/CImage.h"
#include "tests/core/view/ViewFixture.h"
#include "tests/support/TestMeshes.h"
#include "volume/simplify/CostColorScale.h"
#include "volume/simplify/SimplifyMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <stdexcept>

namespace {

using namespace VyDicom;
using TestMeshes::MakeMesh;
using TestMeshes::MakeSphere;
using TestMeshes::MeshPtr;
using TI = Vy::VyaMeshPrimitive::TriangleIndex;
using Meshes = std::vector<MeshPtr>;
using Offsets = std::vector<std::pair<size_t, size_t>>;

constexpr uint32_t kWhite = 0xFFFFFFFFu;

std::vector<boost::intrusive_ptr<const Vy::VyaMeshPrimitive>> AsConst(const Meshes& meshes)
{
    return {meshes.begin(), meshes.end()};
}

MeshPtr Copy(const MeshPtr& mesh) { return MakeMesh(*mesh->GetVertexArray(), *mesh->GetVertexIndexArray()); }

size_t CountTriangles(const Meshes& meshes)
{
    size_t count = 0;
    for (const auto& mesh : meshes)
        count += mesh->GetVertexIndexArray()->size();
    return count;
}

// A unit square of two triangles with a hand-made record: vertex 1 merged
// into 2 (collapse 0, cost 0.5), then vertex 2 into 0 (collapse 1, cost 100).
struct Square {
    MeshPtr mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {TI(0, 1, 2), TI(0, 2, 3)});
    std::vector<SimplifyVertexInfo> infos{
        {-1, -1, 0.0f, {0, 0, 0}},
        {2, 0, 0.5f, {1.0f, 0.5f, 0.0f}},
        {0, 1, 100.0f, {0.2f, 0.2f, 0.0f}},
        {-1, -1, 0.0f, {0, 0, 0}},
    };
    Offsets offsets{{0, 0}};
    CostColorScale scale{ON_Interval(240, 0), ON_Interval(-1, 1), 240};
};

TEST(SimplifyMeshWidgetTest, EachStepIsReplayedFromTheRecordAlone)
{
    Square square;
    auto widget = std::make_shared<SimplifyMeshWidget>(Meshes{square.mesh}, 2, square.infos, square.offsets, square.scale);
    EXPECT_EQ(widget->GetMaxStep(), 2);
    const uint32_t costHalf = square.scale.GetColor(std::log10(0.5f));
    const uint32_t last = square.scale.GetColor(1e9);
    struct Case {
        int step;
        std::vector<uint32_t> triangles;
        std::vector<float> position0;   // of vertex 0
        std::vector<float> position2;   // of vertex 2
        uint32_t color0;
        uint32_t color2;
    };
    const Case cases[] = {
        {0, {0, 1, 2, 0, 2, 3}, {0, 0, 0}, {1, 1, 0}, kWhite, kWhite},
        {1, {0, 2, 2, 0, 2, 3}, {0, 0, 0}, {1, 0.5f, 0}, kWhite, costHalf},
        // Both collapses end in vertex 0: the latest place, the summed cost
        // beyond the scale's end.
        {2, {0, 0, 0, 0, 0, 3}, {0.2f, 0.2f, 0}, {}, last, 0},
        {1, {0, 2, 2, 0, 2, 3}, {0, 0, 0}, {1, 0.5f, 0}, kWhite, costHalf},   // back down
        {0, {0, 1, 2, 0, 2, 3}, {0, 0, 0}, {1, 1, 0}, kWhite, kWhite},
        {7, {0, 0, 0, 0, 0, 3}, {0.2f, 0.2f, 0}, {}, last, 0},   // clamped to the last step
    };
    for (const Case& c : cases) {
        widget->SetStep(c.step);
        widget->UpdateState();
        const auto& positions = widget->GetPositions();
        EXPECT_EQ(widget->GetTriangles(), c.triangles) << c.step;
        EXPECT_EQ(std::vector<float>(positions.begin(), positions.begin() + 3), c.position0) << c.step;
        EXPECT_EQ(widget->GetColors()[0], c.color0) << c.step;
        EXPECT_EQ(widget->GetColors()[3], kWhite) << c.step;
        if (!c.position2.empty()) {
            EXPECT_EQ(std::vector<float>(positions.begin() + 6, positions.begin() + 9), c.position2) << c.step;
            EXPECT_EQ(widget->GetColors()[2], c.color2) << c.step;
        }
    }
}

TEST(SimplifyMeshWidgetTest, BadListsAndRecordsAreRefusedAtConstruction)
{
    Square square;
    const auto make = [&](Meshes meshes, size_t triangles, const std::vector<SimplifyVertexInfo>& infos,
                          const Offsets& offsets) {
        return std::make_shared<SimplifyMeshWidget>(meshes, triangles, infos, offsets, square.scale);
    };
    try {
        make({square.mesh, square.mesh}, 4, square.infos, square.offsets);
        ADD_FAILURE() << "offsets of another length";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "invalid separate info");
    }
    EXPECT_THROW(make({square.mesh}, 1, square.infos, square.offsets), std::out_of_range);     // triangles
    EXPECT_THROW(make({square.mesh}, 2, square.infos, Offsets{{1, 0}}), std::out_of_range);     // vertices
    auto backwards = square.infos;
    backwards[2].m_nOrder = 0;
    backwards[1].m_nOrder = 1;   // 1 merged into 2 after 2 had gone: a chain that need not end
    EXPECT_THROW(make({square.mesh}, 2, backwards, square.offsets), std::invalid_argument);
    auto beyond = square.infos;
    beyond[1].m_nTargetVertex = 4;
    EXPECT_THROW(make({square.mesh}, 2, beyond, square.offsets), std::invalid_argument);
    auto badIndex = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {TI(0, 1, 2), TI(0, 2, 4)});
    EXPECT_THROW(make({badIndex}, 2, square.infos, square.offsets), std::out_of_range);
}

// Records the whole greedy sequence of `recorded`, shows step `step` and
// applies it without any draw; `reduced` is reduced directly by the same
// number of greedy collapses. Both lists then hold the same meshes.
void ExpectApplyEqualsDirectReduction(const Meshes& recorded, const Meshes& reduced, double rate)
{
    std::vector<SimplifyVertexInfo> infos;
    Offsets offsets;
    CalcSimplifyInfo(SimplifyMethod::Greedy, AsConst(recorded), infos, offsets, std::nullopt, std::nullopt, nullptr);
    const size_t triangles = CountTriangles(recorded);
    CostColorScale scale(ON_Interval(240, 0), ON_Interval(-6, 0), 240);
    auto widget = std::make_shared<SimplifyMeshWidget>(recorded, triangles, infos, offsets, scale);
    SimplifyMesh(SimplifyMethod::Greedy, reduced, rate, std::nullopt);
    // The direct run's number of collapses, from its triangle loss.
    size_t unique = 0;
    std::set<const Vy::VyaMeshPrimitive*> seen;
    for (const auto& mesh : reduced)
        if (seen.insert(mesh.get()).second)
            unique += mesh->GetVertexIndexArray()->size();
    size_t before = 0;
    seen.clear();
    for (const auto& mesh : recorded)
        if (seen.insert(mesh.get()).second)
            before += mesh->GetVertexIndexArray()->size();
    const int steps = static_cast<int>((before - unique) / 2);
    ASSERT_GT(steps, 0);
    ASSERT_LE(steps, widget->GetMaxStep());
    widget->SetStep(steps);
    widget->Apply();
    ASSERT_EQ(recorded.size(), reduced.size());
    for (size_t i = 0; i < recorded.size(); ++i) {
        EXPECT_EQ(*recorded[i]->GetVertexIndexArray(), *reduced[i]->GetVertexIndexArray()) << "mesh " << i;
        const auto& a = *recorded[i]->GetVertexArray();
        const auto& b = *reduced[i]->GetVertexArray();
        ASSERT_EQ(a.size(), b.size()) << "mesh " << i;
        for (size_t v = 0; v < a.size(); ++v)
            EXPECT_EQ(a[v], b[v]) << "mesh " << i << " vertex " << v;
        ASSERT_TRUE(recorded[i]->GetNormalArray());
        EXPECT_EQ(recorded[i]->GetNormalArray()->size(), recorded[i]->GetVertexIndexArray()->size());
    }
}

TEST(SimplifyMeshWidgetTest, ApplyAtAStepEqualsTheGreedyReductionToItWithoutAnyDraw)
{
    const auto sphere = MakeSphere(ON_3dPoint(1, 2, 3), 5.0, 2);
    ExpectApplyEqualsDirectReduction({Copy(sphere)}, {Copy(sphere)}, 0.5);
    ExpectApplyEqualsDirectReduction({Copy(sphere)}, {Copy(sphere)}, 0.9);
}

TEST(SimplifyMeshWidgetTest, SharedVertexArraysAreWrittenOnceAndAMeshListedTwiceIsAppliedOnce)
{
    const auto sphere = MakeSphere(ON_3dPoint(0, 0, 0), 3.0, 2);
    // Two halves of the sphere's triangles over one vertex array.
    const auto split = [&] {
        const auto& triangles = *sphere->GetVertexIndexArray();
        const auto vertices = std::make_shared<Vy::VyaMeshPrimitive::VertexArray>(*sphere->GetVertexArray());
        const size_t half = triangles.size() / 2;
        MeshPtr a = MakeMesh({}, {triangles.begin(), triangles.begin() + static_cast<std::ptrdiff_t>(half)});
        MeshPtr b = MakeMesh({}, {triangles.begin() + static_cast<std::ptrdiff_t>(half), triangles.end()});
        a->SetVertexArray(vertices);
        b->SetVertexArray(vertices);
        return Meshes{a, b};
    };
    ExpectApplyEqualsDirectReduction(split(), split(), 0.5);
    const auto twice = [&] {
        const MeshPtr mesh = Copy(sphere);
        return Meshes{mesh, mesh};
    };
    ExpectApplyEqualsDirectReduction(twice(), twice(), 0.5);
}

// Vertices that no collapse moved keep their exact places, also far from
// the origin, where single precision would move them by hundredths.
TEST(SimplifyMeshWidgetTest, ApplyAtStepZeroKeepsTheTrianglesAndTheExactVertices)
{
    const std::vector<ON_3dPoint> places{{0.1, 0, 0}, {1e6 + 0.01, 0, 0}, {1e6 + 0.01, 1e5 + 0.03, 0}, {0, 1e5 + 0.03, 0}};
    const MeshPtr mesh = MakeMesh(places, {TI(0, 1, 2), TI(0, 2, 3), TI(0, 0, 3)});
    std::vector<SimplifyVertexInfo> infos(4);
    const Offsets offsets{{0, 0}};   // kept by the widget: must outlive it
    CostColorScale scale(ON_Interval(240, 0), ON_Interval(-1, 1), 240);
    auto widget = std::make_shared<SimplifyMeshWidget>(Meshes{mesh}, 3, infos, offsets, scale);
    widget->Apply();
    EXPECT_EQ(*mesh->GetVertexIndexArray(), (std::vector<TI>{TI(0, 1, 2), TI(0, 2, 3)}));
    EXPECT_EQ(*mesh->GetVertexArray(), places);
    EXPECT_EQ(mesh->GetNormalArray()->size(), 2u);
}

// At a later step only the vertices a collapse merged into take the
// recorded place; the others stay where they were.
TEST(SimplifyMeshWidgetTest, ApplyMovesOnlyTheVerticesACollapseMerged)
{
    Square square;
    const double far = 1e5 + 0.03;
    (*square.mesh->GetModifiableVertexArray())[3] = ON_3dPoint(0, far, 0);
    auto widget = std::make_shared<SimplifyMeshWidget>(Meshes{square.mesh}, 2, square.infos, square.offsets,
                                                       square.scale);
    widget->SetStep(1);   // vertex 1 merged into 2, which moves to (1, 0.5)
    widget->Apply();
    const auto& vertices = *square.mesh->GetVertexArray();
    ASSERT_EQ(vertices.size(), 3u);
    EXPECT_EQ(vertices[0], ON_3dPoint(0, 0, 0));
    EXPECT_EQ(vertices[1], ON_3dPoint(1, 0.5, 0));
    EXPECT_EQ(vertices[2], ON_3dPoint(0, far, 0));
}

// A mesh left out of the list that shares the arrays keeps them as they
// were: its double-precision vertices, its three triangles.
TEST(SimplifyMeshWidgetTest, ApplyLeavesAMeshOutsideTheListAsItWas)
{
    const MeshPtr mesh = MakeMesh({{0.1, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {TI(0, 1, 2), TI(0, 2, 3), TI(0, 0, 3)});
    const MeshPtr left = MakeMesh({}, {});
    left->SetVertexArray(mesh->GetModifiableVertexArray());
    left->SetVertexIndexArray(mesh->GetModifiableVertexIndexArray());
    const auto vertices = *left->GetVertexArray();
    const auto triangles = *left->GetVertexIndexArray();
    std::vector<SimplifyVertexInfo> infos(4);
    const Offsets offsets{{0, 0}};
    CostColorScale scale(ON_Interval(240, 0), ON_Interval(-1, 1), 240);
    auto widget = std::make_shared<SimplifyMeshWidget>(Meshes{mesh}, 3, infos, offsets, scale);
    widget->Apply();
    EXPECT_EQ(mesh->GetVertexIndexArray()->size(), 2u);
    EXPECT_EQ(*left->GetVertexArray(), vertices);
    EXPECT_EQ(*left->GetVertexIndexArray(), triangles);
}

// The recorded places are measured from a point near each mesh's own
// centre: applied far from the origin, a step leaves the sphere as it leaves
// it at the origin (in single precision on absolute coordinates the record
// folded triangles and the write-back moved every vertex onto a grid of
// 1 at 1e7).
TEST(SimplifyMeshWidgetTest, ApplyFarFromTheOriginLeavesTheSphereAsAtTheOrigin)
{
    for (const double offset : {0.0, 1e5, 1e6, 1e7}) {
        const ON_3dPoint centre(offset, offset + 0.3, -offset);
        const MeshPtr sphere = MakeSphere(centre, 10.0, 4);   // 5,120 triangles
        std::vector<SimplifyVertexInfo> infos;
        Offsets offsets;
        CalcSimplifyInfo(SimplifyMethod::Greedy, AsConst({sphere}), infos, offsets, std::nullopt, std::nullopt,
                         nullptr);
        CostColorScale scale(ON_Interval(240, 0), ON_Interval(-6, 0), 240);
        auto widget = std::make_shared<SimplifyMeshWidget>(Meshes{sphere}, 5120, infos, offsets, scale);
        ASSERT_GT(widget->GetMaxStep(), 2000) << offset;
        widget->SetStep(2000);
        widget->Apply();
        EXPECT_EQ(sphere->GetVertexIndexArray()->size(), 1120u) << offset;
        size_t inward = 0;
        double offSphere = 0.0;
        const auto& vertices = *sphere->GetVertexArray();
        for (const auto& t : *sphere->GetVertexIndexArray()) {
            const ON_3dVector a = vertices[t[0]] - centre, b = vertices[t[1]] - centre, c = vertices[t[2]] - centre;
            inward += ON_CrossProduct(b - a, c - a) * (a + b + c) > 0.0 ? 0 : 1;
        }
        for (const auto& p : vertices)
            offSphere = std::max(offSphere, std::abs(p.DistanceTo(centre) - 10.0));
        EXPECT_EQ(inward, 0u) << offset;
        EXPECT_LT(offSphere, 0.2) << offset;
    }
}

// A sphere of radius 1 previewed in a square view, fitted at step 0; every
// cost is blue.
struct SpherePreview {
    VyTest::TestView view;
    MeshPtr sphere = MakeSphere(ON_3dPoint(0, 0, 0), 1.0, 3);
    std::vector<SimplifyVertexInfo> infos;
    Offsets offsets;
    CostColorScale scale{ON_Interval(240, 240), ON_Interval(-9, 9), 240};
    std::shared_ptr<SimplifyMeshWidget> widget;

    explicit SpherePreview(int size)
    {
        EXPECT_TRUE(view.Open(size, size));
        view.OnInitialUpdate();
        view.model = Vy::VymModel::CreateModel();
        CalcSimplifyInfo(SimplifyMethod::Greedy, AsConst({sphere}), infos, offsets, std::nullopt, std::nullopt,
                         nullptr);
        widget = std::make_shared<SimplifyMeshWidget>(Meshes{sphere}, sphere->GetVertexIndexArray()->size(), infos,
                                                      offsets, scale);
        view.AddWidget(widget);
        EXPECT_TRUE(view.Fit(false, 0.0, boost::none));
    }
    ~SpherePreview()
    {
        view.RemoveWidget(widget);
        view.DestroyWindow();
    }
};

// The preview drawn by a view into its frame buffer: flat grey at step 0,
// the cost colours after the collapses.
TEST(SimplifyMeshWidgetTest, ThePreviewIsDrawnByTheViewWithItsShaderProgram)
{
    SpherePreview preview(64);
    VyTest::TestView& view = preview.view;
    SimplifyMeshWidget* widget = preview.widget.get();
    const auto colors = view.GetBGColor();

    const auto centreAndCorner = [&] {
        auto picture = view.DrawBitmap(CSize(64, 64), 1, colors, false);
        EXPECT_TRUE(picture);
        const auto* c = static_cast<const unsigned char*>(picture->GetPixelAddress(32, 32));
        const auto* k = static_cast<const unsigned char*>(picture->GetPixelAddress(0, 0));
        return std::array<std::array<int, 3>, 2>{{{c[2], c[1], c[0]}, {k[2], k[1], k[0]}}};
    };
    const auto background = centreAndCorner()[1];
    const auto grey = centreAndCorner()[0];
    EXPECT_NE(grey, background);
    EXPECT_GT(grey[0], 100);
    EXPECT_EQ(grey[0], grey[1]);
    EXPECT_EQ(grey[1], grey[2]);

    widget->SetStep(widget->GetMaxStep() * 3 / 4);
    const auto coloured = centreAndCorner()[0];
    EXPECT_GT(coloured[2], coloured[0] + 40) << "blue over red";
}

// The preview far from the origin is drawn where it lies and as large as at
// the origin: its places are sent to the GL measured from the mesh's own
// centre, which the camera's matrix takes up in double precision (absolute
// single-precision places drew a sphere of radius 1 at 1e6 as a few
// scattered grid points).
TEST(SimplifyMeshWidgetTest, ThePreviewFarFromTheOriginIsDrawnAsAtTheOrigin)
{
    const auto covered = [](double offset) {
        VyTest::TestView view;
        EXPECT_TRUE(view.Open(64, 64));
        view.OnInitialUpdate();
        view.model = Vy::VymModel::CreateModel();
        const MeshPtr sphere = MakeSphere(ON_3dPoint(offset, -offset, offset + 0.01), 1.0, 3);
        std::vector<SimplifyVertexInfo> infos;
        Offsets offsets;
        CalcSimplifyInfo(SimplifyMethod::Greedy, AsConst({sphere}), infos, offsets, std::nullopt, std::nullopt,
                         nullptr);
        CostColorScale scale(ON_Interval(240, 240), ON_Interval(-9, 9), 240);
        auto widget = std::make_shared<SimplifyMeshWidget>(Meshes{sphere}, sphere->GetVertexIndexArray()->size(),
                                                           infos, offsets, scale);
        view.AddWidget(widget);
        EXPECT_TRUE(view.Fit(false, 0.0, boost::none));
        widget->SetStep(widget->GetMaxStep() / 2);
        const Vy::vector4 white{1.0f, 1.0f, 1.0f, 1.0f};
        auto picture = view.DrawBitmap(CSize(64, 64), 1, {white, white, white, white}, false);
        std::vector<bool> mask;
        if (picture) {
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    const auto* p = static_cast<const unsigned char*>(picture->GetPixelAddress(x, y));
                    mask.push_back(p[0] != 255 || p[1] != 255 || p[2] != 255);
                }
        }
        view.RemoveWidget(widget);
        view.DestroyWindow();
        return mask;
    };
    const auto atOrigin = covered(0.0);
    ASSERT_EQ(atOrigin.size(), 64u * 64u);
    const auto drawn = std::count(atOrigin.begin(), atOrigin.end(), true);
    ASSERT_GT(drawn, 1000);
    ASSERT_LT(drawn, 4000);
    for (const double offset : {1e5, 1e6, 1e7}) {
        const auto far = covered(offset);
        ASSERT_EQ(far.size(), atOrigin.size());
        size_t differing = 0;
        for (size_t i = 0; i < far.size(); ++i)
            differing += far[i] != atOrigin[i] ? 1 : 0;
        EXPECT_LT(differing, 40u) << offset << ": " << drawn << " pixels at the origin";
    }
}


// Reduced far, the mesh takes places the collapses chose outside the boxes
// of the meshes given (a sphere of radius 1 reduced to four triangles has a
// corner 1.46 from its centre): the view's depth range comes from the boxes
// of its model and widgets, so the preview, whose box held only the given
// meshes, was cut off where it passed the far plane. Every pixel the
// reduced mesh covers is drawn, at every step.
TEST(SimplifyMeshWidgetTest, ThePreviewReducedFarIsDrawnWholeWithinTheView)
{
    constexpr int kSize = 96;
    SpherePreview preview(kSize);
    VyTest::TestView& view = preview.view;
    const auto& widget = preview.widget;
    const MeshPtr& sphere = preview.sphere;
    const CostColorScale& scale = preview.scale;
    const Vy::vector4 background{0.2f, 0.4f, 0.6f, 1.0f};
    for (const int step : {widget->GetMaxStep() / 2, widget->GetMaxStep() - 1, widget->GetMaxStep()}) {
        SCOPED_TRACE(step);
        widget->SetStep(step);
        auto picture = view.DrawBitmap(CSize(kSize, kSize), 1, {background, background, background, background}, false);
        ASSERT_TRUE(picture);
        // The reduced mesh, projected by the view's camera, covers these
        // pixel centres.
        const MeshPtr reduced = Copy(sphere);
        std::vector<SimplifyVertexInfo> again;
        Offsets againOffsets;
        CalcSimplifyInfo(SimplifyMethod::Greedy, AsConst({reduced}), again, againOffsets, std::nullopt, std::nullopt,
                         nullptr);
        SimplifyMeshWidget applied(Meshes{reduced}, reduced->GetVertexIndexArray()->size(), again, againOffsets, scale);
        applied.SetStep(step);
        applied.Apply();
        std::vector<ON_2dPoint> shown;
        for (const ON_3dPoint& v : *reduced->GetVertexArray())
            shown.push_back(view.Project(v));
        size_t covered = 0, missing = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const ON_2dPoint centre(x + 0.5, y + 0.5);
                bool inside = false;
                for (const TI& t : *reduced->GetVertexIndexArray()) {
                    const ON_2dPoint &a = shown[t[0]], &b = shown[t[1]], &c = shown[t[2]];
                    const auto side = [&](const ON_2dPoint& p, const ON_2dPoint& q) {
                        return (q.x - p.x) * (centre.y - p.y) - (q.y - p.y) * (centre.x - p.x);
                    };
                    // Distances from the edges; well inside, away from the
                    // edges where rasterisation rules decide.
                    const double s0 = side(a, b) / a.DistanceTo(b), s1 = side(b, c) / b.DistanceTo(c),
                                 s2 = side(c, a) / c.DistanceTo(a);
                    const double margin = 0.05;
                    if ((s0 > margin && s1 > margin && s2 > margin) || (s0 < -margin && s1 < -margin && s2 < -margin)) {
                        inside = true;
                        break;
                    }
                }
                if (!inside)
                    continue;
                ++covered;
                const auto* p = static_cast<const unsigned char*>(picture->GetPixelAddress(x, y));
                missing += (p[2] == 51 && p[1] == 102 && p[0] == 153) ? 1 : 0;
            }
        EXPECT_GT(covered, 1000u);
        EXPECT_EQ(missing, 0u) << "of " << covered << " pixels the reduced mesh covers";
    }
}

} // namespace
