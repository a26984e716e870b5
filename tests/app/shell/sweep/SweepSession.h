// A session of the command sweep: the program as a user has it open for the
// runs of one model in one group of entries (SweepSession), each run one
// command of the tables (SweepCommands.h) with one answer of SweepUi.h
// (Play), run through the main frame as a user runs it (the item's update
// handler first: a disabled item is not run), and what came of it
// (Outcome). A run ends well when
//  - every model of the document is consistent afterwards, no NaN
//    appeared in a document that had none, and no mesh has more triangles
//    facing against or across their normals than before
//    (ModelInspection.h);
//  - every message is one a user can read: no text of a library's internals,
//    and no text of an exception that is not the program's own
//    (LibraryExceptions.h);
//  - every file it wrote reads back without NaN and holds what the model
//    held (WrittenFiles.h); every path a save dialog was answered with is
//    there afterwards unless a message (other than a time) was shown, and
//    no leftover of writing lies beside it;
//  - an exception thrown in the run is shown: a run that threw and showed
//    no message at all swallowed it;
//  - the document's models are unchanged, it is not marked modified and the
//    settings folder is as it was after the user cancelled, and a document
//    whose models changed is marked modified;
//  - a mesh the run made or changed has normals (unless it had none
//    before), and a closed one faces out (positive signed volume);
//  - an input imported lands with its known extent, and of a broken file
//    chosen before a good one the good one lands and the broken one is named;
//  - the mesh repairs did what they say (RepairEffects.h).
// What a run did wrong is in its outcome's faults, in words.
#pragma once

#include "app/frame/CChildFrame.h"
#include "app/frame/CMainFrame.h"
#include "app/frame/CTarnwickApp.h"
#include "app/frame/CTarnwickDoc.h"
#include "app/frame/CTarnwickView.h"
#include "app/frame/Tarnwick_BREPView.h"
#include "app/frame/Tarnwick_EdgeMarkedMeshView.h"
#include "app/frame/VoxelDisplaySetup.h"
#include "core/base/StringUtil.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/win32/WinUser.h"
#include "tests/app/shell/OpenedViews.h"
#include "tests/app/shell/sweep/LibraryExceptions.h"
#include "tests/app/shell/sweep/ModelInspection.h"
#include "tests/app/shell/sweep/RepairEffects.h"
#include "tests/app/shell/sweep/SweepCommands.h"
#include "tests/app/shell/sweep/SweepInputs.h"
#include "tests/app/shell/sweep/SweepModels.h"
#include "tests/app/shell/sweep/SweepUi.h"
#include "tests/app/shell/sweep/WrittenFiles.h"
#include "tests/core/base/TempFolder.h"
#include "tests/support/HangWatchdog.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace SweepTest {

// How long the user lets a progress display with a Stop button run before
// pressing Stop, and how long a case may take before it counts as hung (both
// longer under the sanitizers).
constexpr std::chrono::milliseconds kPatience{5000 * VyTest::kSanitizerSlowdown};
constexpr std::chrono::seconds kBound{60};

// How many recent files the sweep's user has had: more than the list keeps.
constexpr size_t kRecentFiles = CTarnwickApp::kLastRecentFileItem - CTarnwickApp::kFirstRecentFileItem + 2;

// Texts of a library's internals, which tell a user nothing.
inline bool IsUnclearMessage(const std::wstring& text)
{
    for (const wchar_t* internal : {L"std::", L"::", L"bad_alloc", L"bad allocation", L"bad_any_cast", L"bad_variant",
                                    L"bad numeric conversion", L"basic_string", L"vector"})
        if (text.find(internal) != std::wstring::npos)
            return true;
    return text.empty();
}

inline std::string Utf8(const std::wstring& text) { return CString(text.c_str()).ToUtf8(); }

// A report of elapsed time alone ("0.25 sec", "%lf sec" and the like): it
// tells the user nothing went wrong.
inline bool IsTimeReport(const std::wstring& text)
{
    const size_t sec = text.rfind(L"sec");
    if (sec == std::wstring::npos || text.find_first_of(L"\n") != std::wstring::npos)
        return false;
    const std::wstring head = text.substr(0, sec);
    return !head.empty() && head.find_first_not_of(L"0123456789.e+- ") == std::wstring::npos;
}

// The files under a folder with their contents, by path relative to it.
inline std::map<std::string, std::string> FolderContents(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> contents;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string relative = std::filesystem::relative(it->path(), folder, error).string();
        contents[relative] = it->is_regular_file() ? WrittenFiles::ReadAll(it->path()) : std::string("<folder>");
    }
    return contents;
}

// The settings folder of the program (where it keeps what it remembers).
inline std::filesystem::path SettingsFolder()
{
    const char* home = std::getenv("XDG_CONFIG_HOME");
    return home ? std::filesystem::path(home) / "Kelmora" : std::filesystem::path();
}

// The box of the parts of `after` that `before` has not, or changed; no box
// when there is none.
inline ON_BoundingBox NewPartsBox(const Inspection& before, const Inspection& after)
{
    ON_BoundingBox box;
    for (const auto& [path, shown] : after.boxes) {
        if (IsTessellation(path))
            continue;
        const auto was = before.parts.find(path);
        const auto now = after.parts.find(path);
        if (was == before.parts.end() || now == after.parts.end() || was->second != now->second)
            box.Union(shown);
    }
    return box;
}

inline bool SameBox(const ON_BoundingBox& a, const ON_BoundingBox& b)
{
    const double tolerance = 1e-6 * (1 + b.Diagonal().Length());
    return a.IsValid() && (a.m_min - b.m_min).Length() <= tolerance && (a.m_max - b.m_max).Length() <= tolerance;
}

inline std::string BoxText(const ON_BoundingBox& box)
{
    if (!box.IsValid())
        return "nothing";
    std::ostringstream out;
    out << "(" << box.m_min.x << " " << box.m_min.y << " " << box.m_min.z << ")-(" << box.m_max.x << " "
        << box.m_max.y << " " << box.m_max.z << ")";
    return out.str();
}

// A run of the table: the answer, and for some answers which field gets
// "nan" or which kind of input a file dialog gets.
struct Play
{
    Answer answer = Answer::Defaults;
    size_t field = 0;
    std::string kind;
};

struct Outcome
{
    bool enabled = true;
    bool multipleSelection = false;
    std::vector<std::string> faults;
    std::vector<std::wstring> messages;
    // The dialogs of the run as they were presented (the values proposed).
    std::vector<UiDialogRequest> dialogs;
    bool asked = false;
    bool numberField = false;
    size_t numberFields = 0;
    std::vector<std::string> offeredKinds;
    bool changed = false;
    double seconds = 0;
};

inline std::string PlayName(const Play& play)
{
    std::string name = AnswerName(play.answer);
    if (play.answer == Answer::OneNaN)
        name = "nan in field " + std::to_string(play.field + 1);
    if (play.kind == kBrokenFirst)
        name += ", a broken file first";
    else if (!play.kind.empty())
        name += ", input ." + play.kind;
    return name;
}

inline std::string Describe(const Command& command, const OddModel& model, const Play& play)
{
    std::ostringstream out;
    out << command.name << " (" << command.id << ") in " << GroupName(command.group) << " on " << model.name
        << ", answer " << PlayName(play);
    return out.str();
}

// The first raster image of the model's tree, or null.
inline boost::intrusive_ptr<Vy::VymRasterImage3D> FirstRasterImage(const Vy::VymModel& model)
{
    std::vector<const Vy::VymInstance*> instances{model.GetRootInstance().get()};
    while (!instances.empty()) {
        const Vy::VymInstance* instance = instances.back();
        instances.pop_back();
        if (!instance)
            continue;
        if (const auto body = instance->GetChildBody())
            for (const auto& shape : body->GetShapes())
                if (auto* image = Vy::RuntimeClassDownCast<Vy::VymRasterImage3D>(shape.get()))
                    return image;
        if (const auto assembly = instance->GetChildAssembly())
            for (auto it = assembly->GetChildInstances().rbegin(); it != assembly->GetChildInstances().rend(); ++it)
                instances.push_back(it->get());
    }
    return nullptr;
}

inline Inspection InspectModel(const Vy::VymModel& model)
{
    ModelInspector inspector;
    inspector.Inspect(model, "model");
    return inspector.Result();
}

inline Inspection InspectDocument(const CTarnwickDoc& document)
{
    ModelInspector inspector;
    inspector.Inspect(*document.GetVymModel(), "model1");
    inspector.Inspect(*document.GetSecondModel(), "model2");
    inspector.Inspect(*document.GetEdgeMarkedMeshModel(), "model3");
    return inspector.Result();
}

// The messages that show the text of a library's exception thrown in the run.
inline std::vector<std::string> LibraryTextsShown(const std::vector<std::wstring>& messages)
{
    std::vector<std::string> faults;
    for (const LibraryException& thrown : RecordedLibraryExceptions()) {
        std::wstring text;
        if (thrown.text.empty() || !Vy::ConvertMBS2Unicode(thrown.text.c_str(), text) || text.empty())
            continue;
        for (const std::wstring& message : messages)
            if (message.find(text) != std::wstring::npos) {
                faults.push_back("the message \"" + Utf8(message) + "\" shows the text of " + thrown.type +
                                 " thrown in " + thrown.where);
                break;
            }
    }
    return faults;
}

// The application of the sweep. While a command waits for the user in a
// view (a nested message loop fell idle), the user clicks the middle of the
// view once and then presses Esc each time it waits again.
class SweepApp : public CTarnwickApp
{
public:
    CWnd* m_pView = nullptr;
    int m_nWaits = 0;

    BOOL OnIdle(LONG count) override
    {
        if (CTarnwickApp::OnIdle(count))
            return TRUE;
        if (m_pView) {
            const LPARAM middle = MAKELPARAM(32, 24);
            if (m_nWaits++ == 0) {
                m_pView->PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, middle);
                m_pView->PostMessage(WM_LBUTTONUP, 0, middle);
            } else {
                m_pView->PostMessage(WM_KEYDOWN, VK_ESCAPE, 1);
            }
        }
        return FALSE;
    }
};

// The program's windows as a user has them open: the main frame, one
// document shown in view 1 (mesh view) and view 2 (B-rep view), and the
// edge-marked sub-view when the model asks for it. Exit closes them; the
// session then opens them again.
struct ProgramWindows
{
    ProgramWindows(CWinApp& app, CTarnwickDoc& document, bool subView) : views(document)
    {
        ok = frame.LoadFrame(128);
        app.m_pMainWnd = &frame;
        if (subView)
            sub = views.Open<Tarnwick_EdgeMarkedMeshView>(frame, true);
        view2 = views.Open<Tarnwick_BREPView>(frame, true);
        view1 = views.Open<CTarnwickView>(frame, true);
        view1->SetAnimateTime(0);
        view2->SetAnimateTime(0);
    }
    ~ProgramWindows()
    {
        views.CloseAll();
        frame.DestroyWindow();
    }
    ProgramWindows(const ProgramWindows&) = delete;
    ProgramWindows& operator=(const ProgramWindows&) = delete;

    bool IsOpen() const { return frame.GetSafeHwnd() != nullptr; }

    CMainFrame frame;
    AppTest::OpenedViews views;
    bool ok = false;
    CTarnwickView* view1 = nullptr;
    Tarnwick_BREPView* view2 = nullptr;
    Tarnwick_EdgeMarkedMeshView* sub = nullptr;
};

// The program as a user has it open for the runs of one model in one group
// of entries. Each run starts as the user would start it: a new document,
// the odd model read into it (the views fitted to it, as after opening a
// file), the settings as the program ships them, the recent files there,
// and the command's menu item.
class SweepSession
{
public:
    // `patience`: how long the user lets a progress display with a Stop
    // button run before pressing Stop.
    SweepSession(const OddModel& model, Group group, std::chrono::milliseconds patience = kPatience)
        : m_model(model)
        , m_group(group)
        , m_ui(std::make_shared<SweepUi>(m_folder.Path(), m_inputs, patience))
    {
        Open();
        // The document the open commands read, and the recent files (copies
        // of it).
        CTarnwickDoc box;
        box.OnNewDocument();
        AddMeshInOwnBody(box.GetVymModel(), BoxMesh(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
        box.OnSaveDocument(m_inputs.DocumentPath().wstring().c_str());
        for (size_t i = 0; i < kRecentFiles; ++i) {
            const auto copy = m_inputFolder.Path() / ("recent" + std::to_string(i + 1) + ".qmv");
            std::filesystem::copy_file(m_inputs.DocumentPath(), copy);
            m_recentFiles.push_back(copy.wstring());
        }
        m_app.SetRecentFileList(m_recentFiles);
        m_recentFileItems = m_app.GetRecentFileList().size();
    }

    // As many recent files as the application keeps.
    size_t RecentFileItems() const { return m_recentFileItems; }
    // The document as the last run left it, the view the group's entries run
    // in, and the folder the run's save dialogs write into.
    CTarnwickDoc& Document() { return m_document; }
    Tarnwick_3DViewBase* CommandView() const { return View(); }
    const std::filesystem::path& Folder() const { return m_folder.Path(); }
    // The user as the last run left it; whether the program's windows are
    // open (a run may have closed them).
    SweepUi& Ui() const { return *m_ui; }
    bool IsOpen() const { return m_windows && m_windows->IsOpen(); }
    // The program, whose settings the commands read.
    CTarnwickApp& App() { return m_app; }
    ~SweepSession()
    {
        m_windows.reset();
        m_app.m_pMainWnd = nullptr;
        DrainMessages();
    }
    SweepSession(const SweepSession&) = delete;
    SweepSession& operator=(const SweepSession&) = delete;

    Outcome Run(const Command& command, const Play& play, VyTest::HangWatchdog& watchdog)
    {
        Outcome outcome;
        const auto running = watchdog.Start(Describe(command, m_model, play));
        if (!m_windows->IsOpen()) {
            m_windows.reset();
            DrainMessages();
            Open();
            m_untouched = false;
        }
        if (!m_windows->ok) {
            outcome.faults.push_back("the main frame cannot be made");
            return outcome;
        }
        Prepare();
        CMainFrame& frame = m_windows->frame;
        const ViewState state = State();
        const CString path = m_document.GetPathName();
        const size_t progressDisplays = m_ui->GetProgressDisplays().size();
        CView* target = View();
        frame.MDIActivate(target->GetParent());
        m_app.m_pView = target;
        m_app.m_nWaits = 0;
        m_ui->Begin(play.answer, play.field, play.kind);
        const size_t shown = m_ui->GetMessageTexts().size();
        const size_t dialogsShown = m_ui->GetDialogs().size();

        const Inspection before = InspectDocument(m_document);
        for (const std::string& fault : before.faults)
            outcome.faults.push_back("before the run: " + fault);
        const auto settingsBefore = FolderContents(SettingsFolder());
        const auto folderBefore = FolderContents(m_folder.Path());
        const Inspection viewBefore = InspectModel(*View()->GetModel());
        const BOOL modifiedBefore = m_document.IsModified();
        const std::optional<RepairEffects> repairs =
            IsRepair(command.name) ? std::make_optional<RepairEffects>(*View()->GetModel()) : std::nullopt;

        BeginRecordingLibraryExceptions();
        CCmdUI item(command.id);
        if (!command.disabledByDesign && frame.OnCmdMsg(command.id, CN_UPDATE_COMMAND_UI, &item, nullptr) &&
            !item.IsEnabled()) {
            EndRecordingLibraryExceptions();
            outcome.enabled = false;
            return outcome;
        }
        const auto start = std::chrono::steady_clock::now();
        if (!frame.OnCmdMsg(command.id, CN_COMMAND, nullptr, nullptr))
            outcome.faults.push_back("no handler answers the item");
        outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EndRecordingLibraryExceptions();

        const Inspection after = InspectDocument(m_document);
        for (const std::string& fault : after.faults)
            outcome.faults.push_back(fault);
        if (!before.hasNaN && after.hasNaN)
            outcome.faults.push_back("NaN written into a document that had none");
        for (std::string& fault : TurnedAgainstNormals(before, after))
            outcome.faults.push_back(std::move(fault));
        const std::vector<std::string> changed = ChangedParts(before, after);
        outcome.changed = !changed.empty();
        outcome.asked = m_ui->AskedAnything();
        outcome.numberField = m_ui->SawNumberField();
        outcome.numberFields = m_ui->NumberFields();
        outcome.offeredKinds = m_ui->OfferedKinds();
        outcome.multipleSelection = m_ui->OfferedMultipleSelection();
        std::string parts;
        for (const std::string& part : changed)
            parts += " " + part;
        if (play.answer == Answer::Cancel && m_ui->Declined()) {
            if (outcome.changed)
                outcome.faults.push_back("the document changed although the user cancelled:" + parts);
            if (m_document.IsModified() != modifiedBefore)
                outcome.faults.push_back("the document is marked modified although the user cancelled");
            const auto settingsAfter = FolderContents(SettingsFolder());
            if (settingsAfter != settingsBefore)
                outcome.faults.push_back("the settings changed although the user cancelled:" +
                                         ChangedFiles(settingsBefore, settingsAfter));
        }
        // An edit the document does not know of is lost without a question
        // when the user opens another file or closes the program (a document
        // opened in its place holds no edit).
        if (outcome.changed && !command.opensDocument && !m_document.IsModified())
            outcome.faults.push_back("the document changed but is not marked modified:" + parts);
        const auto texts = m_ui->GetMessageTexts();
        outcome.messages.assign(texts.begin() + static_cast<std::ptrdiff_t>(shown), texts.end());
        const auto dialogs = m_ui->GetDialogs();
        for (size_t i = dialogsShown; i < dialogs.size(); ++i)
            outcome.dialogs.push_back(dialogs[i].request);
        CheckMessages(outcome);
        CheckSwallowed(outcome);
        CheckEffects(command, play, repairs, before.hasNaN, viewBefore, folderBefore, outcome);
        for (std::string& fault : NewMeshFaults(before, after))
            outcome.faults.push_back(std::move(fault));
        CheckImports(command, play, before, after, outcome);
        // A run that left everything as it was (the document and its path, no
        // work under a progress display, the views' tools, cameras and clip
        // planes) leaves
        // the session as the next run of this model needs it: the model is
        // not built again.
        m_untouched = m_windows->IsOpen() && !outcome.changed && m_document.IsModified() == modifiedBefore &&
                      m_document.GetPathName() == path && m_ui->GetProgressDisplays().size() == progressDisplays &&
                      State() == state;
        return outcome;
    }

    // Whether the item is enabled after the model was prepared (as a run
    // would find it).
    bool IsEnabled(const Command& command, VyTest::HangWatchdog& watchdog)
    {
        const auto running = watchdog.Start("the update handler of " + command.name + " (" +
                                            std::to_string(command.id) + ") in " + GroupName(m_group) + " on " +
                                            m_model.name);
        if (command.disabledByDesign)
            return true;
        if (!m_windows->IsOpen()) {
            m_windows.reset();
            DrainMessages();
            Open();
            m_untouched = false;
        }
        if (!m_untouched) {
            Prepare();
            m_untouched = true;
        }
        m_windows->frame.MDIActivate(View()->GetParent());
        CCmdUI item(command.id);
        return !m_windows->frame.OnCmdMsg(command.id, CN_UPDATE_COMMAND_UI, &item, nullptr) || item.IsEnabled();
    }

private:
    // What a run may change in the views besides the document.
    struct ViewState
    {
        std::shared_ptr<Vy::VycTool> tools[2];
        ON_Xform cameras[2];
        size_t clipPlanes = 0;
        bool operator==(const ViewState& other) const
        {
            return tools[0] == other.tools[0] && tools[1] == other.tools[1] && cameras[0] == other.cameras[0] &&
                   cameras[1] == other.cameras[1] && clipPlanes == other.clipPlanes;
        }
    };
    ViewState State() const
    {
        const auto* view1 = m_windows->view1;
        const auto* view2 = m_windows->view2;
        return {{view1->GetCurrentTool(), view2->GetCurrentTool()},
                {view1->GetModelViewMatrix(), view2->GetModelViewMatrix()},
                view1->GetClipPlanes().size() + view2->GetClipPlanes().size()};
    }

    // The view the group's entries run in.
    Tarnwick_3DViewBase* View() const
    {
        return m_group == Group::BrepView ? static_cast<Tarnwick_3DViewBase*>(m_windows->view2) : m_windows->view1;
    }

    void Open()
    {
        m_windows = std::make_unique<ProgramWindows>(m_app, m_document, m_model.subView);
    }

    static void DrainMessages()
    {
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }

    void Prepare()
    {
        // The settings as shipped: no value a dialog remembered in an earlier
        // run. Files of earlier runs go; the recent files are the sweep's.
        if (const char* home = std::getenv("XDG_CONFIG_HOME")) {
            std::error_code ec;
            std::filesystem::remove_all(std::filesystem::path(home) / "Kelmora", ec);
        }
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path()))
            std::filesystem::remove_all(entry.path());
        m_app.SetRecentFileList(m_recentFiles);
        if (m_untouched)
            return;
        m_document.OnNewDocument();
        Tarnwick_3DViewBase* view = View();
        for (Tarnwick_3DViewBase* each : {static_cast<Tarnwick_3DViewBase*>(m_windows->view1),
                                          static_cast<Tarnwick_3DViewBase*>(m_windows->view2)})
            each->SetCurrentTool(nullptr);
        const bool second = m_group == Group::BrepView;
        m_model.build(Scene{m_document, second ? m_document.GetSecondModel() : m_document.GetVymModel(),
                            second ? m_document.GetVymModel() : m_document.GetSecondModel(), view,
                            m_inputs.Find({{L"", L"*.xml"}})});
        // A volume comes with its display set up, as its import or the
        // conversion that made it leaves it: float and normal volumes are
        // conversions of polygons, 8- and 16-bit ones imports.
        if (const auto image = FirstRasterImage(*view->GetModel()))
            UpdateVoxelDisplay(view, image->IsVolumeType<float>() || image->IsVolumeType<ON_3fVector>(), true);
        m_document.SetModifiedFlag(FALSE);
        for (Tarnwick_3DViewBase* each : {static_cast<Tarnwick_3DViewBase*>(m_windows->view1),
                                          static_cast<Tarnwick_3DViewBase*>(m_windows->view2)}) {
            each->SetClipPlanes({});
            each->Fit(false, 0.03, boost::none);
        }
    }

    // What every message of the run may not be.
    void CheckMessages(Outcome& outcome) const
    {
        for (const std::wstring& text : outcome.messages)
            if (IsUnclearMessage(text))
                outcome.faults.push_back("unclear message \"" + Utf8(text) + "\"");
        for (std::string& fault : LibraryTextsShown(outcome.messages))
            outcome.faults.push_back(std::move(fault));
    }

    // What the run left besides the document: the files it wrote, and what
    // a repair did.
    void CheckEffects(const Command& command, const Play& play, const std::optional<RepairEffects>& repairs,
                      bool hadNaN, const Inspection& viewBefore,
                      const std::map<std::string, std::string>& folderBefore, Outcome& outcome)
    {
        // A document that held NaN may well write it (and a reader refuse it).
        const WrittenFiles::Source source{viewBefore.hasPoints, viewBefore.hasBrep, viewBefore.meshTriangles,
                                          viewBefore.trianglesShown, viewBefore.trianglesOnce};
        if (!hadNaN)
            for (std::string& fault : ReadBackWrittenFiles(m_folder.Path(), source))
                outcome.faults.push_back(std::move(fault));
        CheckSavedPaths(folderBefore, outcome);
        if (repairs && play.answer != Answer::Cancel && !m_ui->Declined())
            for (std::string& fault : repairs->Check(command.name, *View()->GetModel(), outcome.messages))
                outcome.faults.push_back(std::move(fault));
    }

    // Every path a save dialog was answered with is a file afterwards, unless
    // the user went on to cancel or stopped the work, or a message other than
    // a time was shown, and no leftover of writing (the name with more after
    // it, or a hidden file) lies beside it.
    void CheckSavedPaths(const std::map<std::string, std::string>& folderBefore, Outcome& outcome) const
    {
        const bool told = std::any_of(outcome.messages.begin(), outcome.messages.end(),
                                      [](const std::wstring& text) { return !IsTimeReport(text); });
        const auto saved = m_ui->SavedPaths();
        for (const auto& path : saved)
            if (!std::filesystem::exists(path) && !told && !m_ui->Declined() && !m_ui->Stopped())
                outcome.faults.push_back("the save dialog was answered with " + path.filename().string() +
                                         ", which was not written, and no message says so");
        for (const auto& [relative, content] : FolderContents(m_folder.Path())) {
            if (folderBefore.count(relative))
                continue;
            const std::string name = std::filesystem::path(relative).filename().string();
            bool leftover = !name.empty() && name[0] == '.';
            for (const auto& path : saved) {
                const std::string answered = path.filename().string();
                leftover |= name.size() > answered.size() && name.rfind(answered, 0) == 0;
            }
            if (leftover)
                outcome.faults.push_back("the file " + relative + " was left beside what the run wrote");
        }
    }

    // An exception thrown in the run that the user never heard of: the run
    // threw a text of the program's own and showed no message at all. An
    // exception without a text (a reader's way out of a loop) is no report,
    // nor is one thrown inside a library (what the program catches there is
    // its business), nor a stop the user asked for.
    static void CheckSwallowed(Outcome& outcome)
    {
        if (!outcome.messages.empty())
            return;
        for (const LibraryException& thrown : RecordedExceptions()) {
            if (thrown.text.empty() || !thrown.where.empty() || thrown.type.find("Abort") != std::string::npos ||
                thrown.type.find("ancel") != std::string::npos)
                continue;
            outcome.faults.push_back(thrown.type + " \"" + thrown.text + "\" was thrown in the run and no message was shown");
            break;
        }
    }

    // An input with a known extent that the run opened lands with it: the
    // parts the run made or changed (of a document opened, all) span the
    // input's box. Of a broken file
    // before a good one, the broken one is named in a message.
    void CheckImports(const Command& command, const Play& play, const Inspection& before, const Inspection& after,
                      Outcome& outcome) const
    {
        const auto opened = m_ui->OpenedPaths();
        if (play.kind == kBrokenFirst && opened.size() > 1) {
            const std::wstring broken = opened.front().filename().wstring();
            const bool named = std::any_of(outcome.messages.begin(), outcome.messages.end(),
                                           [&](const std::wstring& text) { return text.find(broken) != std::wstring::npos; });
            if (!named)
                outcome.faults.push_back("the broken file " + opened.front().filename().string() +
                                         " chosen before a good one is named in no message");
            return;
        }
        if (m_ui->Declined() || !outcome.changed || opened.empty())
            return;
        ON_BoundingBox expected;
        for (const auto& path : opened)
            if (const auto extent = SweepInputs::Extent(path))
                expected.Union(*extent);
        // A document opened in the place of the open one is all new.
        const ON_BoundingBox landed = NewPartsBox(command.opensDocument ? Inspection{} : before, after);
        if (expected.IsValid() && !SameBox(landed, expected))
            outcome.faults.push_back("the import of " + opened.back().filename().string() + " spans " +
                                     BoxText(landed) + " where the file spans " + BoxText(expected));
    }

    static std::string ChangedFiles(const std::map<std::string, std::string>& before,
                                    const std::map<std::string, std::string>& after)
    {
        std::string changed;
        for (const auto& [path, content] : after) {
            const auto was = before.find(path);
            if (was == before.end())
                changed += " " + path + " (new)";
            else if (was->second != content)
                changed += " " + path;
        }
        for (const auto& [path, content] : before)
            if (!after.count(path))
                changed += " " + path + " (gone)";
        return changed;
    }

    const OddModel& m_model;
    const Group m_group;
    VyTest::TempFolder m_folder;
    VyTest::TempFolder m_inputFolder;
    SweepInputs m_inputs{m_inputFolder.Path()};
    std::shared_ptr<SweepUi> m_ui;
    ScopedUiBackEnd m_scope{m_ui};
    SweepApp m_app;
    CTarnwickDoc m_document;
    std::unique_ptr<ProgramWindows> m_windows;
    // Whether the last run left the prepared model untouched (see Run).
    bool m_untouched = false;
    std::vector<std::wstring> m_recentFiles;
    size_t m_recentFileItems = 0;
};

// The entries of a group that go to a model.
inline std::vector<Command> EntriesFor(const OddModel& model, Group group, size_t recentFileItems = 0)
{
    const char* only = std::getenv("ORVATH_SWEEP_COMMAND");
    std::vector<Command> entries;
    if (group == Group::BrepView && !model.brepView)
        return entries;
    for (const Command& command : Commands(group, recentFileItems)) {
        if (model.large && !MeshReaders().count(command.name))
            continue;
        if (only && command.name != only)
            continue;
        entries.push_back(command);
    }
    return entries;
}

} // namespace SweepTest
