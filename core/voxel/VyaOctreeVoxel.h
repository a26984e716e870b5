#pragma once
// VyaOctreeVoxel: a voxel volume held as an octree whose cells are addressed
// by Morton codes; the content of the octree voxel shape VymOctree.
//
// Stored form (what the shape is given and the octree export writes): a
// 16-byte parameter record whose last field is the voxel pitch (edge of one
// finest voxel, world units), and one 32-bit octant per node, root first:
//   negative, not INT_MIN:  internal node; children at -value ... -value + 7
//                           (child k at x offset k & 1, y offset (k >> 1) & 1,
//                           z offset (k >> 2) & 1 inside its parent);
//   INT_MIN (c_blank_id):   blank node, a cell outside the volume (value 0);
//   anything else:          a leaf; the bits are its float value (so leaf
//                           values never have the sign bit set).
// The octant list is validated before the tree is built: every child index
// inside the list, every node reached exactly once from the root (no cycles,
// no shared or orphaned nodes), at most 21 levels below the root; a broken
// list raises std::runtime_error "Invalid octree: ..." and makes no store.
// An empty list makes an empty store (no nodes, no leaves, depth max 0).
//
// Every leaf (blank nodes included, in node order) carries a float value and,
// by leaf type, a 16-bit segment label (OctreeLeafSegmentType) and a 32-bit
// cell identifier (OctreeLeafCellType). The tree never changes after
// construction; SetSegments and SetCellId rewrite the leaves (and may widen
// their type) but keep their number and order.
//
// Depths: d = DepthMax() (D) addresses the finest voxels; depth d addresses
// voxels of 2^(D - d) finest voxels per axis. VoxelShape(d) gives the voxel
// counts at depth d (2^d per axis, or, with blank nodes, just enough to cover
// every non-blank leaf). Queries take the depth as an optional (empty: D) and
// voxel indices of that depth; they raise std::runtime_error "Empty octree."
// on a store without nodes, "Octree depth out of range." for d > D, and
// std::out_of_range "Octree voxel outside the volume." for indices outside
// VoxelShape(d) (nothing wraps around). Label votes count in 64 bits.
//
// Threads: the queries (GetVolume, GetSegment, GetCellId, GetMortonOrder, the
// sampler) only read and may run on many threads at once. VoxelShape,
// GetVectors, the conversions and GetOctreeLines fill lazily built caches
// and must not overlap with one another on one store, nor, for
// GetOctreeLines, on a copy (copies share the outline cache). Building and the
// two setters run while nobody else uses the store.

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include <boost/any.hpp>
#include <boost/intrusive_ptr.hpp>
#include <boost/multi_array.hpp>
#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>

#include "core/voxel/VoxelSampler.h"
#include "platform/opennurbs/ON_Line.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {

class VymIVoxel;
void intrusive_ptr_add_ref(const VymIVoxel* object);
void intrusive_ptr_release(const VymIVoxel* object);

namespace Stored {

// The stored parameter record: three words carried through unchanged, then
// the voxel pitch.
struct OctreeParamter
{
    uint32_t words[3] = {0, 0, 0};
    float pitch = 0.0f;
};
static_assert(sizeof(OctreeParamter) == 16);

// One node of the stored octree (see above); 1 by default.
struct Octant
{
    int32_t value = 1;

    Octant() = default;
    constexpr Octant(int32_t v) : value(v) {}
};
static_assert(sizeof(Octant) == 4);

// The segment label of one leaf, in leaf order.
struct OctantSegment
{
    unsigned short label = 0;

    OctantSegment() = default;
    constexpr OctantSegment(unsigned short l) : label(l) {}
};

} // namespace Stored

struct OctreeLeafBaseType
{
    float value = 0.0f;
};

struct OctreeLeafSegmentType
{
    float value = 0.0f;
    unsigned short segment = 0;
};

struct OctreeLeafCellType
{
    unsigned int cellId = 0;
    float value = 0.0f;
    unsigned short segment = 0;
};

// One node of the tree: child < 0 is minus the index of the first child,
// child >= 0 the index of the node's leaf; code is the Morton code of the
// node's cell at its own depth.
struct OctreeNode
{
    int child = 0;
    uint64_t code = 0;
    unsigned char depth = 0;
};

class VyaOctreeVoxel
{
public:
    static constexpr int32_t c_blank_id = INT32_MIN;
    // The deepest level a tree may have (21 bits per coordinate in a code).
    static constexpr unsigned char c_max_depth = 21;

    using Depth = boost::optional<unsigned char>;
    template <class T>
    using LeafCallback =
        std::function<void(size_t x, size_t y, size_t z, int size, const T& leaf, unsigned char depth, size_t code)>;

    // Serves GetMortonOrder(x, y, z) at the finest depth to the slice display.
    // It reads its store without owning it; once the store is destroyed it
    // raises std::logic_error "Octree sampler used after its store was
    // destroyed.". Negative indices are outside the volume.
    class MortonOrderSampler : public VoxelSampler<uint64_t>
    {
    public:
        explicit MortonOrderSampler(const VyaOctreeVoxel* store) : m_pStore(store) {}
        uint64_t Sample(const std::array<int, 3>& index) const override;

    private:
        friend class VyaOctreeVoxel;
        const VyaOctreeVoxel* m_pStore;
    };

    // Builds a store with leaves of type T (OctreeLeafBaseType,
    // OctreeLeafSegmentType or OctreeLeafCellType; labels and ids 0).
    template <class T>
    static std::shared_ptr<VyaOctreeVoxel> New(const Stored::OctreeParamter& parameter,
                                               const std::vector<Stored::Octant>& octants);

    // A copy holds copies of every member, shares the outline cache and has
    // its own Morton-order sampler.
    VyaOctreeVoxel(const VyaOctreeVoxel& other);
    VyaOctreeVoxel& operator=(const VyaOctreeVoxel& other);
    ~VyaOctreeVoxel();

    // Morton code of cell (x, y, z) (low 21 bits of each coordinate): bit 3i
    // from x, 3i + 1 from y, 3i + 2 from z; and its inverse.
    static uint64_t MortonCode(uint64_t x, uint64_t y, uint64_t z);
    static std::array<uint64_t, 3> DecodeMortonCode(uint64_t code);

    unsigned char DepthMax() const { return m_depthMax; }
    // Voxel counts at `depth` (cached); "Octree depth out of range." beyond D.
    std::array<size_t, 3> VoxelShape(unsigned char depth) const;
    // (nx pitch, 0, 0), (0, ny pitch, 0), (0, 0, nz pitch) with the counts at
    // D, each product in single precision.
    std::array<ON_3dVector, 3> GetVectors() const;
    // (smallest, largest) leaf value, blank leaves counting 0; an empty store
    // gives (FLT_MAX, -FLT_MAX).
    std::pair<float, float> VolumeRange() const { return {m_fVolumeMin, m_fVolumeMax}; }
    // Number of leaves (boost::numeric::positive_overflow beyond 32 bits).
    unsigned int GetLeafSize() const;

    // Calls back for every leaf in node order with the corner of its cell and
    // its edge, both in finest voxels, the leaf, its depth and its code.
    // boost::bad_any_cast when the leaves are not of type T.
    template <class T>
    void AccessEveryLeaf(const LeafCallback<T>& callback) const;

    // One label (or id) per leaf, in leaf order; std::runtime_error "Invalid
    // octree segment size." (nothing changed) for another count. Base leaves
    // become segment leaves; for ids, base and segment leaves become cell
    // leaves (values and labels kept).
    void SetSegments(const std::vector<Stored::OctantSegment>& labels);
    void SetCellId(const std::vector<unsigned int>& ids);

    const Stored::OctreeParamter& GetParamter() const { return m_paramter; }
    const std::vector<OctreeNode>& GetNodes() const { return m_nodes; }
    const std::vector<size_t>& GetBlankIds() const { return m_blankIds; }
    const boost::any& GetLeaves() const { return m_leaves; }

    // Value of voxel (x, y, z) at `depth`: the mean of its finest voxels (each
    // leaf weighted by the finest voxels it covers), summed in double
    // precision and given as a float.
    float GetVolume(size_t x, size_t y, size_t z, const Depth& depth) const;
    // Label of voxel (x, y, z) at `depth`: its leaf's label at D, otherwise
    // the label most of its finest voxels carry (the lowest among equals).
    // std::runtime_error "no segment." when the leaves carry no labels.
    unsigned short GetSegment(size_t x, size_t y, size_t z, const Depth& depth) const;
    // Cell identifier of the leaf holding finest voxel (x, y, z); "no
    // segment." unless the leaves are cell leaves.
    unsigned int GetCellId(size_t x, size_t y, size_t z) const;
    // Identifier of the octree cell holding voxel (x, y, z) of `depth`: the
    // depth-d code of the first voxel of its leaf, or of the depth-d node.
    // Voxels in one cell share it; voxels in different cells do not.
    size_t GetMortonOrder(size_t x, size_t y, size_t z, const Depth& depth) const;
    boost::shared_ptr<MortonOrderSampler> GetMortonOrderSampler() const { return m_pMortonOrderSampler; }

    // Dense arrays at `depth`, resized to VoxelShape(depth) and written through
    // the array's own strides (the caller picks the storage order; first index
    // fastest is the system's). Values: volume-weighted means of the leaves.
    // Labels: a leaf's label where it covers whole voxels, otherwise the label
    // of the most leaves inside the voxel (the lowest among equals); a store
    // of base leaves leaves `out` as it was.
    void ConvertVolume(boost::multi_array<float, 3>& out, const Depth& depth) const;
    void ConvertSegment(boost::multi_array<unsigned short, 3>& out, const Depth& depth) const;

    // The lines dividing every internal cell shallower than min(d, 8) into its
    // eight children (face mid-lines and the three centre lines), placed by
    // the shape's origin and axis vectors. Index-space lines are cached per
    // depth.
    std::vector<ON_Line> GetOctreeLines(boost::intrusive_ptr<const VymIVoxel> shape, const Depth& depth) const;

private:
    struct Param
    {
        int node;
        unsigned char depth;
        uint64_t code;
    };
    struct MaxShapeCalclator
    {
        uint64_t x = 0;
        uint64_t y = 0;
        uint64_t z = 0;
        unsigned char depth = 0; // 0: no leaf seen yet
    };

    VyaOctreeVoxel(const Stored::OctreeParamter& parameter, const std::vector<Stored::Octant>& octants);

    void ConstructOctreeChildId(const std::vector<Stored::Octant>& octants);
    void ConstructOctreeValueMorton(const std::vector<Stored::Octant>& octants);
    void ConstructEachCellValueMorton(const std::vector<Stored::Octant>& octants, std::vector<Param>& next,
                                      const Param& record, MaxShapeCalclator& calculator,
                                      std::vector<unsigned char>& reached);
    void CalcMaxShape(MaxShapeCalclator& calculator, size_t code, unsigned char depth) const;
    void SetOctreeDepthMorton(const Param& record);
    static bool IsLeafOrBlank(int value) { return value >= 0 || value == c_blank_id; }
    template <class T>
    void BuildLeaves(const std::vector<Stored::Octant>& octants);

    // Voxel counts at `depth` without touching the cache.
    std::array<size_t, 3> ComputeVoxelShape(unsigned char depth) const;
    // The depth asked for, checked; with `needNodes` an empty store throws.
    unsigned char CheckedDepth(const Depth& depth, bool needNodes) const;
    void CheckInside(size_t x, size_t y, size_t z, unsigned char depth) const;
    // Index of the leaf holding finest voxel (x, y, z).
    size_t LeafIndex(size_t x, size_t y, size_t z) const;
    template <class T>
    const T& GetLeaf(size_t x, size_t y, size_t z) const;
    const OctreeNode& GetNode(size_t code, unsigned char depth) const;
    unsigned short GetLeafSegment(size_t x, size_t y, size_t z) const;
    size_t MortonOrderAt(size_t x, size_t y, size_t z, unsigned char depth) const;
    void SetSegment(size_t code, boost::multi_array<unsigned short, 3>& out, unsigned short label) const;
    std::vector<ON_Line> CreateOctreeLines(unsigned char depth) const;

    Stored::OctreeParamter m_paramter;
    boost::any m_leaves;
    std::vector<OctreeNode> m_nodes;
    unsigned char m_depthMax = 0;
    float m_fVolumeMin;
    float m_fVolumeMax;
    std::array<uint64_t, 3> m_maxShape{};
    mutable std::map<unsigned char, std::array<size_t, 3>> m_shapeCache;
    std::shared_ptr<std::map<unsigned char, std::vector<ON_Line>>> m_lineCache;
    boost::shared_ptr<MortonOrderSampler> m_pMortonOrderSampler;
    std::vector<size_t> m_blankIds;
};

} // namespace Vy
