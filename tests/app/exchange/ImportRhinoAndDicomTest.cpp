// The 3dm import (its tolerances kept in the settings, a model replaced only
// by a file that was read, the tessellation with the confirmed tolerances)
// and the DICOM import's header question.
#include "app/exchange/ImportDICOMCommand.h"
#include "app/exchange/ImportRhinoCommand.h"

#include "app/frame/CTarnwickView.h"
#include "app/frame/DicomHeaderEditDialog.h"
#include "app/frame/OptionDialogs.h"
#include "core/base/RegistryUtil.h"
#include "core/base/StringUtil.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymFace.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "platform/win32/MessageBox.h"
#include "tests/app/exchange/Box3dmFile.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/core/base/TempFolder.h"
#include "tests/core/exchange/MixedRhinoFile.h"
#include "tests/core/tessellation/TessellationBodies.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <iterator>

namespace {

constexpr UINT kImportRhino = 32906;
constexpr UINT kImportDicom = 32995;

// The 3dm file of one B-rep box in the folder.
std::wstring WriteBox3dm(const VyTest::TempFolder& folder)
{
    const std::string path = folder.File("box.3dm");
    EXPECT_TRUE(AppTest::WriteBox3dm(path));
    return std::wstring(path.begin(), path.end());
}

class RhinoImport : public ProgramFrameTest::ProgramFrame
{
protected:
    void SetUp() override
    {
        ProgramFrame::SetUp();
        Vy::RegistryUtil::Clear(L"ImportRhinoCommand");
        view = Open<CTarnwickView>(false);
        model = document.GetVymModel();
    }
    std::vector<std::wstring> RootNames() const
    {
        std::vector<std::wstring> names;
        for (const auto& instance : model->GetRootInstance()->GetChildAssembly()->GetChildInstances())
            names.push_back(instance->GetName());
        return names;
    }
    VyTest::TempFolder folder;
    CTarnwickView* view = nullptr;
    boost::intrusive_ptr<Vy::VymModel> model;
};

} // namespace

// The file replaces the model; the confirmed tolerances go into the settings
// (the angle in radians) and the B-rep bodies are tessellated with them; the
// folder is remembered and the document marked.
TEST_F(RhinoImport, MenuReplacesTheModelAndTessellatesWithTheConfirmedTolerances)
{
    const std::wstring box = WriteBox3dm(folder);
    model->GetWorkBody()->AddShape(model->Create<Vy::VymMesh>());
    document.SetModifiedFlag(FALSE);
    ui->QueueFileAnswer(IDOK, box);
    ui->QueueDialogAnswer(IDOK, {{CTessellateOptionDialog::IDC_DIST_TOL, L"0.5"},
                                 {CTessellateOptionDialog::IDC_CREASE_ANGLE, L"30"},
                                 {CTessellateOptionDialog::IDC_CIRCLE_DIV_TOL, L"12"},
                                 {CTessellateOptionDialog::IDC_RECREATE_UV, L"いいえ"}});
    EXPECT_TRUE(Run(*view, kImportRhino).empty());

    EXPECT_TRUE(model->GetWorkBody()->GetShapes().empty());
    EXPECT_GE(RootNames().size(), 2u);
    const AppSetting& settings = app.m_appSetting;
    EXPECT_EQ(settings.m_dDistTol, 0.5);
    EXPECT_NEAR(settings.m_dCreaseAngle, M_PI / 6, 1e-12);
    EXPECT_EQ(settings.m_dCircleDivTol, 12.0);
    EXPECT_FALSE(settings.m_bReCreateUV);
    Vy::VyaElementCollectVisitor<Vy::VymFace> faces;
    model->GetRootInstance()->Traverse(faces);
    EXPECT_EQ(faces.GetElements().size(), 6u);
    Vy::VyaElementCollectVisitor<Vy::VymBody> bodies;
    model->GetRootInstance()->Traverse(bodies);
    size_t tessellated = 0;
    for (const auto& body : bodies.GetElements()) {
        const auto& proxies = body->GetProxyMeshes();
        if (proxies.empty())
            continue;
        ++tessellated;
        ASSERT_EQ(proxies.size(), 1u) << "tessellated once, with the tolerances confirmed";
        EXPECT_EQ(proxies.begin()->first.first, 0.5);
        EXPECT_EQ(proxies.begin()->first.second, 12.0);
    }
    EXPECT_EQ(tessellated, 1u);
    EXPECT_TRUE(document.IsModified());
    std::wstring remembered;
    ASSERT_TRUE(Vy::RegistryUtil::Load(L"ImportRhinoCommand", L"OldFolder", remembered));
    EXPECT_EQ(remembered, folder.Path().wstring() + L"/");
    EXPECT_EQ(ui->GetFileDialogs().back().request.title, L"Rhinoインポート");
}

// Cancelling the tolerances leaves the model (the folder is remembered
// already); a file that cannot be read shows the reader's text and leaves
// the user's model as it was, through the menu and through Import (a
// file dropped on the frame).
TEST_F(RhinoImport, CancelOrAFailedReadKeepsTheModel)
{
    model->GetWorkBody()->AddShape(model->Create<Vy::VymMesh>());
    const double distTol = app.m_appSetting.m_dDistTol;
    ui->QueueFileAnswer(IDOK, WriteBox3dm(folder));
    ui->QueueDialogAnswer(IDCANCEL);
    EXPECT_TRUE(Run(*view, kImportRhino).empty());
    EXPECT_EQ(model->GetWorkBody()->GetShapes().size(), 1u);
    EXPECT_EQ(app.m_appSetting.m_dDistTol, distTol);
    std::wstring remembered;
    EXPECT_TRUE(Vy::RegistryUtil::Load(L"ImportRhinoCommand", L"OldFolder", remembered));

    const std::string broken = folder.File("broken.3dm");
    VyTest::WriteBytes(broken, "3D Geometry File Format        4 and nothing more");
    const std::wstring brokenPath(broken.begin(), broken.end());
    document.SetModifiedFlag(FALSE);
    ui->QueueFileAnswer(IDOK, brokenPath);
    ui->QueueDialogAnswer(IDOK);
    const std::vector<std::wstring> messages = Run(*view, kImportRhino);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(messages[0].empty());
    EXPECT_EQ(model->GetWorkBody()->GetShapes().size(), 1u) << "the model was not reset";
    EXPECT_EQ(RootNames(), std::vector<std::wstring>{L"Work body"});
    EXPECT_FALSE(document.IsModified());

    EXPECT_FALSE(ImportRhinoCommand(view).Import((folder.Path() / "missing.3dm").wstring().c_str()));
    EXPECT_EQ(ui->GetMessageTexts().size(), 2u);
    EXPECT_EQ(model->GetWorkBody()->GetShapes().size(), 1u);
    EXPECT_FALSE(document.IsModified());
}

// A file that cannot be read is named in the message, with why in the
// program's language, and the model stays as it was: a missing file, a
// folder, a file shorter than the header, one that is no 3dm file and one
// whose contents do not read. The message was the reader's English text
// alone ("your file not found"), naming no file.
TEST_F(RhinoImport, AFileThatCannotBeReadIsNamedWithWhy)
{
    model->GetWorkBody()->AddShape(model->Create<Vy::VymMesh>());
    std::filesystem::create_directories(folder.File("箱 フォルダ.3dm"));
    VyTest::WriteBytes(folder.File("empty.3dm"), "");
    VyTest::WriteBytes(folder.File("text.3dm"), std::string(40, 'x'));
    VyTest::WriteBytes(folder.File("broken.3dm"), "3D Geometry File Format        4 and nothing more");
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"missing.3dm", L"ファイルが見つからないか、通常のファイルではありません"},
        {"箱 フォルダ.3dm", L"ファイルが見つからないか、通常のファイルではありません"},
        {"empty.3dm", L"ファイルがヘッダーより短いです"},
        {"text.3dm", L"3dm ファイルではありません"},
        {"broken.3dm", L"3dm ファイルとして読めません"},
    };
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name);
        std::wstring path;
        std::wstring shownName;
        ASSERT_TRUE(Vy::ConvertMBS2Unicode(folder.File(name), path));
        ASSERT_TRUE(Vy::ConvertMBS2Unicode(name, shownName));
        const size_t before = ui->GetMessageTexts().size();
        EXPECT_FALSE(ImportRhinoCommand(view).Import(path.c_str()));
        const std::vector<std::wstring> texts = ui->GetMessageTexts();
        ASSERT_EQ(texts.size(), before + 1);
        EXPECT_EQ(texts.back(), L"読み込みに失敗しました\n\n" + shownName + L": " + reason);
        EXPECT_EQ(model->GetWorkBody()->GetShapes().size(), 1u);
        EXPECT_FALSE(document.IsModified());
    }
}

// Objects the import leaves out are named with their count after the
// import, through the menu and through Import (a file dropped on the frame);
// a file read whole adds no message.
TEST_F(RhinoImport, ObjectsLeftOutAreNamedAfterTheImport)
{
    const std::string mixed = folder.File("mixed parts.3dm");
    ASSERT_TRUE(Vy::Test::WriteMixed3dm(mixed));
    const std::wstring notice = L"読み込まなかった内容があります\n\nmixed parts.3dm:\nサーフェス 2\n曲線 1";
    ui->QueueFileAnswer(IDOK, std::wstring(mixed.begin(), mixed.end()));
    ui->QueueDialogAnswer(IDOK);
    EXPECT_EQ(Run(*view, kImportRhino), std::vector<std::wstring>{notice});
    EXPECT_EQ(RootNames().size(), 2u) << "the work body and the mesh";

    // Each import marks the document; taken as saved in between, nothing
    // asks before the next one.
    document.SetModifiedFlag(FALSE);
    EXPECT_TRUE(ImportRhinoCommand(view).Import(std::wstring(mixed.begin(), mixed.end()).c_str()));
    EXPECT_EQ(ui->GetMessageTexts().back(), notice);
    const size_t shown = ui->GetMessageTexts().size();
    document.SetModifiedFlag(FALSE);
    EXPECT_TRUE(ImportRhinoCommand(view).Import(WriteBox3dm(folder).c_str()));
    EXPECT_EQ(ui->GetMessageTexts().size(), shown);
}

// The header dialog opens with the importer's reason and proposal; OK
// writes the values back, Cancel keeps them and answers false. The command
// itself ends quietly when no folder is chosen.
TEST_F(RhinoImport, DicomHeaderQuestionGoesThroughTheHeaderDialog)
{
    MyHeaderEditCallback callback;
    EXPECT_EQ(callback.m_dPixelSpacing[0], -1.0);
    EXPECT_EQ(callback.m_dPixelSpacing[1], -1.0);
    EXPECT_EQ(callback.m_dSliceGap, -1.0);
    callback.m_strMessage = L"slices at irregular distances";
    callback.m_dPixelSpacing[0] = 0.5;
    callback.m_dPixelSpacing[1] = 0.25;
    callback.m_dSliceGap = 2.0;
    ui->QueueDialogAnswer(IDOK, {{DicomHeaderEditDialog::IDC_SPACING_X, L"0.7"},
                                 {DicomHeaderEditDialog::IDC_PITCH_Z, L"1.5"}});
    ASSERT_TRUE(callback.EditHeader());
    const auto shown = ui->GetDialogs().back().request.fields;
    const auto value = [&](int id) {
        for (const auto& field : shown)
            if (field.id == id)
                return field.value;
        return std::wstring(L"(none)");
    };
    EXPECT_EQ(value(DicomHeaderEditDialog::IDC_DESCRIPTION), L"slices at irregular distances");
    EXPECT_EQ(std::stod(value(DicomHeaderEditDialog::IDC_SPACING_Y)), 0.25);
    EXPECT_EQ(callback.m_dPixelSpacing[0], 0.7);
    EXPECT_EQ(callback.m_dPixelSpacing[1], 0.25);
    EXPECT_EQ(callback.m_dSliceGap, 1.5);

    ui->QueueDialogAnswer(IDCANCEL, {{DicomHeaderEditDialog::IDC_SPACING_X, L"9"}});
    EXPECT_FALSE(callback.EditHeader());
    EXPECT_EQ(callback.m_dPixelSpacing[0], 0.7);
    EXPECT_EQ(callback.m_dSliceGap, 1.5);

    const size_t objects = model->GetRegisteredObjectCount();
    ui->QueueFolderAnswer(IDCANCEL);
    EXPECT_TRUE(Run(*view, kImportDicom).empty());
    EXPECT_EQ(ui->GetFolderDialogs().size(), 1u) << "the importer asked for the folder";
    EXPECT_EQ(model->GetRegisteredObjectCount(), objects);
}

// The 3dm and DICOM imports put what they read in place of the whole model:
// a document holding unsaved work is asked about first (the 3dm import once
// the file is chosen, the DICOM import before its folder), as New and Open
// ask; Cancel keeps the model and its edit mark (no converter runs).
TEST_F(RhinoImport, ImportsThatReplaceAModifiedDocumentsModelAskFirst)
{
    const std::wstring box = WriteBox3dm(folder);
    const struct {
        const char* name;
        UINT command;
        std::function<void()> choose;
    } cases[] = {
        {"3dm", kImportRhino, [&] { ui->QueueFileAnswer(IDOK, box); ui->QueueDialogAnswer(IDOK); }},
        {"DICOM", kImportDicom, [] {}},
    };
    model->GetWorkBody()->AddShape(model->Create<Vy::VymMesh>());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        document.SetModifiedFlag(TRUE);
        const size_t objects = model->GetRegisteredObjectCount();
        c.choose();
        ui->QueueMessageBoxAnswer(IDCANCEL);
        EXPECT_EQ(Run(*view, c.command), std::vector<std::wstring>{L"編集中のドキュメントを保存しますか？"});
        EXPECT_EQ(model->GetRegisteredObjectCount(), objects);
        EXPECT_EQ(model->GetWorkBody()->GetShapes().size(), 1u);
        EXPECT_TRUE(document.IsModified());
    }
    EXPECT_TRUE(ui->GetFolderDialogs().empty());
}
