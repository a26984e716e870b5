/*
 * Runs an interactive tool in which the user sets a liquid level in a mesh and reads the height
 * and volume it gives. The level is not held in a field: it is the z translation of the instance
 * above the plane symbol's body, so SetLevel writes it there and GetLevel reads it back. Dragging,
 * the height dialog and the volume dialog all end in SetLevel followed by UpdateButtons, which
 * recomputes both figures and repaints the view. OnBeginTool builds the plane and the buttons, and
 * OnEndTool removes them and puts back the instance's saved transform.
 */
#include "app/simulate/CalcVolumeTool.h"

#include <algorithm>

#include "core/model/PlaneSymbol.h"
#include "core/drawer/SymbolPickFilter.h"
#include "app/pointset/ViewRays.h"
#include "app/simulate/CalcVolumeCommand.h"
#include "app/simulate/CalcVolumeDialog.h"
#include "core/geometry/VectorTypes.h"
#include "core/model/CreateModelObject.h"
#include "core/model/EraseShapeAndEmptyParents.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "core/view/VyvWidgetBar.h"
#include "platform/win32/MessageBox.h"

#include <cmath>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

const wchar_t* ButtonLabel(int kind)
{
    switch (kind) {
    case CalcVolumeTool::kHeight:
        return L"高さ";
    case CalcVolumeTool::kVolume:
        return L"容量";
    case CalcVolumeTool::kClose:
        return L"終了";
    default:
        throw std::runtime_error("invalid type");
    }
}

// The user's number format, or the classic one where the user's locale is
// missing or cannot be made.
std::locale UserLocale()
{
    try {
        return std::locale("");
    } catch (const std::runtime_error&) {
        return std::locale::classic();
    }
}

// Whole units from one unit up; below, three significant digits, so that a
// body modelled in metres (a cup holds 0.00024) does not read 0. Rounding
// noise below 1e-12 reads 0. The value is a finite number.
int VolumeDecimals(double value)
{
    const double magnitude = std::fabs(value);
    // Zero has to leave here, because its logarithm is minus infinity and cannot be converted to
    // int.
    if (magnitude >= 1.0 || magnitude < 1e-12)
        return 0;
    // For 0.00024 the logarithm is about -3.62, its floor -4, so 6 decimals give 0.000240; 0.5
    // gets 3 decimals and reads 0.500.
    return 2 - static_cast<int>(std::floor(std::log10(magnitude)));
}

} // namespace

// --- CalcVolumeButtonWidget ------------------------------------------------

CalcVolumeButtonWidget::CalcVolumeButtonWidget(const CRect& rect, int kind, CalcVolumeTool* tool)
    : ButtonWidget(rect, L"", 24), m_nKind(kind), m_pTool(tool)
{
}

CalcVolumeButtonWidget::~CalcVolumeButtonWidget() = default;

// The tool pointer is not owned. The call may end the tool when the kind is kClose, so nothing is
// done after it.
void CalcVolumeButtonWidget::OnClick()
{
    if (m_pTool)
        m_pTool->OnButton(m_nKind);
}

void CalcVolumeButtonWidget::SetValue(double value)
{
    std::wostringstream text;
    text.imbue(UserLocale());
    text << ButtonLabel(m_nKind);
    if (m_nKind != CalcVolumeTool::kClose) {
        text << L'\u3000';
        // This test must come before VolumeDecimals: NaN fails both of its range comparisons and
        // would reach the conversion to int.
        if (!std::isfinite(value))
            text << CalcVolumeText::kNotANumber;
        else
            text << std::fixed << std::setprecision(m_nKind == CalcVolumeTool::kHeight ? 2 : VolumeDecimals(value))
                 << value;
    }
    SetText(text.str().c_str());
}

// --- CalcVolumeTool ----------------------------------------------------------

CalcVolumeTool::CalcVolumeTool(boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh)
    : m_vertices(mesh ? mesh->GetVertexArray() : nullptr),
      m_triangles(mesh ? mesh->GetVertexIndexArray() : nullptr), m_calculator(m_vertices.get(), m_triangles.get())
{
    // With a null mesh the box keeps its default state and the calculator gets null arrays.
    if (mesh)
        mesh->CalcBoundingBox(m_meshBox);
    auto filter = std::make_shared<Vy::SymbolPickFilter>();
    filter->m_bPickSymbol = true;
    SetPickFilter(filter);
    SetGuideMessage(L"");
}

// Members are destroyed in reverse order of declaration, so the calculator, which was handed raw
// pointers to the arrays, goes before the shared pointers that keep them alive. Construction
// relies on the same field order.
CalcVolumeTool::~CalcVolumeTool() = default;

std::shared_ptr<CalcVolumeButtonWidget> CalcVolumeTool::GetButton(int kind) const
{
    switch (kind) {
    case kHeight:
        return m_heightButton;
    case kVolume:
        return m_volumeButton;
    case kClose:
        return m_closeButton;
    default:
        return nullptr;
    }
}

// The order matters. SetLevel finds its instance through the plane symbol, and MakePlane must save
// the original transform before SetLevel overwrites it. UpdateButtons skips buttons that do not
// exist yet, so it comes last. The tool starts at half height: a box from z 20 to 100 opens at
// level 60 and shows a height of 40.
void CalcVolumeTool::OnBeginTool()
{
    DragSymbolTool::OnBeginTool();
    MakePlane();
    SetLevel(m_meshBox.Center().z);
    MakeButtons();
    UpdateButtons();
}

// If the view, its symbol model or the work body is unavailable, this returns early; while there
// is no plane, GetLevel reports 0 and SetLevel does nothing.
void CalcVolumeTool::MakePlane()
{
    Vy::VyvView* view = GetView();
    if (!view || !view->GetSymbolModel())
        return;
    // Removing the last symbol of the work body takes the body away: the
    // plane then goes into a new one.
    Vy::VymBody* body = Vy::GetOrCreateWorkBody(*view->GetSymbolModel());
    if (!body)
        return;
    ErasePlane();
    m_planeSymbol = Vy::CreateModelObject<Vy::PlaneSymbol>(view->GetSymbolModel().get());
    body->AddShape(m_planeSymbol);

    // The plane itself lies at z = 0, so the instance's translation alone is the level. A z given
    // here would be added to every level shown. Width and height are twice the box's extents, so a
    // mesh 40 wide gets a plane 80 wide.
    const ON_3dPoint centre = m_meshBox.Center();
    Vy::VyuLimitPlane plane(ON_Plane(ON_3dPoint(centre.x, centre.y, 0.0), ON_3dVector(0.0, 0.0, 1.0)));
    plane.SetWidth(2.0 * (m_meshBox.m_max.x - m_meshBox.m_min.x));
    plane.SetHeight(2.0 * (m_meshBox.m_max.y - m_meshBox.m_min.y));
    m_planeSymbol->SetPlane(plane);
    m_planeSymbol->SetColor(ON_Color(0, 0, 255, 96));
    m_planeSymbol->SetGridLineCount(10);

    // The level moves the instance above the symbol model's work body; its
    // transform comes back when the tool ends.
    if (!m_levelInstance) {
        // Saved only once per run: on a second call the instance could already carry the tool's
        // own translation, and saving that would lose the original.
        m_levelInstance = LevelInstance();
        if (m_levelInstance)
            m_savedTransform = m_levelInstance->GetTransform();
    }
}

void CalcVolumeTool::MakeButtons()
{
    Vy::VyvView* view = GetView();
    if (!view)
        return;
    // A bar left from an earlier call is taken out of the view first; replacing the pointer alone
    // would not remove it there.
    if (m_widgetBar)
        view->RemoveWidget(m_widgetBar);
    m_widgetBar = std::make_shared<Vy::VyvWidgetBar>(CPoint(10, 10), 10, Vy::vector4(239 / 255.0f, 129 / 255.0f, 15 / 255.0f, 0.4f),
                                                     true);
    const CRect rect(0, 0, 200, 30);
    // The buttons are kept as members as well as in the bar so that UpdateButtons can reach them.
    // Their text is empty until it does.
    m_heightButton = std::make_shared<CalcVolumeButtonWidget>(rect, kHeight, this);
    m_volumeButton = std::make_shared<CalcVolumeButtonWidget>(rect, kVolume, this);
    m_closeButton = std::make_shared<CalcVolumeButtonWidget>(rect, kClose, this);
    m_widgetBar->AddWidget(m_heightButton);
    m_widgetBar->AddWidget(m_volumeButton);
    m_widgetBar->AddWidget(m_closeButton);
    view->AddWidget(m_widgetBar);
}

void CalcVolumeTool::OnEndTool()
{
    ErasePlane();
    // The tool holds its own reference to the instance, since LevelInstance can no longer find it
    // once the plane is erased. An original state without a transform is restored as such, because
    // the saved value is optional.
    if (m_levelInstance) {
        m_levelInstance->SetTransform(m_savedTransform);
        m_levelInstance.reset();
        m_savedTransform.reset();
    }
    if (m_widgetBar) {
        if (Vy::VyvView* view = GetView())
            view->RemoveWidget(m_widgetBar);
        m_widgetBar.reset();
    }
    DragSymbolTool::OnEndTool();
}

// Can be called repeatedly: without a plane it does nothing, and a symbol that has no parent body
// is simply released.
void CalcVolumeTool::ErasePlane()
{
    if (!m_planeSymbol)
        return;
    if (Vy::VymBody* body = m_planeSymbol->GetParentBody())
        body->EraseShape(m_planeSymbol);
    m_planeSymbol.reset();
}

std::wstring CalcVolumeTool::OnCreateHighlightedElementText(const Vy::VyvSelectionInfo&)
{
    return {};
}

Vy::VymInstance* CalcVolumeTool::LevelInstance() const
{
    if (!m_planeSymbol || !m_planeSymbol->GetParentBody())
        return nullptr;
    const auto& parents = m_planeSymbol->GetParentBody()->GetParentInstances();
    return parents.empty() ? nullptr : parents.front();
}

double CalcVolumeTool::GetLevel() const
{
    const Vy::VymInstance* instance = LevelInstance();
    if (!instance || !instance->GetTransform())
        return 0.0;
    // Row 2, column 3 of the matrix is the z translation that SetLevel writes.
    return instance->GetTransform()->m_xform[2][3];
}

// Replaces the whole transform instead of adding to it, so z is an absolute level and any earlier
// rotation or shift is suspended until OnEndTool. The value is not clamped here; OnDrag limits its
// own before calling.
void CalcVolumeTool::SetLevel(double z)
{
    if (Vy::VymInstance* instance = LevelInstance()) {
        ON_Xform move;
        move.Translation(0.0, 0.0, z);
        instance->SetTransform(move);
    }
}

void CalcVolumeTool::UpdateButtons()
{
    const double level = GetLevel();
    if (m_heightButton)
        m_heightButton->SetValue(level - m_meshBox.m_min.z);
    // A mesh that cannot be measured has no volume at any level, also none
    // of 0 below its bottom.
    if (m_volumeButton)
        m_volumeButton->SetValue(m_calculator.GetFault() == LiquidVolumeCalculator::Fault::kNone
                                     ? std::fabs(m_calculator.CalcVolumeBelow(level))
                                     : std::numeric_limits<double>::quiet_NaN());
    // The number is ignored for this kind; the call only sets the label.
    if (m_closeButton)
        m_closeButton->SetValue(0.0);
    if (Vy::VyvView* view = GetView())
        view->Invalidate(TRUE);
}

// Turns the mouse movement into a change of level by comparing the start points of the view rays
// through the last and the current position. The result is clamped to the box: with a top at 100,
// level 95 and a rise of 8 give 100, not 103.
bool CalcVolumeTool::OnDrag(UINT, CPoint point, boost::intrusive_ptr<Vy::VymShape>)
{
    Vy::VyvView* view = GetView();
    std::vector<ON_Line> rays;
    if (!view || !Vy::CalcViewScreenRays(*view, {m_lastPoint, point}, rays) || rays.size() != 2)
        return true;
    const double rise = rays[1].from.z - rays[0].from.z;
    double candidate = GetLevel() + rise;
    if (candidate > m_meshBox.m_max.z)
        candidate = m_meshBox.m_max.z;
    else if (candidate < m_meshBox.m_min.z)
        candidate = m_meshBox.m_min.z;
    // Once the level rests at a limit, further dragging outwards skips the volume calculation and
    // the repaint.
    if (candidate != GetLevel()) {
        SetLevel(candidate);
        UpdateButtons();
    }
    return true;
}

double CalcVolumeTool::LevelForVolume(double volume) const
{
    // The absolute value matches the one shown by UpdateButtons and offered as the dialog's range.
    const double total = std::fabs(m_calculator.CalcTotalVolume());
    // Within 0.01 of either end, or within a thousandth of the whole for a
    // mesh that holds less than 10 units (a cup in metres holds 0.001), a
    // volume stands for that end.
    const double snap = std::min(0.01, 1e-3 * total);
    if (volume < snap)
        return m_meshBox.m_min.z;
    if (volume > total - snap)
        return m_meshBox.m_max.z;
    // The search runs over z of the mesh, not over heights above its bottom, so its result can go
    // straight to SetLevel.
    return FindLevelForVolume(m_calculator, ON_Interval(m_meshBox.m_min.z, m_meshBox.m_max.z), volume);
}

void CalcVolumeTool::OnButton(int kind)
{
    switch (kind) {
    case kHeight: {
        CalcVolumeDialog dialog(L"液面高さから容量を計算", L"高さ",
                                ON_Interval(0.0, m_meshBox.m_max.z - m_meshBox.m_min.z));
        if (dialog.DoModal() == IDOK) {
            // The dialog works in heights above the bottom, while SetLevel takes a z. With a
            // bottom at -20, an entered 50 becomes level 30, which UpdateButtons shows as 50
            // again.
            SetLevel(dialog.m_dValue + m_meshBox.m_min.z);
            UpdateButtons();
        }
        break;
    }
    case kVolume: {
        // A mesh whose volume is no number offers no range to enter a
        // volume in: the user is told why instead.
        if (ReportUnmeasurable(m_calculator))
            break;
        CalcVolumeDialog dialog(L"容量から液面高さを計算", L"容量",
                                ON_Interval(0.0, std::fabs(m_calculator.CalcTotalVolume())));
        if (dialog.DoModal() == IDOK) {
            SetLevel(LevelForVolume(dialog.m_dValue));
            UpdateButtons();
        }
        break;
    }
    case kClose:
        PickCancel();
        break;
    default:
        throw std::runtime_error("invalid type");
    }
}
