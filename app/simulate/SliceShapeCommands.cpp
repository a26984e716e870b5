/*
 * Runs one fixed sequence for three commands: find the view for the result, ask the dialog,
 * collect and place the meshes of the command's view, pass them as one primitive to a builder,
 * then show, texture and time the tube. The commands differ only in the builder they pass, and two
 * of them pass the same one. Each early return lies before ShowMeshesInView, the first step that
 * hands a shape to the target view.
 */
#include "app/simulate/SliceShapeCommands.h"

#include <chrono>
#include <limits>
#include <vector>

#include "app/frame/CollectViewMeshes.h"
#include "app/frame/ResultView.h"
#include "app/frame/ShownPlacements.h"
#include "app/simulate/ShrinkDialog.h"
#include "app/simulate/SliceExpansion.h"
#include "app/simulate/SliceHull.h"
#include "app/frame/ElapsedTime.h"
#include "core/model/MergeMeshShapes.h"
#include "core/model/VymFileTexture.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"

void RunSliceShapeCommand(Vy::VyvView* view, const SliceShapeBuilder& builder)
{
    Vy::VyvView* target = FindResultView(view);
    if (!target) {
        ReportMissingView();
        return;
    }
    ShrinkDialog dialog;
    if (dialog.DoModal() != IDOK)
        return;
    const int sliceCount = dialog.m_nStartSlice;
    // An unchecked limit stays at the largest finite double, so that side does not restrict the
    // heights: with only the minimum checked at 5 the range runs from 5 to kLargest. The two ends
    // are set independently and may end up in reverse order.
    constexpr double kLargest = std::numeric_limits<double>::max();
    ON_Interval zRange(-kLargest, kLargest);
    if (dialog.m_bCheckMin)
        zRange[0] = dialog.m_dMin;
    if (dialog.m_bCheckMax)
        zRange[1] = dialog.m_dMax;

    CWaitCursor wait;
    // Started after the dialog has closed, so the time the user spends in it is not counted. The
    // reading is taken before the result is shown, which leaves display and texture out as well.
    const auto start = std::chrono::steady_clock::now();
    const auto collected = CollectMeshesUnlessStopped(view, false);
    if (!collected)
        return;
    if (!CanPlaceShapes(view->GetModel().get(), *collected)) {
        AfxMessageBox(ShownPlacementText::kNotFinite, MB_OK, 0);
        return;
    }
    // The shape goes into the other view's model under no placement: the
    // meshes are sliced where the view shows them (each moved, a mirror
    // turned, by the placement of its instance). The one mesh to slice: the
    // only primitive itself, or all of them merged.
    boost::intrusive_ptr<Vy::VymModel> scratch;
    const boost::intrusive_ptr<const Vy::VyaMeshPrimitive> input =
        Vy::MergeMeshShapePrimitives(PlacedShapes(view->GetModel().get(), *collected, scratch));
    if (!input) {
        AfxMessageBox(SliceShapeText::kNoMesh, MB_OK, 0);
        return;
    }
    const boost::intrusive_ptr<Vy::VyaMeshPrimitive> built = builder(*input, zRange, sliceCount);
    const double seconds = SecondsSince(start);

    const boost::intrusive_ptr<Vy::VyaMesh> mesh(new Vy::VyaMesh);
    built->ShallowCopy(mesh);
    // The tube holds only vertices, texture coordinates and their index triples, so the normals
    // have to be made here, before the mesh is shown.
    mesh->CreateNormalPerTriangle();
    const auto shapes = ShowMeshesInView(target, view, {mesh});
    const boost::intrusive_ptr<Vy::VymModel> model = target->GetModel();
    // Made only now because showing the meshes resets the target's model first. All the new shapes
    // share this one texture.
    const auto texture = model->Create<Vy::VymFileTexture>();
    texture->SetTextureFilePath(dialog.m_strTexture.GetString());
    for (const auto& shape : shapes)
        shape->SetTexture(texture);
    ReportElapsedSeconds(seconds);
}

void ConvexHullCommand::OnCommand() { RunSliceShapeCommand(m_pView, BuildSliceHullMesh); }

void Test3DEnvelopeCommand::OnCommand() { RunSliceShapeCommand(m_pView, BuildSliceExpansionMesh); }

void Test3DExpansionCommand::OnCommand() { RunSliceShapeCommand(m_pView, BuildSliceExpansionMesh); }
