// SliceAndStack: one axis of the OpenGL voxeliser. The mesh is cut by one
// plane through the centre of every voxel layer along the axis; each
// cross-section is drawn by OpenGL into an off-screen picture whose pixel
// (column j, row i) is the voxel (j, i) of that layer, read back, and written
// into its slice of the volume (Canvas, SliceStacking).
//
// Rows and columns of the pictures are the two other axes in ascending order
// (x: rows y, columns z; y: rows x, columns z; z: rows x, columns y).
//
// Drawing, by element type and flags:
//  - 8- and 16-bit volumes, outline on: every contour segment and point
//    antialiased, `level` pixels wide (any pixel they touch is set);
//  - 8- and 16-bit volumes, outline off: the cross-sections filled by the GLU
//    tessellator with the odd winding rule (open polylines closed implicitly);
//  - normal volumes (outline off): contour segments coloured by their unit
//    normals and the fill in white, added into a float RGBA target that
//    DecodeNormalPixel reads. The contours are drawn each counter-clockwise
//    from its lowest point, in the order of those points, so the volume does
//    not depend on the order of the mesh's triangles.
// With merge on, pixels are merged into the voxels already there, otherwise
// they overwrite the slice.
//
// Progress: one step per plane cut and one per slice drawn; the status text
// "<axis>軸方向にスライス中..." while the planes' shared work is done (which
// triangles each plane can cut), then "<axis>軸方向に積層中..." while the
// planes are cut and drawn. An axis with one layer or fewer (or a degenerate
// axis vector) is skipped: nothing is drawn, written or counted.
//
// Threads: `drawingThreads` workers (0: up to four, fewer for volumes of
// under 128 layers) each make their own off-screen picture and OpenGL
// context and take sixteen consecutive slices at a time in ascending order;
// each slice is cut (PlaneSlicer), drawn, read back and written into its own
// slice of the volume by its worker, so the workers overlap one another's
// cutting and waits for the renderer. A slice's voxels depend only on its
// cross-section, never on the worker that drew it, so the volume is the same
// for every number of workers. The calling thread's own OpenGL context is
// left as it was. Every worker is joined before the call returns or unwinds;
// the first failure of any worker ends the others' work after their current
// slice and is rethrown here.
//
// Errors: VyUI::CancelException ("cancel") when the progress record asks to
// stop (each worker writes the slices it has drawn and ends: every slice is
// written whole or not at all; with one worker the written slices are those
// from the first on); "cannot draw the voxel slices" when no context can draw
// on the picture (never silently empty slices); "error in tesselator\n<GLU's
// text>" after a failed tessellation; "invalid cross-section point" for a
// point that is not finite in picture coordinates; Vy::VyvGLException when
// OpenGL reports an error; the slicer's errors (SlicePolygonByPlanes.h)
// before anything is drawn.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <boost/multi_array.hpp>

#include <memory>

namespace Vy {
class VyaMeshPrimitive;
class VymRasterImage3D;
} // namespace Vy

namespace VyUI {
class ProgressStatusBase;
}

enum class SliceAxis
{
    X = 0,
    Y = 1,
    Z = 2,
};

// The off-screen pictures and OpenGL contexts that the drawing workers of
// one axis made, kept for the next axes of the same voxelisation: a context
// is made, and its shaders compiled, once per worker instead of once per
// worker and axis. Between axes they are current on no thread; a picture
// takes the size of each axis it draws. Destroying the set releases them
// (the calling thread's own context is left as it was); it must outlive
// every SliceAndStack given it, and be given to one at a time.
class SlicePictures
{
public:
    SlicePictures();
    ~SlicePictures();
    SlicePictures(const SlicePictures&) = delete;
    SlicePictures& operator=(const SlicePictures&) = delete;

    struct Store; // the pictures themselves (SliceAndStack.cpp)
    Store& GetStore() { return *m_store; }

private:
    std::unique_ptr<Store> m_store;
};

// T: unsigned char, unsigned short (plain drawing) or ON_3fVector (normal
// drawing). `volume` is the image's volume, indexed [x][y][z]. With
// `pictures`, the workers take their pictures from it and leave them there
// (the pixels are the same as with pictures of their own).
template <class T>
void SliceAndStack(const boost::intrusive_ptr<const Vy::VyaMeshPrimitive>& mesh, const Vy::VymRasterImage3D& image,
                   boost::multi_array<T, 3>& volume, SliceAxis axis, bool outline, bool merge,
                   VyUI::ProgressStatusBase* progress, float level, unsigned drawingThreads = 0,
                   SlicePictures* pictures = nullptr);
