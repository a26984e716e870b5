#pragma once
// VymOctree: the voxel shape whose voxels live in a Morton-ordered octree
// store (VyaOctreeVoxel) instead of dense arrays.
//
// Voxel counts (VoxelShape) are the store's counts at its finest depth; the
// volume values are always floats, and the shape has unsigned short segment
// labels only while the store's leaves carry them (segment or cell leaves).
// New: an empty store of base leaves (all-zero parameter record, no
// octants), counts 0.
//
// The store is shared: GetOctreeVoxel hands out shared ownership of the held
// store without a notice, and a holder keeps it alive after the shape
// replaces it. GetModifiableOctreeVoxel(volume, segment) is the modifying
// access: it raises the volume and/or segment changed count (both unwrapped
// counters, 0 when new) and then notifies through the member wrapper;
// (false, false) throws std::runtime_error "Use GetOctreeVoxel()" and changes
// nothing. SetOctreeVoxel builds a new store of base leaves from the stored
// form (validated; the store's std::runtime_error when it is broken, and the
// shape keeps its store), installs it, and places the shape at the world
// origin with the store's own axis vectors; the two changed counts stay.
//
// Like every voxel shape the octree is neither stored nor copied
// (VymIVoxel). Not thread-safe (the model is used by one thread at a time).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/model/VymIVoxel.h"
#include "core/voxel/VyaOctreeVoxel.h"

namespace Vy {

class VymOctree;
void intrusive_ptr_add_ref(const VymOctree* object);
void intrusive_ptr_release(const VymOctree* object);

class VymOctree : public VymIVoxel
{
    DECLARE_SERIAL(VymOctree)

public:
    ~VymOctree() override;

    std::shared_ptr<const VyaOctreeVoxel> GetOctreeVoxel() const { return m_octree.Get(); }
    std::shared_ptr<VyaOctreeVoxel> GetModifiableOctreeVoxel(bool volume, bool segment);
    void SetOctreeVoxel(const Stored::OctreeParamter& parameter, const std::vector<Stored::Octant>& octants);
    // The store's number of leaves.
    unsigned GetLeafSize() const;

    // The store's counts at its finest depth.
    std::array<size_t, 3> VoxelShape() const override;
    unsigned GetVolumeChangedCount() const override { return m_volumeChangedCount; }
    unsigned GetSegmentChangedCount() const override { return m_segmentChangedCount; }
    // Volume: float only. Segments: unsigned short while the leaves carry
    // labels.
    const type_check_t<VymIVoxel, empty_class>& get_type_check() const override;

    // "Octree".
    std::wstring GetShapeName() const override;

    // The VymIVoxel part, then false (an octree has no complete copy).
    bool DeepCopy(boost::intrusive_ptr<VymOctree> target, VyuDuplicateMap& map) const;

protected:
    VymOctree();

private:
    friend class VymModel;

    VymMemberWrapper<std::shared_ptr<VyaOctreeVoxel>> m_octree;
    uint32_t m_volumeChangedCount = 0;
    uint32_t m_segmentChangedCount = 0;
};

// The octree's type-check table.
template <>
struct VymIVoxel::type_check_t<VymOctree, VymIVoxel> : VymIVoxel::type_check_t<VymIVoxel, VymIVoxel::empty_class>
{
    bool is_volume(const VymIVoxel& voxel, const ON_3dVector& tag) const override;
    bool is_volume(const VymIVoxel& voxel, const ON_3fVector& tag) const override;
    bool is_volume(const VymIVoxel& voxel, const double& tag) const override;
    bool is_volume(const VymIVoxel& voxel, const float& tag) const override;
    bool is_volume(const VymIVoxel& voxel, const unsigned int& tag) const override;
    bool is_volume(const VymIVoxel& voxel, const unsigned short& tag) const override;
    bool is_volume(const VymIVoxel& voxel, const short& tag) const override;
    bool is_volume(const VymIVoxel& voxel, const unsigned char& tag) const override;
    bool is_volume(const VymIVoxel& voxel, const char& tag) const override;

    bool is_segment(const VymIVoxel& voxel, const ON_3dVector& tag) const override;
    bool is_segment(const VymIVoxel& voxel, const ON_3fVector& tag) const override;
    bool is_segment(const VymIVoxel& voxel, const double& tag) const override;
    bool is_segment(const VymIVoxel& voxel, const float& tag) const override;
    bool is_segment(const VymIVoxel& voxel, const unsigned int& tag) const override;
    bool is_segment(const VymIVoxel& voxel, const unsigned short& tag) const override;
    bool is_segment(const VymIVoxel& voxel, const short& tag) const override;
    bool is_segment(const VymIVoxel& voxel, const unsigned char& tag) const override;
    bool is_segment(const VymIVoxel& voxel, const char& tag) const override;
};

} // namespace Vy
