// The octree voxel shape: its empty start, the modifying access and its
// counters, installing a stored octree, type checks, sharing of the store,
// and the rule that voxel shapes are neither stored nor copied.
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/voxel/VymOctree.h"
#include "mesh/VyuDuplicateMap.h"
#include "platform/opennurbs/ON_Xform.h"
#include "tests/core/model/ShapeRecordBytes.h"
#include "tests/core/voxel/OctreeTestTrees.h"
#include "tests/core/voxel/VoxelTestSupport.h"

namespace Vy::Test {
namespace {

template <class... Ts>
std::vector<bool> VolumeAnswers(const VymOctree& octree)
{
    return {octree.get_type_check().is_volume(octree, Ts())...};
}
template <class... Ts>
std::vector<bool> SegmentAnswers(const VymOctree& octree)
{
    return {octree.get_type_check().is_segment(octree, Ts())...};
}
// Answers for the nine element types in the table's slot order.
std::vector<bool> VolumeAnswers9(const VymOctree& octree)
{
    return VolumeAnswers<ON_3dVector, ON_3fVector, double, float, unsigned int, unsigned short, short, unsigned char, char>(octree);
}
std::vector<bool> SegmentAnswers9(const VymOctree& octree)
{
    return SegmentAnswers<ON_3dVector, ON_3fVector, double, float, unsigned int, unsigned short, short, unsigned char, char>(octree);
}
const std::vector<bool> kNone(9, false);
const std::vector<bool> kFloatOnly = {false, false, false, true, false, false, false, false, false};
const std::vector<bool> kUnsignedShortOnly = {false, false, false, false, false, true, false, false, false};

// A root with eight leaves.
std::vector<Stored::Octant> EightLeaves()
{
    std::vector<Stored::Octant> octants{Stored::Octant(-1)};
    for (float v : {1, 2, 3, 4, 5, 6, 7, 8})
        octants.push_back(LeafOctant(v));
    return octants;
}

class OctreeShapeTest : public ::testing::Test
{
protected:
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    boost::intrusive_ptr<VymOctree> octree = model->Create<VymOctree>();
};

TEST_F(OctreeShapeTest, NewShapeHoldsAnEmptyStoreOfFloats)
{
    EXPECT_EQ(octree->GetLeafSize(), 0u);
    EXPECT_EQ(octree->GetVolumeChangedCount(), 0u);
    EXPECT_EQ(octree->GetSegmentChangedCount(), 0u);
    EXPECT_EQ(VolumeAnswers9(*octree), kFloatOnly);
    EXPECT_EQ(SegmentAnswers9(*octree), kNone);
    EXPECT_TRUE(octree->IsVolumeType<float>());
    EXPECT_FALSE(octree->IsVolumeType<double>());
    EXPECT_EQ(octree->VoxelShape(), (std::array<size_t, 3>{1, 1, 1}));
    EXPECT_EQ(octree->GetShapeName(), L"Octree");
    EXPECT_EQ(std::string(octree->GetRuntimeClass()->m_lpszClassName), "VymOctree");
    EXPECT_EQ(octree->GetOctreeVoxel()->GetParamter().pitch, 0.0f);

    EXPECT_EQ(Stored::Octant().value, 1);
    const OctreeNode node;
    EXPECT_EQ(node.child, 0);
    EXPECT_EQ(node.code, 0u);
    EXPECT_EQ(node.depth, 0);
}

TEST_F(OctreeShapeTest, ModifyingAccessCountsWhatWillChange)
{
    struct Case
    {
        bool volume, segment;
        unsigned volumeStep, segmentStep;
    };
    const Case cases[] = {{true, false, 1, 0}, {false, true, 0, 1}, {true, true, 1, 1}};
    for (const Case& c : cases)
    {
        const unsigned volume = octree->GetVolumeChangedCount();
        const unsigned segment = octree->GetSegmentChangedCount();
        const int64_t changes = octree->GetChangedCount();
        const auto store = octree->GetModifiableOctreeVoxel(c.volume, c.segment);
        EXPECT_EQ(store.get(), octree->GetOctreeVoxel().get()) << "the held store itself";
        EXPECT_EQ(octree->GetVolumeChangedCount(), volume + c.volumeStep);
        EXPECT_EQ(octree->GetSegmentChangedCount(), segment + c.segmentStep);
        EXPECT_EQ(octree->GetChangedCount(), changes + 1) << "the shape is notified";
    }
    const int64_t changes = octree->GetChangedCount();
    EXPECT_EQ(RuntimeErrorText([&] { octree->GetModifiableOctreeVoxel(false, false); }), "Use GetOctreeVoxel()");
    EXPECT_EQ(octree->GetChangedCount(), changes);
    EXPECT_EQ(octree->GetVolumeChangedCount() + octree->GetSegmentChangedCount(), 4u);
}

TEST_F(OctreeShapeTest, SettingAStoredOctreePlacesTheShapeInItsFrame)
{
    octree->SetOrigin(ON_3dPoint(5, 5, 5));
    octree->GetModifiableOctreeVoxel(true, true);
    const std::shared_ptr<const VyaOctreeVoxel> old = octree->GetOctreeVoxel();

    octree->SetOctreeVoxel(Pitch(0.5f), EightLeaves());
    EXPECT_EQ(octree->GetOrigin(), ON_3dPoint(0, 0, 0));
    EXPECT_EQ(octree->GetVectorX(), ON_3dVector(1, 0, 0));
    EXPECT_EQ(octree->GetVectorZ(), ON_3dVector(0, 0, 1));
    EXPECT_EQ(octree->VoxelShape(), (std::array<size_t, 3>{2, 2, 2}));
    EXPECT_EQ(octree->GetLeafSize(), 8u);
    EXPECT_EQ(octree->GetVolumeChangedCount(), 1u) << "the counters are the producers' to raise";
    EXPECT_EQ(octree->GetSegmentChangedCount(), 1u);
    EXPECT_NE(old, octree->GetOctreeVoxel());
    EXPECT_EQ(old->GetLeafSize(), 0u) << "a holder keeps the replaced store";

    // A broken list is refused and the shape keeps what it had.
    std::vector<Stored::Octant> broken = EightLeaves();
    broken[3] = Stored::Octant(-2);
    EXPECT_THROW(octree->SetOctreeVoxel(Pitch(1), broken), std::runtime_error);
    EXPECT_EQ(octree->GetLeafSize(), 8u);
    EXPECT_EQ(octree->GetVectorX(), ON_3dVector(1, 0, 0));
}

TEST_F(OctreeShapeTest, SegmentTypeFollowsTheLeaves)
{
    octree->SetOctreeVoxel(Pitch(1), EightLeaves());
    EXPECT_EQ(SegmentAnswers9(*octree), kNone);
    octree->GetModifiableOctreeVoxel(false, true)->SetSegments(std::vector<Stored::OctantSegment>(8, Stored::OctantSegment(2)));
    EXPECT_EQ(SegmentAnswers9(*octree), kUnsignedShortOnly);
    octree->GetModifiableOctreeVoxel(false, true)->SetCellId(std::vector<unsigned int>(8, 1));
    EXPECT_EQ(SegmentAnswers9(*octree), kUnsignedShortOnly) << "cell leaves carry labels too";
    EXPECT_EQ(VolumeAnswers9(*octree), kFloatOnly);
}

TEST_F(OctreeShapeTest, TransformMovesTheShapeButNotTheStore)
{
    octree->SetOctreeVoxel(Pitch(2), EightLeaves());
    std::set<void*> done;
    ON_Xform move;
    move.Translation(ON_3dVector(1, 2, 3));
    octree->Transform(move, done);
    EXPECT_EQ(octree->GetOrigin(), ON_3dPoint(1, 2, 3));
    EXPECT_EQ(octree->GetOctreeVoxel()->GetVectors()[0], ON_3dVector(4, 0, 0));
}

TEST_F(OctreeShapeTest, NeitherStoredNorCopied)
{
    EXPECT_EQ(RuntimeErrorText([&] { StoreOne(*octree); }), "VymIVoxel::Serialize() is not implemented.");
    auto target = VymModel::CreateModel();
    VyuDuplicateMap map;
    EXPECT_FALSE(octree->Duplicate(map, target));
    EXPECT_FALSE(octree->IsDuplicable());
    auto orphan = MakeOrphan<VymOctree>();
    EXPECT_EQ(orphan->GetLeafSize(), 0u) << "the run-time class creates a working shape";
}

} // namespace
} // namespace Vy::Test
