// The mesh resize batch: OBJ files of a folder into scaled STL files.
#include "app/meshcmd/ResizeMeshCommand.h"
#include "app/frame/CTarnwickView.h"
#include "app/frame/CollectAllMeshes.h"
#include "app/frame/ViewCommandTable.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "platform/win32/MessageBox.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/core/base/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Tests the batch that turns the OBJ files of a folder into scaled binary STL files, from its two
// helper functions up to the whole command. The fixture tests write small OBJ files to a temporary
// folder, queue the answer to the folder dialog, and only then run the menu identifier, because
// the dialog opens inside that run. The results are read back from the "scaling" subfolder as
// names and as decoded facets, and the message texts returned by Run tell success from failure.
// Two identifiers lead to the same command, and the last test checks both in the view's table.
constexpr UINT kResize = 33135;
constexpr UINT kResizeAgain = 33140;

// Three corners on the axes (normal along (1, 1, 1) before scaling) and a
// second triangle through (1, 1, 1).
constexpr char kObj[] = "v 1 0 0\nv 0 1 0\nv 0 0 1\nv 1 1 1\nf 1 2 3\nf 1 4 2\n";

struct StlFacet
{
    std::array<float, 3> normal;
    std::array<std::array<float, 3>, 3> corners;
};

// Decodes by fixed offsets: 80 header bytes, a 4-byte count, then 50 bytes per facet, of which the
// first 48 are twelve floats. Two facets therefore need exactly 84 + 2 * 50 = 184 bytes. A file
// that is too short or whose size disagrees with its count gives an empty list, so callers must
// check the size before indexing.
std::vector<StlFacet> ReadBinaryStl(const std::filesystem::path& path)
{
    const std::string bytes = VyTest::ReadBytes(path.string());
    std::vector<StlFacet> facets;
    if (bytes.size() < 84)
        return facets;
    uint32_t count = 0;
    std::memcpy(&count, bytes.data() + 80, 4);
    if (bytes.size() != 84 + size_t{count} * 50)
        return facets;
    for (uint32_t i = 0; i < count; ++i) {
        float values[12];
        // Copied rather than cast, because records 50 bytes apart do not keep the floats aligned.
        // The normal comes first, then the corners: corner 1, z is values[3 + 3 * 1 + 2] =
        // values[8].
        std::memcpy(values, bytes.data() + 84 + size_t{i} * 50, sizeof values);
        StlFacet facet{};
        for (int k = 0; k < 3; ++k) {
            facet.normal[k] = values[k];
            for (int c = 0; c < 3; ++c)
                facet.corners[c][k] = values[3 + 3 * c + k];
        }
        facets.push_back(facet);
    }
    return facets;
}

class ResizeCommand : public ProgramFrameTest::ProgramFrame
{
protected:
    // The names are sorted because directory iteration has no defined order. The comparison is by
    // byte, so upper case comes before lower case. This iterator throws when "scaling" does not
    // exist, so call it only after a run that should have written files.
    std::vector<std::string> Outputs() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path() / "scaling"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    VyTest::TempFolder folder;
};

} // namespace

TEST(ResizeMesh, FileNamesAndTheFilesFound)
{
    EXPECT_EQ(ScaledFileName(L"foot", 0.9, 1.02), L"/foot_x_0.90_yz_1.02.stl");
    // The factor is built by repeated addition, so it may miss 0.94 by a rounding error; the name
    // must still show two clean decimals.
    EXPECT_EQ(ScaledFileName(L"foot", 0.9 + 0.02 + 0.02, 1.1), L"/foot_x_0.94_yz_1.10.stl");

    VyTest::TempFolder folder;
    // The extension must match in any case but as a whole: "d.objx" and the dotless "obj" are left
    // out, and so is the folder "f.obj" created below.
    for (const char* name : {"b.obj", "A.OBJ", "c.Obj", "d.objx", "e.txt", "obj"})
        VyTest::WriteBytes(folder.File(name), kObj);
    std::filesystem::create_directory(folder.Path() / "f.obj");
    const std::wstring base = folder.Path().wstring() + L"/";
    EXPECT_EQ(FindObjFiles(base), (std::vector<std::wstring>{base + L"A.OBJ", base + L"b.obj", base + L"c.Obj"}));
    EXPECT_TRUE(FindObjFiles(base + L"missing/").empty());
}

// a.obj and B.OBJ each give their 121 files in "scaling"; the vertex
// (1, 1, 1) is written as (0.9, 1.1, 1.1) for sx 0.90, syz 1.10, and each
// facet normal is that of the scaled triangle. Afterwards the view's model
// holds the last file's copy scaled by 1.10, 1.10 under an instance named
// after the model. Run again, the files are overwritten.
TEST_F(ResizeCommand, EachObjFileGivesItsScaledFiles)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    VyTest::WriteBytes(folder.File("a.obj"), kObj);
    VyTest::WriteBytes(folder.File("B.OBJ"), kObj);
    VyTest::WriteBytes(folder.File("notes.txt"), "not a mesh");
    ui->QueueFolderAnswer(IDOK, folder.Path().wstring());
    EXPECT_TRUE(Run(*view, kResize).empty());
    ASSERT_EQ(ui->GetFolderDialogs().size(), 1u);

    const std::vector<std::string> names = Outputs();
    // Each source gives 121 = 11 * 11 files, the count that steps of 0.02 from 0.90 to 1.10 give
    // for sx and syz. The B block takes indices 0 to 120 and the a block 121 to 241; within a
    // block, the fixed two decimals make text order equal numeric order.
    ASSERT_EQ(names.size(), 242u);
    EXPECT_EQ(names.front(), "B_x_0.90_yz_0.90.stl");
    EXPECT_EQ(names[120], "B_x_1.10_yz_1.10.stl");
    EXPECT_EQ(names[121], "a_x_0.90_yz_0.90.stl");
    EXPECT_EQ(names.back(), "a_x_1.10_yz_1.10.stl");

    const std::vector<StlFacet> facets = ReadBinaryStl(folder.Path() / "scaling" / "a_x_0.90_yz_1.10.stl");
    ASSERT_EQ(facets.size(), 2u);
    // The second face is "1 4 2", so its corner 1 is the fourth vertex, (1, 1, 1), whose scaled
    // coordinates are the factors themselves.
    EXPECT_EQ(facets[1].corners[1], (std::array<float, 3>{0.9f, 1.1f, 1.1f}));
    // (0.9, 0, 0), (0, 1.1, 0), (0, 0, 1.1): normal along (1.1, 0.9, 0.9).
    const double length = std::sqrt(1.1 * 1.1 + 2 * 0.9 * 0.9);
    // About 0.654 here against 0.535 for y and z. Scaling the old normal (1, 1, 1) like a point
    // would instead make x the smallest component, so these checks tell a recomputed normal from a
    // scaled one.
    EXPECT_NEAR(facets[0].normal[0], 1.1 / length, 1e-6);
    EXPECT_NEAR(facets[0].normal[1], 0.9 / length, 1e-6);
    EXPECT_NEAR(facets[0].normal[2], 0.9 / length, 1e-6);

    std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes;
    const auto model = view->GetModel();
    CollectAllMeshes(model, meshes);
    // Two files were processed but one mesh remains, so the copies must not pile up in the model.
    ASSERT_EQ(meshes.size(), 1u);
    EXPECT_EQ((*meshes[0]->GetPrimitive()->GetVertexArray())[3], ON_3dPoint(1.1, 1.1, 1.1));
    const Vy::VymBody* body = meshes[0]->GetParentBody();
    ASSERT_TRUE(body);
    ASSERT_EQ(body->GetParentInstances().size(), 1u);
    EXPECT_EQ((*body->GetParentInstances().begin())->GetName(), model->GetName());

    // The file is set back by an hour so that a rewrite shows even where the file system's time
    // stamps are coarse.
    const auto written = std::filesystem::last_write_time(folder.Path() / "scaling" / "a_x_0.90_yz_0.90.stl");
    std::filesystem::last_write_time(folder.Path() / "scaling" / "a_x_0.90_yz_0.90.stl",
                                     written - std::chrono::hours(1));
    ui->QueueFolderAnswer(IDOK, folder.Path().wstring());
    // The second identifier is used for the repeat, so this also shows that it runs the same
    // batch. The count must stay 242, since the names are the same.
    EXPECT_TRUE(Run(*view, kResizeAgain).empty());
    EXPECT_EQ(Outputs().size(), 242u);
    EXPECT_GT(std::filesystem::last_write_time(folder.Path() / "scaling" / "a_x_0.90_yz_0.90.stl"),
              written - std::chrono::hours(1));
}

// Cancel does nothing; a file that cannot be read is skipped and named at
// the end instead of writing the previous mesh under its name; a folder
// that cannot take the files ends the batch with the first failed path.
TEST_F(ResizeCommand, UnreadableFilesAndFailedWritesAreReported)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    ui->QueueFolderAnswer(IDCANCEL);
    EXPECT_TRUE(Run(*view, kResize).empty());
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "scaling"));

    VyTest::WriteBytes(folder.File("a.obj"), kObj);
    // This file comes after a.obj, whose mesh has already been loaded by then; writing that mesh
    // under b's name is what the count of names starting with 'b' rules out.
    VyTest::WriteBytes(folder.File("b.obj"), "unknownkeyword 1 2 3\n");
    ui->QueueFolderAnswer(IDOK, folder.Path().wstring());
    const std::vector<std::wstring> texts = Run(*view, kResize);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(L"b.obj"), std::wstring::npos) << texts[0];
    const std::vector<std::string> names = Outputs();
    EXPECT_EQ(names.size(), 121u);
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return n[0] == 'b'; }), 0);

    std::filesystem::remove_all(folder.Path() / "scaling");
    // A plain file takes the name of the output folder, so the very first write fails.
    VyTest::WriteBytes(folder.File("scaling"), "a file where the folder should be");
    ui->QueueFolderAnswer(IDOK, folder.Path().wstring());
    const std::vector<std::wstring> failed = Run(*view, kResize);
    // One message only: the batch stops at a.obj and never reaches the unreadable b.obj.
    ASSERT_EQ(failed.size(), 1u);
    // A find result of 0 means the text begins with this message, not merely contains it.
    EXPECT_EQ(failed[0].find(L"STLファイル保存に失敗しました"), 0u) << failed[0];
    EXPECT_NE(failed[0].find(L"scaling/a_x_0.90_yz_0.90.stl"), std::wstring::npos) << failed[0];
    EXPECT_NE(failed[0].find(L"パスの途中にフォルダーでないものがあります"), std::wstring::npos) << "and why";
    EXPECT_FALSE(frame.IsCommandRunning());
}

// A folder and a file named in Japanese with blanks (as a user names foot
// data): the files are found, read and written under the file's own name.
TEST_F(ResizeCommand, FoldersAndFilesNamedInJapaneseWithBlanks)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const std::filesystem::path sub = folder.Path() / std::filesystem::path(u8"足 データ");
    std::filesystem::create_directory(sub);
    VyTest::WriteBytes((sub / std::filesystem::path(u8"右 足.obj")).string(), kObj);
    ui->QueueFolderAnswer(IDOK, folder.Path().wstring() + L"/足 データ");
    EXPECT_EQ(Run(*view, kResize), std::vector<std::wstring>{});

    std::vector<std::string> names;
    std::error_code error;
    // Outputs() looks in the fixture's top folder, while these files lie under the subfolder. With
    // the error code, a missing "scaling" leaves the list empty and fails the size check instead
    // of throwing.
    for (std::filesystem::directory_iterator it(sub / "scaling", error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 121u);
    EXPECT_EQ(names.front(), "右 足_x_0.90_yz_0.90.stl");
    EXPECT_EQ(names.back(), "右 足_x_1.10_yz_1.10.stl");
    EXPECT_EQ(ReadBinaryStl(sub / "scaling" / std::filesystem::path(u8"右 足_x_0.90_yz_1.10.stl")).size(), 2u);
}

TEST(ResizeMeshMenu, BothIdentifiersBuildTheCommand)
{
    // The checks in the loop run only for matching entries, so without this count a table lacking
    // both identifiers would pass.
    int found = 0;
    for (const ViewCommandEntry& entry : GetViewCommandTable())
        if (entry.nID == kResize || entry.nID == kResizeAgain) {
            ++found;
            EXPECT_STREQ(entry.className, "CResizeMeshCommand");
            ASSERT_TRUE(entry.make) << entry.nID;
            // The command is built with a null view, so its construction must not use the view.
            // The temporary owner lives until the end of the expression, long enough for the cast.
            EXPECT_TRUE(dynamic_cast<CResizeMeshCommand*>(entry.make(nullptr, entry.extra).get()));
        }
    EXPECT_EQ(found, 2);
}
