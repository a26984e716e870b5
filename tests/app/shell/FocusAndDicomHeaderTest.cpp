// The focus command's point of a picked triangle or point, and the DICOM
// header dialog's checks.
#include "app/frame/DicomHeaderEditDialog.h"
#include "app/shell/SetFocusCommand.h"

#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/drawer/VyvMeshSelectionPortion.h"
#include "core/drawer/VyvPointSetSelectionPortion.h"
#include "core/drawer/VyvSelectionInfo.h"
#include "mesh/VyaMesh.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/ScriptedUiBackEnd.h"

#include <gtest/gtest.h>

#include <cmath>

// Checks how FocusPointOfSelection turns a selection (instance path, shape and picked portion)
// into one point, and how the DICOM header dialog accepts or refuses typed values. The two focus
// tests build a small model, run a table of selections through the function and compare its
// out-parameter with a point worked out independently, first with empty paths and then under
// instances. The dialog test queues scripted answers, which DoModal takes in order, and then reads
// the messages and the dialog's members. An answer must be queued before the DoModal call that
// needs it.
TEST(SetFocusCommandTest, TheFocusIsTheTriangleCentroidOrThePickedPoint)
{
    const auto model = Vy::VymModel::CreateModel();
    auto mesh = model->Create<Vy::VymMesh>();
    auto primitive = boost::intrusive_ptr<Vy::VyaMesh>(new Vy::VyaMesh());
    primitive->SetVertexArray(std::make_shared<Vy::VyaMesh::VertexArray>(Vy::VyaMesh::VertexArray{
        ON_3dPoint(0, 0, 0), ON_3dPoint(3, 0, 0), ON_3dPoint(0, 3, 0), ON_3dPoint(3, 3, 3)}));
    // Triangle 1 has corners (3,0,0), (3,3,3) and (0,3,0), which sum to (6,6,3), so its centroid
    // is (2,2,1). Triangle 0 gives (1,1,0). With two triangles picked the first alone counts: the
    // mean of both would be (1.5,1.5,0.5).
    primitive->SetVertexIndexArray(std::make_shared<Vy::VyaMesh::TriangleIndexArray>(
        Vy::VyaMesh::TriangleIndexArray{{0, 1, 2}, {1, 3, 2}}));
    mesh->SetPrimitive(primitive);
    auto pointSet = model->Create<Vy::VymPointSet>();
    // The coordinates are exact in single precision, so the widened point can be compared with
    // EXPECT_EQ.
    pointSet->SetPoints({ON_3fPoint(1, 2, 3), ON_3fPoint(4.5f, 5, 6)});

    const auto triangles = [](std::vector<unsigned> ids) {
        auto portion = std::make_shared<Vy::VyvMeshSelectionTrianglePortion>();
        portion->m_elements = std::move(ids);
        return portion;
    };
    const auto points = [](std::vector<unsigned> ids) {
        auto portion = std::make_shared<Vy::VyvPointSetSelectionPortion>();
        portion->m_elements = std::move(ids);
        return portion;
    };
    // The empty braces that open each selection are its instance path. The point portion on a mesh
    // holds index 0, which the mesh does have as a triangle, so that case must fail by the kind of
    // portion and not by range.
    const struct {
        const char* what;
        Vy::VyvSelectionInfo selected;
        bool found;
        ON_3dPoint expected;
    } cases[] = {
        {"second triangle", {{}, mesh, triangles({1})}, true, ON_3dPoint(2, 2, 1)},
        {"first of two", {{}, mesh, triangles({0, 1})}, true, ON_3dPoint(1, 1, 0)},
        {"no triangle", {{}, mesh, triangles({})}, false, {}},
        {"triangle beyond the mesh", {{}, mesh, triangles({5})}, false, {}},
        {"a point", {{}, pointSet, points({1})}, true, ON_3dPoint(4.5, 5, 6)},
        {"no point", {{}, pointSet, points({})}, false, {}},
        {"point portion on a mesh", {{}, mesh, points({0})}, false, {}},
        {"no portion", {{}, mesh, nullptr}, false, {}},
    };
    for (const auto& c : cases) {
        // No expected point has these coordinates, so a call that returns true without writing the
        // point fails the comparison.
        ON_3dPoint point(-7, -7, -7);
        EXPECT_EQ(FocusPointOfSelection(c.selected, point), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(point, c.expected) << c.what;
        }
    }
}

// A picked element lies under the instances of its path: the view turns
// about the point where the triangle or point is drawn, so the focus is the
// centroid of the placed corners (a far translation over a mirror here),
// and an instance without a transform moves nothing.
TEST(SetFocusCommandTest, TheFocusIsWhereTheInstancesPlaceThePickedElement)
{
    const auto model = Vy::VymModel::CreateModel();
    auto mesh = model->Create<Vy::VymMesh>();
    auto primitive = boost::intrusive_ptr<Vy::VyaMesh>(new Vy::VyaMesh());
    const std::vector<ON_3dPoint> corners{ON_3dPoint(1, 2, 3), ON_3dPoint(4, 2, 3), ON_3dPoint(1, 8, 6)};
    primitive->SetVertexArray(std::make_shared<Vy::VyaMesh::VertexArray>(corners.begin(), corners.end()));
    primitive->SetVertexIndexArray(
        std::make_shared<Vy::VyaMesh::TriangleIndexArray>(Vy::VyaMesh::TriangleIndexArray{{0, 1, 2}}));
    mesh->SetPrimitive(primitive);
    auto pointSet = model->Create<Vy::VymPointSet>();
    pointSet->SetPoints({ON_3fPoint(1.5f, -2, 0.25f)});

    ON_Xform far = ON_Xform::IdentityTransformation;
    far.Translation(1e6, -2e5, 3e5);
    ON_Xform mirror = ON_Xform::IdentityTransformation;
    // Reflects in the plane x = 0. Together with the translation this makes the order matter: x =
    // 2 goes to 999998 when mirrored first, but to -1000002 when moved first.
    mirror.Mirror(ON_3dPoint(0, 0, 0), ON_3dVector(1, 0, 0));
    auto outer = model->Create<Vy::VymInstance>();
    outer->SetTransform(far);
    auto plain = model->Create<Vy::VymInstance>();
    auto inner = model->Create<Vy::VymInstance>();
    inner->SetTransform(mirror);
    // The path runs from the outermost instance to the innermost, so its transforms apply to a
    // point from the back to the front.
    const Vy::VyvSelectionInfo::InstancePath path{outer, plain, inner};

    // Brute force: every corner through the inner, then the outer placement.
    ON_3dPoint placed(0, 0, 0);
    // The corners' own centroid is (2,4,4), so the placed one comes to (999998, -199996, 300004).
    for (const ON_3dPoint& corner : corners)
        placed = placed + far * (mirror * corner);
    placed = placed / 3.0;

    auto triangle = std::make_shared<Vy::VyvMeshSelectionTrianglePortion>();
    triangle->m_elements = {0};
    auto point = std::make_shared<Vy::VyvPointSetSelectionPortion>();
    point->m_elements = {0};
    const struct {
        const char* what;
        Vy::VyvSelectionInfo selected;
        ON_3dPoint expected;
    } cases[] = {
        {"triangle", {path, mesh, triangle}, placed},
        {"point", {path, pointSet, point}, far * (mirror * ON_3dPoint(1.5, -2, 0.25))},
        {"untransformed instance only", {{plain}, pointSet, point}, ON_3dPoint(1.5, -2, 0.25)},
    };
    for (const auto& c : cases) {
        ON_3dPoint focus(-7, -7, -7);
        // An assertion, because after a failed call the comparisons below would only measure the
        // starting value.
        ASSERT_TRUE(FocusPointOfSelection(c.selected, focus)) << c.what;
        // The tolerance is relative, about 0.001 at x = 999998, since placing the corners and then
        // averaging may round differently from averaging first. The small absolute term keeps the
        // bound above zero for an expected coordinate of 0.
        EXPECT_NEAR(focus.x, c.expected.x, 1e-9 * std::fabs(c.expected.x) + 1e-12) << c.what;
        EXPECT_NEAR(focus.y, c.expected.y, 1e-9 * std::fabs(c.expected.y) + 1e-12) << c.what;
        EXPECT_NEAR(focus.z, c.expected.z, 1e-9 * std::fabs(c.expected.z) + 1e-12) << c.what;
    }
}

namespace {

// Takes over the constructors and overrides nothing, so the checks exercised are the base class's
// own.
class HeaderDialog : public DicomHeaderEditDialog
{
public:
    using DicomHeaderEditDialog::DicomHeaderEditDialog;
};

} // namespace

// A spacing of 0 is refused with its message, a z pitch below 0.001 by the
// range check; 0.001 passes; Cancel keeps the caller's values.
TEST(DicomHeaderEditDialogTest, SpacingsMustBePositiveAndThePitchInRange)
{
    auto ui = std::make_shared<ScriptedUiBackEnd>();
    // Stays in place to the end of the test, so it serves both dialogs below.
    ScopedUiBackEnd scope(ui);
    HeaderDialog dialog;
    dialog.m_dPixelSpacingX = 0.5;
    dialog.m_dPixelSpacingY = 0.5;
    dialog.m_dPitchZ = 1.0;
    dialog.m_strDescription = L"CT 120 slices";
    dialog.m_bZEditable = true;
    // The three answers serve a single DoModal: a refused OK leaves the dialog open for the next
    // answer. Here only the x spacing is wrong, as y and the pitch keep their valid starting
    // values.
    ui->QueueDialogAnswer(IDOK, {{DicomHeaderEditDialog::IDC_SPACING_X, L"0"}});
    // The spacing is now valid, so the refusal can come from the pitch alone.
    ui->QueueDialogAnswer(IDOK, {{DicomHeaderEditDialog::IDC_SPACING_X, L"0.25"},
                                 {DicomHeaderEditDialog::IDC_PITCH_Z, L"0.0005"}});
    ui->QueueDialogAnswer(IDOK, {{DicomHeaderEditDialog::IDC_PITCH_Z, L"0.001"}});
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(ui->GetMessageTexts().front(), L"PixelSpacingには正の値を指定してください");
    EXPECT_EQ(ui->GetMessageTexts().size(), 2u) << "the range check tells its own message";
    // The last answer did not type the spacing again, so 0.25 must have outlived the refused round
    // before it.
    EXPECT_DOUBLE_EQ(dialog.m_dPixelSpacingX, 0.25);
    EXPECT_DOUBLE_EQ(dialog.m_dPitchZ, 0.001);
    // The first field of the first showing carries the description, which shows that the members
    // set by the caller reach the dialog.
    EXPECT_EQ(ui->GetDialogs().front().request.fields.front().value, L"CT 120 slices");

    HeaderDialog cancelled;
    cancelled.m_dPixelSpacingX = 2.0;
    cancelled.m_dPitchZ = 3.0;
    // 9 would be a valid spacing, so it is the cancelling, not a check, that must keep it out of
    // the member.
    ui->QueueDialogAnswer(IDCANCEL, {{DicomHeaderEditDialog::IDC_SPACING_X, L"9"}});
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    EXPECT_DOUBLE_EQ(cancelled.m_dPixelSpacingX, 2.0);
}
