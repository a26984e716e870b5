// ExportPLYCommand (menu id 33125, "PLYエクスポート(&P)"): writes all meshes or
// all point sets of the view's model into one ascii PLY file.
//
// ExportPly gathers and writes; the general export command calls it too.
// Meshes are written as a triangle soup: three points of their own per
// triangle (mesh shapes in model-walk order, then each B-rep body once, by
// its tessellation at the display's tolerances, made where missing under a
// progress dialog; triangles in stored order) with faces (3k, 3k+1, 3k+2);
// a stopped tessellation writes nothing; normals and colours per corner
// (per-triangle ones repeated three times, zero for meshes without), left
// out when all are zero. Point sets are written point by point with their
// normals, colours and segment labels (each left out when all are zero;
// arrays of another length than the points give zeros, or the first label,
// for that point set). Each mesh and each point set is written where the
// view shows it (ShownPlacements), a hidden one asked for where its hidden
// instances would show it: moved by its instance's placement, a
// mirroring one turning the triangles, point normals turned with their
// points (zero where a flattening placement cannot carry them); positions
// in single precision as the writer writes them. visibleOnly skips hidden
// instances with everything below them and hidden shapes. A mesh whose index arrays do not fit its
// arrays raises std::out_of_range; a write that fails gives false and
// leaves the old file. User-interface thread only.
#pragma once

#include "app/frame/TarnwickUninterruptCommand.h"

#include <string>

#include <boost/intrusive_ptr.hpp>

namespace Vy {
class VymModel;
class VyvView;
} // namespace Vy

class ExportPLYCommand : public TarnwickUninterruptCommand
{
public:
    explicit ExportPLYCommand(Vy::VyvView* view);
    ~ExportPLYCommand() override;

protected:
    void OnCommand() override;
    // Enabled exactly when the view's model has a shape.
    void OnUpdateCommand(CCmdUI* item) override;

private:
    Vy::VyvView* m_pView;
};

// Whether the view's model has a point set (a shape); false for no view.
bool HasPointSets(Vy::VyvView* view);
bool HasShapes(Vy::VyvView* view);

bool ExportPly(const wchar_t* path, boost::intrusive_ptr<Vy::VymModel> model, bool binary, bool meshes,
               bool visibleOnly);
// ExportPly, and when it gives false the message of every failed export
// (Vy::WriteOrReport: "PLYエクスポートに失敗しました", the path, the reason);
// an export that would hold no element (all of the kind hidden and the
// hidden ones not asked for, or none at all) writes nothing and says so
// with the file's name ("出力する要素がありません");
// a shape shown under a placement that cannot be applied is told
// (ShownPlacementText::kNotFinite) before anything is written.
bool ExportPlyOrReport(const std::wstring& path, boost::intrusive_ptr<Vy::VymModel> model, bool binary, bool meshes,
                       bool visibleOnly);
bool ExportPlyMeshes(const wchar_t* path, boost::intrusive_ptr<Vy::VymModel> model, bool binary, bool visibleOnly);
bool ExportPlyPointSets(const wchar_t* path, boost::intrusive_ptr<Vy::VymModel> model, bool binary,
                        bool visibleOnly);
