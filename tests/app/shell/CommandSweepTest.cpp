// The command sweep: every command of the views' tables and of the main
// frame's table, on every odd model of SweepModels.h, with every dialog
// answered by each answer of SweepUi.h, run through the main frame as a user
// runs it (the item's update handler first: a disabled item is not run).
//
// A run ends well when it ends within its bound (a run that does not is
// named and the program ends: HangWatchdog.h), when every model of the
// document is consistent afterwards (ModelInspection.h), when no NaN
// appeared in a document that had none, when every message is one a user
// can read (no text of a library's internals), when the document's
// models are unchanged after the user cancelled, and when a document whose
// models changed is marked modified.
//
// Each case is one line of the table: command, model, answer. The answers
// other than the defaults are tried only where they can differ: numbers only
// for a command whose dialogs hold a number field, Cancel only for one that
// asks anything. The large mesh goes only to the commands that read meshes.
//
// One test per model, so that CTest runs the models side by side. Within a
// model the program stays open; each run starts from a new document with the
// model read into it (SweepSession), unless the run before changed nothing.
// ORVATH_SWEEP_LOG=1 prints the table of cases with their messages and
// times; ORVATH_SWEEP_COMMAND=<class> runs one command only.
#include "app/frame/CChildFrame.h"
#include "app/frame/CMainFrame.h"
#include "app/frame/CTarnwickApp.h"
#include "app/frame/CTarnwickDoc.h"
#include "app/frame/CTarnwickView.h"
#include "app/frame/Tarnwick_BREPView.h"
#include "app/frame/ViewCommandTable.h"
#include "app/frame/VoxelDisplaySetup.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/win32/WinUser.h"
#include "tests/app/shell/OpenedViews.h"
#include "tests/app/shell/sweep/ModelInspection.h"
#include "tests/app/shell/sweep/SweepInputs.h"
#include "tests/app/shell/sweep/SweepModels.h"
#include "tests/app/shell/sweep/SweepUi.h"
#include "tests/core/base/TempFolder.h"
#include "tests/support/HangWatchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace SweepTest;

enum class Target { View1, View2, Frame };

struct Command
{
    UINT id;
    std::string name; // the command class
    Target target;
};

// The commands that read meshes, by class: the large mesh goes only to them.
const std::set<std::string> kMeshReaders{
    "CCheckFaceCommand",
    "CPolygonDistanceCommand",
    "CStretchMeshCommand",
    "CDeleteMeshUpperZCommand",
    "CResizeMeshCommand",
    "TransformCommand",
    "ExtractOuterShellPolygonCommand",
    "MeasureElementPropertyCommand",
    "ConvexHullCommand",
    "OffsetMeshCommand",
    "OffsetCylinderCommand",
    "CalcVolumeCommand",
    "PolygonToVoxelCommand",
    "DivisionVoxelCommand",
    "TestMeshFreeEdgeCommand",
    "HealMeshFreeEdgeCommand",
    "TestMeshDegenCommand",
    "HealMeshDegenCommand",
    "SmoothMeshByNormalCommand",
    "CreateMeshNormalVectorCommand",
    "SimplifyPolygonCommand",
    "PolygonHealCommand",
    "ExtrudeMeshCommand",
    "CheckMeshCollisionCommand",
    "CreateInnerOuterMeshCommand",
    "GenerateDividedPointsCommand",
    "ExportShapeCommand",
    "ExportPLYCommand",
    "CheckMeshCommand",
    "MergeMeshCommand",
};

std::vector<Command> Commands()
{
    std::vector<Command> commands;
    for (const ViewCommandEntry& entry : GetViewCommandTable())
        commands.push_back({entry.nID, entry.className, Target::View1});
    for (const ViewCommandEntry& entry : GetFacetViewCommandTable())
        commands.push_back({entry.nID, entry.className, Target::View1});
    for (const ViewCommandEntry& entry : GetBrepViewCommandTable())
        commands.push_back({entry.nID, entry.className, Target::View2});
    // The frame's own items, named after what they do.
    const std::map<UINT, std::string> frameItems{
        {32779, "ShowHideView1"},    {32780, "ShowHideView2"},     {32979, "ActivateSubView"},
        {32781, "TileViews"},        {32782, "CascadeViews"},      {32980, "ImportAbaqusCommand"},
        {32914, "MaximizeView1"},    {32915, "MaximizeView2"},     {32988, "TessellateCommand"},
        {33000, "ImportFTFCommand"}, {33003, "SyncCameraCommand"}, {32932, "ImportPointSetCommand"},
    };
    for (const auto& entry : CMainFrame::CommandTable()) {
        const auto named = frameItems.find(entry.nID);
        commands.push_back({entry.nID,
                            named != frameItems.end() ? named->second : "frame item " + std::to_string(entry.nID),
                            Target::Frame});
    }
    return commands;
}

// How long the user lets a progress display with a Stop button run before
// pressing Stop, and how long a run may take before it counts as hung (both
// longer under the sanitizers).
constexpr std::chrono::milliseconds kPatience{5000 * VyTest::kSanitizerSlowdown};
constexpr std::chrono::seconds kBound{60};

// Texts of a library's internals, which tell a user nothing.
bool IsUnclearMessage(const std::wstring& text)
{
    for (const wchar_t* internal : {L"std::", L"::", L"bad_alloc", L"bad allocation", L"bad_any_cast", L"bad_variant",
                                    L"bad numeric conversion", L"basic_string", L"vector"})
        if (text.find(internal) != std::wstring::npos)
            return true;
    return text.empty();
}

std::string Utf8(const std::wstring& text) { return CString(text.c_str()).ToUtf8(); }

struct Outcome
{
    bool enabled = true;
    std::vector<std::string> faults;
    std::vector<std::wstring> messages;
    bool asked = false;
    bool numberField = false;
    bool changed = false;
    double seconds = 0;
};

std::string Describe(const Command& command, const OddModel& model, Answer answer)
{
    std::ostringstream out;
    out << command.name << " (" << command.id << ") on " << model.name << ", answer " << AnswerName(answer);
    return out.str();
}

// The first raster image of the model's tree, or null.
boost::intrusive_ptr<Vy::VymRasterImage3D> FirstRasterImage(const Vy::VymModel& model)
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

Inspection InspectDocument(const CTarnwickDoc& document)
{
    ModelInspector inspector;
    inspector.Inspect(*document.GetVymModel(), "model1");
    inspector.Inspect(*document.GetSecondModel(), "model2");
    inspector.Inspect(*document.GetEdgeMarkedMeshModel(), "model3");
    return inspector.Result();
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

// The program as a user has it open: the application, its main frame, one
// document shown in view 1 (mesh view) and view 2 (B-rep view). Each run
// starts as the user would start it: a new document, the odd model read
// into it (both views fitted to it, as after opening a file), the settings
// as the program ships them, and the command's menu item.
class SweepSession
{
public:
    SweepSession()
    {
        m_ok = m_frame.LoadFrame(128);
        m_app.m_pMainWnd = &m_frame;
        m_view2 = m_views.Open<Tarnwick_BREPView>(m_frame, true);
        m_view1 = m_views.Open<CTarnwickView>(m_frame, true);
        m_view1->SetAnimateTime(0);
        m_view2->SetAnimateTime(0);
    }
    ~SweepSession()
    {
        m_views.CloseAll();
        m_app.m_pMainWnd = nullptr;
        m_frame.DestroyWindow();
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    SweepSession(const SweepSession&) = delete;
    SweepSession& operator=(const SweepSession&) = delete;

    Outcome Run(const Command& command, const OddModel& model, Answer answer, VyTest::HangWatchdog& watchdog)
    {
        Outcome outcome;
        if (!m_ok) {
            outcome.faults.push_back("the main frame cannot be made");
            return outcome;
        }
        Prepare(model);
        const ViewState state = State();
        const size_t progressDisplays = m_ui->GetProgressDisplays().size();
        CView* target = command.target == Target::View2 ? static_cast<CView*>(m_view2) : m_view1;
        m_frame.MDIActivate(target->GetParent());
        m_app.m_pView = target;
        m_app.m_nWaits = 0;
        m_ui->Begin(answer);
        const size_t shown = m_ui->GetMessageTexts().size();

        const Inspection before = InspectDocument(m_document);
        for (const std::string& fault : before.faults)
            outcome.faults.push_back("before the run: " + fault);
        const BOOL modifiedBefore = m_document.IsModified();

        CCmdUI item(command.id);
        if (m_frame.OnCmdMsg(command.id, CN_UPDATE_COMMAND_UI, &item, nullptr) && !item.IsEnabled()) {
            outcome.enabled = false;
            return outcome;
        }
        const auto start = std::chrono::steady_clock::now();
        {
            const auto running = watchdog.Start(Describe(command, model, answer));
            if (!m_frame.OnCmdMsg(command.id, CN_COMMAND, nullptr, nullptr))
                outcome.faults.push_back("no handler answers the item");
        }
        outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        const Inspection after = InspectDocument(m_document);
        for (const std::string& fault : after.faults)
            outcome.faults.push_back(fault);
        if (!before.hasNaN && after.hasNaN)
            outcome.faults.push_back("NaN written into a document that had none");
        const std::vector<std::string> changed = ChangedParts(before, after);
        outcome.changed = !changed.empty();
        outcome.asked = m_ui->AskedAnything();
        outcome.numberField = m_ui->SawNumberField();
        std::string parts;
        for (const std::string& part : changed)
            parts += " " + part;
        if (answer == Answer::Cancel && m_ui->Declined()) {
            if (outcome.changed)
                outcome.faults.push_back("the document changed although the user cancelled:" + parts);
            if (m_document.IsModified() != modifiedBefore)
                outcome.faults.push_back("the document is marked modified although the user cancelled");
        }
        // An edit the document does not know of is lost without a question
        // when the user opens another file or closes the program.
        if (outcome.changed && !m_document.IsModified())
            outcome.faults.push_back("the document changed but is not marked modified:" + parts);
        const auto texts = m_ui->GetMessageTexts();
        outcome.messages.assign(texts.begin() + static_cast<std::ptrdiff_t>(shown), texts.end());
        for (const std::wstring& text : outcome.messages)
            if (IsUnclearMessage(text))
                outcome.faults.push_back("unclear message \"" + Utf8(text) + "\"");
        // A run that left everything as it was (the document, no work under a
        // progress display, the views' tools, cameras and clip planes) leaves
        // the session as the next run of this model needs it: the model is
        // not built again.
        const bool untouched = !outcome.changed && m_document.IsModified() == modifiedBefore &&
                               m_ui->GetProgressDisplays().size() == progressDisplays && State() == state;
        m_untouched = untouched ? &model : nullptr;
        return outcome;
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
        return {{m_view1->GetCurrentTool(), m_view2->GetCurrentTool()},
                {m_view1->GetModelViewMatrix(), m_view2->GetModelViewMatrix()},
                m_view1->GetClipPlanes().size() + m_view2->GetClipPlanes().size()};
    }

    void Prepare(const OddModel& model)
    {
        // The settings as shipped: no value a dialog remembered in an earlier
        // run. Files of earlier runs go.
        if (const char* home = std::getenv("XDG_CONFIG_HOME")) {
            std::error_code ec;
            std::filesystem::remove_all(std::filesystem::path(home) / "Kelmora", ec);
        }
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path()))
            std::filesystem::remove_all(entry.path());
        if (m_untouched == &model)
            return;
        m_document.OnNewDocument();
        model.build(m_document);
        // A volume comes with its display set up, as its import or the
        // conversion that made it leaves it: float and normal volumes are
        // conversions of polygons, 8- and 16-bit ones imports.
        if (const auto image = FirstRasterImage(*m_document.GetVymModel()))
            UpdateVoxelDisplay(m_view1, image->IsVolumeType<float>() || image->IsVolumeType<ON_3fVector>(), true);
        m_document.SetModifiedFlag(FALSE);
        for (Tarnwick_3DViewBase* view :
             {static_cast<Tarnwick_3DViewBase*>(m_view1), static_cast<Tarnwick_3DViewBase*>(m_view2)}) {
            view->SetClipPlanes({});
            view->Fit(false, 0.03, boost::none);
        }
    }

    VyTest::TempFolder m_folder;
    VyTest::TempFolder m_inputFolder;
    SweepInputs m_inputs{m_inputFolder.Path()};
    std::shared_ptr<SweepUi> m_ui = std::make_shared<SweepUi>(
        m_folder.Path(), [this](const auto& filters) { return m_inputs.Find(filters); }, kPatience);
    ScopedUiBackEnd m_scope{m_ui};
    SweepApp m_app;
    CMainFrame m_frame;
    CTarnwickDoc m_document;
    AppTest::OpenedViews m_views{m_document};
    bool m_ok = false;
    // The model the last run left untouched (see Run), or null.
    const OddModel* m_untouched = nullptr;
    CTarnwickView* m_view1 = nullptr;
    Tarnwick_BREPView* m_view2 = nullptr;
};

class CommandSweep : public ::testing::TestWithParam<OddModel>
{
};

} // namespace

TEST_P(CommandSweep, EveryCommandEndsWell)
{
    const OddModel& model = GetParam();
    VyTest::HangWatchdog watchdog(kBound);
    SweepSession session;
    const bool log = std::getenv("ORVATH_SWEEP_LOG") != nullptr;
    const char* only = std::getenv("ORVATH_SWEEP_COMMAND");
    for (const Command& command : Commands()) {
        if (model.large && !kMeshReaders.count(command.name))
            continue;
        if (only && command.name != only)
            continue;
        const Outcome first = session.Run(command, model, Answer::Defaults, watchdog);
        std::vector<std::pair<Answer, Outcome>> outcomes{{Answer::Defaults, first}};
        if (first.enabled && first.asked) {
            if (first.numberField)
                for (Answer answer : {Answer::Zero, Answer::Negative, Answer::Huge, Answer::NaN})
                    outcomes.emplace_back(answer, session.Run(command, model, answer, watchdog));
            outcomes.emplace_back(Answer::Cancel, session.Run(command, model, Answer::Cancel, watchdog));
        }
        for (const auto& [answer, outcome] : outcomes) {
            if (log) {
                std::string messages;
                for (const auto& text : outcome.messages)
                    messages += " [" + Utf8(text) + "]";
                std::printf("SWEEP %-45s %-26s %-10s %s %6.3fs%s%s\n",
                            (command.name + " " + std::to_string(command.id)).c_str(), model.name, AnswerName(answer),
                            !outcome.enabled  ? "disabled"
                            : outcome.changed ? "changed "
                                              : "same    ",
                            outcome.seconds, messages.c_str(), outcome.faults.empty() ? "" : " FAULT");
                std::fflush(stdout);
            }
            for (const std::string& fault : outcome.faults)
                ADD_FAILURE() << Describe(command, model, answer) << ": " << fault;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OddModels, CommandSweep, ::testing::ValuesIn(OddModels()),
                         [](const ::testing::TestParamInfo<OddModel>& info) { return std::string(info.param.name); });
