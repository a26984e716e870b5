/*
 * Runs two 2-D simulations on a loop read from a file and draws the loop and the result into the
 * model of the command's view. Both first make sure of the model, then read the loop, and stop
 * there if it can't be read. The envelope is finished before anything is drawn, while the
 * expansion draws its steps as it runs.
 */
#include "app/simulate/Test2DSimulationCommands.h"

#include <chrono>
#include <stdexcept>
#include <vector>

#include "app/simulate/LoopDrawing.h"
#include "app/simulate/LoopSimulation2D.h"
#include "app/frame/ElapsedTime.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CWaitCursor.h"

namespace {

const ON_Color kLoopColor(255, 0, 0, 255);
const ON_Color kResultColor(0, 255, 255, 255);

// Turns a null view and a view without a model into the same exception, so the callers can use the
// result unchecked.
boost::intrusive_ptr<Vy::VymModel> RequireModel(Vy::VyvView* view)
{
    boost::intrusive_ptr<Vy::VymModel> model = view ? view->GetModel() : nullptr;
    if (!model)
        throw std::logic_error("the view has no model to draw in");
    return model;
}

} // namespace

void Test2DEnvelopeCommand::OnCommand()
{
    CWaitCursor wait;
    const auto start = std::chrono::steady_clock::now();
    const boost::intrusive_ptr<Vy::VymModel> model = RequireModel(m_pView);
    std::vector<ON_2dPoint> loop;
    if (!ReadLoopFileOrReport(kLoopFileName, loop))
        return;
    // Computed before the first polyline is added: if it throws, the model has gained nothing.
    const std::vector<ON_2dPoint> envelope = BuildEnvelopeLoop2D(loop);
    AddLoopPolyline(loop, model, kLoopColor);
    AddLoopPolyline(envelope, model, kResultColor);
    ReportElapsedAndRedraw(m_pView, start);
}

void Test2DExpansionCommand::OnCommand()
{
    CWaitCursor wait;
    const auto start = std::chrono::steady_clock::now();
    const boost::intrusive_ptr<Vy::VymModel> model = RequireModel(m_pView);
    std::vector<ON_2dPoint> loop;
    if (!ReadLoopFileOrReport(kLoopFileName, loop))
        return;
    const std::vector<ON_2dPoint> circle = MakeStartCircle(3600, 10.0);
    AddLoopPolyline(loop, model, kLoopColor);
    // The observer draws into the same model while ExpandLoop2D runs, so the elapsed time includes
    // that drawing.
    RegistLoopCallbackOnStep observer(model);
    const std::vector<ON_2dPoint> result = ExpandLoop2D(loop, circle, &observer);
    AddLoopPolyline(result, model, kResultColor);
    ReportElapsedAndRedraw(m_pView, start);
}
