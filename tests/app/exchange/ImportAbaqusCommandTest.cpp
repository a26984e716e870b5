// The Abaqus import from the main frame's menu identifier: what reaches the
// model, what is remembered, what the user sees.
#include "app/exchange/ImportAbaqusCommand.h"

#include "app/frame/OptionDialogs.h"
#include "core/base/StringUtil.h"
#include "core/formats/EdgeMarkedMesh.h"
#include "core/model/VymBody.h"
#include "core/model/VymMesh.h"
#include "tests/app/exchange/ImportCommandFixture.h"

#include <filesystem>

namespace {

using ImportCommandTest::ImportCommands;
using ImportCommandTest::InstanceList;
using ImportCommandTest::RootInstances;

const char* const kHexDeck = "*Node\n1,0,0,0\n2,1,0,0\n3,1,1,0\n4,0,1,0\n5,0,0,1\n6,1,0,1\n7,1,1,1\n8,0,1,1\n"
                             "*Element, type=C3D8\n1, 1,2,3,4,5,6,7,8\n";
// An element line one node short.
const char* const kShortElementDeck = "*Node\n1,0,0,0\n2,1,0,0\n3,1,1,0\n4,0,1,0\n5,0,0,1\n6,1,0,1\n7,1,1,1\n"
                                      "*Element, type=C3D8\n1, 1,2,3,4,5,6,7\n";

} // namespace

// 32980 asks for the deck and the options, scales to millimetres and
// remembers unit, options and folder.
TEST_F(ImportCommands, AbaqusImportAddsAnInstanceWithOneMeshPerPart)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto model = view->GetModel();
    ui->QueueFileAnswer(IDOK, Write("cube.inp", kHexDeck));
    ui->QueueDialogAnswer(IDOK, {{AbaqusImportOptionDialog::IDC_UNIT, L"meters"},
                                 {AbaqusImportOptionDialog::IDC_DIVISION, L"始点、終点を結ぶ直線"}});
    EXPECT_TRUE(Run(frame, 32980).empty());

    const InstanceList instances = RootInstances(model);
    ASSERT_EQ(instances.size(), 2u);
    EXPECT_EQ(instances[0]->GetName(), L"Work body");
    const auto body = instances[1]->GetChildBody();
    ASSERT_TRUE(body);
    ASSERT_EQ(body->GetShapes().size(), 1u);
    auto* shape = dynamic_cast<Vy::VymMesh*>(body->GetShapes().front().get());
    ASSERT_TRUE(shape);
    auto* mesh = dynamic_cast<const EdgeMarkedMesh*>(shape->GetPrimitive().get());
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->GetVertexIndexArray()->size(), 12u);
    ON_BoundingBox box;
    ASSERT_TRUE(mesh->CalcBoundingBox(box));
    EXPECT_EQ(box.m_max, ON_3dPoint(1000, 1000, 1000));
    EXPECT_TRUE(document.IsModified());

    std::wstring unit, folderName;
    bool cornersOnly = false, splitQuads = true;
    EXPECT_TRUE(Vy::RegistryUtil::Load(L"ImportAbaqusCommand", L"OldUnit", unit));
    EXPECT_EQ(unit, L"meters");
    EXPECT_TRUE(Vy::RegistryUtil::Load(L"ImportAbaqusCommand", L"OldDivMode", cornersOnly));
    EXPECT_TRUE(cornersOnly);
    EXPECT_TRUE(Vy::RegistryUtil::Load(L"ImportAbaqusCommand", L"OldKeepTopology", splitQuads));
    EXPECT_FALSE(splitQuads);
    EXPECT_TRUE(Vy::RegistryUtil::Load(L"ImportAbaqusCommand", L"OldFolder", folderName));
    EXPECT_EQ(folderName, folder.Path().wstring() + L"/");
}

// The facet import's later files append; the remembered options are shown
// and used; a rejected deck adds nothing and says so.
TEST_F(ImportCommands, AbaqusImportAppendsAndReportsRejectedDecks)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto model = view->GetModel();
    Vy::RegistryUtil::Save(L"ImportAbaqusCommand", L"OldKeepTopology", true);
    ImportAbaqusCommand command(view);
    EXPECT_TRUE(command.Import(Write("a.inp", kHexDeck).c_str(), true));
    EXPECT_TRUE(command.Import(Write("c.inp", kHexDeck).c_str(), false));
    EXPECT_FALSE(command.Import(Write("b.inp", kShortElementDeck).c_str(), false));
    ASSERT_EQ(ui->GetMessageTexts().size(), 1u);
    EXPECT_EQ(ui->GetMessageTexts()[0],
              std::wstring(ImportAbaqusCommand::kNotInpText) +
                  L"\n\nb.inp: 型 C3D8 の *Element のデータが不正です (各要素は要素番号と 8 個の節点番号)");
    ASSERT_GE(ui->GetDialogs().size(), 3u);

    const InstanceList instances = RootInstances(model);
    ASSERT_EQ(instances.size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
        const auto body = instances[i]->GetChildBody();
        ASSERT_EQ(body->GetShapes().size(), 1u);
        auto* shape = dynamic_cast<Vy::VymMesh*>(body->GetShapes().front().get());
        EXPECT_EQ(shape->GetPrimitive()->GetVertexIndexArray()->size(), 24u) << "quadrilaterals split around centres";
    }

    EXPECT_THROW(command.Import((folder.Path() / "missing.inp").wstring().c_str(), false), std::runtime_error);
}

// 32980 asks for a new model, but a deck that cannot be read, or a file
// that cannot be opened, leaves the user's model as it was and unmarked.
TEST_F(ImportCommands, AbaqusImportThatFailsLeavesTheModel)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto model = view->GetModel();
    ASSERT_TRUE(ImportAbaqusCommand(view).Import(Write("kept.inp", kHexDeck).c_str(), false));
    const InstanceList kept = RootInstances(model);
    ASSERT_EQ(kept.size(), 2u);
    const size_t objects = model->GetRegisteredObjectCount();

    const struct
    {
        const char* what;
        std::wstring path;
    } cases[] = {
        {"rejected deck", Write("short.inp", kShortElementDeck)},
        {"missing file", (folder.Path() / "missing.inp").wstring()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        document.SetModifiedFlag(FALSE);
        ui->QueueFileAnswer(IDOK, c.path);
        EXPECT_EQ(Run(frame, 32980).size(), 1u) << "one message says why";
        EXPECT_EQ(RootInstances(model), kept);
        EXPECT_EQ(kept[1]->GetChildBody()->GetShapes().size(), 1u);
        EXPECT_EQ(model->GetRegisteredObjectCount(), objects) << "nothing read stays behind";
        EXPECT_FALSE(document.IsModified());
    }
}

// Through the menu every deck that is not read is named with the reason: a
// data line before any keyword, a deck of element types the reader does not
// take, a line longer than any deck holds.
TEST_F(ImportCommands, AbaqusFailuresNameTheFileAndTheReason)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    (void)view;
    const struct
    {
        std::wstring path;
        std::wstring heading, reason;
    } cases[] = {
        {Write("data-first.inp", "1, 0, 0, 0\n*Node\n"), L"読み込みに失敗しました", L"形式が不明です"},
        {Write("shells.inp", "*Node\n1,0,0,0\n2,1,0,0\n3,0,1,0\n4,1,1,0\n*Element, type=S4R\n1, 1,2,4,3\n"),
         ImportAbaqusCommand::kNotInpText, L"読み込まなかった要素の型: S4R (1 要素)"},
        {Write("long.inp", "*Node\n" + std::string(70000, ' ') + "1, 0, 0, 0\n"), ImportAbaqusCommand::kNotInpText,
         L"2 行目が 65536 文字を超えています"},
        {Write("missing-include.inp", "*Include, input=absent.inp\n"), ImportAbaqusCommand::kNotInpText,
         L"インクルードファイル absent.inp を開けません"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::filesystem::path(c.path).filename().string());
        ui->QueueFileAnswer(IDOK, c.path);
        const std::vector<std::wstring> messages = Run(frame, 32980);
        ASSERT_EQ(messages.size(), 1u);
        const std::wstring name = std::filesystem::path(c.path).filename().wstring();
        EXPECT_EQ(messages[0].rfind(c.heading, 0), 0u) << Vy::CreateMBSString(messages[0]);
        EXPECT_NE(messages[0].find(name + L": "), std::wstring::npos);
        EXPECT_NE(messages[0].find(c.reason), std::wstring::npos);
    }
}

// A deck read beside content the reader does not take (shells beside a
// brick) is imported, and the message names the types with their counts.
TEST_F(ImportCommands, AbaqusImportNamesWhatItDidNotRead)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto model = view->GetModel();
    const std::wstring path =
        Write("mixed.inp", std::string(kHexDeck) + "*Element, type=S4R\n2, 1,2,3,4\n3, 5,6,7,8\n");
    ui->QueueFileAnswer(IDOK, path);
    const std::vector<std::wstring> messages = Run(frame, 32980);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(ImportAbaqusCommand::kNotReadText, 0), 0u) << Vy::CreateMBSString(messages[0]);
    EXPECT_NE(messages[0].find(L"mixed.inp: "), std::wstring::npos);
    EXPECT_NE(messages[0].find(L"S4R (2 要素)"), std::wstring::npos) << Vy::CreateMBSString(messages[0]);
    EXPECT_EQ(RootInstances(model).size(), 2u) << "the brick is read";
}
