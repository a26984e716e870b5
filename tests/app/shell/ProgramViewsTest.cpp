// The program's views: every menu identifier of the 3-D view reaching its
// command (or saying which command class is missing), the views' own
// commands, the B-rep view's model, the clip state around drawing, zoom and
// the pick buttons; the views found by class; documents opened with their
// frame and view through the document template.
#include "app/heal/PolygonToVoxelDialog.h"
#include "app/heal/PolygonToVoxelUtil.h"
#include "ui/VoxelDialog.h"
#include "app/frame/DrawSelectedElementTool.h"
#include "app/frame/CChildFrame.h"
#include "app/frame/CMainFrame.h"
#include "app/frame/CTarnwickApp.h"
#include "app/frame/CTarnwickDoc.h"
#include "app/frame/CTarnwickView.h"
#include "app/frame/DocumentCommands.h"
#include "app/frame/Tarnwick_BREPView.h"
#include "app/frame/ViewCommandTable.h"

#include "core/drawer/VycPickFilter.h"
#include "core/exchange/VyxRhinoExporter.h"
#include "core/framework/VycPickTool.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymFace.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "core/drawer/VyvModelDrawer.h"
#include "mesh/VyaMesh.h"
#include "core/drawer/VyvModelDrawerStatus.h"
#include "core/volumedisplay/VolumeDrawing.h"
#include "core/volumedisplay/VyvVoxelRenderer.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/opennurbs/ON_Xform.h"
#include "platform/mfc/CMultiDocTemplate.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "platform/win32/WinUser.h"
#include "tests/app/heal/HealTestMeshes.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/core/base/TempFolder.h"
#include "tests/core/model/ModelFixtures.h"
#include "tests/core/tessellation/TessellationBodies.h"
#include "tests/core/voxel/VoxelTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

// A mesh view that records how many clip planes are on while its model is
// drawn.
class RecordingView : public CTarnwickView
{
public:
    mutable std::vector<int> clipCounts;

protected:
    void OnDrawModel(Vy::VyvRenderingContext* context, Vy::VyvPickOperation* pick) const override
    {
        clipCounts.push_back(context->GetClipPlaneCount());
        CTarnwickView::OnDrawModel(context, pick);
    }
};

using ProgramViews = ProgramFrameTest::ProgramFrame;

// The path of a document file "model.qmv" in the folder whose main model
// holds one empty mesh.
std::wstring SaveDocumentWithOneMesh(const VyTest::TempFolder& folder)
{
    CTarnwickDoc source;
    source.GetVymModel()->GetWorkBody()->AddShape(source.GetVymModel()->Create<Vy::VymMesh>());
    const std::wstring path = (folder.Path() / "model.qmv").wstring();
    EXPECT_TRUE(source.OnSaveDocument(path.c_str()));
    return path;
}

} // namespace

// Every identifier of the view's map reaches its handler and builds its
// command; identifiers without an update handler are left to the default. The map holds the 68 command and 50 update handlers
// of the view, each identifier once.
TEST_F(ProgramViews, EveryMenuIdentifierReachesItsCommand)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    std::set<UINT> ids;
    int commands = 5;   // fit, facet edges, normals, the two pick buttons
    int updates = 4;    // all of them but fit
    for (const ViewCommandEntry& entry : GetViewCommandTable()) {
        EXPECT_TRUE(ids.insert(entry.nID).second) << entry.nID << " twice";
        ++commands;
        updates += entry.hasUpdate ? 1 : 0;
        AFX_CMDHANDLERINFO query;
        EXPECT_TRUE(frame.OnCmdMsg(entry.nID, CN_COMMAND, nullptr, &query)) << entry.nID;
        CCmdUI item(entry.nID);
        EXPECT_EQ(frame.OnCmdMsg(entry.nID, CN_UPDATE_COMMAND_UI, &item, &query), entry.hasUpdate ? TRUE : FALSE)
            << entry.nID;
        // What each command does is tested with its own room.
        ASSERT_TRUE(entry.make) << entry.nID << " " << entry.className << " builds no command";
        EXPECT_TRUE(MakeViewCommand(entry, view)) << entry.nID << " " << entry.className;
    }
    EXPECT_EQ(commands, 68);
    EXPECT_EQ(updates, 50);
    for (UINT id : {33067u, 33068u, 33070u, 33072u, 33093u})
        EXPECT_EQ(Run(frame, id), std::vector<std::wstring>{L"ポリゴンが存在しません"});
    EXPECT_FALSE(frame.IsCommandRunning());
}

// 32896 checks mesh topology in the mesh views and B-rep topology in the
// B-rep view; 32986 is only the mesh views', 33009 only the B-rep view's; the
// 3-D view's identifiers work the same in all of them.
TEST_F(ProgramViews, EachViewAnswersItsOwnIdentifiersOverTheSharedMap)
{
    CTarnwickView* meshView = Open<CTarnwickView>(false);
    EXPECT_TRUE(Run(*meshView, 32896).empty()) << "the mesh check of an empty model says nothing";
    EXPECT_TRUE(Run(*meshView, 32986).empty());
    AFX_CMDHANDLERINFO query;
    EXPECT_FALSE(meshView->OnCmdMsg(33009, CN_COMMAND, nullptr, &query));

    Tarnwick_BREPView* brepView = Open<Tarnwick_BREPView>(false);
    const std::vector<std::wstring> check = Run(*brepView, 32896);
    ASSERT_EQ(check.size(), 1u) << "the B-rep check reports on an empty model";
    EXPECT_EQ(check.front().find(L"not built"), std::wstring::npos);
    const size_t dialogs = ui->GetDialogs().size();
    EXPECT_TRUE(Run(*brepView, 33009).empty());
    ASSERT_EQ(ui->GetDialogs().size(), dialogs + 1);
    EXPECT_EQ(ui->GetDialogs().back().request.fields.front().value, L"[フェース数] (0個)\r\n");
    EXPECT_FALSE(brepView->OnCmdMsg(32986, CN_COMMAND, nullptr, &query));

    for (CView* view : std::initializer_list<CView*>{meshView, brepView})
        EXPECT_EQ(Run(*view, 33079), std::vector<std::wstring>{L"フリーエッジ数 0"});
}

// The B-rep view shows its CTarnwickDoc's second model on its own
// background; under another document it shows no model.
TEST_F(ProgramViews, TheBrepViewShowsTheSecondModelOfItsDocument)
{
    Tarnwick_BREPView* brepView = Open<Tarnwick_BREPView>(false);
    CTarnwickView* meshView = Open<CTarnwickView>(false);
    EXPECT_EQ(brepView->GetModel(), document.GetSecondModel());
    EXPECT_EQ(meshView->GetModel(), document.GetVymModel());
    EXPECT_NE(brepView->GetBGColor(), meshView->GetBGColor());
    EXPECT_FLOAT_EQ(brepView->GetBGColor()[0][2], 0.9f);

    Vy::VywDocument other;
    other.AddView(brepView);
    EXPECT_FALSE(brepView->GetModel());
    document.AddView(brepView);
}

// Clip planes are on exactly while the model is drawn; setting planes and
// setting a voxel box exclude each other; a box on a volume goes to the
// volume's renderer in its own data size.
TEST_F(ProgramViews, ClipPlanesHoldWhileTheModelIsDrawn)
{
    RecordingView* view = Open<RecordingView>(true);
    auto mesh = document.GetVymModel()->Create<Vy::VymMesh>();
    auto triangle = boost::intrusive_ptr<Vy::VyaMesh>(new Vy::VyaMesh());
    triangle->SetVertexArray(std::make_shared<Vy::VyaMesh::VertexArray>(
        Vy::VyaMesh::VertexArray{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 1, 0)}));
    triangle->SetVertexIndexArray(
        std::make_shared<Vy::VyaMesh::TriangleIndexArray>(Vy::VyaMesh::TriangleIndexArray{{0, 1, 2}}));
    mesh->SetPrimitive(triangle);
    document.GetVymModel()->GetWorkBody()->AddShape(mesh);
    const std::vector<ON_Plane> planes{ON_Plane(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0)),
                                       ON_Plane(ON_3dPoint(1, 0, 0), ON_3dVector(-1, 0, 0))};
    view->SetClipPlanes(planes);
    ASSERT_EQ(view->GetClipPlanes().size(), 2u);
    view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    ASSERT_FALSE(view->clipCounts.empty());
    EXPECT_EQ(view->clipCounts.back(), 2);
    EXPECT_EQ(view->GetWindowRenderingContext()->GetClipPlaneCount(), 0) << "removed after the draw";

    const int open[3] = {-1, -1, -1};
    view->SetVoxelClipBox(open, open);
    EXPECT_TRUE(view->GetClipPlanes().empty());
    view->SetClipPlanes(planes);
    view->SetClipPlanes({});
    EXPECT_TRUE(view->GetClipPlanes().empty());

    int lo[3] = {0, 0, 0};
    int hi[3] = {7, 7, 7};
    view->SetVoxelClipBox(lo, hi);   // no volume: only the planes go

    // A volume of 10 voxels a side whose renderer holds a copy reduced to 5:
    // the box is passed in the renderer's size and read back in voxels, with
    // truncation both ways; -1 stays open.
    auto volume = Vy::Test::MakeRaster(document.GetVymModel(), Vy::Test::MakeArray<unsigned char>(
                                                                  {10, 10, 10}, [](size_t, size_t, size_t) { return 1.0; }));
    volume->SetOrigin(ON_3dPoint(0, 0, 0));
    volume->SetVectors(ON_3dVector(1, 0, 0), ON_3dVector(0, 1, 0), ON_3dVector(0, 0, 1));
    document.GetVymModel()->GetWorkBody()->AddShape(volume);
    view->SetVoxelClipBox(lo, hi);   // no renderer before the volume is drawn: nothing to clip
    view->GetVoxelClipBox(lo, hi);
    EXPECT_EQ(lo[0], -1);
    EXPECT_EQ(hi[2], -1);
    Vy::SetVolumeTextureLimits(Vy::VolumeTextureLimits{5, 0.0});
    view->Fit(false, 0.03, boost::none);
    view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Vy::SetVolumeTextureLimits(std::nullopt);
    const auto renderer = view->GetModelDrawer()->GetVoxelRenderer(volume);
    ASSERT_TRUE(renderer) << "the volume is drawn as a volume";
    ASSERT_EQ(renderer->GetVolumeDataSize()[0], 5u);

    view->SetClipPlanes(planes);
    const int from[3] = {7, -1, 0};
    const int to[3] = {9, 3, -1};
    view->SetVoxelClipBox(from, to);
    EXPECT_TRUE(view->GetClipPlanes().empty());
    int first[3];
    int last[3];
    renderer->GetBoxClippingData(first, last);
    EXPECT_EQ((std::vector<int>{first[0], first[1], first[2], last[0], last[1], last[2]}),
              (std::vector<int>{3, -1, 0, 4, 1, -1}));
    view->GetVoxelClipBox(lo, hi);
    EXPECT_EQ((std::vector<int>{lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]}), (std::vector<int>{6, -1, 0, 8, 2, -1}));
    view->SetClipPlanes(planes);   // opens the box again
    renderer->GetBoxClippingData(first, last);
    EXPECT_EQ((std::vector<int>{first[0], first[1], first[2], last[0], last[1], last[2]}),
              (std::vector<int>{-1, -1, -1, -1, -1, -1}));
    EXPECT_EQ(view->GetClipPlanes().size(), 2u);
}

TEST(VoxelClipBounds, ScaleWithTruncationAndNeverDivideByZero)
{
    const struct {
        int bound;
        size_t from, to;
        int expected;
    } cases[] = {
        {7, 10, 5, 3},   {3, 5, 10, 6},    {-1, 10, 5, -1},   {0, 10, 5, 0},
        {5, 0, 7, -1},   {5, 7, 0, -1},    {2000000000, 1, 2, 2147483647},
        {2000000000, 3, 3, 2000000000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScaleVoxelClipBound(c.bound, c.from, c.to), c.expected) << c.bound << " " << c.from << " " << c.to;
}

// The facet and mesh pick buttons install a pick tool of their mode, check
// their button, and the same button again removes it; the other button
// replaces it. The view's display switches toggle and show their state.
TEST_F(ProgramViews, PickButtonsToggleTheirToolAndDisplaySwitchesTheirState)
{
    CTarnwickView* view = Open<CTarnwickView>(true);
    const auto check = [&](UINT id) {
        CCmdUI item(id);
        EXPECT_TRUE(item.DoUpdate(view, TRUE));
        return item.GetCheck();
    };
    Run(*view, 33151);
    auto tool = std::dynamic_pointer_cast<Vy::VycPickTool>(view->GetCurrentTool());
    ASSERT_TRUE(tool);
    EXPECT_TRUE(tool->GetPickFilter()->m_bFacetFace);
    EXPECT_TRUE(tool->GetPickFilter()->m_bPoint);
    EXPECT_FALSE(tool->GetPickFilter()->m_bVolume);
    EXPECT_TRUE(tool->GetPickFilter()->m_bMesh);
    EXPECT_EQ(check(33151), 1);
    EXPECT_EQ(check(33152), 0);

    Run(*view, 33152);
    tool = std::dynamic_pointer_cast<Vy::VycPickTool>(view->GetCurrentTool());
    ASSERT_TRUE(tool);
    EXPECT_FALSE(tool->GetPickFilter()->m_bFacetFace);
    EXPECT_EQ(check(33151), 0);
    EXPECT_EQ(check(33152), 1);
    Run(*view, 33152);
    EXPECT_FALSE(view->GetCurrentTool());
    EXPECT_EQ(check(33152), 0);

    Vy::VyvModelDrawer* drawer = view->GetModelDrawer();
    ASSERT_NE(drawer, nullptr);
    for (const auto& [id, state] : {std::pair<UINT, bool (Vy::VyvModelDrawer::*)() const>{
                                        32870, &Vy::VyvModelDrawer::IsShowFacetEdges},
                                    {32972, &Vy::VyvModelDrawer::IsShowNormalVectors}}) {
        const bool before = (drawer->*state)();
        Run(*view, id);
        EXPECT_NE((drawer->*state)(), before) << id;
        EXPECT_EQ(check(id), before ? 0 : 1) << id;
    }
}

// The wheel zooms by 2^(delta/600); with Alt held it changes only the point
// size (and the normal length with it), never the camera. A drag zooms by
// 10^(-dy/height).
TEST_F(ProgramViews, TheWheelWithAltChangesThePointSizeInsteadOfTheCamera)
{
    CTarnwickView* view = Open<CTarnwickView>(true);
    Vy::VyvModelDrawer* drawer = view->GetModelDrawer();
    ASSERT_NE(drawer, nullptr);
    const double scale = view->GetScale();
    const double size = drawer->GetPointSetSize();
    BYTE keys[256] = {};
    keys[VK_MENU] = 0x80;
    SetKeyboardState(keys);
    view->OnMouseWheel(0, 120, CPoint(10, 10));
    keys[VK_MENU] = 0;
    SetKeyboardState(keys);
    EXPECT_DOUBLE_EQ(view->GetScale(), scale);
    EXPECT_NEAR(drawer->GetPointSetSize(), size * std::pow(2.0, 0.2), 1e-5);
    EXPECT_NEAR(drawer->GetPointSetNormalSize(), drawer->GetPointSetSize() * 5.0, 1e-9);

    view->OnMouseWheel(0, 120, CPoint(10, 10));
    EXPECT_NEAR(view->GetScale(), scale * std::pow(2.0, 0.2), 1e-5 * scale);
}

// Views are found by class, most recently activated frame first; without
// one nothing is appended.
TEST_F(ProgramViews, ViewsAreFoundByClassMostRecentlyActivatedFirst)
{
    std::vector<CTarnwickView*> none{nullptr};
    EXPECT_FALSE(CollectViews(none));
    EXPECT_EQ(none.size(), 1u);

    CTarnwickView* first = Open<CTarnwickView>(false);
    Tarnwick_BREPView* brep = Open<Tarnwick_BREPView>(false);
    CTarnwickView* second = Open<CTarnwickView>(false);
    std::vector<CTarnwickView*> views;
    ASSERT_TRUE(CollectViews(views));
    EXPECT_EQ(views, (std::vector<CTarnwickView*>{second, first}));
    EXPECT_EQ(GetFirstView<Tarnwick_BREPView>(), brep);
    frame.MDIActivate(first->GetParent());
    EXPECT_EQ(GetFirstView<CTarnwickView>(), first);
    std::vector<Tarnwick_3DViewBase*> all;
    ASSERT_TRUE(CollectViews(all));
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(GetActiveDocument(), &document);
}

// A frame whose view window is gone (its object still alive) offers no view.
TEST_F(ProgramViews, AViewWhoseWindowIsGoneIsNotFound)
{
    CTarnwickView* first = Open<CTarnwickView>(false);
    CTarnwickView* second = Open<CTarnwickView>(false);
    second->DestroyWindow();
    std::vector<CTarnwickView*> views;
    ASSERT_TRUE(CollectViews(views));
    EXPECT_EQ(views, std::vector<CTarnwickView*>{first});
    first->DestroyWindow();
    EXPECT_EQ(GetFirstView<CTarnwickView>(), nullptr);
}

// Opening by name without an active document makes a document with its
// child frame and view through the template; with one active, only document
// files load into it. File New makes one the same way. The load locks the
// new view before its first update (after another view was updated).
TEST_F(ProgramViews, OpeningWithoutAnActiveDocumentMakesOneWithItsView)
{
    UpdateOneViewAndCloseIt();
    VyTest::TempFolder folder;
    const std::wstring path = SaveDocumentWithOneMesh(folder);

    auto* docTemplate = new CMultiDocTemplate(128, RUNTIME_CLASS(CTarnwickDoc), RUNTIME_CLASS(CChildFrame),
                                              RUNTIME_CLASS(CTarnwickView));
    app.AddDocTemplate(docTemplate);
    EXPECT_EQ(GetActiveDocument(), nullptr);
    CDocument* opened = app.OpenDocumentFile(path.c_str());
    ASSERT_NE(opened, nullptr);
    CTarnwickDoc* active = GetActiveDocument();
    ASSERT_EQ(active, opened);
    EXPECT_EQ(active->GetVymModel()->GetWorkBody()->GetShapes().size(), 1u);
    EXPECT_FALSE(active->IsModified());
    EXPECT_NE(GetFirstView<CTarnwickView>(), nullptr);

    EXPECT_EQ(app.OpenDocumentFile((folder.Path() / "other.stl").wstring().c_str()), active);
    EXPECT_EQ(docTemplate->GetDocuments().size(), 1u);

    docTemplate->CloseDocument(active);
    EXPECT_EQ(GetActiveDocument(), nullptr);
    FileNewCommand fileNew(&app);
    fileNew.DoCommand();
    ASSERT_NE(GetActiveDocument(), nullptr);
    EXPECT_TRUE(GetActiveDocument()->GetVymModel()->GetWorkBody()->GetShapes().empty());
}

// A file opened into the active document leaves it unmodified: bringing the
// tessellations in step with the settings after the load is no edit, and a
// user who closes right away is not asked to save. A modified document whose
// changes the user gives up ends the same way.
TEST_F(ProgramViews, ADocumentJustOpenedIntoTheActiveOneIsNotModified)
{
    UpdateOneViewAndCloseIt();
    VyTest::TempFolder folder;
    const std::wstring path = SaveDocumentWithOneMesh(folder);

    Open<CTarnwickView>(true);
    Open<Tarnwick_BREPView>(true);
    ASSERT_EQ(GetActiveDocument(), &document);
    for (const bool modifiedBefore : {false, true}) {
        SCOPED_TRACE(modifiedBefore ? "modified before" : "unmodified before");
        document.SetModifiedFlag(modifiedBefore);
        if (modifiedBefore)
            ui->QueueMessageBoxAnswer(IDNO);   // do not save the changes
        ASSERT_EQ(app.OpenDocumentFile(path.c_str()), &document);
        EXPECT_EQ(document.GetVymModel()->GetWorkBody()->GetShapes().size(), 1u);
        EXPECT_EQ(std::wstring(document.GetPathName().GetString()), path);
        EXPECT_FALSE(document.IsModified());
    }
}

// Dropping two files opens nothing; one document file opens, a 3dm file is
// imported into view 2 only in developer mode, anything else is ignored.
TEST_F(ProgramViews, DroppedFilesOpenByTheirExtension)
{
    UpdateOneViewAndCloseIt();
    frame.OnDropFiles({L"/a.qmv", L"/b.qmv"});
    EXPECT_EQ(ui->GetMessageTexts(), std::vector<std::wstring>{L"複数ファイルのドロップには対応していません"});

    frame.OnDropFiles({L"/model.3DM"});
    frame.OnDropFiles({L"/mesh.stl"});
    EXPECT_EQ(ui->GetMessageTexts().size(), 1u) << "ignored outside developer mode";
    app.m_appSetting.m_program_mode = L"developer";
    Tarnwick_BREPView* view2 = Open<Tarnwick_BREPView>(false);
    const auto model2 = view2->GetModel();
    model2->GetWorkBody()->AddShape(model2->Create<Vy::VymMesh>());
    frame.OnDropFiles({L"/model.3DM"});
    ASSERT_EQ(ui->GetMessageTexts().size(), 2u) << "the reader's failure is shown";
    EXPECT_EQ(ui->GetMessageTexts().back().find(L"not built"), std::wstring::npos);
    EXPECT_EQ(model2->GetWorkBody()->GetShapes().size(), 1u) << "a file not read leaves view 2's model";
    VyTest::TempFolder folder;
    const std::wstring rhino = (folder.Path() / "empty.3dm").wstring();
    ASSERT_TRUE(Vy::VyxRhinoExporter().Export(Vy::VymModel::CreateModel(), rhino, 4));
    frame.OnDropFiles({rhino});
    EXPECT_EQ(ui->GetMessageTexts().size(), 2u);
    EXPECT_TRUE(model2->GetWorkBody()->GetShapes().empty()) << "view 2's model is replaced";
    views.CloseLast();

    CTarnwickDoc source;
    const std::wstring path = (folder.Path() / "dropped.QMV").wstring();
    ASSERT_TRUE(source.OnSaveDocument(path.c_str()));
    app.AddDocTemplate(new CMultiDocTemplate(128, RUNTIME_CLASS(CTarnwickDoc), RUNTIME_CLASS(CChildFrame),
                                             RUNTIME_CLASS(CTarnwickView)));
    frame.OnDropFiles({path});
    ASSERT_NE(GetActiveDocument(), nullptr);
    EXPECT_EQ(std::wstring(GetActiveDocument()->GetPathName().GetString()), path);
}

// View 1 and view 2: their frames shown and hidden with a check mark, tiled
// side by side and maximised; arranging needs both views.
TEST_F(ProgramViews, TheWindowMenuShowsTilesAndMaximisesViewOneAndTwo)
{
    CTarnwickView* view1 = Open<CTarnwickView>(false);
    CCmdUI arrange(32781);
    arrange.DoUpdate(&frame, TRUE);
    EXPECT_FALSE(arrange.IsEnabled()) << "view 2 is missing";
    Run(frame, 32781);   // does nothing without view 2

    Tarnwick_BREPView* view2 = Open<Tarnwick_BREPView>(false);
    CWnd* frame1 = view1->GetParent();
    CWnd* frame2 = view2->GetParent();
    frame1->ShowWindow(SW_SHOW);
    CCmdUI shown(32779);
    shown.DoUpdate(&frame, TRUE);
    EXPECT_EQ(shown.GetCheck(), 1);
    Run(frame, 32779);
    EXPECT_FALSE(frame1->GetStyle() & WS_VISIBLE);
    CCmdUI hidden(32779);
    hidden.DoUpdate(&frame, TRUE);
    EXPECT_EQ(hidden.GetCheck(), 0);

    frame.MoveWindow(0, 0, 400, 300);
    CCmdUI both(32782);
    both.DoUpdate(&frame, TRUE);
    EXPECT_TRUE(both.IsEnabled());
    Run(frame, 32781);
    CRect r1;
    CRect r2;
    frame1->GetWindowRect(&r1);
    frame2->GetWindowRect(&r2);
    EXPECT_EQ(r1.Width(), 200);
    EXPECT_EQ(r2.left, r1.right);
    EXPECT_EQ(r2.Height(), 300);
    Run(frame, 32915);
    frame2->GetWindowRect(&r2);
    EXPECT_EQ(r2.Width(), 400);

    CCmdUI subView(32979);
    subView.DoUpdate(&frame, TRUE);
    EXPECT_FALSE(subView.IsEnabled());
}

// The active view's camera goes to every other view.
TEST_F(ProgramViews, TheCameraOfTheActiveViewGoesToTheOthers)
{
    CTarnwickView* other = Open<CTarnwickView>(false);
    CTarnwickView* active = Open<CTarnwickView>(false);
    ON_Xform moved = ON_Xform::IdentityTransformation;
    moved.Translation(1, 2, 3);
    active->SetModelViewMatrix(moved);
    active->SetScale(4.0);
    active->SetViewAngle(45.0);
    ASSERT_EQ(GetActiveView3D(), active);
    EXPECT_TRUE(Run(frame, 33003).empty());
    EXPECT_EQ(other->GetModelViewMatrix(), moved);
    EXPECT_DOUBLE_EQ(other->GetScale(), 4.0);
    EXPECT_DOUBLE_EQ(other->GetViewAngle(), 45.0);
}

namespace {

class ViewVoxelDialog : public PolygonToVoxelDialog
{
public:
    explicit ViewVoxelDialog(Tarnwick_3DViewBase* view) : PolygonToVoxelDialog(view, nullptr) {}
    void Init() { OnInitDialog(); }
    void Cancel() { OnCancel(); }
};

} // namespace

// The voxel size dialog clips its view to the chosen range while it is open
// and redraws the view with a changed drawer status; closing removes the
// planes.
TEST_F(ProgramViews, TheVoxelSizeDialogClipsItsViewWhileOpen)
{
    CTarnwickView* view = Open<CTarnwickView>(true);
    Vy::VyvModelDrawer* drawer = view->GetModelDrawer();
    ASSERT_NE(drawer, nullptr);
    const uint64_t counter = drawer->GetStatus()->m_nVolumeColorChangedCount;
    {
        ViewVoxelDialog dialog(view);
        dialog.SetBoundingBox(ON_BoundingBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3)));
        dialog.Init();
        ASSERT_EQ(view->GetClipPlanes().size(), 6u);
        EXPECT_EQ(view->GetClipPlanes()[5].origin, dialog.MakeClipPlanes()[5].origin);
        EXPECT_GT(drawer->GetStatus()->m_nVolumeColorChangedCount, counter);
        dialog.Cancel();
        EXPECT_TRUE(view->GetClipPlanes().empty());
    }
    EXPECT_TRUE(view->GetClipPlanes().empty());
}

// Without a target model a conversion from view 1 goes into view 2's model;
// the colliding triangles of a solid conversion are shown in the command
// view first, and the voxels are shown there.
TEST_F(ProgramViews, AConversionWithoutAModelGoesIntoTheOtherMainView)
{
    UpdateOneViewAndCloseIt();   // the conversion locks views not updated yet
    CTarnwickView* view1 = Open<CTarnwickView>(false);
    Tarnwick_BREPView* view2 = Open<Tarnwick_BREPView>(false);
    EXPECT_EQ(OtherMainView(view1, view1, view2), view2);
    EXPECT_EQ(OtherMainView(view2, view1, view2), view1);
    EXPECT_EQ(OtherMainView(nullptr, view1, nullptr), view1);

    const HealTest::MeshPtr a = HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    const HealTest::MeshPtr b = HealTest::MakeBox(ON_3dPoint(0.5, 0.5, 0.5), ON_3dPoint(1.5, 1.5, 1.5));
    boost::intrusive_ptr<Vy::VyaMesh> crossing(new Vy::VyaMesh());
    ASSERT_TRUE(Vy::VyaMeshPrimitive::Merge(crossing, {a, b}, nullptr, nullptr, nullptr));
    auto shown = document.GetVymModel()->Create<Vy::VymMesh>();
    shown->SetPrimitive(crossing);
    auto other = document.GetVymModel()->Create<Vy::VymMesh>();
    boost::intrusive_ptr<Vy::VyaMesh> copy(new Vy::VyaMesh());
    ASSERT_TRUE(Vy::VyaMeshPrimitive::Merge(copy, {a}, nullptr, nullptr, nullptr));
    other->SetPrimitive(copy);
    document.GetVymModel()->GetWorkBody()->AddShape(shown);
    document.GetVymModel()->GetWorkBody()->AddShape(other);
    const unsigned shownChanges = shown->GetPrimitiveChangedCount();
    const unsigned otherChanges = other->GetPrimitiveChangedCount();

    PolygonToVoxelBatchParam batch;
    batch.m_nVoxelCountX = batch.m_nVoxelCountY = batch.m_nVoxelCountZ = 12;
    batch.m_nVoxelType = 3;
    VyUI::VoxelDialog::PresetData changed;
    changed.nV = 77;
    frame.GetVoxelPalette().SetParameter(changed);
    EXPECT_TRUE(PolygonToVoxelUtil().PolygonToVoxelMesh(view1, &batch, crossing, false, nullptr, view1, view2));
    VyUI::VoxelDialog::PresetData shownPreset;
    frame.GetVoxelPalette().GetParameter(shownPreset);
    EXPECT_EQ(shownPreset.nV, 128) << "an 8-bit solid is shown at the middle of its values";
    const auto& shapes = document.GetSecondModel()->GetWorkBody()->GetShapes();
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_TRUE(shapes.front()->IsKindOf(Vy::VymRasterImage3D::GetThisClass()));
    EXPECT_GT(shown->GetPrimitiveChangedCount(), shownChanges) << "its colours are shown";
    EXPECT_EQ(other->GetPrimitiveChangedCount(), otherChanges) << "only the voxelised mesh's shapes are marked";
}

// The meshes reach the voxeliser where the view shows them: a mesh box and
// a B-rep box shown under their instances' placement (none, moved,
// mirrored) merge into a solid about the placed boxes, facing out, and the
// volume is laid over them.
TEST_F(ProgramViews, TheMeshesReachTheVoxelsWhereThePlacementShowsThem)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const boost::intrusive_ptr<Vy::VymModel> model = document.GetVymModel();
    for (const auto& [name, placement] : HealTest::InstancePlacements()) {
        SCOPED_TRACE(name);
        model->Initialize();
        Vy::Test::MakeBox(*model, *HealTest::PlacedBody(*model, placement), ON_3dVector(1, 2, 3));
        HealTest::PlacedBody(*model, placement)
            ->AddShape(Vy::Test::MakeBoxMesh(*model, ON_3dPoint(1, 2, 3), ON_3dPoint(2, 4, 4)));
        ON_BoundingBox expected(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 4, 4));
        expected.Transform(placement);

        PolygonToVoxelBatchParam batch;
        batch.m_nVoxelType = 2;
        bool open = false;
        const auto merged = PolygonToVoxelUtil().CollectMergedMeshForVoxel(view, &batch, &app, open);
        ASSERT_TRUE(merged);
        ON_BoundingBox box;
        merged->CalcBoundingBox(box);
        EXPECT_LT(box.m_min.DistanceTo(expected.m_min), 1e-12);
        EXPECT_LT(box.m_max.DistanceTo(expected.m_max), 1e-12);
        EXPECT_NEAR(merged->CalcVolume(expected.Center()), 8.0, 1e-9) << "faces out";

        batch.m_nVoxelCountX = batch.m_nVoxelCountY = batch.m_nVoxelCountZ = 8;
        ASSERT_TRUE(PolygonToVoxelUtil().PolygonToVoxel(view, &batch, document.GetSecondModel(), &app, nullptr, nullptr));
        Vy::VyaElementCollectVisitor<Vy::VymRasterImage3D> images;
        document.GetSecondModel()->Traverse(images);
        ASSERT_EQ(images.GetElements().size(), 1u);
        const auto& image = *images.GetElements().front();
        const ON_BoundingBox laid(image.GetOrigin(),
                                  image.GetOrigin() + image.GetVectorX() + image.GetVectorY() + image.GetVectorZ());
        EXPECT_TRUE(laid.IsPointIn(expected.m_min) && laid.IsPointIn(expected.m_max)) << "the volume holds the boxes";
        EXPECT_LT(laid.Diagonal().Length(), 2 * expected.Diagonal().Length());
    }
}

// The command view's meshes reach the voxeliser editable: a B-rep body's
// tessellation becomes a plain mesh shape of the body, and the meshes are
// merged. A mesh with free edges has them shown in the view and is refused
// in a batch of any type but 0.
TEST_F(ProgramViews, TheViewsMeshesAreCollectedEditableAndMergedForVoxels)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const boost::intrusive_ptr<Vy::VymModel> model = document.GetVymModel();
    auto body = model->Create<Vy::VymBody>();
    Vy::Test::MakeBox(*model, *body, ON_3dVector(1, 2, 3));
    auto instance = model->Create<Vy::VymInstance>();
    instance->SetChildBody(body);
    model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
    model->GetWorkBody()->AddShape(Vy::Test::MakeBoxMesh(*model, ON_3dPoint(5, 5, 5), ON_3dPoint(6, 6, 6)));

    PolygonToVoxelBatchParam batch;
    batch.m_nVoxelType = 3;
    bool open = true;
    const auto merged = PolygonToVoxelUtil().CollectMergedMeshForVoxel(view, &batch, &app, open);
    ASSERT_TRUE(merged);
    EXPECT_FALSE(open);
    EXPECT_TRUE(body->GetProxyMeshes().empty()) << "the tessellation became the body's mesh shape";
    Vy::VyaElementCollectVisitor<Vy::VymFace> faces;
    model->Traverse(faces);
    EXPECT_TRUE(faces.GetElements().empty());
    ON_BoundingBox box;
    merged->CalcBoundingBox(box);
    EXPECT_EQ(box.m_min, ON_3dPoint(0, 0, 0));
    EXPECT_EQ(box.m_max, ON_3dPoint(6, 6, 6));
    EXPECT_FALSE(view->GetCurrentTool()) << "nothing to show for closed meshes";

    auto triangle = model->Create<Vy::VymMesh>();
    boost::intrusive_ptr<Vy::VyaMesh> primitive(new Vy::VyaMesh());
    primitive->SetVertexArray(std::make_shared<Vy::VyaMesh::VertexArray>(
        Vy::VyaMesh::VertexArray{ON_3dPoint(0, 0, 9), ON_3dPoint(1, 0, 9), ON_3dPoint(0, 1, 9)}));
    primitive->SetVertexIndexArray(
        std::make_shared<Vy::VyaMesh::TriangleIndexArray>(Vy::VyaMesh::TriangleIndexArray{{0, 1, 2}}));
    triangle->SetPrimitive(primitive);
    model->GetWorkBody()->AddShape(triangle);
    EXPECT_FALSE(PolygonToVoxelUtil().CollectMergedMeshForVoxel(view, &batch, &app, open));
    EXPECT_TRUE(open);
    EXPECT_EQ(batch.m_message, PolygonToVoxelText::kOpenMesh);
    const auto shown = std::dynamic_pointer_cast<DrawSelectedElementTool>(view->GetCurrentTool());
    ASSERT_TRUE(shown) << "the free edges are shown";
    EXPECT_EQ(shown->GetRecords().size(), 1u);

    batch.m_nVoxelType = 0;
    ASSERT_TRUE(PolygonToVoxelUtil().CollectMergedMeshForVoxel(view, &batch, &app, open));
    EXPECT_TRUE(open);

    // The whole conversion from the view into a given model.
    batch.m_nVoxelCountX = batch.m_nVoxelCountY = batch.m_nVoxelCountZ = 8;
    batch.m_nVoxelType = 2;
    model->GetWorkBody()->EraseShape(triangle);
    ASSERT_TRUE(PolygonToVoxelUtil().PolygonToVoxel(view, &batch, document.GetSecondModel(), &app, nullptr, nullptr))
        << std::string(batch.m_message.begin(), batch.m_message.end());
    Vy::VyaElementCollectVisitor<Vy::VymRasterImage3D> images;
    document.GetSecondModel()->Traverse(images);
    ASSERT_EQ(images.GetElements().size(), 1u);
    EXPECT_EQ(images.GetElements().front()->VoxelShape(), (std::array<size_t, 3>{10, 10, 10}));
}
