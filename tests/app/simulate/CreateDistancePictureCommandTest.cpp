// The distance-picture batch: a reference against a folder of foot files, one
// picture per foot named by how the foot fits.
#include "app/simulate/CreateDistancePictureCommand.h"
#include "app/frame/CTarnwickView.h"
#include "core/model/VymBody.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "mesh/VyaMesh.h"
#include "app/frame/CollectViewMeshes.h"
#include "core/base/StringUtil.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/app/simulate/UnfoldMeshes.h"
#include "platform/win32/MessageBox.h"
#include "tests/core/base/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace UnfoldTest;

namespace {

void WriteAsciiStl(const std::filesystem::path& path, const std::vector<ON_3dPoint>& points,
                   const std::vector<TI>& triangles)
{
    std::ofstream out(path);
    out << "solid s\n";
    for (const TI& t : triangles) {
        out << " facet normal 0 0 0\n  outer loop\n";
        for (int k = 0; k < 3; ++k) {
            const ON_3dPoint& p = points[static_cast<size_t>(t[k])];
            out << "   vertex " << p.x << " " << p.y << " " << p.z << "\n";
        }
        out << "  endloop\n endfacet\n";
    }
    out << "endsolid s\n";
}

// A closed box 9.8 long, 12 wide and 2 high: the foot of the batch's tests.
std::vector<ON_3dPoint> FootBox()
{
    const MeshPtr cube = MakeClosedCube();
    std::vector<ON_3dPoint> box;
    for (const ON_3dPoint& p : *cube->GetVertexArray())
        box.emplace_back(p.x * 9.8, -1 + 12 * p.y, -1 + 2 * p.z);
    return box;
}

class DistancePicture : public ProgramFrameTest::ProgramFrame
{
protected:
    void SetUp() override
    {
        ProgramFrame::SetUp();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(pictures.Path());
    }
    void TearDown() override
    {
        std::filesystem::current_path(previous);
        ProgramFrame::TearDown();
    }

    // Runs the batch on the menu with a 6 x 6 grid of 10 x 10 as the
    // reference and the given folder of feet; the messages it showed.
    std::vector<std::wstring> RunOnGrid(CTarnwickView& view, const std::wstring& feet)
    {
        const MeshPtr grid = MakeGrid(6, 10.0);
        const std::filesystem::path reference = inputs.Path() / "reference.stl";
        WriteAsciiStl(reference, *grid->GetVertexArray(), *grid->GetVertexIndexArray());
        ui->QueueFileAnswers({reference.wstring()});
        ui->QueueDialogAnswer(IDOK);
        ui->QueueFolderAnswer(IDOK, feet);
        return Run(view, 33134);
    }

    VyTest::TempFolder pictures;
    VyTest::TempFolder inputs;
    std::filesystem::path previous;
};

} // namespace

// Both identifiers start the batch: its first step is the reference import's
// file dialog; cancelling it ends the batch without a word.
TEST_F(DistancePicture, BothIdentifiersStartTheBatch)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    for (UINT id : {33134u, 33138u}) {
        const size_t before = ui->GetFileDialogs().size();
        ui->QueueFileAnswer(IDCANCEL);
        EXPECT_TRUE(Run(*view, id).empty()) << id;
        EXPECT_EQ(ui->GetFileDialogs().size(), before + 1) << id;
        EXPECT_FALSE(frame.IsCommandRunning());
    }
}

// The reference holds a lone far triangle before a grid: the pieces share the
// vertex array, so only the triangle count tells the grid is the larger piece.
// The first foot is open (the distance colouring refuses it): its message is
// shown and the second foot still gets its picture, named by its measures.
// Afterwards the model holds the uncoloured grid alone, without the stray
// triangle's vertices.
TEST_F(DistancePicture, LargestPieceByTrianglesAndAFailedFootDoesNotStopTheNext)
{
    CTarnwickView* view = Open<CTarnwickView>(true);

    const MeshPtr grid = MakeGrid(6, 10.0);
    std::vector<ON_3dPoint> referencePoints = {{100, 0, 0}, {101, 0, 0}, {100, 1, 0}};
    std::vector<TI> referenceTriangles = {{0, 1, 2}};
    for (const ON_3dPoint& p : *grid->GetVertexArray())
        referencePoints.push_back(p);
    for (const TI& t : *grid->GetVertexIndexArray())
        referenceTriangles.emplace_back(t[0] + 3, t[1] + 3, t[2] + 3);
    const std::filesystem::path reference = inputs.Path() / "reference.stl";
    WriteAsciiStl(reference, referencePoints, referenceTriangles);

    const std::filesystem::path feet = inputs.Path() / "feet";
    std::filesystem::create_directory(feet);
    WriteAsciiStl(feet / "a_bad.stl", *grid->GetVertexArray(), *grid->GetVertexIndexArray());
    WriteAsciiStl(feet / "b_good.stl", FootBox(), *MakeClosedCube()->GetVertexIndexArray());

    ui->QueueFileAnswers({reference.wstring()});
    ui->QueueDialogAnswer(IDOK);
    ui->QueueFolderAnswer(IDOK, feet.wstring());
    const std::vector<std::wstring> messages = Run(*view, 33134);

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(L"a_bad.stl\n", 0), 0u) << messages[0];
    std::vector<std::wstring> written;
    for (const auto& entry : std::filesystem::directory_iterator(pictures.Path()))
        written.push_back(entry.path().filename().wstring());
    EXPECT_EQ(written, std::vector<std::wstring>{L"xMEDIUM-yzTIGHT_9.80_1.00_12.00_(10.00_0.00_10.00)_b_good.png"});

    std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes;
    CollectEditableMeshesOfView(view, meshes, false);
    ASSERT_EQ(meshes.size(), 1u);
    const auto kept = meshes[0]->GetPrimitive();
    EXPECT_EQ(kept->GetVertexArray()->size(), 49u);
    EXPECT_EQ(kept->GetVertexIndexArray()->size(), 72u);
    EXPECT_TRUE(!kept->GetColorArray() || kept->GetColorArray()->empty());
    for (const ON_3dPoint& p : *kept->GetVertexArray())
        EXPECT_TRUE(p.x >= 0 && p.x <= 10 && p.z == 0) << p.x << " " << p.z;
    EXPECT_FALSE(frame.IsCommandRunning());
}

// A picture the batch cannot write (a folder stands at its name) is named
// with the reason, instead of passing as made.
TEST_F(DistancePicture, APictureThatCannotBeWrittenIsTold)
{
    CTarnwickView* view = Open<CTarnwickView>(true);
    const std::filesystem::path feet = inputs.Path() / "feet";
    std::filesystem::create_directory(feet);
    WriteAsciiStl(feet / "b_good.stl", FootBox(), *MakeClosedCube()->GetVertexIndexArray());
    const std::wstring picture = L"xMEDIUM-yzTIGHT_9.80_1.00_12.00_(10.00_0.00_10.00)_b_good.png";
    std::filesystem::create_directory(pictures.Path() / picture);

    const std::vector<std::wstring> messages = RunOnGrid(*view, feet.wstring());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(picture), std::wstring::npos) << Vy::CreateMBSString(messages[0]);
    EXPECT_NE(messages[0].find(L"同じ名前のフォルダーがあります"), std::wstring::npos);
}

// A reference that holds no triangle stops the batch with a message, before
// the folder is asked for, and stays as it was.
TEST_F(DistancePicture, AReferenceWithoutTrianglesStops)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto model = document.GetVymModel();
    auto shape = model->Create<Vy::VymMesh>();
    shape->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(
        TestMeshes::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, std::vector<TI>{})));
    model->GetWorkBody()->AddShape(shape);

    const size_t before = ui->GetMessageTexts().size();
    CCreateDistancePictureCommand(view).RunAfterImport();
    const std::vector<std::wstring> all = ui->GetMessageTexts();
    ASSERT_EQ(all.size(), before + 1);
    EXPECT_EQ(all.back(), CCreateDistancePictureCommand::kNoTrianglesText);
    EXPECT_TRUE(ui->GetFolderDialogs().empty());
    EXPECT_EQ(shape->GetPrimitive()->GetVertexArray()->size(), 3u);
}

// The labels at and around their thresholds.
TEST(DistancePictureLabels, Thresholds)
{
    const struct { double X, a; const wchar_t* label; } lengths[] = {
        {250, 240, L"xMEDIUM"}, {250, 239.99, L"xLOOSE"}, {250, 250.01, L"xTIGHT"}, {250, 250, L"xMEDIUM"}};
    for (const auto& c : lengths)
        EXPECT_EQ(LengthLabel(c.X, c.a), c.label) << c.a;
    const struct { double foot, label_ref; const wchar_t* label; } sections[] = {
        {150, 150, L"yzMEDIUM"}, {150.01, 150, L"yzTIGHT"}, {143.99, 150, L"yzLOOSE"}, {144, 150, L"yzMEDIUM"}};
    for (const auto& c : sections)
        EXPECT_EQ(SectionLabel(SectionSize{0, c.label_ref}, SectionSize{c.foot - 50, 50}), c.label) << c.foot;
}

// The stem keeps its inner dots; a long stem is shortened so the name fits in
// 255 bytes of UTF-8 and still ends in ".png".
TEST(DistancePictureLabels, NamesKeepInnerDotsAndFitTheFileSystem)
{
    const SectionSize r{50.02, 97.40}, f{52.10, 98.77};
    EXPECT_EQ(PictureName(L"/feet/foot.left.stl", 250, 245.31, r, f),
              L"xMEDIUM-yzTIGHT_245.31_52.10_98.77_(250.00_50.02_97.40)_foot.left.png");
    const std::wstring name = PictureName(L"/feet/" + std::wstring(200, L'足') + L".stl", 250, 245.31, r, f);
    size_t bytes = 0;
    for (wchar_t c : name)
        bytes += c == L'足' ? 3 : 1;
    EXPECT_LE(bytes, 255u);
    EXPECT_GT(bytes, 252u);
    EXPECT_EQ(name.substr(name.size() - 4), L".png");
}

// A user who takes the model as it is (the reference import cancelled) and
// then cancels the folder of feet finds the model as it was: both pieces,
// every vertex.
TEST_F(DistancePicture, CancellingTheFolderLeavesTheModelAsItWas)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto model = document.GetVymModel();
    auto shape = model->Create<Vy::VymMesh>();
    shape->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(TestMeshes::MakeMesh(
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}, {9, 9, 9}}, {{0, 1, 2}, {3, 4, 5}})));
    model->GetWorkBody()->AddShape(shape);

    ui->QueueFileAnswer(IDCANCEL);
    ui->QueueFolderAnswer(IDCANCEL);
    EXPECT_TRUE(Run(*view, 33134).empty());
    EXPECT_EQ(ui->GetFolderDialogs().size(), 1u);
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes;
    CollectEditableMeshesOfView(view, meshes, false);
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ(meshes[0], shape);
    EXPECT_EQ(shape->GetPrimitive()->GetVertexIndexArray()->size(), 2u);
    EXPECT_EQ(shape->GetPrimitive()->GetVertexArray()->size(), 7u);
}

// The reference is merged and reduced in place: a mesh that shares its
// vertex array keeps every vertex it names.
TEST_F(DistancePicture, TheReferenceLeavesASharedVertexArrayAlone)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto model = document.GetVymModel();
    const auto reference = boost::static_pointer_cast<Vy::VyaMesh>(
        TestMeshes::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}}, {{0, 1, 2}}));
    const boost::intrusive_ptr<Vy::VyaMesh> other(new Vy::VyaMesh);
    other->SetVertexArray(reference->GetModifiableVertexArray());
    other->SetVertexIndexArray(std::make_shared<Vy::VyaMeshPrimitive::TriangleIndexArray>(
        Vy::VyaMeshPrimitive::TriangleIndexArray{{3, 4, 5}}));
    for (const auto& primitive : {reference, other}) {
        auto shape = model->Create<Vy::VymMesh>();
        shape->SetPrimitive(primitive);
        model->GetWorkBody()->AddShape(shape);
    }

    ui->QueueFileAnswer(IDCANCEL);
    ui->QueueFolderAnswer(IDOK, inputs.Path().wstring());
    EXPECT_TRUE(Run(*view, 33134).empty());
    ASSERT_EQ(other->GetVertexArray()->size(), 6u);
    EXPECT_EQ((*other->GetVertexArray())[5], ON_3dPoint(5, 1, 0));
}

// Feet in a folder named with a blank and in Japanese, themselves named so,
// each get their picture named after them.
TEST_F(DistancePicture, FoldersAndFeetNamedInJapaneseWithBlanks)
{
    CTarnwickView* view = Open<CTarnwickView>(true);
    const std::filesystem::path feet = inputs.Path() / std::filesystem::path(u8"足の データ");
    std::filesystem::create_directory(feet);
    for (const char8_t* name : {u8"右 足.stl", u8"左足.stl"})
        WriteAsciiStl(feet / std::filesystem::path(name), FootBox(), *MakeClosedCube()->GetVertexIndexArray());

    const std::vector<std::wstring> messages = RunOnGrid(*view, inputs.Path().wstring() + L"/足の データ");

    EXPECT_TRUE(messages.empty()) << Vy::CreateMBSString(messages.front());
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(pictures.Path()))
        written.push_back(entry.path().filename().string());
    std::sort(written.begin(), written.end());
    const std::string head = "xMEDIUM-yzTIGHT_9.80_1.00_12.00_(10.00_0.00_10.00)_";
    EXPECT_EQ(written, (std::vector<std::string>{head + "右 足.png", head + "左足.png"}));
    EXPECT_FALSE(frame.IsCommandRunning());
}

// A foot file the STL reader cannot read is named with the reason, and the
// batch goes on to the next foot.
TEST_F(DistancePicture, AnUnreadableFootIsNamedAndTheBatchGoesOn)
{
    CTarnwickView* view = Open<CTarnwickView>(true);
    const std::filesystem::path feet = inputs.Path() / "feet";
    std::filesystem::create_directory(feet);
    std::ofstream(feet / "a broken.stl") << "no triangles here";
    WriteAsciiStl(feet / "b_good.stl", FootBox(), *MakeClosedCube()->GetVertexIndexArray());

    const std::vector<std::wstring> messages = RunOnGrid(*view, feet.wstring());

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(L"a broken.stl: "), std::wstring::npos) << Vy::CreateMBSString(messages[0]);
    std::vector<std::wstring> written;
    for (const auto& entry : std::filesystem::directory_iterator(pictures.Path()))
        written.push_back(entry.path().filename().wstring());
    EXPECT_EQ(written, std::vector<std::wstring>{L"xMEDIUM-yzTIGHT_9.80_1.00_12.00_(10.00_0.00_10.00)_b_good.png"});
    EXPECT_FALSE(frame.IsCommandRunning());
}
