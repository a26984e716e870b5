/*
 * Checks how a texture manager shares one GL texture among all textures of the same image, counts
 * its users, and puts off both deleting and loading. A test manager replaces image loading with
 * small images made in memory and counts the loads, so a test can tell sharing from loading again.
 * The fixture opens a window-mode frame before each test and closes it afterwards. Within it a
 * texture passes through CreateTexture, then DeleteTexture, which at most lists the GL name as
 * unused, then DestroyUnusedTextures, which removes it from GL. The last test does without the
 * fixture, since it needs a bitmap context.
 */
#include "RenderFixture.h"

#include "core/model/VymFileTexture.h"
#include "core/model/VymModel.h"
#include "core/render/VyvTextureManager.h"
#include "platform/image/CImage.h"
#include "platform/mfc/CWnd.h"

#include <GL/glew.h>

#include <chrono>
#include <string>
#include <thread>

using namespace Vy;
using VyTest::BitmapSurface;

namespace {

// Images made in memory: a path containing "broken" does not load; every
// load takes the set delay.
class TestManager : public VyvTextureManager {
public:
    // Raised before the path is looked at, so failed loads count too. The tests read it to show
    // that a shared, remembered or postponed image was not loaded.
    int loads = 0;
    std::chrono::milliseconds delay{0};

protected:
    std::shared_ptr<const CImage> LoadImageW(const VymTexture* texture) override
    {
        ++loads;
        if (delay.count() > 0)
            std::this_thread::sleep_for(delay);
        if (texture->GetTextureUrl().find(L"broken") != std::wstring::npos)
            return nullptr;
        auto image = std::make_shared<CImage>();
        // Width and height differ, so a mix-up of the two would show in the sizes the first test
        // reads back.
        image->Create(4, 2, 32, CImage::createAlphaChannel);
        return image;
    }
};

// A window-mode context inside a frame, and a model to make textures in.
class TextureFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.MoveWindow(0, 0, 8, 8);
        dc = window.GetDC();
        ASSERT_TRUE(context.BeginDraw(dc, false));
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even when the assertion in SetUp fails, and then there may be
        // no open frame to end.
        if (VyvRenderingContext::IsDrawing())
            context.EndDraw(dc, false);
        window.ReleaseDC(dc);
    }

    boost::intrusive_ptr<VymFileTexture> Texture(const std::wstring& path)
    {
        boost::intrusive_ptr<VymFileTexture> texture = model->Create<VymFileTexture>();
        texture->SetTextureFilePath(path);
        return texture;
    }

    CWnd window;
    CDC* dc = nullptr;
    VyvRenderingContext context{false, 0, nullptr};
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    // Declared last, so it is destroyed first, while the model and the context still exist. Each
    // test gets a new fixture, so counts and records start empty.
    TestManager manager;
};

} // namespace

TEST_F(TextureFrame, TexturesOfOneImageShareOneGLTexture)
{
    auto first = Texture(L"/images/wood.png");
    auto second = Texture(L"/images/wood.png");
    VymTexture::TextureInfo info;
    EXPECT_EQ(manager.CreateTexture(first.get(), &context, info), VyvTextureManager::TEXTURE_CREATED);
    EXPECT_EQ(info.m_nWidth, 4);
    EXPECT_EQ(info.m_nHeight, 2);
    const auto [name, status] = manager.CreateTexture(second.get(), &context);
    EXPECT_EQ(status, VyvTextureManager::TEXTURE_CREATED) << "shared counts as made";
    EXPECT_EQ(name, static_cast<GLuint>(info.m_nTextureId));
    EXPECT_TRUE(glIsTexture(name));
    EXPECT_EQ(manager.loads, 1);
    EXPECT_EQ(manager.GetUserCount(L"file:///images/wood.png"), 2u);
    // The status belongs to the texture object, not to the image: the second texture got
    // TEXTURE_CREATED for a GL texture that was already there, while the first one, asking again,
    // gets TEXTURE_EXISTED.
    EXPECT_EQ(manager.CreateTexture(first.get(), &context).second, VyvTextureManager::TEXTURE_EXISTED);
    EXPECT_EQ(manager.FindTexture(second.get(), &context), std::make_pair(name, VyvTextureManager::TEXTURE_EXISTED));
    ASSERT_NE(first->GetTextureInfo(&manager), nullptr);

    // The user count goes from 2 to 1 here and to 0 with the second call, and only at 0 does the
    // name join the unused list.
    manager.DeleteTexture(first.get());
    EXPECT_EQ(first->GetTextureInfo(&manager), nullptr);
    EXPECT_TRUE(manager.GetUnusedTextures().empty()) << "the other user keeps it";
    manager.DeleteTexture(second.get());
    ASSERT_EQ(manager.GetUnusedTextures().size(), 1u);
    EXPECT_TRUE(glIsTexture(name)) << "deleted only when the drawer says so";
    manager.DestroyUnusedTextures(&context);
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_TRUE(manager.GetUnusedTextures().empty());
}

TEST_F(TextureFrame, DeletingFindsTheImageTheTextureWasMadeFrom)
{
    auto texture = Texture(L"/images/a.png");
    const GLuint name = manager.CreateTexture(texture.get(), &context).first;
    ASSERT_EQ(manager.GetUserCount(L"file:///images/a.png"), 1u);
    texture->SetTextureFilePath(L"/images/b.png"); // the URL moves on; the record stays
    // The count to lower is the one of a.png. Looked up by the texture's present URL, b.png, it
    // would stay at 1 and the GL name would never reach the unused list.
    manager.DeleteTexture(texture.get());
    EXPECT_EQ(manager.GetUserCount(L"file:///images/a.png"), 0u);
    ASSERT_EQ(manager.GetUnusedTextures().size(), 1u);
    EXPECT_EQ(manager.GetUnusedTextures()[0], name);

    // Made again under the new URL: a texture of its own.
    EXPECT_EQ(manager.CreateTexture(texture.get(), &context).second, VyvTextureManager::TEXTURE_CREATED);
    EXPECT_EQ(manager.GetUserCount(L"file:///images/b.png"), 1u);
}

TEST_F(TextureFrame, AnImageThatDoesNotLoadIsNotAskedForAgain)
{
    auto texture = Texture(L"/images/broken.png");
    EXPECT_EQ(manager.CreateTexture(texture.get(), &context),
              std::make_pair(VyvTextureManager::kInvalidTexture, VyvTextureManager::TEXTURE_UNAVAILABLE));
    EXPECT_EQ(manager.CreateTexture(texture.get(), &context).second, VyvTextureManager::TEXTURE_UNAVAILABLE);
    auto same = Texture(L"/images/broken.png");
    EXPECT_EQ(manager.CreateTexture(same.get(), &context).second, VyvTextureManager::TEXTURE_UNAVAILABLE);
    // Three requests by two texture objects led to one load, so the failure is remembered for the
    // image and not only for the texture that asked.
    EXPECT_EQ(manager.loads, 1);
    manager.DeleteTexture(texture.get());
    manager.DeleteTexture(same.get());
    EXPECT_TRUE(manager.GetUnusedTextures().empty()) << "no GL texture to delete";
}

TEST_F(TextureFrame, TheFramesLoadingBudgetPostponesFurtherTextures)
{
    manager.LimitCreateTextureTime(10);
    manager.delay = std::chrono::milliseconds(30);
    auto first = Texture(L"/images/1.png");
    auto second = Texture(L"/images/2.png");
    auto third = Texture(L"/images/3.png");
    auto sharing = Texture(L"/images/1.png");
    // The first load starts with nothing spent, so it is carried through although its 30 ms exceed
    // the limit of 10. The budget stops only the loads after it.
    EXPECT_EQ(manager.CreateTexture(first.get(), &context).second, VyvTextureManager::TEXTURE_CREATED);
    EXPECT_EQ(manager.CreateTexture(second.get(), &context), std::make_pair(GLuint(0), VyvTextureManager::TEXTURE_POSTPONED));
    EXPECT_EQ(manager.CreateTexture(third.get(), &context).second, VyvTextureManager::TEXTURE_POSTPONED);
    EXPECT_EQ(manager.GetSkippedCount(), 2u);
    EXPECT_EQ(manager.CreateTexture(sharing.get(), &context).second, VyvTextureManager::TEXTURE_CREATED)
        << "an image already loaded costs nothing";
    // Looking up a postponed texture gives TEXTURE_UNAVAILABLE; only the creating call tells that
    // it was put off.
    EXPECT_EQ(manager.FindTexture(second.get(), &context), std::make_pair(GLuint(0), VyvTextureManager::TEXTURE_UNAVAILABLE));
    EXPECT_EQ(manager.loads, 1);

    manager.ResetTimer();
    manager.ResetSkippedCount();
    // With the timer reset there is room for one load again. Its 30 ms use up the new budget, so
    // the third texture waits once more and the skipped count goes from 0 to 1.
    EXPECT_EQ(manager.CreateTexture(second.get(), &context).second, VyvTextureManager::TEXTURE_CREATED);
    EXPECT_EQ(manager.CreateTexture(third.get(), &context).second, VyvTextureManager::TEXTURE_POSTPONED);
    EXPECT_EQ(manager.GetSkippedCount(), 1u);
}

TEST_F(TextureFrame, DestroyingAllForgetsEveryRecord)
{
    auto first = Texture(L"/images/1.png");
    auto second = Texture(L"/images/2.png");
    const GLuint a = manager.CreateTexture(first.get(), &context).first;
    const GLuint b = manager.CreateTexture(second.get(), &context).first;
    // Leaves one texture in use and one on the unused list, so that destroying all has to reach
    // both kinds.
    manager.DeleteTexture(second.get());
    ASSERT_EQ(manager.GetUserCount(L"file:///images/1.png"), 1u);
    manager.DestroyAllTextures(&context);
    EXPECT_FALSE(glIsTexture(a));
    EXPECT_FALSE(glIsTexture(b));
    EXPECT_EQ(first->GetTextureInfo(&manager), nullptr);
    EXPECT_EQ(manager.GetUserCount(L"file:///images/1.png"), 0u);
    // TEXTURE_CREATED rather than TEXTURE_EXISTED shows that the texture kept no record of its
    // deleted GL name.
    EXPECT_EQ(manager.CreateTexture(first.get(), &context).second, VyvTextureManager::TEXTURE_CREATED);
}

TEST(TextureManager, BitmapContextsAndMissingTexturesGetNone)
{
    BitmapSurface surface(4, 4);
    VyvRenderingContext bitmap(true, 0, nullptr);
    ASSERT_TRUE(bitmap.BeginDraw(&surface.dc, false));
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    auto texture = model->Create<VymFileTexture>();
    texture->SetTextureFilePath(L"/images/x.png");
    TestManager manager;
    EXPECT_EQ(manager.CreateTexture(texture.get(), &bitmap).second, VyvTextureManager::TEXTURE_UNAVAILABLE);
    EXPECT_EQ(manager.CreateTexture(nullptr, &bitmap).second, VyvTextureManager::TEXTURE_UNAVAILABLE);
    EXPECT_EQ(manager.FindTexture(texture.get(), &bitmap).second, VyvTextureManager::TEXTURE_UNAVAILABLE);
    // Both the bitmap context and the null texture are turned away before an image is loaded.
    EXPECT_EQ(manager.loads, 0);
    bitmap.EndDraw(&surface.dc, false);
}
