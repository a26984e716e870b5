// The document commands: Save and Save As with the program's file dialog,
// the remembered folders, the document extension, a failed save that leaves
// the old file, and opening by name with the save question.
#include "app/frame/CMainFrame.h"
#include "app/frame/CTarnwickApp.h"
#include "app/frame/CTarnwickDoc.h"
#include "app/frame/DocumentCommands.h"

#include "core/base/RegistryUtil.h"
#include "core/model/VymBody.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "core/view/VyvView.h"
#include "core/framework/VywMDIChildWnd.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "tests/core/base/TempFolder.h"
#include "tests/support/FifoReading.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A document whose saving fails once the file is open.
class UnsavableDoc : public CTarnwickDoc
{
public:
    void Serialize(CArchive& ar) override
    {
        if (ar.IsStoring())
            throw std::runtime_error("disk full");
        CTarnwickDoc::Serialize(ar);
    }
};

class View3D : public Vy::VyvView
{
};

class ChildFrame : public Vy::VywMDIChildWnd
{
};

// The document shown in a view of its own child frame of `frame`, the
// active document while it lasts.
struct ShownDocument
{
    ShownDocument(CMDIFrameWnd& frame, CTarnwickDoc& shown) : document(shown)
    {
        EXPECT_TRUE(child.Create(nullptr, L"child", 0, RECT{}, &frame));
        EXPECT_TRUE(view.Create(nullptr, L"", WS_CHILD, RECT{}, &child, 0));
        child.SetActiveView(&view);
        document.AddView(&view);
    }
    ~ShownDocument() { document.RemoveView(&view); }

    CTarnwickDoc& document;
    ChildFrame child;
    View3D view;
};

struct DocumentCommands : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(frame.LoadFrame(128));
        app.m_pMainWnd = &frame;
    }
    void TearDown() override
    {
        app.m_pMainWnd = nullptr;
        frame.DestroyWindow();
    }
    void AddMesh(CTarnwickDoc& document, const wchar_t* name)
    {
        auto mesh = document.GetVymModel()->Create<Vy::VymMesh>();
        mesh->SetName(name);
        document.GetVymModel()->GetWorkBody()->AddShape(mesh);
        document.SetModifiedFlag(TRUE);
    }
    size_t ShapeCount(CTarnwickDoc& document) { return document.GetVymModel()->GetWorkBody()->GetShapes().size(); }

    std::shared_ptr<ScriptedUiBackEnd> ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope{ui};
    CTarnwickApp app;
    CMainFrame frame;
    VyTest::TempFolder folder;
};

} // namespace

TEST(DocumentFileNames, QmvAndQ7tInAnyCaseAreDocuments)
{
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"a.qmv", true},  {L"a.QMV", true},   {L"/x/a.q7t", true}, {L"a", false},        {L"a.qmvx", false},
        {L"a.qm", false},  {L"x.qmv/a", false}, {L"a.stl", false},  {L".qmv.bak", false},
    };
    for (const auto& [path, document] : cases)
        EXPECT_EQ(IsDocumentFileName(path), document) << std::wstring(path).size();
}

// Save of a new document asks in the folder Save As used last, adds the
// extension to a bare name, remembers the folder and the recent file; Save
// of a saved document asks nothing.
TEST_F(DocumentCommands, SaveOfANewDocumentAsksAndASavedOneWritesAtOnce)
{
    Vy::RegistryUtil::Save(L"FileSaveAsCommand", L"OldFolder", folder.Path().wstring());
    CTarnwickDoc document;
    AddMesh(document, L"box");
    ui->QueueFileAnswer(IDOK, L"model");
    FileSaveCommand save(&document);
    save.DoCommand();
    EXPECT_FALSE(save.IsNotSaved());
    const std::filesystem::path saved = folder.Path() / "model.qmv";
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(std::wstring(document.GetPathName().GetString()), saved.wstring());
    EXPECT_EQ(std::wstring(document.GetTitle().GetString()), L"model.qmv");
    ASSERT_FALSE(app.GetRecentFileList().empty());
    EXPECT_EQ(app.GetRecentFileList().front(), saved.wstring());
    EXPECT_FALSE(document.IsModified());

    AddMesh(document, L"second");
    const size_t dialogs = ui->GetFileDialogs().size();
    FileSaveCommand again(&document);
    again.DoCommand();
    EXPECT_FALSE(again.IsNotSaved());
    EXPECT_EQ(ui->GetFileDialogs().size(), dialogs) << "no dialog for a saved document";

    CTarnwickDoc reread;
    ASSERT_TRUE(reread.OnOpenDocument(saved.wstring().c_str()));
    EXPECT_EQ(ShapeCount(reread), 2u);
}

// Save As onto an existing file whose writing fails keeps the file's bytes,
// and the command reports that nothing was saved; a cancelled dialog too.
TEST_F(DocumentCommands, AFailedSaveAsLeavesTheExistingFile)
{
    const std::filesystem::path existing = folder.Path() / "old.qmv";
    std::ofstream(existing, std::ios::binary) << "previous bytes";
    UnsavableDoc document;
    ui->QueueFileAnswer(IDOK, existing.wstring());
    ui->QueueMessageBoxAnswer(IDYES);   // replace it
    FileSaveAsCommand saveAs(&document);
    saveAs.DoCommand();
    EXPECT_TRUE(saveAs.IsNotSaved());
    EXPECT_EQ(ReadBytes(existing), "previous bytes");
    EXPECT_TRUE(document.GetPathName().IsEmpty());

    ui->QueueFileAnswer(IDCANCEL);
    FileSaveCommand cancelled(&document);
    cancelled.DoCommand();
    EXPECT_TRUE(cancelled.IsNotSaved());
}

// A document holding a voxel volume cannot be stored: Save As says so in
// the program's words before asking for a name, Save before touching the
// file it has; nothing is saved.
TEST_F(DocumentCommands, ADocumentHoldingAVolumeIsNotSavedAndTheUserToldWhy)
{
    CTarnwickDoc document;
    document.OnNewDocument();
    document.GetSecondModel()->GetWorkBody()->AddShape(document.GetSecondModel()->Create<Vy::VymRasterImage3D>());
    const size_t files = ui->GetFileDialogs().size();
    FileSaveAsCommand saveAs(&document);
    saveAs.DoCommand();
    EXPECT_TRUE(saveAs.IsNotSaved());
    EXPECT_EQ(ui->GetFileDialogs().size(), files) << "no name asked for a document that cannot be stored";
    EXPECT_EQ(ui->GetMessageTexts(), std::vector<std::wstring>{DocumentFileText::kVolumeNotStored});

    const std::filesystem::path existing = folder.Path() / "old.qmv";
    std::ofstream(existing, std::ios::binary) << "previous bytes";
    document.SetPathName(existing.wstring().c_str(), FALSE);
    FileSaveCommand save(&document);
    save.DoCommand();
    EXPECT_TRUE(save.IsNotSaved());
    EXPECT_EQ(ReadBytes(existing), "previous bytes");
    EXPECT_EQ(ui->GetMessageTexts().size(), 2u);
    EXPECT_EQ(ui->GetMessageTexts().back(), DocumentFileText::kVolumeNotStored);
}

// A modified document whose save does not happen is asked about again, and
// Cancel then opens nothing; a file that is not a document is not loaded.
TEST_F(DocumentCommands, OpeningByNameAsksUntilSavedAndLoadsOnlyDocuments)
{
    CTarnwickDoc other;
    AddMesh(other, L"one");
    AddMesh(other, L"two");
    const std::filesystem::path file = folder.Path() / "other.QMV";
    ASSERT_TRUE(other.OnSaveDocument(file.wstring().c_str()));

    CTarnwickDoc document;
    AddMesh(document, L"edited");
    ui->QueueMessageBoxAnswer(IDYES);
    ui->QueueFileAnswer(IDCANCEL);         // the Save As dialog of the save
    ui->QueueMessageBoxAnswer(IDCANCEL);
    EXPECT_EQ(app.OpenDocumentFileInto(&document, file.wstring().c_str()), &document);
    EXPECT_EQ(ShapeCount(document), 1u) << "nothing was loaded";
    EXPECT_EQ(ui->GetMessageTexts(), (std::vector<std::wstring>(2, L"編集中のドキュメントを保存しますか？")));

    ui->QueueMessageBoxAnswer(IDNO);
    app.OpenDocumentFileInto(&document, (folder.Path() / "other.stl").wstring().c_str());
    EXPECT_EQ(ShapeCount(document), 1u);

    ui->QueueMessageBoxAnswer(IDNO);
    app.OpenDocumentFileInto(&document, file.wstring().c_str());
    EXPECT_EQ(ShapeCount(document), 2u);
    EXPECT_EQ(app.GetRecentFileList().front(), file.wstring());

    // Without anyone to answer, the question takes Cancel instead of looping.
    AddMesh(document, L"three");
    ScopedUiBackEnd silent(std::make_shared<ScriptedUiBackEnd>());
    app.OpenDocumentFileInto(&document, file.wstring().c_str());
    EXPECT_EQ(ShapeCount(document), 3u);
}

// New re-initialises the active document in place. A modified document is
// asked about first, as Open asks: Cancel keeps everything, Yes saves it
// before the reset, No drops the edit; an unmodified one is reset at once.
TEST_F(DocumentCommands, NewReinitialisesTheActiveDocumentAfterAskingAboutAnEdit)
{
    CTarnwickDoc document;
    AddMesh(document, L"box");
    ShownDocument shown(frame, document);
    const auto runNew = [&] {
        FileNewCommand command(&app);
        command.DoCommand();
    };
    const std::wstring question = L"編集中のドキュメントを保存しますか？";

    ui->QueueMessageBoxAnswer(IDCANCEL);
    runNew();
    EXPECT_EQ(ShapeCount(document), 1u) << "Cancel keeps the edit";
    EXPECT_TRUE(document.IsModified());
    EXPECT_EQ(ui->GetMessageTexts(), std::vector<std::wstring>{question});

    const std::filesystem::path saved = folder.Path() / "saved.qmv";
    document.SetPathName(saved.wstring().c_str(), FALSE);
    ui->QueueMessageBoxAnswer(IDYES);
    runNew();
    EXPECT_EQ(ShapeCount(document), 0u);
    CTarnwickDoc reread;
    ASSERT_EQ(app.OpenDocumentFileInto(&reread, saved.wstring().c_str()), &reread);
    EXPECT_EQ(ShapeCount(reread), 1u);

    AddMesh(document, L"second");
    ui->QueueMessageBoxAnswer(IDNO);
    runNew();
    EXPECT_EQ(ShapeCount(document), 0u);
    EXPECT_EQ(ui->GetMessageTexts(), std::vector<std::wstring>(3, question));

    runNew();
    EXPECT_EQ(ui->GetMessageTexts().size(), 3u) << "an unmodified document is not asked about";
}

// Exit asks about an edited document first, as New and Open do: Cancel
// keeps the program open with the edit, Yes saves it before the program
// closes, No closes without it. Without the question the edit was dropped
// unasked.
TEST_F(DocumentCommands, ExitAsksAboutAnEditedDocumentFirst)
{
    const std::wstring question = L"編集中のドキュメントを保存しますか？";
    const std::filesystem::path saved = folder.Path() / "saved.qmv";
    struct Case {
        int answer;
        bool closes;
        bool written;
    };
    for (const Case c : {Case{IDCANCEL, false, false}, Case{IDNO, true, false}, Case{IDYES, true, true}}) {
        SCOPED_TRACE(c.answer);
        std::filesystem::remove(saved);
        if (!frame.GetSafeHwnd()) {
            ASSERT_TRUE(frame.LoadFrame(128));
            app.m_pMainWnd = &frame;
        }
        CTarnwickDoc document;
        AddMesh(document, L"edited");
        document.SetPathName(saved.wstring().c_str(), FALSE);
        ShownDocument shown(frame, document);
        const size_t asked = ui->GetMessageTexts().size();

        ui->QueueMessageBoxAnswer(c.answer);
        EXPECT_TRUE(app.OnCmdMsg(57665, CN_COMMAND, nullptr, nullptr));
        const std::vector<std::wstring> texts = ui->GetMessageTexts();
        EXPECT_EQ(std::vector<std::wstring>(texts.begin() + static_cast<std::ptrdiff_t>(asked), texts.end()),
                  std::vector<std::wstring>{question});
        EXPECT_EQ(frame.GetSafeHwnd() == nullptr, c.closes);
        EXPECT_EQ(ShapeCount(document), 1u);
        EXPECT_EQ(std::filesystem::exists(saved), c.written);
    }
}

// A document file that cannot be read leaves no document that still bears
// the name of the one it replaced: Save afterwards must not write the empty
// model over the user's previous file.
TEST_F(DocumentCommands, AFileThatCannotBeOpenedLeavesNoNameToSaveOver)
{
    CTarnwickDoc document;
    AddMesh(document, L"box");
    const std::filesystem::path previous = folder.Path() / "previous.qmv";
    ASSERT_TRUE(document.OnSaveDocument(previous.wstring().c_str()));
    document.SetPathName(previous.wstring().c_str(), FALSE);
    const std::string previousBytes = ReadBytes(previous);

    const std::filesystem::path broken = folder.Path() / "broken.qmv";
    std::ofstream(broken, std::ios::binary) << "not a document at all";
    app.OpenDocumentFileInto(&document, broken.wstring().c_str());
    EXPECT_FALSE(ui->GetMessageTexts().empty()) << "the failed open is told";
    EXPECT_TRUE(document.GetPathName().IsEmpty()) << document.GetPathName().GetString();

    ui->QueueFileAnswer(IDCANCEL);   // a Save now asks for a name
    FileSaveCommand save(&document);
    save.DoCommand();
    EXPECT_TRUE(ReadBytes(previous) == previousBytes) << "the previous file was written over";
}

// Open of a name that is a FIFO (nothing ever writes into it) must not hold
// the program: the open fails at once, is told, and the document stays as
// the failed open of any other unreadable file leaves it; the message names
// the file and says it is not a regular file.
TEST_F(DocumentCommands, OpeningAFifoIsNotWaitedFor)
{
    CTarnwickDoc document;
    AddMesh(document, L"box");
    document.SetModifiedFlag(FALSE);
    const std::filesystem::path fifo = folder.Path() / "pipe.qmv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto opening = std::async(std::launch::async, [&] { app.OpenDocumentFileInto(&document, fifo.wstring().c_str()); });
    ASSERT_TRUE(VyTest::EndsWithoutAWriter(opening, fifo)) << "Open waits for a writer";
    opening.get();
    ASSERT_FALSE(ui->GetMessageTexts().empty()) << "the failed open is told";
    const std::wstring told = ui->GetMessageTexts().back();
    EXPECT_NE(told.find(L"pipe.qmv"), std::wstring::npos) << "the file is named";
    EXPECT_NE(told.find(L"通常のファイルではありません"), std::wstring::npos) << "and the reason, in the program's language";
    EXPECT_EQ(told.find(L"原因のわからない"), std::wstring::npos);
    EXPECT_TRUE(document.GetPathName().IsEmpty());
}
