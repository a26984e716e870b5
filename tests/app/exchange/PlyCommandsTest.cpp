// The PLY export and import commands: what the gathering writes, the dialog
// choices, the import's merging and tree, and a failing import that leaves
// the model alone.
#include "app/frame/CustomFileDialog.h"
#include "app/exchange/ExportPLYCommand.h"
#include "app/exchange/ImportPLY2Command.h"
#include "app/exchange/ImportPLYCommand.h"
#include "app/exchange/ImportPlacement.h"

#include "app/frame/AppSetting.h"
#include "app/frame/CTarnwickApp.h"
#include "app/frame/CTarnwickView.h"
#include "core/formats/PlyReader.h"
#include "core/formats/PlyWriter.h"
#include "core/base/RegistryUtil.h"
#include "core/base/StringUtil.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "platform/mfc/CCmdUI.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/core/base/TempFolder.h"
#include "tests/core/tessellation/TessellationBodies.h"
#include "tests/support/TestMeshes.h"

#include "platform/win32/MessageBox.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>

namespace {

using TI = Vy::VyaMeshPrimitive::TriangleIndex;
constexpr UINT kExportPly = 33125;
constexpr UINT kImportPly2 = 33127;

struct ReadBack
{
    std::vector<ON_3dPoint> points;
    std::vector<ON_3dVector> normals;
    std::vector<ON_Color> colors;
    std::vector<unsigned short> labels;
    std::vector<TI> faces;
    bool Read(const std::string& path)
    {
        const std::wstring wide(path.begin(), path.end());
        return Vy::ReadPly(wide.c_str(), points, normals, colors, &labels, &faces);
    }
};

class PlyCommands : public ProgramFrameTest::ProgramFrame
{
protected:
    void SetUp() override
    {
        ProgramFrame::SetUp();
        view = Open<CTarnwickView>(false);
        model = document.GetVymModel();
    }
    // A shape in a new instance of its own at the back of the root assembly.
    template <class T>
    boost::intrusive_ptr<T> AddInInstance(boost::intrusive_ptr<T> shape, bool visibleInstance = true)
    {
        auto instance = model->Create<Vy::VymInstance>();
        model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
        auto body = model->Create<Vy::VymBody>();
        instance->SetChildBody(body);
        instance->SetVisible(visibleInstance);
        body->AddShape(shape);
        return shape;
    }
    boost::intrusive_ptr<Vy::VymMesh> Mesh(const ON_3dPoint& offset)
    {
        auto primitive = TestMeshes::MakeMesh({offset, offset + ON_3dVector(1, 0, 0), offset + ON_3dVector(0, 1, 0)},
                                              {TI(0, 1, 2)});
        auto shape = model->Create<Vy::VymMesh>();
        shape->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(primitive));
        return shape;
    }
    std::wstring Wide(const std::string& path) { return std::wstring(path.begin(), path.end()); }
    // The model's visible meshes or point sets exported (binary) and read back.
    ReadBack ExportedAndReadBack(const std::string& name, bool meshes)
    {
        const std::string path = folder.File(name);
        ReadBack back;
        EXPECT_TRUE(ExportPly(Wide(path).c_str(), model, true, meshes, true));
        EXPECT_TRUE(back.Read(path));
        return back;
    }

    VyTest::TempFolder folder;
    CTarnwickView* view = nullptr;
    boost::intrusive_ptr<Vy::VymModel> model;
};

// A placement that moves far from the origin, and one that mirrors in x.
std::array<ON_Xform, 2> MovedAndMirrored()
{
    ON_Xform moved;
    moved.Translation(1e5, 20, -30);
    ON_Xform mirror = ON_Xform::IdentityTransformation;
    mirror.m_xform[0][0] = -1;
    mirror.m_xform[0][3] = -50;
    return {moved, mirror};
}

} // namespace

// Per-triangle normals repeat on every corner; a mesh without normals gives
// zeros of its own; a hidden instance hides its meshes unless all are asked
// for; no colour property when no mesh has colours.
TEST_F(PlyCommands, MeshExportWritesATriangleSoupWithCornerNormals)
{
    auto first = AddInInstance(Mesh(ON_3dPoint(0, 0, 0)));
    first->GetModifiablePrimitive()->CreateNormalPerTriangle();
    AddInInstance(Mesh(ON_3dPoint(5, 0, 0)));
    AddInInstance(Mesh(ON_3dPoint(9, 0, 0)), false);
    const std::string path = folder.File("m.ply");

    ASSERT_TRUE(ExportPly(Wide(path).c_str(), model, false, true, true));
    ReadBack visible;
    ASSERT_TRUE(visible.Read(path));
    ASSERT_EQ(visible.points.size(), 6u);
    EXPECT_EQ(visible.points[3], ON_3dPoint(5, 0, 0));
    EXPECT_EQ(visible.normals, (std::vector<ON_3dVector>{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
    EXPECT_TRUE(visible.colors.empty());
    EXPECT_EQ(visible.faces, (std::vector<TI>{TI(0, 1, 2), TI(3, 4, 5)}));

    ASSERT_TRUE(ExportPly(Wide(path).c_str(), model, true, true, false));
    ReadBack all;
    ASSERT_TRUE(all.Read(path));
    EXPECT_EQ(all.points.size(), 9u);
}

// Without a model (no view) the export writes a file without elements, in
// both kinds.
TEST_F(PlyCommands, ExportWithoutAModelWritesNothingToIt)
{
    for (bool meshes : {true, false}) {
        SCOPED_TRACE(meshes ? "meshes" : "point sets");
        const std::string path = folder.File("none.ply");
        ASSERT_TRUE(ExportPly(Wide(path).c_str(), nullptr, true, meshes, true));
        ReadBack written;
        written.Read(path);
        EXPECT_TRUE(written.points.empty());
        EXPECT_TRUE(written.faces.empty());
    }
}

// A mesh is written where its instance shows it: moved, or mirrored with its
// triangle turned so that its corners still turn about its normal.
TEST_F(PlyCommands, MeshExportWritesEachMeshWhereItsInstanceShowsIt)
{
    const std::array<ON_Xform, 2> placements = MovedAndMirrored();
    for (const ON_Xform& placement : placements) {
        auto shape = AddInInstance(Mesh(ON_3dPoint(0, 0, 0)));
        shape->GetModifiablePrimitive()->CreateNormalPerTriangle();
        shape->GetParentBody()->GetParentInstances().front()->SetTransform(placement);
    }
    const ReadBack written = ExportedAndReadBack("placed.ply", true);
    ASSERT_EQ(written.faces.size(), 2u);
    ASSERT_EQ(written.normals.size(), 6u);
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k == 0 ? "moved" : "mirrored");
        std::vector<ON_3dPoint> corners;
        for (size_t c = 0; c < 3; ++c)
            corners.push_back(written.points[written.faces[k][c]]);
        for (const ON_3dPoint& own : {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0)}) {
            ON_3dPoint shown = own;
            shown.Transform(placements[k]);
            EXPECT_EQ(std::count(corners.begin(), corners.end(), shown), 1) << shown.x << " " << shown.y;
        }
        const ON_3dVector turn = ON_CrossProduct(corners[1] - corners[0], corners[2] - corners[0]);
        EXPECT_GT(ON_DotProduct(turn, written.normals[3 * k]), 0.0);
    }
}

// A B-rep body is written once, as the display shows it, however many
// tessellations it holds: a box tessellated for display and again at a
// coarser tolerance gives its display triangles once, and a cylinder never
// tessellated is tessellated for the export instead of left out.
TEST_F(PlyCommands, MeshExportWritesEachBrepBodyOnce)
{
    const AppSetting setting = GetAppSetting(GetTarnwickApp());
    auto newBody = [&] {
        auto instance = model->Create<Vy::VymInstance>();
        model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
        auto body = model->Create<Vy::VymBody>();
        instance->SetChildBody(body);
        return body;
    };
    auto box = newBody();
    Vy::Test::MakeBox(*model, *box, ON_3dVector(1, 1, 1));
    for (const double distTol : {setting.GetDistTol(), 10 * setting.GetDistTol()})
        box->AddProxyMesh(Vy::ProxyMeshMapKey(distTol, setting.GetCircleDivTol()),
                          box->Tessellate(distTol, setting.GetCreaseAngle(), setting.GetCircleDivTol(), nullptr));
    ASSERT_EQ(box->GetProxyMeshes().size(), 2u);
    const size_t displayTriangles =
        box->GetProxyMeshes()
            .at(Vy::ProxyMeshMapKey(setting.GetDistTol(), setting.GetCircleDivTol()))
            ->GetPrimitive()
            ->GetVertexIndexArray()
            ->size();
    ASSERT_GE(displayTriangles, 12u);
    auto cylinder = newBody();
    Vy::Test::MakeCylinder(*model, *cylinder, 0.5, 1.0, ON_3dPoint(3, 0, 0));
    ASSERT_TRUE(cylinder->GetProxyMeshes().empty());

    for (const bool visibleOnly : {true, false}) {
        const std::string path = folder.File(visibleOnly ? "visible.ply" : "all.ply");
        ASSERT_TRUE(ExportPly(Wide(path).c_str(), model, false, true, visibleOnly));
        ReadBack back;
        ASSERT_TRUE(back.Read(path));
        size_t boxTriangles = 0, cylinderTriangles = 0;
        for (const TI& face : back.faces) {
            const bool onBox = back.points[face[0]].x < 2 && back.points[face[1]].x < 2 && back.points[face[2]].x < 2;
            ++(onBox ? boxTriangles : cylinderTriangles);
        }
        EXPECT_EQ(boxTriangles, displayTriangles) << visibleOnly;
        EXPECT_GT(cylinderTriangles, 0u) << visibleOnly;
    }
}

// Labels shorter than the points give the first label to every point;
// colours of another length give zeros; the point sets follow each other.
TEST_F(PlyCommands, PointSetExportFillsMissingArraysPerPointSet)
{
    auto a = AddInInstance(model->Create<Vy::VymPointSet>());
    a->SetPoints({{0, 0, 0}, {1, 0, 0}});
    a->GetModifiableSegments() = {7};
    a->SetColors({ON_Color(1, 2, 3), ON_Color(4, 5, 6)});
    auto b = AddInInstance(model->Create<Vy::VymPointSet>());
    b->SetPoints({{2, 0, 0}});
    b->GetModifiableSegments() = {1, 2};
    const std::string path = folder.File("p.ply");
    ASSERT_TRUE(ExportPly(Wide(path).c_str(), model, true, false, true));
    ReadBack back;
    ASSERT_TRUE(back.Read(path));
    EXPECT_EQ(back.points.size(), 3u);
    EXPECT_EQ(back.labels, (std::vector<unsigned short>{7, 7, 1}));
    EXPECT_EQ(back.colors, (std::vector<ON_Color>{ON_Color(1, 2, 3, 255), ON_Color(4, 5, 6, 255), ON_Color(0, 0, 0, 255)}));
    EXPECT_TRUE(back.normals.empty());
}

// A point set is written where its instance shows it, moved or mirrored,
// its normals with it; the positions as single precision holds them, as
// the writer writes every position.
TEST_F(PlyCommands, PointSetExportWritesEachPointSetWhereItsInstanceShowsIt)
{
    const std::array<ON_Xform, 2> placements = MovedAndMirrored();
    const std::vector<ON_3fPoint> own{{0.5f, 0.25f, 1}, {2, -1, 0.75f}};
    const std::vector<ON_3fVector> normals{{0.6f, 0.8f, 0}, {0, 0, 1}};
    for (const ON_Xform& placement : placements) {
        auto points = AddInInstance(model->Create<Vy::VymPointSet>());
        points->SetPoints(own);
        points->SetNormals(normals);
        points->GetParentBody()->GetParentInstances().front()->SetTransform(placement);
    }
    const ReadBack back = ExportedAndReadBack("placed points.ply", false);
    ASSERT_EQ(back.points.size(), 4u);
    ASSERT_EQ(back.normals.size(), 4u);
    for (size_t k = 0; k < 2; ++k)
        for (size_t i = 0; i < own.size(); ++i) {
            SCOPED_TRACE(std::string(k == 0 ? "moved" : "mirrored") + ", point " + std::to_string(i));
            ON_3dPoint shown(own[i]);
            shown.Transform(placements[k]);
            const ON_3fPoint single(shown);
            EXPECT_EQ(back.points[2 * k + i], ON_3dPoint(single));
            ON_3dVector normal(normals[i]);
            if (k == 1)
                normal.x = -normal.x;
            EXPECT_NEAR((back.normals[2 * k + i] - normal).Length(), 0.0, 1e-6);
        }
}

// Hidden elements, when asked for, are written where their instance places
// them as well: a mesh and a point set under a hidden instance that moves
// them.
TEST_F(PlyCommands, HiddenElementsAskedForAreWrittenWhereTheirInstancePlacesThem)
{
    ON_Xform moved;
    moved.Translation(1e5, 20, -30);
    auto mesh = AddInInstance(Mesh(ON_3dPoint(0, 0, 0)), false);
    mesh->GetParentBody()->GetParentInstances().front()->SetTransform(moved);
    auto points = AddInInstance(model->Create<Vy::VymPointSet>(), false);
    points->SetPoints({{0.5f, 0.25f, 1}});
    points->GetParentBody()->GetParentInstances().front()->SetTransform(moved);
    for (const bool meshes : {true, false}) {
        SCOPED_TRACE(meshes ? "mesh" : "point set");
        const std::string path = folder.File(meshes ? "hidden mesh.ply" : "hidden points.ply");
        ASSERT_TRUE(ExportPly(Wide(path).c_str(), model, true, meshes, false));
        ReadBack back;
        ASSERT_TRUE(back.Read(path));
        const std::vector<ON_3dPoint> own = meshes ? std::vector<ON_3dPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}
                                                   : std::vector<ON_3dPoint>{{0.5, 0.25, 1}};
        ASSERT_EQ(back.points.size(), own.size());
        for (size_t i = 0; i < own.size(); ++i) {
            ON_3dPoint shown = own[i];
            shown.Transform(moved);
            EXPECT_EQ(back.points[i], ON_3dPoint(ON_3fPoint(shown))) << i;
        }
    }
}

// An export that would hold no element (every mesh or point set hidden and
// the hidden ones not asked for, or none of the chosen kind at all) says so
// with the file's name and writes nothing, leaving a file of that name as it
// was: it wrote a file without elements and told nothing, so the user took
// the empty file for the export of the model.
TEST_F(PlyCommands, AnExportWithNothingToWriteSaysWhyAndWritesNoFile)
{
    struct Case
    {
        const char* name;
        bool hiddenMesh, hiddenPoints, visiblePoints, emptyMesh;
        bool meshes;           // the kind asked for
        const wchar_t* reason; // the message's last line
    };
    const std::wstring hidden = L"出力する要素がありません（非表示の要素は出力されません）";
    const std::wstring none = L"出力する要素がありません";
    const Case cases[] = {
        {"only hidden meshes", true, false, false, false, true, hidden.c_str()},
        {"only hidden point sets", false, true, false, false, false, hidden.c_str()},
        {"no mesh, a point set", false, false, true, false, true, none.c_str()},
        {"a mesh without triangles", false, false, false, true, true, none.c_str()},
        {"no point set, a hidden mesh", true, false, false, false, false, none.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model = Vy::VymModel::CreateModel();
        if (c.hiddenMesh)
            AddInInstance(Mesh(ON_3dPoint(0, 0, 0)), false);
        if (c.hiddenPoints)
            AddInInstance(model->Create<Vy::VymPointSet>(), false)->SetPoints({{1, 2, 3}});
        if (c.visiblePoints)
            AddInInstance(model->Create<Vy::VymPointSet>())->SetPoints({{1, 2, 3}});
        if (c.emptyMesh)
            AddInInstance(model->Create<Vy::VymMesh>())->SetPrimitive(new Vy::VyaMesh);
        const std::string path = folder.File("ブロック 1.ply");
        std::wstring wide;
        Vy::ConvertMBS2Unicode(path, wide);
        VyTest::WriteBytes(path, "kept");
        const size_t before = ui->GetMessageTexts().size();
        EXPECT_FALSE(ExportPlyOrReport(wide, model, false, c.meshes, true));
        const std::vector<std::wstring> texts = ui->GetMessageTexts();
        ASSERT_EQ(texts.size(), before + 1);
        EXPECT_EQ(texts.back(), L"PLYエクスポートに失敗しました\nブロック 1.ply\n" + std::wstring(c.reason));
        EXPECT_EQ(VyTest::ReadBytes(path), "kept");
    }

    // Through the menu, whose dialog asks for visible elements unless told.
    model = document.GetVymModel();
    AddInInstance(Mesh(ON_3dPoint(0, 0, 0)), false);
    const std::string path = folder.File("menu");
    ui->QueueFileAnswer(IDOK, Wide(path));
    ui->QueueDialogAnswer(IDOK);
    const std::vector<std::wstring> texts = Run(*view, kExportPly);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts.front().find(hidden), std::wstring::npos);
    EXPECT_FALSE(std::filesystem::exists(path + ".ply"));
}

// Through the menu: the item is enabled only with shapes; the dialog
// preselects point sets when there are some; the command writes ascii, and
// a failed write is reported.
TEST_F(PlyCommands, MenuEntryAsksAndWrites)
{
    CCmdUI empty(kExportPly);
    empty.DoUpdate(&frame, FALSE);
    EXPECT_FALSE(empty.IsEnabled());

    AddInInstance(Mesh(ON_3dPoint(0, 0, 0)));
    auto points = AddInInstance(model->Create<Vy::VymPointSet>());
    points->SetPoints({{1, 2, 3}});
    CCmdUI item(kExportPly);
    item.DoUpdate(&frame, FALSE);
    EXPECT_TRUE(item.IsEnabled());

    const std::string path = folder.File("chosen");
    ui->QueueFileAnswer(IDOK, Wide(path));
    ui->QueueDialogAnswer(IDOK);   // the preselection as it stands
    EXPECT_TRUE(Run(*view, kExportPly).empty());
    const std::string text = VyTest::ReadBytes(path + ".ply");
    EXPECT_NE(text.find("format ascii 1.0\r\n"), std::string::npos);
    EXPECT_NE(text.find("element vertex 1\r\n"), std::string::npos) << "the point set, preselected";
    const auto fields = ui->GetDialogs().back().request.fields;
    ASSERT_FALSE(fields.empty());
    EXPECT_EQ(fields.front().value, L"点群");
    std::wstring remembered;
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"ExportPLYCommand", L"OldFolder", remembered));
    EXPECT_EQ(remembered, folder.Path().wstring() + L"/");

    ui->QueueFileAnswer(IDOK, Wide(path + "-mesh"));
    ui->QueueDialogAnswer(IDOK, {{CustomFileDialog::IDC_RADIO0, L"メッシュ"}});
    EXPECT_TRUE(Run(*view, kExportPly).empty());
    EXPECT_NE(VyTest::ReadBytes(path + "-mesh.ply").find("element face 1\r\n"), std::string::npos);
}

// A cube of 24 vertices (four per side) imports as 8 vertices in dictionary
// order with its 12 triangles; a mesh asked of a file without faces, or a
// file that fails, adds nothing and resets nothing.
TEST_F(PlyCommands, ImportMergesEqualPositionsAndLeavesTheModelOnFailure)
{
    std::vector<ON_3dPoint> corners;
    std::vector<TI> triangles;
    const int sides[6][4][3] = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
                                {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}},
                                {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}};
    for (const auto& side : sides) {
        const size_t base = corners.size();
        for (const auto& c : side)
            corners.emplace_back(c[0], c[1], c[2]);
        triangles.emplace_back(base, base + 1, base + 2);
        triangles.emplace_back(base, base + 2, base + 3);
    }
    const std::vector<ON_Color> colors(24, ON_Color(9, 9, 9));
    const std::string cube = folder.File("cube.ply");
    ASSERT_TRUE(Vy::WritePly(false, Wide(cube).c_str(), corners, nullptr, &colors, nullptr, &triangles));

    auto old = model->Create<Vy::VymMesh>();
    model->GetWorkBody()->AddShape(old);
    ImportPLYCommand mesh(view, PlyImportAs::Mesh);
    auto instance = mesh.Import(Wide(cube).c_str(), false);
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->GetName(), L"cube.ply");
    const auto& shapes = instance->GetChildBody()->GetShapes();
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes.front()->GetName(), L"cube.ply");
    const auto primitive = boost::static_pointer_cast<Vy::VymMesh>(shapes.front())->GetPrimitive();
    ASSERT_EQ(primitive->GetVertexArray()->size(), 8u);
    EXPECT_TRUE(std::is_sorted(primitive->GetVertexArray()->begin(), primitive->GetVertexArray()->end()));
    ASSERT_EQ(primitive->GetVertexIndexArray()->size(), 12u);
    for (size_t t = 0; t < 12; ++t)
        for (size_t c = 0; c < 3; ++c)
            EXPECT_EQ(primitive->GetVertexArray()->at((*primitive->GetVertexIndexArray())[t][c]),
                      corners[triangles[t][c]]);
    EXPECT_EQ(primitive->GetColorArray()->size(), 1u);
    EXPECT_TRUE(primitive->IsColorPerVertex());
    EXPECT_EQ(primitive->GetNormalArray()->size(), 12u) << "one computed normal per triangle";

    // A point set keeps every vertex, in file order.
    auto points = ImportPLYCommand(view, PlyImportAs::PointSet).Import(Wide(cube).c_str(), false);
    ASSERT_TRUE(points);
    const auto pointSet = boost::static_pointer_cast<Vy::VymPointSet>(points->GetChildBody()->GetShapes().front());
    EXPECT_EQ(pointSet->GetPoints().size(), 24u);

    const std::string noFaces = folder.File("points.ply");
    ASSERT_TRUE(Vy::WritePly(false, Wide(noFaces).c_str(), corners, nullptr, nullptr, nullptr, nullptr));
    const std::string broken = folder.File("broken.ply");
    VyTest::WriteBytes(broken, "ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\nend_header\n");
    const size_t objects = model->GetRegisteredObjectCount();
    const size_t rootChildren = model->GetRootInstance()->GetChildAssembly()->GetChildInstances().size();
    for (const std::string& path : {noFaces, broken}) {
        EXPECT_FALSE(mesh.Import(Wide(path).c_str(), true)) << path;
        EXPECT_EQ(model->GetRegisteredObjectCount(), objects) << path;
        EXPECT_EQ(model->GetRootInstance()->GetChildAssembly()->GetChildInstances().size(), rootChildren);
        EXPECT_EQ(model->GetWorkBody()->GetShapes().size(), 1u);
    }
    // Either shape by the file: a point set without faces, labels dropped from
    // a mesh.
    auto either = ImportPLYCommand(view, PlyImportAs::MeshWhenFaced).Import(Wide(noFaces).c_str(), true);
    ASSERT_TRUE(either);
    EXPECT_TRUE(either->GetChildBody()->GetShapes().front()->IsKindOf(Vy::VymPointSet::GetThisClass()));
    EXPECT_TRUE(model->GetWorkBody()->GetShapes().empty()) << "the model was reset";
}

// The menu's PLY2 import: a tetrahedron becomes a mesh of 4 vertices, 4
// triangles and 4 normals in a reset model, shape and instance named after
// the file; a broken file changes nothing, says why with its name and
// leaves the document unmodified.
TEST_F(PlyCommands, Ply2MenuImportsIntoAResetModel)
{
    model->GetWorkBody()->AddShape(model->Create<Vy::VymMesh>());
    const std::string path = folder.File("tetra.ply2");
    VyTest::WriteBytes(path, "4\r\n4\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n0 0 1\r\n3 0 2 1\r\n3 0 1 3\r\n3 0 3 2\r\n3 1 2 3\r\n");
    ui->QueueFileAnswer(IDOK, Wide(path));
    EXPECT_TRUE(Run(*view, kImportPly2).empty());
    EXPECT_TRUE(model->GetWorkBody()->GetShapes().empty());
    const auto& children = model->GetRootInstance()->GetChildAssembly()->GetChildInstances();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children.back()->GetName(), L"tetra.ply2");
    const auto& shape = children.back()->GetChildBody()->GetShapes().front();
    EXPECT_EQ(shape->GetName(), L"tetra.ply2");
    const auto primitive = boost::static_pointer_cast<Vy::VymMesh>(shape)->GetPrimitive();
    EXPECT_EQ(primitive->GetVertexArray()->size(), 4u);
    EXPECT_EQ(primitive->GetVertexIndexArray()->size(), 4u);
    EXPECT_EQ(primitive->GetNormalArray()->size(), 4u);

    const std::string broken = folder.File("broken.ply2");
    VyTest::WriteBytes(broken, "4\n4\n0 0 0\n");
    document.SetModifiedFlag(FALSE);
    const size_t objects = model->GetRegisteredObjectCount();
    ui->QueueFileAnswer(IDOK, Wide(broken));
    EXPECT_EQ(Run(*view, kImportPly2),
              std::vector<std::wstring>{L"読み込みに失敗しました\n\nbroken.ply2: fewer lines than the counts announce"});
    EXPECT_EQ(model->GetRegisteredObjectCount(), objects);
    EXPECT_FALSE(document.IsModified());
    std::wstring remembered;
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"ImportPLY2Command", L"OldFolder", remembered));
    EXPECT_EQ(remembered, folder.Path().wstring() + L"/");
}

namespace {

// Real PLY files written by other programs (tests/data/ply, from a Debian
// package; its README gives the source and licence).
std::wstring PublicPlyFile(const char* name)
{
    return (std::filesystem::path(ORVATH_TEST_DATA_DIR) / "ply" / name).wstring();
}

struct PublicFile
{
    const char* name;
    size_t points, normals, colors, faces;
    ON_3dPoint last;   // the last point, as the file gives it
};

// Counts and the last point of each file, read from the files themselves.
// The face counts are triangles: two for each quad of the cubes.
const PublicFile kPublicFiles[] = {
    {"cube.ply", 8, 0, 0, 12, {1, 1, 0}},
    {"cube_binary.ply", 8, 0, 0, 12, {1, 1, 0}},
    {"points.ply", 4, 4, 4, 0, {0, 1, 1}},
    {"float-color.ply", 3, 0, 3, 1, {200, 200, 0}},
    {"cube_uv.ply", 24, 24, 0, 12, {-1, 1, 1}},
};

} // namespace

// The value the writer keeps of a coordinate: single precision.
ON_3dPoint Single(const ON_3dPoint& p)
{
    return ON_3dPoint(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z));
}

// Each public file reads with its counts; written again (binary, then
// ascii) and read back, it gives the same counts and triangles, the same
// colours (but alpha, which PLY files of the program do not carry), the
// positions and normals rounded to single precision exactly in binary and
// within the ascii form's three decimals.
TEST(PublicPlyFiles, ReadAndWrittenBackKeepCountsAndValues)
{
    const auto rgb = [](std::vector<ON_Color> colors) {
        for (ON_Color& c : colors)
            c = ON_Color(c.Red(), c.Green(), c.Blue());
        return colors;
    };
    VyTest::TempFolder folder;
    for (const PublicFile& file : kPublicFiles) {
        SCOPED_TRACE(file.name);
        ReadBack original;
        ASSERT_TRUE(Vy::ReadPly(PublicPlyFile(file.name).c_str(), original.points, original.normals,
                                original.colors, nullptr, &original.faces));
        EXPECT_EQ(original.points.size(), file.points);
        EXPECT_EQ(original.normals.size(), file.normals);
        EXPECT_EQ(original.colors.size(), file.colors);
        EXPECT_EQ(original.faces.size(), file.faces);
        ASSERT_FALSE(original.points.empty());
        EXPECT_LT(original.points.back().DistanceTo(file.last), 1e-6);

        for (const bool binary : {true, false}) {
            SCOPED_TRACE(binary ? "binary" : "ascii");
            const std::string path = folder.File(binary ? "b.ply" : "a.ply");
            const std::wstring wide(path.begin(), path.end());
            ASSERT_TRUE(Vy::WritePly(binary, wide.c_str(), original.points,
                                     original.normals.empty() ? nullptr : &original.normals,
                                     original.colors.empty() ? nullptr : &original.colors, nullptr,
                                     original.faces.empty() ? nullptr : &original.faces));
            ReadBack back;
            ASSERT_TRUE(back.Read(path));
            ASSERT_EQ(back.points.size(), original.points.size());
            ASSERT_EQ(back.normals.size(), original.normals.size());
            EXPECT_EQ(rgb(back.colors), rgb(original.colors));
            EXPECT_EQ(back.faces, original.faces);
            const double tolerance = binary ? 0.0 : 1e-3;   // three decimals on each of three components
            for (size_t i = 0; i < original.points.size(); ++i)
                ASSERT_LE(back.points[i].DistanceTo(Single(original.points[i])), tolerance) << i;
            for (size_t i = 0; i < original.normals.size(); ++i)
                ASSERT_LE(ON_3dPoint(back.normals[i]).DistanceTo(Single(ON_3dPoint(original.normals[i]))), tolerance)
                    << i;
        }
    }
}

// A real file whose vertex element declares a list that its lines lack
// (Blender's issue623.ply: six numbers a line for seven properties) is
// refused, not read with shifted values.
TEST(PublicPlyFiles, AFileMissingADeclaredListIsRefused)
{
    ReadBack read;
    EXPECT_FALSE(Vy::ReadPly(PublicPlyFile("issue623.ply").c_str(), read.points, read.normals, read.colors, nullptr,
                             &read.faces));
}

// The PLY command's own body: a file that cannot be read is named with the
// reader's reason, nothing is added and the document stays unmodified; a
// good file marks it.
TEST_F(PlyCommands, AFailedPlyImportSaysWhyAndLeavesTheDocumentUnmodified)
{
    const std::string broken = folder.File("broken.ply");
    VyTest::WriteBytes(broken, "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nproperty float y\n"
                               "property float z\nend_header\n0 0 0\n");
    const std::string points = folder.File("points.ply");
    VyTest::WriteBytes(points, "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
                               "property float z\nend_header\n0 0 0\n");
    const struct {
        std::string path;
        std::wstring message;
    } cases[] = {
        {broken, L"読み込みに失敗しました\n\nbroken.ply: 頂点の数だけの行がありません"},
        {points, L"読み込みに失敗しました\n\npoints.ply: 面がありません"},
    };
    for (const auto& c : cases) {
        document.SetModifiedFlag(FALSE);
        const size_t objects = model->GetRegisteredObjectCount();
        ui->QueueFileAnswer(IDOK, Wide(c.path));
        const size_t before = ui->GetMessageTexts().size();
        ImportPLYCommand(view, PlyImportAs::Mesh).DoCommand();
        const std::vector<std::wstring> all = ui->GetMessageTexts();
        EXPECT_EQ(std::vector<std::wstring>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
                  std::vector<std::wstring>{c.message});
        EXPECT_EQ(model->GetRegisteredObjectCount(), objects);
        EXPECT_FALSE(document.IsModified()) << c.path;
    }
    const std::string cube = folder.File("cube.ply");
    VyTest::WriteBytes(cube, "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                             "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
                             "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    ui->QueueFileAnswer(IDOK, Wide(cube));
    const size_t before = ui->GetMessageTexts().size();
    ImportPLYCommand(view, PlyImportAs::Mesh).DoCommand();
    EXPECT_EQ(ui->GetMessageTexts().size(), before);
    EXPECT_TRUE(document.IsModified());
}

// The public cube whose header lines carry trailing blanks imports as one
// mesh of its 8 corners, each of its six quads as two triangles.
TEST_F(PlyCommands, PaddedHeaderPublicCubeImportsAsAMesh)
{
    const auto instance = ImportPLYCommand(view, PlyImportAs::Mesh).Import(PublicPlyFile("cube.ply").c_str(), true);
    ASSERT_TRUE(instance);
    ASSERT_TRUE(instance->GetChildBody());
    ASSERT_EQ(instance->GetChildBody()->GetShapes().size(), 1u);
    const auto* mesh = dynamic_cast<const Vy::VymMesh*>(instance->GetChildBody()->GetShapes().front().get());
    ASSERT_TRUE(mesh && mesh->GetPrimitive());
    EXPECT_EQ(mesh->GetPrimitive()->GetVertexArray()->size(), 8u);
    EXPECT_EQ(mesh->GetPrimitive()->GetVertexIndexArray()->size(), 12u);
}

// Faces the reader passes over (fewer than three corners, a list cut short,
// the file cut inside its last face line) are told with their count after
// the import, by the menu and by the facet import alike; a file without
// such faces says nothing.
TEST_F(PlyCommands, FacesAPlyImportPassesOverAreTold)
{
    const std::string header = "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
                               "property float z\nelement face 4\nproperty list uchar int vertex_indices\n"
                               "end_header\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n";
    const std::string skipping = folder.File("skipping.ply");
    VyTest::WriteBytes(skipping, header + "3 0 1 2\n2 0 1\n4 0 1 2\n3 0 2");
    ui->QueueFileAnswer(IDOK, Wide(skipping));
    const size_t before = ui->GetMessageTexts().size();
    ImportPLYCommand(view, PlyImportAs::Mesh).DoCommand();
    const std::vector<std::wstring> all = ui->GetMessageTexts();
    ASSERT_EQ(all.size(), before + 1);
    EXPECT_EQ(all.back(), SkippedFacesText(Wide(skipping), 3));
    EXPECT_NE(all.back().find(L"skipping.ply"), std::wstring::npos);
    EXPECT_NE(all.back().find(L"(3 面)"), std::wstring::npos);
    EXPECT_TRUE(document.IsModified()) << "the faces read are kept";

    const std::string whole = folder.File("whole.ply");
    VyTest::WriteBytes(whole, header + "3 0 1 2\n3 0 2 3\n3 1 2 3\n3 0 1 3\n");
    ui->QueueFileAnswer(IDOK, Wide(whole));
    const size_t quiet = ui->GetMessageTexts().size();
    ImportPLYCommand(view, PlyImportAs::Mesh).DoCommand();
    EXPECT_EQ(ui->GetMessageTexts().size(), quiet);
}

// Colour values the reader held at the ends of their range (an ascii uchar
// 300, a float colour 1.5, a negative one) are told with their count after
// the import, as a mesh, as a point set and as either; a file whose colours
// all lie in range says nothing.
TEST_F(PlyCommands, ColourValuesOutsideTheirRangeAreTold)
{
    const std::string header = "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
                               "property float z\nproperty float red\nproperty float green\nproperty float blue\n"
                               "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
    const std::string outside = folder.File("outside.ply");
    VyTest::WriteBytes(outside, header + "0 0 0 1.5 0 0\n1 0 0 0 -2 1\n0 1 0 0.5 0.5 3\n3 0 1 2\n");
    const std::string inside = folder.File("inside.ply");
    VyTest::WriteBytes(inside, header + "0 0 0 1 0 0\n1 0 0 0 0 1\n0 1 0 0.5 0.5 0.5\n3 0 1 2\n");
    for (PlyImportAs as : {PlyImportAs::Mesh, PlyImportAs::PointSet, PlyImportAs::MeshWhenFaced}) {
        SCOPED_TRACE(static_cast<int>(as));
        ui->QueueFileAnswer(IDOK, Wide(outside));
        const size_t before = ui->GetMessageTexts().size();
        ImportPLYCommand(view, as).DoCommand();
        const std::vector<std::wstring> all = ui->GetMessageTexts();
        ASSERT_EQ(all.size(), before + 1);
        EXPECT_EQ(all.back(), ColoursOutsideText(Wide(outside), 3));
        EXPECT_NE(all.back().find(L"outside.ply"), std::wstring::npos);

        ui->QueueFileAnswer(IDOK, Wide(inside));
        const size_t quiet = ui->GetMessageTexts().size();
        ImportPLYCommand(view, as).DoCommand();
        EXPECT_EQ(ui->GetMessageTexts().size(), quiet);
    }
}
