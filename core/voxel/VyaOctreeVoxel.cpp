// Construction, structure and leaf updates of the octree voxel store.
#include "core/voxel/VyaOctreeVoxel.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>
#include <type_traits>

#include <boost/numeric/conversion/cast.hpp>

#include "core/voxel/VoxelErrors.h"

namespace Vy {

namespace {

constexpr float kFloatMax = std::numeric_limits<float>::max();
// Three coordinates of 21 bits fill 63 bits of a code, which is why the depth limit and this mask
// share one constant.
constexpr uint64_t kCoordinateMask = (uint64_t(1) << VyaOctreeVoxel::c_max_depth) - 1;

// Spreads the low 21 bits of v to every third bit.
uint64_t SpreadBits(uint64_t v)
{
    // Higher bits are dropped here without an error, so callers must range-check coordinates
    // first. Each step below halves the size of the groups kept together while moving them apart:
    // 3 (binary 11) ends up as 9 (binary 1001).
    v &= kCoordinateMask;
    v = (v | (v << 32)) & 0x1F00000000FFFFull;
    v = (v | (v << 16)) & 0x1F0000FF0000FFull;
    v = (v | (v << 8)) & 0x100F00F00F00F00Full;
    v = (v | (v << 4)) & 0x10C30C30C30C30C3ull;
    v = (v | (v << 2)) & 0x1249249249249249ull;
    return v;
}

// Gathers every third bit (from bit 0) into the low 21 bits.
uint64_t GatherBits(uint64_t v)
{
    // Masking first removes the bits of the other two axes, so a whole code may be passed in. The
    // steps then undo SpreadBits in reverse order: 9 becomes 3 again.
    v &= 0x1249249249249249ull;
    v = (v | (v >> 2)) & 0x10C30C30C30C30C3ull;
    v = (v | (v >> 4)) & 0x100F00F00F00F00Full;
    v = (v | (v >> 8)) & 0x1F0000FF0000FFull;
    v = (v | (v >> 16)) & 0x1F00000000FFFFull;
    v = (v | (v >> 32)) & kCoordinateMask;
    return v;
}

float OctantValue(const Stored::Octant& octant)
{
    // The integer is a bit pattern and not a number: 1065353216 gives 1.0f, where an ordinary
    // conversion would give about a billion.
    return std::bit_cast<float>(octant.value);
}

} // namespace

uint64_t VyaOctreeVoxel::MortonCode(uint64_t x, uint64_t y, uint64_t z)
{
    // With x in the lowest bit, each group of three bits equals the child number k of the stored
    // form. Cell (3, 1, 2) gives 9 | 2 | 32 = 43, the digits 5 and then 3.
    return SpreadBits(x) | (SpreadBits(y) << 1) | (SpreadBits(z) << 2);
}

std::array<uint64_t, 3> VyaOctreeVoxel::DecodeMortonCode(uint64_t code)
{
    return {GatherBits(code), GatherBits(code >> 1), GatherBits(code >> 2)};
}

// Only sets up an empty store; the octants are read later, in New. The range starts inverted
// (minimum above maximum) so that the first ordinary leaf value can replace both ends.
VyaOctreeVoxel::VyaOctreeVoxel(const Stored::OctreeParamter& parameter, const std::vector<Stored::Octant>&)
    : m_paramter(parameter),
      m_fVolumeMin(kFloatMax),
      m_fVolumeMax(-kFloatMax),
      m_lineCache(std::make_shared<std::map<unsigned char, std::vector<ON_Line>>>()),
      m_pMortonOrderSampler(new MortonOrderSampler(this))
{
}

// Copying the boost::any copies the leaf vector, so setting labels on one store leaves the other
// alone. The sampler cannot be shared, because it points at one particular store.
VyaOctreeVoxel::VyaOctreeVoxel(const VyaOctreeVoxel& other)
    : m_paramter(other.m_paramter),
      m_leaves(other.m_leaves),
      m_nodes(other.m_nodes),
      m_depthMax(other.m_depthMax),
      m_fVolumeMin(other.m_fVolumeMin),
      m_fVolumeMax(other.m_fVolumeMax),
      m_maxShape(other.m_maxShape),
      m_shapeCache(other.m_shapeCache),
      m_lineCache(other.m_lineCache),
      m_pMortonOrderSampler(new MortonOrderSampler(this)),
      m_blankIds(other.m_blankIds)
{
}

VyaOctreeVoxel& VyaOctreeVoxel::operator=(const VyaOctreeVoxel& other)
{
    if (this == &other)
        return *this;
    m_paramter = other.m_paramter;
    m_leaves = other.m_leaves;
    m_nodes = other.m_nodes;
    m_depthMax = other.m_depthMax;
    m_fVolumeMin = other.m_fVolumeMin;
    m_fVolumeMax = other.m_fVolumeMax;
    m_maxShape = other.m_maxShape;
    // Both caches describe the tree and so have to be replaced together with the nodes. Keeping
    // the old ones would return shapes and outlines of the previous tree.
    m_shapeCache = other.m_shapeCache;
    m_lineCache = other.m_lineCache;
    m_blankIds = other.m_blankIds;
    return *this; // the sampler stays bound to this store
}

VyaOctreeVoxel::~VyaOctreeVoxel()
{
    // A sampler that somebody still holds must not read a dead store.
    m_pMortonOrderSampler->m_pStore = nullptr;
}

template <class T>
std::shared_ptr<VyaOctreeVoxel> VyaOctreeVoxel::New(const Stored::OctreeParamter& parameter,
                                                    const std::vector<Stored::Octant>& octants)
{
    std::shared_ptr<VyaOctreeVoxel> store(new VyaOctreeVoxel(parameter, octants));
    // The typed vector is installed before the early return, so an empty store also has a known
    // leaf type, and before BuildLeaves, whose cast requires it.
    store->m_leaves = std::vector<T>();
    if (octants.empty())
        return store;
    // The order of these three calls matters. The first creates the nodes and the blank list, the
    // second needs both to assign codes and find the covered shape, and the third overwrites the
    // child fields of leaves and blanks. A throw in between discards the partly built store.
    store->ConstructOctreeChildId(octants);
    store->ConstructOctreeValueMorton(octants);
    store->BuildLeaves<T>(octants);
    return store;
}

// The template body lives in this source file, so other sources can link only against the leaf
// types instantiated here.
template std::shared_ptr<VyaOctreeVoxel> VyaOctreeVoxel::New<OctreeLeafBaseType>(const Stored::OctreeParamter&,
                                                                                 const std::vector<Stored::Octant>&);
template std::shared_ptr<VyaOctreeVoxel> VyaOctreeVoxel::New<OctreeLeafSegmentType>(
    const Stored::OctreeParamter&, const std::vector<Stored::Octant>&);
template std::shared_ptr<VyaOctreeVoxel> VyaOctreeVoxel::New<OctreeLeafCellType>(const Stored::OctreeParamter&,
                                                                                 const std::vector<Stored::Octant>&);

void VyaOctreeVoxel::ConstructOctreeChildId(const std::vector<Stored::Octant>& octants)
{
    // The node array is indexed by int child fields.
    if (octants.size() > size_t(std::numeric_limits<int>::max()))
        throw std::runtime_error(VoxelErrors::kOctreeChildOutOfRange);
    m_nodes.reserve(octants.size());
    for (size_t i = 0; i < octants.size(); ++i)
    {
        // A leaf keeps child 0 for now, while internal and blank nodes take the stored negative
        // value. BuildLeaves later replaces the entries of leaves and blanks by leaf indices.
        OctreeNode node;
        if (octants[i].value < 0)
            node.child = octants[i].value;
        if (octants[i].value == c_blank_id)
            m_blankIds.push_back(i);
        m_nodes.push_back(node);
    }
}

void VyaOctreeVoxel::ConstructOctreeValueMorton(const std::vector<Stored::Octant>& octants)
{
    std::vector<unsigned char> reached(octants.size(), 0);
    // No parent marks the root, so it is marked by hand; otherwise the final check would reject
    // every tree. This needs a non-empty list, which New ensures.
    reached[0] = 1;
    std::vector<Param> level{{0, 0, 0}};
    m_depthMax = 0;
    MaxShapeCalclator calculator;
    while (!level.empty())
    {
        // The tree is walked one full level at a time, so leaves arrive in order of growing depth.
        // CalcMaxShape relies on that: it refines its maxima to a deeper level but does not scale
        // a shallower leaf.
        std::vector<Param> next;
        for (const Param& record : level)
            ConstructEachCellValueMorton(octants, next, record, calculator, reached);
        level.swap(next);
    }
    if (std::find(reached.begin(), reached.end(), 0) != reached.end())
        throw std::runtime_error(VoxelErrors::kOctreeNodeUnreached);
    // Without blank nodes the shape is a full cube of 2^depth, and m_maxShape is not consulted. If
    // every leaf is blank, the maxima stay 0 and the shape is one voxel per axis.
    if (m_blankIds.empty())
        return;
    // Maxima at the finest level, also when the deepest level is all blank.
    if (calculator.depth != 0)
        for (unsigned char d = calculator.depth; d < m_depthMax; ++d)
        {
            calculator.x = calculator.x * 2 + 1;
            calculator.y = calculator.y * 2 + 1;
            calculator.z = calculator.z * 2 + 1;
        }
    m_maxShape = {calculator.x, calculator.y, calculator.z};
}

void VyaOctreeVoxel::ConstructEachCellValueMorton(const std::vector<Stored::Octant>& octants, std::vector<Param>& next,
                                                  const Param& record, MaxShapeCalclator& calculator,
                                                  std::vector<unsigned char>& reached)
{
    const int32_t o = octants[size_t(record.node)].value;
    if (IsLeafOrBlank(o))
    {
        // Blank nodes count towards the maximum depth as well, although they are left out of the
        // maxima below.
        m_depthMax = std::max(m_depthMax, record.depth);
        SetOctreeDepthMorton(record);
        if (o >= 0 && !m_blankIds.empty())
            CalcMaxShape(calculator, record.code, record.depth);
        return;
    }
    // A leaf may sit at level 21, but an internal node there would need children whose codes
    // exceed 63 bits.
    if (record.depth >= c_max_depth)
        throw std::runtime_error(VoxelErrors::kOctreeTooDeep);
    // Computed in 64 bits because a first child near INT_MAX plus 7 would overflow an int before
    // the range check could reject it.
    const int64_t first = -int64_t(o);
    for (int k = 0; k < 8; ++k)
    {
        const int64_t child = first + k;
        if (child >= int64_t(octants.size()))
            throw std::runtime_error(VoxelErrors::kOctreeChildOutOfRange);
        if (reached[size_t(child)])
            throw std::runtime_error(VoxelErrors::kOctreeNodeReachedTwice);
        // Marking a child when its parent is expanded stops cycles at once. It also bounds the
        // walk, since no node can be queued twice.
        reached[size_t(child)] = 1;
        // The child number is appended as the lowest octal digit. Child 5 of the root has code 5,
        // and child 3 of that node has 5 * 8 + 3 = 43, which decodes to (3, 1, 2).
        const Param childRecord{int(child), static_cast<unsigned char>(record.depth + 1), (record.code << 3) | uint64_t(k)};
        next.push_back(childRecord);
        SetOctreeDepthMorton(childRecord);
    }
}

void VyaOctreeVoxel::CalcMaxShape(MaxShapeCalclator& calculator, size_t code, unsigned char depth) const
{
    const std::array<uint64_t, 3> c = DecodeMortonCode(code);
    if (calculator.depth == 0)
    {
        calculator = {c[0], c[1], c[2], depth};
        return;
    }
    // Going one level deeper, cell x covers cells 2x and 2x + 1, so the largest index becomes 2x +
    // 1. A maximum of 1 at depth 1 turns into 3 and then 7 at depth 3.
    for (unsigned char d = calculator.depth; d < depth; ++d)
    {
        calculator.x = calculator.x * 2 + 1;
        calculator.y = calculator.y * 2 + 1;
        calculator.z = calculator.z * 2 + 1;
    }
    calculator.depth = std::max(calculator.depth, depth);
    calculator.x = std::max(calculator.x, c[0]);
    calculator.y = std::max(calculator.y, c[1]);
    calculator.z = std::max(calculator.z, c[2]);
}

void VyaOctreeVoxel::SetOctreeDepthMorton(const Param& record)
{
    OctreeNode& node = m_nodes[size_t(record.node)];
    node.depth = record.depth;
    node.code = record.code;
}

template <class T>
void VyaOctreeVoxel::BuildLeaves(const std::vector<Stored::Octant>& octants)
{
    // The reference form of the cast gives access to the vector inside m_leaves, so the leaves are
    // appended to the store itself and not to a copy.
    std::vector<T>& leaves = boost::any_cast<std::vector<T>&>(m_leaves);
    for (size_t i = 0; i < m_nodes.size(); ++i)
    {
        OctreeNode& node = m_nodes[i];
        if (!IsLeafOrBlank(node.child))
            continue;
        // The bits of the blank marker would read as -0.0f, so a plain zero is stored instead.
        const float value = octants[i].value == c_blank_id ? 0.0f : OctantValue(octants[i]);
        // From here on a negative child means an internal node and nothing else. The tree walks
        // depend on this, and blank nodes look like ordinary leaves to them.
        node.child = int(leaves.size());
        // Two separate tests, because the first leaf has to set both ends: a single leaf of 2
        // gives the range (2, 2). A NaN fails both comparisons and leaves the range alone.
        if (value < m_fVolumeMin)
            m_fVolumeMin = value;
        if (value > m_fVolumeMax)
            m_fVolumeMax = value;
        T leaf;
        leaf.value = value;
        leaves.push_back(leaf);
    }
}

std::array<size_t, 3> VyaOctreeVoxel::ComputeVoxelShape(unsigned char depth) const
{
    if (depth > m_depthMax)
        throw std::runtime_error(VoxelErrors::kOctreeDepthOutOfRange);
    if (m_blankIds.empty())
    {
        const size_t n = size_t(1) << depth;
        return {n, n, n};
    }
    // The depth check above keeps this shift from wrapping. With a maximum depth of 3 and a
    // largest index of 5, depth 3 has 6 voxels, depth 2 has (5 >> 1) + 1 = 3 and depth 0 has 1.
    const unsigned shift = unsigned(m_depthMax - depth);
    return {size_t(m_maxShape[0] >> shift) + 1, size_t(m_maxShape[1] >> shift) + 1, size_t(m_maxShape[2] >> shift) + 1};
}

std::array<size_t, 3> VyaOctreeVoxel::VoxelShape(unsigned char depth) const
{
    const auto found = m_shapeCache.find(depth);
    if (found != m_shapeCache.end())
        return found->second;
    const std::array<size_t, 3> shape = ComputeVoxelShape(depth);
    // Entries cannot go stale, because the tree is fixed after construction and assignment
    // replaces the cache. A depth that is out of range throws before anything is stored.
    m_shapeCache.emplace(depth, shape);
    return shape;
}

std::array<ON_3dVector, 3> VyaOctreeVoxel::GetVectors() const
{
    const std::array<size_t, 3> s = VoxelShape(m_depthMax);
    const float pitch = m_paramter.pitch;
    return {ON_3dVector(float(s[0]) * pitch, 0.0, 0.0), ON_3dVector(0.0, float(s[1]) * pitch, 0.0),
            ON_3dVector(0.0, 0.0, float(s[2]) * pitch)};
}

unsigned int VyaOctreeVoxel::GetLeafSize() const
{
    // The pointer form of the cast yields null on a type mismatch instead of throwing, so the
    // types can be tried in turn. A new leaf type needs its own branch here, or its size is
    // reported as 0.
    if (const auto* leaves = boost::any_cast<std::vector<OctreeLeafBaseType>>(&m_leaves))
        return boost::numeric_cast<unsigned int>(leaves->size());
    if (const auto* leaves = boost::any_cast<std::vector<OctreeLeafSegmentType>>(&m_leaves))
        return boost::numeric_cast<unsigned int>(leaves->size());
    if (const auto* leaves = boost::any_cast<std::vector<OctreeLeafCellType>>(&m_leaves))
        return boost::numeric_cast<unsigned int>(leaves->size());
    return 0;
}

template <class T>
void VyaOctreeVoxel::AccessEveryLeaf(const LeafCallback<T>& callback) const
{
    const std::vector<T>& leaves = boost::any_cast<const std::vector<T>&>(m_leaves);
    for (const OctreeNode& node : m_nodes)
    {
        if (node.child < 0)
            continue;
        // A leaf at depth 3 of a tree 5 deep has edge 4, and multiplying its cell coordinates by
        // that gives the corner. Blank leaves are reported too, and their corners may lie outside
        // VoxelShape.
        const int size = 1 << (m_depthMax - node.depth);
        const std::array<uint64_t, 3> c = DecodeMortonCode(node.code);
        callback(size_t(c[0]) * size_t(size), size_t(c[1]) * size_t(size), size_t(c[2]) * size_t(size), size,
                 leaves[size_t(node.child)], node.depth, size_t(node.code));
    }
}

template void VyaOctreeVoxel::AccessEveryLeaf<OctreeLeafBaseType>(const LeafCallback<OctreeLeafBaseType>&) const;
template void VyaOctreeVoxel::AccessEveryLeaf<OctreeLeafSegmentType>(const LeafCallback<OctreeLeafSegmentType>&) const;
template void VyaOctreeVoxel::AccessEveryLeaf<OctreeLeafCellType>(const LeafCallback<OctreeLeafCellType>&) const;

void VyaOctreeVoxel::SetSegments(const std::vector<Stored::OctantSegment>& labels)
{
    if (labels.size() != GetLeafSize())
        throw std::runtime_error(VoxelErrors::kOctreeSegmentSize);
    if (const auto* base = boost::any_cast<std::vector<OctreeLeafBaseType>>(&m_leaves))
    {
        // The wider leaves are completed before they are assigned, because base points into
        // m_leaves and dies with the assignment. Keeping the order keeps the leaf indices in the
        // nodes valid.
        std::vector<OctreeLeafSegmentType> leaves(base->size());
        for (size_t i = 0; i < leaves.size(); ++i)
            leaves[i] = {(*base)[i].value, labels[i].label};
        m_leaves = std::move(leaves);
    }
    else if (auto* segments = boost::any_cast<std::vector<OctreeLeafSegmentType>>(&m_leaves))
    {
        for (size_t i = 0; i < segments->size(); ++i)
            (*segments)[i].segment = labels[i].label;
    }
    else if (auto* cells = boost::any_cast<std::vector<OctreeLeafCellType>>(&m_leaves))
    {
        for (size_t i = 0; i < cells->size(); ++i)
            (*cells)[i].segment = labels[i].label;
    }
}

void VyaOctreeVoxel::SetCellId(const std::vector<unsigned int>& ids)
{
    if (ids.size() != GetLeafSize())
        throw std::runtime_error(VoxelErrors::kOctreeSegmentSize);
    if (auto* cells = boost::any_cast<std::vector<OctreeLeafCellType>>(&m_leaves))
    {
        for (size_t i = 0; i < cells->size(); ++i)
            (*cells)[i].cellId = ids[i];
    }
    else if (const auto* base = boost::any_cast<std::vector<OctreeLeafBaseType>>(&m_leaves))
    {
        std::vector<OctreeLeafCellType> leaves(base->size());
        // The braces follow the member order cellId, value, segment. Former base leaves get label
        // 0, so label queries succeed on them from now on instead of raising "no segment.".
        for (size_t i = 0; i < leaves.size(); ++i)
            leaves[i] = {ids[i], (*base)[i].value, 0};
        m_leaves = std::move(leaves);
    }
    else if (const auto* segments = boost::any_cast<std::vector<OctreeLeafSegmentType>>(&m_leaves))
    {
        std::vector<OctreeLeafCellType> leaves(segments->size());
        for (size_t i = 0; i < leaves.size(); ++i)
            leaves[i] = {ids[i], (*segments)[i].value, (*segments)[i].segment};
        m_leaves = std::move(leaves);
    }
}

} // namespace Vy
