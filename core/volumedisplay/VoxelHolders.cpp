/*
 * Turns a voxel shape's values and labels into dense 8- or 16-bit arrays for the renderer and
 * shrinks them on request. CreateVoxelHolder picks the holder class from the stored value type and
 * the quantizer, and the VoxelHolder constructor attaches a segment holder when the labels
 * qualify. Raster holders borrow the shape's arrays by pointer and rely on the reference in
 * m_voxel to keep them alive. Shapes and memory sizes can be asked at no cost, because copying and
 * quantizing wait for the first GetData or Reduce. After a reduction the same calls answer for the
 * reduced array.
 */
#include "core/volumedisplay/VoxelHolders.h"

#include "core/base/ParallelExceptionTrap.h"
#include "core/model/ModelErrors.h"
#include "core/voxel/VymOctree.h"
#include "core/model/VymRasterImage3D.h"
#include "core/volumedisplay/SliceImages.h"
#include "core/volumedisplay/SliceShapes.h"
#include "core/voxel/VoxelReduce.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace Vy {

namespace {

using Quantizer = VyvModelDrawer::VoxelQuantizer;
using QuantizerPtr = std::shared_ptr<const Quantizer>;

template <class T>
std::array<std::size_t, 3> ShapeOf(const VoxelArray<T>& array)
{
    return {array.shape()[0], array.shape()[1], array.shape()[2]};
}

// ReduceVoxelArray takes a boost::array, while the holders' interface uses std::array.
boost::array<std::size_t, 3> Factors(const std::array<std::size_t, 3>& f)
{
    return {f[0], f[1], f[2]};
}

// Whether the array is one dense block with the first index fastest (what
// the renderer reads).
template <class T>
bool IsDenseFirstFastest(const VoxelArray<T>& array)
{
    // Strides count elements, not bytes. Extents 4 x 3 x 2 pass with strides 1, 4, 12; the same
    // extents with the last index fastest have strides 6, 2, 1 and fail.
    const auto* s = array.strides();
    const auto* n = array.shape();
    return s[0] == 1 && s[1] == std::ptrdiff_t(n[0]) && s[2] == std::ptrdiff_t(n[0] * n[1]);
}

// The array itself when the renderer can read it, else a dense copy.
template <class T>
const T* DenseData(const VoxelArray<T>& array, std::shared_ptr<VoxelArray<T>>& copy)
{
    // No copy is made here, so the pointer returned is into the caller's array and lives as long
    // as that array.
    if (IsDenseFirstFastest(array))
        return array.data();
    // An existing copy is returned without comparing it to the array, so a holder that switches to
    // another array must reset its copy first.
    if (!copy) {
        // Boost assigns multi_arrays index by index and requires equal extents, so the target is
        // first made with the source's shape; its own first-fastest layout survives the
        // assignment.
        copy = std::make_shared<VoxelArray<T>>(NewVoxelArray<T>(ShapeOf(array)));
        *copy = array;
    }
    return copy->data();
}

// display = Quantize(source) element by element, truncated to D.
template <class D, class T>
std::shared_ptr<VoxelArray<D>> QuantizeArray(const VoxelArray<T>& source, const Quantizer& quantizer)
{
    auto display = std::make_shared<VoxelArray<D>>(NewVoxelArray<D>(ShapeOf(source)));
    const VoxelArrayView<const T> in = ViewOf(source);
    D* const out = display->data();
    const std::size_t nx = in.extent[0], ny = in.extent[1];
    ParallelExceptionTrap trap;
#pragma omp parallel for schedule(static)
    // OpenMP loops traditionally need a signed index, hence ptrdiff_t. An iteration writes its own
    // z slice, so the threads share no output element. With nx = 4 and ny = 3, voxel (1, 2, 1)
    // goes to 1 + 4 * (2 + 3 * 1) = 21.
    for (std::ptrdiff_t z = 0; z < std::ptrdiff_t(in.extent[2]); ++z) {
        // An exception may not leave an OpenMP region; one thrown by Quantize is held in the trap
        // until the loop has ended.
        trap.Run([&] {
            for (std::size_t y = 0; y < ny; ++y)
                for (std::size_t x = 0; x < nx; ++x)
                    out[x + nx * (y + ny * std::size_t(z))] = static_cast<D>(quantizer.Quantize(in(x, y, z)));
        });
    }
    trap.Rethrow();
    return display;
}

template <class T>
std::shared_ptr<VoxelArray<T>> Reduced(const VoxelArray<T>& source, const std::array<std::size_t, 3>& factors)
{
    // The result is a new array that starts empty and gets its extents from ReduceVoxelArray. The
    // source stays untouched, so callers may pass the very array that the result replaces.
    auto reduced = std::make_shared<VoxelArray<T>>(NewVoxelArray<T>({0, 0, 0}));
    ReduceVoxelArray(source, *reduced, true, Factors(factors));
    return reduced;
}

// The octree depth for a reduction: one level up per halving of the largest
// factor, never above the root.
unsigned char ReducedDepth(const VyaOctreeVoxel& octree, const std::array<std::size_t, 3>& factors)
{
    // The extra 1 keeps log2 away from zero. Factors (4, 2, 1) give largest 4 and up = 2, so a
    // depth of 8 becomes 6; with a depth of 1 the difference is -1 and is clamped to 0.
    const std::size_t largest = std::max({factors[0], factors[1], factors[2], std::size_t(1)});
    const int up = static_cast<int>(std::floor(std::log2(double(largest))));
    return static_cast<unsigned char>(std::max(0, int(octree.DepthMax()) - up));
}

// ---- Segment holders -------------------------------------------------------------

template <class S>
class SegmentHolderRef : public SegmentHolder
{
public:
    // Keeps the address of the array, not a copy: the source must outlive this object, which the
    // owning VoxelHolder ensures by holding the shape.
    explicit SegmentHolderRef(const VoxelArray<S>& source) : m_source(&source) {}
    bool Is8Bit() const override { return sizeof(S) == 1; }
    std::array<std::size_t, 3> GetShape() const override { return ShapeOf(Current()); }
    const void* GetData() override { return DenseData(Current(), m_copy); }
    void Reduce(const std::array<std::size_t, 3>& factors) override
    {
        // Reads from Current(), so a second reduction works on the result of the first: factor 2
        // twice picks every fourth voxel. The old array is released only after the new one is
        // complete.
        m_reduced = Reduced(Current(), factors);
        // The copy belongs to the array just replaced; left in place, DenseData could hand out
        // voxels of the old size.
        m_copy.reset();
    }

private:
    const VoxelArray<S>& Current() const { return m_reduced ? *m_reduced : *m_source; }

    const VoxelArray<S>* m_source;
    std::shared_ptr<VoxelArray<S>> m_reduced;
    std::shared_ptr<VoxelArray<S>> m_copy;
};

class OctreeSegmentHolder : public SegmentHolder
{
public:
    explicit OctreeSegmentHolder(boost::intrusive_ptr<const VymOctree> octree) : m_octree(std::move(octree)) {}
    bool Is8Bit() const override { return false; }
    std::array<std::size_t, 3> GetShape() const override
    {
        // Before a reduction the shape comes from the octree itself, so asking for it does not
        // trigger the dense conversion.
        return m_reduced ? ShapeOf(*m_reduced) : m_octree->VoxelShape();
    }
    const void* GetData() override
    {
        if (m_reduced)
            return m_reduced->data();
        // A zero first extent marks the labels as not yet converted; later calls reuse the array.
        if (m_dense.shape()[0] == 0) {
            m_dense = NewVoxelArray<unsigned short>({0, 0, 0});
            m_octree->GetOctreeVoxel()->ConvertSegment(m_dense, boost::none);
        }
        return m_dense.data();
    }
    void Reduce(const std::array<std::size_t, 3>& factors) override
    {
        const auto store = m_octree->GetOctreeVoxel();
        auto reduced = std::make_shared<VoxelArray<unsigned short>>(NewVoxelArray<unsigned short>({0, 0, 0}));
        // Labels are sampled again from the octree at a coarser depth rather than picked from
        // m_dense, so reducing before the first GetData avoids the full-size conversion.
        store->ConvertSegment(*reduced, ReducedDepth(*store, factors));
        m_reduced = reduced;
    }

private:
    boost::intrusive_ptr<const VymOctree> m_octree;
    VoxelArray<unsigned short> m_dense = NewVoxelArray<unsigned short>({0, 0, 0});
    std::shared_ptr<VoxelArray<unsigned short>> m_reduced;
};

// ---- Voxel holders ----------------------------------------------------------------

template <class T>
class VoxelHolderRef : public VoxelHolder
{
public:
    // The base class takes the reference to the shape that keeps source valid for as long as
    // m_source is used.
    VoxelHolderRef(boost::intrusive_ptr<VymIVoxel> voxel, const VoxelArray<T>& source)
        : VoxelHolder(std::move(voxel)), m_source(&source)
    {
    }
    std::array<std::size_t, 3> GetShape() const override { return ShapeOf(Current()); }
    const void* GetData() override { return DenseData(Current(), m_copy); }
    bool Is8Bit() const override { return sizeof(T) == 1; }
    void Reduce(const std::array<std::size_t, 3>& factors) override
    {
        m_reduced = Reduced(Current(), factors);
        m_copy.reset();
    }

private:
    const VoxelArray<T>& Current() const { return m_reduced ? *m_reduced : *m_source; }

    const VoxelArray<T>* m_source;
    std::shared_ptr<VoxelArray<T>> m_reduced;
    std::shared_ptr<VoxelArray<T>> m_copy;
};

// T is the stored value type and D the display type, fixed when the holder is created. Unlike
// VoxelHolderRef, it needs a converted array even if the source is already dense.
template <class T, class D>
class VoxelHolderProxy : public VoxelHolder
{
public:
    VoxelHolderProxy(boost::intrusive_ptr<VymIVoxel> voxel, const VoxelArray<T>& source, QuantizerPtr quantizer)
        : VoxelHolder(std::move(voxel)), m_source(&source), m_quantizer(std::move(quantizer))
    {
    }
    std::array<std::size_t, 3> GetShape() const override
    {
        return m_display ? ShapeOf(*m_display) : ShapeOf(*m_source);
    }
    const void* GetData() override { return Display().data(); }
    bool Is8Bit() const override { return sizeof(D) == 1; }
    // Display() quantizes the full volume first if that has not happened yet; the reduction then
    // picks among quantized values, so the quantizer does not run again.
    void Reduce(const std::array<std::size_t, 3>& factors) override { m_display = Reduced(Display(), factors); }

private:
    const VoxelArray<D>& Display()
    {
        // Quantized once and kept: later changes to the source values do not show in this holder.
        if (!m_display)
            m_display = QuantizeArray<D>(*m_source, *m_quantizer);
        return *m_display;
    }

    const VoxelArray<T>* m_source;
    QuantizerPtr m_quantizer;
    std::shared_ptr<VoxelArray<D>> m_display;
};

class OctreeHolder : public VoxelHolder
{
public:
    // Bases are initialized before members, so the base gets its own reference from octree before
    // the pointer is moved into m_octree.
    OctreeHolder(boost::intrusive_ptr<VymOctree> octree, QuantizerPtr quantizer)
        : VoxelHolder(octree), m_octree(std::move(octree)), m_quantizer(std::move(quantizer))
    {
    }
    std::array<std::size_t, 3> GetShape() const override
    {
        return m_display ? ShapeOf(*m_display) : m_octree->VoxelShape();
    }
    const void* GetData() override
    {
        // After Reduce, m_display is set and this block is skipped, so the full-resolution values
        // are not converted.
        if (!m_display) {
            if (m_dense.shape()[0] == 0)
                m_octree->GetOctreeVoxel()->ConvertVolume(m_dense, boost::none);
            m_display = QuantizeArray<unsigned short>(m_dense, *m_quantizer);
        }
        return m_display->data();
    }
    bool Is8Bit() const override { return false; }
    void Reduce(const std::array<std::size_t, 3>& factors) override
    {
        const auto store = m_octree->GetOctreeVoxel();
        VoxelArray<float> values = NewVoxelArray<float>({0, 0, 0});
        // Uses the same depth rule as the octree labels, so equal factors give values and labels
        // of the same octree level. The floats are quantized after sampling, which leaves fewer
        // voxels to convert.
        store->ConvertVolume(values, ReducedDepth(*store, factors));
        m_display = QuantizeArray<unsigned short>(values, *m_quantizer);
    }

private:
    boost::intrusive_ptr<VymOctree> m_octree;
    VoxelArray<float> m_dense = NewVoxelArray<float>({0, 0, 0});
    QuantizerPtr m_quantizer;
    std::shared_ptr<VoxelArray<unsigned short>> m_display;
};

template <class T>
bool IsVolume(const VymRasterImage3D& raster)
{
    return raster.get_type_check().is_volume(raster, T());
}

template <class T>
std::shared_ptr<VoxelHolder> RefHolder(const boost::intrusive_ptr<VymIVoxel>& voxel, const VymRasterImage3D& raster)
{
    return std::make_shared<VoxelHolderRef<T>>(voxel, GetVolumeArray<T>(raster));
}

template <class T>
std::shared_ptr<VoxelHolder> ProxyHolder(const boost::intrusive_ptr<VymIVoxel>& voxel, const VymRasterImage3D& raster,
                                         const QuantizerPtr& quantizer)
{
    // The display width is decided here once, and with it what Is8Bit reports and how
    // CalcMemorySize counts.
    if (quantizer->IsSkipQuantizedVolume())
        return std::make_shared<VoxelHolderProxy<T, unsigned char>>(voxel, GetVolumeArray<T>(raster), quantizer);
    return std::make_shared<VoxelHolderProxy<T, unsigned short>>(voxel, GetVolumeArray<T>(raster), quantizer);
}

std::shared_ptr<VoxelHolder> CreateRasterVoxelHolder(const boost::intrusive_ptr<VymIVoxel>& voxel,
                                                     const VymRasterImage3D& raster, const QuantizerPtr& quantizer)
{
    if (raster.GetAnyVolumes().empty())
        throw std::runtime_error(ModelErrors::kUnsupportedVoxelType);
    // Integer types are tested before the quantizer is looked at, so they work with a null
    // quantizer and ignore one that is given.
    if (IsVolume<char>(raster))
        return RefHolder<char>(voxel, raster);
    if (IsVolume<unsigned char>(raster))
        return RefHolder<unsigned char>(voxel, raster);
    if (IsVolume<short>(raster))
        return RefHolder<short>(voxel, raster);
    if (IsVolume<unsigned short>(raster))
        return RefHolder<unsigned short>(voxel, raster);
    // Without a quantizer these types fall through to the exception below, the same one that
    // unlisted value types reach.
    if (quantizer) {
        if (IsVolume<float>(raster))
            return ProxyHolder<float>(voxel, raster, quantizer);
        if (IsVolume<double>(raster))
            return ProxyHolder<double>(voxel, raster, quantizer);
        if (IsVolume<ON_3fVector>(raster))
            return ProxyHolder<ON_3fVector>(voxel, raster, quantizer);
        if (IsVolume<ON_3dVector>(raster))
            return ProxyHolder<ON_3dVector>(voxel, raster, quantizer);
    }
    throw std::runtime_error(ModelErrors::kUnsupportedVoxelType);
}

} // namespace

VoxelHolder::VoxelHolder(boost::intrusive_ptr<VymIVoxel> voxel) : m_voxel(std::move(voxel))
{
    // Labels that match neither width leave m_segments null, which GetSegmentHolder passes on and
    // ReduceSegments and CalcMemorySize check for.
    if (const VymRasterImage3D* raster = AsRaster(*m_voxel)) {
        if (HasSliceSegmentType<unsigned char>(*raster))
            m_segments = std::make_shared<SegmentHolderRef<unsigned char>>(GetSegmentArray<unsigned char>(*raster));
        else if (HasSliceSegmentType<unsigned short>(*raster))
            m_segments = std::make_shared<SegmentHolderRef<unsigned short>>(GetSegmentArray<unsigned short>(*raster));
    } else if (const VymOctree* octree = AsOctree(*m_voxel)) {
        if (HasSliceSegmentType<unsigned short>(*octree))
            m_segments = std::make_shared<OctreeSegmentHolder>(boost::intrusive_ptr<const VymOctree>(octree));
    }
}

VoxelHolder::~VoxelHolder() = default;

bool VoxelHolder::IsEmpty() const
{
    const auto shape = GetShape();
    return shape[0] == 0 || shape[1] == 0 || shape[2] == 0;
}

double VoxelHolder::CalcMemorySize() const
{
    // Computed in double, so large extents cannot overflow an integer product. A 512 x 512 x 256
    // volume of 16 bits takes 128 MiB; 8-bit labels of the same extents add 64, giving 192.
    double bytes = 0.0;
    const auto shape = GetShape();
    if (shape[0] != 0)
        bytes += (Is8Bit() ? 1.0 : 2.0) * double(shape[0]) * double(shape[1]) * double(shape[2]);
    if (m_segments) {
        const auto labels = m_segments->GetShape();
        if (labels[0] != 0)
            bytes += (m_segments->Is8Bit() ? 1.0 : 2.0) * double(labels[0]) * double(labels[1]) * double(labels[2]);
    }
    return bytes / 1024.0 / 1024.0;
}

void VoxelHolder::ReduceVolume(int level)
{
    // The factors come from the current shape, so levels count from the last reduction of a
    // raster, not from its original size.
    if (level >= 1)
        Reduce(CalcReduceFactors(level, GetShape()));
}

void VoxelHolder::ReduceSegments(int level)
{
    // Labels take their factors from their own shape. To stay aligned with the volume they need
    // the same levels in the same sequence.
    if (level >= 1 && m_segments)
        m_segments->Reduce(CalcReduceFactors(level, m_segments->GetShape()));
}

std::shared_ptr<VoxelHolder> CreateVoxelHolder(boost::intrusive_ptr<VymIVoxel> voxel, QuantizerPtr quantizer)
{
    if (const VymRasterImage3D* raster = AsRaster(*voxel))
        return CreateRasterVoxelHolder(voxel, *raster, quantizer);
    if (const VymOctree* octree = AsOctree(*voxel)) {
        // This test must precede the next one, which dereferences the quantizer.
        if (!quantizer)
            throw std::runtime_error(ModelErrors::kUnsupportedVoxelType);
        if (quantizer->IsSkipQuantizedVolume())
            return nullptr;
        // The voxel was passed in as mutable and AsOctree gives a const view of it; the cast
        // restores the mutable access that the base class stores.
        return std::make_shared<OctreeHolder>(boost::intrusive_ptr<VymOctree>(const_cast<VymOctree*>(octree)),
                                              quantizer);
    }
    throw std::runtime_error("invalid voxel");
}

std::array<std::size_t, 3> CalcReduceFactors(int level, std::array<std::size_t, 3> shape)
{
    std::array<std::size_t, 3> factors = {1, 1, 1};
    // The by-value shape is the working copy. Extents (5, 3, 3) at level 2: halving 5 leaves (2,
    // 3, 3), then the first 3 is the largest, giving factors (2, 2, 1). A level of 0 or less
    // returns (1, 1, 1).
    for (int i = 0; i < level; ++i) {
        const std::size_t k = std::size_t(std::max_element(shape.begin(), shape.end()) - shape.begin());
        factors[k] *= 2;
        // Division rounds down and does not stop at 1, so a high level can give a factor above the
        // extent: (1, 1, 1) at level 1 yields (2, 1, 1).
        shape[k] /= 2;
    }
    return factors;
}

} // namespace Vy
