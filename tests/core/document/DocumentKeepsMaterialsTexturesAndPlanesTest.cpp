// The document's Save As then Open keeps what a body's shapes carry besides
// their geometry: materials with names (Latin, Japanese, one letter), file
// textures, and plane symbols with their limit planes far from the origin,
// or Save says what it could not keep.
#include "core/document/VywDocument.h"
#include "core/model/PlaneSymbol.h"
#include "core/model/VymBody.h"
#include "core/model/VymFileTexture.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VyuLimitPlane.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CString.h"
#include "platform/opennurbs/ON_Material.h"
#include "tests/core/base/TempFolder.h"
#include "tests/core/framework/FrameworkFixtures.h"
#include "tests/support/Invariance.h"
#include "tests/support/RoundTripModels.h"

namespace {

namespace Inv = Vy::Test::Invariance;
using Vy::Test::RoundTrip::Octahedron;

class DocumentKeepsWhatShapesCarry : public VyTest::FrameworkTest
{
protected:
    VyTest::TempFolder folder;

    // Saved, then opened into a new document; the opened work body's shapes.
    std::vector<boost::intrusive_ptr<Vy::VymShape>> RoundTrip(Vy::VywDocument& saved, const std::string& name)
    {
        const std::wstring path = CString::FromUtf8(folder.File(name)).GetString();
        saved.SetModifiedFlag();
        if (!saved.OnSaveDocument(path.c_str()))
        {
            EXPECT_FALSE(ui->GetMessages().empty()) << "a failed Save says why";
            return {};
        }
        opened = std::make_unique<Vy::VywDocument>();
        EXPECT_TRUE(opened->LoadNativeFile(path.c_str()));
        const auto body = boost::intrusive_ptr<Vy::VymBody>(opened->GetVymModel()->GetWorkBody());
        std::vector<boost::intrusive_ptr<Vy::VymShape>> shapes;
        if (body)
            shapes.assign(body->GetShapes().begin(), body->GetShapes().end());
        return shapes;
    }
    std::unique_ptr<Vy::VywDocument> opened;
};

} // namespace

// A named material comes back with its name and colours, whatever the name.
TEST_F(DocumentKeepsWhatShapesCarry, ANamedMaterialComesBack)
{
    for (const wchar_t* materialName : {L"Wood", L"木材", L"a"})
    {
        SCOPED_TRACE(CString(materialName).ToUtf8());
        Vy::VywDocument saved;
        const auto model = saved.GetVymModel();
        auto shape = model->Create<Vy::VymMesh>();
        shape->SetPrimitive(Octahedron());
        // A material has both sides, as the importers and the material
        // dialog make it (Save refuses one with a side missing).
        const auto made = model->Create<Vy::VymMaterial>();
        for (int side = 0; side < 2; ++side)
        {
            made->SetDefault(side);
            ON_Material& material = *made->GetModifiablePrimitive(side);
            material.m_material_name = materialName;
            material.m_diffuse = ON_Color(200, 40, 10);
            material.m_reflectivity = 0.25;
        }
        shape->SetMaterial(made);
        boost::intrusive_ptr<Vy::VymBody>(model->GetWorkBody())->AddShape(shape);
        const auto shapes = RoundTrip(saved, "material.q7t");
        ASSERT_EQ(shapes.size(), 1u);
        auto* mesh = dynamic_cast<Vy::VymMesh*>(shapes[0].get());
        ASSERT_TRUE(mesh && mesh->GetMaterial());
        const ON_Material& back = *mesh->GetMaterial()->GetPrimitive(0);
        EXPECT_EQ(back.m_material_name, ON_wString(materialName));
        EXPECT_EQ(back.m_diffuse.Red(), 200);
        EXPECT_DOUBLE_EQ(back.m_reflectivity, 0.25);
    }
}

// A file texture comes back (or Save says it cannot keep it).
TEST_F(DocumentKeepsWhatShapesCarry, AFileTextureComesBackOrSaveSaysSo)
{
    Vy::VywDocument saved;
    const auto model = saved.GetVymModel();
    auto shape = model->Create<Vy::VymMesh>();
    shape->SetPrimitive(Octahedron());
    auto texture = model->Create<Vy::VymFileTexture>();
    texture->SetTextureFilePath(CString::FromUtf8(folder.File("skin 肌.png")).GetString());
    shape->SetTexture(texture);
    boost::intrusive_ptr<Vy::VymBody>(model->GetWorkBody())->AddShape(shape);
    const auto shapes = RoundTrip(saved, "texture.q7t");
    if (shapes.empty())
        return; // Save refused and said so
    auto* mesh = dynamic_cast<Vy::VymMesh*>(shapes[0].get());
    ASSERT_TRUE(mesh);
    auto* file = dynamic_cast<const Vy::VymFileTexture*>(mesh->GetTexture().get());
    ASSERT_TRUE(file) << "the texture was dropped without a word";
    EXPECT_EQ(file->GetTextureFilePath(), texture->GetTextureFilePath());
}

// A plane symbol keeps its limit plane, also translated far from the origin.
TEST_F(DocumentKeepsWhatShapesCarry, APlaneSymbolKeepsItsPlaneAndItsTwins)
{
    for (const Inv::Relation& r : {Inv::Translate(0.0), Inv::Translate(1e6), Inv::Scale(1e3), Inv::Mirror()})
    {
        SCOPED_TRACE(Inv::Road("document plane symbol", r));
        Vy::VywDocument saved;
        const auto model = saved.GetVymModel();
        auto symbol = model->Create<Vy::PlaneSymbol>();
        ON_Plane plane(r.Apply(ON_3dPoint(0.1, 0.2, 0.5)), r.ApplyToVector(ON_3dVector(1, 0, 0)),
                       ON_3dVector(0, 1, 0));
        Vy::VyuLimitPlane limit(plane);
        limit.SetWidth(3.5);
        limit.SetHeight(1.0 / 3.0);
        symbol->SetPlane(limit);
        boost::intrusive_ptr<Vy::VymBody>(model->GetWorkBody())->AddShape(symbol);
        const auto shapes = RoundTrip(saved, "plane.q7t");
        if (shapes.empty())
            continue; // Save refused and said so
        ASSERT_EQ(shapes.size(), 1u);
        auto* back = dynamic_cast<Vy::PlaneSymbol*>(shapes[0].get());
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->GetPlane() == limit) << "the limit plane was reset";
    }
}
