// ExecutePolygonizeThread: the volume library's entry that turns a voxel
// volume into a triangle mesh.
//
// It picks a polygoniser for the volume's element type (unsigned 8-bit,
// unsigned 16-bit, float or double, asked in that order) and the method, and
// runs it under the progress protocol: the work on the calling thread, the
// progress dialog with its Stop button on a user-interface thread of its
// own, all views locked. The calling thread is blocked until the run is
// over; each call is independent of every other.
//
// Result: the mesh (vertices and triangles, no normals) on success, never
// null then; it has no triangles when the iso value is not crossed. Null on
// failure, on Stop, and when the volume has fewer than two voxels along an
// axis (none, with the marching cubes' air layer); `error` (when not null) then receives the failure's text, or an
// empty text for the last two cases; it is untouched on success.
//  - "unsupported voxel type": another element type (tested before the method);
//  - "invalid marching type": a method outside the enumeration;
//  - "tetrahedra with air is not supported": a tetrahedra method with withAir;
//  - "Memory is not enough.": memory ran out during the run;
//  - "no voxel volume": image is null;
//  - "volume frame is not finite": the volume's origin (unless scaledCentred),
//    an axis or zOffset is NaN or infinite (tested after the element type
//    and the method);
//  - another exception's text, or "Unknown Error.".
//
// Geometry: the volume's offset is added to `iso` before any element is
// compared. With scaledCentred false the vertices are in world coordinates
// (grid point (i, j, k) at the centre of voxel (i, j, k)) and zOffset is in
// voxel steps along the volume's z axis; with it true there is no world
// transform: grid coordinates times the voxel step lengths, less half of
// (count x step) on each axis, zOffset added to z in that frame. flipSign:
// normals point towards falling instead of rising values. withAir (marching
// cubes only): one layer of air around the volume closes surfaces that meet
// its border.
#pragma once

#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "platform/opennurbs/ON_Point.h"
#include "volume/polygonize/PolygonizeGrid.h"

namespace Vy {
class VyaMeshPrimitive;
class VymRasterImage3D;
void intrusive_ptr_add_ref(const VyaMeshPrimitive* mesh);
void intrusive_ptr_release(const VyaMeshPrimitive* mesh);
void intrusive_ptr_add_ref(const VymRasterImage3D* object);
void intrusive_ptr_release(const VymRasterImage3D* object);
} // namespace Vy

namespace VyDicom {

enum MarchingMethod : int32_t
{
    MarchingCubes = 0,
    MarchingTetrahedraSplit2 = 1,   // each quad of the surface net as two triangles
    MarchingTetrahedraSplit4 = 2,   // each quad as four triangles around its centre
};

// The options of the entry by name (the positional form below takes the same).
struct PolygonizeOptions
{
    double iso = 0.0;
    double zOffset = 0.0;
    bool flipSign = false;        // normals towards falling instead of rising values
    bool scaledCentred = false;   // grid frame scaled and centred instead of world coordinates
    bool withAir = false;         // marching cubes only: a layer of air closes the border
    MarchingMethod method = MarchingCubes;
    // Marching cubes only: every vertex stays at least this fraction of its
    // grid edge away from the edge's ends, so that no vertices coincide and no
    // triangle collapses (PolygonizeByMarchingCubes). 0: vertices may land on
    // grid points and coinciding ones are merged.
    double cornerMargin = 0.0;
};

boost::intrusive_ptr<Vy::VyaMeshPrimitive> ExecutePolygonizeThread(
    boost::intrusive_ptr<const Vy::VymRasterImage3D> image, const PolygonizeOptions& options, std::wstring* error);

// Where a grid lies: what a raster image holds besides its values.
struct PolygonizeFrame
{
    ON_3dPoint origin;      // corner of the volume
    ON_3dVector x, y, z;    // whole-volume axis vectors
    double offset = 0.0;    // the volume's offset, added to the iso value
};

// The same run over a grid read through its source (marching cubes only: another
// method fails with "invalid marching type"); the same mesh as from an image
// of the frame holding the same values. The source is read on worker threads
// while the call lasts.
boost::intrusive_ptr<Vy::VyaMeshPrimitive> ExecutePolygonizeThread(const PolygonizeSliceSource& source,
                                                                  const PolygonizeFrame& frame,
                                                                  const PolygonizeOptions& options,
                                                                  std::wstring* error);

boost::intrusive_ptr<Vy::VyaMeshPrimitive> ExecutePolygonizeThread(
    boost::intrusive_ptr<const Vy::VymRasterImage3D> image, double iso, double zOffset, bool flipSign,
    bool scaledCentred, bool withAir, MarchingMethod method, std::wstring* error);

} // namespace VyDicom
