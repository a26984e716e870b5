// Value, label, cell and Morton queries of the octree voxel store, its dense
// conversions and its cell outlines.
#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/model/VymIVoxel.h"
#include "core/voxel/VoxelErrors.h"
#include "core/voxel/VoxelTypeDispatch.h"
#include "core/voxel/VyaOctreeVoxel.h"

namespace Vy {

namespace {

// Runs f with the leaf vector when the leaves carry labels (segment or cell
// leaves); false otherwise.
template <class F>
bool VisitLabelledLeaves(const boost::any& leaves, F&& f)
{
    // The functor receives the concrete vector type, so it has to be generic. Callers pass an
    // empty one just to ask whether labels exist; the answer is true even for a vector without
    // leaves.
    if (const auto* segments = boost::any_cast<std::vector<OctreeLeafSegmentType>>(&leaves))
        f(*segments);
    else if (const auto* cells = boost::any_cast<std::vector<OctreeLeafCellType>>(&leaves))
        f(*cells);
    else
        return false;
    return true;
}

// The same for any of the three leaf types.
template <class F>
bool VisitLeaves(const boost::any& leaves, F&& f)
{
    if (const auto* base = boost::any_cast<std::vector<OctreeLeafBaseType>>(&leaves))
    {
        f(*base);
        return true;
    }
    return VisitLabelledLeaves(leaves, f);
}

// Label counts of one vote, in 64 bits: the winner is the label with the most
// votes, the lowest among equals.
class LabelVote
{
public:
    void Add(unsigned short label)
    {
        // The table grows only up to the largest label seen, at most 65536 entries. The addition
        // is done in size_t so that label 65535 does not wrap to 0.
        if (label >= m_counts.size())
            m_counts.resize(size_t(label) + 1, 0);
        ++m_counts[label];
    }
    unsigned short Winner() const
    {
        const auto best = std::max_element(m_counts.begin(), m_counts.end()); // first of the largest
        // The position in the table is the label itself, and a vote without entries yields 0.
        // Votes for 4, 2, 4, 2 tie at two each, and the lower label 2 wins.
        return static_cast<unsigned short>(best == m_counts.end() ? 0 : best - m_counts.begin());
    }

private:
    std::vector<uint64_t> m_counts;
};

// Where a leaf lands in a dense array of depth d: its first target voxel and
// the end of the voxels it fills (limited to the array), and whether it is
// finer than d (then it fills a share of its first voxel only).
struct LeafTarget
{
    std::array<size_t, 3> lo{};
    std::array<size_t, 3> hi{};
    bool finer = false;
};

LeafTarget TargetOf(const OctreeNode& leaf, unsigned char depthMax, unsigned char d, const std::array<size_t, 3>& extent)
{
    LeafTarget target;
    target.finer = leaf.depth > d;
    // In finest voxels, size is the edge of the leaf and f the edge of a target voxel; v is the
    // leaf's edge in target voxels. The finer case is split off because d - leaf.depth would be
    // negative there.
    const uint64_t size = uint64_t(1) << (depthMax - leaf.depth);
    const uint64_t f = uint64_t(1) << (depthMax - d);
    const uint64_t v = target.finer ? 1 : uint64_t(1) << (d - leaf.depth);
    const std::array<uint64_t, 3> c = VyaOctreeVoxel::DecodeMortonCode(leaf.code);
    for (int i = 0; i < 3; ++i)
    {
        // With maximum depth 3 and d = 1, a finest leaf at 5 falls into voxel 5 * 1 / 4 = 1. With
        // d = 3, a depth 1 leaf at 1 starts at 1 * 4 / 1 = 4 and ends before 8.
        target.lo[i] = size_t(c[i] * size / f);
        // For a blank cell beyond the covered volume the limit puts hi at or below lo, so loops
        // from lo to hi do not run.
        target.hi[i] = std::min(size_t(target.lo[i] + v), extent[i]);
    }
    return target;
}

} // namespace

unsigned char VyaOctreeVoxel::CheckedDepth(const Depth& depth, bool needNodes) const
{
    // Queries need a root to start from. The conversions and outlines pass false, and an empty
    // store then goes through at depth 0, with one voxel per axis.
    if (needNodes && m_nodes.empty())
        throw std::runtime_error(VoxelErrors::kOctreeEmpty);
    // The test asks whether a depth was given, so an explicit 0 is honoured and not taken for the
    // default.
    const unsigned char d = depth ? *depth : m_depthMax;
    if (d > m_depthMax)
        throw std::runtime_error(VoxelErrors::kOctreeDepthOutOfRange);
    return d;
}

void VyaOctreeVoxel::CheckInside(size_t x, size_t y, size_t z, unsigned char depth) const
{
    // The shape is recomputed instead of taken from VoxelShape, because that would write to the
    // cache and the queries may run on many threads at once.
    const std::array<size_t, 3> n = ComputeVoxelShape(depth);
    if (x >= n[0] || y >= n[1] || z >= n[2])
        throw std::out_of_range(VoxelErrors::kOctreeVoxelOutside);
}

size_t VyaOctreeVoxel::LeafIndex(size_t x, size_t y, size_t z) const
{
    // The voxel must be inside the tree's cube and the store must have nodes; neither is checked
    // here. A larger coordinate would lose its high bits and lead to the wrong leaf.
    const uint64_t m = MortonCode(x, y, z);
    const OctreeNode* node = &m_nodes[0];
    for (unsigned i = 0; node->child < 0; ++i)
    {
        if (i >= m_depthMax)
            throw std::runtime_error(VoxelErrors::kOctreeValueNotFound);
        // The digits are read from the top, one per level. In a tree of depth 2, voxel (3, 1, 2)
        // has code 43, so the path goes to child 5 and then to child 3.
        const uint64_t digit = (m >> (3 * (m_depthMax - i - 1))) & 7;
        node = &m_nodes[size_t(-int64_t(node->child) + int64_t(digit))];
    }
    return size_t(node->child);
}

template <class T>
const T& VyaOctreeVoxel::GetLeaf(size_t x, size_t y, size_t z) const
{
    return boost::any_cast<const std::vector<T>&>(m_leaves)[LeafIndex(x, y, z)];
}

const OctreeNode& VyaOctreeVoxel::GetNode(size_t code, unsigned char depth) const
{
    // The code has one digit for each of the `depth` levels, so the shift starts from that depth
    // and not from the tree's. A leaf met on the way ends the walk, so the returned node can be
    // shallower than asked.
    const OctreeNode* node = &m_nodes[0];
    for (unsigned i = 0; i < depth && node->child < 0; ++i)
    {
        const uint64_t digit = (uint64_t(code) >> (3 * (depth - i - 1))) & 7;
        node = &m_nodes[size_t(-int64_t(node->child) + int64_t(digit))];
    }
    return *node;
}

float VyaOctreeVoxel::GetVolume(size_t x, size_t y, size_t z, const Depth& depth) const
{
    const unsigned char d = CheckedDepth(depth, true);
    CheckInside(x, y, z, d);
    // A coarse voxel at the rim can reach past the covered shape, but it stays inside the tree's
    // cube. The extra finest voxels are blank leaves and enter the mean as 0.
    const uint64_t s = uint64_t(1) << (m_depthMax - d);
    float result = 0.0f;
    // Summed in double: a running float sum overflows on values near the
    // float limit and stops growing past 2^24 voxels of one value.
    const bool known = VisitLeaves(m_leaves, [&](const auto& leaves) {
        double sum = 0.0;
        // Every finest voxel costs a walk from the root, so three levels above the finest already
        // mean 512 walks. A leaf of edge 2 is met 8 times, which gives it its weight.
        for (uint64_t zz = z * s; zz < z * s + s; ++zz)
            for (uint64_t yy = y * s; yy < y * s + s; ++yy)
                for (uint64_t xx = x * s; xx < x * s + s; ++xx)
                    sum += double(leaves[LeafIndex(xx, yy, zz)].value);
        // Eight finest voxels, one holding 4 and the rest 0, give 4 / 8 = 0.5.
        result = float(sum / double(s * s * s));
    });
    if (!known)
        throw std::runtime_error(VoxelErrors::kOctreeUnknownLeafType);
    return result;
}

unsigned short VyaOctreeVoxel::GetLeafSegment(size_t x, size_t y, size_t z) const
{
    unsigned short label = 0;
    if (!VisitLabelledLeaves(m_leaves, [&](const auto& leaves) { label = leaves[LeafIndex(x, y, z)].segment; }))
        throw std::runtime_error(VoxelErrors::kOctreeNoSegment);
    return label;
}

unsigned short VyaOctreeVoxel::GetSegment(size_t x, size_t y, size_t z, const Depth& depth) const
{
    // Asked first, so a store without labels reports "no segment." even when the depth or the
    // voxel is invalid too.
    if (!VisitLabelledLeaves(m_leaves, [](const auto&) {}))
        throw std::runtime_error(VoxelErrors::kOctreeNoSegment);
    const unsigned char d = CheckedDepth(depth, true);
    CheckInside(x, y, z, d);
    const uint64_t s = uint64_t(1) << (m_depthMax - d);
    if (s == 1)
        return GetLeafSegment(x, y, z);
    LabelVote vote;
    VisitLabelledLeaves(m_leaves, [&](const auto& leaves) {
        // Votes are cast per finest voxel, so a leaf of edge 2 has 8 of them. ConvertSegment gives
        // each leaf one vote when it settles a voxel, so the two results can differ.
        for (uint64_t zz = z * s; zz < z * s + s; ++zz)
            for (uint64_t yy = y * s; yy < y * s + s; ++yy)
                for (uint64_t xx = x * s; xx < x * s + s; ++xx)
                    vote.Add(leaves[LeafIndex(xx, yy, zz)].segment);
    });
    return vote.Winner();
}

unsigned int VyaOctreeVoxel::GetCellId(size_t x, size_t y, size_t z) const
{
    // This test also makes the typed access at the end valid; there the wrong leaf type would
    // raise boost::bad_any_cast.
    if (!boost::any_cast<std::vector<OctreeLeafCellType>>(&m_leaves))
        throw std::runtime_error(VoxelErrors::kOctreeNoSegment);
    CheckInside(x, y, z, CheckedDepth(boost::none, true));
    return GetLeaf<OctreeLeafCellType>(x, y, z).cellId;
}

size_t VyaOctreeVoxel::MortonOrderAt(size_t x, size_t y, size_t z, unsigned char d) const
{
    const unsigned shift = unsigned(m_depthMax - d);
    // Shifting selects the first finest voxel of the requested one, so the top digits of its code
    // describe the same path from the root.
    const uint64_t m = MortonCode(x << shift, y << shift, z << shift);
    const OctreeNode* node = &m_nodes[0];
    for (unsigned i = 0;; ++i)
    {
        // A leaf at depth i stands for all depth-d voxels inside it, and appending zero digits
        // gives the code of the first. A depth 1 leaf with code 5 yields 5 << 6 = 320 at d = 3.
        if (node->child >= 0)
            return size_t(node->code << (3 * (d - i)));
        // Stopping here before the descent keeps i from passing d, which would make the unsigned d
        // - i above wrap.
        if (i == d)
            return size_t(node->code);
        const uint64_t digit = (m >> (3 * (m_depthMax - i - 1))) & 7;
        node = &m_nodes[size_t(-int64_t(node->child) + int64_t(digit))];
    }
}

size_t VyaOctreeVoxel::GetMortonOrder(size_t x, size_t y, size_t z, const Depth& depth) const
{
    const unsigned char d = CheckedDepth(depth, true);
    CheckInside(x, y, z, d);
    return MortonOrderAt(x, y, z, d);
}

uint64_t VyaOctreeVoxel::MortonOrderSampler::Sample(const std::array<int, 3>& index) const
{
    if (!m_pStore)
        throw std::logic_error(VoxelErrors::kOctreeSamplerDetached);
    if (index[0] < 0 || index[1] < 0 || index[2] < 0)
        throw std::out_of_range(VoxelErrors::kOctreeVoxelOutside);
    return m_pStore->GetMortonOrder(size_t(index[0]), size_t(index[1]), size_t(index[2]), boost::none);
}

void VyaOctreeVoxel::ConvertVolume(boost::multi_array<float, 3>& out, const Depth& depth) const
{
    const unsigned char d = CheckedDepth(depth, false);
    // Checked before the array is resized, so the caller's data survives this failure.
    if (!VisitLeaves(m_leaves, [](const auto&) {}))
        throw std::runtime_error(VoxelErrors::kOctreeUnknownLeafType);
    ResetVoxelArray(out, VoxelShape(d));
    // The view has to be taken after the resize, because resizing a multi_array replaces its
    // storage.
    const VoxelArrayView<float> target = ViewOf(out);
    VisitLeaves(m_leaves, [&](const auto& leaves) {
        for (const OctreeNode& node : m_nodes)
        {
            if (node.child < 0)
                continue;
            const LeafTarget t = TargetOf(node, m_depthMax, d, target.extent);
            // A leaf two levels finer than d has w = 4 and fills 1/64 of its voxel, so it adds
            // value / 64. Other leaves fill whole voxels and add their full value.
            const uint64_t w = t.finer ? uint64_t(1) << (node.depth - d) : 1;
            const float share = leaves[size_t(node.child)].value / float(w * w * w);
            for (size_t zz = t.lo[2]; zz < t.hi[2]; ++zz)
                for (size_t yy = t.lo[1]; yy < t.hi[1]; ++yy)
                    for (size_t xx = t.lo[0]; xx < t.hi[0]; ++xx)
                        target(xx, yy, zz) += share;
        }
    });
}

void VyaOctreeVoxel::SetSegment(size_t code, boost::multi_array<unsigned short, 3>& out, unsigned short label) const
{
    // The code has to belong to the array's depth, because its coordinates are used directly as
    // indices.
    const std::array<uint64_t, 3> c = DecodeMortonCode(code);
    ViewOf(out)(size_t(c[0]), size_t(c[1]), size_t(c[2])) = label;
}

void VyaOctreeVoxel::ConvertSegment(boost::multi_array<unsigned short, 3>& out, const Depth& depth) const
{
    // Returns before the depth is looked at, so a store of base leaves does not report an invalid
    // depth here.
    if (boost::any_cast<std::vector<OctreeLeafBaseType>>(&m_leaves))
        return; // values only: nothing to convert
    const unsigned char d = CheckedDepth(depth, false);
    if (!VisitLabelledLeaves(m_leaves, [](const auto&) {}))
        throw std::runtime_error(VoxelErrors::kOctreeUnknownLeafType);
    ResetVoxelArray(out, VoxelShape(d));
    const VoxelArrayView<unsigned short> target = ViewOf(out);
    // Codes of the target voxels that are settled by a vote after the pass. One voxel may be
    // queued several times, by different leaves.
    std::vector<size_t> conflicts;
    VisitLabelledLeaves(m_leaves, [&](const auto& leaves) {
        for (const OctreeNode& node : m_nodes)
        {
            if (node.child < 0)
                continue;
            const LeafTarget t = TargetOf(node, m_depthMax, d, target.extent);
            const unsigned short label = leaves[size_t(node.child)].segment;
            if (!t.finer)
            {
                for (size_t zz = t.lo[2]; zz < t.hi[2]; ++zz)
                    for (size_t yy = t.lo[1]; yy < t.hi[1]; ++yy)
                        for (size_t xx = t.lo[0]; xx < t.hi[0]; ++xx)
                            target(xx, yy, zz) = label;
                continue;
            }
            // A finer leaf shares its target voxel with others.
            if (t.hi[0] <= t.lo[0] || t.hi[1] <= t.lo[1] || t.hi[2] <= t.lo[2])
                continue; // a blank cell beyond the covered volume
            unsigned short& held = target(t.lo[0], t.lo[1], t.lo[2]);
            if (held == 0)
                held = label;
            else if (held != label)
                conflicts.push_back(MortonOrderAt(t.lo[0], t.lo[1], t.lo[2], d));
        }
    });
    // std::unique removes only neighbouring duplicates, hence the sort: 5, 3, 5 becomes 3, 5 and
    // each voxel is voted on once.
    std::sort(conflicts.begin(), conflicts.end());
    conflicts.erase(std::unique(conflicts.begin(), conflicts.end()), conflicts.end());
    for (size_t code : conflicts)
    {
        LabelVote vote;
        VisitLabelledLeaves(m_leaves, [&](const auto& leaves) {
            // A queued voxel contains leaves finer than d, so this node is internal. addChildren
            // relies on that, since it reads a negative child as the index of the first child.
            const OctreeNode& top = GetNode(code, d);
            std::vector<const OctreeNode*> level;
            const auto addChildren = [&](const OctreeNode& node, std::vector<const OctreeNode*>& into) {
                for (int k = 0; k < 8; ++k)
                    into.push_back(&m_nodes[size_t(-int64_t(node.child) + k)]);
            };
            addChildren(top, level);
            while (!level.empty())
            {
                std::vector<const OctreeNode*> next;
                for (const OctreeNode* node : level)
                {
                    if (node->child < 0)
                        addChildren(*node, next);
                    else
                        vote.Add(leaves[size_t(node->child)].segment);
                }
                level.swap(next);
            }
        });
        SetSegment(code, out, vote.Winner());
    }
}

std::vector<ON_Line> VyaOctreeVoxel::CreateOctreeLines(unsigned char d) const
{
    std::vector<ON_Line> lines;
    // The cap at depth 8 bounds the number of lines for deep trees. The template argument is
    // spelled out because the literal 8 is an int and std::min needs equal types.
    const unsigned char limit = std::min<unsigned char>(d, 8);
    for (const OctreeNode& node : m_nodes)
    {
        if (node.child >= 0 || node.depth >= limit)
            continue;
        // Edge of the cell in voxels of depth d; the shift is at least 1, since the cell is
        // shallower than the limit. For d = 3, a depth 1 cell with code 5 has edge 4, corner (4,
        // 0, 4) and centre (6, 2, 6).
        const double c = double(int(1) << (d - node.depth));
        const std::array<uint64_t, 3> code = DecodeMortonCode(node.code);
        const double x0 = c * double(code[0]), y0 = c * double(code[1]), z0 = c * double(code[2]);
        const double x1 = x0 + c, y1 = y0 + c, z1 = z0 + c;
        const double xm = x0 + c * 0.5, ym = y0 + c * 0.5, zm = z0 + c * 0.5;
        using P = std::pair<double, double>;
        const auto alongX = [&](double y, double z) { lines.emplace_back(ON_3dPoint(x0, y, z), ON_3dPoint(x1, y, z)); };
        const auto alongY = [&](double x, double z) { lines.emplace_back(ON_3dPoint(x, y0, z), ON_3dPoint(x, y1, z)); };
        const auto alongZ = [&](double x, double y) { lines.emplace_back(ON_3dPoint(x, y, z0), ON_3dPoint(x, y, z1)); };
        // Five lines run in each direction, four on the faces and one through the centre, which
        // makes 15 per divided cell.
        for (const auto& [y, z] : {P{ym, z0}, P{y0, zm}, P{ym, zm}, P{y1, zm}, P{ym, z1}})
            alongX(y, z);
        for (const auto& [x, z] : {P{x0, zm}, P{xm, z0}, P{xm, zm}, P{xm, z1}, P{x1, zm}})
            alongY(x, z);
        for (const auto& [x, y] : {P{xm, y0}, P{x0, ym}, P{xm, ym}, P{x1, ym}, P{xm, y1}})
            alongZ(x, y);
    }
    return lines;
}

std::vector<ON_Line> VyaOctreeVoxel::GetOctreeLines(boost::intrusive_ptr<const VymIVoxel> shape, const Depth& depth) const
{
    const unsigned char d = CheckedDepth(depth, false);
    // The cached lines are in index space and do not depend on the shape, so moving or scaling the
    // shape needs no new entry.
    auto cached = m_lineCache->find(d);
    if (cached == m_lineCache->end())
        cached = m_lineCache->emplace(d, CreateOctreeLines(d)).first;
    // A copy, because the placement below rewrites the points and must not change the cached
    // lines.
    std::vector<ON_Line> lines = cached->second;

    // Index point (i, j, k) of depth d lies at origin + i X/nx + j Y/ny + k Z/nz.
    const std::array<size_t, 3> n = VoxelShape(d);
    const ON_3dPoint origin = shape->GetOrigin();
    // The divisors are at least 1 for any valid depth. With 6 voxels along an X vector of length 3
    // the step is 0.5, so index 4 lies 2.0 from the origin.
    const ON_3dVector step[3] = {shape->GetVectorX() / double(n[0]), shape->GetVectorY() / double(n[1]),
                                 shape->GetVectorZ() / double(n[2])};
    const auto place = [&](const ON_3dPoint& p) { return origin + step[0] * p.x + step[1] * p.y + step[2] * p.z; };
    for (ON_Line& line : lines)
        line = ON_Line(place(line.from), place(line.to));
    return lines;
}

} // namespace Vy
