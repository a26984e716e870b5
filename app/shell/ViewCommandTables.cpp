/*
 * Ties menu command numbers to the code that builds their commands, as three constant tables that
 * other code reads through spans. Each row holds the number, the command's name, an extra integer,
 * a bool and a builder. The builders are instances of four small templates that share one
 * signature, so commands with different constructors fit the same column: whoever holds a row
 * passes a view and the row's extra and receives an owned command. Adding a command means adding
 * its header and one row whose builder matches the constructor.
 */
#include "app/frame/ViewCommandTable.h"

#include "app/exchange/ExportPLYCommand.h"
#include "app/exchange/ExportShapeCommand.h"
#include "app/exchange/ImportDICOMCommand.h"
#include "app/exchange/ImportFacetCommand.h"
#include "app/exchange/ImportPLY2Command.h"
#include "app/exchange/ImportPointSetCommand.h"
#include "app/exchange/ImportRhinoCommand.h"
#include "app/exchange/ImportVoxelCommand.h"
#include "app/heal/ExtractOuterShellPolygonCommand.h"
#include "app/heal/PolygonHealCommand.h"
#include "app/meshcmd/BrepFaceCommands.h"
#include "app/meshcmd/CheckMeshCollisionCommand.h"
#include "app/meshcmd/CheckMeshCommand.h"
#include "app/meshcmd/CreateInnerOuterMeshCommand.h"
#include "app/meshcmd/CreateMeshNormalVectorCommand.h"
#include "app/meshcmd/DeleteMeshUpperZCommand.h"
#include "app/meshcmd/ExtrudeMeshCommand.h"
#include "app/meshcmd/GenerateDividedPointsCommand.h"
#include "app/meshcmd/HealMeshCommands.h"
#include "app/meshcmd/MeasureElementPropertyCommand.h"
#include "app/meshcmd/ModelEditCommands.h"
#include "app/meshcmd/OffsetCommands.h"
#include "app/meshcmd/PolygonDistanceCommand.h"
#include "app/meshcmd/ResizeMeshCommand.h"
#include "app/meshcmd/ScreenshotCommand.h"
#include "app/meshcmd/SmoothMeshCommands.h"
#include "app/meshcmd/TestMeshDefectCommands.h"
#include "app/pointset/DragPointSetCommand.h"
#include "app/pointset/EditSegmentInfoCommand.h"
#include "app/pointset/ImportSegmentPlaneCommand.h"
#include "app/pointset/WalkThroughCommand.h"
#include "app/shell/CheckBrepTopologyCommand.h"
#include "app/simulate/CalcVolumeCommand.h"
#include "app/shell/SetFocusCommand.h"
#include "app/simulate/CStretchMeshCommand.h"
#include "app/simulate/CreateDistancePictureCommand.h"
#include "app/simulate/SliceShapeCommands.h"
#include "app/simulate/Test2DSimulationCommands.h"
#include "app/voxel/AnalyzeVoxelCommand.h"
#include "app/voxel/ExportSlicePlygonDistanceVoxel.h"
#include "app/voxel/ExtractBorderVoxelCommand.h"
#include "app/voxel/FillInsideVoxelCommand.h"
#include "app/voxel/PolygonToVoxelCommand.h"
#include "app/voxel/VoxelMorphologyCommands.h"
#include "app/voxel/VoxelNeutralSurfaceCommand.h"
#include "app/voxel/VoxelSmoothNormalCommand.h"
#include "app/voxel/ViewBoxCommand.h"
#include "app/voxel/VoxelToPolygonCommand.h"
#include "platform/mfc/CCmdTarget.h"
#include "platform/mfc/CCmdUI.h"


namespace {

// The builder for a command whose constructor needs only the view. The second parameter is unnamed
// because the extra plays no part here; the rows that use this builder carry -1 there. T must
// derive publicly from Vy::VycCommand, or the conversion of the returned pointer does not compile.
template <class T>
std::unique_ptr<Vy::VycCommand> Make(Vy::VyvView* view, int)
{
    // A new command is built at each call and owned by the caller, so no state passes from one run
    // to the next through the table. The view is handed on as a raw pointer and is not owned by
    // this builder.
    return std::make_unique<T>(view);
}

// For commands built with the view and the entry's flag (its extra).
template <class T>
std::unique_ptr<Vy::VycCommand> MakeWithFlag(Vy::VyvView* view, int extra)
{
    // Any extra but 0 becomes true: row 33090 has 0 and builds CheckMeshCollisionCommand with
    // false, row 33100 has 1 and builds it with true. A row with the usual -1 would also give
    // true, so a row using this builder has to state its 0 or 1 explicitly.
    return std::make_unique<T>(view, extra != 0);
}

// For commands built with the view and the entry's mode (its extra).
template <class T>
std::unique_ptr<Vy::VycCommand> MakeWithMode(Vy::VyvView* view, int extra)
{
    // The extra reaches the constructor unchanged, so its range is the command's to check.
    // CalcVolumeCommand takes 0 to 4 and throws std::invalid_argument for anything else; a row
    // left at -1 would compile and fail only when the command is built. The modes are written out
    // in the rows because the numbers do not run on: 33067, 33068, 33070, 33072 and 33093 stand
    // for 0, 1, 2, 3 and 4.
    return std::make_unique<T>(view, extra);
}

// A command that finds its views itself.
template <class T>
std::unique_ptr<Vy::VycCommand> MakeWithoutView(Vy::VyvView*, int)
{
    // Both arguments are dropped; the parameters are there only so that the function has the same
    // signature as the other builders and fits the same column.
    return std::make_unique<T>();
}

// In the order of the view's message map.
const ViewCommandEntry kViewCommands[] = {
    {32895, "CCheckFaceCommand", -1, false, Make<CCheckFaceCommand>},
    {33126, "CPolygonDistanceCommand", -1, false, Make<CPolygonDistanceCommand>},
    {33128, "CStretchMeshCommand", -1, false, Make<CStretchMeshCommand>},
    {33129, "CDeleteMeshUpperZCommand", -1, false, Make<CDeleteMeshUpperZCommand>},
    {33132, "CScreenshotCommand", -1, false, Make<CScreenshotCommand>},
    {33134, "CCreateDistancePictureCommand", -1, false, Make<CCreateDistancePictureCommand>},
    {33135, "CResizeMeshCommand", -1, false, Make<CResizeMeshCommand>},
    {33023, "AnalyzeVoxelCommand", -1, false, Make<AnalyzeVoxelCommand>},
    {33144, "TransformCommand", -1, false, Make<TransformCommand>},
    {33149, "ExtractOuterShellPolygonCommand", -1, false, Make<ExtractOuterShellPolygonCommand>},
    {33150, "ExportSlicePlygonDistanceVoxel", -1, false, MakeWithoutView<ExportSlicePlygonDistanceVoxel>},
    {32789, "DeleteShapeCommand", -1, true, Make<DeleteShapeCommand>},
    {32985, "MeasureElementPropertyCommand", -1, false, Make<MeasureElementPropertyCommand>},
    {32995, "ImportDICOMCommand", -1, true, Make<ImportDICOMCommand>},
    {33127, "ImportPLY2Command", -1, true, Make<ImportPLY2Command>},
    {33053, "ConvexHullCommand", -1, true, Make<ConvexHullCommand>},
    {33055, "OffsetMeshCommand", -1, true, Make<OffsetMeshCommand>},
    {33109, "OffsetCylinderCommand", -1, true, Make<OffsetCylinderCommand>},
    {33061, "Test2DExpansionCommand", -1, true, Make<Test2DExpansionCommand>},
    {33062, "Test3DExpansionCommand", -1, true, Make<Test3DExpansionCommand>},
    {33076, "Test2DEnvelopeCommand", -1, true, Make<Test2DEnvelopeCommand>},
    {33077, "Test3DEnvelopeCommand", -1, true, Make<Test3DEnvelopeCommand>},
    {33067, "CalcVolumeCommand", 0, true, MakeWithMode<CalcVolumeCommand>},
    {33068, "CalcVolumeCommand", 1, true, MakeWithMode<CalcVolumeCommand>},
    {33070, "CalcVolumeCommand", 2, true, MakeWithMode<CalcVolumeCommand>},
    {33072, "CalcVolumeCommand", 3, true, MakeWithMode<CalcVolumeCommand>},
    {33093, "CalcVolumeCommand", 4, true, MakeWithMode<CalcVolumeCommand>},
    {33073, "PolygonToVoxelCommand", -1, true, Make<PolygonToVoxelCommand>},
    {33107, "DivisionVoxelCommand", -1, true, Make<DivisionVoxelCommand>},
    {33075, "VoxelToPolygonCommand", -1, true, Make<VoxelToPolygonCommand>},
    {33079, "TestMeshFreeEdgeCommand", -1, true, Make<TestMeshFreeEdgeCommand>},
    {33081, "HealMeshFreeEdgeCommand", -1, true, Make<HealMeshFreeEdgeCommand>},
    {33094, "TestMeshDegenCommand", -1, true, Make<TestMeshDegenCommand>},
    {33095, "HealMeshDegenCommand", -1, true, Make<HealMeshDegenCommand>},
    {33085, "SmoothMeshByNormalCommand", -1, true, Make<SmoothMeshByNormalCommand>},
    {33082, "VoxelErosionCommand", -1, true, Make<VoxelErosionCommand>},
    {33115, "VoxelDilationCommand", -1, true, Make<VoxelDilationCommand>},
    {33103, "ExtractBorderVoxelCommand", -1, true, Make<ExtractBorderVoxelCommand>},
    {33114, "VoxelNeutralSurfaceCommand", -1, false, Make<VoxelNeutralSurfaceCommand>},
    {33142, "FillInsideVoxelCommand", -1, false, Make<FillInsideVoxelCommand>},
    {32997, "CreateMeshNormalVectorCommand", -1, false, Make<CreateMeshNormalVectorCommand>},
    {33087, "SimplifyPolygonCommand", -1, true, Make<SimplifyPolygonCommand>},
    {33089, "VoxelSmoothNormalCommand", -1, true, Make<VoxelSmoothNormalCommand>},
    {33147, "PolygonHealCommand", -1, true, Make<PolygonHealCommand>},
    {33091, "ExtrudeMeshCommand", -1, true, Make<ExtrudeMeshCommand>},
    {33090, "CheckMeshCollisionCommand", 0, true, MakeWithFlag<CheckMeshCollisionCommand>},
    {33100, "CheckMeshCollisionCommand", 1, true, MakeWithFlag<CheckMeshCollisionCommand>},
    {33098, "CreateInnerOuterMeshCommand", -1, true, Make<CreateInnerOuterMeshCommand>},
    {33096, "SetFocusCommand", -1, true, Make<SetFocusCommand>},
    {33116, "ViewBoxCommand", -1, true, Make<ViewBoxCommand>},
    {33138, "CCreateDistancePictureCommand", -1, false, Make<CCreateDistancePictureCommand>},
    {33140, "CResizeMeshCommand", -1, false, Make<CResizeMeshCommand>},
    {33146, "GenerateDividedPointsCommand", -1, true, Make<GenerateDividedPointsCommand>},
    {33123, "EditSegmentInfoCommand", -1, true, Make<EditSegmentInfoCommand>},
    {33122, "ImportSegmentPlaneCommand", -1, true, Make<ImportSegmentPlaneCommand>},
    {33120, "DragPointSetCommand", -1, true, Make<DragPointSetCommand>},
    {33130, "WalkThroughCommand", -1, true, Make<WalkThroughCommand>},
    {32996, "ImportFacetCommand", -1, true, Make<ImportFacetCommand>},
    {33117, "ImportPointSetCommand", -1, true, Make<ImportPointSetCommand>},
    {32906, "ImportRhinoCommand", -1, true, Make<ImportRhinoCommand>},
    {33124, "ImportVoxelCommand", -1, true, Make<ImportVoxelCommand>},
    {32993, "ExportShapeCommand", -1, true, Make<ExportShapeCommand>},
    {33125, "ExportPLYCommand", -1, true, Make<ExportPLYCommand>},
};

// Kept apart from the main table, which has neither of these numbers. 32896 appears here and in
// the B-rep table with a different command, so a lookup has to know which kind of view it serves
// before it searches by number.
const ViewCommandEntry kFacetViewCommands[] = {
    {32896, "CheckMeshCommand", -1, false, Make<CheckMeshCommand>},
    {32986, "MergeMeshCommand", -1, false, Make<MergeMeshCommand>},
};

// Here 32896 builds CheckBrepTopologyCommand, where the facet table builds CheckMeshCommand.
// Joining the two tables would put the same number in twice, and a search by number alone would
// find just one of the two commands.
const ViewCommandEntry kBrepViewCommands[] = {
    {32896, "CheckBrepTopologyCommand", -1, false, Make<CheckBrepTopologyCommand>},
    {33009, "CountFaceCommand", -1, false, Make<CountFaceCommand>},
};

} // namespace

// The span takes its length from the array, so a new row needs no count changed. The array has
// static storage, so the span and pointers to its rows stay valid after the call, and its elements
// are const, so callers cannot alter the rows.
std::span<const ViewCommandEntry> GetViewCommandTable() { return kViewCommands; }
// Holds only the facet view's own rows; the main table's rows are not repeated in it, so a caller
// that wants both has to search both.
std::span<const ViewCommandEntry> GetFacetViewCommandTable() { return kFacetViewCommands; }
// As with the facet table, just the additional rows for this kind of view, without those of the
// main table.
std::span<const ViewCommandEntry> GetBrepViewCommandTable() { return kBrepViewCommands; }
