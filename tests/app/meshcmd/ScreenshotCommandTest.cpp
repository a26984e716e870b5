// Pictures of a view saved as PNG files, and their names.
#include "app/exchange/ImportOBJCommand.h"
#include "app/meshcmd/ScreenshotCommand.h"
#include "app/frame/CTarnwickView.h"
#include "app/frame/ViewCommandTable.h"
#include "core/geometry/VectorTypes.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymFace.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "platform/image/CImage.h"
#include "tests/app/heal/HealTestMeshes.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/core/base/TempFolder.h"
#include "tests/core/tessellation/TessellationBodies.h"
#include "tests/support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <boost/optional.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

namespace {

constexpr UINT kScreenshot = 33132;

class Screenshot : public ProgramFrameTest::ProgramFrame
{
protected:
    void SetUp() override
    {
        ProgramFrame::SetUp();
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder.Path());
    }
    void TearDown() override
    {
        std::filesystem::current_path(previous);
        ProgramFrame::TearDown();
    }
    // A body placed as an import places it: an instance named `name` at the
    // back of the root assembly, its own assembly, an unnamed instance, the
    // body.
    Vy::VymBody* PlaceBody(const std::wstring& name)
    {
        const auto model = document.GetVymModel();
        auto named = model->Create<Vy::VymInstance>();
        named->SetName(name);
        model->GetRootInstance()->GetChildAssembly()->AddChildInstance(named, false);
        auto assembly = model->Create<Vy::VymAssembly>();
        named->SetChildAssembly(assembly);
        auto inner = model->Create<Vy::VymInstance>();
        assembly->AddChildInstance(inner, false);
        auto body = model->Create<Vy::VymBody>();
        inner->SetChildBody(body);
        return body.get();
    }
    boost::intrusive_ptr<Vy::VymMesh> AddMesh(Vy::VymBody* body, const HealTest::MeshPtr& mesh)
    {
        auto shape = document.GetVymModel()->Create<Vy::VymMesh>();
        shape->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(mesh));
        body->AddShape(shape);
        return shape;
    }
    static HealTest::MeshPtr Box() { return HealTest::MakeBox(ON_3dPoint(-1, -1, -1), ON_3dPoint(1, 1, 1)); }

    // Blue, green, red of every pixel, row by row from the top.
    static std::vector<unsigned char> Pixels(const CImage& image)
    {
        std::vector<unsigned char> bytes;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x) {
                const auto* p = static_cast<const unsigned char*>(image.GetPixelAddress(x, y));
                bytes.insert(bytes.end(), p, p + 3);
            }
        return bytes;
    }
    std::filesystem::path previous;
    VyTest::TempFolder folder;
};

} // namespace

// An empty model: Screenshot.png in the current folder, 256 x 256 and white
// all over.
TEST_F(Screenshot, AnEmptyModelGivesAWhitePictureInTheCurrentFolder)
{
    CTarnwickView* view = Open<CTarnwickView>(true);
    EXPECT_TRUE(Run(*view, kScreenshot).empty());
    CImage picture;
    ASSERT_EQ(picture.Load((folder.Path() / "Screenshot.png").wstring().c_str()), S_OK);
    EXPECT_EQ(picture.GetWidth(), 256);
    EXPECT_EQ(picture.GetHeight(), 256);
    const std::vector<unsigned char> pixels = Pixels(picture);
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](unsigned char b) { return b == 255; }));
    EXPECT_FALSE(frame.IsCommandRunning());
}

// The file holds the view's own picture at that size, pixel by pixel: a box
// in the middle on white. The extension given is replaced by ".png", and a
// name without one cut at a folder's dot.
TEST_F(Screenshot, TheFileHoldsTheViewsPicturePixelByPixel)
{
    CTarnwickView* view = Open<CTarnwickView>(true);
    AddMesh(document.GetVymModel()->GetWorkBody(), Box());
    ASSERT_TRUE(view->Fit(false, 0.3, boost::none));
    CScreenshotCommand command(view);
    EXPECT_EQ(command.SaveScreenshot((folder.Path() / "shot.bmp").wstring()), 0);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "shot.bmp"));
    CImage saved;
    ASSERT_EQ(saved.Load((folder.Path() / "shot.png").wstring().c_str()), S_OK);

    const Vy::vector4 white{1.0f, 1.0f, 1.0f, 1.0f};
    const auto drawn = view->DrawBitmap(CSize(256, 256), 16, {white, white, white, white}, false);
    ASSERT_TRUE(drawn);
    const std::vector<unsigned char> file = Pixels(saved);
    ASSERT_EQ(file, Pixels(*drawn));
    const auto at = [&](int x, int y) {
        const size_t i = (static_cast<size_t>(y) * 256 + static_cast<size_t>(x)) * 3;
        return std::array<int, 3>{file[i], file[i + 1], file[i + 2]};
    };
    EXPECT_EQ(at(0, 0), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(at(255, 255), (std::array<int, 3>{255, 255, 255}));
    EXPECT_NE(at(128, 128), (std::array<int, 3>{255, 255, 255})) << "the box is drawn in the middle";

    std::filesystem::create_directory(folder.Path() / "dir.v2");
    EXPECT_EQ(command.SaveScreenshot((folder.Path() / "dir.v2" / "name").wstring()), 0);
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "dir.png"));
    EXPECT_NE(command.SaveScreenshot((folder.Path() / "missing" / "x.png").wstring()), 0) << "an unwritable path";
}

// The name of the instance that places the only mesh, without folder
// separators; "Screenshot" for anything else.
TEST_F(Screenshot, NamesComeFromTheInstanceOfTheOnlyMesh)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    std::wstring name = L"Screenshot";
    EXPECT_FALSE(GetScreenshotName(name, view)) << "an empty model";

    Vy::VymBody* body = PlaceBody(L"../x");
    const auto mesh = AddMesh(body, Box());
    EXPECT_TRUE(GetScreenshotName(name, view));
    EXPECT_EQ(name, L"..x");
    struct Case
    {
        const wchar_t* instance;
        const wchar_t* name;
    };
    for (const Case& c : {Case{L"/abs/p.obj", L"absp.obj"}, Case{L"a\\b", L"ab"}, Case{L"foot.obj", L"foot.obj"}}) {
        (*(*body->GetParentInstances().begin())->GetParentAssembly()->GetParentInstances().begin())
            ->SetName(c.instance);
        name = L"Screenshot";
        EXPECT_TRUE(GetScreenshotName(name, view)) << c.instance;
        EXPECT_EQ(name, c.name);
    }
    (*(*body->GetParentInstances().begin())->GetParentAssembly()->GetParentInstances().begin())->SetName(L"//");
    name = L"Screenshot";
    EXPECT_FALSE(GetScreenshotName(name, view)) << "nothing left of the name";
    EXPECT_EQ(name, L"Screenshot");

    AddMesh(body, Box());
    EXPECT_FALSE(GetScreenshotName(name, view)) << "two meshes";
    body->EraseShape(mesh);
    const auto model = document.GetVymModel();
    auto second = model->Create<Vy::VymInstance>();
    second->SetChildBody(body);
    (*body->GetParentInstances().begin())->GetParentAssembly()->AddChildInstance(second, false);
    EXPECT_FALSE(GetScreenshotName(name, view)) << "a body under two instances";
    EXPECT_EQ(name, L"Screenshot");
}

// A B-rep body is named through its tessellation and keeps its faces.
TEST_F(Screenshot, ABrepBodyIsNamedWithoutBecomingAMesh)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Vy::VymBody* body = PlaceBody(L"part");
    Vy::Test::MakeBox(*document.GetVymModel(), *body, ON_3dVector(1, 2, 3));
    std::wstring name = L"Screenshot";
    EXPECT_TRUE(GetScreenshotName(name, view));
    EXPECT_EQ(name, L"part");
    EXPECT_EQ(std::count_if(body->GetShapes().begin(), body->GetShapes().end(),
                            [](const auto& shape) { return dynamic_cast<const Vy::VymFace*>(shape.get()) != nullptr; }),
              6);
}

// An OBJ file imported alone: the menu's picture takes the file's name with
// ".png" in place of ".obj".
TEST_F(Screenshot, AnImportedObjFileNamesThePicture)
{
    CTarnwickView* view = Open<CTarnwickView>(true);
    VyTest::WriteBytes(folder.File("foot.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    ImportOBJCommand import(view);
    ASSERT_TRUE(import.Import((folder.Path() / "foot.obj").wstring().c_str(), true));
    EXPECT_TRUE(Run(*view, kScreenshot).empty());
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "foot.png"));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "Screenshot.png"));
}

// A picture that cannot be written whole leaves the older one as it was and
// tells the user which file and why, in the program's language: a full disk
// read as though no picture could be made.
TEST_F(Screenshot, AFailedWriteKeepsTheOlderPictureAndNamesTheReason)
{
    CTarnwickView* view = Open<CTarnwickView>(true);
    VyTest::WriteBytes(folder.File("Screenshot.png"), "an older picture");
    std::vector<std::wstring> texts;
    {
        Vy::Test::FileSizeLimit limit(64);
        ASSERT_TRUE(limit.Ok());
        texts = Run(*view, kScreenshot);
    }
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], L"スクリーンショットを保存できませんでした\nScreenshot.png\nファイルの大きさの上限を超えました");
    EXPECT_EQ(VyTest::ReadBytes(folder.File("Screenshot.png")), "an older picture");
    EXPECT_EQ(folder.Entries().size(), 1u) << "no temporary left";
}

// Without frame buffer objects the view cannot render off-screen: nothing
// is written, SaveScreenshot says so and the menu command tells the user.
TEST_F(Screenshot, AViewThatCannotRenderWritesNothing)
{
    const auto restore = [this] {
        Vy::VyvView::SetFBOUsePolicy(Vy::VyvView::FBO_USE_IF_AVAILABLE);
        UpdateOneViewAndCloseIt();   // the views learn again that there are FBOs
    };
    struct Guard
    {
        std::function<void()> end;
        ~Guard() { end(); }
    } guard{restore};
    Vy::VyvView::SetFBOUsePolicy(Vy::VyvView::FBO_NEVER);
    CTarnwickView* view = Open<CTarnwickView>(true);
    ASSERT_FALSE(Vy::VyvView::IsFBOUsed());
    CScreenshotCommand command(view);
    EXPECT_NE(command.SaveScreenshot(L"none"), 0);
    const std::vector<std::wstring> texts = Run(*view, kScreenshot);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(L"Screenshot.png"), std::wstring::npos) << texts[0];
    EXPECT_TRUE(folder.Entries().empty());
}

TEST(ScreenshotMenu, IdentifierBuildsTheCommand)
{
    for (const ViewCommandEntry& entry : GetViewCommandTable())
        if (entry.nID == kScreenshot) {
            EXPECT_STREQ(entry.className, "CScreenshotCommand");
            ASSERT_TRUE(entry.make);
            EXPECT_TRUE(dynamic_cast<CScreenshotCommand*>(entry.make(nullptr, entry.extra).get()));
            return;
        }
    ADD_FAILURE() << "33132 is not in the view's table";
}
