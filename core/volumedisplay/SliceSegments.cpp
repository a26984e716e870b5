// Segment labels, segment and octree-cell borders and voxel identifiers of
// slices (declared in SliceImages.h).

#include "core/voxel/VymOctree.h"
#include "core/model/ModelErrors.h"
#include "core/model/VymRasterImage3D.h"
#include "core/volumedisplay/SliceLaunchers.h"
#include "core/volumedisplay/SliceImages.h"
#include "core/volumedisplay/SliceShapes.h"

#include <boost/optional.hpp>

#include <stdexcept>

namespace Vy {

namespace {

// An axis grid of the request, its index checked: a slice outside the volume
// is refused before anything is sampled.
AxisSliceGrid CheckedAxisGrid(const VymIVoxel& voxel, const AxisSlice& slice)
{
    // The checked grid is used wherever a sampler reads an axis slice, so an index outside the
    // volume raises the same message as in the kernels. Without this test the resampled one-slice
    // volume would be converted as slice 0 and the kernels would see nothing wrong.
    AxisSliceGrid grid(voxel, slice.axis, slice.index);
    if (!grid.IsIndexInside())
        throw std::runtime_error("invalid slice index");
    return grid;
}

template <class L>
const VoxelSampler<L>* TypedSampler(const VoxelSamplerBase* sampler)
{
    // A null sampler and a sampler of another element type both give null here. Callers that must
    // tell the two cases apart test the pointer themselves.
    return dynamic_cast<const VoxelSampler<L>*>(sampler);
}

template <class L>
LabelImagePtr<L> LabelsFromSampler(const SliceRequest& request, bool flip, const VymIVoxel& voxel,
                                   const VoxelSamplerBase* sampler)
{
    // The sampler must produce exactly L. No conversion between label widths takes place, so a
    // 16-bit sampler asked for 8-bit labels is refused.
    const VoxelSampler<L>* typed = TypedSampler<L>(sampler);
    if (!typed)
        throw std::runtime_error("invalid segment type");
    // The empty array only supplies the element types. With a sampler given, CreateSliceImage
    // reads the sampler alone and never touches the volume or the segments.
    const SliceVolume<L> none;
    LabelImagePtr<L> result;
    // Both forms pass a grid and no axis slice. The grid is resampled into [A][B][1] and converted
    // as slice 0 of axis 2, so flip is applied once, by the kernel.
    if (request.axis) {
        const AxisSliceGrid grid = CheckedAxisGrid(voxel, *request.axis);
        CreateSliceImage<L, AxisSliceGrid, L, L, L>(nullptr, &grid, flip, &none, &none, nullptr, &result, typed);
    } else {
        const PlaneSliceGrid grid(*request.plane, voxel);
        CreateSliceImage<L, PlaneSliceGrid, L, L, L>(nullptr, &grid, flip, &none, &none, nullptr, &result, typed);
    }
    return result;
}

// A sampler takes precedence over the stored labels for both kinds of shape. Without one the shape
// itself must store labels of type L, otherwise the call throws rather than converting them.
template <class L>
LabelImagePtr<L> GetLabels(const SliceRequest& request, bool flip, const VymIVoxel& voxel,
                           const VoxelSamplerBase* sampler)
{
    if (const VymRasterImage3D* raster = AsRaster(voxel)) {
        if (sampler)
            return LabelsFromSampler<L>(request, flip, voxel, sampler);
        if (!HasSliceSegmentType<L>(*raster))
            throw std::runtime_error("invalid segment type");
        const SliceVolume<L>& labels = GetSegmentArray<L>(*raster);
        LabelImagePtr<L> result;
        // The label array is passed as volume and as segments, with no drawer. That selects the
        // plain context, whose rule for equal types copies the value, so the pixels are the labels
        // themselves. On the plane path the shared pointer also means that the array is resampled
        // once.
        if (request.axis) {
            ConvertSliceImage<L>(&*request.axis, nullptr, flip, &labels, &labels, nullptr, &result);
        } else {
            const PlaneSliceGrid grid(*request.plane, voxel);
            CreateSliceImage<L, PlaneSliceGrid, L, L, L>(nullptr, &grid, flip, &labels, &labels, nullptr, &result,
                                                         nullptr);
        }
        return result;
    }
    if (const VymOctree* octree = AsOctree(voxel)) {
        // Without a sampler only 16-bit labels can be read from an octree. A sampler of the wrong
        // type passes this test and is refused later in LabelsFromSampler.
        if (!sampler && !(std::is_same_v<L, unsigned short> && HasSliceSegmentType<unsigned short>(*octree)))
            throw std::runtime_error("invalid segment type");
        // Axis slices of an octree are refused even when a sampler is given, so this test has to
        // stay ahead of the sampler branch.
        if (request.axis)
            throw std::runtime_error("unsupported octree layer.");
        if (sampler)
            return LabelsFromSampler<L>(request, flip, voxel, sampler);
        LabelImagePtr<L> result;
        // For other label types the test above has already thrown or the sampler branch has
        // returned, so the null result after this block is not reached. The compile-time condition
        // keeps the 16-bit sampler out of those instantiations.
        if constexpr (std::is_same_v<L, unsigned short>) {
            const PlaneSliceGrid grid(*request.plane, voxel);
            const auto labels = SampleSliceOnPlane(grid, OctreeSegmentSampler(octree->GetOctreeVoxel()));
            const AxisSlice onlySlice{2, 0};
            ConvertSliceImage<L>(&onlySlice, nullptr, flip, labels.get(), labels.get(), nullptr, &result);
        }
        return result;
    }
    throw std::runtime_error(ModelErrors::kUnsupportedVoxelTypeDot);
}

// The label type is found by trial, the sampler first and then the stored labels. Each test
// matches the one inside GetLabels, so the chosen call passes its type check. A sampler of none of
// the listed types is ignored and the stored labels are used, which is why the later calls pass
// null.
BorderImagePtr SegmentSeparator(const SliceRequest& request, bool flip, const VymIVoxel& voxel,
                                const VoxelSamplerBase* sampler)
{
    if (AsRaster(voxel)) {
        if (TypedSampler<unsigned char>(sampler))
            return MarkLabelBorders(*GetLabels<unsigned char>(request, flip, voxel, sampler));
        if (TypedSampler<unsigned short>(sampler))
            return MarkLabelBorders(*GetLabels<unsigned short>(request, flip, voxel, sampler));
        if (TypedSampler<unsigned int>(sampler))
            return MarkLabelBorders(*GetLabels<unsigned int>(request, flip, voxel, sampler));
        if (HasSliceSegmentType<unsigned char>(voxel))
            return MarkLabelBorders(*GetLabels<unsigned char>(request, flip, voxel, nullptr));
        if (HasSliceSegmentType<unsigned short>(voxel))
            return MarkLabelBorders(*GetLabels<unsigned short>(request, flip, voxel, nullptr));
        if (HasSliceSegmentType<unsigned int>(voxel))
            return MarkLabelBorders(*GetLabels<unsigned int>(request, flip, voxel, nullptr));
        throw std::runtime_error("unsupported segment type");
    }
    if (AsOctree(voxel)) {
        if (TypedSampler<unsigned short>(sampler))
            return MarkLabelBorders(*GetLabels<unsigned short>(request, flip, voxel, sampler));
        if (HasSliceSegmentType<unsigned short>(voxel))
            return MarkLabelBorders(*GetLabels<unsigned short>(request, flip, voxel, nullptr));
        throw std::runtime_error("unsupported segment type");
    }
    throw std::runtime_error(ModelErrors::kUnsupportedVoxelType);
}

// Works like SegmentSeparator, but on 64-bit cell values: a border lies wherever neighbouring
// pixels fall into different cells. There is no fallback, so the sampler is required and must be
// 64-bit.
BorderImagePtr OctreeSeparator(const SliceRequest& request, bool flip, const VymOctree& octree,
                               const VoxelSamplerBase* sampler)
{
    const VoxelSampler<std::uint64_t>* cells = TypedSampler<std::uint64_t>(sampler);
    if (!cells)
        throw std::runtime_error("invalid octree sampler");
    std::shared_ptr<SliceVolume<std::uint64_t>> slice;
    if (request.axis)
        slice = SampleSliceOnPlane(CheckedAxisGrid(octree, *request.axis), *cells);
    else
        slice = SampleSliceOnPlane(PlaneSliceGrid(*request.plane, octree), *cells);
    const SlicePlainContext context;
    SliceImagePtr<std::uint64_t> image;
    // The slice is already [A][B][1], so the axis 2 kernel is called directly with index 0. The
    // flip happens here, before the borders are marked, so the row flags refer to rows of the
    // finished image.
    ConvertSliceOnAxis<2>(0, flip, slice.get(), slice.get(), &context, &image);
    return MarkLabelBorders(*image);
}

template <class Grid>
IdImagePtr FillIds(const Grid& grid, bool flip)
{
    auto image = std::make_shared<boost::multi_array<std::uint64_t, 2>>(boost::extents[grid.A][grid.B],
                                                                         boost::fortran_storage_order());
    // The identifier is x + y nx + z nx ny. For a 4 x 3 x 2 volume, voxel (1, 2, 1) gets 1 + 2 * 4
    // + 1 * 12 = 21. The factors are 64-bit so that the products do not overflow in large volumes.
    const std::uint64_t nx = grid.shape[0];
    const std::uint64_t nxy = nx * grid.shape[1];
    const std::ptrdiff_t rows = static_cast<std::ptrdiff_t>(grid.B);
    std::uint64_t* const out = image->data();
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t v = 0; v < rows; ++v) {
        // The source row v is written to its mirrored place. With three rows and flip, source row
        // 0 lands in image row 2, which matches the kernels' rule. Distinct v give distinct rows,
        // so the threads never write the same pixel.
        std::uint64_t* row = out + (flip ? rows - 1 - v : v) * static_cast<std::ptrdiff_t>(grid.A);
        for (std::size_t u = 0; u < grid.A; ++u) {
            const std::array<int, 3> at = grid.VoxelIndex(u, static_cast<std::size_t>(v));
            row[u] = std::uint64_t(at[0]) + std::uint64_t(at[1]) * nx + std::uint64_t(at[2]) * nxy;
        }
    }
    return image;
}

} // namespace

// Bit 1 says that the next column holds another label, bit 2 that the next row does. Only the
// lower pixel of a pair carries the mark, so each border appears once. For the rows (5, 5) and (5,
// 7), pixel (1, 0) gets 2, pixel (0, 1) gets 1 and the other two get 0.
template <class L>
BorderImagePtr MarkLabelBorders(const boost::multi_array<L, 2>& labels)
{
    const std::size_t width = labels.shape()[0];
    const std::size_t height = labels.shape()[1];
    auto borders = std::make_shared<boost::multi_array<unsigned char, 2>>(boost::extents[width][height],
                                                                          boost::fortran_storage_order());
    const std::ptrdiff_t rows = static_cast<std::ptrdiff_t>(height);
    // The input may be indexed from any base, so its bases are added on each read. The result is
    // indexed from 0.
    const auto base0 = labels.index_bases()[0];
    const auto base1 = labels.index_bases()[1];
#pragma omp parallel for schedule(static)
    // A thread reads the row after its own but writes flags only in its own row, so the rows can
    // be handled in any order.
    for (std::ptrdiff_t v = 0; v < rows; ++v) {
        for (std::size_t u = 0; u < width; ++u) {
            const L label = labels[base0 + u][base1 + v];
            unsigned char flags = 0;
            // The last column and the last row have no further neighbour. The size test comes
            // first so that nothing is read past the array, and the outer edge of the image is
            // never marked.
            if (u + 1 < width && labels[base0 + u + 1][base1 + v] != label)
                flags = 1;
            if (std::size_t(v) + 1 < height && labels[base0 + u][base1 + v + 1] != label)
                flags |= 2;
            (*borders)[u][v] = flags;
        }
    }
    return borders;
}

// The template body is in this source, so other sources can link only to the types listed here.
// The 64-bit one serves the octree cells.
template BorderImagePtr MarkLabelBorders<unsigned char>(const boost::multi_array<unsigned char, 2>&);
template BorderImagePtr MarkLabelBorders<unsigned short>(const boost::multi_array<unsigned short, 2>&);
template BorderImagePtr MarkLabelBorders<unsigned int>(const boost::multi_array<unsigned int, 2>&);
template BorderImagePtr MarkLabelBorders<std::uint64_t>(const boost::multi_array<std::uint64_t, 2>&);

template <class L>
LabelImagePtr<L> GetSliceSegmentLabels(const ON_Plane& plane, bool flip, boost::intrusive_ptr<const VymIVoxel> voxel,
                                       const VoxelSamplerBase* sampler)
{
    // The request keeps only the address of the caller's plane and is used within this call.
    // Setting the plane and leaving the axis empty keeps the rule that exactly one is given.
    SliceRequest request;
    request.plane = &plane;
    return GetLabels<L>(request, flip, *voxel, sampler);
}

// These are the label types that a caller may ask for. Another one needs its own line here and a
// kernel instantiation that copies it.
template LabelImagePtr<unsigned char> GetSliceSegmentLabels<unsigned char>(const ON_Plane&, bool,
                                                                           boost::intrusive_ptr<const VymIVoxel>,
                                                                           const VoxelSamplerBase*);
template LabelImagePtr<unsigned short> GetSliceSegmentLabels<unsigned short>(const ON_Plane&, bool,
                                                                             boost::intrusive_ptr<const VymIVoxel>,
                                                                             const VoxelSamplerBase*);
template LabelImagePtr<unsigned int> GetSliceSegmentLabels<unsigned int>(const ON_Plane&, bool,
                                                                         boost::intrusive_ptr<const VymIVoxel>,
                                                                         const VoxelSamplerBase*);

IdImagePtr GetRasterSliceId(const ON_Plane& plane, bool flip, boost::intrusive_ptr<const VymIVoxel> voxel)
{
    return FillIds(PlaneSliceGrid(plane, *voxel), flip);
}

IdImagePtr GetRasterSliceId(int dir, int index, bool flip, boost::intrusive_ptr<const VymIVoxel> voxel)
{
    // The axis and plane forms share FillIds, so a voxel has the same identifier in either kind of
    // slice.
    return FillIds(AxisSliceGrid(*voxel, dir, index), flip);
}

BorderImagePtr GetRasterSliceSegmentSeparator(const ON_Plane& plane, bool flip,
                                              boost::intrusive_ptr<const VymIVoxel> voxel,
                                              const VoxelSamplerBase* sampler)
{
    SliceRequest request;
    request.plane = &plane;
    return SegmentSeparator(request, flip, *voxel, sampler);
}

BorderImagePtr GetRasterSliceSegmentSeparator(int dir, int index, bool flip,
                                              boost::intrusive_ptr<const VymRasterImage3D> raster,
                                              const VoxelSamplerBase* sampler)
{
    // The axis form accepts rasters only, since GetLabels refuses axis slices of octrees.
    SliceRequest request;
    request.axis = AxisSlice{dir, index};
    return SegmentSeparator(request, flip, *raster, sampler);
}

BorderImagePtr GetOctreeSliceSeparator(const ON_Plane& plane, bool flip, boost::intrusive_ptr<const VymOctree> octree,
                                       const VoxelSamplerBase* sampler)
{
    SliceRequest request;
    request.plane = &plane;
    return OctreeSeparator(request, flip, *octree, sampler);
}

BorderImagePtr GetOctreeSliceSeparator(int dir, int index, bool flip, boost::intrusive_ptr<const VymOctree> octree,
                                       const VoxelSamplerBase* sampler)
{
    // Unlike segment labels, octree cells can be sliced along an axis, because the cells are read
    // through the sampler on an axis grid.
    SliceRequest request;
    request.axis = AxisSlice{dir, index};
    return OctreeSeparator(request, flip, *octree, sampler);
}

} // namespace Vy
