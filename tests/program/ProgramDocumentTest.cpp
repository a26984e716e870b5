// A stored document whose shapes are named only by class name opens in an
// executable linked like the program. Nothing here names those classes (their
// headers would make the linker keep them): it only refers to the program's own
// entry, so the application objects linked are the program's.
#include "app/frame/CTarnwickApp.h"
#include "app/frame/CTarnwickDoc.h"
#include "core/model/VymBody.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "platform/win32/ScriptedUiBackEnd.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<std::string> ClassNames(const Vy::VymModel& model)
{
    std::vector<std::string> names;
    for (const auto& shape : model.GetWorkBody()->GetShapes())
        names.push_back(shape->GetRuntimeClass()->m_lpszClassName);
    return names;
}

} // namespace

TEST(ProgramDocument, ShapesNamedOnlyInTheFileComeBack)
{
    // What the program's entry runs; it keeps the application's start-up (and
    // the class registrations it asks for) in this executable's link.
    [[maybe_unused]] volatile auto runProgram = &CTarnwickApp::RunProgram;

    auto ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope{ui};
    const std::filesystem::path path = std::filesystem::path(ORVATH_TEST_DATA_DIR) / "documents" / "by-name-shapes.qmv";

    CTarnwickDoc document;
    ASSERT_TRUE(document.OnOpenDocument(path.wstring().c_str())) << (ui->GetMessageTexts().empty() ? std::wstring() : ui->GetMessageTexts().front());
    EXPECT_TRUE(ui->GetMessageTexts().empty());

    const auto model = document.GetVymModel();
    EXPECT_EQ(ClassNames(*model), (std::vector<std::string>{"PlaneSymbol", "ElementMarkerSymbol"}));
    // The marker's one point came back with it.
    ON_BoundingBox box;
    ASSERT_TRUE(model->GetWorkBody()->GetShapes().back()->CalcBoundingBox(box));
    EXPECT_EQ(box.m_min, ON_3dPoint(1, 2, 3));
    EXPECT_EQ(box.m_max, ON_3dPoint(1, 2, 3));

    const auto edgeModel = document.GetEdgeMarkedMeshModel();
    ASSERT_EQ(ClassNames(*edgeModel), std::vector<std::string>{"VymMesh"});
    const auto* mesh = static_cast<const Vy::VymMesh*>(edgeModel->GetWorkBody()->GetShapes().front().get());
    ASSERT_TRUE(mesh->GetPrimitive());
    EXPECT_STREQ(mesh->GetPrimitive()->GetRuntimeClass()->m_lpszClassName, "EdgeMarkedMesh");
}
