// ConvertToDistanceVoxel: the second step of voxel method Distance. It turns
// the 8-bit surface volume of the image (non-zero on the drawn surface) into
// a float volume of signed distances to the mesh: inside a band around the
// surface the exact distance, away from it the length D of the volume's
// diagonal; voxels of the outer region (the empty space face-connected to
// the first empty voxel in storage order) negative, voxels enclosed by the
// surface positive. An empty region that lies outside the mesh (any region
// reaching beyond the mesh's bounding box; for a closed mesh, by its exact
// crossings, MeshSideProbe) is outer, and one that lies inside a closed mesh
// enclosed, wherever the surface cut the empty space apart.
//
// On return `image` designates a new raster image in the same model, with
// the same origin and axes, holding the float volume; the caller's previous
// image is released by that assignment, and its 8-bit volume holds the final
// region markers (BandClassifier). Runs on the calling thread; the sampling
// uses worker threads.
//
// Errors: VyUI::CancelException ("cancel") when the progress record asks to stop
// before the work or after any of its phases (the result is then discarded);
// the distance tree's texts for a mesh without triangles or with a zero-area
// triangle; "fail to decide sign" when the sign of some band voxels cannot
// be decided (for example when no empty voxel is left at all);
// boost::bad_any_cast when the image does not hold an 8-bit volume.
#pragma once

#include <boost/intrusive_ptr.hpp>

namespace Vy {
class VyaMeshPrimitive;
class VymRasterImage3D;
} // namespace Vy

namespace VyUI {
class ProgressStatusBase;
}

void ConvertToDistanceVoxel(boost::intrusive_ptr<const Vy::VyaMeshPrimitive> mesh,
                            boost::intrusive_ptr<Vy::VymRasterImage3D>& image, VyUI::ProgressStatusBase* progress);
