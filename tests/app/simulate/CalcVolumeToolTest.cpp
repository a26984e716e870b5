// The capacity tool in a view: the plane and the buttons at the start, the
// level set by the dialogs and by dragging (clamped to the mesh), the buttons'
// texts, and everything taken back when the tool ends; the menu item runs it
// until Esc or "終了".
#include "app/simulate/CalcVolumeTool.h"
#include "app/simulate/CalcVolumeCommand.h"
#include "app/simulate/CalcVolumeDialog.h"

#include "core/model/CreateModelObject.h"
#include "core/model/EraseShapeAndEmptyParents.h"
#include "core/model/PlaneSymbol.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/view/VyvWidgetBar.h"
#include "core/view/VyvWidgetHolder.h"
#include "mesh/VyaMesh.h"
#include "platform/win32/MessageBox.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/app/simulate/UnmeasurableMeshes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Messages = std::vector<std::wstring>;

// The tool with the drag's last point settable, as a grab sets it.
class DraggableTool : public CalcVolumeTool
{
public:
    using CalcVolumeTool::CalcVolumeTool;
    void SetLastPoint(CPoint point) { m_lastPoint = point; }
};

// A box 2 x 3 x 4 standing on z = 1 (volume 24).
boost::intrusive_ptr<Vy::VyaMesh> MakeBox(bool inward)
{
    boost::intrusive_ptr<Vy::VyaMesh> box(new Vy::VyaMesh);
    box->SetDataAsBox(ON_BoundingBox(ON_3dPoint(0, 0, 1), ON_3dPoint(2, 3, 5)));
    if (inward)
        box->ReverseFaces(false);
    return box;
}

class CalcVolumeToolTest : public ProgramFrameTest::ProgramFrame
{
protected:
    void SetUp() override
    {
        ProgramFrame::SetUp();
        view = Open<CTarnwickView>(true);
        workInstance = view->GetSymbolModel()->GetWorkBody()->GetParentInstances().front();
        ON_Xform turn;
        turn.Rotation(0.25, ON_3dVector(0, 0, 1), ON_3dPoint(1, 2, 3));
        workInstance->SetTransform(turn);   // a transform of its own that the tool must give back
        previous = view->GetCurrentTool();
    }
    void TearDown() override
    {
        view->SetCurrentTool(previous);
        ProgramFrame::TearDown();
    }

    std::shared_ptr<DraggableTool> Start(bool inward)
    {
        auto tool = std::make_shared<DraggableTool>(MakeBox(inward));
        view->SetCurrentTool(tool);
        return tool;
    }
    static std::wstring Text(const CalcVolumeTool& tool, int kind)
    {
        return tool.GetButton(kind)->GetText().GetString();
    }

    CTarnwickView* view = nullptr;
    Vy::VymInstance* workInstance = nullptr;
    std::shared_ptr<Vy::VycTool> previous;
};

} // namespace

// On start the plane stands at the box centre's height over the box (twice
// its width and depth), blue with alpha 96 and ten grid lines; the buttons
// show half the height and the volume below.
TEST_F(CalcVolumeToolTest, StartsAtTheBoxCentre)
{
    auto tool = Start(false);
    auto symbol = tool->GetPlaneSymbol();
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->GetParentBody(), view->GetSymbolModel()->GetWorkBody());
    EXPECT_EQ(symbol->GetPlane().origin, ON_3dPoint(1.0, 1.5, 0.0));
    EXPECT_EQ(symbol->GetPlane().zaxis, ON_3dVector(0, 0, 1));
    EXPECT_EQ(symbol->GetPlane().Width(), 4.0);
    EXPECT_EQ(symbol->GetPlane().Height(), 6.0);
    EXPECT_EQ(symbol->GetColor(), ON_Color(0, 0, 255, 96));
    EXPECT_EQ(symbol->GetGridLineCount(), 10u);
    EXPECT_EQ(tool->GetLevel(), 3.0);
    ASSERT_TRUE(workInstance->GetTransform());
    ON_Xform lifted;
    lifted.Translation(0, 0, 3);
    EXPECT_TRUE(*workInstance->GetTransform() == lifted) << "a pure translation to the level";
    EXPECT_EQ(Text(*tool, 0), L"高さ\u30002.00");
    EXPECT_EQ(Text(*tool, 1), L"容量\u300012");
    EXPECT_EQ(Text(*tool, 2), L"終了");
    const auto& children = view->GetWidgetHolder()->GetChildren();
    EXPECT_NE(std::find(children.begin(), children.end(), tool->GetWidgetBar()), children.end());
    EXPECT_EQ(tool->GetButton(0)->GetRect(), CRect(20, 20, 220, 50));
    EXPECT_EQ(tool->GetButton(2)->GetRect(), CRect(20, 100, 220, 130));
    EXPECT_THROW(tool->OnButton(3), std::runtime_error);
}

// Heights and volumes entered in the dialogs move the plane; volumes within
// 0.01 of either end snap to it; an inward mesh offers [0, |total|].
TEST_F(CalcVolumeToolTest, DialogsSetTheLevel)
{
    struct Case {
        bool inward;
        int kind;
        const wchar_t* value;
        double level;
        double tolerance;
        const wchar_t* volumeText;
    };
    const Case cases[] = {
        {false, 0, L"0", 1.0, 0.0, L"容量\u30000"},          {false, 0, L"4", 5.0, 0.0, L"容量\u300024"},
        {false, 0, L"1.5", 2.5, 0.0, L"容量\u30009"},        {false, 1, L"0.005", 1.0, 0.0, L"容量\u30000"},
        {false, 1, L"23.995", 5.0, 0.0, L"容量\u300024"},    {false, 1, L"6", 2.0, 0.01, nullptr},
        {true, 1, L"18", 4.0, 0.01, nullptr},                 {true, 0, L"2", 3.0, 0.0, L"容量\u300012"},
    };
    for (const Case& c : cases) {
        auto tool = Start(c.inward);
        ui->QueueDialogAnswer(IDOK, {{CalcVolumeDialog::IDC_VALUE, c.value}});
        tool->OnButton(c.kind);
        EXPECT_TRUE(ui->GetMessageTexts().empty()) << c.value << " is within the range";
        EXPECT_NEAR(tool->GetLevel(), c.level, c.tolerance) << c.kind << " " << c.value << " inward " << c.inward;
        if (c.volumeText) {
            EXPECT_EQ(Text(*tool, 1), c.volumeText) << c.value;
        }
        wchar_t height[32];
        std::swprintf(height, 32, L"高さ\u3000%.2f", tool->GetLevel() - 1.0);
        EXPECT_EQ(Text(*tool, 0), height);
        view->SetCurrentTool(previous);
    }
    auto tool = Start(false);
    ui->QueueDialogAnswer(IDCANCEL, {{CalcVolumeDialog::IDC_VALUE, L"1"}});
    tool->OnButton(0);
    EXPECT_EQ(tool->GetLevel(), 3.0) << "Cancel leaves the plane";
}

// A cup modelled in metres: a box 0.02 x 0.03 x 0.04 standing on z = 0.01
// holds 2.4e-5. A volume entered in the dialog puts the plane at its level,
// instead of at the bottom for every volume below 0.01 or at a level found
// only to 0.01, a quarter of the cup's height; the volume button shows the
// volume at the plane instead of 0.
TEST_F(CalcVolumeToolTest, VolumesOfACupInMetresFindTheirLevel)
{
    boost::intrusive_ptr<Vy::VyaMesh> cup(new Vy::VyaMesh);
    cup->SetDataAsBox(ON_BoundingBox(ON_3dPoint(0, 0, 0.01), ON_3dPoint(0.02, 0.03, 0.05)));
    struct Case {
        const wchar_t* volume;
        double level;
        const wchar_t* shown;   // the volume button: three significant digits below one unit
    };
    const Case cases[] = {{L"0.000006", 0.02, L"容量\u30000.00000600"},
                          {L"0.000012", 0.03, L"容量\u30000.0000120"},
                          {L"0.000018", 0.04, L"容量\u30000.0000180"},
                          {L"0", 0.01, L"容量\u30000"},
                          {L"0.000024", 0.05, L"容量\u30000.0000240"}};
    for (const Case& c : cases) {
        auto tool = std::make_shared<DraggableTool>(cup);
        view->SetCurrentTool(tool);
        ui->QueueDialogAnswer(IDOK, {{CalcVolumeDialog::IDC_VALUE, c.volume}});
        tool->OnButton(1);
        EXPECT_TRUE(ui->GetMessageTexts().empty()) << c.volume << " is within the range";
        EXPECT_NEAR(tool->GetLevel(), c.level, 1e-4) << c.volume;
        EXPECT_EQ(Text(*tool, 1), c.shown) << c.volume;
        view->SetCurrentTool(previous);
    }
}

// The buttons never show a value that is not a number as one: the height
// and volume buttons given NaN or an infinity say that it cannot be
// computed, in the program's language.
TEST_F(CalcVolumeToolTest, ButtonsShowNoNumberForAValueThatIsNone)
{
    auto tool = Start(false);
    const double inf = std::numeric_limits<double>::infinity();
    for (int kind : {0, 1}) {
        for (double value : {std::numeric_limits<double>::quiet_NaN(), inf, -inf}) {
            tool->GetButton(kind)->SetValue(value);
            EXPECT_EQ(Text(*tool, kind), std::wstring(kind == 0 ? L"高さ" : L"容量") + L"\u3000" +
                                             CalcVolumeText::kNotANumber)
                << kind << " " << value;
        }
    }
}

// The tool over a mesh whose volume is no number (a corner that is not a
// number, an infinite corner, a box 1e120 across whose volume passes the
// largest double): the volume button shows no number, and clicking it says
// why instead of opening a dialog over a range that is no number; the level
// stays where it was. The height still works.
TEST_F(CalcVolumeToolTest, AVolumeThatIsNoNumberIsNeverShownAsOne)
{
    for (const VolumeTest::UnmeasurableMesh& c : VolumeTest::UnmeasurableMeshes(4.0)) {
        const boost::intrusive_ptr<Vy::VyaMesh>& box = c.mesh;
        auto tool = std::make_shared<DraggableTool>(box);
        view->SetCurrentTool(tool);
        const std::wstring volume = Text(*tool, 1);
        EXPECT_EQ(volume, std::wstring(L"容量\u3000") + CalcVolumeText::kNotANumber) << c.name;
        const double level = tool->GetLevel();
        const size_t dialogs = ui->GetDialogs().size(), messages = ui->GetMessageTexts().size();
        tool->GetButton(1)->OnLButtonUp(0, tool->GetButton(1)->GetRect().CenterPoint());
        EXPECT_EQ(ui->GetDialogs().size(), dialogs) << c.name << ": no dialog over a range that is no number";
        const std::vector<std::wstring> shown = ui->GetMessageTexts();
        EXPECT_EQ(std::vector<std::wstring>(shown.begin() + static_cast<std::ptrdiff_t>(messages), shown.end()),
                  Messages{c.text})
            << c.name;
        EXPECT_EQ(tool->GetLevel(), level) << c.name;
        EXPECT_EQ(Text(*tool, 1), volume) << c.name;

        ui->QueueDialogAnswer(IDOK, {{CalcVolumeDialog::IDC_VALUE, L"0"}});
        tool->GetButton(0)->OnLButtonUp(0, tool->GetButton(0)->GetRect().CenterPoint());
        EXPECT_EQ(tool->GetLevel(), 0.0) << c.name << ": the height dialog puts the plane at the bottom";
        EXPECT_EQ(Text(*tool, 0), L"高さ\u30000.00") << c.name;
        EXPECT_EQ(Text(*tool, 1), volume) << c.name;
        view->SetCurrentTool(previous);
    }
}

// In a front view (screen up = +z, 24 pixels per unit) a drag moves the
// level by the cursor's rise, and stops at the mesh's top and bottom.
TEST_F(CalcVolumeToolTest, DraggingMovesTheLevelWithinTheMesh)
{
    view->SetPerspectiveMode(false, false);
    ON_Xform front(1.0);
    front.m_xform[1][1] = 0.0;
    front.m_xform[1][2] = 1.0;
    front.m_xform[2][1] = -1.0;
    front.m_xform[2][2] = 0.0;
    view->SetModelViewMatrix(front);
    view->SetScale(1.0);
    auto tool = Start(false);
    struct Step {
        CPoint to;
        double level;
        const wchar_t* volume;
    };
    const Step steps[] = {
        {{30, 6}, 4.0, L"容量\u300018"},
        {{30, -10000}, 5.0, L"容量\u300024"},
        {{30, 100000}, 1.0, L"容量\u30000"},
        {{30, 100024}, 1.0, L"容量\u30000"},   // still below the bottom
    };
    CPoint last(30, 30);
    for (const Step& step : steps) {
        tool->SetLastPoint(last);
        EXPECT_TRUE(tool->OnDrag(MK_LBUTTON, step.to, nullptr));
        EXPECT_NEAR(tool->GetLevel(), step.level, 1e-9) << step.to.y;
        EXPECT_EQ(Text(*tool, 1), step.volume) << step.to.y;
        last = step.to;
    }
}

// Ending the tool removes the plane and the bar and gives the symbol
// model's work body its own transform back.
TEST_F(CalcVolumeToolTest, EndingTheToolTakesEverythingBack)
{
    const ON_Xform before = *workInstance->GetTransform();
    auto tool = Start(false);
    auto symbol = tool->GetPlaneSymbol();
    auto bar = tool->GetWidgetBar();
    view->SetCurrentTool(previous);
    EXPECT_FALSE(symbol->GetParentBody());
    EXPECT_TRUE(view->GetSymbolModel()->GetWorkBody()->GetShapes().empty());
    const auto& children = view->GetWidgetHolder()->GetChildren();
    EXPECT_EQ(std::find(children.begin(), children.end(), bar), children.end());
    ASSERT_TRUE(workInstance->GetTransform());
    EXPECT_TRUE(*workInstance->GetTransform() == before);
}

// Removing the last symbol of the symbol model's work body takes the body
// away; the tool then makes the work body anew for its plane, instead of
// running without a plane at level 0, showing a height of -1.00 under a box
// standing on z = 1 and ignoring the heights entered.
TEST_F(CalcVolumeToolTest, APlaneIsMadeWhenTheSymbolModelLostItsWorkBody)
{
    const auto symbols = view->GetSymbolModel();
    const auto removed = Vy::CreateModelObject<Vy::PlaneSymbol>(symbols.get());
    symbols->GetWorkBody()->AddShape(removed);
    Vy::EraseShapeAndEmptyParents(removed);
    ASSERT_EQ(symbols->GetWorkBody(), nullptr);

    auto tool = Start(false);
    ASSERT_TRUE(tool->GetPlaneSymbol());
    EXPECT_EQ(tool->GetPlaneSymbol()->GetParentBody(), symbols->GetWorkBody());
    EXPECT_EQ(tool->GetLevel(), 3.0);
    EXPECT_EQ(Text(*tool, 0), L"高さ\u30002.00");
    ui->QueueDialogAnswer(IDOK, {{CalcVolumeDialog::IDC_VALUE, L"1.5"}});
    tool->OnButton(0);
    EXPECT_EQ(tool->GetLevel(), 2.5);
    EXPECT_EQ(Text(*tool, 1), L"容量\u30009");
    view->SetCurrentTool(previous);
    EXPECT_FALSE(tool->GetPlaneSymbol());
}

// The menu item runs the tool until Esc, or until the "終了" button is
// clicked; the view's tool comes back either way.
TEST_F(CalcVolumeToolTest, MenuItemRunsUntilEscOrTheCloseButton)
{
    auto mesh = document.GetVymModel()->Create<Vy::VymMesh>();
    mesh->SetPrimitive(MakeBox(false));
    document.GetVymModel()->GetWorkBody()->AddShape(mesh);
    const ON_Xform before = *workInstance->GetTransform();
    ::PostMessage(view->GetSafeHwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(Run(*view, 33093), Messages{});
    EXPECT_EQ(view->GetCurrentTool(), previous);
    EXPECT_TRUE(*workInstance->GetTransform() == before);

    ::PostMessage(view->GetSafeHwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(100, 110));
    ::PostMessage(view->GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 110));
    ::PostMessage(view->GetSafeHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(100, 110));
    ::PostMessage(view->GetSafeHwnd(), WM_KEYDOWN, VK_ESCAPE, 0);   // ends it should the click not
    EXPECT_EQ(Run(*view, 33093), Messages{});
    MSG left;
    EXPECT_TRUE(::PeekMessage(&left, view->GetSafeHwnd(), WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE))
        << "the click ended the tool before the Esc";
    EXPECT_EQ(view->GetCurrentTool(), previous);
    EXPECT_TRUE(view->GetSymbolModel()->GetWorkBody()->GetShapes().empty());
}
