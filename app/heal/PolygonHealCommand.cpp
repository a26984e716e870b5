#include "app/heal/PolygonHealCommand.h"

#include "app/heal/HealJobMessages.h"
#include "app/heal/HealPhaseObserver.h"
#include "app/heal/MeshCheckResult.h"
#include "app/heal/PolygonHealDialog.h"
#include "app/heal/PolygonHealer.h"
#include "app/frame/CollectViewMeshes.h"
#include "app/frame/MeshCommandUtil.h"
#include "app/frame/ResultView.h"
#include "app/frame/ShownPlacements.h"
#include "app/frame/ElapsedTime.h"
#include "core/base/StringUtil.h"
#include "core/model/MergeMeshShapes.h"
#include "core/model/VymBody.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CCmdUI.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "ui/CancelException.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace {

using ShapeList = PolygonHealCommand::ShapeList;
using CheckSlot = std::optional<MeshCheckResult>;
using ThreadHandle = std::shared_ptr<std::thread>;

void RunMeshCheck(CheckSlot& slot, Vy::VyvView* view, const ShapeList& shapes)
{
    slot.reset();
    slot.emplace(view, shapes);
}

// The check of the input on a thread of its own. With a view the thread only
// reads the shapes (the user-interface thread reads them for the box, the
// merge and healing meanwhile, and the view is a user-interface object); it
// keeps the findings, which Join marks in the view once the thread has ended.
class InputCheck
{
public:
    InputCheck(Vy::VyvView* view, const ShapeList& shapes) : m_pView(view)
    {
        m_thread.reset(new std::thread([this, &shapes] {
            try {
                if (m_pView)
                    m_slot.emplace(MeshCheckResult::KeepFindings{}, shapes);
                else
                    m_slot.emplace(nullptr, shapes);
            } catch (...) {
                m_error = std::current_exception();
            }
        }),
                       JoinAndDeleteThread);
    }
    // Unwinding waits for the check (it never outlives the shapes it reads)
    // and still marks what it found.
    ~InputCheck()
    {
        try {
            Join();
        } catch (...) {
        }
    }
    InputCheck(const InputCheck&) = delete;
    InputCheck& operator=(const InputCheck&) = delete;

    // Waits for the check, then marks its findings in the view (once).
    void Join()
    {
        m_thread.reset();
        if (m_slot)
            m_slot->ShowFindings(m_pView);
    }
    const CheckSlot& GetResult() const { return m_slot; }
    const std::exception_ptr& GetError() const { return m_error; }

private:
    Vy::VyvView* m_pView;
    CheckSlot m_slot;
    // What the check threw; an exception must not leave its thread.
    std::exception_ptr m_error;
    // Last, so released first: the thread ends before the slot goes.
    ThreadHandle m_thread;
};

// The result check: it joins the input check first, so that the report sees
// both results.
class ProgressStatus : public VyUI::ProgressStatusBase
{
public:
    ProgressStatus(InputCheck* inputCheck, CheckSlot* output, Vy::VyvView* view, ShapeList shapes)
        : m_pInputCheck(inputCheck), m_pOutput(output), m_pView(view), m_shapes(std::move(shapes))
    {
        SetDialogTitle(L"ポリゴンヒーリング");
        SetStatusText(L"ヒーリング結果分析中");
        EnableStop(false);
        SetSnakeMode(true);
    }

    static UINT RunResultCheckWork(void* parameter)
    {
        auto* status = static_cast<ProgressStatus*>(parameter);
        status->m_pInputCheck->Join();
        RunMeshCheck(*status->m_pOutput, status->m_pView, status->m_shapes);
        return 0;
    }

private:
    InputCheck* m_pInputCheck;
    CheckSlot* m_pOutput;
    Vy::VyvView* m_pView;
    ShapeList m_shapes;
};

// StoreResult without a view for the results (FindResultView).
constexpr const char* kNoViewForResult = "修復したメッシュを表示する別の3Dビューがありません";

std::wstring ReportText(const std::wstring& heading, double seconds, const MeshCheckResult& input,
                        const MeshCheckResult& output)
{
    const wchar_t* const rule = L"-------------------------------";
    std::wostringstream text;
    text << heading << HealJobText::kProcessingTime << L"\t" << seconds << L"[sec]\n" << rule << L"\n"
         << HealJobText::kBeforeHealing << L"\n" << input.ToString() << L"\n" << rule << L"\n"
         << HealJobText::kAfterHealing << L"\n" << output.ToString();
    return text.str();
}

// A triangle whose corners lie on one line (up to the rounding of their
// coordinates) spans no area.
constexpr double kZeroAreaSine = 1e-6;

// The sine of the angle between two edges, whatever their scale (zero for
// an edge of no length).
double SineOfCorner(const ON_3dVector& a, const ON_3dVector& b)
{
    const double lengthA = std::hypot(a.x, a.y, a.z);
    const double lengthB = std::hypot(b.x, b.y, b.z);
    if (!(lengthA > 0.0) || !(lengthB > 0.0))
        return 0.0;
    const ON_3dVector unitA(a.x / lengthA, a.y / lengthA, a.z / lengthA);
    const ON_3dVector unitB(b.x / lengthB, b.y / lengthB, b.z / lengthB);
    const ON_3dVector cross = ON_CrossProduct(unitA, unitB);
    return std::hypot(cross.x, cross.y, cross.z);
}

// The box of the corners of the triangles that span an area, and how many
// triangles there are at all.
ON_BoundingBox AreaBoundingBox(const ShapeList& shapes, size_t& triangleCount)
{
    ON_BoundingBox box;
    triangleCount = 0;
    for (const auto& shape : shapes) {
        const auto primitive = shape->GetPrimitive();
        const auto vertices = primitive ? primitive->GetVertexArray() : nullptr;
        const auto triangles = primitive ? primitive->GetVertexIndexArray() : nullptr;
        if (!triangles)
            continue;
        triangleCount += triangles->size();
        if (!vertices)
            continue;
        for (const auto& t : *triangles) {
            if (t[0] >= vertices->size() || t[1] >= vertices->size() || t[2] >= vertices->size())
                continue;
            const ON_3dPoint& p0 = (*vertices)[t[0]];
            if (!(SineOfCorner((*vertices)[t[1]] - p0, (*vertices)[t[2]] - p0) > kZeroAreaSine))
                continue;
            for (size_t corner = 0; corner < 3; ++corner)
                box.Set((*vertices)[t[corner]], box.IsValid());
        }
    }
    return box;
}

// The box grown by its longest extent on every side (more than any margin
// of the healer's grid) stays within single precision, in which the volume
// holds its distances and the healed file its coordinates.
bool FitsSinglePrecision(const ON_BoundingBox& box)
{
    const ON_3dVector extent = box.m_max - box.m_min;
    const double longest = std::max({extent.x, extent.y, extent.z});
    const double limit = std::numeric_limits<float>::max();
    for (const ON_3dPoint& corner : {box.m_min, box.m_max})
        for (double value : {corner.x, corner.y, corner.z})
            if (!(std::abs(value) + longest <= limit))
                return false;
    return 3.0 * longest * std::sqrt(3.0) <= limit;
}

// The input's data as the view shows it: each shape under a placement
// other than the identity replaced by a shape of `scratch` holding its
// placed copy. The healed meshes go to the other view's model, under no
// placement, so they are made of the placed input to lie where the user saw
// it.
PolygonHealCommand::ShapeList PlacedInput(Vy::VyvView* view, const PolygonHealCommand::ShapeList& input,
                                          boost::intrusive_ptr<Vy::VymModel>& scratch)
{
    const boost::intrusive_ptr<Vy::VymModel> model = view ? view->GetModel() : nullptr;
    if (!CanPlaceShapes(model.get(), input))
        throw std::runtime_error(Vy::CreateMBSString(ShownPlacementText::kNotFinite));
    return PlacedShapes(model.get(), input, scratch);
}

} // namespace

PolygonHealCommand::ShapeList CollectHealTargetMeshes(Vy::VyvView* view, bool makeEditable)
{
    PolygonHealCommand::ShapeList meshes;
    try {
        CollectEditableMeshesOfView(view, meshes, makeEditable);
    } catch (...) {
        // What was collected before the failure (a stopped tessellation
        // included) is still healed or counted.
    }
    return meshes;
}

void JoinAndDeleteThread(std::thread* thread)
{
    if (thread && thread->joinable()) {
        if (thread->get_id() == std::this_thread::get_id())
            throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
        thread->join();
    }
    delete thread;
}

PolygonHealCommand::PolygonHealCommand(Vy::VyvView* view)
    : m_pView(view), m_nHealerType(HealerType::PolygonHealerDistanceOffset), m_voxelCounts{50, 50, 50}
{
}

PolygonHealCommand::~PolygonHealCommand() = default;

boost::intrusive_ptr<Vy::VyaMeshPrimitive> PolygonHealCommand::MergeMeshPrimitives(const ShapeList& shapes)
{
    // The healer only reads its input, so an only mesh is handed on as it is.
    return Vy::MergeMeshShapePrimitives(shapes);
}

ON_BoundingBox PolygonHealCommand::CalcMeshesBoundingBox(const ShapeList& shapes)
{
    ON_BoundingBox box;
    for (const auto& shape : shapes) {
        ON_BoundingBox shapeBox;
        if (shape->CalcBoundingBox(shapeBox) && shapeBox.IsValid())
            box.Union(shapeBox);
    }
    return box;
}

void PolygonHealCommand::OnUpdateCommand(CCmdUI* item)
{
    if (m_pView)
        item->Enable(!CollectHealTargetMeshes(m_pView, false).empty());
}

PolygonHealCommand::ShapeList PolygonHealCommand::CollectInput()
{
    if (!m_pView)
        return {};
    // The B-rep bodies become mesh bodies only once the healing ran: the
    // user may still cancel the dialog.
    return CollectHealTargetMeshes(m_pView, false);
}

void PolygonHealCommand::CheckHealGrid(const ON_BoundingBox& /*box*/) {}

bool PolygonHealCommand::AskResolution(const ON_BoundingBox& box, int& resolution)
{
    PolygonHealDialog::Source source;
    return AskResolutionDialog(box, resolution, source);
}

bool PolygonHealCommand::AskResolutionDialog(const ON_BoundingBox& box, int& resolution,
                                             PolygonHealDialog::Source& source)
{
    PolygonHealDialog dialog(box);
    const INT_PTR answer = dialog.DoModal();
    // The back end always answers, so a dialog that could not be shown is
    // a failure here, not a reason to ask again forever.
    if (answer == -1)
        throw std::runtime_error("PolygonHealDialog could not be shown");
    if (answer != IDOK)
        return false;
    resolution = dialog.GetResolution();
    source = dialog.GetResolutionSource();
    return true;
}

void PolygonHealCommand::OnHealStopped() {}

std::wstring PolygonHealCommand::ReportHeading() const
{
    return {};
}

void PolygonHealCommand::OnResultNotClosed(const MeshCheckResult& result)
{
    AfxMessageBox(HealJobText::DescribeNotClosed(result.GetFreeEdgeCount()).c_str(), MB_OK | MB_ICONWARNING);
}

bool PolygonHealCommand::FinishStore()
{
    return true;
}

PolygonHealCommand::ShapeList PolygonHealCommand::StoreResult(MeshList healed, Vy::VyvView*& view)
{
    if (!m_pView)
        return {};
    Vy::VyvView* target = FindResultView(m_pView);
    const boost::intrusive_ptr<Vy::VymModel> model = ResetResultModel(target);
    if (!model)
        throw std::runtime_error(kNoViewForResult);
    ShapeList stored;
    for (const auto& mesh : healed) {
        mesh->CreateNormalPerTriangle();
        const auto shape = model->Create<Vy::VymMesh>();
        shape->SetPrimitive(mesh);
        model->GetWorkBody()->AddShape(shape);
        target->ChangeViewDirection(m_pView->GetModelViewMatrix(), m_pView->GetScale(), m_pView->GetViewAngle());
        stored.push_back(shape);
    }
    view = target;
    return stored;
}

void PolygonHealCommand::OnCommand()
{
    const ShapeList input = CollectInput();
    if (input.empty())
        return;
    // The menu form keeps its results in the frame's other 3-D view: without
    // one, nothing is asked, turned into meshes or healed for nothing.
    if (m_pView && !FindResultView(m_pView))
        throw std::runtime_error(kNoViewForResult);

    CheckSlot outputCheck;
    boost::intrusive_ptr<Vy::VymModel> scratch;
    const ShapeList placed = PlacedInput(m_pView, input, scratch);
    const ON_BoundingBox box = CalcMeshesBoundingBox(placed);
    // An input that spans no volume (flat, a line, a point, or triangles
    // without area only) would have voxels of no size along an axis, or heal
    // into a surface it never had.
    size_t triangleCount = 0;
    const ON_BoundingBox areaBox = AreaBoundingBox(placed, triangleCount);
    if (triangleCount == 0)
        throw std::runtime_error(HealJobText::kNoTriangles);
    const ON_3dVector extent = areaBox.m_max - areaBox.m_min;
    if (!areaBox.IsValid() || !(extent.x > 0.0) || !(extent.y > 0.0) || !(extent.z > 0.0))
        throw std::runtime_error(HealJobText::kSpansNoVolume);
    if (!FitsSinglePrecision(box))
        throw std::runtime_error(HealJobText::kCoordinatesTooLarge);
    int resolution = 0;
    if (!AskResolution(box, resolution))
        return;
    // The user confirmed: the input's B-rep bodies become the mesh bodies
    // the healing works on (a Cancel above leaves them), and the input is
    // checked while it heals. Declared after the input, so released first:
    // unwinding waits for the check, which never outlives the shapes it reads.
    MakeMeshesEditable(input);
    InputCheck inputCheck(m_pView, input);

    CWaitCursor wait;
    const auto start = std::chrono::steady_clock::now();
    m_voxelCounts = CalcHealVoxelCounts(resolution, box);
    CheckHealGrid(box);
    // (After the grid's own check, which names the precision when the
    // coordinates themselves are too fine.) The whole model's box: triangles
    // that collapsed in single precision have no area, but the model still
    // spans their place.
    const ON_3dVector modelExtent = box.m_max - box.m_min;
    if (std::max({modelExtent.x, modelExtent.y, modelExtent.z}) < HealJobText::kMinHealExtent)
        throw std::runtime_error(HealJobText::kModelTooSmall);
    const boost::intrusive_ptr<Vy::VyaMeshPrimitive> merged = MergeMeshPrimitives(placed);
    std::unique_ptr<PolygonHealer> healer = CreatePolygonHealer(m_nHealerType, m_voxelCounts, merged);
    healer->SetPhaseObserver(m_pPhaseObserver);
    PolygonHealer::MeshList results;
    try {
        results = healer->Heal();
    } catch (const VyUI::CancelException&) {
        OnHealStopped();
        return;   // inputCheck joins the check
    }
    // Nothing asks the healer for more: its volumes go before the result
    // check builds its own large tables, so they are never alive together.
    healer.reset();
    // A failed step threw its reason on to the command base, which shows it.
    if (results.empty())
        throw std::runtime_error(HealJobText::kNothingLeft);
    if (m_pPhaseObserver)
        m_pPhaseObserver->OnHealed(results);
    const double seconds = SecondsSince(start);

    MeshList healed;
    for (const auto& result : results) {
        boost::intrusive_ptr<Vy::VyaMesh> mesh(new Vy::VyaMesh);
        result->ShallowCopy(mesh);
        healed.push_back(mesh);
    }
    results.clear();

    Vy::VyvView* outputView = nullptr;
    const ShapeList stored = StoreResult(std::move(healed), outputView);
    if (stored.empty())
        return;

    {
        const HealPhaseScope phase(m_pPhaseObserver, HealPhase::ResultCheck);
        ProgressStatus status(&inputCheck, &outputCheck, outputView, stored);
        VyUI::RunLockedUnderProgressDialog(&ProgressStatus::RunResultCheckWork, &status);
    }
    if (inputCheck.GetError())
        std::rethrow_exception(inputCheck.GetError());   // the input check has been joined
    if (!inputCheck.GetResult() || !outputCheck)
        throw std::logic_error("PolygonHealCommand: a mesh check ended without its result");
    if (!FinishStore())
        return;   // nothing was stored: no report that reads like success
    AfxMessageBox(ReportText(ReportHeading(), seconds, *inputCheck.GetResult(), *outputCheck).c_str(),
                  MB_OK | MB_ICONINFORMATION);
    if (outputCheck->GetFreeEdgeCount() > 0)
        OnResultNotClosed(*outputCheck);
}
