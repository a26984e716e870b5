// WriteVrml: the program's own VRML 2.0 writer.
//
// Writes the model's instance tree from its root as nested Group nodes (no
// transform nodes, no names: every body's points and normals are written
// where the transforms of the instances above it put them, as the core
// writer does), every mesh shape as an IndexedFaceSet with its own
// Coordinate, Normal and (for a non-empty colour array) Color node and its
// material (or the default brown), the marked edges of an edge-marked mesh
// as an IndexedLineSet in the mark colour on the same Coordinate node, and
// the faces of a B-rep body from the body's existing tessellation for the
// two tolerances (none is made here: a body without one contributes only its
// mesh shapes). Invisible instances are left out with everything below them;
// meshes lacking vertices, normals or their index arrays are left out.
//
// The text: "#VRML V2.0 utf8", an empty line, the nodes; a tab per level,
// CR LF line ends, coordinates with every digit they need to read back,
// other reals %g with six digits in the C locale, colours as
// fractions of 255; node names Coord_N, Normal_N, Color_N counted per kind.
// It is written under a temporary name and renamed over the path when
// complete; a path whose extension is "wrz" (any case) is then gzip-
// compressed in place.
//
// False, leaving what stood at the path, when the file cannot be created
// (the folder is not made), a write, the close or the rename fails, or the
// model has no root instance. A file that was not written is reported to the
// user (Vy::WriteOrReport: "VRMLエクスポートに失敗しました", or
// "wrzファイルの書き出しに失敗しました" for a failed compression, the path and
// the reason), whichever command called. Exceptions from below (memory) pass
// to the caller. User-interface thread only.
#pragma once

#include <string>

#include <boost/intrusive_ptr.hpp>

namespace Vy {
class VymModel;
} // namespace Vy

bool WriteVrml(boost::intrusive_ptr<Vy::VymModel> model, double distTol, double circleDivTol,
               const std::wstring& path);
