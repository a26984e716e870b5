#pragma once
// The geometry and appearance of one VRML Shape as model objects: an
// IndexedFaceSet becomes one VymMesh (vertices numbered in order of first
// use; convex faces triangulated as fans, a face of four or more corners
// that is not convex cut by ear clipping over its own corners
// (TriangulateFaceCorners), so that no triangle overlaps another, whether
// the set says its faces may be concave (convex FALSE) or not, a face with a
// repeated corner into fewer triangles; per-corner normals, colours and
// texture coordinates follow the same cut, and a value given per face (normalPerVertex or colorPerVertex
// FALSE) is held by every triangle of its face; a set marked ccw FALSE, whose
// faces run clockwise seen from their front, has every triangle turned with
// its per-corner values, and normals made from its corners turned too), an
// IndexedLineSet one VymPolyline per polyline (the last one ended by the
// end of the list when no -1 follows it), a
// PointSet one VymPointSet, a Material a VymMaterial and a texture node with
// a url a VymFileTexture. Fields missing from a node take their VRML
// defaults (VRMLImporter::GetFieldValue); coordinates are taken as they
// stand. Every object is made in the given model.
//
// The node tree is hostile input; nothing here reads or writes out of
// bounds:
//  - an IndexedFaceSet whose coordIndex names a point that does not exist, or
//    whose coord field holds no node, gives no mesh; an empty coordIndex
//    gives a mesh without triangles;
//  - normals whose indices (normalIndex, or coordIndex when it is empty) name
//    a normal that does not exist, or that bind more triangles (per face:
//    more faces) than the coordIndex makes, or leave triangles without any
//    normal to default to,
//    are replaced by computed normals (smoothed by the crease angle when
//    normals are per vertex, else one per triangle); colours and texture
//    coordinates with such indices are left out;
//  - colour, transparency, intensity and shininess values are clamped to
//    0..1 (NaN as 0) before they become bytes;
//  - a PointSet whose colour count differs from its point count keeps no
//    colours; a line set or point set whose coord field holds no node gives
//    nothing;
//  - a texture node without url (PixelTexture) gives no texture.
//
// Runs on the caller's thread over a tree that nobody changes meanwhile.

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "core/exchange/VRMLNode.h"
#include "core/geometry/PlanarFaceTriangulation.h"
#include "core/model/VymIntrusivePtr.h"
#include "mesh/VyaMeshPrimitive.h"

namespace Vy {

class VymModel;
class VymObject;
class VymMesh;
class VymMaterial;
class VymPointSet;
class VymShape;
class VymTexture;

namespace VRMLImporterNS {

class VRMLImporter;

// Appends the shapes of the Shape node's geometry; true when the geometry
// gave shapes and its appearance could be read (a mesh or polylines stay
// appended when the appearance holds a value of the wrong kind).
bool ConvertShape(const VRMLImporter* importer, boost::intrusive_ptr<VymModel> model, NodePtr shape,
                  std::vector<boost::intrusive_ptr<VymObject>>& objects);
// Empty on failure.
boost::intrusive_ptr<VymMesh> ConvertIndexedFaceSet(const VRMLImporter* importer, boost::intrusive_ptr<VymModel> model,
                                                    NodePtr node);
// True when at least one polyline (two points or more) was made.
bool ConvertIndexedLineSet(const VRMLImporter* importer, boost::intrusive_ptr<VymModel> model, NodePtr node,
                           std::vector<boost::intrusive_ptr<VymShape>>& polylines);
boost::intrusive_ptr<VymPointSet> ConvertPointSet(const VRMLImporter* importer, boost::intrusive_ptr<VymModel> model,
                                                  NodePtr node);
// From the Appearance node's material; empty when there is none.
boost::intrusive_ptr<VymMaterial> ConvertMaterial(const VRMLImporter* importer, boost::intrusive_ptr<VymModel> model,
                                                  NodePtr appearance);
// From the Appearance node's texture url, resolved against the folder of the
// VRML file (a file url gives its path, a url of another scheme such as
// "https://" stays as written); empty when there is none.
boost::intrusive_ptr<VymTexture> ConvertTexture(const VRMLImporter* importer, boost::intrusive_ptr<VymModel> model,
                                                NodePtr appearance);
// How the faces of a coordIndex that may be concave are cut: for every face
// of three or more corners, in order, its corner count, the number of its
// triangles (m - 2, fewer where a corner repeats) and those triangles as
// positions among its corners (0 to m - 1).
struct FaceCuts
{
    std::vector<size_t> corners;
    std::vector<size_t> counts;
    std::vector<FaceTriangle> triangles;
};

// The triangles of every polygon of a VRML index list (a run of non-negative
// values ended by a negative value or the end of the list), m - 2 for a run
// of m >= 3 values, none for shorter runs. Without cuts, or where the list's
// k-th polygon has another number of corners than the k-th face of the cuts,
// the fan: c0..c(m-1) gives (c1, c2, c0), (c2, c3, c0) ...; else the cut's
// triangles over the run's values. Appends to triangles; always true.
bool TriangulateIndices(const std::vector<int>& indices, std::vector<VyaMeshPrimitive::TriangleIndex>& triangles,
                        const FaceCuts* cuts = nullptr);

} // namespace VRMLImporterNS
} // namespace Vy
