// The element property report: the text of each kind of picked element,
// edges by their curve (line, arc, free curve; none), and the command that
// picks, marks and reports.
#include "app/meshcmd/MeasureElementPropertyCommand.h"
#include "core/model/ElementMarkerSymbol.h"
#include "core/drawer/VycPickFilter.h"
#include "core/drawer/VyvMeshSelectionPortion.h"
#include "core/framework/VycPickTool.h"
#include "core/model/VymCurve.h"
#include "core/model/VymEdge.h"
#include "core/model/VymFace.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/model/VymTEdge.h"
#include "core/model/VymVertex.h"
#include "mesh/VyaMesh.h"
#include "platform/opennurbs/ON_ArcCurve.h"
#include "platform/opennurbs/ON_LineCurve.h"
#include "platform/opennurbs/ON_NurbsCurve.h"
#include "platform/opennurbs/ON_PolyCurve.h"
#include "platform/win32/MessageBox.h"
#include "tests/app/meshcmd/ScriptedViewFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Vy::VymModel;

boost::intrusive_ptr<Vy::VymVertex> Vertex(VymModel& model, const ON_3dPoint& p)
{
    auto vertex = model.Create<Vy::VymVertex>();
    vertex->SetPoint(p);
    return vertex;
}

// An edge from a to b (a null end: no vertex) along `curve` (null: none).
boost::intrusive_ptr<Vy::VymEdge> Edge(VymModel& model, std::shared_ptr<ON_Curve> curve,
                                       std::optional<ON_3dPoint> a, std::optional<ON_3dPoint> b)
{
    auto edge = model.Create<Vy::VymEdge>();
    if (curve) {
        auto shape = model.Create<Vy::VymCurve>();
        shape->SetPrimitive(std::move(curve));
        edge->SetCurve(shape);
    }
    if (a)
        edge->SetVertex(0, Vertex(model, *a));
    if (b)
        edge->SetVertex(1, Vertex(model, *b));
    return edge;
}

// The quarter circle of radius 2 about (1, 1, 0) in a plane parallel to XY,
// from (3, 1, 0) to (1, 3, 0), of the length pi.
ON_Arc QuarterArc()
{
    return ON_Arc(ON_Circle(ON_3dPoint(1, 1, 0), 2.0), ON_HALFPI);
}

std::shared_ptr<ON_Curve> Nurbs(const std::vector<ON_3dPoint>& points, int order)
{
    auto curve = std::make_shared<ON_NurbsCurve>();
    EXPECT_TRUE(curve->CreateClampedUniformNurbs(3, order, static_cast<int>(points.size()), points.data()));
    return curve;
}

const wchar_t* const kLineEdge = L"[要素タイプ] エッジ(線分)\r\n[始点] (0.0000, 0.0000, 0.0000)\r\n"
                                 L"[終点] (3.0000, 4.0000, 0.0000)\r\n[長さ] 5.0000\r\n";
const wchar_t* const kArcEdge = L"[要素タイプ] エッジ(円弧)\r\n[始点] (3.0000, 1.0000, 0.0000)\r\n"
                                L"[終点] (1.0000, 3.0000, 0.0000)\r\n[長さ] 3.1416\r\n"
                                L"[円弧中心] (1.0000, 1.0000, 0.0000)\r\n[円弧半径] 2.0000\r\n"
                                L"[円弧Axisベクトル] (0.0000, 0.0000, 1.0000)\r\n"
                                L"[円弧Refベクトル] (1.0000, 0.0000, 0.0000)\r\n[円弧の中心角] 90.0000\r\n";

} // namespace

// Each kind of element with its full text; an edge is named by its curve
// (the arc also when it comes as a NURBS curve, a curve bent by less than
// 0.001 a line); an edge whose first co-edge runs against it starts at its
// vertex 1; an edge without curve or vertices is still reported; other
// shapes give no text.
TEST(ElementProperties, TextOfEachKind)
{
    const auto model = VymModel::CreateModel();
    auto mesh = VyTest::AddBoxShape(*model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3));
    auto flat = mesh->GetModifiablePrimitive();
    flat->SetVertexArray(std::make_shared<Vy::VyaMesh::VertexArray>(
        Vy::VyaMesh::VertexArray{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(1, 2, 3), ON_3dPoint(0, 2, 0)}));
    flat->SetVertexIndexArray(std::make_shared<Vy::VyaMesh::TriangleIndexArray>(
        Vy::VyaMesh::TriangleIndexArray{{0, 1, 2}, {3, 2, 0}}));

    auto points = model->Create<Vy::VymPointSet>();
    points->SetPoints({ON_3fPoint(1, 2, 3), ON_3fPoint(-1, 0, 5)});
    auto empty = model->Create<Vy::VymPointSet>();

    auto reversed = Edge(*model, std::make_shared<ON_LineCurve>(ON_3dPoint(0, 0, 0), ON_3dPoint(3, 4, 0)),
                         ON_3dPoint(0, 0, 0), ON_3dPoint(3, 4, 0));
    auto tedge = model->Create<Vy::VymTEdge>();
    tedge->SetEdge(reversed);
    tedge->SetReverse3D(true);

    auto arcNurbs = std::make_shared<ON_NurbsCurve>();
    ASSERT_EQ(QuarterArc().GetNurbForm(*arcNurbs), 2);

    struct Case
    {
        const char* name;
        boost::intrusive_ptr<Vy::VymShape> shape;
        int triangle;
        std::wstring text;
    };
    const Case cases[] = {
        {"mesh", mesh, -1,
         L"[要素タイプ] 三角形メッシュ\r\n[ポリゴン数] 2\r\n[頂点数] 4\r\n"
         L"[バウンディングボックス] (0.000000,0.000000,0.000000) - (1.000000,2.000000,3.000000)\r\n"
         L"[バウンディングボックスサイズ] (3.741657)\r\n"},
        {"triangle in index order", mesh, 1,
         L"[要素タイプ] ファセットフェース\r\n[1点目] (0.000000, 2.000000, 0.000000)\r\n"
         L"[2点目] (1.000000, 2.000000, 3.000000)\r\n[3点目] (0.000000, 0.000000, 0.000000)\r\n"},
        {"point set", points, -1,
         L"[要素タイプ] 点群\r\n[点数] 2\r\n[バウンディングボックス] (-1.000000,0.000000,3.000000) - "
         L"(1.000000,2.000000,5.000000)\r\n"},
        {"empty point set", empty, -1, L"[要素タイプ] 点群\r\n[点数] 0\r\n"},
        {"vertex", Vertex(*model, ON_3dPoint(1.5, -2, 0.25)), -1,
         L"[要素タイプ] 頂点\r\n[座標] (1.500000, -2.000000, 0.250000)\r\n"},
        {"line", Edge(*model, std::make_shared<ON_LineCurve>(ON_3dPoint(0, 0, 0), ON_3dPoint(3, 4, 0)),
                      ON_3dPoint(0, 0, 0), ON_3dPoint(3, 4, 0)),
         -1, kLineEdge},
        {"nearly straight", Edge(*model, Nurbs({ON_3dPoint(0, 0, 0), ON_3dPoint(1.5, 2, 0.001), ON_3dPoint(3, 4, 0)}, 3),
                                 ON_3dPoint(0, 0, 0), ON_3dPoint(3, 4, 0)),
         -1, L""},
        {"arc", Edge(*model, std::make_shared<ON_ArcCurve>(QuarterArc()), ON_3dPoint(3, 1, 0), ON_3dPoint(1, 3, 0)),
         -1, kArcEdge},
        {"arc as NURBS", Edge(*model, arcNurbs, ON_3dPoint(3, 1, 0), ON_3dPoint(1, 3, 0)), -1, kArcEdge},
        {"reversed co-edge", reversed, -1,
         L"[要素タイプ] エッジ(線分)\r\n[始点] (3.0000, 4.0000, 0.0000)\r\n"
         L"[終点] (0.0000, 0.0000, 0.0000)\r\n[長さ] 5.0000\r\n"},
        {"free curve",
         Edge(*model, Nurbs({ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 0), ON_3dPoint(2, -1, 0), ON_3dPoint(3, 0, 0)}, 4),
              ON_3dPoint(0, 0, 0), ON_3dPoint(3, 0, 0)),
         -1, L""},
        {"no curve", Edge(*model, nullptr, ON_3dPoint(0, 0, 0), ON_3dPoint(3, 4, 0)), -1,
         L"[要素タイプ] エッジ(曲線なし)\r\n[始点] (0.0000, 0.0000, 0.0000)\r\n"
         L"[終点] (3.0000, 4.0000, 0.0000)\r\n[長さ] 0.0000\r\n"},
        {"no vertices",
         Edge(*model, std::make_shared<ON_LineCurve>(ON_3dPoint(0, 0, 0), ON_3dPoint(3, 4, 0)), std::nullopt,
              std::nullopt),
         -1, kLineEdge},
        {"neither", Edge(*model, nullptr, std::nullopt, ON_3dPoint(3, 4, 0)), -1,
         L"[要素タイプ] エッジ(曲線なし)\r\n[始点] なし\r\n[終点] (3.0000, 4.0000, 0.0000)\r\n[長さ] 0.0000\r\n"},
        {"face", model->Create<Vy::VymFace>(), -1, L""},
    };
    for (const Case& c : cases) {
        const std::wstring text = FormatElementProperties(c.shape, c.triangle);
        if (std::string(c.name) == "nearly straight") {
            EXPECT_EQ(text.rfind(L"[要素タイプ] エッジ(線分)\r\n", 0), 0u) << c.name;
        } else if (std::string(c.name) == "free curve") {
            EXPECT_EQ(text.rfind(L"[要素タイプ] エッジ(自由曲線)\r\n[始点] (0.0000, 0.0000, 0.0000)\r\n", 0), 0u)
                << c.name;
            EXPECT_EQ(text.find(L"円弧"), std::wstring::npos) << c.name;
        } else if (std::string(c.name) == "arc as NURBS") {
            // The fitted plane's axes may come out with a rounding below zero.
            std::wstring unsigned_ = text;
            for (size_t at; (at = unsigned_.find(L"-0.0000")) != std::wstring::npos;)
                unsigned_.erase(at, 1);
            EXPECT_EQ(unsigned_, c.text) << c.name;
        } else {
            EXPECT_EQ(text, c.text) << c.name;
        }
    }
}

// The curves' own arc test: an arc is found with its centre, radius and
// sense whichever class holds it; a circle is a whole arc; a line, a wave
// and a curve that runs back over its circle are none; a plane the arc
// leaves rejects it.
TEST(ElementProperties, ArcsOfCurves)
{
    ON_Arc arc;
    const ON_ArcCurve quarter(QuarterArc());
    ON_NurbsCurve nurbs;
    ASSERT_EQ(QuarterArc().GetNurbForm(nurbs), 2);
    for (const ON_Curve* curve : {static_cast<const ON_Curve*>(&quarter), static_cast<const ON_Curve*>(&nurbs)}) {
        ASSERT_TRUE(curve->IsArc(nullptr, &arc, 0.1));
        EXPECT_NEAR(arc.radius, 2.0, 1e-9);
        EXPECT_NEAR(arc.Center().DistanceTo(ON_3dPoint(1, 1, 0)), 0.0, 1e-9);
        EXPECT_NEAR(arc.AngleDegrees(), 90.0, 1e-9);
        EXPECT_NEAR(arc.StartPoint().DistanceTo(ON_3dPoint(3, 1, 0)), 0.0, 1e-9);
        EXPECT_NEAR(arc.EndPoint().DistanceTo(ON_3dPoint(1, 3, 0)), 0.0, 1e-9);
        const ON_Plane xy(ON_3dPoint(0, 0, 0), ON_3dVector(0, 0, 1));
        const ON_Plane xz(ON_3dPoint(0, 0, 0), ON_3dVector(0, 1, 0));
        EXPECT_TRUE(curve->IsArc(&xy, nullptr, 0.1));
        EXPECT_FALSE(curve->IsArc(&xz, nullptr, 0.1));
    }

    ON_NurbsCurve circle;
    ASSERT_EQ(ON_Arc(ON_Circle(ON_3dPoint(0, 0, 5), 1.5), ON_2PI).GetNurbForm(circle), 2);
    ASSERT_TRUE(circle.IsArc(nullptr, &arc, 0.01));
    EXPECT_NEAR(arc.AngleDegrees(), 360.0, 1e-6);
    EXPECT_NEAR(arc.radius, 1.5, 1e-9);

    const auto wave = Nurbs({ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 0), ON_3dPoint(2, -1, 0), ON_3dPoint(3, 0, 0)}, 4);
    const ON_LineCurve line(ON_3dPoint(0, 0, 0), ON_3dPoint(3, 4, 0));
    EXPECT_FALSE(wave->IsArc(nullptr, nullptr, 0.1));
    EXPECT_FALSE(line.IsArc(nullptr, nullptr, 0.1));

    // Out along a quarter of the unit circle and back to its middle: on the
    // circle throughout, but not one arc.
    ON_PolyCurve toAndFro;
    const ON_Circle unit(ON_3dPoint(0, 0, 0), 1.0);
    ASSERT_TRUE(toAndFro.Append(new ON_ArcCurve(ON_Arc(unit, ON_Interval(0.0, ON_HALFPI)))));
    auto* back = new ON_ArcCurve(ON_Arc(unit, ON_Interval(ON_PI / 4, ON_HALFPI)));
    ASSERT_TRUE(back->Reverse());
    back->SetDomain(1.0, 2.0);
    ASSERT_TRUE(toAndFro.Append(back));
    EXPECT_FALSE(toAndFro.IsArc(nullptr, nullptr, 0.1));
    const ON_ArcCurve outOnly(ON_Arc(unit, ON_Interval(0.0, ON_HALFPI)));
    EXPECT_TRUE(outOnly.IsArc(nullptr, nullptr, 0.1));
}

// An edge whose curve cannot be measured (a point of it not a number, as
// a failed computation leaves it) is still reported, with the length 0 as
// for any curve the report cannot measure, rather than ending the command
// with the measuring curve's own refusal in English.
TEST(ElementProperties, AnEdgeOfAnUnmeasurableCurveHasTheLengthZero)
{
    const auto model = VymModel::CreateModel();
    const ON_3dPoint from(std::nan(""), 1, 1);
    const ON_3dPoint to(1e6, -2.5, 1e5);
    const auto edge = Edge(*model, std::make_shared<ON_LineCurve>(from, to), ON_3dPoint(0, 1, 1), to);
    std::wstring text;
    ASSERT_NO_THROW(text = FormatElementProperties(edge, -1));
    EXPECT_EQ(text.rfind(L"[要素タイプ] エッジ(", 0), 0u) << text;
    EXPECT_NE(text.find(L"[始点] (0.0000, 1.0000, 1.0000)\r\n[終点] (1000000.0000, -2.5000, 100000.0000)\r\n"
                        L"[長さ] 0.0000\r\n"),
              std::wstring::npos);
}

// The length is the curve's own, not that of a polyline along it: half
// circles of the radii 0.002, 2 and 2000 (about a centre at 1e6) report
// pi times the diameter, which chords 0.001 from the curve fell short of
// by up to a tenth.
TEST(ElementProperties, AnArcReportsItsWholeLength)
{
    const auto model = VymModel::CreateModel();
    for (const auto& [radius, length] : {std::pair<double, const wchar_t*>{0.002, L"0.0063"}, {2.0, L"6.2832"},
                                         {2000.0, L"6283.1853"}}) {
        const ON_Arc half(ON_Circle(ON_3dPoint(1e6, 1e6, 0), radius), ON_PI);
        const auto edge = Edge(*model, std::make_shared<ON_ArcCurve>(half), half.StartPoint(), half.EndPoint());
        const std::wstring text = FormatElementProperties(edge, -1);
        EXPECT_NE(text.find(std::wstring(L"[長さ] ") + length + L"\r\n"), std::wstring::npos) << radius;
    }
}

namespace {

// A scripted view with a symbol model, as a drawn view has.
class SymbolView : public VyTest::ScriptedView
{
public:
    SymbolView() { m_symbolModel = VymModel::CreateModel(); }
};

class MeasureCommand : public MeshCommandTest::ScriptedViewTest<SymbolView>
{
protected:
    // The next click picks this record; the pick tool's filter and the
    // symbol model's work-body shapes are noted while the command runs.
    void PickNext(Vy::VyvSelectionInfo record)
    {
        actions.Post([this] {
            auto tool = std::dynamic_pointer_cast<Vy::VycPickTool>(view.GetCurrentTool());
            ASSERT_TRUE(tool);
            filter = *tool->GetPickFilter();
            guide = tool->GetGuideMessage();
        });
        view.picker = [record](const CRect&) { return std::vector<Vy::VyvSelectionInfo>{record}; };
        view.PostMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
        view.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
        actions.Post([this] { marked = view.GetSymbolModel()->GetWorkBody()->GetShapes().size(); });
    }
    std::vector<std::wstring> Reports() const
    {
        std::vector<std::wstring> texts;
        for (const auto& dialog : ui->GetDialogs())
            texts.push_back(dialog.request.fields.front().value);
        return texts;
    }

    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    boost::intrusive_ptr<Vy::VymMesh> mesh = VyTest::AddBoxShape(*model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3));
    Vy::VycPickFilter filter;
    std::wstring guide;
    size_t marked = 0;
};

} // namespace

// With the facet pick as the view's tool only mesh triangles are offered;
// the picked triangle is reported while its marker is in the symbol model,
// which it leaves afterwards; the facet pick is the view's tool again.
TEST_F(MeasureCommand, AFacetPickReportsTheTriangle)
{
    auto facetPick = std::make_shared<Vy::VycPickTool>();
    auto facets = std::make_shared<Vy::VycPickFilter>();
    facets->m_bFacetFace = true;
    facetPick->SetPickFilter(facets);
    view.SetCurrentTool(facetPick);
    auto portion = std::make_shared<Vy::VyvMeshSelectionTrianglePortion>();
    portion->m_elements = {4};
    PickNext(Vy::VyvSelectionInfo({}, mesh, portion));
    ui->QueueDialogAnswer(IDOK);
    const size_t before = view.GetSymbolModel()->GetWorkBody()->GetShapes().size();

    MeasureElementPropertyCommand(&view).DoCommand();
    EXPECT_EQ(Reports(), std::vector<std::wstring>{FormatElementProperties(mesh, 4)});
    EXPECT_EQ(Reports().front().rfind(L"[要素タイプ] ファセットフェース", 0), 0u);
    EXPECT_TRUE(filter.m_bMesh && filter.m_bFacetFace);
    EXPECT_FALSE(filter.m_bVertex || filter.m_bEdge || filter.m_bPointSet || filter.m_bFace);
    EXPECT_EQ(guide, L"エッジ、頂点またはメッシュを選択してください。\nESCキーを押すとキャンセルします。");
    EXPECT_EQ(marked, before + 1) << "the marker is drawn while the report is open";
    EXPECT_EQ(view.GetSymbolModel()->GetWorkBody()->GetShapes().size(), before);
    EXPECT_EQ(view.GetCurrentTool(), facetPick);
    EXPECT_TRUE(ui->GetMessageTexts().empty());
}

// Otherwise vertices, edges, meshes and point sets are offered; a whole mesh
// gets the mesh report; a shape of another kind gets none, and Esc ends
// the command without one; no marker stays behind.
TEST_F(MeasureCommand, WholeShapesOtherKindsAndEscape)
{
    PickNext(Vy::VyvSelectionInfo({}, mesh));
    ui->QueueDialogAnswer(IDOK);
    MeasureElementPropertyCommand(&view).DoCommand();
    EXPECT_TRUE(filter.m_bVertex && filter.m_bEdge && filter.m_bMesh && filter.m_bPointSet);
    EXPECT_FALSE(filter.m_bFacetFace || filter.m_bFace || filter.m_bBody);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports().front().rfind(L"[要素タイプ] 三角形メッシュ\r\n[ポリゴン数] 12\r\n", 0), 0u);

    PickNext(Vy::VyvSelectionInfo({}, model->Create<Vy::VymFace>()));
    MeasureElementPropertyCommand(&view).DoCommand();
    actions.Post([&] { view.PostMessage(WM_KEYDOWN, VK_ESCAPE, 1); });
    MeasureElementPropertyCommand(&view).DoCommand();
    EXPECT_EQ(Reports().size(), 1u);
    EXPECT_TRUE(view.GetSymbolModel()->GetWorkBody()->GetShapes().empty());
    EXPECT_EQ(view.GetCurrentTool(), previous);
    EXPECT_TRUE(ui->GetMessageTexts().empty());
}
