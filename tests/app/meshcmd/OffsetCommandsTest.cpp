// The normal and cylindrical offsets, their dialog and their commands.
#include "app/frame/CollectViewMeshes.h"
#include "app/meshcmd/OffsetCommands.h"
#include "app/frame/ResultView.h"
#include "app/frame/CTarnwickView.h"
#include "app/frame/Tarnwick_BREPView.h"
#include "app/frame/ViewCommandTable.h"
#include "core/base/RegistryUtil.h"
#include "core/model/VymBody.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "platform/win32/MessageBox.h"
#include "tests/app/heal/HealTestMeshes.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/core/tessellation/TessellationBodies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

using Vy::VyaMeshPrimitive;
using Primitives = std::vector<boost::intrusive_ptr<VyaMeshPrimitive>>;

constexpr UINT kNormalOffset = 33055;
constexpr UINT kCylinderOffset = 33109;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

const VyaMeshPrimitive::VertexArray& Points(const HealTest::MeshPtr& mesh) { return *mesh->GetVertexArray(); }

// Corners (0,0,0), (1,0,0), (0,1,0) and a fourth vertex no triangle uses.
HealTest::MeshPtr UnitTriangle()
{
    return HealTest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}}, {{0, 1, 2}});
}

} // namespace

// The unit triangle's face vector is (0, 0, 1): its corners move to z =
// offset, against the normal for a negative one; an unused vertex stays.
TEST(OffsetAlongNormals, TheUnitTriangleMovesByTheOffset)
{
    for (double offset : {1.0, -1.0, 0.0, 0.25}) {
        const auto mesh = UnitTriangle();
        OffsetPrimitiveAlongNormals(mesh, offset);
        const auto& p = Points(mesh);
        for (size_t v = 0; v < 3; ++v) {
            EXPECT_DOUBLE_EQ(p[v].z, offset) << offset << " " << v;
        }
        EXPECT_DOUBLE_EQ(p[0].x, 0.0);
        EXPECT_DOUBLE_EQ(p[1].x, 1.0);
        EXPECT_EQ(p[3], ON_3dPoint(5, 5, 5));
    }
}

// A closed box grows by the offset along each vertex's area-weighted normal:
// a corner of the unit cube moves along its diagonal by the offset.
TEST(OffsetAlongNormals, ABoxCornerMovesAlongItsDiagonal)
{
    const auto box = HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    const auto before = Points(box);
    OffsetPrimitiveAlongNormals(box, 0.5);
    for (size_t v = 0; v < before.size(); ++v) {
        const ON_3dVector moved = Points(box)[v] - before[v];
        EXPECT_NEAR(moved.Length(), 0.5, 1e-12) << v;
        // Away from the centre.
        EXPECT_GT(moved * (before[v] - ON_3dPoint(0.5, 0.5, 0.5)), 0.0) << v;
    }
}

// A primitive listed twice moves once; two primitives sharing one vertex
// array move it once, with the triangles of both; a vertex that is not
// finite stays and its faces add nothing to their other corners.
TEST(OffsetAlongNormals, EachVertexMovesOnce)
{
    const auto mesh = UnitTriangle();
    OffsetMeshesAlongNormals({mesh, mesh}, 1.0);
    EXPECT_DOUBLE_EQ(Points(mesh)[0].z, 1.0);

    // The unit square as two primitives over one vertex array.
    const auto shared = std::make_shared<VyaMeshPrimitive::VertexArray>(
        VyaMeshPrimitive::VertexArray{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    const auto a = HealTest::MakeMesh({}, {{0, 1, 2}});
    const auto b = HealTest::MakeMesh({}, {{0, 2, 3}});
    a->SetVertexArray(shared);
    b->SetVertexArray(shared);
    OffsetMeshesAlongNormals({a, b}, 2.0);
    for (const ON_3dPoint& p : *shared)
        EXPECT_DOUBLE_EQ(p.z, 2.0);

    const auto broken = HealTest::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {kNaN, 0, 1}}, {{0, 1, 2}, {0, 3, 1}});
    OffsetPrimitiveAlongNormals(broken, 1.0);
    EXPECT_EQ(Points(broken)[0], ON_3dPoint(0, 0, 1));
    EXPECT_TRUE(std::isnan(Points(broken)[3].x));
    EXPECT_EQ(Points(broken)[3].z, 1.0);

    const auto outside = HealTest::MakeMesh({{0, 0, 0}, {1, 0, 0}}, {{0, 1, 2}});
    EXPECT_THROW(OffsetPrimitiveAlongNormals(outside, 1.0), std::out_of_range);
    EXPECT_EQ(Points(outside)[0], ON_3dPoint(0, 0, 0));
}

// ---- Cylindrical offset -----------------------------------------------------------

TEST(CylindricalOffset, SmoothingHelpers)
{
    std::vector<double> weights(3);
    FillGaussianWeights(4.0, weights);
    EXPECT_DOUBLE_EQ(weights[0], 1.0);
    EXPECT_DOUBLE_EQ(weights[1], std::exp(-0.125));
    EXPECT_DOUBLE_EQ(weights[2], std::exp(-0.5));

    // A spike in a line of five, kernel {1, 0.5, 0.25}: cut and renormalised
    // at the ends.
    const std::vector<double> w{1.0, 0.5, 0.25};
    const std::vector<double> line{0, 0, 4, 0, 0};
    std::vector<double> out(5);
    SmoothLine1D(w, line, out);
    const std::vector<double> expected{0.25 * 4 / 1.75, 0.5 * 4 / 2.25, 4 / 2.5, 0.5 * 4 / 2.25, 0.25 * 4 / 1.75};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(out[i], expected[i]) << i;

    // The grid is smoothed along both indices: a constant grid stays.
    boost::multi_array<double, 2> grid(boost::extents[4][7]);
    std::fill_n(grid.data(), grid.num_elements(), 3.0);
    SmoothGrid2D(w, grid);
    for (size_t i = 0; i < grid.num_elements(); ++i)
        EXPECT_DOUBLE_EQ(grid.data()[i], 3.0);

    // Normalisation: the largest magnitude becomes the scale, then [-1, 1].
    boost::multi_array<double, 2> values(boost::extents[1][4]);
    values[0][0] = -4.0;
    values[0][1] = 1.0;
    values[0][2] = 0.2;
    values[0][3] = 0.0;
    NormalizeAndClamp(5.0, values);
    EXPECT_EQ(values[0][0], -1.0);
    EXPECT_EQ(values[0][1], 1.0);
    EXPECT_DOUBLE_EQ(values[0][2], 0.25);
    EXPECT_EQ(values[0][3], 0.0);
    boost::multi_array<double, 2> zeros(boost::extents[2][2]);
    std::fill_n(zeros.data(), zeros.num_elements(), 0.0);
    NormalizeAndClamp(5.0, zeros);
    for (size_t i = 0; i < zeros.num_elements(); ++i)
        EXPECT_EQ(zeros.data()[i], 0.0);
}

// A capped cylinder about the z axis: its radius grows by the offset and
// its caps move out by it; the cap centres stay on the axis; offset 0
// keeps every vertex.
TEST(CylindricalOffset, ACappedCylindersRadiusGrowsByTheOffset)
{
    for (double offset : {0.5, -0.25}) {
        HealTest::MeshPtr cylinder(new Vy::VyaMesh);
        ASSERT_TRUE(cylinder->SetDataAsCylinder(ON_3dPoint(0, 0, 0), ON_3dPoint(0, 0, 4), 5.0, 48));
        const auto before = Points(cylinder);
        Primitives list{cylinder};
        OffsetInCylindricalCoordinates(list, offset);
        const auto& after = Points(cylinder);
        for (size_t v = 0; v < before.size(); ++v) {
            const double r0 = std::hypot(before[v].x, before[v].y);
            const double r1 = std::hypot(after[v].x, after[v].y);
            if (r0 < 1e-9) {
                EXPECT_NEAR(r1, 0.0, 1e-12) << v;
            } else {
                EXPECT_NEAR(r1, r0 + offset, 1e-9) << v;
                EXPECT_NEAR(std::atan2(after[v].y, after[v].x), std::atan2(before[v].y, before[v].x), 1e-12) << v;
            }
            const double out = before[v].z > 2.0 ? offset : -offset;
            EXPECT_NEAR(after[v].z, before[v].z + out, 1e-9) << v;
        }
    }
    HealTest::MeshPtr still(new Vy::VyaMesh);
    ASSERT_TRUE(still->SetDataAsCylinder(ON_3dPoint(1, 2, 0), ON_3dPoint(1, 2, 3), 2.0, 12));
    const auto before = Points(still);
    Primitives list{still};
    OffsetInCylindricalCoordinates(list, 0.0);
    for (size_t v = 0; v < before.size(); ++v)
        EXPECT_NEAR((Points(still)[v] - before[v]).Length(), 0.0, 1e-12) << v;
}

// Two primitives over one vertex array move it once; a vertex on the axis
// lands on the x axis at its new radius; a vertex that is not finite stays
// and the others still move.
TEST(CylindricalOffset, SharedArraysAxisAndBrokenVertices)
{
    // A flat ring segment facing +x at r = 1, split into two primitives.
    const auto shared = std::make_shared<VyaMeshPrimitive::VertexArray>(
        VyaMeshPrimitive::VertexArray{{1, -0.05, 0}, {1, 0.05, 0}, {1, 0.05, 0.05}, {1, -0.05, 0.05}});
    const auto a = HealTest::MakeMesh({}, {{0, 1, 2}});
    const auto b = HealTest::MakeMesh({}, {{0, 2, 3}});
    a->SetVertexArray(shared);
    b->SetVertexArray(shared);
    Primitives both{a, b};
    OffsetInCylindricalCoordinates(both, 0.5);
    for (const ON_3dPoint& p : *shared)
        EXPECT_NEAR(std::hypot(p.x, p.y), std::hypot(1.0, 0.05) + 0.5, 1e-12);

    // A triangle whose corner 0 is on the axis; its normal has a radial
    // part at the other corners only.
    const auto axis = HealTest::MakeMesh({{0, 0, 0}, {0.05, 0, 0}, {0.05, 0, 0.05}, {kNaN, 1, 1}},
                                         {{0, 1, 2}, {0, 2, 3}});
    Primitives one{axis};
    OffsetInCylindricalCoordinates(one, -2.0);
    const auto& p = Points(axis);
    EXPECT_EQ(p[0].y, 0.0);
    EXPECT_TRUE(std::isfinite(p[0].x));
    EXPECT_TRUE(std::isnan(p[3].x));
    EXPECT_EQ(p[3].y, 1.0);
    EXPECT_TRUE(std::isfinite(p[1].x) && std::isfinite(p[1].z));
}

// A model far from the axis would need a grid of billions of cells: it is
// refused with a message before anything moves, and the check alone refuses
// it the same way; a model near the axis passes the check.
TEST(CylindricalOffset, AGridTooLargeIsRefused)
{
    const auto far = HealTest::MakeMesh({{5000, 0, 0}, {5001, 0, 0}, {5000, 1, 1000}}, {{0, 1, 2}});
    const auto before = Points(far);
    Primitives list{far};
    const auto refused = [&](const std::function<void()>& run) {
        try {
            run();
            ADD_FAILURE() << "no refusal";
        } catch (const std::length_error& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    const std::string byOffset = refused([&] { OffsetInCylindricalCoordinates(list, 1.0); });
    EXPECT_NE(byOffset.find("格子が大きすぎます"), std::string::npos) << byOffset;
    EXPECT_EQ(refused([&] { CheckCylindricalOffsetGrid({far}); }), byOffset);
    EXPECT_EQ(Points(far), before);
    EXPECT_NO_THROW(CheckCylindricalOffsetGrid({UnitTriangle()}));
}

// ---- Commands -------------------------------------------------------------------

namespace {

class OffsetCommand : public ProgramFrameTest::ProgramFrame
{
protected:
    boost::intrusive_ptr<Vy::VymMesh> Add(const HealTest::MeshPtr& mesh)
    {
        const auto model = document.GetVymModel();
        auto shape = model->Create<Vy::VymMesh>();
        shape->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(mesh));
        model->GetWorkBody()->AddShape(shape);
        return shape;
    }
    // The meshes of a view's model, each primitive once.
    static std::vector<boost::intrusive_ptr<Vy::VymMesh>> MeshesOf(Vy::VyvView* view)
    {
        return CollectMeshesToProcess(view, false);
    }
};

} // namespace

// Without another view: the message, no dialog, nothing changed.
TEST_F(OffsetCommand, WithoutAnotherViewItSaysSoFirst)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto mesh = Add(UnitTriangle());
    for (UINT id : {kNormalOffset, kCylinderOffset})
        EXPECT_EQ(Run(*view, id), std::vector<std::wstring>{kNoOtherViewMessage}) << id;
    EXPECT_TRUE(ui->GetDialogs().empty());
    EXPECT_EQ((*mesh->GetPrimitive()->GetVertexArray())[0], ON_3dPoint(0, 0, 0));
}

// The normal offset: a body under two instances and its mesh moved once,
// into the other view's model; the command view's model and meshes stay;
// the other view takes the camera; the amount is remembered.
TEST_F(OffsetCommand, TheNormalOffsetMovesACopyInTheOtherView)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Tarnwick_BREPView* other = Open<Tarnwick_BREPView>(false);
    const auto mesh = Add(UnitTriangle());
    const auto model = document.GetVymModel();
    auto second = model->Create<Vy::VymInstance>();
    second->SetChildBody(model->GetWorkBody());
    model->GetRootInstance()->GetChildAssembly()->AddChildInstance(second, false);
    other->GetModel()->GetWorkBody()->AddShape(other->GetModel()->Create<Vy::VymMesh>());
    view->ChangeViewDirection(Vy::VIEW_YZ);
    ASSERT_FALSE(other->GetModelViewMatrix() == view->GetModelViewMatrix()) << "the cameras differ before";

    ui->QueueDialogAnswer(IDOK, {{OffsetDialog::IDC_OFFSET, L"1"}});
    const std::vector<std::wstring> texts = Run(*view, kNormalOffset);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].substr(texts[0].size() - 4), L" sec");

    EXPECT_EQ((*mesh->GetPrimitive()->GetVertexArray())[0], ON_3dPoint(0, 0, 0)) << "the source stays";
    const auto copies = MeshesOf(other);
    ASSERT_EQ(copies.size(), 1u) << "the copy of the model, not the old content";
    ASSERT_NE(copies[0]->GetPrimitive(), mesh->GetPrimitive());
    const auto& moved = *copies[0]->GetPrimitive()->GetVertexArray();
    for (size_t v = 0; v < 3; ++v)
        EXPECT_DOUBLE_EQ(moved[v].z, 1.0) << v;
    EXPECT_EQ(moved[3], ON_3dPoint(5, 5, 5));
    ASSERT_TRUE(other->GetModel()->GetWorkBody()) << "the copy has a work body, as every result model";
    EXPECT_EQ(copies[0]->GetBodyBelongTo(), other->GetModel()->GetWorkBody()) << "the copy of the source's";
    EXPECT_EQ(other->GetModelViewMatrix(), view->GetModelViewMatrix());
    double stored = 0.0;
    EXPECT_TRUE(Vy::RegistryUtil::Load(L"OffsetDialog", L"EDIT_OFFSET", stored));
    EXPECT_EQ(stored, 1.0);

    // The next dialog starts with it; cancel changes nothing.
    ui->QueueDialogAnswer(IDCANCEL);
    EXPECT_TRUE(Run(*view, kNormalOffset).empty());
    EXPECT_EQ(ui->GetDialogs().back().request.fields.front().value, L"1");
    EXPECT_DOUBLE_EQ((*MeshesOf(other)[0]->GetPrimitive()->GetVertexArray())[0].z, 1.0);
    EXPECT_FALSE(frame.IsCommandRunning());
}

// A model that names no work body (as a file may leave it) still gives a
// copy with one: a new empty body in the copied tree.
TEST_F(OffsetCommand, ACopyOfAModelWithoutWorkBodyGetsOne)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Tarnwick_BREPView* other = Open<Tarnwick_BREPView>(false);
    Add(UnitTriangle());
    document.GetVymModel()->SetWorkBody(nullptr);
    ui->QueueDialogAnswer(IDOK, {{OffsetDialog::IDC_OFFSET, L"1"}});
    ASSERT_EQ(Run(*view, kNormalOffset).size(), 1u);
    const Vy::VymBody* work = other->GetModel()->GetWorkBody();
    ASSERT_TRUE(work);
    EXPECT_TRUE(work->GetShapes().empty());
    ASSERT_EQ(work->GetParentInstances().size(), 1u);
    EXPECT_EQ(work->GetParentInstances().front()->GetParentAssembly(),
              other->GetModel()->GetRootInstance()->GetChildAssembly().get());
    EXPECT_EQ(MeshesOf(other).size(), 1u);
}

// A stored amount of 4 bytes is not an amount: the dialog starts with 0.
TEST_F(OffsetCommand, AStoredValueOfAnotherSizeIsIgnored)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Open<Tarnwick_BREPView>(false);
    Vy::RegistryUtil::Save(L"OffsetDialog", L"EDIT_OFFSET", int32_t{7});
    ui->QueueDialogAnswer(IDCANCEL);
    EXPECT_TRUE(Run(*view, kCylinderOffset).empty());
    ASSERT_EQ(ui->GetDialogs().size(), 1u);
    EXPECT_EQ(ui->GetDialogs().back().request.fields.front().value, L"0");
}

// The cylindrical offset of a B-rep box: the copy's tessellation is moved in
// the other view, the command view's B-rep keeps its tessellation; a model
// too far from the axis is refused before anything changes: the other view
// keeps the last result and the document stays unmodified.
TEST_F(OffsetCommand, TheCylindricalOffsetMovesTheCopyOnly)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Tarnwick_BREPView* other = Open<Tarnwick_BREPView>(false);
    const auto model = document.GetVymModel();
    Vy::Test::MakeBox(*model, *model->GetWorkBody(), ON_3dVector(1, 2, 3));
    const auto source = MeshesOf(view);
    ASSERT_EQ(source.size(), 1u);
    const auto sourceVertices = *source[0]->GetPrimitive()->GetVertexArray();

    ui->QueueDialogAnswer(IDOK, {{OffsetDialog::IDC_OFFSET, L"0.5"}});
    ASSERT_EQ(Run(*view, kCylinderOffset).size(), 1u);
    EXPECT_EQ(*MeshesOf(view)[0]->GetPrimitive()->GetVertexArray(), sourceVertices);
    const auto copies = MeshesOf(other);
    ASSERT_EQ(copies.size(), 1u);
    double largest = 0.0;
    for (const ON_3dPoint& p : *copies[0]->GetPrimitive()->GetVertexArray())
        largest = std::max(largest, std::hypot(p.x, p.y));
    EXPECT_GT(largest, std::hypot(1.0, 2.0) + 1e-3) << "the corners move out";
    EXPECT_LE(largest, std::hypot(1.0, 2.0) + 0.5 + 1e-9);
    EXPECT_TRUE(other->GetModel()->GetWorkBody()) << "the copy has a work body, as every result model";

    model->GetWorkBody()->EraseAllShapes();
    Add(HealTest::MakeMesh({{5000, 0, 0}, {5001, 0, 0}, {5000, 1, 1000}}, {{0, 1, 2}}));
    const auto result = *copies[0]->GetPrimitive()->GetVertexArray();
    document.SetModifiedFlag(FALSE);
    ui->QueueDialogAnswer(IDOK, {{OffsetDialog::IDC_OFFSET, L"0.5"}});
    const std::vector<std::wstring> texts = Run(*view, kCylinderOffset);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(L"格子が大きすぎます"), std::wstring::npos) << texts[0];
    ASSERT_EQ(MeshesOf(other).size(), 1u);
    EXPECT_EQ(MeshesOf(other)[0], copies[0]) << "the last result stays";
    EXPECT_EQ(*MeshesOf(other)[0]->GetPrimitive()->GetVertexArray(), result);
    EXPECT_FALSE(document.IsModified());
    EXPECT_FALSE(frame.IsCommandRunning());
}

namespace {

// Triangles of `after` whose face vector no longer points the way the same
// triangle's did in `before` (both meshes with the same triangles).
size_t TurnedTriangles(const VyaMeshPrimitive& before, const VyaMeshPrimitive& after)
{
    const auto& p0 = *before.GetVertexArray();
    const auto& p1 = *after.GetVertexArray();
    size_t turned = 0;
    for (const auto& t : *after.GetVertexIndexArray()) {
        const ON_3dVector a = ON_CrossProduct(p0[t[1]] - p0[t[0]], p0[t[2]] - p0[t[1]]);
        const ON_3dVector b = ON_CrossProduct(p1[t[1]] - p1[t[0]], p1[t[2]] - p1[t[1]]);
        turned += ON_DotProduct(a, b) > 0.0 ? 0 : 1;
    }
    return turned;
}

} // namespace

// An amount that would turn triangles over (inwards past the middle of a
// small box, or so far out that neighbouring vertices pass each other) is
// refused with its reason before anything changes: the other view keeps
// what it showed. An amount that keeps every triangle facing its way moves
// the copy as before.
TEST_F(OffsetCommand, AnAmountThatWouldTurnTrianglesOverIsRefused)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Tarnwick_BREPView* other = Open<Tarnwick_BREPView>(false);
    const auto source = Add(HealTest::MakeBox(ON_3dPoint(-0.5, -1, -1.5), ON_3dPoint(0.5, 1, 1.5)));
    struct Case
    {
        UINT command;
        const wchar_t* amount;
        int refused; // 0 moves, 1 refused, 2 either, as long as nothing turns over
    };
    const Case cases[] = {
        {kNormalOffset, L"0.05", 0},       {kNormalOffset, L"-1", 1},    {kNormalOffset, L"2147483647", 2},
        {kCylinderOffset, L"0.05", 0},     {kCylinderOffset, L"-1", 2},  {kCylinderOffset, L"2147483647", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " " + std::string(c.amount, c.amount + std::wcslen(c.amount)));
        const auto before = MeshesOf(other);
        ui->QueueDialogAnswer(IDOK, {{OffsetDialog::IDC_OFFSET, c.amount}});
        const std::vector<std::wstring> texts = Run(*view, c.command);
        ASSERT_EQ(texts.size(), 1u);
        const auto after = MeshesOf(other);
        const bool refused = texts[0].find(L"裏返る") != std::wstring::npos;
        if (c.refused != 2) {
            EXPECT_EQ(refused, c.refused == 1) << texts[0];
        }
        if (refused) {
            EXPECT_EQ(after, before) << "the other view keeps what it showed";
        } else {
            EXPECT_EQ(texts[0].substr(texts[0].size() - 4), L" sec") << texts[0];
            ASSERT_EQ(after.size(), 1u);
        }
        // Whatever happened, no mesh in the other view faces against the source.
        for (const auto& mesh : after)
            EXPECT_EQ(TurnedTriangles(*source->GetPrimitive(), *mesh->GetPrimitive()), 0u);
    }
}

namespace {

// The signed volume of a closed mesh (from its first vertex, so that far
// from the origin the terms do not swamp the sum): positive when its
// triangles face out.
double SignedVolume(const VyaMeshPrimitive& mesh)
{
    const auto& p = *mesh.GetVertexArray();
    double volume = 0;
    for (const auto& t : *mesh.GetVertexIndexArray())
        volume += ON_DotProduct(p[t[0]] - p[0], ON_CrossProduct(p[t[1]] - p[0], p[t[2]] - p[0])) / 6;
    return volume;
}

} // namespace

// An amount inwards far larger than a closed mesh moves every vertex through
// the middle to the other side: each triangle keeps its direction, and the
// mesh comes out inside out (a box of 1e-9 offset by -1 became a box of
// volume -1.68). The normal offset refuses it with its reason before anything
// changes; neither offset leaves a closed mesh facing in.
TEST_F(OffsetCommand, AnAmountThatWouldTurnAClosedMeshInsideOutIsRefused)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Tarnwick_BREPView* other = Open<Tarnwick_BREPView>(false);
    for (const double size : {1e-9, 1e-3}) {
        const auto source = Add(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(size, size, size)));
        ASSERT_GT(SignedVolume(*source->GetPrimitive()), 0.0);
        for (const UINT command : {kNormalOffset, kCylinderOffset}) {
            SCOPED_TRACE(std::to_string(command) + " on a box of " + std::to_string(size));
            const auto before = MeshesOf(other);
            ui->QueueDialogAnswer(IDOK, {{OffsetDialog::IDC_OFFSET, L"-1"}});
            const std::vector<std::wstring> texts = Run(*view, command);
            ASSERT_EQ(texts.size(), 1u);
            const bool refused = texts[0].find(L"裏返る") != std::wstring::npos;
            if (command == kNormalOffset) {
                EXPECT_TRUE(refused) << texts[0];
            }
            if (refused) {
                EXPECT_EQ(MeshesOf(other), before) << "the other view keeps what it showed";
            }
            for (const auto& mesh : MeshesOf(other))
                EXPECT_GE(SignedVolume(*mesh->GetPrimitive()), 0.0) << "a closed mesh facing in";
        }
        document.GetVymModel()->GetWorkBody()->EraseShape(source);
    }
}

TEST(OffsetCommandMenu, IdentifiersBuildTheirCommands)
{
    int found = 0;
    for (const ViewCommandEntry& entry : GetViewCommandTable()) {
        if (entry.nID != kNormalOffset && entry.nID != kCylinderOffset)
            continue;
        ++found;
        ASSERT_TRUE(entry.make) << entry.nID;
        const auto command = entry.make(nullptr, entry.extra);
        if (entry.nID == kNormalOffset)
            EXPECT_TRUE(dynamic_cast<OffsetMeshCommand*>(command.get()));
        else
            EXPECT_TRUE(dynamic_cast<OffsetCylinderCommand*>(command.get()));
    }
    EXPECT_EQ(found, 2);
}
