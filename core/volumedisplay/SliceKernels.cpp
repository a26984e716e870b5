/*
 * Turns one slice of a 3D array, cut across an axis, into a 2D image. ConvertSliceByDir maps the
 * run-time axis to a compile-time one; ConvertSliceOnAxis then checks the arguments, allocates the
 * image and fills its rows in parallel. What happens to a pixel follows at compile time from the
 * output, context and voxel types. Combinations without a pixel rule still compile, but throw when
 * the image would have pixels. The macros at the end list the type combinations that can be
 * linked.
 */
#include "core/volumedisplay/SliceKernels.h"

#include "core/base/ParallelExceptionTrap.h"
#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Point.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <type_traits>

namespace Vy {

namespace {

using std::uint16_t;
using std::uint32_t;
using std::uint64_t;
using std::uint8_t;

// These values serve directly as indices into a colour table. Wider integers are left out and so
// have no colour rule.
template <class T>
constexpr bool kIsLabel = std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>;

// These values have no direct table index and need the context's quantizer.
template <class T>
constexpr bool kIsQuantized = std::is_same_v<T, float> || std::is_same_v<T, double> ||
                              std::is_same_v<T, ON_3fVector> || std::is_same_v<T, ON_3dVector>;

// Whether (Out, Context, T) has a pixel rule; the segment type only matters
// for the colour overlay.
template <class Out, class Context, class T>
constexpr bool HasPixelRule()
{
    // Without colours a pixel is either copied between equal integer types or narrowed from 16 to
    // 8 bits. So uint16_t to uint8_t has a rule, while uint8_t to uint16_t and float to anything
    // have none.
    if constexpr (std::is_same_v<Context, SlicePlainContext>) {
        if constexpr (std::is_integral_v<Out> && std::is_same_v<Out, T>)
            return true;
        else
            return std::is_same_v<Out, uint8_t> && std::is_same_v<T, uint16_t>;
    } else {
        return std::is_same_v<Out, ON_Color> && (kIsLabel<T> || kIsQuantized<T>);
    }
}

// The colour-table index of one volume value.
template <class T>
unsigned SliceColorIndex(const SliceColorContext& context, const T& value)
{
    // A label type is its own index; anything else is quantized and cut to 16 bits, so 0x10005
    // would give 5. The table is read without a bounds check and must cover each index that can
    // occur.
    if constexpr (kIsLabel<T>)
        return value;
    else
        return context.quantizer->Quantize(value) & 0xFFFFu;
}

// One output pixel; only instantiated where HasPixelRule holds.
template <class Out, class Context, class T, class S>
inline void ConvertSlicePixel(const Context& context, const T& value, const S* segment, Out& out)
{
    if constexpr (std::is_same_v<Context, SlicePlainContext>) {
        // The narrowing keeps the high byte: 0x12FF becomes 0x12, and values below 256 become 0.
        if constexpr (std::is_same_v<Out, T>)
            out = value;
        else
            out = static_cast<Out>(value >> 8);
    } else {
        ON_Color color = context.volumeColors[SliceColorIndex(context, value)];
        // For other segment types the pointer is never read, which lets a float or vector volume
        // stand in for missing labels.
        if constexpr (kIsLabel<S>) {
            // The label indexes segmentColors unchecked, so that table needs an entry for each
            // label present. The volume colour goes into the mix and is not simply replaced.
            if (context.overlay)
                color = VyvModelDrawer::DecodeSegmentColor(color, context.segmentColors[*segment]);
        }
        out = color;
    }
}

// Element pointer and strides of an array, index bases taken into account.
template <class T>
struct StridedArray {
    // Points at the element with the lowest index in each dimension, so callers count from 0
    // whatever the index bases are.
    const T* first = nullptr;
    // In elements, not bytes, and signed.
    std::ptrdiff_t stride[3] = {0, 0, 0};

    explicit StridedArray(const SliceVolume<T>& array)
    {
        const auto* strides = array.strides();
        const auto* bases = array.index_bases();
        // origin() is the address of index (0, 0, 0), which lies outside the data when the bases
        // are not zero. Bases (1, 1, 1) with strides (1, 4, 20) give an offset of 25 to the first
        // real element.
        std::ptrdiff_t offset = 0;
        for (int i = 0; i < 3; ++i) {
            stride[i] = strides[i];
            offset += static_cast<std::ptrdiff_t>(bases[i]) * strides[i];
        }
        first = array.origin() + offset;
    }
};

template <class S>
bool SameExtents(const SliceVolume<S>& segments, const std::size_t* extents)
{
    // Only sizes are compared. Index bases and storage order may differ, since each array is
    // walked with its own strides.
    const auto* own = segments.shape();
    return own[0] == extents[0] && own[1] == extents[1] && own[2] == extents[2];
}

} // namespace

// Width and height are the next two dimensions in cyclic order. For extents 4, 5, 6 and axis 1 the
// width is 6 (dimension 2) and the height 4 (dimension 0). The axis must not be negative.
std::pair<std::size_t, std::size_t> SliceImageExtents(int axis, const std::size_t* extents)
{
    return {extents[(axis + 1) % 3], extents[(axis + 2) % 3]};
}

// The argument checks come before the allocation, so a failed check leaves the result pointer as
// it was. It is set before the pixels are written, however, so a caller must discard it after an
// exception from the loop. The volume, segments and context pointers must not be null.
template <int Axis, class Out, class Context, class T, class S>
void ConvertSliceOnAxis(int index, bool flip, const SliceVolume<T>* volume, const SliceVolume<S>* segments,
                        const Context* context, SliceImagePtr<Out>* result)
{
    static_assert(Axis >= 0 && Axis < 3);
    constexpr int kColumnDim = (Axis + 1) % 3;
    constexpr int kRowDim = (Axis + 2) % 3;
    const std::size_t* extents = volume->shape();
    // An extent of 5 admits 0 to 4; an extent of 0 admits no index.
    if (index < 0 || static_cast<std::size_t>(index) >= extents[Axis])
        throw std::runtime_error("invalid slice index");
    // Equal addresses mean that the volume stands in for absent labels and trivially matches
    // itself. The casts to void allow the comparison although T and S may differ.
    if (static_cast<const void*>(segments) != static_cast<const void*>(volume) && !SameExtents(*segments, extents))
        throw std::runtime_error("segment array does not match the volume");
    const std::size_t width = extents[kColumnDim];
    const std::size_t height = extents[kRowDim];
    const bool hasPixels = width > 0 && height > 0;

    // Decided by the types alone. A slice without pixels passes and yields an empty image instead
    // of an error.
    if constexpr (!HasPixelRule<Out, Context, T>()) {
        if (hasPixels)
            throw std::runtime_error("unsupported conversion type");
    } else if constexpr (std::is_same_v<Context, SliceColorContext>) {
        if (hasPixels) {
            // An overlay needs real label values, so a float volume standing in for labels is
            // refused here. One test before the loop spares a test per pixel.
            if (context->overlay && !kIsLabel<S>)
                throw std::runtime_error("unsupported segment type");
            // SliceColorIndex dereferences the quantizer for these types without looking, so it
            // has to be present by now.
            if (kIsQuantized<T> && !context->quantizer)
                throw std::runtime_error("no voxel quantizer");
        }
    }

    // Fortran order makes the column index run fastest, which the pointer arithmetic below depends
    // on: with width 4, pixel (1, 2) is element 2 * 4 + 1 = 9.
    auto image = std::make_shared<SliceImage<Out>>(boost::extents[width][height], boost::fortran_storage_order());
    *result = image;
    if constexpr (HasPixelRule<Out, Context, T>()) {
        if (!hasPixels)
            return;
        const StridedArray<T> in(*volume);
        const StridedArray<S> labels(*segments);
        Out* const out = image->data();
        const std::ptrdiff_t fixed = static_cast<std::ptrdiff_t>(index);
        // Signed, because older OpenMP versions accept only a signed loop variable.
        const std::ptrdiff_t rows = static_cast<std::ptrdiff_t>(height);
        // An exception must not leave an OpenMP parallel loop, so each row runs inside the trap
        // and Rethrow raises the error after the loop.
        ParallelExceptionTrap trap;
#pragma omp parallel for schedule(static)
        for (std::ptrdiff_t y = 0; y < rows; ++y) {
            trap.Run([&] {
                // Flipping changes which row is read, not which is written: with 5 rows, output
                // row 0 reads source row 4. Each thread therefore writes only its own output rows
                // and needs no lock.
                const std::ptrdiff_t source = flip ? rows - 1 - y : y;
                const T* v = in.first + fixed * in.stride[Axis] + source * in.stride[kRowDim];
                // Uses the strides of the label array, which may be laid out differently from the
                // volume.
                const S* s = labels.first + fixed * labels.stride[Axis] + source * labels.stride[kRowDim];
                Out* pixel = out + y * static_cast<std::ptrdiff_t>(width);
                for (std::size_t x = 0; x < width; ++x) {
                    ConvertSlicePixel(*context, *v, s, pixel[x]);
                    // Both pointers advance together, so value and label always belong to the same
                    // voxel.
                    v += in.stride[kColumnDim];
                    s += labels.stride[kColumnDim];
                }
            });
        }
        // Has to follow the loop; without it a failed row would go unnoticed and the image would
        // pass as complete.
        trap.Rethrow();
    }
}

template <class Out, class Context, class T, class S>
void ConvertSliceByDir(const AxisSlice* axisSlice, bool flip, const SliceVolume<T>* volume,
                       const SliceVolume<S>* segments, const Context* context, SliceImagePtr<Out>* result)
{
    // Turns the run-time axis into a template argument, so the strides are picked once per call.
    // The index is left to the kernel to check.
    switch (axisSlice->axis) {
    case 0:
        return ConvertSliceOnAxis<0>(axisSlice->index, flip, volume, segments, context, result);
    case 1:
        return ConvertSliceOnAxis<1>(axisSlice->index, flip, volume, segments, context, result);
    case 2:
        return ConvertSliceOnAxis<2>(axisSlice->index, flip, volume, segments, context, result);
    default:
        throw std::runtime_error("invalid dir");
    }
}

// ---- Instances ---------------------------------------------------------------

#define VY_SLICE_INSTANCE(Out, Context, T, S)                                                                      \
    template void ConvertSliceByDir<Out, Context, T, S>(const AxisSlice*, bool, const SliceVolume<T>*,              \
                                                        const SliceVolume<S>*, const Context*, SliceImagePtr<Out>*); \
    template void ConvertSliceOnAxis<0, Out, Context, T, S>(int, bool, const SliceVolume<T>*, const SliceVolume<S>*, \
                                                            const Context*, SliceImagePtr<Out>*);                  \
    template void ConvertSliceOnAxis<1, Out, Context, T, S>(int, bool, const SliceVolume<T>*, const SliceVolume<S>*, \
                                                            const Context*, SliceImagePtr<Out>*);                  \
    template void ConvertSliceOnAxis<2, Out, Context, T, S>(int, bool, const SliceVolume<T>*, const SliceVolume<S>*, \
                                                            const Context*, SliceImagePtr<Out>*);

// Both contexts are instantiated even where one has no pixel rule, such as uint8_t output with
// colours. Callers can then pick the context at run time and get an exception rather than a link
// error.
#define VY_SLICE_BOTH_CONTEXTS(Out, T, S)                                                                          \
    VY_SLICE_INSTANCE(Out, SlicePlainContext, T, S)                                                                \
    VY_SLICE_INSTANCE(Out, SliceColorContext, T, S)

// The sixteen volume and segment pairs of the gray and colour images.
#define VY_SLICE_SIXTEEN_PAIRS(Out)                                                                                \
    VY_SLICE_BOTH_CONTEXTS(Out, uint8_t, uint8_t)                                                                  \
    VY_SLICE_BOTH_CONTEXTS(Out, uint8_t, uint16_t)                                                                 \
    VY_SLICE_BOTH_CONTEXTS(Out, uint16_t, uint8_t)                                                                 \
    VY_SLICE_BOTH_CONTEXTS(Out, uint16_t, uint16_t)                                                                \
    VY_SLICE_BOTH_CONTEXTS(Out, float, uint8_t)                                                                    \
    VY_SLICE_BOTH_CONTEXTS(Out, float, uint16_t)                                                                   \
    VY_SLICE_BOTH_CONTEXTS(Out, float, float)                                                                      \
    VY_SLICE_BOTH_CONTEXTS(Out, double, uint8_t)                                                                   \
    VY_SLICE_BOTH_CONTEXTS(Out, double, uint16_t)                                                                  \
    VY_SLICE_BOTH_CONTEXTS(Out, double, double)                                                                    \
    VY_SLICE_BOTH_CONTEXTS(Out, ON_3fVector, uint8_t)                                                              \
    VY_SLICE_BOTH_CONTEXTS(Out, ON_3fVector, uint16_t)                                                             \
    VY_SLICE_BOTH_CONTEXTS(Out, ON_3fVector, ON_3fVector)                                                          \
    VY_SLICE_BOTH_CONTEXTS(Out, ON_3dVector, uint8_t)                                                              \
    VY_SLICE_BOTH_CONTEXTS(Out, ON_3dVector, uint16_t)                                                             \
    VY_SLICE_BOTH_CONTEXTS(Out, ON_3dVector, ON_3dVector)

// ON_Color with the plain context has no rule, so asking for colours without a colour context
// throws. Of the integer lines below, equal types are plain copies, while uint32_t from uint16_t
// has no rule in either context and throws once there are pixels. The 64-bit copy exists for the
// plain context only.
VY_SLICE_SIXTEEN_PAIRS(uint8_t)
VY_SLICE_SIXTEEN_PAIRS(ON_Color)
VY_SLICE_BOTH_CONTEXTS(uint16_t, uint16_t, uint16_t)
VY_SLICE_BOTH_CONTEXTS(uint16_t, uint16_t, uint8_t)
VY_SLICE_BOTH_CONTEXTS(uint32_t, uint32_t, uint32_t)
VY_SLICE_BOTH_CONTEXTS(uint32_t, uint32_t, uint8_t)
VY_SLICE_BOTH_CONTEXTS(uint32_t, uint32_t, uint16_t)
VY_SLICE_BOTH_CONTEXTS(uint32_t, uint16_t, uint16_t)
VY_SLICE_INSTANCE(uint64_t, SlicePlainContext, uint64_t, uint64_t)

} // namespace Vy
