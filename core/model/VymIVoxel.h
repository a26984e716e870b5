#pragma once
// VymIVoxel: the common interface of the voxel shapes (dense rasters,
// octrees), and what every voxel algorithm includes.
//
// Placement: the volume is the parallelepiped origin + a X + b Y + c Z with
// a, b, c in [0, 1]; the axis vectors span the whole volume, not one voxel.
// With the counts (nx, ny, nz) of VoxelShape, voxel (i, j, k) has its centre
// at origin + X (i + 0.5) / nx + Y (j + 0.5) / ny + Z (k + 0.5) / nz. The
// offset is a value offset of the stored voxel values that the users of the
// volume interpret (importers store 128 or 32768 for signed 8- or 16-bit
// sources). New: origin (0, 0, 0), unit axes, offset 0.
//
// Element types: the volume (voxel values) and the segments (per-voxel
// labels) each hold one of nine element types: char, unsigned char, short,
// unsigned short, unsigned int, float, double, ON_3fVector, ON_3dVector.
// Types are matched by identity: the signed 8-bit type is plain char (signed
// with this compiler), so an array of signed char or std::int8_t is none of
// the nine.
// Algorithms ask the kind's type-check table (get_type_check, public in the
// kinds; IsVolumeType here) which one before they cast. The table is one
// object per kind, built on first use (thread-safe initialisation) and
// destroyed at exit.
//
// Every member sits in a member wrapper: the setters are modifying accesses
// (the shape's, its body's and its model's change counts rise first).
// Transform moves the origin and the axes; the box is that of the eight
// corners.
//
// Voxel shapes live only while the program runs: they are neither stored nor
// copied. Serialize writes or reads the shape record and then throws
// std::runtime_error "VymIVoxel::Serialize() is not implemented.", so a
// document holding one cannot be saved. IsDuplicable is false and Duplicate
// gives null without creating anything in the target model, so copies of
// bodies and models carry every other shape but no voxel shape.
//
// The kind-specific operations (VoxelShape, the two change counts,
// get_type_check) throw std::runtime_error "VymIVoxel::<operation>() is not
// implemented." on a plain VymIVoxel. VoxelCount and VoxelByteSize throw
// std::overflow_error when the product does not fit in size_t.
//
// Not thread-safe (the model is used by one thread at a time).

#include <array>
#include <cstddef>
#include <set>
#include <string>

#include "core/model/VymMemberWrapper.h"
#include "core/model/VymShape.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {

class VymIVoxel;
void intrusive_ptr_add_ref(const VymIVoxel* object);
void intrusive_ptr_release(const VymIVoxel* object);

class VymIVoxel : public VymShape
{
    DECLARE_SERIAL(VymIVoxel)

public:
    // The root of the type-check tables.
    struct empty_class
    {
        struct type_check_base_t
        {
        };
    };
    // type_check_t<VymIVoxel, empty_class> is the table interface; each kind
    // implements it as type_check_t<Kind, VymIVoxel>.
    template <class Class, class Base>
    struct type_check_t;

    ~VymIVoxel() override;

    const ON_3dPoint& GetOrigin() const { return m_origin.Get(); }
    void SetOrigin(const ON_3dPoint& origin);
    const ON_3dVector& GetVectorX() const { return m_vectorX.Get(); }
    const ON_3dVector& GetVectorY() const { return m_vectorY.Get(); }
    const ON_3dVector& GetVectorZ() const { return m_vectorZ.Get(); }
    // Three modifying writes: X, then Y, then Z.
    void SetVectors(const ON_3dVector& x, const ON_3dVector& y, const ON_3dVector& z);
    unsigned short GetOffset() const { return m_offset.Get(); }
    void SetOffset(unsigned short offset);

    // Whether the volume (the segment labels) holds elements of type T (one
    // of the nine).
    template <class T>
    bool IsVolumeType() const;
    template <class T>
    bool IsSegmentType() const;

    // Voxel counts along X, Y and Z.
    virtual std::array<size_t, 3> VoxelShape() const;
    // Change counts of the voxel values and of the segment labels.
    virtual unsigned GetVolumeChangedCount() const;
    virtual unsigned GetSegmentChangedCount() const;

    // Centre of voxel (i, j, k) from the origin, the axes and VoxelShape;
    // std::out_of_range for an index not below its count.
    ON_3dPoint GetVoxelCenter(size_t i, size_t j, size_t k) const;

    // nx ny nz, and nx ny nz elementSize; std::overflow_error when it does
    // not fit in size_t (a count of 0 on any axis gives 0).
    static size_t VoxelCount(const std::array<size_t, 3>& shape);
    static size_t VoxelByteSize(const std::array<size_t, 3>& shape, size_t elementSize);

    // The box of the eight corners; always true.
    bool CalcBoundingBox(ON_BoundingBox& box) const override;
    std::wstring GetShapeName() const override;
    // Once per `done` set: moves the origin and the ends of the three axes
    // and stores the new origin and axes (four modifying writes). False when
    // an axis became the zero vector (it is stored all the same).
    bool Transform(const ON_Xform& xform, std::set<void*>& done) override;

    // Voxel shapes are never copied.
    bool IsDuplicable() const override { return false; }

    // Copies the shape part (colour, name, visibility) into `target` and
    // returns false: a voxel shape has no complete copy.
    bool DeepCopy(boost::intrusive_ptr<VymIVoxel> target, VyuDuplicateMap& map) const;

protected:
    VymIVoxel();

    // The shape record, then std::runtime_error (voxel shapes are not stored).
    void Serialize(CArchive& ar) override;
    // A voxel shape has no children.
    void OnTraverseChildren(VyaVisitor& visitor) const override;
    // Null, without creating anything in `target`.
    boost::intrusive_ptr<VymModelObject> OnDuplicate(VyuDuplicateMap& map,
                                                     boost::intrusive_ptr<VymModel> target) const override;

    // The kind's type-check table.
    virtual const type_check_t<VymIVoxel, empty_class>& get_type_check() const;

private:
    friend class VymModel;

    VymMemberWrapper<ON_3dPoint> m_origin;
    VymMemberWrapper<ON_3dVector> m_vectorX;
    VymMemberWrapper<ON_3dVector> m_vectorY;
    VymMemberWrapper<ON_3dVector> m_vectorZ;
    VymMemberWrapper<unsigned short> m_offset;
};

// The type-check interface: for each element type T, is_volume and
// is_segment answer whether the shape's volume or segments hold elements of
// type T. The tag is a default-constructed T that only selects the overload.
template <>
struct VymIVoxel::type_check_t<VymIVoxel, VymIVoxel::empty_class> : VymIVoxel::empty_class::type_check_base_t
{
    virtual ~type_check_t();

    virtual bool is_volume(const VymIVoxel& voxel, const ON_3dVector& tag) const = 0;
    virtual bool is_volume(const VymIVoxel& voxel, const ON_3fVector& tag) const = 0;
    virtual bool is_volume(const VymIVoxel& voxel, const double& tag) const = 0;
    virtual bool is_volume(const VymIVoxel& voxel, const float& tag) const = 0;
    virtual bool is_volume(const VymIVoxel& voxel, const unsigned int& tag) const = 0;
    virtual bool is_volume(const VymIVoxel& voxel, const unsigned short& tag) const = 0;
    virtual bool is_volume(const VymIVoxel& voxel, const short& tag) const = 0;
    virtual bool is_volume(const VymIVoxel& voxel, const unsigned char& tag) const = 0;
    virtual bool is_volume(const VymIVoxel& voxel, const char& tag) const = 0;

    virtual bool is_segment(const VymIVoxel& voxel, const ON_3dVector& tag) const = 0;
    virtual bool is_segment(const VymIVoxel& voxel, const ON_3fVector& tag) const = 0;
    virtual bool is_segment(const VymIVoxel& voxel, const double& tag) const = 0;
    virtual bool is_segment(const VymIVoxel& voxel, const float& tag) const = 0;
    virtual bool is_segment(const VymIVoxel& voxel, const unsigned int& tag) const = 0;
    virtual bool is_segment(const VymIVoxel& voxel, const unsigned short& tag) const = 0;
    virtual bool is_segment(const VymIVoxel& voxel, const short& tag) const = 0;
    virtual bool is_segment(const VymIVoxel& voxel, const unsigned char& tag) const = 0;
    virtual bool is_segment(const VymIVoxel& voxel, const char& tag) const = 0;
};

template <class T>
bool VymIVoxel::IsVolumeType() const
{
    return get_type_check().is_volume(*this, T());
}

template <class T>
bool VymIVoxel::IsSegmentType() const
{
    return get_type_check().is_segment(*this, T());
}

} // namespace Vy
