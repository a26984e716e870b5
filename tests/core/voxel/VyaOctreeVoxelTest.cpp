// The octree voxel store: Morton order, construction and validation of the
// stored form, leaf updates, queries at every depth, dense round trips and
// outlines.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/VymModel.h"
#include "core/voxel/VymOctree.h"
#include "core/voxel/VoxelErrors.h"
#include "core/voxel/VyaOctreeVoxel.h"
#include "tests/core/voxel/OctreeTestTrees.h"
#include "tests/core/voxel/VoxelTestSupport.h"
#include "tests/support/ExpectGeometry.h"

namespace Vy::Test {
namespace {

using Octants = std::vector<Stored::Octant>;
constexpr int32_t kBlank = VyaOctreeVoxel::c_blank_id;
constexpr float kFloatMax = std::numeric_limits<float>::max();

// Builds a store whose leaves carry a value but no label or cell id, the narrowest of the three
// leaf types used here.
std::shared_ptr<VyaOctreeVoxel> Base(const Octants& octants, float pitch = 0.5f)
{
    return VyaOctreeVoxel::New<OctreeLeafBaseType>(Pitch(pitch), octants);
}

// A root with eight leaves of the given values (depth max 1).
Octants EightLeaves(const std::vector<float>& values)
{
    Octants octants{Stored::Octant(-1)};
    for (float v : values)
        octants.push_back(LeafOctant(v));
    return octants;
}

// Lists the values in the order AccessEveryLeaf visits them. It asks for base leaves, so it is
// meant for stores made by Base.
std::vector<float> LeafValues(const VyaOctreeVoxel& store)
{
    std::vector<float> values;
    store.AccessEveryLeaf<OctreeLeafBaseType>(
        [&](size_t, size_t, size_t, int, const OctreeLeafBaseType& leaf, unsigned char, size_t) { values.push_back(leaf.value); });
    return values;
}

TEST(OctreeMortonTest, CodesInterleaveXYZAndDecodeBack)
{
    struct Case
    {
        uint64_t x, y, z, code;
    };
    // The last case by hand: 3, 5, 6 are 011, 101, 110 in binary. Bit 0 of z, y, x gives 011 = 3,
    // bit 1 gives 101 = 5 and bit 2 gives 110 = 6, so the code is 3 + 5 * 8 + 6 * 64 = 427.
    const Case cases[] = {{1, 0, 0, 1}, {0, 1, 0, 2}, {0, 0, 1, 4}, {1, 1, 1, 7}, {2, 0, 0, 8}, {3, 5, 6, 427}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(VyaOctreeVoxel::MortonCode(c.x, c.y, c.z), c.code);
        EXPECT_EQ(VyaOctreeVoxel::DecodeMortonCode(c.code), (std::array<uint64_t, 3>{c.x, c.y, c.z}));
    }
    // The fixed seed makes each run test the same triples, so a failure can be repeated.
    std::mt19937_64 random(1);
    // 21 bits per coordinate is the most that fits: three of them take 63 of the 64 bits of a
    // code.
    const uint64_t top = (uint64_t(1) << 21) - 1;
    for (int i = 0; i < 1000; ++i)
    {
        const uint64_t x = random() & top, y = random() & top, z = random() & top;
        const uint64_t code = VyaOctreeVoxel::MortonCode(x, y, z);
        ASSERT_EQ(VyaOctreeVoxel::DecodeMortonCode(code), (std::array<uint64_t, 3>{x, y, z}));
        // Bit 3i + a of the code is bit i of coordinate a.
        for (int bit = 0; bit < 21; ++bit)
            ASSERT_EQ((code >> (3 * bit + 1)) & 1, (y >> bit) & 1);
    }
    // The argument is 2^21 + 5. Its bit 21 is dropped, which leaves 5, so a caller has to check
    // the range itself before encoding.
    EXPECT_EQ(VyaOctreeVoxel::MortonCode(top + 1 + 5, 0, 0), VyaOctreeVoxel::MortonCode(5, 0, 0)) << "only the low 21 bits count";
}

TEST(OctreeStoreTest, SmallStoresAndTheWorkedExample)
{
    const auto empty = Base({}, 0.25f);
    EXPECT_EQ(empty->DepthMax(), 0);
    EXPECT_EQ(empty->GetLeafSize(), 0u);
    // With no leaves the range is inverted, its minimum above its maximum, so callers can tell it
    // from the range of real data.
    EXPECT_EQ(empty->VolumeRange(), (std::pair<float, float>(kFloatMax, -kFloatMax)));
    // Even without octants the shape is one voxel, not zero, and the box vectors below therefore
    // span one pitch, 0.25.
    EXPECT_EQ(empty->VoxelShape(0), (std::array<size_t, 3>{1, 1, 1}));
    EXPECT_EQ(empty->GetVectors()[1], ON_3dVector(0, 0.25, 0));
    EXPECT_TRUE(empty->GetNodes().empty());

    const auto single = Base({LeafOctant(1.5f)});
    EXPECT_EQ(single->GetLeafSize(), 1u);
    EXPECT_EQ(single->VoxelShape(0), (std::array<size_t, 3>{1, 1, 1}));
    EXPECT_EQ(single->GetVolume(0, 0, 0, boost::none), 1.5f);

    const auto blank = Base({Stored::Octant(kBlank)});
    // A blank octant still makes a leaf, and that leaf reads as 0. It counts in the leaf list and
    // in the volume range; GetBlankIds is what tells it from a stored zero.
    EXPECT_EQ(LeafValues(*blank), (std::vector<float>{0.0f}));
    EXPECT_EQ(blank->GetBlankIds(), (std::vector<size_t>{0}));
    EXPECT_EQ(blank->VolumeRange(), (std::pair<float, float>(0.0f, 0.0f)));
    EXPECT_EQ(blank->VoxelShape(0), (std::array<size_t, 3>{1, 1, 1}));
    // The marker shares its bit pattern with negative zero, so a leaf value of -0.0 cannot be told
    // from a blank cell.
    EXPECT_EQ(Base({Stored::Octant(std::bit_cast<int32_t>(-0.0f))})->GetBlankIds().size(), 1u) << "-0.0 is the blank marker";

    // Octants (-1, a..g, blank): the blank cell (1, 1, 1) lies outside.
    Octants example = EightLeaves({1, 2, 3, 4, 5, 6, 7});
    example.push_back(Stored::Octant(kBlank));
    const auto store = Base(example, 2.0f);
    EXPECT_EQ(store->DepthMax(), 1);
    EXPECT_EQ(LeafValues(*store), (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 0}));
    // Blank ids are positions in the octant list, with the root at 0, and not leaf indices: this
    // cell is octant 8 but leaf 7.
    EXPECT_EQ(store->GetBlankIds(), (std::vector<size_t>{8}));
    // The blank corner does not shrink the box, because values 2, 3 and 5 lie at index 1 along x,
    // y and z.
    EXPECT_EQ(store->VoxelShape(1), (std::array<size_t, 3>{2, 2, 2}));
    EXPECT_EQ(store->VoxelShape(0), (std::array<size_t, 3>{1, 1, 1}));
    EXPECT_EQ(store->VolumeRange(), (std::pair<float, float>(0.0f, 7.0f)));
    // The vectors span the whole box: 2 voxels of pitch 2 give 4.
    EXPECT_EQ(store->GetVectors()[2], ON_3dVector(0, 0, 4));
    for (size_t k = 1; k <= 8; ++k)
    {
        EXPECT_EQ(store->GetNodes()[k].code, k - 1);
        EXPECT_EQ(store->GetNodes()[k].depth, 1);
        // For a leaf, child is its position in the leaf array; for an internal node, as checked
        // after the loop, it keeps the negative stored index. The sign therefore tells the two
        // apart.
        EXPECT_EQ(store->GetNodes()[k].child, int(k - 1)) << "the leaf index";
    }
    EXPECT_EQ(store->GetNodes()[0].child, -1);
}

TEST(OctreeStoreTest, VoxelCountsFollowTheCoveredCells)
{
    // Depth 3 without blanks: 8 per axis; 2 at depth 1.
    const auto full = Base(OctantsFromDense(3, [](size_t x, size_t, size_t) { return float(x); }));
    EXPECT_EQ(full->VoxelShape(3), (std::array<size_t, 3>{8, 8, 8}));
    EXPECT_EQ(full->VoxelShape(1), (std::array<size_t, 3>{2, 2, 2}));

    // Data in x < 5, y < 3, z < 8 of a 16-cube; the rest blank.
    const auto part = Base(OctantsFromDense(4, [](size_t x, size_t y, size_t z) -> std::optional<float> {
        if (x < 5 && y < 3 && z < 8)
            return float(x + y);
        return std::nullopt;
    }));
    EXPECT_EQ(part->DepthMax(), 4);
    EXPECT_EQ(part->VoxelShape(4), (std::array<size_t, 3>{5, 3, 8}));
    // Coarser counts round up, so that a partly covered cell still belongs to the box: 5, 3, 8
    // halve to 3, 2, 4.
    EXPECT_EQ(part->VoxelShape(3), (std::array<size_t, 3>{3, 2, 4}));
    EXPECT_EQ(part->VoxelShape(0), (std::array<size_t, 3>{1, 1, 1}));

    // The deepest level holds only blank cells: the covered voxels still
    // count at that level.
    const auto coarse = Base(OctantsFromDense(3, [](size_t x, size_t y, size_t z) -> std::optional<float> {
        if (x < 4 && y < 4 && z < 4)
            return 2.0f; // one leaf of depth 1
        if (x == 7 && y == 7 && z == 7)
            return 3.0f; // forces depth 3 ...
        return std::nullopt;
    }));
    // The box must hold the voxel at (7, 7, 7), so it is 8 along each axis although just 64 + 1 of
    // the 512 voxels carry data.
    EXPECT_EQ(coarse->VoxelShape(3), (std::array<size_t, 3>{8, 8, 8}));
    // The tree ends at depth 3, and a deeper request throws instead of being reduced to 3.
    EXPECT_THROW(coarse->VoxelShape(4), std::runtime_error);
}

TEST(OctreeStoreTest, BrokenOctantListsAreRefusedBeforeTheyAreWalked)
{
    // A chain of internal nodes through child 0: the root, then groups of
    // eight whose first member goes one level deeper.
    const auto chain = [](int levels) {
        Octants octants;
        octants.push_back(Stored::Octant(-1));
        for (int level = 1; level <= levels; ++level)
        {
            const bool last = level == levels;
            // The octant about to be added is the first of its group, so the group ends 7 places
            // later and the next one starts 8 places later. At level 1 the list holds just the
            // root, its size is 1, and the child index is 9.
            octants.push_back(last ? LeafOctant(1.0f) : Stored::Octant(-int32_t(octants.size() + 8)));
            for (int k = 1; k < 8; ++k)
                octants.push_back(LeafOctant(float(k)));
        }
        return octants;
    };
    // Depth 21 is the limit, since each level takes 3 bits of the code and 21 levels fill 63. The
    // same chain with one more level is refused below.
    EXPECT_EQ(Base(chain(21))->DepthMax(), 21);

    Octants twice = EightLeaves({1, 2, 3, 4, 5, 6, 7, 8});
    // Octant 1 names the group 1 to 8, which contains octant 1 itself. A walk that did not mark
    // visited nodes would not end.
    twice[1] = Stored::Octant(-1); // points back at its own group
    // Octants 1 and 2 both name group 9 to 16. There is no cycle here, but the same leaves would
    // get two places in space.
    Octants shared = {Stored::Octant(-1), Stored::Octant(-9), Stored::Octant(-9)};
    for (int k = 0; k < 6; ++k)
        shared.push_back(LeafOctant(1));
    for (int k = 0; k < 8; ++k)
        shared.push_back(LeafOctant(2));
    Octants orphan = EightLeaves({1, 2, 3, 4, 5, 6, 7, 8});
    // The root's group ends at octant 8, so octant 9 has no parent and therefore no position.
    orphan.push_back(LeafOctant(9));
    struct Case
    {
        const char* name;
        Octants octants;
        const char* text;
    };
    const Case cases[] = {
        {"children past the end", {Stored::Octant(-1), LeafOctant(1)}, VoxelErrors::kOctreeChildOutOfRange},
        {"the largest child index", {Stored::Octant(kBlank + 1)}, VoxelErrors::kOctreeChildOutOfRange},
        {"a cycle", twice, VoxelErrors::kOctreeNodeReachedTwice},
        {"a shared group", shared, VoxelErrors::kOctreeNodeReachedTwice},
        {"a node nobody reaches", orphan, VoxelErrors::kOctreeNodeUnreached},
        {"22 levels", chain(22), VoxelErrors::kOctreeTooDeep},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RuntimeErrorText([&] { Base(c.octants); }), c.text);
        // The same lists are tried with cell leaves, because the checks and their texts must not
        // depend on the leaf type.
        EXPECT_EQ(RuntimeErrorText([&] { VyaOctreeVoxel::New<OctreeLeafCellType>(Pitch(1), c.octants); }), c.text);
    }
}

TEST(OctreeStoreTest, LeafTypesChangeOnlyByWidening)
{
    const auto store = Base(EightLeaves({1, 2, 3, 4, 5, 6, 7, 8}));
    // Labels 10 to 17 go to leaves 0 to 7 in leaf order, so leaf 3 holds 13 and leaf 5 holds 15.
    std::vector<Stored::OctantSegment> labels;
    for (unsigned short l = 10; l < 18; ++l)
        labels.push_back(l);
    store->SetSegments(labels);
    // Given a pointer, any_cast returns null when the held type differs, so the ASSERT proves that
    // the leaves were rebuilt as segment leaves.
    const auto* segments = boost::any_cast<std::vector<OctreeLeafSegmentType>>(&store->GetLeaves());
    ASSERT_TRUE(segments);
    EXPECT_EQ((*segments)[3].value, 4.0f);
    EXPECT_EQ((*segments)[3].segment, 13);

    // Seven labels for eight leaves. The size must be checked before the first write, or some
    // leaves would have changed by the time of the throw.
    labels.pop_back();
    EXPECT_EQ(RuntimeErrorText([&] { store->SetSegments(labels); }), VoxelErrors::kOctreeSegmentSize);
    // Cell (1, 1, 0) has code 1 + 2 = 3, so it is leaf 3.
    EXPECT_EQ(store->GetSegment(1, 1, 0, boost::none), 13) << "the first labels stay";

    // Cell leaves hold value, label and cell id together, so widening to them has to carry over
    // the two fields already present.
    store->SetCellId({100, 101, 102, 103, 104, 105, 106, 107});
    const auto* cells = boost::any_cast<std::vector<OctreeLeafCellType>>(&store->GetLeaves());
    ASSERT_TRUE(cells);
    EXPECT_EQ((*cells)[5].cellId, 105u);
    EXPECT_EQ((*cells)[5].segment, 15) << "labels kept";
    EXPECT_EQ((*cells)[5].value, 6.0f);
    EXPECT_EQ(RuntimeErrorText([&] { store->SetCellId({1, 2}); }), VoxelErrors::kOctreeSegmentSize);
    store->SetSegments(std::vector<Stored::OctantSegment>(8, Stored::OctantSegment(3)));
    // Setting labels must not narrow cell leaves back to segment leaves, which would lose the ids.
    // Cast by value, any_cast throws if the type had changed.
    EXPECT_EQ(boost::any_cast<std::vector<OctreeLeafCellType>>(store->GetLeaves())[5].cellId, 105u) << "cells stay cells";

    const auto base = Base(EightLeaves({1, 2, 3, 4, 5, 6, 7, 8}));
    // Going from base straight to cell leaves skips the step that sets labels, so they start at 0.
    base->SetCellId({7, 7, 7, 7, 7, 7, 7, 7});
    EXPECT_EQ(boost::any_cast<std::vector<OctreeLeafCellType>>(base->GetLeaves())[0].segment, 0);
}

TEST(OctreeStoreTest, CopiesOwnTheirLeavesAndTheirSampler)
{
    auto source = Base(EightLeaves({1, 2, 3, 4, 5, 6, 7, 8}));
    auto copy = std::make_shared<VyaOctreeVoxel>(*source);
    // Widening replaces the leaf array of the copy. If the two stores shared it, the source would
    // turn into segment leaves as well.
    copy->SetSegments(std::vector<Stored::OctantSegment>(8, Stored::OctantSegment(4)));
    EXPECT_TRUE(boost::any_cast<std::vector<OctreeLeafBaseType>>(&source->GetLeaves())) << "the source keeps base leaves";
    EXPECT_EQ(copy->GetNodes().size(), source->GetNodes().size());

    // The sampler refers to its store without keeping it alive. A copy therefore needs a sampler
    // of its own; one taken over from the source would stop working at the source.reset() below.
    const auto sampler = copy->GetMortonOrderSampler();
    EXPECT_NE(sampler, source->GetMortonOrderSampler());
    source.reset();
    EXPECT_EQ(sampler->Sample({1, 1, 0}), 3u) << "bound to the copy, which lives";
    copy.reset();
    // The test still holds the sampler after its store is gone. The sampler has to detect this and
    // throw rather than follow a dangling reference.
    EXPECT_THROW(sampler->Sample({1, 1, 0}), std::logic_error) << "never reads a dead store";

    VyaOctreeVoxel assigned = *Base({LeafOctant(2.0f)});
    // The right-hand store is destroyed at the end of this statement. Sampling afterwards works
    // just if assignment left the sampler bound to the assigned object; cell (0, 1, 1) has code 2
    // + 4 = 6.
    assigned = *Base(EightLeaves({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(assigned.GetMortonOrderSampler()->Sample({0, 1, 1}), 6u);
}

// A 16-cube with leaves at depths 1, 2 and 4 (and blank cells), its dense
// values, and labels given to every leaf from its code.
class OctreeQueryTest : public ::testing::Test
{
protected:
    // The octant at the origin is uniform and becomes one leaf of depth 1. Its neighbour along x
    // is constant in blocks of 4, which are leaves of depth 2. The rest changes from voxel to
    // voxel and goes down to depth 4, apart from the blank strip at high y and z. Changing these
    // formulas changes the leaf depths the tests below count on.
    static std::optional<float> Value(size_t x, size_t y, size_t z)
    {
        if (x < 8 && y < 8 && z < 8)
            return 1.0f;
        if (x >= 8 && y < 8 && z < 8)
            return float((x / 4 + y / 4 + z / 4) % 3 + 2);
        if (z >= 12 && y >= 12)
            return std::nullopt;
        // The values are multiples of 0.25 from 0.25 to 3.25. Sums over the whole cube stay exact
        // in a float, which lets the block means be compared with ASSERT_EQ.
        return float((x + 2 * y + 3 * z) % 7) * 0.5f + 0.25f;
    }
    // Labels run from 0 to 4, which is why the vote counters below have five entries.
    static unsigned short LabelOf(unsigned char depth, size_t code) { return (unsigned short)((code * 7 + depth) % 5); }

    void SetUp() override
    {
        store = VyaOctreeVoxel::New<OctreeLeafSegmentType>(Pitch(1), OctantsFromDense(4, Value));
        std::vector<Stored::OctantSegment> labels;
        dense.assign(16 * 16 * 16, 0);
        denseLabels.assign(16 * 16 * 16, 0);
        // The walk supplies the first voxel and edge length of each leaf in finest-level units, so
        // the leaf can be painted into the dense arrays. Labels are gathered in the same order,
        // the leaf order SetSegments expects, and are set once the walk is over.
        store->AccessEveryLeaf<OctreeLeafSegmentType>([&](size_t x, size_t y, size_t z, int size, const OctreeLeafSegmentType& leaf,
                                                          unsigned char depth, size_t code) {
            const unsigned short label = LabelOf(depth, code);
            labels.push_back(label);
            for (size_t k = z; k < z + size; ++k)
                for (size_t j = y; j < y + size; ++j)
                    for (size_t i = x; i < x + size; ++i)
                    {
                        dense[i + 16 * (j + 16 * k)] = leaf.value;
                        denseLabels[i + 16 * (j + 16 * k)] = label;
                    }
        });
        store->SetSegments(labels);
    }

    float DenseAt(size_t x, size_t y, size_t z) const { return dense[x + 16 * (y + 16 * z)]; }
    unsigned short LabelAt(size_t x, size_t y, size_t z) const { return denseLabels[x + 16 * (y + 16 * z)]; }

    std::shared_ptr<VyaOctreeVoxel> store;
    std::vector<float> dense;
    std::vector<unsigned short> denseLabels;
};

TEST_F(OctreeQueryTest, LeavesCoverTheCubeExactlyOnce)
{
    std::vector<int> covered(16 * 16 * 16, 0);
    std::map<unsigned char, int> depths;
    store->AccessEveryLeaf<OctreeLeafSegmentType>([&](size_t x, size_t y, size_t z, int size, const OctreeLeafSegmentType&,
                                                      unsigned char depth, size_t code) {
        // The edge halves with each level: a leaf of depth 2 in this 16-cube is 1 << 2 = 4 voxels
        // wide.
        EXPECT_EQ(size, 1 << (4 - depth));
        // A leaf's code is counted at its own depth, so its coordinates are divided by its size
        // first. The leaf at (12, 0, 0) with size 4 is cell (3, 0, 0), code 9.
        EXPECT_EQ(VyaOctreeVoxel::MortonCode(x / size, y / size, z / size), code);
        ++depths[depth];
        for (size_t k = z; k < z + size; ++k)
            for (size_t j = y; j < y + size; ++j)
                for (size_t i = x; i < x + size; ++i)
                    ++covered[i + 16 * (j + 16 * k)];
    });
    // Exactly 1 rules out both faults at once: 0 would be a gap between leaves and 2 an overlap.
    EXPECT_TRUE(std::all_of(covered.begin(), covered.end(), [](int c) { return c == 1; }));
    EXPECT_EQ(depths[1], 1) << "one leaf for the uniform octant";
    EXPECT_GT(depths[2], 0);
    EXPECT_GT(depths[4], 0);
    for (size_t z = 0; z < 16; ++z)
        for (size_t y = 0; y < 16; ++y)
            for (size_t x = 0; x < 16; ++x)
                ASSERT_EQ(DenseAt(x, y, z), Value(x, y, z).value_or(0.0f));
}

TEST_F(OctreeQueryTest, ValuesAndLabelsAtEveryDepthAreBlockMeansAndVotes)
{
    for (unsigned char d = 0; d <= 4; ++d)
    {
        // A voxel of depth d covers a block of s finest voxels per axis, and there are n such
        // blocks. At depth 2 both are 4.
        const size_t s = size_t(1) << (4 - d);
        const size_t n = size_t(1) << d;
        ASSERT_EQ(store->VoxelShape(d), (std::array<size_t, 3>{n, n, n})) << "blanks in the inside leave the box whole";
        for (size_t z = 0; z < n; ++z)
            for (size_t y = 0; y < n; ++y)
                for (size_t x = 0; x < n; ++x)
                {
                    float sum = 0;
                    std::vector<size_t> votes(5, 0);
                    for (size_t k = z * s; k < z * s + s; ++k)
                        for (size_t j = y * s; j < y * s + s; ++j)
                            for (size_t i = x * s; i < x * s + s; ++i)
                            {
                                sum += DenseAt(i, j, k);
                                ++votes[LabelAt(i, j, k)];
                            }
                    // max_element returns the first of equal maxima, so a tie goes to the lowest
                    // label, the rule GetSegment must follow.
                    const unsigned short winner = (unsigned short)(std::max_element(votes.begin(), votes.end()) - votes.begin());
                    // The mean is weighted by volume: a coarse leaf counts once for each finest
                    // voxel it covers, not once as a leaf.
                    ASSERT_EQ(store->GetVolume(x, y, z, d), sum / float(s * s * s)) << int(d) << " " << x << y << z;
                    ASSERT_EQ(store->GetSegment(x, y, z, d), winner) << int(d) << " " << x << y << z;
                }
    }
}

TEST_F(OctreeQueryTest, MortonIdentifiersSeparateCellsAtEveryDepth)
{
    for (unsigned char d = 0; d <= 4; ++d)
    {
        const size_t n = size_t(1) << d;
        for (size_t z = 0; z < n; ++z)
            for (size_t y = 0; y < n; ++y)
                for (size_t x = 0; x < n; ++x)
                {
                    const size_t id = store->GetMortonOrder(x, y, z, d);
                    // The identifier is the depth-d code of the first voxel
                    // of the cell that holds (x, y, z).
                    const std::array<uint64_t, 3> first = VyaOctreeVoxel::DecodeMortonCode(id);
                    // The cell's first voxel is its lowest corner, so no decoded coordinate can
                    // exceed the one asked for.
                    ASSERT_LE(first[0], x);
                    ASSERT_LE(first[1], y);
                    ASSERT_LE(first[2], z);
                    // Voxels with one identifier share their value; at D
                    // the identifier is the leaf.
                    ASSERT_EQ(store->GetVolume(x, y, z, d), store->GetVolume(size_t(first[0]), size_t(first[1]), size_t(first[2]), d));
                    if (d == 4)
                    {
                        // Asking again at the first voxel must give the same identifier, so it
                        // stands for the leaf and not for the voxel that was asked.
                        ASSERT_EQ(id, store->GetMortonOrder(size_t(first[0]), size_t(first[1]), size_t(first[2]), d));
                    }
                }
    }
    // Two voxels of one leaf two levels up share the leaf's code shifted by 6.
    EXPECT_EQ(store->GetMortonOrder(1, 2, 3, boost::none), store->GetMortonOrder(6, 7, 4, boost::none));
    EXPECT_EQ(store->GetMortonOrder(6, 7, 4, boost::none), 0u) << "the depth-1 leaf of code 0";
    // The leaf is cell (3, 0, 0) of depth 2, code 9. Two missing levels of 3 bits each make the
    // shift 6, and the identifier is 9 * 64 = 576.
    EXPECT_EQ(store->GetMortonOrder(15, 3, 3, boost::none), VyaOctreeVoxel::MortonCode(3, 0, 0) << 6) << "a depth-2 leaf";
    EXPECT_EQ(store->GetMortonOrder(12, 0, 0, boost::none), store->GetMortonOrder(15, 3, 3, boost::none));
    // In this region neighbouring voxels hold different values, so each is a leaf of its own and
    // the identifiers must differ.
    EXPECT_NE(store->GetMortonOrder(15, 0, 8, boost::none), store->GetMortonOrder(14, 0, 8, boost::none));
    EXPECT_EQ(store->GetMortonOrderSampler()->Sample({6, 7, 4}), 0u);
}

TEST_F(OctreeQueryTest, DenseConversionsAtEveryDepthMatchTheQueries)
{
    for (unsigned char d = 0; d <= 4; ++d)
    {
        // The starting extents are wrong for the depths above 0, so the check below shows that the
        // conversion resizes its target.
        VoxelArray<float> values = NewVoxelArray<float>({1, 1, 1});
        VoxelArray<unsigned short> labels = NewVoxelArray<unsigned short>({1, 1, 1});
        store->ConvertVolume(values, d);
        store->ConvertSegment(labels, d);
        const size_t n = size_t(1) << d;
        ASSERT_EQ(ExtentsOf(values), (std::array<size_t, 3>{n, n, n}));
        ASSERT_EQ(ExtentsOf(labels), (std::array<size_t, 3>{n, n, n}));
        for (size_t z = 0; z < n; ++z)
            for (size_t y = 0; y < n; ++y)
                for (size_t x = 0; x < n; ++x)
                {
                    // The conversion has to agree with the queries to within 1e-5; exact equality
                    // is asked for just at the finest depth, after this loop.
                    ASSERT_NEAR(values[x][y][z], store->GetVolume(x, y, z, d), 1e-5) << int(d);
                    // At D a voxel is its leaf; above, whole leaves win.
                    if (d == 4)
                    {
                        ASSERT_EQ(labels[x][y][z], LabelAt(x, y, z));
                    }
                }
    }
    VoxelArray<float> finest = NewVoxelArray<float>({0, 0, 0});
    store->ConvertVolume(finest, boost::none);
    for (size_t z = 0; z < 16; ++z)
        for (size_t y = 0; y < 16; ++y)
            for (size_t x = 0; x < 16; ++x)
                ASSERT_EQ(finest[x][y][z], DenseAt(x, y, z)) << "dense -> octree -> dense";
}

TEST_F(OctreeQueryTest, CoordinatesOutsideAndDepthsBelowAreRefused)
{
    // The valid range is 0 to 15. If the bits above the fourth were dropped, 16 would read voxel
    // 0.
    EXPECT_THROW(store->GetVolume(16, 0, 0, boost::none), std::out_of_range) << "no wrapping around";
    // Coordinates count in voxels of the requested depth. Depth 1 has two per axis, so 2 is
    // already outside although it is valid at depth 4.
    EXPECT_THROW(store->GetVolume(0, 0, 2, (unsigned char)1), std::out_of_range);
    EXPECT_THROW(store->GetSegment(0, 99, 0, boost::none), std::out_of_range);
    // 2^40 has no bits among the low 21 that a Morton code keeps. Encoded without a range check it
    // would become 0 and return a valid-looking identifier.
    EXPECT_THROW(store->GetMortonOrder(0, 0, size_t(1) << 40, boost::none), std::out_of_range);
    // The sampler takes signed coordinates, so it has a lower bound to check as well.
    EXPECT_THROW(store->GetMortonOrderSampler()->Sample({-1, 0, 0}), std::out_of_range);
    EXPECT_EQ(RuntimeErrorText([&] { store->GetVolume(0, 0, 0, (unsigned char)5); }), VoxelErrors::kOctreeDepthOutOfRange);
    VoxelArray<float> values = NewVoxelArray<float>({0, 0, 0});
    EXPECT_EQ(RuntimeErrorText([&] { store->ConvertVolume(values, (unsigned char)5); }), VoxelErrors::kOctreeDepthOutOfRange);

    const auto empty = Base({});
    EXPECT_EQ(RuntimeErrorText([&] { empty->GetVolume(0, 0, 0, boost::none); }), VoxelErrors::kOctreeEmpty);
    EXPECT_EQ(RuntimeErrorText([&] { empty->GetMortonOrder(0, 0, 0, boost::none); }), VoxelErrors::kOctreeEmpty);
    // Converting an empty store does not throw as the queries do: it yields one voxel of value 0,
    // in line with the shape of 1, 1, 1.
    empty->ConvertVolume(values, boost::none);
    EXPECT_EQ(ExtentsOf(values), (std::array<size_t, 3>{1, 1, 1}));
    EXPECT_EQ(values[0][0][0], 0.0f);
}

TEST(OctreeLeafQueryTest, SmallExamplesOfMeansVotesAndConflicts)
{
    // Eight finest leaves one level below a depth-1 leaf of value 9.
    Octants octants = {Stored::Octant(-1), Stored::Octant(-9)};
    for (int k = 1; k < 8; ++k)
        octants.push_back(LeafOctant(9.0f));
    for (float v : {1, 2, 3, 4, 5, 6, 7, 8})
        octants.push_back(LeafOctant(v));
    const auto store = VyaOctreeVoxel::New<OctreeLeafSegmentType>(Pitch(1), octants);
    EXPECT_EQ(store->DepthMax(), 2);
    // The eight fine values sum to 36, and 36 / 8 = 4.5.
    EXPECT_EQ(store->GetVolume(0, 0, 0, (unsigned char)1), 4.5f);
    EXPECT_EQ(store->GetVolume(1, 0, 0, (unsigned char)1), 9.0f) << "a leaf as coarse as the voxel";
    // Finest voxel (3, 0, 0) lies in depth-1 cell (1, 0, 0), which has no children, so the query
    // stops at that leaf.
    EXPECT_EQ(store->GetVolume(3, 0, 0, boost::none), 9.0f) << "a coarser leaf at the finest depth";
    // (4.5 + 63) / 8 = 8.4375. Averaging the 15 leaves without regard to their size would give 99
    // / 15 = 6.6 instead.
    EXPECT_EQ(store->GetVolume(0, 0, 0, (unsigned char)0), (4.5f + 7 * 9.0f) / 8);

    // Relabels the store and returns two answers for the divided cell at depth 1: the vote of
    // GetSegment first, then what ConvertSegment wrote. The seven coarse leaves get label 1, ahead
    // of the fine ones as in the leaf order.
    const auto labelled = [&](std::vector<unsigned short> fine) {
        std::vector<Stored::OctantSegment> labels(7, Stored::OctantSegment(1));
        for (unsigned short l : fine)
            labels.push_back(l);
        store->SetSegments(labels);
        VoxelArray<unsigned short> out = NewVoxelArray<unsigned short>({0, 0, 0});
        store->ConvertSegment(out, (unsigned char)1);
        EXPECT_EQ(out[1][0][0], 1);
        return std::pair(store->GetSegment(0, 0, 0, (unsigned char)1), out[0][0][0]);
    };
    // Labels 3 and 5 have three votes each.
    EXPECT_EQ(labelled({3, 3, 3, 5, 5, 5, 7, 0}), (std::pair<unsigned short, unsigned short>(3, 3))) << "the lower of two labels";
    EXPECT_EQ(labelled({2, 2, 2, 2, 2, 4, 4, 4}), (std::pair<unsigned short, unsigned short>(2, 2)));
    // Label 0 has seven of the eight votes, so the query returns 0. The two methods differ here by
    // design of this test, so one cannot stand in for the other at coarse depths.
    EXPECT_EQ(labelled({0, 0, 0, 0, 0, 0, 0, 9}), (std::pair<unsigned short, unsigned short>(0, 9)))
        << "the conversion lets a later label fill a voxel that still holds 0";

    const auto base = Base(octants);
    EXPECT_EQ(RuntimeErrorText([&] { base->GetSegment(0, 0, 0, boost::none); }), VoxelErrors::kOctreeNoSegment);
    // Segment leaves have labels but no cell ids, and the missing id is reported with the same
    // text as a missing label.
    EXPECT_EQ(RuntimeErrorText([&] { store->GetCellId(0, 0, 0); }), VoxelErrors::kOctreeNoSegment);
    // Odd extents and a marker value show whether the target was touched: without labels the
    // conversion must neither resize nor write.
    VoxelArray<unsigned short> untouched = NewVoxelArray<unsigned short>({3, 1, 2});
    untouched[2][0][1] = 77;
    base->ConvertSegment(untouched, boost::none);
    EXPECT_EQ(ExtentsOf(untouched), (std::array<size_t, 3>{3, 1, 2}));
    EXPECT_EQ(untouched[2][0][1], 77);
    // One id for each of the 7 + 8 leaves. This widens the base leaves straight to cell leaves,
    // after which GetCellId works.
    base->SetCellId(std::vector<unsigned int>(15, 0));
    EXPECT_EQ(base->GetCellId(3, 3, 3), 0u);
}

TEST(OctreeLeafQueryTest, MeansOfLargeValuesStayTheMeanOfTheValues)
{
    // A block mean lies between the block's smallest and largest value: a
    // running sum in single precision overflowed to infinity on large values.
    const struct
    {
        std::vector<float> values;
        float mean;
    } cases[] = {
        {std::vector<float>(8, kFloatMax), kFloatMax},
        {{kFloatMax, kFloatMax, 0, 0, 0, 0, 0, 0}, kFloatMax / 4},
        {{3e38f, 3e38f, 3e38f, 3e38f, 1e38f, 1e38f, 1e38f, 1e38f}, 2e38f},
    };
    for (const auto& c : cases)
    {
        const auto store = Base(EightLeaves(c.values));
        EXPECT_EQ(store->GetVolume(0, 0, 0, (unsigned char)0), c.mean) << c.values[0] << " " << c.values[7];
        VoxelArray<float> coarse = NewVoxelArray<float>({0, 0, 0});
        store->ConvertVolume(coarse, (unsigned char)0);
        // The conversion may differ by a few units in the last place, whereas the query above must
        // match exactly.
        EXPECT_FLOAT_EQ(coarse[0][0][0], c.mean) << "the conversion agrees";
    }
}

TEST(OctreeLeafQueryTest, VotesCountPastSixteenBits)
{
    // A 64-cube (one finest leaf forces depth 6): label 1 in four octants
    // (131072 voxels), 2 in three (98304), 3 in one (32768). Sixteen-bit
    // counters would wrap label 1 to 0.
    const auto octantOf = [](size_t x, size_t y, size_t z) { return (x >= 32) + 2 * (y >= 32) + 4 * (z >= 32); };
    // The zeros are stored values, not blanks, and merge into large leaves; only the path to the
    // voxel at the origin is divided down to depth 6.
    const auto store = VyaOctreeVoxel::New<OctreeLeafSegmentType>(
        Pitch(1), OctantsFromDense(6, [](size_t x, size_t y, size_t z) { return x + y + z == 0 ? 1.0f : 0.0f; }));
    ASSERT_EQ(store->DepthMax(), 6);
    std::vector<Stored::OctantSegment> labels;
    store->AccessEveryLeaf<OctreeLeafSegmentType>([&](size_t x, size_t y, size_t z, int, const OctreeLeafSegmentType&,
                                                      unsigned char, size_t) {
        // The root is divided, so no leaf crosses an octant border and its first voxel decides the
        // octant for the whole leaf.
        const int octant = octantOf(x, y, z);
        labels.push_back(Stored::OctantSegment(octant < 4 ? 1 : octant < 7 ? 2 : 3));
    });
    store->SetSegments(labels);
    // With 16-bit counters label 1 would drop to 0 while labels 2 and 3 both showed 32768, and the
    // tie would go to 2.
    EXPECT_EQ(store->GetSegment(0, 0, 0, (unsigned char)0), 1);
}

TEST(OctreeLineTest, OutlinesDivideInternalCellsAndFollowTheShape)
{
    const auto store = Base(EightLeaves({1, 2, 3, 4, 5, 6, 7, 8}), 1.0f);
    auto model = VymModel::CreateModel();
    auto shape = model->Create<VymOctree>();
    // Depth 0 shows the root as a single undivided cell, so there is nothing to draw.
    EXPECT_TRUE(store->GetOctreeLines(shape, (unsigned char)0).empty());

    shape->SetVectors(ON_3dVector(2, 0, 0), ON_3dVector(0, 2, 0), ON_3dVector(0, 0, 2));
    const std::vector<ON_Line> lines = store->GetOctreeLines(shape, boost::none);
    // One divided cell gives 15 lines: each of the three middle planes has 4 border lines on the
    // cell's faces, 12 in total, and the 3 centre lines follow from index 12.
    ASSERT_EQ(lines.size(), 15u);
    // In index units of depth 1 the root spans [0, 2]; the shape maps them
    // one to one here. First line: along x at y = 1, z = 0.
    ExpectNear(ON_3dPoint(0, 1, 0), lines[0].from);
    ExpectNear(ON_3dPoint(2, 1, 0), lines[0].to);
    ExpectNear(ON_3dPoint(1, 0, 0), lines[6].from); // along y at x = 1, z = 0
    ExpectNear(ON_3dPoint(1, 2, 0), lines[6].to);
    ExpectNear(ON_3dPoint(1, 1, 0), lines[12].from); // the centre line along z
    ExpectNear(ON_3dPoint(1, 1, 2), lines[12].to);

    shape->SetOrigin(ON_3dPoint(10, 0, 0));
    shape->SetVectors(ON_3dVector(4, 0, 0), ON_3dVector(0, 2, 0), ON_3dVector(0, 0, 2));
    // The second call asks for the same depth with a moved and stretched shape. Index 2 along x
    // now maps to 10 + 2 * 4 / 2 = 14; returning the lines placed earlier would still give 2.
    const std::vector<ON_Line> moved = store->GetOctreeLines(shape, boost::none);
    ExpectNear(ON_3dPoint(10, 1, 0), moved[0].from); // the cache keeps index lines, not placed ones
    ExpectNear(ON_3dPoint(14, 1, 0), moved[0].to);

    // Deep trees are only outlined down to depth 7.
    Octants chain = {Stored::Octant(-1)};
    for (int level = 1; level <= 12; ++level)
    {
        // As in the chain above, the next group starts 8 places after the octant being added, and
        // the one at level 12 ends the chain.
        chain.push_back(level == 12 ? LeafOctant(1) : Stored::Octant(-int32_t(chain.size() + 8)));
        for (int k = 1; k < 8; ++k)
            chain.push_back(LeafOctant(0));
    }
    const auto deep = Base(chain);
    EXPECT_EQ(deep->GetOctreeLines(shape, boost::none).size(), 8u * 15) << "internal nodes of depth 0 to 7";
    // A requested depth of 3 divides the nodes of depth 0, 1 and 2, one per level in this chain,
    // which makes 45 lines.
    EXPECT_EQ(deep->GetOctreeLines(shape, (unsigned char)3).size(), 3u * 15);
}

// Round trips dense -> octree -> dense for the volume types a raster holds:
// their values become float leaves and come back unchanged.
template <class T>
class OctreeRoundTripTest : public ::testing::Test
{
};
using RoundTripTypes = ::testing::Types<unsigned char, unsigned short, float, double>;
TYPED_TEST_SUITE(OctreeRoundTripTest, RoundTripTypes);

TYPED_TEST(OctreeRoundTripTest, DenseOctreeDense)
{
    using T = TypeParam;
    std::mt19937 random(9);
    // Blocks of 2 with random values, one corner block split further.
    const auto source = MakeArray<T>({8, 8, 8}, [&](size_t x, size_t y, size_t z) {
        // Numbers the 64 blocks of edge 2. As 37 and 250 have no common factor, block * 37 % 250
        // differs from block to block, so neighbours do not merge, and it stays below 250 to fit
        // an unsigned char.
        const size_t block = (x / 2) + 4 * (y / 2) + 16 * (z / 2);
        // The block at the origin gets the eight values 0 to 7, which forces leaves of depth 3.
        // The integers in use are exact in a float, so the cast back to T loses nothing.
        return x < 2 && y < 2 && z < 2 ? double(x + 2 * y + 4 * z) : double((block * 37) % 250);
    });
    const auto octants =
        OctantsFromDense(3, [&](size_t x, size_t y, size_t z) { return float(source[x][y][z]); });
    // The leaf type must not influence the volume, so the same octants pass through each of the
    // three.
    for (int leafType = 0; leafType < 3; ++leafType)
    {
        const auto store = leafType == 0   ? VyaOctreeVoxel::New<OctreeLeafBaseType>(Pitch(1), octants)
                           : leafType == 1 ? VyaOctreeVoxel::New<OctreeLeafSegmentType>(Pitch(1), octants)
                                           : VyaOctreeVoxel::New<OctreeLeafCellType>(Pitch(1), octants);
        // 63 uniform blocks and 8 single voxels come to 71 leaves, far below the 512 of an
        // undivided grid.
        EXPECT_LT(store->GetLeafSize(), 512u) << "uniform blocks became single leaves";
        VoxelArray<float> back = NewVoxelArray<float>({0, 0, 0});
        store->ConvertVolume(back, boost::none);
        ASSERT_EQ(ExtentsOf(back), (std::array<size_t, 3>{8, 8, 8}));
        for (size_t z = 0; z < 8; ++z)
            for (size_t y = 0; y < 8; ++y)
                for (size_t x = 0; x < 8; ++x)
                    ASSERT_EQ(T(back[x][y][z]), source[x][y][z]) << leafType;
    }
}

} // namespace
} // namespace Vy::Test
