/*
 * Answers volume questions about the visible meshes of a view by merging them into one container
 * and building one calculator over it. OnCommand runs the stages in a fixed order: collect and
 * merge, build the calculator, refuse a container without a usable volume, then branch by mode.
 * The user can leave at several points, and each stage that ends the run returns early. The
 * building time is carried along as a duration and added to the answer's, so that time spent in a
 * dialog is not counted.
 */
#include "app/simulate/CalcVolumeCommand.h"

#include "app/frame/CollectViewMeshes.h"
#include "app/frame/DrawSelectedElementTool.h"
#include "core/base/FileWriteFailure.h"
#include "core/drawer/MeshDefectFinders.h"
#include "app/pointset/PickToolColours.h"
#include "app/simulate/CalcVolumeDialog.h"
#include "app/simulate/CalcVolumeTool.h"
#include "app/simulate/LiquidVolumeCalculator.h"
#include "app/frame/ElapsedTime.h"
#include "app/frame/MeshCommandUtil.h"
#include "core/base/VyuScopeExitAction.h"
#include "core/drawer/VyvSelectionInfo.h"
#include "core/model/MergeMeshShapes.h"
#include "core/model/VymMesh.h"
#include "core/view/VyvView.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ReplacingFile.h"

#include <chrono>
#include <cmath>
#include <locale>
#include <ostream>
#include <stdexcept>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The container: the meshes' primitives in one, and whether a body of them
// is shown by more than one instance (it is measured once all the same).
struct Container
{
    // Null means that the run is over; OnCommand then returns without a further message.
    boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh;
    bool countedOnce = false;
};

// The format must take two doubles, the value first and the seconds second, since both are passed
// as variable arguments that are not checked against it.
void ShowResult(const Container& container, const wchar_t* format, double value, double seconds)
{
    CString text;
    text.Format(format, value, seconds);
    if (container.countedOnce)
        text += CString(L"\n") + CalcVolumeText::kCountedOnce;
    AfxMessageBox(text, MB_OK);
}

// The lowest and highest z of the primitive's triangles.
ON_Interval ZRangeOf(const Vy::VyaMeshPrimitive& mesh)
{
    ON_BoundingBox box;
    mesh.CalcBoundingBox(box);
    return ON_Interval(box.m_min.z, box.m_max.z);
}

// Only raw pointers to the mesh's arrays are passed, so no ownership goes with them; OnCommand's
// container holds the mesh for the whole run.
LiquidVolumeCalculator CalculatorOf(const Vy::VyaMeshPrimitive& mesh)
{
    return LiquidVolumeCalculator(mesh.GetVertexArray().get(), mesh.GetVertexIndexArray().get());
}

// The container, without a mesh when the user declined to go on with an
// open mesh or there is nothing to measure (the user has been told).
Container CollectContainer(Vy::VyvView* view)
{
    // An empty result means the tessellation was stopped, which ends the run silently.
    auto meshes = CollectViewMeshesUnlessStopped(view, false);
    if (!meshes)
        return {};
    // Counted before duplicates go: three shown meshes of which two share a primitive leave two,
    // and 2 < 3 sets countedOnce.
    const size_t shown = meshes->size();
    KeepEachPrimitiveOnce(*meshes);
    const bool countedOnce = meshes->size() < shown;
    std::vector<Vy::VyvSelectionInfo> freeEdges;
    if (FindMeshFreeEdges(*meshes, &freeEdges) > 0) {
        // Without a view nothing can be marked, but the question is still asked. UpdateWindow
        // paints the marked edges at once, so they are visible while the message box waits.
        if (view) {
            ShowSelectedElements(view, std::move(freeEdges));
            view->UpdateWindow();
        }
        if (AfxMessageBox(L"ポリゴンが閉じていないため正しく計算できない可能性があります\n続行しますか？", MB_YESNO) != IDYES)
            return {};
    }
    boost::intrusive_ptr<Vy::VyaMeshPrimitive> merged = Vy::MergeMeshShapePrimitives(*meshes);
    // This also catches the case of no meshes at all, which has no free edges and so passes the
    // question above.
    if (!merged || merged->IsEmpty()) {
        AfxMessageBox(MeshCommandText::kNoMesh, MB_OK);
        return {};
    }
    return {merged, countedOnce};
}

// The time the answer reports: building the calculator, then the question.
Clock::time_point StartedBefore(Clock::duration building)
{
    // Moving the start back by the building time joins two separate spans: 2 s of building, 30 s
    // in a dialog and 1 s of calculation are reported as 3 s.
    return Clock::now() - building;
}

void ShowTotalVolume(const Container& container, const LiquidVolumeCalculator& calculator, Clock::duration building)
{
    CWaitCursor wait;
    const Clock::time_point start = StartedBefore(building);
    // The calculator's volume is signed, so the sign is dropped for display.
    const double volume = std::fabs(calculator.CalcTotalVolume());
    ShowResult(container, L"volume %lf [%lf sec]", volume, SecondsSince(start));
}

void ShowVolumeBelowLevel(const Container& container, const LiquidVolumeCalculator& calculator,
                          Clock::duration building)
{
    CalcVolumeDialog dialog(L"Z→体積", L"Z", ZRangeOf(*container.mesh));
    if (dialog.DoModal() != IDOK)
        return;
    CWaitCursor wait;
    // Taken after the dialog has closed, so that the user's thinking time stays out.
    const Clock::time_point start = StartedBefore(building);
    const double volume = std::fabs(calculator.CalcVolumeBelow(dialog.m_dValue));
    ShowResult(container, L"volume %lf [%lf sec]", volume, SecondsSince(start));
}

void ShowLevelForVolume(const Container& container, const LiquidVolumeCalculator& calculator, Clock::duration building)
{
    // Needed before the dialog as the upper end of its range, so this calculation falls outside
    // the reported time.
    const double total = std::fabs(calculator.CalcTotalVolume());
    CalcVolumeDialog dialog(L"体積→Z", L"体積", ON_Interval(0.0, total));
    if (dialog.DoModal() != IDOK)
        return;
    CWaitCursor wait;
    const Clock::time_point start = StartedBefore(building);
    const double level = FindLevelForVolume(calculator, ZRangeOf(*container.mesh), dialog.m_dValue);
    ShowResult(container, L"z %lf [%lf sec]", level, SecondsSince(start));
}

void WriteVolumeGraphFile(const Vy::VyaMeshPrimitive& mesh, const LiquidVolumeCalculator& calculator,
                          Clock::duration building)
{
    CFileDialog file(FALSE, L"tsv", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, L"TSV Files (*.tsv)|*.tsv||");
    file.m_ofn.lpstrTitle = L"体積グラフ出力";
    if (file.DoModal() != IDOK)
        return;
    CWaitCursor wait;
    const Clock::time_point start = StartedBefore(building);
    ReplacingFileStream out;
    const bool written = Vy::WriteOrReport(L"体積グラフ出力に失敗しました", file.GetPathName().GetString(), [&] {
        // The chain stops at the first failure, so Commit is reached only when the file opened and
        // every row was written.
        return out.Open(file.GetPathName().ToNativePath()) && WriteVolumeGraph(out, calculator, ZRangeOf(mesh)) &&
               out.Commit();
    });
    if (!written)
        return;
    ReportElapsedSeconds(SecondsSince(start));
}

// The capacity tool until the user ends it; the view's tool comes back on
// every path.
void RunCapacityTool(Vy::VyvView* view, const boost::intrusive_ptr<Vy::VyaMeshPrimitive>& mesh)
{
    if (!view)
        return;
    const std::shared_ptr<Vy::VycTool> previous = view->GetCurrentTool();
    // Set up before the tool is changed, so an exception from the steps below restores the old
    // tool too. The captured shared pointer keeps that tool alive meanwhile.
    Vy::VyuScopeExitAction restore([view, previous] { view->SetCurrentTool(previous); });
    auto tool = std::make_shared<CalcVolumeTool>(mesh);
    Vy::UseFaintPickColours(*tool);
    view->SetCurrentTool(tool);
    tool->DoModalPick(nullptr);
}

} // namespace

bool ReportUnmeasurable(const LiquidVolumeCalculator& calculator)
{
    switch (calculator.GetFault()) {
    case LiquidVolumeCalculator::Fault::kNone:
        return false;
    case LiquidVolumeCalculator::Fault::kVertexNotFinite:
        AfxMessageBox(CalcVolumeText::kVertexNotFinite, MB_OK);
        return true;
    case LiquidVolumeCalculator::Fault::kTooLarge:
        AfxMessageBox(CalcVolumeText::kTooLarge, MB_OK);
        return true;
    }
    // Reached only by a fault value without a case; it counts as unmeasurable, without a message.
    return true;
}

bool WriteVolumeGraph(std::ostream& out, const LiquidVolumeCalculator& calculator, const ON_Interval& zRange)
{
    // Keeps the decimal point and leaves out digit grouping, whatever the global locale is.
    out.imbue(std::locale::classic());
    out.precision(6);
    // The levels are measured apart, each on one thread, then written in order.
    constexpr int kSteps = 1000;
    std::vector<double> levels(kSteps + 1), below(kSteps + 1);
    for (int i = 0; i <= kSteps; ++i)
        levels[static_cast<size_t>(i)] = zRange.ParameterAt(i / double(kSteps));
#pragma omp parallel for schedule(dynamic, 16)
    // Each pass writes only its own element, so the threads need no lock. CalcVolumeBelow has to
    // stay callable from several threads at once, and no exception may leave the loop body.
    for (int i = 0; i <= kSteps; ++i)
        below[static_cast<size_t>(i)] = calculator.CalcVolumeBelow(levels[static_cast<size_t>(i)]);
    // For a range of 0 to 100 this row is at -0.1, the measured ones run 0, 0.1 and so on to 100,
    // and the last is at 100.1.
    out << zRange.ParameterAt(-0.001) << '\t' << 0 << "\r\n";
    for (size_t i = 0; i < levels.size(); ++i)
        out << levels[i] << '\t' << below[i] << "\r\n";
    out << zRange.ParameterAt(1.001) << '\t' << calculator.CalcTotalVolume() << "\r\n";
    // A failed write leaves the stream in its failed state, so one test at the end covers all
    // rows.
    return static_cast<bool>(out);
}

CalcVolumeCommand::CalcVolumeCommand(Vy::VyvView* view, int mode) : m_pView(view), m_nMode(mode)
{
    // Relies on the modes being consecutive; thanks to this check, the default branch in OnCommand
    // can only mean kCapacityTool.
    if (mode < kTotal || mode > kCapacityTool)
        throw std::invalid_argument("invalid mode");
}

CalcVolumeCommand::~CalcVolumeCommand() = default;

void CalcVolumeCommand::OnUpdateCommand(CCmdUI* item)
{
    const auto meshes = CollectMeshesUnlessStopped(m_pView, false);
    // A stopped tessellation disables the item just as an empty model does.
    item->Enable(meshes && !meshes->empty());
}

void CalcVolumeCommand::OnCommand()
{
    const Container container = CollectContainer(m_pView);
    if (!container.mesh)
        return;
    const boost::intrusive_ptr<Vy::VyaMeshPrimitive>& mesh = container.mesh;
    // One calculator answers the question; it is built first, so that a
    // container whose volume is no number is refused before anything is
    // asked, and its time counts in the answer's.
    const Clock::time_point start = Clock::now();
    // The lambda limits the wait cursor to the building, so it is gone before a message box or
    // dialog opens.
    const LiquidVolumeCalculator calculator = [&mesh] {
        CWaitCursor wait;
        return CalculatorOf(*mesh);
    }();
    const Clock::duration building = Clock::now() - start;
    if (ReportUnmeasurable(calculator))
        return;
    switch (m_nMode) {
    case kTotal:
        ShowTotalVolume(container, calculator, building);
        break;
    case kLevelToVolume:
        ShowVolumeBelowLevel(container, calculator, building);
        break;
    case kVolumeToLevel:
        ShowLevelForVolume(container, calculator, building);
        break;
    case kVolumeGraph:
        WriteVolumeGraphFile(*mesh, calculator, building);
        break;
    default:
        // The tool gets the mesh, not the calculator, which in this mode has served only for the
        // check above.
        RunCapacityTool(m_pView, mesh);
        break;
    }
}
