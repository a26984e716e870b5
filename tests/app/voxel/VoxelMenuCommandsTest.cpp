#include "app/voxel/FillInsideVoxelCommand.h"
#include "app/voxel/PolygonToVoxelCommand.h"
#include "app/frame/VoxelCommandUtil.h"
#include "app/heal/SliceStacking.h"
#include "app/voxel/VoxelToPolygonCommand.h"
#include "core/model/VymBody.h"
#include "core/model/VymFace.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymMesh.h"
#include "core/volumedisplay/VolumeDrawing.h"
#include "ui/ViewBoxBaseDialog.h"
#include "platform/win32/MessageBox.h"
#include "app/voxel/ViewBoxCommand.h"
#include "core/geometry/ResourceHandleSwapper.h"
#include "ui/UILibrary.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/app/voxel/VoxelTestImages.h"
#include "tests/core/base/TempFolder.h"
#include "tests/core/tessellation/TessellationBodies.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

using VoxelTest::MakeFilledImage;

namespace {

using Messages = std::vector<std::wstring>;

class VoxelMenu : public ProgramFrameTest::ProgramFrame
{
};

} // namespace

// Every voxel command is reached through the view's table; on a model
// without voxels each says so, the conversions without a second view say
// that there is nowhere to show the result, and the clip box opens its
// polygon form.
TEST_F(VoxelMenu, EveryIdentifierReachesItsCommand)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const Messages noVoxel{VoxelCommandText::kNoVoxel};
    for (UINT id : {33103u, 33082u, 33115u, 33114u, 33142u, 33089u, 33075u})
        EXPECT_EQ(Run(*view, id), noVoxel) << id;
    for (UINT id : {33073u, 33107u})
        EXPECT_EQ(Run(*view, id), Messages{PolygonToVoxelCommandText::kNoTargetView}) << id;
    // The clip box of a model with a mesh (and no voxels) opens its polygon
    // form; its OK leaves six clip planes around the mesh's box.
    auto mesh = document.GetVymModel()->Create<Vy::VymMesh>();
    boost::intrusive_ptr<Vy::VyaMesh> box(new Vy::VyaMesh);
    box->SetDataAsBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3)));
    mesh->SetPrimitive(box);
    document.GetVymModel()->GetWorkBody()->AddShape(mesh);
    const size_t dialogs = ui->GetDialogs().size();
    const auto shown = Run(*view, 33116);
    for (const auto& m : shown) ADD_FAILURE() << CString(m.c_str()).ToUtf8();
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(ui->GetDialogs().size(), dialogs + 1);
    ASSERT_EQ(view->GetClipPlanes().size(), 6u);
    EXPECT_NEAR(view->GetClipPlanes()[5].origin.z, 3.0 + 0.001 * (3.0 + 1e-6) + 1e-5, 1e-12);
}

// A flat model far from the origin still opens the clip box: its thickness
// is 0 along one axis and the fixed widening of 1e-9 units is below the
// spacing of doubles at 1e8, so that axis had no range and the dialog
// refused to open. Every axis keeps a range around the model, and the
// planes of its OK enclose it.
TEST_F(VoxelMenu, TheClipBoxOfAFlatModelFarAwayEnclosesIt)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto body = document.GetVymModel()->GetWorkBody();
    for (const double place : {0.0, 1e6, 1e8, 4e9}) {
        auto mesh = document.GetVymModel()->Create<Vy::VymMesh>();
        boost::intrusive_ptr<Vy::VyaMesh> flat(new Vy::VyaMesh);
        flat->SetDataAsBox(ON_BoundingBox(ON_3dPoint(place, place, place), ON_3dPoint(place + 1, place + 2, place)));
        mesh->SetPrimitive(flat);
        body->EraseAllShapes();
        body->AddShape(mesh);
        view->SetClipPlanes({});
        const auto shown = Run(*view, 33116);
        for (const auto& m : shown)
            ADD_FAILURE() << place << ": " << CString(m.c_str()).ToUtf8();
        ASSERT_EQ(view->GetClipPlanes().size(), 6u) << place;
        const auto& planes = view->GetClipPlanes();
        const double extent[3] = {1, 2, 0};
        for (int a = 0; a < 3; ++a) {
            const double lo = planes[static_cast<size_t>(2 * a)].origin[a];
            const double hi = planes[static_cast<size_t>(2 * a + 1)].origin[a];
            EXPECT_LT(lo, place) << place << " axis " << a;
            EXPECT_GT(hi, place + extent[a]) << place << " axis " << a;
        }
    }
}

// With nothing shown (an empty model, or its only body hidden) there is no
// box to clip to: the command says so in the program's language and opens
// no dialog (it reported the dialog's own refusal of empty ranges, in
// English).
TEST_F(VoxelMenu, TheClipBoxWithNothingShownSaysSo)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const Messages nothing{ViewBoxCommandText::kNothingShown};
    EXPECT_EQ(Run(*view, 33116), nothing) << "empty";
    auto mesh = document.GetVymModel()->Create<Vy::VymMesh>();
    boost::intrusive_ptr<Vy::VyaMesh> box(new Vy::VyaMesh);
    box->SetDataAsBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3)));
    mesh->SetPrimitive(box);
    document.GetVymModel()->GetWorkBody()->AddShape(mesh);
    mesh->SetVisible(false);
    EXPECT_EQ(Run(*view, 33116), nothing) << "hidden";
    EXPECT_TRUE(ui->GetDialogs().empty());
    EXPECT_TRUE(view->GetClipPlanes().empty());
}

// With only one 3-D view the conversion back to polygons has no view to
// put its mesh in: one message before any dialog, and nothing changes.
TEST_F(VoxelMenu, VoxelToPolygonWithoutASecondViewChangesNothing)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    document.GetVymModel()->GetWorkBody()->AddShape(
        MakeFilledImage<unsigned char>(document.GetVymModel(), {4, 4, 4}, [](size_t, size_t, size_t) { return 255; }));
    const size_t shapes = document.GetVymModel()->GetWorkBody()->GetShapes().size();
    EXPECT_EQ(Run(*view, 33075), Messages{VoxelToPolygonText::kNoTargetView});
    EXPECT_TRUE(ui->GetDialogs().empty());
    EXPECT_EQ(document.GetVymModel()->GetWorkBody()->GetShapes().size(), shapes);
}

// A second window on the command view's own model is no place for a
// conversion's result (it would replace its source): each conversion says
// there is nowhere to show it, before any dialog, and nothing changes.
TEST_F(VoxelMenu, ASecondWindowOnTheSameModelIsNoPlaceForAConversion)
{
    CTarnwickView* one = Open<CTarnwickView>(false);
    CTarnwickView* other = Open<CTarnwickView>(false);
    CTarnwickView* second = GetFirstView<CTarnwickView>() == one ? other : one;
    const auto model = document.GetVymModel();
    model->GetWorkBody()->AddShape(
        MakeFilledImage<unsigned char>(model, {4, 4, 4}, [](size_t, size_t, size_t) { return 255; }));
    auto mesh = model->Create<Vy::VymMesh>();
    boost::intrusive_ptr<Vy::VyaMesh> box(new Vy::VyaMesh);
    box->SetDataAsBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3)));
    mesh->SetPrimitive(box);
    model->GetWorkBody()->AddShape(mesh);
    const size_t shapes = model->GetWorkBody()->GetShapes().size();

    EXPECT_EQ(Run(*second, 33075), Messages{VoxelToPolygonText::kNoTargetView});
    for (UINT id : {33073u, 33107u})
        EXPECT_EQ(Run(*second, id), Messages{PolygonToVoxelCommandText::kNoTargetView}) << id;
    EXPECT_TRUE(ui->GetDialogs().empty());
    // The user reads why in the program's language.
    for (const wchar_t* text : {VoxelToPolygonText::kNoTargetView, PolygonToVoxelCommandText::kNoTargetView})
        EXPECT_NE(std::wstring(text).find(L"表示する別の3Dビューがありません"), std::wstring::npos);
    EXPECT_EQ(model->GetWorkBody()->GetShapes().size(), shapes);
}

// The block voxel file is written from the B-rep body as the view shows it
// and the body keeps its faces: writing the file turned the body into a
// mesh for good (its faces erased, the document marked modified), a change
// of the user's model that no undo brings back, for an export.
TEST_F(VoxelMenu, TheBlockVoxelFileLeavesABrepBodyAsItWas)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto model = document.GetVymModel();
    Vy::Test::MakeBox(*model, *HealTest::PlacedBody(*model, ON_Xform::IdentityTransformation), ON_3dVector(1, 2, 3));
    const auto faces = [&] {
        Vy::VyaElementCollectVisitor<Vy::VymFace> collect;
        model->Traverse(collect);
        return collect.GetElements().size();
    };
    document.SetModifiedFlag(FALSE);
    VyTest::TempFolder folder;
    const std::string path = folder.File("blocks.txt");
    ui->QueueDialogAnswer(IDOK, {{1113, L"0.5"}});
    ui->QueueFileAnswer(IDOK, std::wstring(path.begin(), path.end()));

    EXPECT_TRUE(DivisionVoxelCommand(view).Run(nullptr, Vy::VymModel::CreateModel()));
    EXPECT_TRUE(ui->GetMessageTexts().empty());
    const std::string written = VyTest::ReadBytes(path);
    EXPECT_EQ(written.rfind("$PIECE", 0), 0u);
    EXPECT_NE(written.find("1000          3             "), std::string::npos);
    EXPECT_EQ(faces(), 6u);
    EXPECT_FALSE(document.IsModified());
}

// A 16-bit volume is refused by the fill with its message and not touched.
TEST_F(VoxelMenu, FillRefusesOtherElementTypes)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto image = MakeFilledImage<unsigned short>(document.GetVymModel(), {3, 3, 3},
                                                      [](size_t x, size_t, size_t) { return x ? 65535 : 0; });
    document.GetVymModel()->GetWorkBody()->AddShape(image);
    const unsigned changes = image->GetVolumeChangedCount();
    EXPECT_EQ(Run(*view, 33142), Messages{FillInsideVoxelText::kNotByteVolume});
    EXPECT_EQ(image->GetVolumeChangedCount(), changes);
    EXPECT_FALSE(document.IsModified());
}

// A hollow byte volume is filled, and the document, which saves the volume,
// is marked modified.
TEST_F(VoxelMenu, FillingAVolumeMarksTheDocumentModified)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto image = MakeFilledImage<unsigned char>(document.GetVymModel(), {5, 5, 5},
                                                     [](size_t x, size_t y, size_t z) {
                                                         const bool inner = x >= 1 && x <= 3 && y >= 1 && y <= 3 &&
                                                                            z >= 1 && z <= 3;
                                                         const bool middle = x == 2 && y == 2 && z == 2;
                                                         return inner && !middle ? 255 : 0;
                                                     });
    document.GetVymModel()->GetWorkBody()->AddShape(image);
    EXPECT_EQ(Run(*view, 33142), Messages{});
    EXPECT_EQ((boost::any_cast<const boost::multi_array<unsigned char, 3>&>(image->GetAnyVolumes())[2][2][2]), 255);
    EXPECT_TRUE(document.IsModified());
}

// The dilation item (33115) grows a solid cube by as many one-voxel layers
// as the user asks, the erosion item (33082) takes them off: a 3-voxel cube
// in an 11-voxel byte volume dilated once holds 3^3 + 6 * 9 = 81 voxels
// (a city-block layer), eroded once from there it is the cube again,
// and eroded once more the single middle voxel.
TEST_F(VoxelMenu, DilationGrowsAndErosionShrinksTheSolid)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto image = MakeFilledImage<unsigned char>(document.GetVymModel(), {11, 11, 11},
                                                     [](size_t x, size_t y, size_t z) {
                                                         const auto in = [](size_t i) { return i >= 4 && i <= 6; };
                                                         return in(x) && in(y) && in(z) ? 255 : 0;
                                                     });
    document.GetVymModel()->GetWorkBody()->AddShape(image);
    const auto solid = [&] {
        const auto& volume = boost::any_cast<const boost::multi_array<unsigned char, 3>&>(image->GetAnyVolumes());
        size_t count = 0;
        for (size_t i = 0; i < volume.num_elements(); ++i)
            count += volume.data()[i] != 0;
        return count;
    };
    const struct
    {
        UINT id;
        int field;
        size_t solid;
    } steps[] = {{33115, 1227, 81}, {33082, 1113, 27}, {33082, 1113, 1}};
    for (const auto& step : steps) {
        ui->QueueDialogAnswer(IDOK, {{step.field, L"1"}});
        const Messages shown = Run(*view, step.id);
        EXPECT_EQ(shown.size(), 1u) << step.id << ": the time only";
        EXPECT_EQ(solid(), step.solid) << step.id;
    }
    EXPECT_TRUE(document.IsModified());
}

namespace {

// One seed voxel and the passes of the dilation cases.
struct BorderDilation
{
    std::array<size_t, 3> extents;
    std::array<size_t, 3> seed;
    int passes;
};
const BorderDilation kBorderDilations[] = {
    {{5, 5, 5}, {0, 2, 2}, 1}, // on a face
    {{4, 4, 4}, {0, 0, 0}, 2}, // in a corner
    {{5, 5, 1}, {2, 2, 0}, 1}, // one slice
    {{1, 6, 1}, {0, 1, 0}, 2}, // one row
};

} // namespace

// Dilation grows a solid wherever it touches the volume's border and in a
// volume one voxel thick: beyond the border there is nothing to set, but
// the layer itself is part of the volume. Each case dilates one seed voxel
// and expects exactly the voxels within that city-block distance of it.
TEST_F(VoxelMenu, DilationReachesTheBorderAndAOneSliceVolume)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    for (const auto& c : kBorderDilations) {
        const auto image = MakeFilledImage<unsigned char>(
            document.GetVymModel(), c.extents,
            [&](size_t x, size_t y, size_t z) { return std::array<size_t, 3>{x, y, z} == c.seed ? 255 : 0; });
        const auto body = document.GetVymModel()->GetWorkBody();
        body->EraseAllShapes();
        body->AddShape(image);
        ui->QueueDialogAnswer(IDOK, {{1227, std::to_wstring(c.passes)}});
        Run(*view, 33115);
        const auto& volume = boost::any_cast<const boost::multi_array<unsigned char, 3>&>(image->GetAnyVolumes());
        const auto distance = [](size_t a, size_t b) { return a > b ? a - b : b - a; };
        for (size_t z = 0; z < c.extents[2]; ++z)
            for (size_t y = 0; y < c.extents[1]; ++y)
                for (size_t x = 0; x < c.extents[0]; ++x) {
                    const size_t d = distance(x, c.seed[0]) + distance(y, c.seed[1]) + distance(z, c.seed[2]);
                    ASSERT_EQ(volume[x][y][z], d <= size_t(c.passes) ? 255 : 0)
                        << c.extents[0] << "x" << c.extents[1] << "x" << c.extents[2] << " at " << x << y << z;
                }
    }
}

// The same for a normal volume: one inside voxel wrapped in surface voxels
// whose normals point away from it. After p passes the voxels within p of
// it are inside and those at p + 1 carry a unit normal pointing away from
// it, on the volume's outer layer as well as within.
TEST_F(VoxelMenu, NormalDilationReachesTheBorderAndAOneSliceVolume)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    for (const auto& c : kBorderDilations) {
        const auto offset = [&](size_t x, size_t y, size_t z) {
            return std::array<double, 3>{double(x) - double(c.seed[0]), double(y) - double(c.seed[1]),
                                         double(z) - double(c.seed[2])};
        };
        const auto distance = [&](size_t x, size_t y, size_t z) {
            const auto o = offset(x, y, z);
            return size_t(std::fabs(o[0]) + std::fabs(o[1]) + std::fabs(o[2]));
        };
        const auto image = MakeFilledImage<ON_3fVector>(
            document.GetVymModel(), c.extents, [&](size_t x, size_t y, size_t z) {
                const size_t d = distance(x, y, z);
                const auto o = offset(x, y, z);
                return d == 0 ? NormalInsideMarker()
                       : d == 1 ? ON_3fVector(float(o[0]), float(o[1]), float(o[2]))
                                : ON_3fVector(0, 0, 0);
            });
        const auto body = document.GetVymModel()->GetWorkBody();
        body->EraseAllShapes();
        body->AddShape(image);
        ui->QueueDialogAnswer(IDOK, {{1227, std::to_wstring(c.passes)}});
        Run(*view, 33115);
        const auto& volume = boost::any_cast<const boost::multi_array<ON_3fVector, 3>&>(image->GetAnyVolumes());
        for (size_t z = 0; z < c.extents[2]; ++z)
            for (size_t y = 0; y < c.extents[1]; ++y)
                for (size_t x = 0; x < c.extents[0]; ++x) {
                    const std::string where = std::to_string(c.extents[0]) + "x" + std::to_string(c.extents[1]) +
                                              "x" + std::to_string(c.extents[2]) + " at " + std::to_string(x) +
                                              std::to_string(y) + std::to_string(z);
                    const size_t d = distance(x, y, z);
                    const ON_3fVector& v = volume[x][y][z];
                    if (d <= size_t(c.passes)) {
                        ASSERT_TRUE(v.x == NormalInsideMarker().x && v.y == NormalInsideMarker().y &&
                                    v.z == NormalInsideMarker().z)
                            << where;
                    } else if (d == size_t(c.passes) + 1) {
                        ASSERT_TRUE(IsValidVoxelNormal(v)) << where;
                        const auto o = offset(x, y, z);
                        EXPECT_NEAR(std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z), 1.0, 1e-6)
                            << where;
                        EXPECT_GT(v.x * o[0] + v.y * o[1] + v.z * o[2], 0.0) << where;
                    } else {
                        ASSERT_TRUE(v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) << where;
                    }
                }
    }
}

// The trim crops the volume to the box the user typed, also when the view
// draws the volume from a copy reduced to fit the graphics card (here 64
// voxels along x drawn as 32): the view keeps the box in the copy's voxels,
// and the trim read [11, 21) back from it as [10, 20), cutting one voxel the
// user had left out and losing the last one the user had kept.
TEST_F(VoxelMenu, TrimmingCropsToTheTypedBoxWhenTheVolumeIsDrawnReduced)
{
    CTarnwickView* view = Open<CTarnwickView>(true);
    const auto image = MakeFilledImage<unsigned char>(document.GetVymModel(), {64, 32, 16},
                                                     [](size_t x, size_t, size_t) { return x + 100; });
    document.GetVymModel()->GetWorkBody()->AddShape(image);
    Vy::SetVolumeTextureLimits(Vy::VolumeTextureLimits{32, 0.0});
    view->Fit(false, 0.03, boost::none);
    view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Vy::SetVolumeTextureLimits(std::nullopt);
    const ON_3dPoint origin = image->GetOrigin();
    const ON_3dVector pitch = image->GetVectorX() / 64.0;

    ViewBoxVoxelDialog dialog(view, true, nullptr);
    {
        Vy::ResourceHandleSwapper swapper(VyUI::GetVyrenneUIInstanceHandle());
        ASSERT_TRUE(dialog.Create(VyUI::IDD_VIEW_BOX, nullptr));
    }
    for (const auto& [k, text] : {std::pair{0, L"11"}, std::pair{1, L"21"}}) {
        dialog.GetDlgItem(VyUI::kViewBoxEdits[k])->SetWindowText(text);
        dialog.GetDlgItem(VyUI::kViewBoxEdits[k])->NotifyParentCommand(EN_KILLFOCUS);
    }
    ASSERT_EQ(dialog.GetValues()[0], 11);
    ui->QueueMessageBoxAnswer(IDOK);
    dialog.GetDlgItem(VyUI::IDC_VIEW_BOX_TRIM)->NotifyParentCommand(BN_CLICKED);
    const std::array<size_t, 3> expected{10, 32, 16};
    ASSERT_EQ(image->VoxelShape(), expected);
    const auto& volume = boost::any_cast<const UCharVolume&>(image->GetAnyVolumes());
    EXPECT_EQ(int(volume[0][0][0]), 111);
    EXPECT_EQ(int(volume[9][31][15]), 120);
    EXPECT_LT(image->GetOrigin().DistanceTo(origin + 11.0 * pitch), 1e-12);
    if (dialog.GetSafeHwnd())
        dialog.DestroyWindow();
}

// A trim changes the model's volume, and the document, which saves it, is
// marked modified (it was not: closing it asked nothing and the cropped
// volume's file stayed as before); a trim the user declines changes nothing.
TEST_F(VoxelMenu, TrimmingMarksTheDocumentModified)
{
    CTarnwickView* view = Open<CTarnwickView>(true);
    const auto image = MakeFilledImage<unsigned char>(document.GetVymModel(), {16, 8, 4},
                                                     [](size_t, size_t, size_t) { return 255; });
    document.GetVymModel()->GetWorkBody()->AddShape(image);
    for (const int answer : {IDCANCEL, IDOK}) {
        ViewBoxVoxelDialog dialog(view, true, nullptr);
        {
            Vy::ResourceHandleSwapper swapper(VyUI::GetVyrenneUIInstanceHandle());
            ASSERT_TRUE(dialog.Create(VyUI::IDD_VIEW_BOX, nullptr));
        }
        dialog.GetDlgItem(VyUI::kViewBoxEdits[0])->SetWindowText(L"2");
        dialog.GetDlgItem(VyUI::kViewBoxEdits[0])->NotifyParentCommand(EN_KILLFOCUS);
        ui->QueueMessageBoxAnswer(answer);
        dialog.GetDlgItem(VyUI::IDC_VIEW_BOX_TRIM)->NotifyParentCommand(BN_CLICKED);
        const bool trimmed = answer == IDOK;
        EXPECT_EQ(image->VoxelShape()[0], trimmed ? 14u : 16u) << answer;
        EXPECT_EQ(document.IsModified(), trimmed) << answer;
        if (dialog.GetSafeHwnd())
            dialog.DestroyWindow();
    }
}
