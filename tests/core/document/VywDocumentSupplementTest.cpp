// What a document keeps after its models: textures, texture coordinates and
// plane symbols through Save and Open, the models' own records unchanged for
// readers that stop after them, and what cannot be kept said on Save.
#include "core/document/VywDocument.h"
#include "core/document/VywDocumentSupplement.h"
#include "core/formats/VyxObjImporter.h"
#include "core/model/PlaneSymbol.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymFileTexture.h"
#include "core/model/VymMemTexture.h"
#include "core/model/VymModelRecord.h"
#include "mesh/VyaMesh.h"
#include "mesh/VymArchive.h"
#include "platform/image/CImage.h"
#include "platform/mfc/CFile.h"
#include "tests/core/base/TempFolder.h"
#include "tests/core/framework/FrameworkFixtures.h"

#include <boost/optional/optional_io.hpp>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Vy;
using namespace VyTest;

namespace {

std::wstring Wide(const std::string& utf8) { return CString::FromUtf8(utf8).GetString(); }

using TriangleIndexArray = VyaMeshPrimitive::TriangleIndexArray;
using UVArray = VyaMeshPrimitive::UVArray;

class DocumentSupplementTest : public FrameworkTest {
protected:
    // Materials get both sides, as the program sets it up at start.
    void SetUp() override
    {
        FrameworkTest::SetUp();
        m_backFaceDefault = VymMaterial::IsEnableDefaultBackFaceMaterial();
        VymMaterial::EnableDefaultBackFaceMaterial(true);
    }
    void TearDown() override
    {
        VymMaterial::EnableDefaultBackFaceMaterial(m_backFaceDefault);
        FrameworkTest::TearDown();
    }

    // Saves `document` to `name` and opens the file in a new document.
    std::unique_ptr<VywDocument> SaveAndOpen(VywDocument& document, const std::string& name)
    {
        const std::string path = folder.File(name);
        EXPECT_TRUE(document.OnSaveDocument(Wide(path).c_str()))
            << (ui->GetMessageTexts().empty() ? std::string() : CString(ui->GetMessageTexts().back().c_str()).ToUtf8());
        auto opened = std::make_unique<VywDocument>();
        EXPECT_TRUE(opened->LoadNativeFile(Wide(path).c_str()));
        return opened;
    }

    std::vector<boost::intrusive_ptr<VymShape>> Shapes(VywDocument& document)
    {
        const auto& list = document.GetVymModel()->GetWorkBody()->GetShapes();
        return {list.begin(), list.end()};
    }

    TempFolder folder;
    bool m_backFaceDefault = false;
};

} // namespace

// The road of a textured OBJ: imported, saved, opened. The texture comes back
// with its file, its coordinates with their values and their sharing, and
// two shapes that shared one texture share it again.
TEST_F(DocumentSupplementTest, TexturesAndTheirCoordinatesSurviveSaveAndOpen)
{
    CImage picture;
    ASSERT_TRUE(picture.Create(2, 2, 24));
    picture.SetPixel(1, 0, RGB(200, 10, 20));
    ASSERT_EQ(picture.Save(Wide(folder.File("wood.png")).c_str()), S_OK);
    WriteBytes(folder.File("box.mtl"), "newmtl wood\nKd 1 1 1\nmap_Kd wood.png\n");
    WriteBytes(folder.File("box.obj"), "mtllib box.mtl\nusemtl wood\n"
                                        "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                                        "vt 0 0\nvt 1 0\nvt 0 1\nvt 0.25 0.75\n"
                                        "f 1/1 2/2 3/3\nf 2/2 4/4 3/3\n");

    VywDocument document;
    boost::intrusive_ptr<VymModel> model = document.GetVymModel();
    std::vector<boost::intrusive_ptr<VymMesh>> meshes;
    ASSERT_TRUE(VyxObjImporter().Import(Wide(folder.File("box.obj")).c_str(), model, meshes));
    ASSERT_EQ(meshes.size(), 1u);
    const boost::intrusive_ptr<VymMesh> imported = meshes.front();
    ASSERT_TRUE(imported->GetTexture());
    ASSERT_TRUE(imported->GetPrimitive()->GetTextureUVArray());
    ASSERT_TRUE(imported->GetPrimitive()->GetTextureUVIndexArray());
    model->GetWorkBody()->AddShape(imported);
    // A second shape of the same texture and coordinates.
    const auto twin = model->Create<VymMesh>();
    twin->SetPrimitive(boost::intrusive_ptr<VyaMesh>(const_cast<VyaMesh*>(imported->GetPrimitive().get())));
    twin->SetTexture(imported->GetTexture());
    model->GetWorkBody()->AddShape(twin);

    const auto opened = SaveAndOpen(document, "textured.q7t");
    EXPECT_TRUE(ui->GetMessages().empty());
    const auto shapes = Shapes(*opened);
    ASSERT_EQ(shapes.size(), 2u);
    const auto mesh = boost::dynamic_pointer_cast<VymMesh>(shapes.front());
    const auto second = boost::dynamic_pointer_cast<VymMesh>(shapes.back());
    ASSERT_TRUE(mesh && second);
    const auto texture = boost::dynamic_pointer_cast<VymFileTexture>(mesh->GetTexture());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetTextureFilePath(),
              static_cast<const VymFileTexture&>(*imported->GetTexture()).GetTextureFilePath());
    EXPECT_EQ(second->GetTexture(), mesh->GetTexture()) << "one texture, shared again";
    EXPECT_EQ(texture->GetModel(), opened->GetVymModel().get());
    const auto image = texture->Load();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->GetPixel(1, 0), RGB(200, 10, 20));

    const auto& before = *imported->GetPrimitive();
    const auto& after = *mesh->GetPrimitive();
    ASSERT_TRUE(after.GetTextureUVArray() && after.GetTextureUVIndexArray());
    EXPECT_EQ(*after.GetTextureUVArray(), *before.GetTextureUVArray());
    EXPECT_EQ(*after.GetTextureUVIndexArray(), *before.GetTextureUVIndexArray());
    EXPECT_EQ(second->GetPrimitive(), mesh->GetPrimitive());
}

// The plane, its size, the grid lines and the segment of every plane symbol,
// far from the origin and tilted alike.
TEST_F(DocumentSupplementTest, PlaneSymbolsKeepTheirPlanesThroughSaveAndOpen)
{
    struct Case {
        ON_Plane plane;
        double width, height;
        uint64_t lines;
        boost::optional<uint16_t> segment;
    };
    ON_Plane tilted(ON_3dPoint(-3, 4.25, 7), ON_3dVector(1, 1, 0), ON_3dVector(0, 1, 1));
    const Case cases[] = {
        {ON_Plane(ON_3dPoint(0, 0, 1000000.5), ON_3dVector(0, 0, 1)), 12.5, 3.0, 0, boost::none},
        {tilted, 0.001, 2e6, 10, uint16_t(7)},
        {ON_Plane(), 0.0, 0.0, 0, uint16_t(0)},
    };
    VywDocument document;
    boost::intrusive_ptr<VymModel> model = document.GetVymModel();
    for (const Case& c : cases)
    {
        auto symbol = model->Create<PlaneSymbol>();
        VyuLimitPlane plane(c.plane);
        plane.SetWidth(c.width);
        plane.SetHeight(c.height);
        symbol->SetPlane(plane);
        symbol->SetGridLineCount(c.lines);
        symbol->SetSegmentId(c.segment);
        symbol->SetName(L"plane");
        model->GetWorkBody()->AddShape(symbol);
    }

    const auto opened = SaveAndOpen(document, "planes.q7t");
    const auto shapes = Shapes(*opened);
    ASSERT_EQ(shapes.size(), std::size(cases));
    for (size_t i = 0; i < shapes.size(); ++i)
    {
        SCOPED_TRACE(i);
        const auto symbol = boost::dynamic_pointer_cast<PlaneSymbol>(shapes[i]);
        ASSERT_TRUE(symbol);
        VyuLimitPlane expected(cases[i].plane);
        expected.SetWidth(cases[i].width);
        expected.SetHeight(cases[i].height);
        EXPECT_TRUE(symbol->GetPlane() == expected);
        EXPECT_EQ(symbol->GetPlane().origin, cases[i].plane.origin);
        EXPECT_EQ(symbol->GetGridLineCount(), cases[i].lines);
        EXPECT_EQ(symbol->GetSegmentId(), cases[i].segment);
        EXPECT_EQ(symbol->GetName(), L"plane");
    }
}

// A picture held in memory has no form in the file: the save goes through,
// says what it left out, and the shape opens without it.
TEST_F(DocumentSupplementTest, AMemoryTextureIsLeftOutAndTheSaveSaysSo)
{
    VywDocument document;
    boost::intrusive_ptr<VymModel> model = document.GetVymModel();
    auto mesh = AddBoxShape(*model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1),
                            boost::intrusive_ptr<VymBody>(model->GetWorkBody()));
    auto texture = model->Create<VymMemTexture>();
    auto image = std::make_shared<CImage>();
    ASSERT_TRUE(image->Create(1, 1, 24));
    texture->SetImage(image);
    mesh->SetTexture(texture);

    const auto opened = SaveAndOpen(document, "memory.q7t");
    const auto texts = ui->GetMessageTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], std::wstring(kNotKeptHeadingText) + L"\n" + kMemoryTexturesNotKeptText + L"（1 個）");
    EXPECT_FALSE(opened->IsModified());
    const auto shapes = Shapes(*opened);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_FALSE(boost::static_pointer_cast<VymMesh>(shapes.front())->GetTexture());
}

// The model's record is what it was: a reader that stops after the model
// (the Windows program, this one before) reads the file; a file without
// anything for the supplement ends there, and bytes after the model that are
// no supplement of this version are passed over.
TEST_F(DocumentSupplementTest, ReadersThatStopAfterTheModelReadTheFile)
{
    VywDocument plain;
    AddBoxShape(*plain.GetVymModel(), ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1),
                boost::intrusive_ptr<VymBody>(plain.GetVymModel()->GetWorkBody()));
    ASSERT_TRUE(plain.OnSaveDocument(Wide(folder.File("plain.q7t")).c_str()));
    const std::string plainBytes = ReadBytes(folder.File("plain.q7t"));

    VywDocument document;
    auto symbol = document.GetVymModel()->Create<PlaneSymbol>();
    VyuLimitPlane plane{ON_Plane(ON_3dPoint(1, 2, 3), ON_3dVector(0, 0, 1))};
    plane.SetWidth(4);
    symbol->SetPlane(plane);
    document.GetVymModel()->GetWorkBody()->AddShape(symbol);
    ASSERT_TRUE(document.OnSaveDocument(Wide(folder.File("planes.q7t")).c_str()));
    const std::string bytes = ReadBytes(folder.File("planes.q7t"));

    // Where each model record ends, as a reader that stops there sees it.
    const auto modelEnd = [](const std::string& file) {
        CMemFile memory(std::vector<BYTE>(file.begin(), file.end()));
        VymArchive archive(&memory, CArchive::load);
        const boost::intrusive_ptr<VymModel> model(LoadReference<VymModel>(archive));
        EXPECT_TRUE(model);
        archive.Flush();
        return static_cast<size_t>(memory.GetPosition());
    };
    EXPECT_EQ(modelEnd(plainBytes), plainBytes.size()) << "nothing follows a model without supplement";
    const size_t end = modelEnd(bytes);
    ASSERT_LT(end + 8, bytes.size());
    EXPECT_EQ(bytes.substr(end, 4), "ORVX");

    struct Trailer {
        const char* what;
        std::string bytes;
    };
    const Trailer trailers[] = {
        {"not a supplement", "xyz"},
        {"a later version", std::string("ORVX\x02\x00\x00\x00", 8) + std::string(40, '\x7F')},
    };
    for (const Trailer& t : trailers)
    {
        SCOPED_TRACE(t.what);
        WriteBytes(folder.File("trailer.q7t"), plainBytes + t.bytes);
        VywDocument opened;
        ASSERT_TRUE(opened.LoadNativeFile(Wide(folder.File("trailer.q7t")).c_str()));
        EXPECT_EQ(opened.GetVymModel()->GetWorkBody()->GetShapes().size(), 1u);
    }
    EXPECT_TRUE(ui->GetMessages().empty());
}
