// The STL writers over mesh shapes and the STL export command: the file they
// write, what they refuse, and what the command collects and remembers.
#include "app/exchange/ExportSTLCommand.h"

#include "app/frame/CTarnwickView.h"
#include "app/frame/CollectAllMeshes.h"
#include "app/meshcmd/ModelEditCommands.h"
#include "core/base/RegistryUtil.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "app/frame/OptionDialogs.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/core/base/TempFolder.h"
#include "tests/support/TestMeshes.h"

#include "platform/win32/MessageBox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

namespace {

using ShapeList = std::vector<boost::intrusive_ptr<Vy::VymMesh>>;
using TI = Vy::VyaMeshPrimitive::TriangleIndex;

// A shape of one triangle (0.1, 0, 0) (1, 0, 0) (0, 1, 0) lifted by z, with
// its normal per triangle.
boost::intrusive_ptr<Vy::VymMesh> TriangleShape(const boost::intrusive_ptr<Vy::VymModel>& model, double z)
{
    // The corners turn counter-clockwise seen from above: (0.9, 0, 0) x (-0.1, 1, 0) = (0, 0,
    // 0.9), so the normal is (0, 0, 1) at any z. The x of 0.1 has no exact binary form, which lets
    // the tests tell single precision in the binary file from the short text in the other.
    auto primitive = TestMeshes::MakeMesh({{0.1, 0, z}, {1, 0, z}, {0, 1, z}}, {TI(0, 1, 2)});
    primitive->CreateNormalPerTriangle();
    auto shape = model->Create<Vy::VymMesh>();
    shape->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(primitive));
    return shape;
}

// The bytes are copied because a float in the file need not be aligned: the second record starts
// at 134, which is no multiple of 4. They are taken in the machine's own byte order, and offset +
// 4 must not pass the end, as nothing is checked here.
float FloatAt(const std::string& bytes, size_t offset)
{
    float value = 0;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The triangle count follows the 80-byte header, so the text must hold at least 84 bytes.
uint32_t CountOf(const std::string& bytes)
{
    uint32_t count = 0;
    std::memcpy(&count, bytes.data() + 80, sizeof count);
    return count;
}

} // namespace

TEST(StlWriters, BinaryHoldsAllShapesInOneSolidAndEmptyGivesTheHeaderOnly)
{
    VyTest::TempFolder folder;
    auto model = Vy::VymModel::CreateModel();
    const std::string empty = folder.File("empty.stl");
    ASSERT_TRUE(WriteBinaryStl({}, std::wstring(empty.begin(), empty.end())));
    const std::string emptyBytes = VyTest::ReadBytes(empty);
    // An 80-byte header and a 4-byte count make 84 bytes, with no triangle record after them.
    ASSERT_EQ(emptyBytes.size(), 84u);
    EXPECT_EQ(emptyBytes.substr(0, 17), "stl binary output");
    // The header text takes 17 bytes; the other 63 header bytes and the 4 bytes of the count are
    // zero, 67 in all.
    EXPECT_EQ(emptyBytes.substr(17, 67), std::string(67, '\0'));

    // A shape without a primitive has nothing to write and does not count.
    const ShapeList shapes{TriangleShape(model, 0), model->Create<Vy::VymMesh>(), TriangleShape(model, 2)};
    const std::string two = folder.File("two.stl");
    ASSERT_TRUE(WriteBinaryStl(shapes, std::wstring(two.begin(), two.end())));
    const std::string bytes = VyTest::ReadBytes(two);
    ASSERT_EQ(bytes.size(), 84u + 2 * 50);
    EXPECT_EQ(CountOf(bytes), 2u);
    for (size_t record = 0; record < 2; ++record) {
        // Records start at 84 and 134. In each, the normal takes bytes 0 to 11, the corners start
        // at 12, 24 and 36, and two bytes at 48 close the 50.
        const size_t at = 84 + record * 50;
        EXPECT_EQ(FloatAt(bytes, at + 8), 1.0f) << "facet normal z";
        // The comparison needs 0.1f: the double 0.1 is another number than the float nearest to it
        // and would never match.
        EXPECT_EQ(FloatAt(bytes, at + 12), 0.1f) << "first corner x, to single precision";
        EXPECT_EQ(FloatAt(bytes, at + 20), record == 0 ? 0.0f : 2.0f) << "first corner z: the shapes' order";
        // The length 2 is given because a string built from the literal alone would stop at its
        // zero byte and hold one character.
        EXPECT_EQ(bytes.substr(at + 48, 2), std::string("\x20\0", 2));
    }
}

TEST(StlWriters, TextIsOneSolidNamedAsGiven)
{
    VyTest::TempFolder folder;
    auto model = Vy::VymModel::CreateModel();
    const std::string path = folder.File("one.stl");
    ASSERT_TRUE(WriteAsciiStl(L"部品", {TriangleShape(model, 0)}, std::wstring(path.begin(), path.end())));
    // The whole file is compared byte by byte, so the CRLF line ends and the blank after "outer
    // loop" count too. The x is written as 0.1, without the extra digits its single-precision
    // value would show.
    EXPECT_EQ(VyTest::ReadBytes(path), "solid 部品\r\n"
                                       "facet normal 0 0 1\r\n"
                                       "outer loop \r\n"
                                       "vertex 0.1 0 0\r\n"
                                       "vertex 1 0 0\r\n"
                                       "vertex 0 1 0\r\n"
                                       "endloop\r\n"
                                       "endfacet\r\n"
                                       "endsolid 部品\r\n");
    // Writing to the same path again shows that the old solid is replaced and not added to. An
    // empty name still leaves the blank after each keyword.
    ASSERT_TRUE(WriteAsciiStl(L"", {}, std::wstring(path.begin(), path.end())));
    EXPECT_EQ(VyTest::ReadBytes(path), "solid \r\nendsolid \r\n");
}

// A null shape or a mesh whose corners single precision cannot hold is
// refused before anything is written; a folder that does not exist cannot be
// written. The old file stays in every case.
TEST(StlWriters, RefusedListsAndFailedFilesLeaveTheOldFile)
{
    VyTest::TempFolder folder;
    auto model = Vy::VymModel::CreateModel();
    const std::string path = folder.File("old.stl");
    VyTest::WriteBytes(path, "old");
    const std::wstring wide(path.begin(), path.end());

    auto far = model->Create<Vy::VymMesh>();
    // 1e39 is an ordinary double but lies beyond the largest float, about 3.4e38.
    far->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(TestMeshes::MakeMesh({{0, 0, 0}, {1e39, 0, 0}, {0, 1, 0}}, {TI(0, 1, 2)})));
    // The good shape stands first, so a writer that met the null only while writing would already
    // have replaced the old file.
    const ShapeList withNull{TriangleShape(model, 0), nullptr};
    for (const ShapeList& shapes : {withNull, ShapeList{far}}) {
        EXPECT_FALSE(WriteBinaryStl(shapes, wide));
        EXPECT_FALSE(WriteAsciiStl(L"m", shapes, wide));
    }
    EXPECT_EQ(VyTest::ReadBytes(path), "old");
    // The suffix turns the path into "old.stl.missing/x.stl", a folder beside the old file that
    // nobody made. The shape itself can be written, so only opening the file can fail.
    EXPECT_FALSE(WriteBinaryStl({TriangleShape(model, 0)}, wide + L".missing/x.stl"));
    // The folder listing also shows that no half-written or temporary file stays behind.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"old.stl"});
}

namespace {

class StlExportCommand : public ProgramFrameTest::ProgramFrame
{
protected:
    // The shape goes into the work body, which no test here moves or hides, so it is exported at
    // its own coordinates.
    boost::intrusive_ptr<Vy::VymMesh> Add(double z)
    {
        auto shape = TriangleShape(document.GetVymModel(), z);
        document.GetVymModel()->GetWorkBody()->AddShape(shape);
        return shape;
    }
    // The test framework builds a new fixture object for each test, so no test sees another's
    // files.
    VyTest::TempFolder folder;
};

} // namespace

// Only visible meshes are written, the solid is named after the model.
TEST_F(StlExportCommand, ExportWritesTheVisibleMeshesUnderTheModelName)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Add(0);
    // A mesh below a hidden instance is not visible.
    const auto model = document.GetVymModel();
    auto hidden = model->Create<Vy::VymInstance>();
    model->GetRootInstance()->GetChildAssembly()->AddChildInstance(hidden, false);
    hidden->SetChildBody(model->Create<Vy::VymBody>());
    // The height 5 marks this triangle: "vertex 0.1 0 5" can come from no other shape in the
    // model.
    hidden->GetChildBody()->AddShape(TriangleShape(model, 5));
    // The instance is hidden, not the shape, so the export has to heed visibility on the way down
    // the tree to leave the mesh out.
    hidden->SetVisible(false);
    model->SetName(L"part");
    const std::string path = folder.File("out.stl");
    const std::wstring wide(path.begin(), path.end());

    ExportSTLCommand command(view);
    ASSERT_TRUE(command.Export(false, 0.1, 0.5, 8.0, false, wide));
    const std::string text = VyTest::ReadBytes(path);
    // Searching backwards from position 0 can match only at the start, so the result is 0 exactly
    // when the file begins with this line.
    EXPECT_EQ(text.rfind("solid part\r\n", 0), 0u);
    EXPECT_EQ(text.find("vertex 0.1 0 5"), std::string::npos);
    EXPECT_NE(text.find("vertex 0.1 0 0"), std::string::npos);

    // The first argument picks the form: false wrote the text above, true writes binary over the
    // same file.
    ASSERT_TRUE(command.Export(true, 0.1, 0.5, 8.0, false, wide));
    EXPECT_EQ(CountOf(VyTest::ReadBytes(path)), 1u);
    EXPECT_FALSE(command.Export(true, 0.1, 0.5, 8.0, false, wide + L".missing/x.stl"));
    // Without a view the export must return false; the path is a writable one, so nothing else
    // causes the refusal.
    EXPECT_FALSE(ExportSTLCommand(nullptr).Export(true, 0.1, 0.5, 8.0, false, wide));
}

namespace {

// The facets of an STL file, binary or text: normal and three corners each.
struct Facet
{
    // The normal is kept as the file states it and is not worked out from the corners, so a test
    // can compare the two.
    ON_3dVector normal;
    ON_3dPoint corners[3];
};

// The binary form is cut into fixed records and the text form is scanned word by word. Both give
// the facets in file order, on which the tests rely when they pick a body's facets by index.
std::vector<Facet> FacetsOf(const std::string& bytes, bool binary)
{
    std::vector<Facet> facets;
    if (binary) {
        // The count field is not consulted: 134 bytes give one facet whatever it says. An
        // incomplete last record is dropped, and fewer than 84 bytes give no facets.
        for (size_t at = 84; at + 50 <= bytes.size(); at += 50) {
            Facet facet;
            facet.normal = ON_3dVector(FloatAt(bytes, at), FloatAt(bytes, at + 4), FloatAt(bytes, at + 8));
            for (size_t c = 0; c < 3; ++c)
                facet.corners[c] = ON_3dPoint(FloatAt(bytes, at + 12 + 12 * c), FloatAt(bytes, at + 16 + 12 * c),
                                              FloatAt(bytes, at + 20 + 12 * c));
            facets.push_back(facet);
        }
        return facets;
    }
    std::istringstream text(bytes);
    std::string word;
    size_t corner = 0;
    // Words are split at any white space, so CRLF and trailing blanks do not matter, and words
    // other than "normal" and "vertex" are passed over.
    while (text >> word) {
        if (word == "normal") {
            facets.emplace_back();
            text >> facets.back().normal.x >> facets.back().normal.y >> facets.back().normal.z;
            // Starting again at 0 puts the next three vertices into this facet's corners; a fourth
            // would be ignored and not written past the array.
            corner = 0;
        } else if (word == "vertex" && !facets.empty() && corner < 3) {
            ON_3dPoint& p = facets.back().corners[corner++];
            text >> p.x >> p.y >> p.z;
        }
    }
    return facets;
}

// A tetrahedron whose triangles run counter-clockwise seen from outside.
boost::intrusive_ptr<Vy::VymMesh> TetrahedronShape(const boost::intrusive_ptr<Vy::VymModel>& model)
{
    // The volume is 1/6, and each corner belongs to three of the four triangles. The placement
    // test counts on both.
    auto primitive = TestMeshes::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                                          {TI(0, 2, 1), TI(0, 1, 3), TI(0, 3, 2), TI(1, 2, 3)});
    primitive->CreateNormalPerTriangle();
    auto shape = model->Create<Vy::VymMesh>();
    shape->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(primitive));
    return shape;
}

} // namespace

// A body is written where its instance shows it: moved, or mirrored with its
// triangles turned so that the solid still faces out (positive volume, every
// facet normal along its corners' turn), or flattened, in both forms. The
// bodies' own data stay as they were.
TEST_F(StlExportCommand, BodiesAreWrittenWhereTheirInstancesShowThem)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto model = document.GetVymModel();
    // Each call hangs a new instance with its own body and shape under the root. The order of the
    // calls decides the order of the facets in the file: 0 to 3 moved, 4 to 7 mirrored, 8 to 11
    // flattened.
    const auto place = [&](const ON_Xform& transform) {
        auto instance = model->Create<Vy::VymInstance>();
        model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
        instance->SetChildBody(model->Create<Vy::VymBody>());
        auto shape = TetrahedronShape(model);
        instance->GetChildBody()->AddShape(shape);
        instance->SetTransform(transform);
        return shape;
    };
    ON_Xform moved;
    // The shifts are whole numbers that a float holds exactly, so (1, 0, 0) becomes (100001, 20,
    // -30) without rounding and corners can be compared for equality.
    moved.Translation(1e5, 20, -30);
    ON_Xform mirror = ON_Xform::IdentityTransformation;
    mirror.m_xform[0][0] = -1;
    // With the line above, x becomes -x - 50, so (1, 0, 0) goes to (-51, 0, 0). The determinant is
    // -1: triangles left in their old turn would face inwards and give a volume of -1/6.
    mirror.m_xform[0][3] = -50;
    // A placement that flattens the body has no inverse for its normals: the
    // flat triangles are written all the same.
    ON_Xform flattened = ON_Xform::IdentityTransformation;
    flattened.m_xform[2][2] = 0;
    // Every point lands at z = 7, whatever its own z was.
    flattened.m_xform[2][3] = 7;
    // The entries must stand in the order of the place calls below, because the loop over the
    // solids uses one index for both the facets and the placement.
    const ON_Xform placements[] = {moved, mirror, flattened};
    const auto movedShape = place(moved);
    place(mirror);
    place(flattened);
    const std::string path = folder.File("placed.stl");
    const std::wstring wide(path.begin(), path.end());
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        ASSERT_TRUE(ExportSTLCommand(view).Export(binary, 0.1, 0.5, 8.0, false, wide));
        const std::vector<Facet> facets = FacetsOf(VyTest::ReadBytes(path), binary);
        ASSERT_EQ(facets.size(), 12u);
        // Only the height is checked for these facets. Corner 3 falls onto corner 0, so two of the
        // four triangles shrink to a line and have no direction to test.
        for (size_t k = 8; k < 12; ++k)
            for (const ON_3dPoint& corner : facets[k].corners)
                EXPECT_EQ(corner.z, 7.0) << "facet " << k;
        for (size_t solid = 0; solid < 2; ++solid) {
            SCOPED_TRACE(solid == 0 ? "moved" : "mirrored");
            double volume = 0;
            std::vector<ON_3dPoint> corners;
            for (size_t k = 0; k < 4; ++k) {
                const Facet& facet = facets[4 * solid + k];
                const ON_3dPoint& a = facet.corners[0];
                const ON_3dVector turn = ON_CrossProduct(facet.corners[1] - a, facet.corners[2] - a);
                EXPECT_GT(ON_DotProduct(turn, facet.normal), 0.0) << "facet " << k;
                // Each facet adds the signed volume of the tetrahedron it forms with the origin;
                // over a closed solid facing out, the sum is its volume. For the moved body the
                // terms are (30 - 20 - 100000 + 99991) / 6 = 1/6, so one facet turned the wrong
                // way would spoil the sum by far more than the tolerance.
                volume += ON_DotProduct(ON_3dVector(a), ON_CrossProduct(ON_3dVector(facet.corners[1]),
                                                                        ON_3dVector(facet.corners[2]))) / 6;
                corners.insert(corners.end(), facet.corners, facet.corners + 3);
            }
            EXPECT_NEAR(volume, 1.0 / 6, 1e-6);
            for (const ON_3dPoint& own : {ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0), ON_3dPoint(0, 0, 1)}) {
                ON_3dPoint shown = own;
                shown.Transform(placements[solid]);
                // Each corner is shared by three triangles and must therefore turn up three times,
                // which also shows that no triangle is missing or doubled.
                EXPECT_EQ(std::count(corners.begin(), corners.end(), shown), 3) << shown.x << " " << shown.y << " " << shown.z;
            }
        }
    }
    // The corner is still (1, 0, 0) and not (100001, 20, -30), so the placement was not written
    // back into the model.
    EXPECT_EQ(movedShape->GetPrimitive()->GetVertexArray()->at(1), ON_3dPoint(1, 0, 0));
}

// Meshes joined from one with a normal per triangle and one with normals at
// its corners keep no normals; the export writes them all the same, every
// facet facing where its corners turn, with no message.
TEST_F(StlExportCommand, JoinedMeshesWithoutNormalsAreWrittenWithTheirCornersNormals)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Add(0);
    const auto model = document.GetVymModel();
    // The wall stands in the plane y = 0, and (0, 0, 1) x (1, 0, 0) = (0, 1, 0), so its normal
    // cannot be confused with the (0, 0, 1) of the other triangle.
    auto wall = TestMeshes::MakeMesh({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {TI(0, 1, 2)});
    wall->CreateNormalPerVertex();
    auto shape = model->Create<Vy::VymMesh>();
    shape->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(wall));
    model->GetWorkBody()->AddShape(shape);
    MergeMeshCommand(view).DoCommand();
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes;
    CollectAllMeshes(model, meshes);
    // These checks guard the set-up: if the join had left two meshes or kept normals, the export
    // below would not meet the case under test.
    ASSERT_EQ(meshes.size(), 1u);
    ASSERT_EQ(meshes[0]->GetPrimitive()->GetVertexIndexArray()->size(), 2u);
    ASSERT_FALSE(meshes[0]->GetPrimitive()->GetNormalIndexArray()) << "the join keeps no normals";

    const std::string path = folder.File("joined.stl");
    const std::wstring wide(path.begin(), path.end());
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        ASSERT_TRUE(ExportSTLCommand(view).Export(binary, 0.1, 0.5, 8.0, false, wide));
        EXPECT_TRUE(ui->GetMessageTexts().empty());
        const std::vector<Facet> facets = FacetsOf(VyTest::ReadBytes(path), binary);
        ASSERT_EQ(facets.size(), 2u);
        // The joined mesh has no normals to copy, so these values can come only from the corners.
        // The second corner of each facet tells which triangle it is and that the join kept their
        // order.
        EXPECT_EQ(facets[0].normal, ON_3dVector(0, 0, 1));
        EXPECT_EQ(facets[0].corners[1], ON_3dPoint(1, 0, 0));
        EXPECT_EQ(facets[1].normal, ON_3dVector(0, 1, 0));
        EXPECT_EQ(facets[1].corners[1], ON_3dPoint(0, 0, 1));
    }
}

// A mesh whose corners no STL file can hold is refused with why, before the
// file is touched, in both forms; the other meshes do not make it pass.
TEST_F(StlExportCommand, MeshesWhoseCornersCannotBeWrittenAreRefusedWithWhy)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Add(0);
    const auto model = document.GetVymModel();
    auto shape = model->Create<Vy::VymMesh>();
    shape->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(
        TestMeshes::MakeMesh({{0, 0, 0}, {1e39, 0, 0}, {0, 1, 0}}, {TI(0, 1, 2)})));
    model->GetWorkBody()->AddShape(shape);
    const std::string path = folder.File("kept.stl");
    VyTest::WriteBytes(path, "old");
    const std::wstring wide(path.begin(), path.end());
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "text");
        // Messages pile up over both rounds, so the number shown before the export marks where the
        // new ones begin: 0 in the first round, 1 in the second.
        const size_t before = ui->GetMessageTexts().size();
        EXPECT_FALSE(ExportSTLCommand(view).Export(binary, 0.1, 0.5, 8.0, false, wide));
        const std::vector<std::wstring> shown = ui->GetMessageTexts();
        // Exactly one new message is expected, with the failure, the path and the reason each on
        // its own line.
        EXPECT_EQ(std::vector<std::wstring>(shown.begin() + static_cast<std::ptrdiff_t>(before), shown.end()),
                  std::vector<std::wstring>{L"STLエクスポートに失敗しました\n" + wide + L"\n" +
                                            StlExportText::kCornersNotWritable});
        EXPECT_EQ(VyTest::ReadBytes(path), "old");
    }
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"kept.stl"});
}

// In a mesh view the command asks no tolerances: the file dialog, then the
// binary check box; the folder is remembered only after OK.
TEST_F(StlExportCommand, CommandAsksTheFileRemembersTheFolderAndWritesTheChosenForm)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Add(0);
    // A known value is stored first, so that both outcomes can be seen: unchanged after Cancel,
    // replaced after OK.
    Vy::RegistryUtil::Save(L"ExportSTLCommand", L"OldFolder", std::wstring(L"/nowhere/"));
    // Answers must be queued before the command runs. After Cancel no second dialog is expected,
    // so none is answered here.
    ui->QueueFileAnswer(IDCANCEL);
    ExportSTLCommand(view).DoCommand();
    std::wstring remembered;
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"ExportSTLCommand", L"OldFolder", remembered));
    EXPECT_EQ(remembered, L"/nowhere/");

    // The name is given without an extension; the command is expected to add ".stl", under which
    // the file is read below.
    const std::string path = folder.File("chosen");
    ui->QueueFileAnswer(IDOK, std::wstring(path.begin(), path.end()));
    ui->QueueDialogAnswer(IDOK, {{ExportSTLDialog::IDC_BINARY, L"はい"}});
    ExportSTLCommand(view).DoCommand();
    EXPECT_TRUE(ui->GetMessageTexts().empty());
    const std::string bytes = VyTest::ReadBytes(path + ".stl");
    // One triangle in binary form takes 84 + 50 = 134 bytes, so the size alone shows that the
    // check box was heeded.
    ASSERT_EQ(bytes.size(), 134u);
    EXPECT_EQ(CountOf(bytes), 1u);
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"ExportSTLCommand", L"OldFolder", remembered));
    // The folder is stored with a closing slash, which the expected value has to add.
    EXPECT_EQ(remembered, folder.Path().wstring() + L"/");
    const auto& files = ui->GetFileDialogs();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files.back().request.title, L"Specify STL file name");
    // The first dialog is the cancelled one; it must have opened in the folder stored at the
    // start.
    EXPECT_EQ(files.front().request.folder, L"/nowhere/");
}
