// The point-set menu in the program: each identifier reaches its command,
// whose item follows the model's content; the main frame's segment palette
// reaches the listener; the views draw with the program's drawer.
#include "app/pointset/DragPointSetCommand.h"
#include "core/model/PlaneSymbol.h"
#include "app/frame/SymbolModelDrawer.h"
#include "app/frame/VoxelDialogEventListner.h"
#include "app/frame/CTarnwickView.h"
#include "core/base/RegistryUtil.h"
#include "core/model/CreateModelObject.h"
#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/drawer/VyvSelectionInfo.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/win32/MessageBox.h"
#include "ui/VoxelDialog.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/core/base/TempFolder.h"

#include "app/pointset/ImportSegmentPlaneCommand.h"
#include "app/pointset/SeparatePointSetBySegmentCommand.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace {

using namespace Vy;

constexpr UINT kDragPointSet = 33120;
constexpr UINT kImportPlanes = 33122;
constexpr UINT kWalkThrough = 33130;

class PointSetMenu : public ProgramFrameTest::ProgramFrame
{
protected:
    bool Enabled(CView& view, UINT id)
    {
        CCmdUI item(id);
        EXPECT_TRUE(item.DoUpdate(&view, FALSE)) << id;
        return item.IsEnabled();
    }
    boost::intrusive_ptr<VymPointSet> AddPointSet(const std::vector<unsigned short>& labels)
    {
        auto set = CreateModelObject<VymPointSet>(document.GetVymModel().get());
        set->SetPoints(std::vector<ON_3fPoint>(labels.size(), ON_3fPoint(0, 0, 0)));
        set->SetSegments(labels);
        document.GetVymModel()->GetWorkBody()->AddShape(set);
        return set;
    }
    // A 4 x 4 plane symbol in `body`.
    void AddPlaneSymbol(const boost::intrusive_ptr<VymBody>& body)
    {
        auto symbol = CreateModelObject<PlaneSymbol>(document.GetVymModel().get());
        VyuLimitPlane plane;
        plane.SetWidth(4);
        plane.SetHeight(4);
        symbol->SetPlane(plane);
        body->AddShape(symbol);
    }
    // The "PlaneSymbol" group of the root assembly holding one plane symbol.
    boost::intrusive_ptr<VymInstance> AddSymbolGroup()
    {
        const auto model = document.GetVymModel();
        auto group = model->Create<VymInstance>();
        group->SetName(L"PlaneSymbol");
        auto body = model->Create<VymBody>();
        group->SetChildBody(body);
        model->GetRootInstance()->GetChildAssembly()->AddChildInstance(group, false);
        AddPlaneSymbol(body);
        return group;
    }
    // Fits the view to the model and queues a click at the point (x, y, 0),
    // then Esc: what a pick tool run next receives.
    void QueueClickThenEscape(CTarnwickView* view, double x, double y)
    {
        EXPECT_TRUE(view->Fit(false, 0.1, boost::none));
        view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        ON_Xform modelView, projection;
        double zNear = 0, zFar = 0;
        EXPECT_TRUE(view->GetProjector(modelView, projection, zNear, zFar));
        const ON_4dPoint c = (projection * modelView) * ON_4dPoint(x, y, 0, 1);
        CRect client;
        view->GetClientRect(&client);
        const int px = static_cast<int>((c.x / c.w + 1.0) * 0.5 * client.Width());
        const int py = static_cast<int>((1.0 - c.y / c.w) * 0.5 * client.Height());
        ::PostMessage(view->GetSafeHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(px, py));
        ::PostMessage(view->GetSafeHwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
    }
    // The walk-through run as the menu runs it: a click on the symbol's
    // centre (0.5, 0.5, 0) gives the start, Esc ends the walk; the messages.
    std::vector<std::wstring> WalkFromTheSymbolsCentre(CTarnwickView* view)
    {
        QueueClickThenEscape(view, 0.5, 0.5);
        view->SetViewAngle(30);
        return Run(*view, kWalkThrough);
    }
};

TEST_F(PointSetMenu, ItemsFollowThePointSetsAndPlaneSymbolsOfTheModel)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    EXPECT_FALSE(Enabled(*view, kImportPlanes));
    EXPECT_FALSE(Enabled(*view, kDragPointSet));
    EXPECT_FALSE(Enabled(*view, kWalkThrough));
    AddPointSet({1});
    EXPECT_TRUE(Enabled(*view, kImportPlanes));
    EXPECT_FALSE(Enabled(*view, kDragPointSet)) << "no plane symbol yet";
    EXPECT_FALSE(Enabled(*view, kWalkThrough));
    document.GetVymModel()->GetWorkBody()->AddShape(CreateModelObject<PlaneSymbol>(document.GetVymModel().get()));
    EXPECT_TRUE(Enabled(*view, kDragPointSet));
    EXPECT_TRUE(Enabled(*view, kWalkThrough));
}

// The plane import asks for several files at once: "新規" replaces the
// planes read before, "追加" keeps them; one file instance per chosen file
// in the order chosen; the first file's folder is remembered.
TEST_F(PointSetMenu, ThePlaneImportReadsEveryChosenFile)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    AddPointSet({1});
    RegistryUtil::Clear(L"ImportSegmentPlaneCommand");
    VyTest::TempFolder folder;
    const auto write = [&](const std::string& name, const std::string& text) {
        VyTest::WriteBytes(folder.File(name), text);
        const std::string path = folder.File(name);
        return std::wstring(path.begin(), path.end());
    };
    const std::wstring a = write("a.xml", "<planes><00003 a=\"0\" b=\"0\" c=\"1\" d=\"-5\"/></planes>");
    const std::wstring b = write("b.xml", "<planes><00004 a=\"1\" b=\"0\" c=\"0\" d=\"0\"/>"
                                          "<00005 a=\"0\" b=\"1\" c=\"0\" d=\"0\"/></planes>");
    const auto files = [&] {
        std::vector<std::wstring> names;
        const auto model = document.GetVymModel();
        for (const auto& instance : model->GetRootInstance()->GetChildAssembly()->GetChildInstances())
            if (instance->GetName() == L"PlaneSymbol")
                for (const auto& file : instance->GetChildAssembly()->GetChildInstances()) {
                    names.push_back(file->GetName());
                    for (const auto& plane : file->GetChildAssembly()->GetChildInstances())
                        names.push_back(L" " + plane->GetName());
                }
        return names;
    };

    ui->QueueFileAnswers({b, a});
    ui->QueueDialogAnswer(IDOK);   // "新規", no segment information
    EXPECT_TRUE(Run(*view, kImportPlanes).empty());
    EXPECT_EQ(files(), (std::vector<std::wstring>{L"b.xml", L" 00004", L" 00005", L"a.xml", L" 00003"}));
    const auto request = ui->GetFileDialogs().back().request;
    EXPECT_EQ(request.title, L"平面インポート");
    EXPECT_TRUE(request.multipleSelection);
    std::wstring remembered;
    ASSERT_TRUE(RegistryUtil::Load(L"ImportSegmentPlaneCommand", L"OldFolder", remembered));
    EXPECT_EQ(remembered, folder.Path().wstring() + L"/");

    ui->QueueFileAnswers({a});
    ui->QueueDialogAnswer(IDOK, {{1207, L"追加"}});
    EXPECT_TRUE(Run(*view, kImportPlanes).empty());
    EXPECT_EQ(files().size(), 7u);
    ui->QueueFileAnswers({a});
    ui->QueueDialogAnswer(IDOK, {{1207, L"新規"}});
    EXPECT_TRUE(Run(*view, kImportPlanes).empty());
    EXPECT_EQ(files(), (std::vector<std::wstring>{L"a.xml", L" 00003"}));

    ui->QueueFileAnswer(IDCANCEL);
    EXPECT_TRUE(Run(*view, kImportPlanes).empty());
    EXPECT_EQ(files().size(), 2u);

    // A file that is no plane file among the chosen ones: the others are
    // read, and one message names it with its reason.
    const std::wstring bad = write("bad.xml", "<planes><p1 a=\"0\" b=\"0\" c=\"1\" d=\"0\"/></planes>");
    ui->QueueFileAnswers({bad, a});
    ui->QueueDialogAnswer(IDOK);
    EXPECT_EQ(Run(*view, kImportPlanes),
              std::vector<std::wstring>{L"bad.xml" + std::wstring(ImportSegmentPlaneCommand::kPartlyReadText) +
                                        L" (plane element name is no number)"});
    EXPECT_EQ(files().back(), L" 00003");
}

TEST_F(PointSetMenu, SeparatedShapesAreNamedAfterTheirSingleSegment)
{
    auto model = document.GetVymModel();
    const struct {
        std::vector<unsigned short> labels;
        std::wstring expected;
    } cases[] = {{{7}, L"00007"}, {{65535}, L"65535"}, {{}, L"cloud"}, {{1, 2}, L"cloud"}};
    for (const auto& c : cases) {
        auto set = CreateModelObject<VymPointSet>(model.get());
        set->SetName(L"cloud");
        set->SetSegments(c.labels);
        EXPECT_EQ(DragPointSetCommand::SegmentInstanceName(set), c.expected);
    }
}

// Splitting a set by its segments keeps what the user gave the set: a
// hidden set's parts stay hidden, and each part keeps the set's name and
// colour, instead of coming back visible and unnamed in the default colour.
TEST_F(PointSetMenu, SplitPartsKeepTheSetsNameColourAndVisibility)
{
    CTarnwickView* view = Open<CTarnwickView>(true);
    auto set = AddPointSet({4, 1, 4, 9});
    set->SetName(L"scan");
    set->SetColor(ON_Color(10, 20, 30, 40));
    set->SetVisible(false);
    SeparatePointSetBySegmentCommand(view).DoCommand();
    const auto& shapes = document.GetVymModel()->GetWorkBody()->GetShapes();
    ASSERT_EQ(shapes.size(), 3u);
    for (const auto& shape : shapes) {
        const auto* part = dynamic_cast<const VymPointSet*>(shape.get());
        ASSERT_TRUE(part);
        EXPECT_EQ(part->GetSegments().size(), 1u);
        EXPECT_EQ(part->GetName(), L"scan");
        EXPECT_EQ(part->GetColor(), ON_Color(10, 20, 30, 40));
        EXPECT_FALSE(part->IsVisible());
    }
}

TEST_F(PointSetMenu, PaletteDeletionsReachEveryViewsModelAndMarkTheDocument)
{
    CTarnwickView* view = Open<CTarnwickView>(true);
    auto set = AddPointSet({3, 3, 5, 3});
    document.SetModifiedFlag(FALSE);
    VoxelDialogEventListner listener;
    listener.OnDeleteSegments({5});
    EXPECT_EQ(set->GetSegments(), (std::vector<unsigned short>{3, 3, 3}));
    EXPECT_TRUE(document.IsModified());
    document.SetModifiedFlag(FALSE);
    listener.OnDeleteSegments({77});
    EXPECT_FALSE(document.IsModified()) << "nothing of the segment: no edit";
    listener.OnMergeSegments({3});
    EXPECT_FALSE(document.IsModified());
    // The program's views draw both their models with the program's drawer.
    EXPECT_TRUE(dynamic_cast<SymbolModelDrawer*>(view->GetModelDrawer()));
    EXPECT_TRUE(dynamic_cast<SymbolModelDrawer*>(view->GetSymbolModelDrawer()));
}

TEST_F(PointSetMenu, HighlightedSymbolsAndWholeSingleSegmentSetsShowTheirSegmentsName)
{
    CTarnwickView* view = Open<CTarnwickView>(true);
    VyUI::VoxelDialog::PresetData preset;
    frame.GetVoxelPalette().GetParameter(preset);
    VyUI::VoxelSegmentData segment;
    segment.id = 12;
    segment.name = L"scan.ply：00003";
    preset.segments.push_back(segment);
    frame.GetVoxelPalette().SetParameter(preset);
    ASSERT_TRUE(frame.GetVoxelPalette().GetSegmentData(12));

    auto symbol = CreateModelObject<PlaneSymbol>(document.GetVymModel().get());
    symbol->SetSegmentId(uint16_t(12));
    auto unknown = CreateModelObject<PlaneSymbol>(document.GetVymModel().get());
    unknown->SetSegmentId(uint16_t(13));
    auto single = AddPointSet({12, 12});
    single->SetSegments({12});
    auto mixed = AddPointSet({12, 5});
    const VyvModelDrawer& drawer = *view->GetModelDrawer();
    const std::wstring name = L"scan.ply：00003";
    EXPECT_EQ(drawer.CreateHighligtedElementText(VyvSelectionInfo({}, symbol), false), name);
    EXPECT_EQ(drawer.CreateHighligtedElementText(VyvSelectionInfo({}, single), false), name);
    EXPECT_NE(drawer.CreateHighligtedElementText(VyvSelectionInfo({}, single), true), name) << "detail: the base's";
    EXPECT_NE(drawer.CreateHighligtedElementText(VyvSelectionInfo({}, unknown), false), name);
    EXPECT_NE(drawer.CreateHighligtedElementText(VyvSelectionInfo({}, mixed), false), name);
}

// The walk-through run as the menu runs it: a click on a plane symbol of the
// "PlaneSymbol" group gives the start, Esc ends the walk; the group is shown
// again, the view's tool is back and the projection is parallel again.
TEST_F(PointSetMenu, TheWalkThroughHidesTheSymbolGroupOnlyWhileItRuns)
{
    CTarnwickView* view = Open<CTarnwickView>(true);
    AddPointSet({1, 1});
    auto group = AddSymbolGroup();

    const auto previous = view->GetCurrentTool();
    const std::vector<std::wstring> messages = WalkFromTheSymbolsCentre(view);
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : std::string(messages.front().begin(), messages.front().end()));
    EXPECT_EQ(view->GetViewAngle(), 60.0) << "the walk ran (its angle stays)";
    EXPECT_TRUE(group->IsVisible());
    EXPECT_EQ(view->GetCurrentTool(), previous);
    EXPECT_FALSE(view->IsPerspectiveMode());
}

// The point-set drag run from its menu item: per-point labelled sets are
// split first, then every shape of the work body gets a body and an instance
// of its own (point sets named after their segment), a click picks the
// constraint plane and Esc ends the drag; the tool is back.
TEST_F(PointSetMenu, ThePointSetDragSplitsSegmentsPicksThePlaneAndGivesTheToolBack)
{
    CTarnwickView* view = Open<CTarnwickView>(true);
    auto model = document.GetVymModel();
    auto set = AddPointSet({3, 3, 7});
    auto symbol = CreateModelObject<PlaneSymbol>(model.get());
    VyuLimitPlane plane;
    plane.SetWidth(4);
    plane.SetHeight(4);
    symbol->SetPlane(plane);
    model->GetWorkBody()->AddShape(symbol);
    QueueClickThenEscape(view, 1.5, 1.5);
    const auto previous = view->GetCurrentTool();
    const VymInstance* workInstance = model->GetWorkBody()->GetParentInstances().front();
    EXPECT_TRUE(Run(*view, kDragPointSet).empty());
    EXPECT_FALSE(set->GetParentBody()) << "split into one set per segment";
    ASSERT_TRUE(workInstance->GetChildAssembly()) << "the work body's shapes were separated";
    std::vector<std::wstring> names;
    for (const auto& part : workInstance->GetChildAssembly()->GetChildInstances()) {
        ASSERT_TRUE(part->GetChildBody());
        ASSERT_EQ(part->GetChildBody()->GetShapes().size(), 1u);
        if (part->GetChildBody()->GetShapes().front()->IsKindOf(RUNTIME_CLASS(VymPointSet)))
            names.push_back(part->GetName());
    }
    EXPECT_EQ(names, (std::vector<std::wstring>{L"00003", L"00007"}));
    EXPECT_EQ(view->GetCurrentTool(), previous);
    EXPECT_TRUE(document.IsModified());
}

// Esc before the constraint plane is picked ends the drag with the model as
// it was: no set split, no body separated, the document not modified.
TEST_F(PointSetMenu, ThePointSetDragCancelledBeforeItsFirstPickChangesNothing)
{
    CTarnwickView* view = Open<CTarnwickView>(true);
    auto model = document.GetVymModel();
    auto set = AddPointSet({3, 3, 7});
    auto symbol = CreateModelObject<PlaneSymbol>(model.get());
    model->GetWorkBody()->AddShape(symbol);
    document.SetModifiedFlag(FALSE);
    const size_t shapes = model->GetWorkBody()->GetShapes().size();
    ::PostMessage(view->GetSafeHwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(Run(*view, kDragPointSet).empty());
    EXPECT_EQ(set->GetParentBody(), model->GetWorkBody()) << "not split";
    EXPECT_EQ(model->GetWorkBody()->GetShapes().size(), shapes) << "not separated";
    EXPECT_FALSE(model->GetWorkBody()->GetParentInstances().front()->GetChildAssembly());
    EXPECT_FALSE(document.IsModified());
}

} // namespace

namespace {

// The pixel of a model point in the view (the view fitted and drawn).
CPoint PixelOf(CTarnwickView& view, const ON_3dPoint& p)
{
    ON_Xform modelView, projection;
    double zNear = 0, zFar = 0;
    EXPECT_TRUE(view.GetProjector(modelView, projection, zNear, zFar));
    const ON_4dPoint c = (projection * modelView) * ON_4dPoint(p.x, p.y, p.z, 1);
    CRect client;
    view.GetClientRect(&client);
    return CPoint(static_cast<int>((c.x / c.w + 1.0) * 0.5 * client.Width()),
                  static_cast<int>((1.0 - c.y / c.w) * 0.5 * client.Height()));
}

} // namespace

// The segment editing run through its keys: a click on the set of segment 3
// and Enter open the palette's editing of segment 3; M switches to the new
// segment mode, where a click on the set of segment 7 and Enter move the
// picked points into a new set of the new segment 1; Esc ends it and gives
// the view's tool back. No point is lost and the document is marked
// modified.
TEST_F(PointSetMenu, TheSegmentEditingRunsThroughItsKeys)
{
    CTarnwickView* view = Open<CTarnwickView>(true);
    std::vector<ON_3fPoint> points;
    std::vector<unsigned short> labels;
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 20; ++j)
            for (const auto& [x0, label] : {std::pair{0.0f, 3}, std::pair{2.0f, 7}}) {
                points.emplace_back(x0 + i / 20.0f, j / 20.0f, 0.0f);
                labels.push_back(static_cast<unsigned short>(label));
            }
    auto set = CreateModelObject<VymPointSet>(document.GetVymModel().get());
    set->SetPoints(points);
    set->SetSegments(labels);
    document.GetVymModel()->GetWorkBody()->AddShape(set);
    document.SetModifiedFlag(FALSE);
    ASSERT_TRUE(view->Fit(false, 0.1, boost::none));
    view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);

    const CPoint three = PixelOf(*view, ON_3dPoint(0.5, 0.5, 0));
    const CPoint seven = PixelOf(*view, ON_3dPoint(2.5, 0.5, 0));
    const auto post = [&](UINT message, WPARAM w, LPARAM l) { ::PostMessage(view->GetSafeHwnd(), message, w, l); };
    post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(three.x, three.y));
    post(WM_LBUTTONUP, 0, MAKELPARAM(three.x, three.y));
    post(WM_KEYDOWN, VK_RETURN, 0);
    post(WM_KEYDOWN, 'M', 0);
    post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(seven.x, seven.y));
    post(WM_LBUTTONUP, 0, MAKELPARAM(seven.x, seven.y));
    post(WM_KEYDOWN, VK_RETURN, 0);
    post(WM_KEYDOWN, VK_ESCAPE, 0);
    // The palette's editing of segment 3 as it is; the new segment's id
    // chosen from the list, where the remembered 3 stands first.
    ui->QueueDialogAnswer(IDOK);
    ui->QueueDialogAnswer(IDOK, {{2041, L"00001(new)"}});
    const auto previous = view->GetCurrentTool();
    const size_t dialogs = ui->GetDialogs().size();
    EXPECT_TRUE(Run(*view, 33123).empty());

    EXPECT_EQ(view->GetCurrentTool(), previous);
    EXPECT_EQ(ui->GetDialogs().size(), dialogs + 2) << "the editing of segment 3, then the new segment";
    std::map<unsigned short, size_t> pointsBySegment;
    std::vector<const VymPointSet*> sets;
    std::vector<const VymInstance*> instances{document.GetVymModel()->GetRootInstance().get()};
    while (!instances.empty()) {
        const VymInstance* instance = instances.back();
        instances.pop_back();
        if (const auto body = instance->GetChildBody())
            for (const auto& shape : body->GetShapes())
                if (const auto* points = RuntimeClassDownCast<VymPointSet>(shape.get())) {
                    ASSERT_EQ(points->GetSegments().size(), 1u) << "one set per segment";
                    pointsBySegment[points->GetSegments().front()] += points->GetPoints().size();
                }
        if (const auto assembly = instance->GetChildAssembly())
            for (const auto& child : assembly->GetChildInstances())
                instances.push_back(child.get());
    }
    ASSERT_EQ(pointsBySegment.size(), 3u) << "segments 3, 7 and the new one";
    EXPECT_EQ(pointsBySegment[3], 21u * 21u);
    EXPECT_GT(pointsBySegment[1], 0u) << "the picked points are in the new segment";
    EXPECT_EQ(pointsBySegment[7] + pointsBySegment[1], 21u * 21u) << "taken from segment 7";
    size_t total = 0;
    for (const auto& [segment, count] : pointsBySegment)
        total += count;
    EXPECT_EQ(total, 2u * 21u * 21u);
    EXPECT_TRUE(document.IsModified());
}

// A "PlaneSymbol" group the user had hidden stays hidden after a walk that
// started on a plane symbol outside it.
TEST_F(PointSetMenu, TheWalkThroughLeavesAHiddenSymbolGroupHidden)
{
    CTarnwickView* view = Open<CTarnwickView>(true);
    auto model = document.GetVymModel();
    AddPointSet({1, 1});
    auto group = AddSymbolGroup();
    group->SetVisible(false);
    AddPlaneSymbol(model->GetWorkBody());
    EXPECT_TRUE(WalkFromTheSymbolsCentre(view).empty());
    EXPECT_EQ(view->GetViewAngle(), 60.0) << "the walk ran (its angle stays)";
    EXPECT_FALSE(group->IsVisible());
}
