#pragma once
// FTF pieces into model shapes: every prism (cuboid, cylinder, arc prism,
// polygon prism) becomes a planar base face bounded by B-rep edges and
// swept along the piece's axis into a solid whose faces all face out (the
// base face is turned to face away from the sweep, an arc prism's outline
// to run round the base plane's normal); a polygon set becomes one triangle
// mesh.
// Holes are built as prisms of their own beside their body, coloured by
// their kind and stretched by 1 % along their axis; they are not cut out.
//
// Shapes of one body record reach the body in this order: each hole's base
// face and swept faces, then the body's base face and swept faces. A piece
// that cannot be built (no base plane or outline, an arc that cannot be
// made) adds nothing and its holes neither. User-interface thread only.

#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "core/formats/FtfReader.h"

class ON_Arc;
class ON_Curve;

namespace Vy {
class VymBody;
class VymFace;
class VymLoop;
class VymModel;
} // namespace Vy

namespace FTF {

// Builds the record and its holes into the body; true also when an arc
// prism too thin or too short to build is skipped. The holes of a body that
// was built but that gave no shape themselves (a hole without a base plane
// or outline, every hole of a polygon set) are appended to `unbuiltHoles`
// when it is given, so that the caller can name them as it names the bodies
// for which this returns false.
bool AddPieceToBody(boost::intrusive_ptr<Vy::VymBody> body, const std::shared_ptr<Piece>& piece,
                    std::vector<std::shared_ptr<Piece>>* unbuiltHoles = nullptr);
// A prism and its holes; every face made is appended to `faces`, and the
// holes that gave no shape to `unbuiltHoles` when it is given. False when
// the piece has no base plane, no axis or no outline.
bool BuildPrismFaces(boost::intrusive_ptr<Vy::VymBody> body, const std::shared_ptr<Piece>& piece,
                     std::vector<boost::intrusive_ptr<Vy::VymFace>>& faces,
                     std::vector<std::shared_ptr<Piece>>* unbuiltHoles = nullptr);
// Type 999: corners welded where exactly equal, one normal per triangle from
// the corner order (the file's normals are not used).
bool BuildPolygonSetMesh(boost::intrusive_ptr<Vy::VymBody> body, const std::shared_ptr<Piece>& piece);
// The outline of the base face in the plane (origin, xAxis, yAxis); null
// for types without one.
boost::intrusive_ptr<Vy::VymLoop> BuildBaseLoop(Vy::VymModel* model, const Piece& piece, const ON_3dPoint& origin,
                                                const ON_3dVector& xAxis, const ON_3dVector& yAxis);
// A closed polygon of straight edges with parameter-space lines in the plane.
boost::intrusive_ptr<Vy::VymLoop> BuildPolygonLoop(Vy::VymModel* model, const std::vector<ON_3dPoint>& points,
                                                   const ON_3dPoint& origin, const ON_3dVector& xAxis,
                                                   const ON_3dVector& yAxis);
// One edge per curve, each from its curve's start to the next curve's start;
// no parameter-space curves.
boost::intrusive_ptr<Vy::VymLoop> BuildCurveLoop(Vy::VymModel* model,
                                                 const std::vector<std::shared_ptr<ON_Curve>>& curves);
// The arc from `start` turning by `angle` radians about the axis through
// `center`; false for a zero axis, a zero angle or a full turn or more
// (no three distinct points define it).
bool MakeRotatedArc(const ON_3dPoint& center, const ON_3dPoint& start, const ON_3dVector& axis, double angle,
                    ON_Arc& arc);

} // namespace FTF
