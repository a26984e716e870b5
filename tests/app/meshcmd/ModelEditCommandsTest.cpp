// Merging, scaling and deleting the shapes of a view's model, and the
// bounding-box accumulation the mesh commands share.
#include "app/frame/CollectViewMeshes.h"
#include "app/frame/MeshCommandUtil.h"
#include "app/meshcmd/ModelEditCommands.h"
#include "app/frame/CTarnwickView.h"
#include "app/frame/OptionDialogs.h"
#include "core/drawer/VyvMeshSelectionPortion.h"
#include "core/drawer/VyvPointSetSelectionPortion.h"
#include "core/framework/VycPickTool.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymInstance.h"
#include "core/model/VymPointSet.h"
#include "core/model/VymRasterImage3D.h"
#include "platform/mfc/CCmdUI.h"
#include "tests/app/heal/HealTestMeshes.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/core/tessellation/TessellationBodies.h"

#include "platform/win32/MessageBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <limits>

namespace {

constexpr UINT kMerge = 32986;
constexpr UINT kScale = 33144;
constexpr UINT kDelete = 32789;

class ModelEdit : public ProgramFrameTest::ProgramFrame
{
protected:
    // A mesh shape in a new body under a new instance (or in `body`).
    boost::intrusive_ptr<Vy::VymMesh> Add(const HealTest::MeshPtr& mesh, Vy::VymBody* body = nullptr)
    {
        const auto model = document.GetVymModel();
        auto shape = model->Create<Vy::VymMesh>();
        shape->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(mesh));
        if (!body) {
            auto fresh = model->Create<Vy::VymBody>();
            auto instance = model->Create<Vy::VymInstance>();
            instance->SetChildBody(fresh);
            model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
            body = fresh.get();
        }
        body->AddShape(shape);
        return shape;
    }
    void InstanceAgain(Vy::VymBody* body)
    {
        const auto model = document.GetVymModel();
        auto instance = model->Create<Vy::VymInstance>();
        instance->SetChildBody(body);
        model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
    }
};

size_t TriangleCount(const boost::intrusive_ptr<Vy::VymMesh>& mesh)
{
    return mesh->GetPrimitive()->GetVertexIndexArray()->size();
}

template <class Portion>
std::shared_ptr<Vy::VyvSelectionPortion> Listing(std::vector<unsigned> elements)
{
    auto portion = std::make_shared<Portion>();
    portion->m_elements = std::move(elements);
    return portion;
}

// A pick tool made the view's tool, holding `selection`.
std::shared_ptr<Vy::VycPickTool> Select(CTarnwickView& view, const std::vector<Vy::VyvSelectionInfo>& selection)
{
    auto tool = std::make_shared<Vy::VycPickTool>();
    view.SetCurrentTool(tool);
    tool->SetSelectedElements(selection);
    return tool;
}

} // namespace

// Three meshes (one in a body under two instances) beside a B-rep body
// with a tessellation: the first keeps its triangles and gains the others',
// which leave their bodies; the tessellation stays as it was.
TEST_F(ModelEdit, MergeKeepsEveryTriangleInTheFirstMesh)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto model = document.GetVymModel();
    const auto first = Add(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    const auto second = Add(HealTest::MakeBox(ON_3dPoint(2, 0, 0), ON_3dPoint(3, 1, 1)));
    const auto third = Add(HealTest::MakeBox(ON_3dPoint(4, 0, 0), ON_3dPoint(5, 1, 1)));
    InstanceAgain(second->GetParentBody());
    Vy::Test::MakeBox(*model, *model->GetWorkBody(), ON_3dVector(1, 1, 1));
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> tessellation;
    ASSERT_TRUE(CollectEditableMeshesOfModel(model, nullptr, tessellation, false));
    const size_t proxyTriangles = TriangleCount(tessellation.back());
    Vy::VymBody* secondBody = second->GetParentBody();

    EXPECT_TRUE(Run(*view, kMerge).empty());
    EXPECT_EQ(TriangleCount(first), 36u);
    EXPECT_EQ(first->GetPrimitive()->GetVertexArray()->size(), 24u);
    EXPECT_FALSE(second->GetParentBody());
    EXPECT_FALSE(third->GetParentBody());
    EXPECT_TRUE(secondBody->GetShapes().empty()) << "the body stays, empty";
    EXPECT_EQ(TriangleCount(tessellation.back()), proxyTriangles);
    EXPECT_FALSE(tessellation.back()->GetParentBody());
}

// The merge takes the meshes the view shows, where it shows them: hidden
// meshes (a hidden shape, a mesh under a hidden instance) stay as they are,
// and a mesh under another placement than the first mesh's joins it where it
// was seen (here one placed 5 along y, the first 10 along x); a body under
// two placements joins once per placement.
TEST_F(ModelEdit, MergeTakesTheShownMeshesWhereTheyAreShown)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto placeAt = [](const boost::intrusive_ptr<Vy::VymMesh>& mesh, double x, double y) {
        ON_Xform move;
        move.Translation(x, y, 0);
        mesh->GetParentBody()->GetParentInstances().front()->SetTransform(move);
    };
    const auto first = Add(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    placeAt(first, 10, 0);
    const auto placed = Add(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    placeAt(placed, 0, 5);
    const auto hiddenShape = Add(HealTest::MakeBox(ON_3dPoint(2, 0, 0), ON_3dPoint(3, 1, 1)));
    hiddenShape->SetVisible(false);
    const auto hiddenInstance = Add(HealTest::MakeBox(ON_3dPoint(4, 0, 0), ON_3dPoint(5, 1, 1)));
    hiddenInstance->GetParentBody()->GetParentInstances().front()->SetVisible(false);
    const auto twice = Add(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    placeAt(twice, 20, 0);
    InstanceAgain(twice->GetParentBody());   // unplaced: at the origin

    EXPECT_TRUE(Run(*view, kMerge).empty());
    EXPECT_EQ(TriangleCount(first), 48u);
    EXPECT_FALSE(placed->GetParentBody());
    EXPECT_FALSE(twice->GetParentBody());
    EXPECT_TRUE(hiddenShape->GetParentBody());
    EXPECT_TRUE(hiddenInstance->GetParentBody());
    EXPECT_EQ(TriangleCount(hiddenShape), 12u);
    EXPECT_EQ(TriangleCount(hiddenInstance), 12u);
    // In the first mesh's body (placed 10 along x) the others lie where they
    // were shown: corners at (-10, 5), (10, 0) and (-10, 0).
    const auto& vertices = *first->GetPrimitive()->GetVertexArray();
    for (const ON_3dPoint& corner : {ON_3dPoint(0, 0, 0), ON_3dPoint(-10, 5, 0), ON_3dPoint(10, 0, 0),
                                     ON_3dPoint(-10, 0, 0)})
        EXPECT_NE(std::find(vertices.begin(), vertices.end(), corner), vertices.end()) << corner.x << " " << corner.y;
    EXPECT_TRUE(document.IsModified());
}

// Scaling by (2, 1, 1) without a selection doubles every x once, also of a
// vertex array two meshes share; with a pick selection only the selected
// shape is scaled.
TEST_F(ModelEdit, ScalingTakesTheSelectionOrEveryShapeOnce)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto a = Add(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    const auto b = Add(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    b->GetModifiablePrimitive()->SetVertexArray(a->GetModifiablePrimitive()->GetModifiableVertexArray());
    const auto c = Add(HealTest::MakeBox(ON_3dPoint(3, 0, 0), ON_3dPoint(4, 1, 1)));
    const auto maxX = [](const boost::intrusive_ptr<Vy::VymMesh>& mesh) {
        double x = -std::numeric_limits<double>::infinity();
        for (const auto& p : *mesh->GetPrimitive()->GetVertexArray())
            x = std::max(x, p.x);
        return x;
    };

    ui->QueueDialogAnswer(IDOK, {{TransformDialog::IDC_SCALE[0], L"2"}});
    EXPECT_TRUE(Run(*view, kScale).empty());
    EXPECT_DOUBLE_EQ(maxX(a), 2.0);
    EXPECT_DOUBLE_EQ(maxX(c), 8.0);

    auto tool = std::make_shared<Vy::VycPickTool>();
    view->SetCurrentTool(tool);
    tool->SetSelectedElements({Vy::VyvSelectionInfo({}, c)});
    ui->QueueDialogAnswer(IDOK, {{TransformDialog::IDC_SCALE[0], L"0.5"}});
    EXPECT_TRUE(Run(*view, kScale).empty());
    EXPECT_DOUBLE_EQ(maxX(a), 2.0);
    EXPECT_DOUBLE_EQ(maxX(c), 4.0);
    view->SetCurrentTool(nullptr);
}

// Every shape of a pick selection is scaled, the records of triangles of a
// mesh as its whole shape, and the shape between them that is not selected
// stays as it was.
TEST_F(ModelEdit, ScalingTakesEverySelectedShape)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto first = Add(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    const auto skipped = Add(HealTest::MakeBox(ON_3dPoint(2, 0, 0), ON_3dPoint(3, 1, 1)));
    const auto last = Add(HealTest::MakeBox(ON_3dPoint(4, 0, 0), ON_3dPoint(5, 1, 1)));
    const auto maxY = [](const boost::intrusive_ptr<Vy::VymMesh>& mesh) {
        double y = -std::numeric_limits<double>::infinity();
        for (const auto& p : *mesh->GetPrimitive()->GetVertexArray())
            y = std::max(y, p.y);
        return y;
    };
    auto triangles = std::make_shared<Vy::VyvMeshSelectionTrianglePortion>();
    triangles->m_elements = {0, 1};
    auto tool = std::make_shared<Vy::VycPickTool>();
    view->SetCurrentTool(tool);
    tool->SetSelectedElements({Vy::VyvSelectionInfo({}, first), Vy::VyvSelectionInfo({}, last, triangles)});

    ui->QueueDialogAnswer(IDOK, {{TransformDialog::IDC_SCALE[1], L"3"}});
    EXPECT_TRUE(Run(*view, kScale).empty());
    EXPECT_DOUBLE_EQ(maxY(first), 3.0);
    EXPECT_DOUBLE_EQ(maxY(skipped), 1.0);
    EXPECT_DOUBLE_EQ(maxY(last), 3.0);
    view->SetCurrentTool(nullptr);
}

// A box mesh down a nested branch (instance, assembly, instance, body)
// beside another mesh: deleting two listed triangles keeps the other ten in
// their order; deleting the rest removes the mesh and the whole branch, and
// the root assembly keeps the other mesh. Each run clears the selection and
// marks the document.
TEST_F(ModelEdit, DeletingTrianglesKeepsTheRestAndAnEmptiedMeshTakesItsBranch)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto model = document.GetVymModel();
    const auto other = Add(HealTest::MakeBox(ON_3dPoint(2, 0, 0), ON_3dPoint(3, 1, 1)));
    const auto rootChildren = model->GetRootInstance()->GetChildAssembly()->GetChildInstances();
    auto outer = model->Create<Vy::VymInstance>();
    auto assembly = model->Create<Vy::VymAssembly>();
    auto inner = model->Create<Vy::VymInstance>();
    auto body = model->Create<Vy::VymBody>();
    inner->SetChildBody(body);
    assembly->AddChildInstance(inner, false);
    outer->SetChildAssembly(assembly);
    model->GetRootInstance()->GetChildAssembly()->AddChildInstance(outer, false);
    const auto box = Add(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)), body.get());
    auto expected = *box->GetPrimitive()->GetVertexIndexArray();
    expected.erase(expected.begin() + 5);
    expected.erase(expected.begin() + 0);
    const Vy::VyvSelectionInfo::InstancePath path{outer, inner};

    document.SetModifiedFlag(FALSE);
    auto tool = Select(*view, {Vy::VyvSelectionInfo(path, box, Listing<Vy::VyvMeshSelectionTrianglePortion>({0, 5}))});
    EXPECT_TRUE(Run(*view, kDelete).empty());
    EXPECT_EQ(*box->GetPrimitive()->GetVertexIndexArray(), expected);
    EXPECT_EQ(box->GetParentBody(), body.get());
    EXPECT_TRUE(tool->GetSelectedElements().empty());
    EXPECT_TRUE(document.IsModified());

    std::vector<unsigned> all(10);
    std::iota(all.begin(), all.end(), 0u);
    document.SetModifiedFlag(FALSE);
    tool->SetSelectedElements({Vy::VyvSelectionInfo(path, box, Listing<Vy::VyvMeshSelectionTrianglePortion>(all))});
    EXPECT_TRUE(Run(*view, kDelete).empty());
    EXPECT_FALSE(box->GetParentBody());
    EXPECT_TRUE(body->GetParentInstances().empty());
    EXPECT_TRUE(assembly->GetParentInstances().empty());
    EXPECT_EQ(model->GetRootInstance()->GetChildAssembly()->GetChildInstances(), rootChildren)
        << "the root assembly keeps the other mesh's instance, and only the branch left";
    EXPECT_TRUE(other->GetParentBody());
    EXPECT_EQ(TriangleCount(other), 12u);
    EXPECT_TRUE(document.IsModified());
    view->SetCurrentTool(nullptr);
}

// The records of one shape are joined before anything is deleted: a body
// under two instances picked through both deletes the union of the two
// listings once; a point set loses its listed points, a whole record takes
// its shape, and a body tessellation (no parent body) is left alone.
TEST_F(ModelEdit, DeletingJoinsTheRecordsOfAShape)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto model = document.GetVymModel();
    const auto shared = Add(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    InstanceAgain(shared->GetParentBody());
    const auto& instances = shared->GetParentBody()->GetParentInstances();
    ASSERT_EQ(instances.size(), 2u);
    const Vy::VyvSelectionInfo::InstancePath first{instances.front()}, second{instances.back()};
    auto expected = *shared->GetPrimitive()->GetVertexIndexArray();
    expected.erase(expected.begin(), expected.begin() + 3);

    auto points = model->Create<Vy::VymPointSet>();
    points->SetPoints({ON_3fPoint(0, 0, 0), ON_3fPoint(1, 0, 0), ON_3fPoint(2, 0, 0), ON_3fPoint(3, 0, 0)});
    model->GetWorkBody()->AddShape(points);
    const auto whole = Add(HealTest::MakeBox(ON_3dPoint(4, 0, 0), ON_3dPoint(5, 1, 1)));
    Vy::Test::MakeBox(*model, *model->GetWorkBody(), ON_3dVector(1, 1, 1));
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes;
    ASSERT_TRUE(CollectEditableMeshesOfModel(model, nullptr, meshes, false));
    const auto proxy = meshes.back();
    ASSERT_FALSE(proxy->GetParentBody());
    const size_t proxyTriangles = TriangleCount(proxy);

    Select(*view, {Vy::VyvSelectionInfo(first, shared, Listing<Vy::VyvMeshSelectionTrianglePortion>({0, 1})),
                   Vy::VyvSelectionInfo(second, shared, Listing<Vy::VyvMeshSelectionTrianglePortion>({1, 2})),
                   Vy::VyvSelectionInfo({}, points, Listing<Vy::VyvPointSetSelectionPortion>({1, 3})),
                   Vy::VyvSelectionInfo({}, whole), Vy::VyvSelectionInfo({}, proxy)});
    EXPECT_TRUE(Run(*view, kDelete).empty());
    EXPECT_EQ(*shared->GetPrimitive()->GetVertexIndexArray(), expected);
    EXPECT_EQ(points->GetPoints(), (std::vector<ON_3fPoint>{ON_3fPoint(0, 0, 0), ON_3fPoint(2, 0, 0)}));
    EXPECT_EQ(points->GetParentBody(), model->GetWorkBody());
    EXPECT_FALSE(whole->GetParentBody());
    EXPECT_EQ(TriangleCount(proxy), proxyTriangles);

    Select(*view, {Vy::VyvSelectionInfo({}, points, Listing<Vy::VyvPointSetSelectionPortion>({0, 1}))});
    EXPECT_TRUE(Run(*view, kDelete).empty());
    EXPECT_FALSE(points->GetParentBody());
    view->SetCurrentTool(nullptr);
}

// The delete item is enabled only while the view's tool is a pick tool with
// a selection.
TEST_F(ModelEdit, DeleteItemNeedsAPickSelection)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto mesh = Add(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    const auto enabled = [&] {
        CCmdUI item(kDelete);
        EXPECT_TRUE(item.DoUpdate(view, FALSE));
        return item.IsEnabled();
    };
    EXPECT_FALSE(enabled()) << "no tool";
    auto tool = Select(*view, {});
    EXPECT_FALSE(enabled()) << "empty selection";
    EXPECT_TRUE(Run(*view, kDelete).empty());
    EXPECT_EQ(mesh->GetParentBody()->GetShapes().size(), 1u);
    tool->SetSelectedElements({Vy::VyvSelectionInfo({}, mesh)});
    EXPECT_TRUE(enabled());
    view->SetCurrentTool(nullptr);
    EXPECT_FALSE(enabled()) << "the tool is gone";
}

TEST(BoundingBoxAccumulation, UnionAndGrow)
{
    const ON_BoundingBox empty;
    const ON_BoundingBox unit(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    const ON_BoundingBox far(ON_3dPoint(2, -1, 0), ON_3dPoint(3, 0.5, 4));
    struct Case
    {
        ON_BoundingBox box, other, expected;
        bool valid;
    };
    const Case cases[] = {
        {empty, unit, unit, true},
        {unit, far, ON_BoundingBox(ON_3dPoint(0, -1, 0), ON_3dPoint(3, 1, 4)), true},
        {unit, empty, unit, true},
        {empty, empty, empty, false},
    };
    for (const Case& c : cases) {
        ON_BoundingBox box = c.box;
        EXPECT_EQ(UnionBoundingBox(box, c.other), c.valid);
        EXPECT_EQ(box.m_min, c.expected.m_min);
        EXPECT_EQ(box.m_max, c.expected.m_max);
    }

    ON_BoundingBox box = unit;
    EXPECT_TRUE(SetOrGrowBoundingBox(box, ON_3dPoint(-1, 0.5, 2), true));
    EXPECT_EQ(box.m_min, ON_3dPoint(-1, 0, 0));
    EXPECT_EQ(box.m_max, ON_3dPoint(1, 1, 2));
    EXPECT_TRUE(SetOrGrowBoundingBox(box, ON_3dPoint(5, 5, 5), false));
    EXPECT_EQ(box.m_min, ON_3dPoint(5, 5, 5));
    EXPECT_EQ(box.m_max, ON_3dPoint(5, 5, 5));
    ON_BoundingBox invalid;
    EXPECT_TRUE(SetOrGrowBoundingBox(invalid, ON_3dPoint(1, 2, 3), true));
    EXPECT_EQ(invalid.m_min, ON_3dPoint(1, 2, 3));
}

// Factors that mirror (an odd number negative) keep a closed box outward
// facing: its signed volume is the scaled volume, positive, and every
// triangle winds as its normal points, with per-triangle and with
// per-corner normals. Two negative factors are a turn, no mirror.
TEST_F(ModelEdit, AMirrorKeepsEveryTriangleFacingItsNormal)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const struct
    {
        const wchar_t* x;
        const wchar_t* y;
        const wchar_t* z;
        double volume;
    } cases[] = {
        {L"-1", L"1", L"1", 1.0}, {L"-1", L"-1", L"-1", 1.0}, {L"1", L"-2", L"1", 2.0}, {L"-1", L"-1", L"1", 1.0}};
    for (const auto& factors : cases) {
        for (const bool perCorner : {false, true}) {
            const std::string name = CString(factors.x).ToUtf8() + " " + CString(factors.y).ToUtf8() + " " +
                                     CString(factors.z).ToUtf8() + (perCorner ? " per corner" : " per triangle");
            document.GetVymModel()->Initialize();
            document.SetModifiedFlag(FALSE);
            HealTest::MeshPtr box = HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
            if (perCorner)
                box->CreateNormalPerVertex();
            else
                box->CreateNormalPerTriangle();
            const auto shape = Add(box);
            ASSERT_GT(box->CalcVolume(ON_3dPoint(0, 0, 0)), 0.0);

            ui->QueueDialogAnswer(IDOK, {{TransformDialog::IDC_SCALE[0], factors.x},
                                         {TransformDialog::IDC_SCALE[1], factors.y},
                                         {TransformDialog::IDC_SCALE[2], factors.z}});
            EXPECT_TRUE(Run(*view, kScale).empty()) << name;
            const auto mesh = shape->GetPrimitive();
            EXPECT_NEAR(mesh->CalcVolume(ON_3dPoint(0, 0, 0)), factors.volume, 1e-12) << name;
            const auto& points = *mesh->GetVertexArray();
            const auto& triangles = *mesh->GetVertexIndexArray();
            const auto& normals = *mesh->GetNormalArray();
            const auto& normalIndices = *mesh->GetNormalIndexArray();
            for (size_t t = 0; t < triangles.size(); ++t) {
                const auto& c = triangles[t];
                const ON_3dVector winding =
                    ON_CrossProduct(points[c[1]] - points[c[0]], points[c[2]] - points[c[0]]);
                for (size_t corner = 0; corner < 3; ++corner) {
                    const size_t n = perCorner ? std::get<1>(normalIndices)[t][corner] : std::get<0>(normalIndices)[t];
                    EXPECT_GT(winding * normals[n], 0.0) << name << ", triangle " << t;
                }
            }
            EXPECT_TRUE(document.IsModified()) << name;
        }
    }
}

// A factor of 0 is refused by the dialog with its reason (the user then
// cancels) and nothing changes, the point set that the transform could
// have flattened included.
TEST_F(ModelEdit, ScalingRefusesAFactorOfZero)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto shape = Add(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    const auto model = document.GetVymModel();
    auto points = model->Create<Vy::VymPointSet>();
    points->SetPoints({ON_3fPoint(1, 2, 3)});
    shape->GetParentBody()->AddShape(points);
    const auto vertices = *shape->GetPrimitive()->GetVertexArray();

    for (const wchar_t* zero : {L"0", L"-0", L"1e-320"}) {
        ui->QueueDialogAnswer(IDOK, {{TransformDialog::IDC_SCALE[1], zero}});
        ui->QueueDialogAnswer(IDCANCEL);
        EXPECT_EQ(Run(*view, kScale), std::vector<std::wstring>{TransformDialog::kZeroFactorText});
        EXPECT_EQ(*shape->GetPrimitive()->GetVertexArray(), vertices);
        EXPECT_EQ(points->GetPoints().front().y, 2.0f);
        EXPECT_FALSE(document.IsModified());
    }
}

// A shape the scaling cannot make (a volume whose voxel axes would shrink
// to nothing) is reported after the others were scaled; the document knows
// of the change.
TEST_F(ModelEdit, AShapeTheScalingRefusesIsReported)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto shape = Add(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    auto image = document.GetVymModel()->Create<Vy::VymRasterImage3D>();
    image->SetVectors(ON_3dVector(1e-30, 0, 0), ON_3dVector(0, 1e-30, 0), ON_3dVector(0, 0, 1e-30));
    shape->GetParentBody()->AddShape(image);

    ui->QueueDialogAnswer(IDOK, {{TransformDialog::IDC_SCALE[0], L"1e-300"},
                                 {TransformDialog::IDC_SCALE[1], L"1e-300"},
                                 {TransformDialog::IDC_SCALE[2], L"1e-300"}});
    EXPECT_EQ(Run(*view, kScale), std::vector<std::wstring>{TransformText::kFailed});
    double maxX = 0;
    for (const auto& p : *shape->GetPrimitive()->GetVertexArray())
        maxX = std::max(maxX, p.x);
    EXPECT_DOUBLE_EQ(maxX, 1e-300);
    EXPECT_TRUE(document.IsModified());
}

// A factor the dialog takes but under which a shape's coordinates would
// leave the range of numbers (1e308 on a box reaching x = 10) leaves that
// shape as it was and reports it; another shape that stays in range is
// scaled.
TEST_F(ModelEdit, AShapeScaledOutOfRangeIsRefusedUntouched)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto far = Add(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(10, 1, 1)));
    const auto near = Add(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1e-300, 1, 1)));
    const auto farVertices = *far->GetPrimitive()->GetVertexArray();

    ui->QueueDialogAnswer(IDOK, {{TransformDialog::IDC_SCALE[0], L"1e308"}});
    EXPECT_EQ(Run(*view, kScale), std::vector<std::wstring>{TransformText::kFailed});
    EXPECT_EQ(*far->GetPrimitive()->GetVertexArray(), farVertices);
    double nearMaxX = 0;
    for (const auto& p : *near->GetPrimitive()->GetVertexArray())
        nearMaxX = std::max(nearMaxX, p.x);
    EXPECT_DOUBLE_EQ(nearMaxX, 1e8);
    EXPECT_TRUE(document.IsModified());
}

// The first mesh's body shown twice (at the origin and 10 along y) with a
// second mesh beside it: the second joins once in the body's own
// coordinates, so the view shows the same two boxes at each placement as
// before and no third copy 20 along y. A mesh of another body would show
// up again at every placement of the first's body: it stays as it is.
TEST_F(ModelEdit, MergeIntoABodyShownTwiceAddsNoCopies)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto first = Add(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    const auto beside = Add(HealTest::MakeBox(ON_3dPoint(2, 0, 0), ON_3dPoint(3, 1, 1)), first->GetParentBody());
    InstanceAgain(first->GetParentBody());
    ON_Xform up;
    up.Translation(0, 10, 0);
    first->GetParentBody()->GetParentInstances().back()->SetTransform(up);
    const auto elsewhere = Add(HealTest::MakeBox(ON_3dPoint(5, 0, 0), ON_3dPoint(6, 1, 1)));

    EXPECT_TRUE(Run(*view, kMerge).empty());
    EXPECT_EQ(TriangleCount(first), 24u);
    EXPECT_FALSE(beside->GetParentBody());
    ON_BoundingBox box;
    ASSERT_TRUE(first->GetPrimitive()->CalcBoundingBox(box));
    EXPECT_EQ(box.m_min, ON_3dPoint(0, 0, 0));
    EXPECT_EQ(box.m_max, ON_3dPoint(3, 1, 1));
    EXPECT_TRUE(elsewhere->GetParentBody());
    EXPECT_EQ(TriangleCount(elsewhere), 12u);
}
