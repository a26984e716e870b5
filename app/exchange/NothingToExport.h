// What an export says when it would write no element. A file without
// elements passes for the export of the model, so every writer that finds
// nothing to write writes no file and says why, naming the file as the user
// chose it: the model's elements of the writer's kinds are all hidden (and
// the hidden ones were not asked for), or it has none.
#pragma once

#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"

#include <string>

enum class ExportedKinds {
    Meshes,      // meshes with triangles and B-rep faces
    PointSets,   // point sets with points
    Scene,       // both, and polylines
};

// The reason: "出力する要素がありません", followed by a note that hidden
// elements are left out when `visibleOnly` and the model holds hidden ones
// of the kinds.
std::wstring NothingToExportReason(Vy::VymModel* model, ExportedKinds kinds, bool visibleOnly = true);

// Shows `heading`, the file's name and the reason; answers false, the
// export's result.
bool ReportNothingToExport(const std::wstring& heading, const std::wstring& path, Vy::VymModel* model,
                           ExportedKinds kinds, bool visibleOnly = true);

// Whether every element of the kinds with something to write (a mesh with a
// triangle, a face, a point set with a point, a polyline with a point) is
// hidden, and there is one: a writer of the shown elements would write a file
// without any, which the user takes for the model's. (A model without any
// such element is written as the empty file of that format.)
bool OnlyHiddenToExport(Vy::VymModel* model, ExportedKinds kinds);

// Whether a mesh shape has a triangle to write.
bool HasTriangles(const boost::intrusive_ptr<Vy::VymMesh>& mesh);
