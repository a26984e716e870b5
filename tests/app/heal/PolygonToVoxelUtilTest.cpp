// The polygon-to-voxel conversion from a collected mesh on: the voxel type
// table, refusals before allocation, a stop, the batch road into a model, the
// merging and open-mesh rules, and the voxel size dialog's range logic.
#include "HealTestMeshes.h"

#include "app/heal/PolygonToVoxelDialog.h"
#include "app/heal/PolygonToVoxelUtil.h"
#include "core/base/RegistryUtil.h"
#include "core/model/VymBody.h"
#include "core/model/VymMesh.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "tests/support/ExpectErrors.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace HealTest;

namespace {

struct PolygonToVoxel : ::testing::Test
{
    boost::intrusive_ptr<Vy::VymModel> model = Vy::VymModel::CreateModel();
    std::shared_ptr<ScriptedUiBackEnd> ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope{ui};
    const MeshPtr box = MakeBox(ON_3dPoint(0.2, 0.2, 0.2), ON_3dPoint(0.8, 0.8, 0.8));
    const ON_BoundingBox range{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)};

    boost::intrusive_ptr<Vy::VymMesh> Shape(const MeshPtr& primitive)
    {
        auto shape = model->Create<Vy::VymMesh>();
        shape->SetPrimitive(boost::intrusive_ptr<Vy::VyaMesh>(static_cast<Vy::VyaMesh*>(primitive.get())));
        return shape;
    }
};

size_t BodyShapeCount(const boost::intrusive_ptr<Vy::VymModel>& model)
{
    return model->GetWorkBody() ? model->GetWorkBody()->GetShapes().size() : 0;
}

} // namespace

// Each voxel type ends with the element type its method leaves.
TEST_F(PolygonToVoxel, EachVoxelTypeLeavesItsElementType)
{
    struct Case
    {
        int type;
        bool (*check)(const ImagePtr&);
    };
    const Case cases[] = {
        {0, [](const ImagePtr& i) { return i->IsVolumeType<float>(); }},
        {1, [](const ImagePtr& i) { return i->IsVolumeType<float>(); }},
        {2, [](const ImagePtr& i) { return i->IsVolumeType<unsigned char>(); }},
        {3, [](const ImagePtr& i) { return i->IsVolumeType<unsigned char>(); }},
        {4, [](const ImagePtr& i) { return i->IsVolumeType<ON_3fVector>(); }},
        {5, [](const ImagePtr& i) { return i->IsVolumeType<float>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        PolygonToVoxelBatchParam batch;
        ImagePtr image;
        ASSERT_TRUE(PolygonToVoxelUtil().Voxelize(&batch, model, box, image, range, c.type, 12, 13, 14))
            << std::string(batch.m_message.begin(), batch.m_message.end());
        ASSERT_TRUE(image);
        EXPECT_TRUE(c.check(image));
        EXPECT_EQ(image->VoxelShape(), (std::array<size_t, 3>{12, 13, 14}));
        EXPECT_EQ(image->GetModel(), model.get());
    }
    ImagePtr image;
    EXPECT_EQ(Vy::Test::RuntimeErrorText([&] { PolygonToVoxelUtil().Voxelize(nullptr, model, box, image, range, 6, 8, 8, 8); }),
              "invalid voxel type");
}

// A flat range, a count of zero and a volume beyond the machine's memory are
// refused with a message before any image is made.
TEST_F(PolygonToVoxel, RequestsThatCannotBeVoxelizedAreRefusedBeforeAllocating)
{
    const ON_BoundingBox flat(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 0));
    struct Case
    {
        ON_BoundingBox box;
        int64_t n;
        const wchar_t* message;
    };
    const Case cases[] = {{flat, 10, PolygonToVoxelText::kEmptyRange},
                          {range, 0, PolygonToVoxelText::kEmptyRange},
                          {range, 4000000, PolygonToVoxelText::kTooLarge}};
    for (const Case& c : cases) {
        const size_t before = model->GetRegisteredObjectCount();
        PolygonToVoxelBatchParam batch;
        ImagePtr image;
        EXPECT_FALSE(PolygonToVoxelUtil().Voxelize(&batch, model, box, image, c.box, 5, c.n, c.n, c.n));
        EXPECT_EQ(batch.m_message, c.message);
        EXPECT_FALSE(image);
        EXPECT_EQ(model->GetRegisteredObjectCount(), before);
    }
    // Without a batch parameter the same text is a message box.
    ImagePtr image;
    EXPECT_FALSE(PolygonToVoxelUtil().Voxelize(nullptr, model, box, image, flat, 2, 8, 8, 8));
    EXPECT_EQ(ui->GetMessageTexts(), std::vector<std::wstring>{PolygonToVoxelText::kEmptyRange});
}

// A stopped batch run says nothing and leaves the target model as it was; a
// run that finishes replaces the model's content by the image, over the mesh
// box grown by one margin voxel on each side.
TEST_F(PolygonToVoxel, ABatchRunFillsTheModelOnlyWhenItFinished)
{
    model->GetWorkBody()->AddShape(Shape(MakeBox(ON_3dPoint(5, 5, 5), ON_3dPoint(6, 6, 6))));
    PolygonToVoxelBatchParam batch;
    batch.m_nVoxelCountX = 80;
    batch.m_nVoxelCountY = 81;
    batch.m_nVoxelCountZ = 82;
    batch.m_nVoxelType = 1;
    ui->RequestStop();
    EXPECT_FALSE(PolygonToVoxelUtil().PolygonToVoxelMesh(nullptr, &batch, box, false, model, nullptr, nullptr));
    EXPECT_TRUE(batch.m_message.empty());
    ASSERT_EQ(BodyShapeCount(model), 1u);
    EXPECT_TRUE(model->GetWorkBody()->GetShapes().front()->IsKindOf(Vy::VymMesh::GetThisClass()));

    ScopedUiBackEnd fresh(std::make_shared<ScriptedUiBackEnd>());
    batch.m_nVoxelCountX = 20;
    batch.m_nVoxelCountY = 21;
    batch.m_nVoxelCountZ = 22;
    batch.m_nVoxelType = 5;
    ASSERT_TRUE(PolygonToVoxelUtil().PolygonToVoxelMesh(nullptr, &batch, box, false, model, nullptr, nullptr));
    ASSERT_EQ(BodyShapeCount(model), 1u);
    auto* image = dynamic_cast<Vy::VymRasterImage3D*>(model->GetWorkBody()->GetShapes().front().get());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->VoxelShape(), (std::array<size_t, 3>{22, 23, 24}));
    EXPECT_NEAR(image->GetOrigin().x, 0.2 - 0.6 / 20 * 1.005, 1e-12);
    EXPECT_NEAR(image->GetVectorZ().z, 0.6 + 2 * 0.6 / 22 * 1.005, 1e-12);
}

// Open meshes stop a batch of any type but 0 with the open-mesh text; no mesh
// is "no mesh"; one mesh is voxelised itself, several as a merged copy.
TEST_F(PolygonToVoxel, CollectedMeshesAreMergedUnderTheOpenMeshRules)
{
    const auto a = Shape(box);
    const auto b = Shape(MakeBox(ON_3dPoint(2, 2, 2), ON_3dPoint(3, 3, 3)));
    PolygonToVoxelUtil util;
    bool open = false;
    {
        PolygonToVoxelBatchParam batch;
        batch.m_nVoxelType = 2;
        EXPECT_FALSE(util.MergeMeshesForVoxel({a}, 3, &batch, open));
        EXPECT_TRUE(open);
        EXPECT_EQ(batch.m_message, PolygonToVoxelText::kOpenMesh);
        batch.m_message.clear();
        batch.m_nVoxelType = 0;
        EXPECT_TRUE(util.MergeMeshesForVoxel({a}, 3, &batch, open));
        EXPECT_TRUE(batch.m_message.empty());
        EXPECT_FALSE(util.MergeMeshesForVoxel({}, 0, &batch, open));
        EXPECT_EQ(batch.m_message, PolygonToVoxelText::kNoMesh);
    }
    EXPECT_EQ(util.MergeMeshesForVoxel({a}, 0, nullptr, open).get(), a->GetPrimitive().get());
    EXPECT_FALSE(open);
    const auto merged = util.MergeMeshesForVoxel({a, b}, 0, nullptr, open);
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->GetVertexIndexArray()->size(), 24u);
    EXPECT_NE(merged.get(), a->GetPrimitive().get());
    EXPECT_TRUE(ui->GetMessageTexts().empty());
    // Interactively an open mesh is a warning, and the conversion goes on.
    EXPECT_TRUE(util.MergeMeshesForVoxel({a}, 1, nullptr, open));
    EXPECT_EQ(ui->GetMessageTexts(), std::vector<std::wstring>{PolygonToVoxelText::kOpenMesh});
}

// The distance voxel (type 0) of a closed box: every voxel centre outside
// the box is negative and every one inside positive, whatever the margin
// around the range and wherever the grid puts the box's faces (between voxel
// centres, or exactly through them), near the origin and far from it.
TEST_F(PolygonToVoxel, TheDistanceVoxelOfAClosedBoxIsNegativeOutsideAndPositiveInside)
{
    struct Case
    {
        const char* name;
        ON_3dPoint lo, hi;
        int count; // voxels across the range on every axis
        int margin;
        bool padded; // the range grown by the margin as the command grows it
    };
    const ON_3dPoint far(1.0e5, -1.0e5, 1.0e5);
    const Case cases[] = {
        {"margin 1", ON_3dPoint(0, 0, 0), ON_3dPoint(20, 20, 10), 20, 1, true},
        {"margin 0", ON_3dPoint(0, 0, 0), ON_3dPoint(20, 20, 10), 20, 0, true},
        {"margin 2", ON_3dPoint(0, 0, 0), ON_3dPoint(20, 20, 10), 20, 2, true},
        {"margin 3", ON_3dPoint(0, 0, 0), ON_3dPoint(20, 20, 10), 20, 3, true},
        // A 16^3 grid over [0, 4]^3: the faces pass through voxel centres.
        {"faces through centres", ON_3dPoint(1.125, 1.125, 1.125), ON_3dPoint(2.875, 2.875, 2.875), 16, 0, false},
        {"margin 1 far from the origin", far, far + ON_3dVector(20, 20, 10), 20, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshPtr mesh = MakeBox(c.lo, c.hi);
        ON_BoundingBox range(c.lo, c.hi);
        int n = c.count + 2 * c.margin;
        if (c.padded) {
            const int counts[3] = {c.count, c.count, c.count};
            const int margins[3] = {c.margin, c.margin, c.margin};
            range = CalcPaddedBox(range, counts, margins);
        } else {
            range = ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(4, 4, 4));
        }
        PolygonToVoxelBatchParam batch;
        ImagePtr image;
        ASSERT_TRUE(PolygonToVoxelUtil().Voxelize(&batch, model, mesh, image, range, 0, n, n, n));
        const auto& values = VolumeOf<float>(image);
        const ON_3dVector vx = image->GetVectorX() / n, vy = image->GetVectorY() / n, vz = image->GetVectorZ() / n;
        const ON_3dPoint first = image->GetOrigin() + 0.5 * (vx + vy + vz);
        size_t outsideWrong = 0, insideWrong = 0, outside = 0, inside = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                for (int k = 0; k < n; ++k) {
                    const ON_3dPoint centre = first + double(i) * vx + double(j) * vy + double(k) * vz;
                    const double d = BoxSignedDistance(centre, c.lo, c.hi);
                    const float v = values[i][j][k];
                    if (d < -1e-9) {
                        ++outside;
                        outsideWrong += v < 0 ? 0 : 1;
                    } else if (d > 1e-9) {
                        ++inside;
                        insideWrong += v > 0 ? 0 : 1;
                    }
                    if ((d < -1e-9 && !(v < 0)) || (d > 1e-9 && !(v > 0)))
                        if (outsideWrong + insideWrong <= 3)
                            ADD_FAILURE() << "voxel " << i << " " << j << " " << k << ": distance " << d << ", value " << v;
                }
        EXPECT_EQ(outsideWrong, 0u) << "of " << outside << " outside";
        EXPECT_EQ(insideWrong, 0u) << "of " << inside << " inside";
    }
}

TEST(PolygonToVoxelLevel, TheDistanceOffsetLevelIsSixTenthsOfAVoxelDiagonal)
{
    const auto model = Vy::VymModel::CreateModel();
    const ImagePtr image = MakeImage<float>(model, ON_3dPoint(0, 0, 0), ON_3dPoint(10, 10, 10), {100, 100, 100});
    EXPECT_NEAR(CalcDistanceOffsetLevel(image), 0.6 * std::sqrt(3.0) * 0.1, 1e-12);
}

namespace {

// The dialog's handlers, driven as the user's edits and drags reach them.
class TestVoxelDialog : public PolygonToVoxelDialog
{
public:
    TestVoxelDialog() : PolygonToVoxelDialog(nullptr, nullptr) {}
    void Init() { OnInitDialog(); }
    void Edit(int id, const std::wstring& text)
    {
        SetDlgItemText(id, text.c_str());
        OnControlChange(id);
    }
    void Ok() { OnOK(); }
    void Cancel() { OnCancel(); }
    std::wstring Text(int id) const
    {
        CString text;
        GetDlgItemText(id, text);
        return text.GetString();
    }
};

} // namespace

TEST(PolygonToVoxelDialogTest, OpensWithTheRememberedValuesAndTheWholeBox)
{
    ScopedUiBackEnd scope(std::make_shared<ScriptedUiBackEnd>());
    Vy::RegistryUtil::Save(L"PolygonToVoxelWithSizeDialog", L"Y_SIZE", int32_t{250});
    Vy::RegistryUtil::Save(L"PolygonToVoxelWithSizeDialog", L"TYPE", int32_t{5});
    Vy::RegistryUtil::Save(L"PolygonToVoxelWithSizeDialog", L"X_MARGIN", int16_t{7});   // not 4 bytes: ignored
    TestVoxelDialog dialog;
    dialog.SetBoundingBox(ON_BoundingBox(ON_3dPoint(0, -1, 2), ON_3dPoint(10, 1, 3)));
    dialog.m_bOpenMesh = true;
    dialog.Init();
    EXPECT_EQ(dialog.m_nVoxelCount[1], 250);
    EXPECT_EQ(dialog.m_nMargin[0], 1);
    EXPECT_EQ(dialog.m_nVoxelType, 0) << "an open mesh starts at type 0";
    EXPECT_EQ(dialog.GetControlChoices(PolygonToVoxelDialog::IDC_TYPE)->size(), 4u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(dialog.GetTrackPos(i), i % 2 ? 1000 : 0);
    const auto planes = dialog.MakeClipPlanes();
    ASSERT_EQ(planes.size(), 6u);
    EXPECT_NEAR(planes[0].origin.x, -1e-5, 1e-12);
    EXPECT_EQ(planes[0].zaxis, ON_3dVector(1, 0, 0));
    EXPECT_NEAR(planes[3].origin.y, 1 + 1e-5, 1e-12);
    EXPECT_EQ(planes[3].zaxis, ON_3dVector(0, -1, 0));
}

// Typed values outside the box or across the other end return; a maximum
// equal to the minimum stays; a typed minimum moves its trackbar but not the
// accepted position; trackbars keep two positions apart.
TEST(PolygonToVoxelDialogTest, RangeEditsAndTrackbarsKeepTheRangeInsideTheBox)
{
    ScopedUiBackEnd scope(std::make_shared<ScriptedUiBackEnd>());
    TestVoxelDialog dialog;
    dialog.SetBoundingBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(10, 10, 0)));
    dialog.Init();
    const auto* edit = PolygonToVoxelWithSizeDialog::IDC_RANGE_EDIT;
    const auto* track = PolygonToVoxelWithSizeDialog::IDC_RANGE_TRACK;

    dialog.Edit(edit[0], L"12");   // above the maximum
    EXPECT_EQ(dialog.m_dRange[0], 0.0);
    dialog.Edit(edit[1], L"-1");   // below the box
    EXPECT_EQ(dialog.m_dRange[1], 10.0);
    dialog.Edit(edit[0], L"2.5");
    EXPECT_EQ(dialog.m_dRange[0], 2.5);
    EXPECT_EQ(dialog.GetTrackPos(0), 250);
    EXPECT_EQ(dialog.GetAcceptedTrackPos(0), 0);
    dialog.Edit(edit[1], L"2.5");   // equal is not crossing
    EXPECT_EQ(dialog.m_dRange[1], 2.5);
    dialog.Edit(edit[1], L"10");

    dialog.Edit(track[0], L"999");
    EXPECT_EQ(dialog.GetTrackPos(0), 0) << "back to the accepted position, not to the typed one";
    EXPECT_EQ(dialog.m_dRange[0], 2.5);
    dialog.Edit(track[0], L"998");
    EXPECT_EQ(dialog.GetAcceptedTrackPos(0), 998);
    EXPECT_DOUBLE_EQ(dialog.m_dRange[0], 9.98);
    dialog.Edit(track[1], L"999");
    EXPECT_EQ(dialog.GetTrackPos(1), 1000);

    // An axis of zero extent keeps its trackbars where they are.
    dialog.Edit(edit[4], L"0");
    EXPECT_EQ(dialog.GetTrackPos(4), 0);
    EXPECT_EQ(dialog.GetTrackPos(5), 1000);
}

// OK swaps a minimum left above its maximum and saves the seven values;
// Cancel saves nothing.
TEST(PolygonToVoxelDialogTest, OkSwapsCrossedValuesAndRemembersTheChoice)
{
    ScopedUiBackEnd scope(std::make_shared<ScriptedUiBackEnd>());
    {
        TestVoxelDialog dialog;
        dialog.SetBoundingBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(10, 10, 10)));
        dialog.Init();
        dialog.SetDlgItemText(PolygonToVoxelWithSizeDialog::IDC_RANGE_EDIT[2], L"8");
        dialog.SetDlgItemText(PolygonToVoxelWithSizeDialog::IDC_RANGE_EDIT[3], L"3");
        dialog.SetDlgItemText(PolygonToVoxelWithSizeDialog::IDC_COUNT[2], L"640");
        dialog.SetDlgItemText(PolygonToVoxelDialog::IDC_MARGIN[1], L"4");
        dialog.SetDlgItemText(PolygonToVoxelDialog::IDC_TYPE, VoxelTypeLabels()[3].c_str());
        dialog.Ok();
        ON_BoundingBox range;
        dialog.GetRangeBox(range);
        EXPECT_EQ(range.m_min.y, 3.0);
        EXPECT_EQ(range.m_max.y, 8.0);
    }
    int32_t value = 0;
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"PolygonToVoxelWithSizeDialog", L"Z_SIZE", value));
    EXPECT_EQ(value, 640);
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"PolygonToVoxelWithSizeDialog", L"Y_MARGIN", value));
    EXPECT_EQ(value, 4);
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"PolygonToVoxelWithSizeDialog", L"TYPE", value));
    EXPECT_EQ(value, 3);

    TestVoxelDialog cancelled;
    cancelled.SetBoundingBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    cancelled.Init();
    cancelled.SetDlgItemText(PolygonToVoxelWithSizeDialog::IDC_COUNT[2], L"20");
    cancelled.Cancel();
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"PolygonToVoxelWithSizeDialog", L"Z_SIZE", value));
    EXPECT_EQ(value, 640);
}

// A remembered voxel type that names none of the dialog's types (another
// version's, an edited store) opens the dialog at the first type: OK as
// proposed converts, where it ended in "invalid voxel type" and saved -1,
// so that every later conversion failed the same way.
TEST_F(PolygonToVoxel, ARememberedTypeOutsideTheChoicesOpensAtTheFirstType)
{
    for (const int32_t remembered : {6, 7, -1, 2147483647}) {
        SCOPED_TRACE(remembered);
        Vy::RegistryUtil::Save(L"PolygonToVoxelWithSizeDialog", L"TYPE", remembered);
        ui->QueueDialogAnswer(IDOK, {{PolygonToVoxelWithSizeDialog::IDC_COUNT[0], L"12"},
                                     {PolygonToVoxelWithSizeDialog::IDC_COUNT[1], L"12"},
                                     {PolygonToVoxelWithSizeDialog::IDC_COUNT[2], L"12"}});
        EXPECT_TRUE(PolygonToVoxelUtil().PolygonToVoxelMesh(nullptr, nullptr, box, false, model, nullptr, nullptr));
        EXPECT_EQ(BodyShapeCount(model), 1u);
        int32_t saved = -2;
        ASSERT_TRUE(Vy::RegistryUtil::Load(L"PolygonToVoxelWithSizeDialog", L"TYPE", saved));
        EXPECT_EQ(saved, 0);
    }
    EXPECT_TRUE(ui->GetMessageTexts().empty());
}

// Stop in the interactive run leaves the other view's model as it was, as in
// a batch: the half-filled volume does not replace what it showed.
TEST_F(PolygonToVoxel, AStoppedInteractiveRunLeavesTheTargetModelAsItWas)
{
    model->GetWorkBody()->AddShape(Shape(MakeBox(ON_3dPoint(5, 5, 5), ON_3dPoint(6, 6, 6))));
    ui->QueueDialogAnswer(IDOK, {{PolygonToVoxelWithSizeDialog::IDC_COUNT[0], L"40"},
                                 {PolygonToVoxelWithSizeDialog::IDC_COUNT[1], L"40"},
                                 {PolygonToVoxelWithSizeDialog::IDC_COUNT[2], L"40"},
                                 {PolygonToVoxelDialog::IDC_TYPE, VoxelTypeLabels()[1]}});
    ui->RequestStop();
    EXPECT_FALSE(PolygonToVoxelUtil().PolygonToVoxelMesh(nullptr, nullptr, box, false, model, nullptr, nullptr));
    EXPECT_TRUE(ui->GetMessageTexts().empty());
    ASSERT_EQ(BodyShapeCount(model), 1u);
    EXPECT_TRUE(model->GetWorkBody()->GetShapes().front()->IsKindOf(Vy::VymMesh::GetThisClass()));
}

// "nan" in any one number field of the voxel size dialog, or in all of
// them, is refused: the dialog asks again (the user then cancels) and
// nothing is made, whichever field held it.
TEST_F(PolygonToVoxel, ANumberFieldTheDialogRefusesEndsTheConversion)
{
    std::vector<std::vector<int>> fields;
    for (const int* ids : {PolygonToVoxelWithSizeDialog::IDC_COUNT, PolygonToVoxelDialog::IDC_MARGIN})
        for (int a = 0; a < 3; ++a)
            fields.push_back({ids[a]});
    for (int i = 0; i < 6; ++i) {
        fields.push_back({PolygonToVoxelWithSizeDialog::IDC_RANGE_EDIT[i]});
        fields.push_back({PolygonToVoxelWithSizeDialog::IDC_RANGE_TRACK[i]});
    }
    std::vector<int> all;
    for (const auto& field : fields)
        all.push_back(field.front());
    fields.push_back(all);
    for (const std::vector<int>& nan : fields) {
        SCOPED_TRACE(nan.size() == 1 ? std::to_string(nan.front()) : "every field");
        std::map<int, std::wstring> values;
        for (int id : nan)
            values[id] = L"nan";
        const size_t dialogs = ui->GetDialogs().size();
        ui->QueueDialogAnswer(IDOK, values);
        ui->QueueDialogAnswer(IDCANCEL);
        const size_t before = model->GetRegisteredObjectCount();
        EXPECT_FALSE(PolygonToVoxelUtil().PolygonToVoxelMesh(nullptr, nullptr, box, false, model, nullptr, nullptr));
        EXPECT_EQ(model->GetRegisteredObjectCount(), before) << "no image was made";
        EXPECT_EQ(BodyShapeCount(model), 0u);
        EXPECT_EQ(ui->GetDialogs().size(), dialogs + 2) << "the dialog asked again";
    }
}

// A self-intersecting mesh voxelised as a solid: asked about interactively
// (No ends the conversion with nothing made), silent in batch.
TEST_F(PolygonToVoxel, SelfIntersectionIsAskedAboutOnlyInteractively)
{
    std::vector<ON_3dPoint> points = *box->GetVertexArray();
    std::vector<TI> triangles = *box->GetVertexIndexArray();
    const MeshPtr other = MakeBox(ON_3dPoint(0.5, 0.5, 0.5), ON_3dPoint(0.9, 0.9, 0.9));
    for (const TI& t : *other->GetVertexIndexArray())
        triangles.push_back({t[0] + points.size(), t[1] + points.size(), t[2] + points.size()});
    points.insert(points.end(), other->GetVertexArray()->begin(), other->GetVertexArray()->end());
    const MeshPtr crossing = MakeMesh(points, triangles);

    ui->QueueDialogAnswer(IDOK, {{PolygonToVoxelWithSizeDialog::IDC_COUNT[0], L"12"},
                                 {PolygonToVoxelWithSizeDialog::IDC_COUNT[1], L"12"},
                                 {PolygonToVoxelWithSizeDialog::IDC_COUNT[2], L"12"},
                                 {PolygonToVoxelDialog::IDC_TYPE, VoxelTypeLabels()[3]}});
    ui->QueueMessageBoxAnswer(IDNO);
    const size_t before = model->GetRegisteredObjectCount();
    EXPECT_FALSE(PolygonToVoxelUtil().PolygonToVoxelMesh(nullptr, nullptr, crossing, false, model, nullptr, nullptr));
    EXPECT_EQ(ui->GetMessageTexts(), std::vector<std::wstring>{PolygonToVoxelText::kSelfIntersection});
    EXPECT_EQ(model->GetRegisteredObjectCount(), before) << "no image was made";

    PolygonToVoxelBatchParam batch;
    batch.m_nVoxelCountX = batch.m_nVoxelCountY = batch.m_nVoxelCountZ = 12;
    batch.m_nVoxelType = 3;
    EXPECT_TRUE(PolygonToVoxelUtil().PolygonToVoxelMesh(nullptr, &batch, crossing, false, model, nullptr, nullptr));
    EXPECT_EQ(ui->GetMessageTexts().size(), 1u) << "nothing asked in batch";
    EXPECT_TRUE(batch.m_message.empty());
}
