// Picking through a view with the model drawer: the elements of a mesh that
// has not been drawn since its display cache was made (the view's first
// pick, or the first after an edit) are found like those of a drawn one, by
// every pick operation.
#include "tests/core/view/ViewFixture.h"

#include "core/drawer/VycPickFilter.h"
#include "core/drawer/VyvMeshSelectionPortion.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/drawer/VyvPointSetSelectionPortion.h"
#include "core/model/VymPointSet.h"
#include "core/drawer/VyvSelectionInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vy;

namespace {

// Right triangles of side 10 with their right angles at (14 t + x0, 0).
boost::intrusive_ptr<VyaMesh> Triangles(double x0)
{
    boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
    auto vertices = std::make_shared<std::vector<ON_3dPoint>>();
    auto triangles = std::make_shared<std::vector<VyaMeshPrimitive::TriangleIndex>>();
    for (std::size_t t = 0; t < 4; ++t) {
        const double x = x0 + 14.0 * double(t);
        vertices->insert(vertices->end(), {ON_3dPoint(x, 0, 0), ON_3dPoint(x + 10, 0, 0), ON_3dPoint(x, 10, 0)});
        triangles->push_back({3 * t, 3 * t + 1, 3 * t + 2});
    }
    mesh->SetVertexArray(vertices);
    mesh->SetVertexIndexArray(triangles);
    return mesh;
}

// The mesh scaled about the model origin, then moved.
boost::intrusive_ptr<VyaMesh> Placed(boost::intrusive_ptr<VyaMesh> mesh, double scale, const ON_3dVector& offset)
{
    auto vertices = std::make_shared<std::vector<ON_3dPoint>>(*mesh->GetVertexArray());
    for (ON_3dPoint& v : *vertices)
        v = ON_3dPoint(v.x * scale, v.y * scale, v.z * scale) + offset;
    mesh->SetVertexArray(vertices);
    return mesh;
}

class ModelDrawerPick : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mesh->SetPrimitive(Triangles(0.0));
        model->GetWorkBody()->AddShape(mesh);
        view.model = model;
        ASSERT_TRUE(view.Open(128, 96));
        view.OnInitialUpdate();
        ASSERT_TRUE(view.Fit(false, 0.0, boost::none));
    }
    void TearDown() override { view.DestroyWindow(); }

    std::vector<VyvSelectionInfo> PickAt(const ON_3dPoint& p, VycPickFilter& filter, bool frontOnly, bool glSelect)
    {
        const ON_2dPoint q = view.Project(p);
        const int x = static_cast<int>(q.x);
        const int y = static_cast<int>(q.y);
        std::vector<VyvSelectionInfo> hits;
        view.PickElements(CRect(x - 1, y - 1, x + 1, y + 1), &filter, hits, frontOnly, glSelect);
        return hits;
    }

    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    boost::intrusive_ptr<VymMesh> mesh = model->Create<VymMesh>();
    VyTest::TestView view;
};

// What a pick asks for, where, and the element it must find (as text).
struct PickCase {
    std::string what;
    bool frontOnly, glSelect;
    int facet; // 0 none, 1 triangles, 2 edges, 3 corners
    ON_3dPoint at;
    std::string found;
};

std::string Found(const std::vector<VyvSelectionInfo>& hits)
{
    if (hits.size() != 1)
        return std::to_string(hits.size()) + " hits";
    const VyvSelectionPortion* portion = hits[0].m_portion.get();
    if (!portion)
        return "whole mesh";
    std::string text;
    if (const auto* t = dynamic_cast<const VyvMeshSelectionTrianglePortion*>(portion))
        for (unsigned e : t->m_elements)
            text += "triangle " + std::to_string(e);
    if (const auto* e = dynamic_cast<const VyvMeshSelectionEdgePortion*>(portion))
        for (const auto& pair : e->m_elements)
            text += "edge " + std::to_string(pair.first) + "-" + std::to_string(pair.second);
    if (const auto* v = dynamic_cast<const VyvMeshSelectionVertexPortion*>(portion))
        for (unsigned e : v->m_elements)
            text += "vertex " + std::to_string(e);
    return text;
}

const std::vector<PickCase>& Cases()
{
    // Triangle 2 at (30, 2); the lower side of triangle 1 (vertices 3 and 4)
    // at (19, 0); the upper corner of triangle 3 (vertex 11) at (42, 10).
    static const std::vector<PickCase> cases = {
        {"the whole mesh, selection buffer", false, true, 0, {30, 2, 0}, "whole mesh"},
        {"the whole mesh, front only", true, false, 0, {30, 2, 0}, "whole mesh"},
        {"the whole mesh, everything", false, false, 0, {30, 2, 0}, "whole mesh"},
        {"a triangle, everything", false, false, 1, {30, 2, 0}, "triangle 2"},
        {"a triangle, front only", true, false, 1, {30, 2, 0}, "triangle 2"},
        {"an edge, everything", false, false, 2, {19, 0, 0}, "edge 3-4"},
        {"an edge, front only", true, false, 2, {19, 0, 0}, "edge 3-4"},
        {"a corner, everything", false, false, 3, {42, 10, 0}, "vertex 11"},
        {"a corner, front only", true, false, 3, {42, 10, 0}, "vertex 11"},
    };
    return cases;
}

VycPickFilter Filter(int facet)
{
    VycPickFilter filter;
    filter.m_bFacetFace = facet == 1;
    filter.m_bFacetEdge = facet == 2;
    filter.m_bFacetVertex = facet == 3;
    return filter;
}

TEST_F(ModelDrawerPick, AMeshNotDrawnYetIsPickedByEveryOperation)
{
    for (const PickCase& c : Cases()) {
        // A new display cache for each case: a new primitive renews it.
        mesh->SetPrimitive(Triangles(0.0));
        VycPickFilter filter = Filter(c.facet);
        EXPECT_EQ(Found(PickAt(c.at, filter, c.frontOnly, c.glSelect)), c.found) << c.what;
        EXPECT_EQ(Found(PickAt(c.at, filter, c.frontOnly, c.glSelect)), c.found) << c.what << ", picked again";
    }
}

// An edit between a paint and the next pick (a tool that picks as the mouse
// moves) finds the mesh where it is now.
TEST_F(ModelDrawerPick, AMovedMeshIsPickedWhereItIsBeforeTheViewIsPaintedAgain)
{
    ASSERT_TRUE(view.DrawBitmap(CSize(128, 96), 1, view.GetBGColor(), false));
    mesh->SetPrimitive(Triangles(2.0));
    for (const PickCase& c : Cases()) {
        VycPickFilter filter = Filter(c.facet);
        const ON_3dPoint at = c.at + ON_3dVector(2, 0, 0);
        EXPECT_EQ(Found(PickAt(at, filter, c.frontOnly, c.glSelect)), c.found) << c.what;
    }
}

// Triangles of side 0.1 at 1e6, where single precision keeps 1/16: each
// operation finds the element under the cursor where it is drawn.
TEST_F(ModelDrawerPick, AMeshFarFromTheOriginIsPickedWhereItIsDrawn)
{
    const double scale = 0.01;
    const ON_3dVector far(1e6 + 1.0 / 3.0, 1e6 + 1.0 / 3.0, 0);
    for (const PickCase& c : Cases()) {
        mesh->SetPrimitive(Placed(Triangles(0.0), scale, far));
        ASSERT_TRUE(view.Fit(false, 0.0, boost::none));
        VycPickFilter filter = Filter(c.facet);
        const ON_3dPoint at = ON_3dPoint(c.at.x * scale, c.at.y * scale, 0) + far;
        EXPECT_EQ(Found(PickAt(at, filter, c.frontOnly, c.glSelect)), c.found) << c.what;
    }
}

// A point the view does not show (its segment is hidden, or its own colour
// is fully transparent) is not picked, by any operation and neither as a
// point nor as the point set: the picks drew every point of the set, so a
// click on an empty place, or a box over hidden points, selected points the
// user could not see. The points shown beside it are picked as before.
TEST_F(ModelDrawerPick, PointsTheViewDoesNotShowAreNotPicked)
{
    // Above the triangles' hypotenuses: (9, 9) shown, (22, 9) in a hidden
    // segment, (36, 9) with a transparent colour of its own.
    auto points = model->Create<VymPointSet>();
    points->SetPoints({ON_3fPoint(9, 9, 0), ON_3fPoint(22, 9, 0), ON_3fPoint(36, 9, 0)});
    points->GetModifiableColors() = {ON_Color(255, 0, 0, 255), ON_Color(0, 255, 0, 255), ON_Color(0, 0, 255, 0)};
    points->GetModifiableSegments() = {1, 2, 1};
    model->GetWorkBody()->AddShape(points);
    VyvModelDrawer& drawer = *view.GetModelDrawer();
    auto table = drawer.GetSegmentColorTable();
    table[1] = VyvModelDrawer::EncodeSegmentColor(0, 0, 0, 0); // each point's own colour
    table[2] = VyvModelDrawer::EncodeSegmentColor(0, 2, 0, 0); // hidden
    drawer.SetSegmentColorTable(table);
    drawer.SetPointSetSize(5.0);
    const auto found = [&](const ON_3dPoint& at, bool point, bool frontOnly, bool glSelect) {
        VycPickFilter filter;
        filter.m_bMesh = false;
        filter.m_bPoint = point;
        const auto hits = PickAt(at, filter, frontOnly, glSelect);
        std::string text;
        for (const VyvSelectionInfo& hit : hits) {
            const auto* portion = dynamic_cast<const VyvPointSetSelectionPortion*>(hit.m_portion.get());
            text += portion ? "points" : "the set";
            for (unsigned i : portion ? portion->m_elements : std::vector<unsigned>())
                text += " " + std::to_string(i);
        }
        return text;
    };
    const struct {
        const char* what;
        bool frontOnly, glSelect;
    } operations[] = {{"selection buffer", false, true}, {"front only", true, false}, {"everything", false, false}};
    for (const auto& o : operations)
        for (bool point : {true, false}) {
            SCOPED_TRACE(testing::Message() << o.what << (point ? ", points" : ", point sets"));
            EXPECT_EQ(found({9, 9, 0}, point, o.frontOnly, o.glSelect), point ? "points 0" : "the set");
            EXPECT_EQ(found({22, 9, 0}, point, o.frontOnly, o.glSelect), "");
            EXPECT_EQ(found({36, 9, 0}, point, o.frontOnly, o.glSelect), "");
        }
}

} // namespace
