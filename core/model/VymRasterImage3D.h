#pragma once
// VymRasterImage3D: the dense voxel shape. The volume (voxel values) and the
// segments (per-voxel labels) are whole three-dimensional arrays,
// boost::multi_array<T, 3>, each held in a boost::any; T is any of the nine
// element types of VymIVoxel, chosen independently for the two. The first
// array index runs along the X vector, the second along Y, the third along Z.
//
// New: an empty (0 x 0 x 0) unsigned short volume and an empty unsigned char
// segment array, both stored first index fastest like every voxel array, so
// resizing them in place gives that layout too. Producers fill it through GetModifiableAnyVolumes /
// GetModifiableAnySegments (modifying accesses: the shape's, body's and
// model's change counts rise, and the volume or segment changed count grows
// by one each time), SetOrigin, SetVectors and SetOffset. Readers check the
// held type with get_type_check() (or IsVolumeType) and then cast.
//
// VoxelShape gives the extents of a volume array of the six types the voxel
// algorithms serve (unsigned char, unsigned short, float, double,
// ON_3fVector, ON_3dVector); it throws std::runtime_error "unsupported voxel
// type" for char, short and unsigned int volumes, an empty holder or anything
// else, and std::overflow_error when the array's extents multiply beyond
// size_t (boost::multi_array does not check that itself; MakeVoxelArray does,
// before it allocates).
//
// Like every voxel shape, a raster is neither stored nor copied (VymIVoxel).
// Not thread-safe (the model is used by one thread at a time).

#include <array>
#include <cstddef>
#include <string>

#include <boost/any.hpp>
#include <boost/multi_array.hpp>

#include "core/model/VymIVoxel.h"

namespace Vy {

class VymRasterImage3D;
void intrusive_ptr_add_ref(const VymRasterImage3D* object);
void intrusive_ptr_release(const VymRasterImage3D* object);

class VymRasterImage3D : public VymIVoxel
{
    DECLARE_SERIAL(VymRasterImage3D)

public:
    ~VymRasterImage3D() override;

    const boost::any& GetAnyVolumes() const { return m_volumes.Get(); }
    const boost::any& GetAnySegments() const { return m_segments.Get(); }
    boost::any& GetModifiableAnyVolumes();
    boost::any& GetModifiableAnySegments();

    // Extents of the volume array (see above for the exceptions).
    std::array<size_t, 3> VoxelShape() const override;
    unsigned GetVolumeChangedCount() const override { return m_volumes.GetChangedCount(); }
    unsigned GetSegmentChangedCount() const override { return m_segments.GetChangedCount(); }
    // The raster's table: exact type identity of the held arrays; an empty
    // holder matches no type.
    const type_check_t<VymIVoxel, empty_class>& get_type_check() const override;

    std::wstring GetShapeName() const override;

    // The VymIVoxel part, then false (a raster has no complete copy).
    bool DeepCopy(boost::intrusive_ptr<VymRasterImage3D> target, VyuDuplicateMap& map) const;

protected:
    VymRasterImage3D();

private:
    friend class VymModel;

    VymMemberWrapper<boost::any> m_volumes;
    VymMemberWrapper<boost::any> m_segments;
};

// The raster's type-check table.
template <>
struct VymIVoxel::type_check_t<VymRasterImage3D, VymIVoxel> : VymIVoxel::type_check_t<VymIVoxel, VymIVoxel::empty_class>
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

// A zero-filled nx x ny x nz array stored with the first index fastest (the
// layout of every voxel array of the system), its byte size checked before
// anything is allocated (std::overflow_error when it does not fit in size_t;
// the allocator's exception when memory is short).
template <class T>
boost::multi_array<T, 3> MakeVoxelArray(const std::array<size_t, 3>& shape)
{
    VymIVoxel::VoxelByteSize(shape, sizeof(T));
    return boost::multi_array<T, 3>(boost::extents[shape[0]][shape[1]][shape[2]], boost::fortran_storage_order());
}

} // namespace Vy
