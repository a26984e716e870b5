/*
 * Checks the collection of meshes for a model's visible bodies and the re-creation of trim curves
 * in UV space. Collecting tessellates a body when it has no mesh cached under the wanted distance
 * and circle division, and otherwise reuses the cached one. Tests therefore compare the returned
 * list with the body's own cache by mesh identity. Without a main window the work runs on the
 * calling thread; with one it runs on a worker beside the progress dialog, where the scripted back
 * end can ask for a stop.
 */
#include "ui/TessellateUtil.h"

#include "core/base/StringUtil.h"
#include "ui/UIResource.h"

#include "core/model/VymAssembly.h"
#include "core/model/VymInstance.h"
#include "core/model/VymFace.h"
#include "core/model/VymLoop.h"
#include "core/model/VymTEdge.h"
#include "core/model/VymUVCurve.h"
#include "core/tessellation/VymTessellationAbortException.h"
#include "core/render/VyvAllViewLocker.h"
#include "platform/mfc/CWinApp.h"
#include "platform/mfc/CWnd.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "tests/core/model/ModelFixtures.h"
#include "tests/core/tessellation/TessellationBodies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <optional>
#include <stdexcept>

namespace {

using namespace Vy;
using namespace VyUI::TessellateUtil;
using MeshList = std::vector<boost::intrusive_ptr<VymMesh>>;

constexpr double kDist = 0.1;
constexpr double kCrease = 0.5;
// Together with kDist this forms the key of a cached mesh; kCrease is not part of the key.
constexpr double kCircle = 8.0;

// A view as the locker sees it: records its lock depth.
class CountingScreen : public VyvLockableScreen {
public:
    // Registration hands out a pointer to this object, so the destructor has to take it back
    // before the object is gone.
    CountingScreen() { RegisterViewScreen(this); }
    ~CountingScreen() override { UnregisterViewScreen(this); }
    // Locks nest: only the step from 0 to 1 reports true here, and only the step back to 0 does in
    // UnlockScreen. The counter is atomic so that it stays right whichever thread locks.
    bool LockScreen() override { return ++depth == 1; }
    bool UnlockScreen() override { return --depth == 0; }
    std::atomic<int> depth{0};
};

// A model whose work body holds one mesh shape, with B-rep bodies added
// under instances of the root assembly.
struct Scene {
    // Must stay above meshShape, whose initializer already uses the model.
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    boost::intrusive_ptr<VymMesh> meshShape = Vy::Test::MakeBoxMesh(*model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));

    Scene() { Vy::Test::WorkBody(*model)->AddShape(meshShape); }

    // Puts the body under the root assembly in a new instance. Calling it again with the same body
    // adds a second instance that shares the body and its cached meshes.
    boost::intrusive_ptr<VymInstance> Instance(boost::intrusive_ptr<VymBody> body)
    {
        auto instance = model->Create<VymInstance>();
        instance->SetChildBody(body);
        model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
        return instance;
    }
    boost::intrusive_ptr<VymBody> Box()
    {
        auto body = model->Create<VymBody>();
        Vy::Test::MakeBox(*model, *body, ON_3dVector(1, 2, 3));
        Instance(body);
        return body;
    }
    MeshList Collect(double circle = kCircle)
    {
        MeshList meshes;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns
        // void.
        EXPECT_TRUE(CollectVisibleMeshes(kDist, kDist, kCrease, circle, model, meshes));
        return meshes;
    }
};

size_t CountOf(const MeshList& meshes, const boost::intrusive_ptr<VymMesh>& mesh)
{
    return static_cast<size_t>(std::count(meshes.begin(), meshes.end(), mesh));
}

// Looks only at what is cached and never tessellates: null means the body has no mesh under
// exactly this key.
boost::intrusive_ptr<VymMesh> ProxyOf(const VymBody& body, const ProxyMeshMapKey& key)
{
    const auto& proxies = body.GetProxyMeshes();
    const auto it = proxies.find(key);
    return it == proxies.end() ? nullptr : it->second;
}

// The program's main window for the duration of a test: the tessellation
// then runs on a worker thread under the progress dialog.
struct MainWindow {
    CWinApp app;
    CWnd window;
    MainWindow()
    {
        EXPECT_TRUE(window.Create(nullptr, L"main", 0, RECT{0, 0, 200, 100}, nullptr, 0));
        app.m_pMainWnd = &window;
    }
    ~MainWindow()
    {
        // Cleared before the window is destroyed, so the application never points to a dead
        // window.
        app.m_pMainWnd = nullptr;
        window.DestroyWindow();
    }
};

TEST(TessellateUtilTest, BodiesAreTessellatedOnceAndTheirCachedMeshesReused)
{
    Scene scene;
    const auto box = scene.Box();
    const MeshList first = scene.Collect();
    const auto proxy = ProxyOf(*box, ProxyMeshMapKey(kDist, kCircle));
    ASSERT_TRUE(proxy);
    EXPECT_EQ(CountOf(first, proxy), 1u);
    EXPECT_EQ(CountOf(first, scene.meshShape), 1u);
    // One mesh for the box and one for the scene's plain mesh shape, which is why totals in these
    // tests are one above the number of visible instances.
    EXPECT_EQ(first.size(), 2u);

    // Counting compares pointers. Had the box been tessellated again, the list would hold another
    // mesh object and the count of the old one would be 0.
    const MeshList second = scene.Collect();
    EXPECT_EQ(CountOf(second, proxy), 1u) << "the cached mesh is reused";
    EXPECT_EQ(box->GetProxyMeshes().size(), 1u);
}

TEST(TessellateUtilTest, AnInstancedTwiceBodyCountsTwiceAndAHiddenInstanceNotAtAll)
{
    Scene scene;
    const auto box = scene.Box();
    scene.Instance(box);
    const auto hidden = scene.model->Create<VymBody>();
    Vy::Test::MakeBox(*scene.model, *hidden, ON_3dVector(1, 1, 1));
    scene.Instance(hidden)->SetVisible(false);
    const MeshList meshes = scene.Collect();
    EXPECT_EQ(CountOf(meshes, ProxyOf(*box, ProxyMeshMapKey(kDist, kCircle))), 2u);
    // The hidden body is not merely left out of the list, it is not tessellated at all.
    EXPECT_TRUE(hidden->GetProxyMeshes().empty());
    EXPECT_EQ(meshes.size(), 3u);
}

TEST(TessellateUtilTest, ACachedMeshOfACoarserCircleDivisionIsNotAccepted)
{
    Scene scene;
    const auto box = scene.Box();
    // Fills the cache under division 4 first, so the collection with 8 finds a mesh of the same
    // body that it must pass over.
    scene.Collect(4.0);
    const auto coarse = ProxyOf(*box, ProxyMeshMapKey(kDist, 4.0));
    ASSERT_TRUE(coarse);
    const MeshList meshes = scene.Collect(kCircle);
    const auto fine = ProxyOf(*box, ProxyMeshMapKey(kDist, kCircle));
    ASSERT_TRUE(fine);
    EXPECT_NE(fine, coarse);
    EXPECT_EQ(CountOf(meshes, fine), 1u);
    EXPECT_EQ(CountOf(meshes, coarse), 0u);
}

TEST(TessellateUtilTest, ErasingKeepsOnlyTheMeshesOfTheGivenKeys)
{
    Scene scene;
    const auto box = scene.Box();
    scene.Instance(box)->SetVisible(false);   // hidden or not, every body counts
    scene.Collect(4.0);
    scene.Collect(kCircle);
    ASSERT_EQ(box->GetProxyMeshes().size(), 2u);
    EraseUnusedProxyMeshes(scene.model, {ProxyMeshMapKey(kDist, kCircle)});
    ASSERT_EQ(box->GetProxyMeshes().size(), 1u);
    EXPECT_TRUE(ProxyOf(*box, ProxyMeshMapKey(kDist, kCircle)));
    // With no keys to keep, the last mesh goes as well.
    EraseUnusedProxyMeshes(scene.model, {});
    EXPECT_TRUE(box->GetProxyMeshes().empty());
}

TEST(TessellateUtilTest, UnderAMainWindowTheWorkRunsBesideTheDialogWithTheViewsLocked)
{
    auto backEnd = std::make_shared<ScriptedUiBackEnd>();
    // Declared before the main window, so this back end is still installed when the window is
    // destroyed.
    ScopedUiBackEnd scope(backEnd);
    MainWindow main;
    CountingScreen screen;
    Scene scene;
    const auto box = scene.Box();
    const MeshList meshes = scene.Collect();
    EXPECT_EQ(CountOf(meshes, ProxyOf(*box, ProxyMeshMapKey(kDist, kCircle))), 1u);
    // Back at 0, so each lock taken during the work was matched by an unlock.
    EXPECT_EQ(screen.depth, 0);
    const auto displays = backEnd->GetProgressDisplays();
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_TRUE(displays[0].closed);
    ASSERT_FALSE(displays[0].statuses.empty());
    EXPECT_EQ(displays[0].statuses.front(), Vy::LoadResourceString(VyUI::IDS_GENERATING_MESH));
}

TEST(TessellateUtilTest, StopEndsTheTessellationAndThrowsAfterTheDialogIsGone)
{
    auto backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope(backEnd);
    MainWindow main;
    CountingScreen screen;
    Scene scene;
    std::vector<boost::intrusive_ptr<VymBody>> bodies;
    for (int i = 0; i < 300; ++i) {
        bodies.push_back(scene.model->Create<VymBody>());
        Vy::Test::MakeBox(*scene.model, *bodies.back(), ON_3dVector(1, 1 + i, 2));
        scene.Instance(bodies.back());
    }
    // Requested before the work starts. The 300 bodies make it long enough for the stop to take
    // effect midway; how many get done depends on thread timing, so the test only asks for fewer
    // than 300.
    backEnd->RequestStop();
    MeshList meshes;
    EXPECT_THROW(CollectVisibleMeshes(kDist, kDist, kCrease, kCircle, scene.model, meshes),
                 VymTessellationAbortException);
    // The views must be unlocked even though the call was left by an exception.
    EXPECT_EQ(screen.depth, 0);
    const auto made = std::count_if(bodies.begin(), bodies.end(),
                                    [](const auto& body) { return !body->GetProxyMeshes().empty(); });
    EXPECT_LT(made, 300) << "stopped before the end";
    EXPECT_EQ(meshes.size(), 1u) << "only the plain mesh shape";
}

// A body that belongs to no model any more cannot be tessellated: its error
// reaches the caller from the worker thread and from the calling thread.
TEST(TessellateUtilTest, AFailureOfTheWorkReachesTheCaller)
{
    for (const bool withMainWindow : {false, true}) {
        auto backEnd = std::make_shared<ScriptedUiBackEnd>();
        ScopedUiBackEnd scope(backEnd);
        // Empty on the first pass, so the work runs on the calling thread; filled on the second,
        // so it runs on the worker. Being declared after the scope, it is destroyed first.
        std::optional<MainWindow> main;
        if (withMainWindow)
            main.emplace();
        CountingScreen screen;
        Scene scene;
        boost::intrusive_ptr<VymBody> orphan;
        {
            // This pointer ends with the block, while orphan keeps the body alive without its
            // model.
            auto other = VymModel::CreateModel();
            orphan = other->Create<VymBody>();
            Vy::Test::MakeBox(*other, *orphan, ON_3dVector(1, 1, 1));
        }
        scene.Instance(orphan);
        MeshList meshes;
        EXPECT_THROW(CollectVisibleMeshes(kDist, kDist, kCrease, kCircle, scene.model, meshes), std::logic_error)
            << withMainWindow;
        EXPECT_EQ(screen.depth, 0);
    }
}

TEST(TessellateUtilTest, UVCurvesAreReCreatedForEveryLoopUnlessStopped)
{
    Scene scene;
    EXPECT_TRUE(CreateUVCurve(scene.model, 0.01, 0.01, true, true)) << "no loops at all";
    scene.Box();
    EXPECT_TRUE(CreateUVCurve(scene.model, 0.01, 0.01, true, true));

    auto backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope(backEnd);
    MainWindow main;
    EXPECT_TRUE(CreateUVCurve(scene.model, 0.01, 0.01, true, true));
    for (int i = 0; i < 300; ++i)
        scene.Box();
    // A stop is reported here by returning false, whereas CollectVisibleMeshes throws.
    backEnd->RequestStop();
    EXPECT_FALSE(CreateUVCurve(scene.model, 0.01, 0.01, true, true));
}

// The area of the triangles of a mesh.
double AreaOf(const VymMesh& mesh)
{
    const auto primitive = mesh.GetPrimitive();
    const auto points = primitive->GetVertexArray();
    // Kept in a local so that the array outlives the loop over it.
    const auto triangles = primitive->GetVertexIndexArray();   // made afresh by a body's tessellation
    double area = 0.0;
    // Half the length of the cross product of two sides: legs of 1 and 2 at a right angle give 0.5
    // * 2 = 1.
    for (const auto& t : *triangles)
        area += 0.5 * ON_CrossProduct((*points)[t[1]] - (*points)[t[0]], (*points)[t[2]] - (*points)[t[0]]).Length();
    return area;
}

// A body whose first face has trim curves squeezed to half their width in
// u: its tessellation covers the wrong part of the surface until the UV
// curves are made again from the edges.
void SqueezeFirstFaceTrims(const VymBody& body)
{
    for (const auto& shape : body.GetShapes()) {
        const auto* face = dynamic_cast<const VymFace*>(shape.get());
        if (!face)
            continue;
        for (const auto& loop : face->GetLoops())
            for (const auto& tedge : loop->GetTEdges()) {
                const auto curve = tedge->GetUVCurve();
                const auto* line = dynamic_cast<const ON_LineCurve*>(curve->GetPrimitive().get());
                // A trim that is not a straight line fails the test. ASSERT only leaves this
                // function, so the caller carries on.
                ASSERT_TRUE(line);
                // Only u is halved: a trim running from u = 0 to 6 then ends at 3, with v as
                // before. The edges are left alone, so the right curves can still be derived from
                // them.
                const ON_2dPoint from(0.5 * line->m_line.from.x, line->m_line.from.y);
                const ON_2dPoint to(0.5 * line->m_line.to.x, line->m_line.to.y);
                curve->SetPrimitive(std::make_shared<ON_LineCurve>(from, to));
            }
        // Later faces keep their trims; one wrong face is enough to change the area.
        return;
    }
}

// Meshes cached before the UV curves were made again show the old trims:
// the next collection tessellates the body afresh.
TEST(TessellateUtilTest, UVCurvesMadeAgainReplaceTheMeshesOfTheOldOnes)
{
    struct Case {
        const char* name;
        void (*build)(VymModel&, VymBody&);
        double area;
    };
    // Exact areas: the cylinder of radius 1 and height 2 has a side of 4 pi and two caps of pi
    // each, 6 pi in all; the unit sphere has 4 pi.
    const Case cases[] = {
        {"cylinder", [](VymModel& m, VymBody& b) { Vy::Test::MakeCylinder(m, b, 1.0, 2.0); }, 6 * ON_PI},
        {"sphere", [](VymModel& m, VymBody& b) { Vy::Test::MakeSphere(m, b, 1.0); }, 4 * ON_PI},
    };
    // Fine enough that the squeezed trims show against the exact area.
    const double kFine = 0.01;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        const auto body = scene.model->Create<VymBody>();
        c.build(*scene.model, *body);
        scene.Instance(body);
        // Done before the first collection, so the mesh that gets cached is one with the wrong
        // trims.
        SqueezeFirstFaceTrims(*body);
        MeshList meshes;
        ASSERT_TRUE(CollectVisibleMeshes(kFine, kFine, kCrease, kCircle, scene.model, meshes));
        const auto before = ProxyOf(*body, ProxyMeshMapKey(kFine, kCircle));
        ASSERT_TRUE(before);
        // Proves that the squeeze has an effect. The 5 percent gap asked for here is wider than
        // the 2 percent allowed at the end, so the old mesh could not pass the final check.
        ASSERT_GT(std::fabs(AreaOf(*before) - c.area), 0.05 * c.area) << "the squeezed trims show";

        ASSERT_TRUE(CreateUVCurve(scene.model, kFine, kCircle, true, true));
        meshes.clear();
        ASSERT_TRUE(CollectVisibleMeshes(kFine, kFine, kCrease, kCircle, scene.model, meshes));
        const auto after = ProxyOf(*body, ProxyMeshMapKey(kFine, kCircle));
        ASSERT_TRUE(after);
        EXPECT_EQ(CountOf(meshes, after), 1u);
        // Both meshes were looked up under the same key, so a difference means the entry was
        // replaced. Since before still holds the old mesh, the new one cannot have reused its
        // address.
        EXPECT_NE(after, before);
        EXPECT_NEAR(AreaOf(*after), c.area, 0.02 * c.area);
    }
}

} // namespace
