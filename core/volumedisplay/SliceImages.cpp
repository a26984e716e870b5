/*
 * Finds out at run time which element types a voxel shape holds and starts the templated slice
 * conversion for them. The entry points wrap their arguments in a SliceRequest; GetSliceImage then
 * separates axis from plane requests and rasters from octrees. For a raster, one dispatcher
 * settles the volume type and a second the label type before a launcher fills the result pointer
 * passed down to it. An octree is first sampled onto the plane grid and then converted like a
 * one-layer volume. Unsupported combinations leave by exception, so the local result is dropped
 * with them.
 */
#include "core/volumedisplay/SliceImages.h"

#include "core/voxel/VymOctree.h"
#include "core/model/ModelErrors.h"
#include "core/model/VymRasterImage3D.h"
#include "core/volumedisplay/SliceLaunchers.h"
#include "core/volumedisplay/SliceShapes.h"

#include <boost/optional.hpp>

#include <stdexcept>

namespace Vy {

namespace {

// Runs launch(SliceVolume<T>&) for the first of the six volume types the
// raster holds; "unsupported voxel type" for none.
template <class F>
void DispatchSliceByVolumeType(const VymRasterImage3D& raster, F&& launch)
{
    // GetVolumeArray is called for a type only after the test for that type has passed. The test
    // also wants at least one element, so a raster with an empty array falls through to the throw.
    // The launch functor is compiled for all six types and must accept each.
    if (HasSliceVolumeType<unsigned char>(raster))
        launch(GetVolumeArray<unsigned char>(raster));
    else if (HasSliceVolumeType<unsigned short>(raster))
        launch(GetVolumeArray<unsigned short>(raster));
    else if (HasSliceVolumeType<float>(raster))
        launch(GetVolumeArray<float>(raster));
    else if (HasSliceVolumeType<double>(raster))
        launch(GetVolumeArray<double>(raster));
    else if (HasSliceVolumeType<ON_3fVector>(raster))
        launch(GetVolumeArray<ON_3fVector>(raster));
    else if (HasSliceVolumeType<ON_3dVector>(raster))
        launch(GetVolumeArray<ON_3dVector>(raster));
    else
        throw std::runtime_error(ModelErrors::kUnsupportedVoxelType);
}

// The launcher of (T, S) by the raster's labels: 8-bit, 16-bit, or the
// volume standing in for absent labels.
template <class Out, class T>
void DispatchSliceBySegmentType(const VymRasterImage3D& raster, const SliceVolume<T>& volume,
                                const SliceRequest& request, const PlaneSliceGrid* grid, bool flip,
                                const VyvModelDrawer* drawer, SliceImagePtr<Out>* result)
{
    // Generic over the label array: S is read back from the array's element type, so one body
    // serves both label types and the volume itself.
    const auto launch = [&](const auto& segments) {
        using S = typename std::decay_t<decltype(segments)>::element;
        // Without a grid the axis form runs and dereferences request.axis, so a caller passing a
        // null grid must have set it.
        if (grid)
            CreateSliceImage<Out, PlaneSliceGrid, T, S, T>(nullptr, grid, flip, &volume, &segments, drawer, result,
                                                          nullptr);
        else
            ConvertSliceImage<Out>(&*request.axis, nullptr, flip, &volume, &segments, drawer, result);
    };
    // Only 8-bit and 16-bit labels are tried; a raster with other labels takes the last branch.
    // There the volume is passed by reference, so both array arguments carry the same address,
    // which the axis kernel recognises.
    if (HasSliceSegmentType<unsigned char>(raster))
        launch(GetSegmentArray<unsigned char>(raster));
    else if (HasSliceSegmentType<unsigned short>(raster))
        launch(GetSegmentArray<unsigned short>(raster));
    else
        launch(volume);
}

// The octree's plane slice: its values (and labels) resampled, then
// converted as slice 0 of axis 2.
template <class Out>
void OctreePlaneSlice(const VymOctree& octree, const PlaneSliceGrid& grid, bool flip, const VyvModelDrawer* drawer,
                      SliceImagePtr<Out>* result)
{
    // The sampled arrays have a single layer along axis 2. Cutting across that axis makes
    // dimension 0 the image columns and dimension 1 the rows.
    const AxisSlice onlySlice{2, 0};
    // Sampling ignores flip; the rows are reversed once, in the conversion.
    const auto values = SampleSliceOnPlane(grid, DefaultSampler<std::shared_ptr<const VyaOctreeVoxel>>(
                                                     octree.GetOctreeVoxel()));
    if (HasSliceSegmentType<unsigned short>(octree)) {
        // Sampled on the same grid as the values, so both arrays have the equal extents the
        // conversion insists on.
        const auto labels = SampleSliceOnPlane(grid, OctreeSegmentSampler(octree.GetOctreeVoxel()));
        ConvertSliceImage<Out>(&onlySlice, nullptr, flip, values.get(), labels.get(), drawer, result);
    } else {
        // Passing the values twice means no separate labels, as in the raster case.
        ConvertSliceImage<Out>(&onlySlice, nullptr, flip, values.get(), values.get(), drawer, result);
    }
}

template <class Out>
SliceImagePtr<Out> GetSliceImage(const SliceRequest& request, bool flip, const VymIVoxel& voxel,
                                 const VyvModelDrawer* drawer)
{
    // Stays null when the shape is neither a raster nor an octree.
    SliceImagePtr<Out> result;
    const VymRasterImage3D* raster = AsRaster(voxel);
    const VymOctree* octree = AsOctree(voxel);
    // An axis wins over a plane, and the plane is dereferenced without a test further down, so a
    // request must carry one of the two.
    if (request.axis) {
        if (raster)
            DispatchSliceByVolumeType(*raster, [&](const auto& volume) {
                // The null grid selects the axis form in the segment dispatcher.
                DispatchSliceBySegmentType<Out>(*raster, volume, request, nullptr, flip, drawer, &result);
            });
        else if (octree)
            throw std::runtime_error("unsupported octree layer");
        return result;
    }
    if (raster) {
        DispatchSliceByVolumeType(*raster, [&](const auto& volume) {
            // Built inside the callback, so a raster of an unsupported type throws before any grid
            // is made.
            const PlaneSliceGrid grid(*request.plane, voxel);
            DispatchSliceBySegmentType<Out>(*raster, volume, request, &grid, flip, drawer, &result);
        });
    } else if (octree) {
        // For an octree this asks whether the store has a leaf, so an empty octree is refused
        // before sampling.
        if (!HasSliceVolumeType<float>(*octree))
            throw std::runtime_error(ModelErrors::kUnsupportedVoxelType);
        const PlaneSliceGrid grid(*request.plane, voxel);
        OctreePlaneSlice<Out>(*octree, grid, flip, drawer, &result);
    }
    return result;
}

SliceRequest AxisRequest(int dir, int index)
{
    // Neither number is checked here; a bad axis or index shows up only in the conversion.
    SliceRequest request;
    request.axis = AxisSlice{dir, index};
    return request;
}

SliceRequest PlaneRequest(const ON_Plane& plane)
{
    // Keeps the address of the plane, not a copy, so the plane must outlive the request. The entry
    // points meet this by using the request within a single call.
    SliceRequest request;
    request.plane = &plane;
    return request;
}

} // namespace

// ---- Element types -----------------------------------------------------------------

const VymRasterImage3D* AsRaster(const VymIVoxel& voxel)
{
    // IsKindOf also accepts derived classes, and it has to come before the static_cast, which
    // checks nothing itself.
    return voxel.IsKindOf(RUNTIME_CLASS(VymRasterImage3D)) ? static_cast<const VymRasterImage3D*>(&voxel) : nullptr;
}

const VymOctree* AsOctree(const VymIVoxel& voxel)
{
    return voxel.IsKindOf(RUNTIME_CLASS(VymOctree)) ? static_cast<const VymOctree*>(&voxel) : nullptr;
}

template <class T>
bool HasSliceVolumeType(const VymIVoxel& voxel)
{
    // The type check stands left of the && so that the array is fetched only as the type it really
    // has.
    if (const VymRasterImage3D* raster = AsRaster(voxel))
        return raster->get_type_check().is_volume(voxel, T()) && GetVolumeArray<T>(*raster).num_elements() > 0;
    // For any T but float the answer is false, whatever the octree holds.
    if (const VymOctree* octree = AsOctree(voxel))
        return std::is_same_v<T, float> && octree->GetLeafSize() != 0;
    throw std::runtime_error(ModelErrors::kUnsupportedVoxelTypeDot);
}

template <class S>
bool HasSliceSegmentType(const VymIVoxel& voxel)
{
    if (const VymRasterImage3D* raster = AsRaster(voxel)) {
        if (!raster->get_type_check().is_segment(voxel, S()))
            return false;
        const SliceVolume<S>& segments = GetSegmentArray<S>(*raster);
        if (segments.num_elements() == 0)
            return false;
        // Labels of other extents than the volume's cannot be paired with
        // its voxels: they count as absent.
        const boost::any& volume = raster->GetAnyVolumes();
        // With no volume there is nothing to compare against, so non-empty labels count as
        // present.
        if (volume.empty())
            return true;
        std::array<std::size_t, 3> extents{};
        // A shape that cannot be told is treated like a missing volume: the labels are accepted
        // rather than the error passed on.
        try {
            extents = raster->VoxelShape();
        } catch (const std::runtime_error&) {
            return true;
        }
        // Compares dimension by dimension: for a 4 x 5 x 6 volume, labels of 4 x 6 x 5 are refused
        // although the number of elements is the same.
        return std::equal(extents.begin(), extents.end(), segments.shape());
    }
    // The leaf count is tested before the type check, so an octree without leaves never has
    // labels.
    if (const VymOctree* octree = AsOctree(voxel))
        return std::is_same_v<S, unsigned short> && octree->GetLeafSize() != 0 &&
               octree->get_type_check().is_segment(voxel, static_cast<unsigned short>(0));
    throw std::runtime_error(ModelErrors::kUnsupportedVoxelTypeDot);
}

// The template bodies live in this source file, so other files can link only the types listed
// here. A new element type needs its own line.
template bool HasSliceVolumeType<unsigned char>(const VymIVoxel&);
template bool HasSliceVolumeType<unsigned short>(const VymIVoxel&);
template bool HasSliceVolumeType<float>(const VymIVoxel&);
template bool HasSliceVolumeType<double>(const VymIVoxel&);
template bool HasSliceVolumeType<ON_3fVector>(const VymIVoxel&);
template bool HasSliceVolumeType<ON_3dVector>(const VymIVoxel&);
template bool HasSliceSegmentType<unsigned char>(const VymIVoxel&);
template bool HasSliceSegmentType<unsigned short>(const VymIVoxel&);
template bool HasSliceSegmentType<unsigned int>(const VymIVoxel&);

// ---- Entry points --------------------------------------------------------------------

GrayImagePtr GetRasterSliceGrayScaleImage(const ON_Plane& plane, bool flip, boost::intrusive_ptr<const VymIVoxel> voxel)
{
    // The voxel pointer is dereferenced untested and must not be null. Gray images need no
    // colours, hence the null drawer.
    return GetSliceImage<unsigned char>(PlaneRequest(plane), flip, *voxel, nullptr);
}

GrayImagePtr GetRasterSliceGrayScaleImage(int dir, int index, bool flip, boost::intrusive_ptr<const VymIVoxel> voxel)
{
    return GetSliceImage<unsigned char>(AxisRequest(dir, index), flip, *voxel, nullptr);
}

ColorImagePtr GetRasterSliceColorImage(const ON_Plane& plane, bool flip, boost::intrusive_ptr<const VymIVoxel> voxel,
                                       const VyvModelDrawer* drawer)
{
    // The output type ON_Color is what makes this a colour image; the drawer is handed through
    // unchecked, and a null one is dealt with further down.
    return GetSliceImage<ON_Color>(PlaneRequest(plane), flip, *voxel, drawer);
}

ColorImagePtr GetRasterSliceColorImage(int dir, int index, bool flip, boost::intrusive_ptr<const VymIVoxel> voxel,
                                       const VyvModelDrawer* drawer)
{
    return GetSliceImage<ON_Color>(AxisRequest(dir, index), flip, *voxel, drawer);
}

} // namespace Vy
