// PolygonHealCommand: heals the meshes of a view by voxelising them and
// extracting a surface from the volume again.
//
// One run: collect the meshes; refuse, with std::runtime_error before
// anything is asked, meshes without triangles (HealJobText::kNoTriangles),
// meshes that span no volume — flat, a line, a point, or triangles without
// area only (kSpansNoVolume) — and coordinates beyond single precision
// (kCoordinatesTooLarge); ask the resolution (PolygonHealDialog); make the
// B-rep bodies among them mesh bodies and check them on a thread of their
// own (a Cancel leaves everything as it was); let a derived job refuse the grid
// (CheckHealGrid); refuse a model whose longest extent is below
// kMinHealExtent (kModelTooSmall); merge the meshes and heal them with the distance-offset
// healer; store the results (in a view with one normal per triangle); check
// them; let a derived job finish storing (FinishStore); report the
// processing time and both checks; and when the result check found free
// edges, say that the result is not closed (OnResultNotClosed). A Stop pressed during healing ends the
// run without a word; a step that failed leaves OnCommand with its exception
// (the command base shows its text), and a heal that left nothing raises
// std::runtime_error saying so.
// CollectInput and StoreResult are the ends a derived job replaces
// (OrvathDragAndDropCommand heals a file without a view). In a view (the
// menu item "ポリゴンヒーリング", 33147) the input is the view model's visible
// meshes (CollectHealTargetMeshes), made editable once the user confirmed,
// the item is enabled while
// there are any, and the results replace the contents of the frame's other
// 3-D view (the B-rep view from the mesh view and the reverse), which takes
// the command view's camera: the input check marks its findings in the
// command's view, the result check in the other view. Without an other
// view that can take them (FindResultView) the run is refused with
// std::runtime_error before anything is asked or changed.
//
// User-interface thread only; the input check runs on a thread the command
// owns and always joins before OnCommand returns. With a view that thread
// only reads the shapes: its findings (coloured colliding triangles, marked
// edges) are put on the shapes and the view on this thread once it has been
// joined, however the run ends.
#pragma once

#include "app/frame/TarnwickUninterruptCommand.h"
#include "app/heal/PolygonHealDialog.h"

#include <boost/intrusive_ptr.hpp>

#include <array>
#include <cstdint>
#include <vector>
#include <memory>
#include <thread>

class CCmdUI;
class HealPhaseObserver;
class MeshCheckResult;
class ON_BoundingBox;

namespace Vy {
class VyaMesh;
class VyaMeshPrimitive;
class VymMesh;
class VyvView;
} // namespace Vy

// Joins a joinable thread (std::system_error "resource deadlock" when called
// on that very thread), then deletes it: the deleter of owned threads.
void JoinAndDeleteThread(std::thread* thread);

class PolygonHealCommand : public TarnwickUninterruptCommand
{
public:
    using ShapeList = std::vector<boost::intrusive_ptr<Vy::VymMesh>>;
    using MeshList = std::vector<boost::intrusive_ptr<Vy::VyaMesh>>;

    explicit PolygonHealCommand(Vy::VyvView* view);
    ~PolygonHealCommand() override;

    int32_t GetHealerType() const { return m_nHealerType; }
    const std::array<int32_t, 3>& GetVoxelCounts() const { return m_voxelCounts; }

    // The meshes of the shapes in one primitive: null for none, the only
    // shape's own primitive for one, a new merged primitive for more
    // (Vy::MergeMeshShapePrimitives).
    static boost::intrusive_ptr<Vy::VyaMeshPrimitive> MergeMeshPrimitives(const ShapeList& shapes);
    // The union of the shapes' valid bounding boxes (invalid for none).
    static ON_BoundingBox CalcMeshesBoundingBox(const ShapeList& shapes);

protected:
    void OnCommand() override;
    void OnUpdateCommand(CCmdUI* item) override;

    // The meshes to heal.
    virtual ShapeList CollectInput();
    // Puts the healed meshes somewhere (in a view each with one normal per
    // triangle; the meshes share the healer's arrays and have none yet); returns
    // the shapes the result check examines and, in view, where it shows its
    // findings (null: nowhere). The meshes are handed over: what is not
    // stored is freed before the result check.
    virtual ShapeList StoreResult(MeshList healed, Vy::VyvView*& view);
    // Called once the voxel counts for the input's box are known, before
    // healing: throws to refuse a grid whose result could not be stored.
    // Nothing here.
    virtual void CheckHealGrid(const ON_BoundingBox& box);
    // Called after the result check, before the report: waits for what
    // StoreResult started. False when the results were not stored (the user
    // has been told why); then no report follows. True here.
    virtual bool FinishStore();
    // The resolution to heal at (50 ... 1000): asks PolygonHealDialog (its
    // OK remembers the choice). False when the user cancelled; the run then
    // ends without healing.
    virtual bool AskResolution(const ON_BoundingBox& box, int& resolution);
    // The dialog's part of AskResolution, telling where its choice came from.
    static bool AskResolutionDialog(const ON_BoundingBox& box, int& resolution, PolygonHealDialog::Source& source);
    // A Stop pressed while healing ended the run: nothing was healed or
    // stored. Nothing here (the user pressed it and knows).
    virtual void OnHealStopped();
    // Lines put at the top of the report (each ending with a line break);
    // none here.
    virtual std::wstring ReportHeading() const;
    // After the report: the result check found free edges (an edge is free
    // when its triangles do not pair up, one on each side; see
    // MeshDefectFinders.h), so the healed surface is not closed, which a
    // heal is for. Here a warning box says so.
    virtual void OnResultNotClosed(const MeshCheckResult& result);

public:
    // Told of the heal's phases (HealPhaseObserver.h), the result check
    // included; null (the default): nobody. Must outlive OnCommand.
    void SetPhaseObserver(HealPhaseObserver* observer) { m_pPhaseObserver = observer; }

protected:
    HealPhaseObserver* m_pPhaseObserver = nullptr;

    Vy::VyvView* m_pView;
    int32_t m_nHealerType;
    std::array<int32_t, 3> m_voxelCounts;
};

// The visible meshes of the view's model through CollectEditableMeshes with
// the application's settings (makeEditable: tessellated B-rep bodies become
// plain mesh bodies). Whatever the collection throws, a stopped tessellation
// included, is swallowed: the meshes collected until then are returned.
PolygonHealCommand::ShapeList CollectHealTargetMeshes(Vy::VyvView* view, bool makeEditable);
