#include "core/base/SystemUtil.h"
#include "core/drawer/VycPickFilter.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/drawer/VyvMeshSelectionPortion.h"
#include "core/drawer/VyvPickOperation.h"
#include "core/drawer/VyvPickOperationAabbSsbo.h"
#include "core/drawer/VyvPickOperationColorFbo.h"
#include "core/drawer/VyvPickOperationGLSelect.h"
#include "core/drawer/VyvSelectionInfo.h"
#include "tests/core/view/ViewFixture.h"

#include <GL/glew.h>
#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

using namespace Vy;
using namespace VyTest;

namespace {

// Builds triangle portions from the picked ids, as the model drawer does.
class IdDrawer : public VyvModelDrawer {
public:
    std::shared_ptr<VyvSelectionPortion> OnCreateShapeSelectionPortion(boost::intrusive_ptr<VymShape>,
                                                                       const std::vector<unsigned>& ids,
                                                                       const VycPickFilter*) override
    {
        auto portion = std::make_shared<VyvMeshSelectionTrianglePortion>();
        portion->m_elements = ids;
        std::sort(portion->m_elements.begin(), portion->m_elements.end());
        portion->m_elements.erase(std::unique(portion->m_elements.begin(), portion->m_elements.end()),
                                  portion->m_elements.end());
        return portion;
    }
};

// One drawable: a shape drawn as primitives of one kind, each primitive an
// element (id = offset + index) when elements are asked for.
struct Drawable {
    boost::intrusive_ptr<VymShape> shape; // null: a further batch of the last shape
    VyvPickOperation::Primitive primitive;
    GLenum mode; // GL_POINTS, GL_LINES, GL_TRIANGLES or GL_QUADS
    std::vector<ON_3dPoint> vertices;
    bool elements = true;
    unsigned offset = 0;
};

// A view that draws its drawables with plain GL, through the pick protocol.
class PickView : public TestView {
public:
    std::vector<Drawable> drawables;
    IdDrawer drawer;
    std::function<void()> beforeDrawing;
    int modelDraws = 0;

    void OnDraw(CDC* dc) override { VyvView::OnDraw(dc); }
    std::shared_ptr<VyvPickOperation> CachedOperation(bool onlyFront, bool glSelect) const
    {
        return m_pickOperations[(onlyFront ? 1 : 0) + (glSelect ? 2 : 0)];
    }

protected:
    void OnDrawModel(VyvRenderingContext* rc, VyvPickOperation* op) const override
    {
        ++const_cast<PickView*>(this)->modelDraws;
        if (beforeDrawing)
            beforeDrawing();
        rc->DisableLighting();
        rc->EnableDepthTest(); // the background left it off, as a drawer finds it
        auto* select = dynamic_cast<VyvPickOperationGLSelect*>(op);
        for (const Drawable& d : drawables) {
            const unsigned perPrimitive = d.mode == GL_POINTS ? 1 : d.mode == GL_LINES ? 2 : d.mode == GL_TRIANGLES ? 3 : 4;
            const unsigned count = static_cast<unsigned>(d.vertices.size()) / perPrimitive;
            if (op && !op->PickShape(d.shape, d.primitive, d.elements ? count : 0, const_cast<IdDrawer*>(&drawer),
                                     d.offset))
                continue;
            // One draw call per batch, as the drawer's buffers draw (primitive
            // ids count from each call's start).
            // Quads as the pick operation asks for them.
            const GLenum mode = d.mode == GL_QUADS && op ? static_cast<GLenum>(op->GetQuadMode()) : d.mode;
            const auto drawRange = [&](unsigned first, unsigned n) {
                glEnableClientState(GL_VERTEX_ARRAY);
                glVertexPointer(3, GL_DOUBLE, 0, d.vertices.data());
                glDrawArrays(mode, static_cast<GLint>(first * perPrimitive), static_cast<GLsizei>(n * perPrimitive));
                glDisableClientState(GL_VERTEX_ARRAY);
            };
            if (select && d.elements) {
                for (unsigned i = 0; i < count; ++i) {
                    glPushName(d.offset + i);
                    drawRange(i, 1);
                    glPopName();
                }
            } else {
                drawRange(0, count);
            }
        }
    }
};

class PickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(view.Open(200, 150));
        view.SetSamples(4);
        view.OnInitialUpdate();
        filter.m_bModel = true;
    }
    void TearDown() override { view.DestroyWindow(); }

    boost::intrusive_ptr<VymMesh> NewShape() { return model->Create<VymMesh>(); }

    // Pick records as (shape, ids) in record order.
    using Hits = std::vector<std::pair<const VymShape*, std::vector<unsigned>>>;
    Hits Pick(const CRect& rect, bool onlyFront, bool glSelect, bool* ok = nullptr)
    {
        std::vector<VyvSelectionInfo> out;
        const bool result = view.PickElements(rect, &filter, out, onlyFront, glSelect);
        if (ok)
            *ok = result;
        else
            EXPECT_TRUE(result);
        Hits hits;
        for (const VyvSelectionInfo& r : out) {
            std::vector<unsigned> ids;
            if (auto p = std::dynamic_pointer_cast<VyvMeshSelectionTrianglePortion>(r.m_portion))
                ids = p->m_elements;
            hits.emplace_back(r.m_shape.get(), ids);
        }
        return hits;
    }
    // A square of 2 x 2 pixels around a model point's screen position.
    CRect Around(const ON_3dPoint& p, int half = 2) const
    {
        const ON_2dPoint q = view.Project(p);
        const int x = static_cast<int>(q.x);
        const int y = static_cast<int>(q.y);
        return CRect(x - half, y - half, x + half, y + half);
    }

    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    PickView view;
    VycPickFilter filter;
};

// Vertices of one primitive of each kind around a centre point c with
// half size r in the xy plane at depth z.
Drawable Primitive(GLenum mode, boost::intrusive_ptr<VymShape> shape, const ON_3dPoint& c, double r)
{
    switch (mode) {
    case GL_POINTS: return {shape, VyvPickOperation::PRIMITIVE_POINT, mode, {c}};
    case GL_LINES:
        return {shape, VyvPickOperation::PRIMITIVE_LINE, mode, {c + ON_3dVector(-r, -r, 0), c + ON_3dVector(r, r, 0)}};
    case GL_TRIANGLES:
        return {shape, VyvPickOperation::PRIMITIVE_TRIANGLE, mode,
                {c + ON_3dVector(-r, -r, 0), c + ON_3dVector(r, -r, 0), c + ON_3dVector(0, r, 0)}};
    default:
        return {shape, VyvPickOperation::PRIMITIVE_QUAD, mode,
                {c + ON_3dVector(-r, -r, 0), c + ON_3dVector(r, -r, 0), c + ON_3dVector(r, r, 0),
                 c + ON_3dVector(-r, r, 0)}};
    }
}

} // namespace

TEST_F(PickTest, TheShaderVariantsBuildTheirProgramsHere)
{
    struct Ssbo : VyvPickOperationAabbSsbo {
        void Build() { OnInitializeShader(); }
    };
    struct Fbo : VyvPickOperationColorFbo {
        void Build() { OnInitializeShader(); }
    };
    auto dc = GetAutoReleaseDC(&view);
    ASSERT_TRUE(view.GetWindowRenderingContext()->BeginDraw(dc.get(), true));
    std::string failure;
    try {
        Ssbo().Build();
        Fbo().Build();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    view.GetWindowRenderingContext()->EndDraw(dc.get(), false);
    EXPECT_EQ(failure, "");
}

TEST_F(PickTest, CreateChoosesTheVariantByFlagsAndGLVersion)
{
    view.drawables.push_back(Primitive(GL_POINTS, NewShape(), ON_3dPoint(0, 0, 0), 0.1));
    Pick(CRect(0, 0, 10, 10), false, false);
    Pick(CRect(0, 0, 10, 10), true, false);
    Pick(CRect(0, 0, 10, 10), false, true);
    Pick(CRect(0, 0, 10, 10), true, true);
    EXPECT_TRUE(std::dynamic_pointer_cast<VyvPickOperationAabbSsbo>(view.CachedOperation(false, false)));
    EXPECT_TRUE(std::dynamic_pointer_cast<VyvPickOperationColorFbo>(view.CachedOperation(true, false)));
    auto all = std::dynamic_pointer_cast<VyvPickOperationGLSelect>(view.CachedOperation(false, true));
    auto front = std::dynamic_pointer_cast<VyvPickOperationGLSelect>(view.CachedOperation(true, true));
    ASSERT_TRUE(all && front);
    EXPECT_FALSE(all->IsOnlyFront());
    EXPECT_TRUE(front->IsOnlyFront());
    const auto first = view.CachedOperation(false, false);
    Pick(CRect(0, 0, 10, 10), false, false);
    EXPECT_EQ(view.CachedOperation(false, false), first) << "later picks reuse the operation";
}

TEST_F(PickTest, TheThreeVariantsAgreeInsideOutsideAndAcrossTheWindowEdge)
{
    // Front picks compare with the last frame: the drawing changes with each
    // place, so the model's change counter moves to renew the cached model
    // layer, as an edit of the model would.
    view.model = VymModel::CreateModel();
    struct Place {
        const char* name;
        ON_3dPoint centre; // where the primitive lies (model)
        int dx;            // pick rectangle offset from its screen position
        bool edge;         // rectangle reaching beyond the right window edge
        bool hit;
    };
    for (bool perspective : {false, true}) {
        view.SetPerspectiveMode(perspective, false);
        view.drawables = {Primitive(GL_TRIANGLES, NewShape(), ON_3dPoint(-1, -1, -1), 0.01),
                          Primitive(GL_TRIANGLES, NewShape(), ON_3dPoint(1, 1, 1), 0.01)};
        view.SetModelViewMatrix(ON_Xform::IdentityTransformation);
        ASSERT_TRUE(view.Fit(false, 0.0, boost::none));
        for (GLenum mode : {GL_POINTS, GL_LINES, GL_TRIANGLES, GL_QUADS}) {
            const double r = 0.02;
            // Near the right edge: x of the screen 195 px or so.
            const ON_3dPoint mid(0, 0, 0);
            const ON_2dPoint q = view.Project(ON_3dPoint(0.9, 0, 0));
            const Place places[] = {
                {"inside", mid, 0, false, true},
                {"outside", mid, 25, false, false},
                {"edge", ON_3dPoint(0.9, 0, 0), 0, true, true},
            };
            for (const Place& place : places) {
                auto shape = NewShape();
                view.drawables.resize(2);
                view.drawables.push_back(Primitive(mode, shape, place.centre, r));
                view.drawables.back().offset = 70000;
                CRect rect = Around(place.centre, 3);
                rect.OffsetRect(place.dx, 0);
                if (place.edge)
                    rect.right = static_cast<int>(q.x) + 40;
                view.model->IncChangedCount();
                view.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); // front picks compare with it
                const std::string what = std::string(place.name) + " mode " + std::to_string(mode) +
                                         (perspective ? " perspective" : " orthographic");
                const Hits all = Pick(rect, false, false);
                EXPECT_EQ(all, Pick(rect, false, true)) << what;
                EXPECT_EQ(all.size(), place.hit ? 1u : 0u) << what;
                if (place.hit && !all.empty()) {
                    EXPECT_EQ(all[0].first, shape.get()) << what;
                    EXPECT_EQ(all[0].second, std::vector<unsigned>{70000}) << what;
                }
                const Hits front = Pick(rect, true, false);
                EXPECT_EQ(front, Pick(rect, true, true)) << what;
                EXPECT_EQ(front, all) << what;
            }
        }
    }
}

TEST_F(PickTest, AllVariantsFindTheElementsOfSeveralBatchesOfOneShape)
{
    auto shape = NewShape();
    view.drawables.push_back(Primitive(GL_TRIANGLES, shape, ON_3dPoint(0, 0, 0), 0.5));
    Drawable second = Primitive(GL_TRIANGLES, nullptr, ON_3dPoint(0.1, 0, 0), 0.5);
    second.offset = 1;
    view.drawables.push_back(second);
    view.SetModelViewMatrix(ON_Xform::IdentityTransformation);
    ASSERT_TRUE(view.Fit(false, 0.0, boost::none));
    const CRect rect = Around(ON_3dPoint(0.05, 0, 0), 3);
    const Hits expected{{shape.get(), {0, 1}}};
    EXPECT_EQ(Pick(rect, false, false), expected);
    EXPECT_EQ(Pick(rect, false, true), expected);
}

TEST_F(PickTest, AStorageBufferNearCapacityGivesTheIdsOfALargeOne)
{
    // Forty shapes of 30 points in a grid, all inside the rectangle.
    for (int s = 0; s < 40; ++s) {
        Drawable d{NewShape(), VyvPickOperation::PRIMITIVE_POINT, GL_POINTS, {}};
        for (int i = 0; i < 30; ++i)
            d.vertices.emplace_back(0.001 * i, 0.001 * s, 0.0);
        view.drawables.push_back(d);
    }
    view.SetModelViewMatrix(ON_Xform::IdentityTransformation);
    view.SetScale(1.0);
    const CRect rect(90, 60, 110, 90);
    const Hits large = Pick(rect, false, false);
    ASSERT_EQ(large.size(), 40u);
    for (const auto& hit : large)
        EXPECT_EQ(hit.second.size(), 30u);
    auto op = std::dynamic_pointer_cast<VyvPickOperationAabbSsbo>(view.CachedOperation(false, false));
    ASSERT_TRUE(op);
    // A fresh operation whose buffer holds only a little more than one shape.
    view.DestroyWindow();
    ASSERT_TRUE(view.Open(200, 150));
    view.OnInitialUpdate();
    view.SetModelViewMatrix(ON_Xform::IdentityTransformation);
    Pick(CRect(300, 300, 301, 301), false, false); // makes the operation, draws nothing
    op = std::dynamic_pointer_cast<VyvPickOperationAabbSsbo>(view.CachedOperation(false, false));
    ASSERT_TRUE(op);
    op->SetInitialStorageCapacity(45);
    EXPECT_EQ(Pick(rect, false, false), large);
    EXPECT_EQ(op->GetStorageCapacity(), 45u);
    EXPECT_EQ(Pick(rect, false, true), large);
}

TEST_F(PickTest, ClipPlanesCutASegmentWhereItsVisiblePartLies)
{
    // A long segment along x; planes keep 0.2 < x < 0.4 only.
    auto shape = NewShape();
    Drawable segment{shape, VyvPickOperation::PRIMITIVE_LINE, GL_LINES, {ON_3dPoint(-0.8, 0, 0), ON_3dPoint(0.8, 0, 0)}};
    view.drawables.push_back(segment);
    view.SetModelViewMatrix(ON_Xform::IdentityTransformation);
    view.beforeDrawing = [&] {
        const double keepAbove[4] = {1, 0, 0, -0.2};
        const double keepBelow[4] = {-1, 0, 0, 0.4};
        glMatrixMode(GL_MODELVIEW);
        glClipPlane(GL_CLIP_PLANE0, keepAbove);
        glClipPlane(GL_CLIP_PLANE1, keepBelow);
        glEnable(GL_CLIP_PLANE0);
        glEnable(GL_CLIP_PLANE1);
        if (auto op = view.CachedOperation(false, false))
            op->SyncClipSetting();
    };
    struct Case {
        double x;
        bool hit;
    };
    for (const Case& c : {Case{0.3, true}, Case{0.0, false}, Case{0.6, false}, Case{-0.5, false}}) {
        const CRect rect = Around(ON_3dPoint(c.x, 0, 0), 2);
        EXPECT_EQ(Pick(rect, false, false).size(), c.hit ? 1u : 0u) << c.x;
        EXPECT_EQ(Pick(rect, false, true).size(), c.hit ? 1u : 0u) << c.x;
    }
    view.beforeDrawing = [&] {
        glDisable(GL_CLIP_PLANE0);
        glDisable(GL_CLIP_PLANE1);
        if (auto op = view.CachedOperation(false, false))
            op->SyncClipSetting();
    };
    EXPECT_EQ(Pick(Around(ON_3dPoint(0.0, 0, 0), 2), false, false).size(), 1u);
}

TEST_F(PickTest, FacesThatCullingHidesAreNotPickedByAnyVariant)
{
    // Two triangles and two quads side by side, one of each wound
    // anticlockwise on the screen and one clockwise, all inside the
    // rectangle. With face culling on the drawing shows only the faces the
    // culling keeps, and a pick finds those, whichever variant runs.
    auto ccwTriangle = NewShape();
    auto cwTriangle = NewShape();
    auto ccwQuad = NewShape();
    auto cwQuad = NewShape();
    const auto reversed = [](Drawable d) {
        std::reverse(d.vertices.begin(), d.vertices.end());
        return d;
    };
    view.drawables = {Primitive(GL_TRIANGLES, ccwTriangle, ON_3dPoint(-0.6, 0, 0), 0.2),
                      reversed(Primitive(GL_TRIANGLES, cwTriangle, ON_3dPoint(-0.2, 0, 0), 0.2)),
                      Primitive(GL_QUADS, ccwQuad, ON_3dPoint(0.2, 0, 0), 0.2),
                      reversed(Primitive(GL_QUADS, cwQuad, ON_3dPoint(0.6, 0, 0), 0.2))};
    view.SetModelViewMatrix(ON_Xform::IdentityTransformation);
    view.SetScale(1.0);
    const CRect all(0, 0, 200, 150);
    const std::set<const VymShape*> ccw{ccwTriangle.get(), ccwQuad.get()};
    const std::set<const VymShape*> cw{cwTriangle.get(), cwQuad.get()};
    const std::set<const VymShape*> every{ccwTriangle.get(), cwTriangle.get(), ccwQuad.get(), cwQuad.get()};
    struct Case {
        const char* what;
        bool cull;
        GLenum face;      // culled face
        GLenum frontFace; // winding of a front face
        std::set<const VymShape*> expected;
    };
    const Case cases[] = {
        {"no culling", false, GL_BACK, GL_CCW, every},
        {"back faces culled", true, GL_BACK, GL_CCW, ccw},
        {"front faces culled", true, GL_FRONT, GL_CCW, cw},
        {"back faces culled, clockwise front", true, GL_BACK, GL_CW, cw},
        {"both culled", true, GL_FRONT_AND_BACK, GL_CCW, {}},
    };
    for (const Case& c : cases) {
        view.beforeDrawing = [&] {
            if (c.cull)
                glEnable(GL_CULL_FACE);
            else
                glDisable(GL_CULL_FACE);
            glCullFace(c.face);
            glFrontFace(c.frontFace);
        };
        for (bool glSelect : {false, true}) {
            std::set<const VymShape*> found;
            for (const auto& hit : Pick(all, false, glSelect))
                found.insert(hit.first);
            EXPECT_EQ(found, c.expected) << c.what << (glSelect ? ", selection buffer" : ", storage buffer");
        }
    }
    view.beforeDrawing = [] {
        glDisable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CCW);
    };
    Pick(all, false, false);
}

TEST_F(PickTest, FaceOnQuadsAndPointsAreFoundInFrontAtEveryDepth)
{
    view.SetPerspectiveMode(true, false);
    for (double depth : {-0.5, -3.0, -20.0, -150.0}) {
        // The model's box puts the near and far planes at half and one and a
        // half times the depth, as a model around the quad would.
        const double d = -depth;
        view.model = BoxModel(ON_3dPoint(-d, -d, -1.5 * d), ON_3dPoint(d, d, -0.5 * d));
        auto quad = NewShape();
        auto points = NewShape();
        view.drawables = {Primitive(GL_QUADS, quad, ON_3dPoint(0, 0, depth), 0.1 * -depth),
                          Drawable{points, VyvPickOperation::PRIMITIVE_POINT, GL_POINTS,
                                   {ON_3dPoint(0.3 * -depth, 0, depth)}}};
        view.drawables[1].elements = false;
        view.SetModelViewMatrix(ON_Xform::IdentityTransformation);
        view.ReCalcScreenZ();
        view.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); // the frame front picks compare with
        ASSERT_TRUE(view.GetErrorText().empty()) << std::string(view.GetErrorText().begin(), view.GetErrorText().end());
        for (bool glSelect : {false, true}) {
            const Hits q = Pick(Around(ON_3dPoint(0, 0, depth), 2), true, glSelect);
            ASSERT_EQ(q.size(), 1u) << depth << " " << glSelect;
            EXPECT_EQ(q[0].first, quad.get());
            const Hits p = Pick(Around(ON_3dPoint(0.3 * -depth, 0, depth), 3), true, glSelect);
            ASSERT_EQ(p.size(), 1u) << depth << " " << glSelect;
            EXPECT_EQ(p[0].first, points.get());
        }
    }
}

TEST_F(PickTest, ARectangleOutsideTheWindowPicksNothing)
{
    view.drawables.push_back(Primitive(GL_TRIANGLES, NewShape(), ON_3dPoint(0, 0, 0), 0.9));
    for (bool front : {false, true})
        for (bool glSelect : {false, true}) {
            bool ok = false;
            EXPECT_TRUE(Pick(CRect(300, 300, 320, 320), front, glSelect, &ok).empty());
            EXPECT_TRUE(ok);
        }
    EXPECT_FALSE(VyvRenderingContext::IsDrawing());
}

TEST_F(PickTest, ADrawingThatThrowsOnceLeavesTheNextPickAndPaintSound)
{
    auto shape = NewShape();
    view.drawables.push_back(Primitive(GL_TRIANGLES, shape, ON_3dPoint(0, 0, 0), 0.5));
    const CRect rect = Around(ON_3dPoint(0, 0, 0), 2);
    view.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); // front picks compare with this frame
    for (bool front : {false, true})
        for (bool glSelect : {false, true}) {
            bool thrown = false;
            view.beforeDrawing = [&] {
                if (!thrown) {
                    thrown = true;
                    throw std::runtime_error("drawer failed");
                }
            };
            std::vector<VyvSelectionInfo> out(3);
            EXPECT_FALSE(view.PickElements(rect, &filter, out, front, glSelect));
            EXPECT_TRUE(out.empty());
            EXPECT_FALSE(VyvRenderingContext::IsDrawing());
            EXPECT_EQ(Pick(rect, front, glSelect).size(), 1u) << front << glSelect;
        }
    view.beforeDrawing = nullptr;
    view.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_TRUE(view.GetErrorText().empty());
}

TEST_F(PickTest, FiltersChooseTheModelTheSymbolModelOrNothing)
{
    view.drawables.push_back(Primitive(GL_TRIANGLES, NewShape(), ON_3dPoint(0, 0, 0), 0.5));
    const CRect rect = Around(ON_3dPoint(0, 0, 0), 2);
    filter.m_bModel = false;
    filter.m_bSymbolModel = false;
    const int draws = view.modelDraws;
    bool ok = false;
    EXPECT_TRUE(Pick(rect, false, false, &ok).empty());
    EXPECT_TRUE(ok);
    EXPECT_EQ(view.modelDraws, draws);
}

TEST_F(PickTest, AFrontPickTakesTheFacetUnderTheCursorNotANearerNeighbour)
{
    // Two quads meeting along x = 0 on a surface slanted in depth: near the
    // edge the pick window also covers the neighbour, which lies nearer to
    // the eye on one side. The facet under the cursor is the one the user
    // points at, whichever side of the edge is nearer.
    view.model = VymModel::CreateModel();
    for (double slope : {1.0, -1.0}) {
        auto left = NewShape();
        auto right = NewShape();
        const auto quad = [&](boost::intrusive_ptr<VymShape> shape, double x0, double x1) {
            return Drawable{shape, VyvPickOperation::PRIMITIVE_QUAD, GL_QUADS,
                            {ON_3dPoint(x0, -1, slope * x0), ON_3dPoint(x1, -1, slope * x1),
                             ON_3dPoint(x1, 1, slope * x1), ON_3dPoint(x0, 1, slope * x0)}};
        };
        view.drawables = {quad(left, -1, 0), quad(right, 0, 1)};
        view.SetModelViewMatrix(ON_Xform::IdentityTransformation);
        ASSERT_TRUE(view.Fit(false, 0.0, boost::none));
        view.model->IncChangedCount();
        view.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); // the frame front picks compare with
        const ON_2dPoint edge = view.Project(ON_3dPoint(0, 0, 0));
        const int column = static_cast<int>(std::floor(edge.x));
        const int row = static_cast<int>(edge.y);
        struct Case {
            const char* side;
            int x; // the cursor's pixel: its centre lies clear of the edge
            const VymShape* expected;
        };
        for (const Case& c : {Case{"left", column - 1, left.get()}, Case{"right", column + 1, right.get()}}) {
            // A window of 6 x 6 pixels reaches over the edge from either side.
            const CRect rect(c.x - 3, row - 3, c.x + 3, row + 3);
            for (bool glSelect : {false, true}) {
                const Hits hits = Pick(rect, true, glSelect);
                ASSERT_EQ(hits.size(), 1u) << c.side << " slope " << slope << " glSelect " << glSelect;
                EXPECT_EQ(hits[0].first, c.expected) << c.side << " slope " << slope << " glSelect " << glSelect;
            }
        }
    }
}

TEST_F(PickTest, AFrontPickStillFindsAPointBesideTheCursor)
{
    // Nothing under the cursor: the window lets a point two pixels away be
    // picked, by both front variants.
    auto points = NewShape();
    view.drawables = {Drawable{points, VyvPickOperation::PRIMITIVE_POINT, GL_POINTS, {ON_3dPoint(0, 0, 0)}}};
    view.drawables[0].elements = false;
    view.SetModelViewMatrix(ON_Xform::IdentityTransformation);
    view.SetScale(1.0);
    view.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    CRect rect = Around(ON_3dPoint(0, 0, 0), 3);
    rect.OffsetRect(2, 1);
    for (bool glSelect : {false, true}) {
        const Hits hits = Pick(rect, true, glSelect);
        ASSERT_EQ(hits.size(), 1u) << glSelect;
        EXPECT_EQ(hits[0].first, points.get()) << glSelect;
    }
}

TEST_F(PickTest, AColourPickTellsApartShapesNumberedBeyondTwoToTheTwentyFourth)
{
    // A float holds whole numbers exactly only up to 2^24: the shape drawn
    // after 2^24 others (number 2^24 + 1) read back as number 2^24, and the
    // pick named the shape before it.
    auto target = NewShape();
    auto other = NewShape();
    view.drawables = {Primitive(GL_TRIANGLES, target, ON_3dPoint(0, 0, 0), 0.5)};
    view.drawables[0].offset = 70000;
    constexpr unsigned kOthers = 1u << 24;
    view.beforeDrawing = [&] {
        // The shapes before it, drawn as nothing.
        const std::shared_ptr<VyvPickOperation> op = view.CachedOperation(true, false);
        for (unsigned i = 0; i < kOthers; ++i)
            op->PickShape(other, VyvPickOperation::PRIMITIVE_TRIANGLE, 1, &view.drawer, 0);
    };
    const Hits hits = Pick(Around(ON_3dPoint(0, 0, 0)), true, false);
    ASSERT_TRUE(std::dynamic_pointer_cast<VyvPickOperationColorFbo>(view.CachedOperation(true, false)));
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].first, target.get());
    EXPECT_EQ(hits[0].second, std::vector<unsigned>{70000});
}
