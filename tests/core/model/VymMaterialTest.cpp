// Materials and textures: defaults, copies, records and the texture files.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/base/SystemUtil.h"
#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymFileTexture.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMemTexture.h"
#include "core/model/VymModelRecord.h"
#include "mesh/VymOpenNurbsBinaryArchive.h"
#include "mesh/VyuDuplicateMap.h"
#include "platform/image/CImage.h"
#include "platform/opennurbs/ON_Material.h"
#include "tests/core/model/ModelFixtures.h"
#include "tests/support/HangWatchdog.h"

namespace Vy::Test {
namespace {

// Compares the three colour channels one by one and leaves alpha out, so a failure names the
// channel that differs.
void ExpectRgb(const ON_Color& color, int r, int g, int b)
{
    EXPECT_EQ(color.Red(), r);
    EXPECT_EQ(color.Green(), g);
    EXPECT_EQ(color.Blue(), b);
}

TEST(VymMaterialTest, NewMaterialGetsTheDefaultsOfItsSides)
{
    auto model = VymModel::CreateModel();
    {
        // The setting is held by a local object for the length of the block, so the material has
        // to be created inside it. With the default off a new material has no back side, and
        // GetPrimitive(1) gives null instead of throwing.
        BackFaceDefault off(false);
        auto material = model->Create<VymMaterial>();
        ASSERT_TRUE(material->GetPrimitive(0));
        EXPECT_FALSE(material->GetPrimitive(1));
        ExpectRgb(material->GetPrimitive(0)->m_diffuse, 118, 94, 22);
        EXPECT_EQ(material->GetPrimitive(0)->m_shine, 80.64);
        ExpectRgb(material->GetPrimitive(0)->m_specular, 128, 128, 128);
    }
    {
        BackFaceDefault on(true);
        auto material = model->Create<VymMaterial>();
        ASSERT_TRUE(material->GetPrimitive(1));
        ExpectRgb(material->GetPrimitive(1)->m_diffuse, 0, 0, 127);
        EXPECT_EQ(material->GetPrimitive(1)->m_shine, 80.64);
        ExpectRgb(material->GetPrimitive(1)->m_specular, 128, 128, 128);
        // The two sides are separate objects from the start, so editing one cannot change the
        // other.
        EXPECT_NE(material->GetPrimitive(0), material->GetPrimitive(1));
    }
    ExpectRgb(VymMaterial::GetDefaultDiffuse(0), 118, 94, 22);
    ExpectRgb(VymMaterial::GetDefaultDiffuse(1), 0, 0, 127);
    // Sides are numbered 0 and 1. An index outside that range throws, unlike a valid side that is
    // merely empty.
    EXPECT_THROW(VymMaterial::GetDefaultMaterial(2), std::out_of_range);
    EXPECT_THROW(model->Create<VymMaterial>()->GetPrimitive(-1), std::out_of_range);
}

TEST(VymMaterialTest, EditingASideLeavesTheDefaultsAlone)
{
    auto model = VymModel::CreateModel();
    auto material = model->Create<VymMaterial>();
    const int64_t count = material->GetChangedCount();
    // Asking for the modifiable side is what raises the count of the material. SetDiffuse() then
    // works on the side itself, and the whole line counts once.
    material->GetModifiablePrimitive(0)->SetDiffuse(ON_Color(1, 2, 3));
    EXPECT_EQ(material->GetChangedCount(), count + 1);
    ExpectRgb(material->GetPrimitive(0)->m_diffuse, 1, 2, 3);
    // The material holds its own copy of the defaults. If it shared them, this edit would change
    // the look of materials created later.
    ExpectRgb(VymMaterial::GetDefaultMaterial(0).m_diffuse, 118, 94, 22);

    // The raw pointer does not keep the side alive; it only serves to compare addresses after the
    // reset.
    const ON_Material* held = material->GetPrimitive(0).get();
    material->SetDefault(0);
    EXPECT_EQ(material->GetPrimitive(0).get(), held) << "assigned into the held material";
    ExpectRgb(material->GetPrimitive(0)->m_diffuse, 118, 94, 22);
}

// Duplicates a material and returns it with its own type, or null if the copy is not a
// VymMaterial. The map is passed in by the caller because it carries the sharing: sides copied in
// one call are found again by later calls that use the same map.
boost::intrusive_ptr<VymMaterial> Dup(const boost::intrusive_ptr<VymMaterial>& material, VyuDuplicateMap& map,
                                      const boost::intrusive_ptr<VymModel>& target)
{
    return RuntimeClassDownCast<VymMaterial>(material->Duplicate(map, target));
}

TEST(VymMaterialTest, CopiesAreDistinctButSharedSidesStayShared)
{
    BackFaceDefault on(true);
    auto source = VymModel::CreateModel();
    auto target = VymModel::CreateModel();
    auto a = source->Create<VymMaterial>();
    // The back side gets values unlike the defaults, so a copy that was merely created anew would
    // not pass for a real one.
    a->GetModifiablePrimitive(1)->SetDiffuse(ON_Color(9, 8, 7));
    a->GetModifiablePrimitive(1)->SetShine(12.5);

    VyuDuplicateMap first;
    auto copy = Dup(a, first, target);
    ASSERT_TRUE(copy);
    for (int side = 0; side < 2; ++side)
    {
        SCOPED_TRACE(side);
        EXPECT_NE(copy->GetPrimitive(side), a->GetPrimitive(side));
        EXPECT_EQ(copy->GetPrimitive(side)->m_diffuse, a->GetPrimitive(side)->m_diffuse);
        EXPECT_EQ(copy->GetPrimitive(side)->m_shine, a->GetPrimitive(side)->m_shine);
        EXPECT_EQ(copy->GetPrimitive(side)->m_specular, a->GetPrimitive(side)->m_specular);
    }

    // A second material filled through the same map holds the very same sides.
    auto sharing = target->Create<VymMaterial>();
    // DeepCopy() fills a material that exists already. The map still knows the sides of the first
    // material from the copy above, so it hands out those copies and does not make new ones.
    ASSERT_TRUE(a->DeepCopy(sharing, first));
    ASSERT_EQ(sharing->GetPrimitive(0), copy->GetPrimitive(0));

    // Copying both sharers with one map keeps one copy per shared side.
    auto other = VymModel::CreateModel();
    // A new map is needed, since the objects to be copied are now the copies themselves. Both
    // calls below share it, and the side they have in common is therefore copied once.
    VyuDuplicateMap second;
    auto copyOfCopy = Dup(copy, second, other);
    auto copyOfSharing = Dup(sharing, second, other);
    ASSERT_TRUE(copyOfCopy && copyOfSharing);
    EXPECT_NE(copyOfCopy, copyOfSharing);
    for (int side = 0; side < 2; ++side)
    {
        EXPECT_EQ(copyOfCopy->GetPrimitive(side), copyOfSharing->GetPrimitive(side));
        EXPECT_NE(copyOfCopy->GetPrimitive(side), copy->GetPrimitive(side));
    }
}

TEST(VymMaterialTest, RecordHoldsBothSidesAsMaterialRecords)
{
    BackFaceDefault on(true);
    // Declared outside the block so that the material outlives its model, whose last reference
    // goes at the closing brace.
    boost::intrusive_ptr<VymMaterial> material;
    {
        auto model = VymModel::CreateModel();
        material = model->Create<VymMaterial>();   // an orphan: no model record
    }
    material->GetModifiablePrimitive(0)->SetDiffuse(ON_Color(5, 6, 7));
    const Bytes bytes = Store([&](CArchive& ar) { ar.WriteObject(material.get()); });

    ByteWriter head;
    // The head is the class record, the GUID and a zero WORD. The two sides follow it directly,
    // front before back.
    head.NewClass(16, "VymMaterial").Guid(material->GetUUID())(WORD(0));
    // The expected bytes of the sides come from storing them with the same operator. The test
    // therefore fixes how the record is put together, not the layout inside a side.
    const Bytes sides = Store([&](CArchive& ar) {
        auto front = material->GetModifiablePrimitive(0);
        auto back = material->GetModifiablePrimitive(1);
        ar & front;
        ar & back;
    });
    // This has to stop the test on failure: the comparisons below read as many bytes as the two
    // parts hold and rely on the stored record being that long.
    ASSERT_EQ(bytes.size(), head.bytes.size() + sides.size());
    EXPECT_TRUE(std::equal(head.bytes.begin(), head.bytes.end(), bytes.begin()));
    EXPECT_TRUE(std::equal(sides.begin(), sides.end(), bytes.begin() + static_cast<std::ptrdiff_t>(head.bytes.size())));

    boost::intrusive_ptr<VymMaterial> read;
    Load(bytes, [&](CArchive& ar) { read = LoadReference<VymMaterial>(ar); });
    ASSERT_TRUE(read);
    ExpectRgb(read->GetPrimitive(0)->m_diffuse, 5, 6, 7);
    ExpectRgb(read->GetPrimitive(1)->m_diffuse, 0, 0, 127);
    EXPECT_EQ(read->GetPrimitive(0)->m_shine, 80.64);
}

// The names a 3dm import brings, through the record written now and through
// the 1.1 record that documents written before (by this program or by the
// Windows one) hold: that record reads its strings outside any chunk.
TEST(VymMaterialTest, NamedMaterialsReadBackFromEitherRecord)
{
    BackFaceDefault on(true);
    // A plain name, one with characters outside ASCII and one of a single letter, so that both the
    // length and the width of the characters matter when the strings are read.
    for (const wchar_t* name : {L"Wood", L"\u6728\u6750", L"W"})
    {
        SCOPED_TRACE(testing::Message() << "name length " << std::wcslen(name));
        boost::intrusive_ptr<VymMaterial> material;
        {
            auto model = VymModel::CreateModel();
            material = model->Create<VymMaterial>();   // an orphan: no model record
        }
        for (int side = 0; side < 2; ++side)
        {
            const auto primitive = material->GetModifiablePrimitive(side);
            primitive->m_material_name = name;
            primitive->m_flamingo_library = L"Lib";
            // This value tells the two records apart below, because only the record written now
            // brings it back.
            primitive->m_reflectivity = 0.375;
            ON_Texture texture;
            texture.m_filename = L"wood.png";
            primitive->m_textures.push_back(texture);
        }
        const Bytes now = Store([&](CArchive& ar) { ar.WriteObject(material.get()); });
        // The older form is built by hand: the same head as today's record, followed by sides
        // written without a 3dm version.
        ByteWriter before;
        before.NewClass(16, "VymMaterial").Guid(material->GetUUID())(WORD(0));
        const Bytes sides = Store([&](CArchive& ar) {
            for (int side = 0; side < 2; ++side)
            {
                VymOpenNurbsBinaryArchive adapter(ar);   // no 3dm version: the 1.1 record
                // Within the lambda a failed assertion leaves only the lambda, which is possible
                // because it returns nothing.
                ASSERT_TRUE(material->GetPrimitive(side)->Write(adapter));
            }
        });
        before.Raw(sides.data(), sides.size());

        for (const bool written_now : {true, false})
        {
            SCOPED_TRACE(written_now ? "record written now" : "1.1 record");
            boost::intrusive_ptr<VymMaterial> read;
            // Both forms go through the same loading call. The caller does not say which one it
            // has, so the reader must find out from the bytes.
            Load(written_now ? now : before.bytes, [&](CArchive& ar) { read = LoadReference<VymMaterial>(ar); });
            ASSERT_TRUE(read);
            for (int side = 0; side < 2; ++side)
            {
                const auto primitive = read->GetPrimitive(side);
                EXPECT_EQ(primitive->m_material_name, ON_wString(name));
                EXPECT_EQ(primitive->m_flamingo_library, ON_wString(L"Lib"));
                ASSERT_EQ(primitive->m_textures.size(), 1u);
                EXPECT_EQ(primitive->m_textures[0].m_filename, ON_wString(L"wood.png"));
                // The 1.1 record has no room for the reflectivity.
                EXPECT_EQ(primitive->m_reflectivity, written_now ? 0.375 : 0.0);
                // Checked in both directions: the present record must give back an equal material,
                // and the 1.1 record must give a different one, since the reflectivity is lost on
                // the way.
                EXPECT_EQ(primitive->Compare(*material->GetPrimitive(side)) == 0, written_now);
            }
        }
    }
}

TEST(VymMaterialTest, MaterialWithoutBackSideIsRefusedBeforeItsRecord)
{
    boost::intrusive_ptr<VymMaterial> partial;
    {
        BackFaceDefault off(false);
        // With the back default off the material has only its front side, which is the state that
        // cannot be stored.
        auto model = VymModel::CreateModel();
        partial = model->Create<VymMaterial>();
        model->GetWorkBody()->AddShape(MakeBoxMesh(*model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
        boost::intrusive_ptr<VymMesh> mesh(
            static_cast<VymMesh*>(model->GetWorkBody()->GetShapes().front().get()));
        // The material is reached only through this mesh, so the refusal has to travel from the
        // material through the mesh and the body to the call that stores the model.
        mesh->SetMaterial(partial);
        CMemFile file;
        // The archive is made here directly, because after the exception it must be ended with
        // Abort() and not closed in the normal way.
        VymArchive ar(&file, CArchive::store);
        try
        {
            ar.WriteObject(model.get());
            ADD_FAILURE() << "stored";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "a material with an empty front or back side cannot be stored");
        }
        // Abort() gives up the archive without flushing. The store stopped in the middle, so what
        // has been buffered is no complete record.
        ar.Abort();
    }
    ASSERT_TRUE(partial->GetPrimitive(0));
    EXPECT_FALSE(partial->GetPrimitive(1)) << "refusing changes nothing";

    // Nothing of the material's own record was written: the bytes end with
    // its class record and nothing else.
    const Bytes bytes = Store([&](CArchive& ar) {
        // The exception is caught inside the callback, so Store() ends normally and returns the
        // bytes written up to the refusal.
        EXPECT_THROW(ar.WriteObject(partial.get()), std::runtime_error);
    });
    ByteWriter head;
    // The class record goes out before the material is asked to write itself. The GUID is missing
    // here, which shows that the check comes before the first field.
    head.NewClass(16, "VymMaterial");
    EXPECT_EQ(bytes, head.bytes);
}

TEST(VymMaterialTest, TruncatedMaterialRecordIsRefused)
{
    BackFaceDefault on(true);
    auto model = VymModel::CreateModel();
    auto material = model->Create<VymMaterial>();
    // Unlike the orphans above, this material still has its model when it is stored. The child of
    // the root instance is taken out first.
    model->GetRootInstance()->EraseChild();
    const Bytes bytes = Store([&](CArchive& ar) { ar.WriteObject(material.get()); });
    // Removes 1, 4, 7 and so on up to 37 bytes, thirteen cuts in the tail of the record. The bound
    // is unsigned, so the record has to be at least 40 bytes long for the loop to run.
    for (size_t cut = bytes.size() - 1; cut > bytes.size() - 40; cut -= 3)
    {
        const Bytes shorter(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_THROW(Load(shorter, [](CArchive& ar) { (void)ar.ReadObject(nullptr); }), CArchiveException) << cut;
    }
}

TEST(VymTextureTest, TextureInfoBookkeepingPerDrawer)
{
    auto model = VymModel::CreateModel();
    // The pointer is to a const texture on purpose of the checks below: drawers keep their notes
    // on a texture they may not modify.
    const boost::intrusive_ptr<const VymTexture> texture = model->Create<VymMemTexture>();
    // Only the addresses are used, as three different keys for drawers. The values are not set and
    // not read.
    int drawers[3];
    EXPECT_EQ(texture->GetTextureInfo(&drawers[0]), nullptr);
    for (int i = 0; i < 3; ++i)
        texture->SetTextureInfo(&drawers[i], VymTexture::TextureInfo{i, 10 * i, 100 * i});
    // A second call for the same drawer replaces its entry. An id of -1 is stored like another
    // value and does not remove the entry.
    texture->SetTextureInfo(&drawers[1], VymTexture::TextureInfo{-1, 0, 0});
    ASSERT_NE(texture->GetTextureInfo(&drawers[1]), nullptr);
    EXPECT_EQ(texture->GetTextureInfo(&drawers[1])->m_nTextureId, -1);

    // The first erase finds the entry and the second finds nothing, which is reported by the
    // result and is not an error.
    EXPECT_TRUE(texture->EraseTextureInfo(&drawers[0]));
    EXPECT_FALSE(texture->EraseTextureInfo(&drawers[0]));
    EXPECT_EQ(texture->GetTextureInfo(&drawers[0]), nullptr);
    ASSERT_NE(texture->GetTextureInfo(&drawers[2]), nullptr);
    // Drawer 2 was given a height of 100 * 2 = 200. Finding that value shows that erasing drawer 0
    // did not mix up the remaining entries.
    EXPECT_EQ(texture->GetTextureInfo(&drawers[2])->m_nHeight, 200);
    // The former last entry took the erased first place.
    texture->EraseTextureInfo(&drawers[1]);
    EXPECT_NE(texture->GetTextureInfo(&drawers[2]), nullptr);
}

std::shared_ptr<CImage> SmallImage()
{
    auto image = std::make_shared<CImage>();
    // EXPECT and not ASSERT, because an ASSERT returns without a value and this function has one
    // to return.
    EXPECT_TRUE(image->Create(3, 2, 24));
    // One pixel with three different channel values shows a swap of red and blue, and its place in
    // the second of two rows shows a picture read upside down.
    image->SetPixel(1, 1, RGB(200, 10, 20));
    return image;
}

class TextureFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The folder name contains the seed of the run and the name of the test, so tests of one
        // run do not meet each other's files.
        folder = std::filesystem::temp_directory_path() /
                 ("vym_texture_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    // Removes the folder with everything in it, so a test need not clean up the files, pipes or
    // folders it makes.
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::wstring Path(const char* name) const { return (folder / name).wstring(); }

    std::filesystem::path folder;
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
};

TEST_F(TextureFileTest, LoadChoosesTheReaderByExtension)
{
    auto image = SmallImage();
    // The extension is in capitals, so the choice of the reader must not depend on case.
    ASSERT_TRUE(SaveTGA(Path("picture.TGA"), *image));
    ASSERT_TRUE(SUCCEEDED(image->Save(Path("picture.png").c_str())));
    // The bytes of a good PNG under a TGA name. Loading it must fail, since the reader is chosen
    // by the name and not by the content.
    std::filesystem::copy_file(folder / "picture.png", folder / "png-inside.tga");

    struct Case
    {
        const char* name;
        bool loads;
    };
    const std::vector<Case> cases = {
        {"picture.TGA", true},     // the TGA reader
        {"picture.png", true},     // the image library
        {"png-inside.tga", false}, // the TGA reader, which finds no picture it knows
        {"missing.png", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto texture = model->Create<VymFileTexture>();
        texture->SetTextureFilePath(Path(c.name));
        // The URL is formed from the path alone, so it is also right for the file that does not
        // exist.
        EXPECT_EQ(texture->GetTextureUrl(), L"file://" + Path(c.name));
        const auto loaded = texture->Load();
        // Stops the test on a mismatch, because the lines below use the image.
        ASSERT_EQ(static_cast<bool>(loaded), c.loads);
        if (!loaded)
            continue;
        EXPECT_EQ(loaded->GetWidth(), 3);
        EXPECT_EQ(loaded->GetHeight(), 2);
        EXPECT_EQ(loaded->GetPixel(1, 1), RGB(200, 10, 20));
        EXPECT_NE(texture->Load(), loaded) << "read anew on every call";
    }
}

TEST_F(TextureFileTest, CopyTextureFileCopiesOrSavesTheImage)
{
    auto image = SmallImage();
    ASSERT_TRUE(SUCCEEDED(image->Save(Path("source.png").c_str())));
    {
        std::ofstream stale(folder / "copy.png");
        stale << "old";
    }
    auto file = model->Create<VymFileTexture>();
    file->SetTextureFilePath(Path("source.png"));
    EXPECT_TRUE(file->CopyTextureFile(Path("copy.png")));
    // The target held three bytes of text before. Equal sizes show that it was replaced and that
    // nothing of the old file is left.
    EXPECT_EQ(std::filesystem::file_size(folder / "copy.png"), std::filesystem::file_size(folder / "source.png"));
    file->SetTextureFilePath(Path("missing.png"));
    EXPECT_FALSE(file->CopyTextureFile(Path("other.png")));

    auto memory = model->Create<VymMemTexture>();
    EXPECT_FALSE(memory->CopyTextureFile(Path("none.png"))) << "no image";
    memory->SetImage(image);
    // The extension of the target decides the format in which the image is saved. A bitmap keeps
    // the pixel values, so the colour can be compared exactly, and an extension without a format
    // gives false.
    ASSERT_TRUE(memory->CopyTextureFile(Path("saved.bmp")));
    CImage back;
    ASSERT_TRUE(SUCCEEDED(back.Load(Path("saved.bmp").c_str())));
    EXPECT_EQ(back.GetPixel(1, 1), RGB(200, 10, 20));
    EXPECT_FALSE(memory->CopyTextureFile(Path("saved.unknown")));
}

// A texture path naming a FIFO without a writer (or a folder): reading and
// copying it fail at once, where opening it would wait for ever (the view's
// first paint hung on it).
TEST_F(TextureFileTest, ATextureThatIsNoRegularFileFailsWithoutWaiting)
{
    ASSERT_EQ(::mkfifo((folder / "fifo.png").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((folder / "fifo.tga").c_str(), 0600), 0);
    std::filesystem::create_directories(folder / "folder.png");
    // If a call does wait on a pipe, the watchdog ends the test after 30 seconds instead of
    // letting the whole run stand still.
    VyTest::HangWatchdog watchdog(std::chrono::seconds(30));
    // The two pipes lead to the two readers, one for PNG and one for TGA. The folder carries an
    // image extension, so the name gives no hint that it is not a file.
    for (const char* name : {"fifo.png", "fifo.tga", "folder.png"})
    {
        SCOPED_TRACE(name);
        auto texture = model->Create<VymFileTexture>();
        texture->SetTextureFilePath(Path(name));
        {
            // The returned object marks the step as running for as long as it lives. The inner
            // block ends it, so the copy below is timed and named separately.
            const auto running = watchdog.Start(std::string("Load of ") + name);
            EXPECT_FALSE(texture->Load());
        }
        const auto running = watchdog.Start(std::string("CopyTextureFile of ") + name);
        EXPECT_FALSE(texture->CopyTextureFile(Path("copy.png")));
        // A refused copy must not leave an empty target behind. The next name uses the same target
        // and would find it.
        EXPECT_FALSE(std::filesystem::exists(folder / "copy.png"));
    }
}

TEST(VymTextureTest, MemoryTexturesAreNamedByTheirGuidAndCopiesShareTheImage)
{
    auto model = VymModel::CreateModel();
    auto a = model->Create<VymMemTexture>();
    auto b = model->Create<VymMemTexture>();
    // openNURBS's text of the GUID: upper-case hexadecimal groups.
    std::wstring text;
    // The function gives lower-case digits, while the texture's URL uses capitals, so the text is
    // converted before it is compared.
    ASSERT_EQ(UuidToStringW(&a->GetUUID(), &text), RPC_S_OK);
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towupper(c));
    EXPECT_EQ(a->GetTextureUrl(), text);
    EXPECT_NE(a->GetTextureUrl(), b->GetTextureUrl());
    // Still 1 after the URL was read, so asking for it is no modifying access.
    EXPECT_EQ(a->GetChangedCount(), 1);

    auto image = SmallImage();
    a->SetImage(image);
    auto copy = RuntimeClassDownCast<VymMemTexture>(a->Duplicate(model));
    ASSERT_TRUE(copy);
    // The copy has a GUID of its own but answers with the URL of the original. The name therefore
    // travels with the image and is not formed anew from the copy's GUID.
    EXPECT_EQ(copy->GetTextureUrl(), a->GetTextureUrl());
    // Both pointers are equal: the pixels are shared and not copied. A file texture behaves
    // differently and gives a new image for every Load().
    EXPECT_EQ(copy->Load(), a->Load());
    EXPECT_NE(copy->GetUUID(), a->GetUUID());

    auto file = model->Create<VymFileTexture>();
    file->SetTextureFilePath(L"/tmp/x.png");
    auto fileCopy = RuntimeClassDownCast<VymFileTexture>(file->Duplicate(model));
    ASSERT_TRUE(fileCopy);
    // Copying takes over the path as text and does not open the file, so it need not exist.
    EXPECT_EQ(fileCopy->GetTextureFilePath(), L"/tmp/x.png");
}

TEST(VymTextureTest, ShadingShapeKeepsItsMaterialButNotItsTextureThroughARecord)
{
    BackFaceDefault on(true);
    auto model = VymModel::CreateModel();
    auto mesh = model->Create<VymMesh>();
    mesh->SetMaterial(model->Create<VymMaterial>());
    mesh->SetTexture(model->Create<VymMemTexture>());
    // The mesh has to be in the body, because the model is stored from its tree and a loose shape
    // would not be read back from there.
    WorkBody(*model)->AddShape(mesh);
    boost::intrusive_ptr<VymModel> read;
    Load(Store([&](CArchive& ar) { ar.WriteObject(model.get()); }),
         [&](CArchive& ar) { read = LoadReference<VymModel>(ar); });
    ASSERT_TRUE(read);
    FinishReading(*read);
    auto readMesh = RuntimeClassDownCast<VymMesh>(WorkBody(*read)->GetShapes().front());
    ASSERT_TRUE(readMesh);
    EXPECT_TRUE(readMesh->GetMaterial());
    // The texture is not part of the record, so after reading the mesh has none, while its
    // material has come back.
    EXPECT_FALSE(readMesh->GetTexture());
}

TEST(VymTextureTest, ShadingShapeCopySharesCopiedTextures)
{
    auto model = VymModel::CreateModel();
    auto texture = model->Create<VymMemTexture>();
    auto a = model->Create<VymMesh>();
    auto b = model->Create<VymMesh>();
    a->SetTexture(texture);
    b->SetTexture(texture);
    // One map for both meshes. The first copy records the new texture and the second finds it
    // there; with a map for each call the copies would end up with two textures.
    VyuDuplicateMap map;
    auto copyA = RuntimeClassDownCast<VymMesh>(a->Duplicate(map, model));
    auto copyB = RuntimeClassDownCast<VymMesh>(b->Duplicate(map, model));
    ASSERT_TRUE(copyA && copyB && copyA->GetTexture());
    EXPECT_EQ(copyA->GetTexture(), copyB->GetTexture());
    // The texture is copied even though source and target are the same model, so the copied meshes
    // do not point back to the original texture.
    EXPECT_NE(copyA->GetTexture(), texture);
}

} // namespace
} // namespace Vy::Test
