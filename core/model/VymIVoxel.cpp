/*
 * Handles the placement that voxel shapes have in common and leaves the data to derived kinds. The
 * origin and three axis vectors alone determine the bounding box and are what a transform changes,
 * so both work without knowing the voxel counts. GetVoxelCenter also needs the counts and gets
 * them from the virtual VoxelShape, which throws unless a kind overrides it. The static size
 * helpers work on a shape passed in and run every multiplication through one overflow check.
 */
#include "core/model/VymIVoxel.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "core/model/VymModel.h"
#include "platform/opennurbs/ON_Xform.h"

namespace Vy {

IMPLEMENT_SERIAL(VymIVoxel, VymShape, VERSIONABLE_SCHEMA | 16)

VY_IMPLEMENT_MODEL_REFCOUNT(VymIVoxel)

namespace {

// Each text names its operation because the five of them throw the same exception type.
constexpr const char* kSerializeNotImplemented = "VymIVoxel::Serialize() is not implemented.";
constexpr const char* kVoxelShapeNotImplemented = "VymIVoxel::VoxelShape() is not implemented.";
constexpr const char* kVolumeCountNotImplemented = "VymIVoxel::GetVolumeChangedCount() is not implemented.";
constexpr const char* kSegmentCountNotImplemented = "VymIVoxel::GetSegmentChangedCount() is not implemented.";
constexpr const char* kTypeCheckNotImplemented = "VymIVoxel::get_type_check() is not implemented.";
constexpr const char* kCountOverflow = "voxel count overflows size_t";
constexpr const char* kByteSizeOverflow = "voxel byte size overflows size_t";
constexpr const char* kIndexOutOfRange = "VymIVoxel::GetVoxelCenter: voxel index out of range";

// a * b, or std::overflow_error with `text`.
size_t CheckedProduct(size_t a, size_t b, const char* text)
{
    // Dividing the limit tests the product without forming it, since an unsigned product would
    // wrap silently. The test for a = 0 guards the division.
    if (a != 0 && b > std::numeric_limits<size_t>::max() / a)
        throw std::overflow_error(text);
    return a * b;
}

} // namespace

// The destructor of every derived table calls this one, so it needs a body although the other
// members are pure virtual.
VymIVoxel::type_check_t<VymIVoxel, VymIVoxel::empty_class>::~type_check_t() = default;

// Unit axes give a new volume an extent before anything is set: its box runs from (0, 0, 0) to (1,
// 1, 1).
VymIVoxel::VymIVoxel()
    : m_origin(this, ON_3dPoint(0.0, 0.0, 0.0)),
      m_vectorX(this, ON_3dVector(1.0, 0.0, 0.0)),
      m_vectorY(this, ON_3dVector(0.0, 1.0, 0.0)),
      m_vectorZ(this, ON_3dVector(0.0, 0.0, 1.0)),
      m_offset(this, 0)
{
}

VymIVoxel::~VymIVoxel() = default;

void VymIVoxel::SetOrigin(const ON_3dPoint& origin)
{
    m_origin.Set(origin);
}

// The vectors are stored as given, with no test of length or angle, so a volume may be skewed.
void VymIVoxel::SetVectors(const ON_3dVector& x, const ON_3dVector& y, const ON_3dVector& z)
{
    m_vectorX.Set(x);
    m_vectorY.Set(y);
    m_vectorZ.Set(z);
}

void VymIVoxel::SetOffset(unsigned short offset)
{
    m_offset.Set(offset);
}

// Returning zeros here would pass for a real empty volume. GetVoxelCenter calls this, so it throws
// as well on a kind without an override.
std::array<size_t, 3> VymIVoxel::VoxelShape() const
{
    throw std::runtime_error(kVoxelShapeNotImplemented);
}

unsigned VymIVoxel::GetVolumeChangedCount() const
{
    throw std::runtime_error(kVolumeCountNotImplemented);
}

unsigned VymIVoxel::GetSegmentChangedCount() const
{
    throw std::runtime_error(kSegmentCountNotImplemented);
}

// IsVolumeType and IsSegmentType both ask through this function, so a kind must override it before
// either can answer.
const VymIVoxel::type_check_t<VymIVoxel, VymIVoxel::empty_class>& VymIVoxel::get_type_check() const
{
    throw std::runtime_error(kTypeCheckNotImplemented);
}

ON_3dPoint VymIVoxel::GetVoxelCenter(size_t i, size_t j, size_t k) const
{
    const std::array<size_t, 3> counts = VoxelShape();
    // An index below its count also means the count is not 0, which keeps the divisions below
    // valid.
    if (i >= counts[0] || j >= counts[1] || k >= counts[2])
        throw std::out_of_range(kIndexOutOfRange);
    // The half step moves from the voxel's corner to its middle: on an axis of length 10 with 4
    // voxels, index 0 lies at 10 * 0.5 / 4 = 1.25 and index 3 at 8.75.
    const auto along = [](const ON_3dVector& axis, size_t index, size_t count) {
        return axis * ((static_cast<double>(index) + 0.5) / static_cast<double>(count));
    };
    return GetOrigin() + along(GetVectorX(), i, counts[0]) + along(GetVectorY(), j, counts[1]) +
           along(GetVectorZ(), k, counts[2]);
}

size_t VymIVoxel::VoxelCount(const std::array<size_t, 3>& shape)
{
    // An empty axis empties the volume, however large the others are.
    if (shape[0] == 0 || shape[1] == 0 || shape[2] == 0)
        return 0;
    return CheckedProduct(CheckedProduct(shape[0], shape[1], kCountOverflow), shape[2], kCountOverflow);
}

// A shape of 512 x 512 x 512 with 2-byte elements gives 134217728 voxels and 268435456 bytes. The
// count has its own check, so the exception text tells which step overflowed.
size_t VymIVoxel::VoxelByteSize(const std::array<size_t, 3>& shape, size_t elementSize)
{
    return CheckedProduct(VoxelCount(shape), elementSize, kByteSizeOverflow);
}

bool VymIVoxel::CalcBoundingBox(ON_BoundingBox& box) const
{
    const ON_3dPoint& o = GetOrigin();
    const ON_3dVector& x = GetVectorX();
    const ON_3dVector& y = GetVectorY();
    const ON_3dVector& z = GetVectorZ();
    const ON_3dPoint corners[8] = {o, o + x, o + y, o + z, o + x + y, o + y + z, o + z + x, o + x + y + z};
    // Starting from a real corner avoids an artificial start value that could end up in the box.
    ON_BoundingBox result(corners[0], corners[0]);
    for (const ON_3dPoint& corner : corners)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            // All corners are compared because an axis may point in a negative direction: origin 0
            // with X = (-2, 0, 0) gives the x range -2 to 0.
            result.m_min[axis] = std::min(result.m_min[axis], corner[axis]);
            result.m_max[axis] = std::max(result.m_max[axis], corner[axis]);
        }
    }
    box = result;
    return true;
}

std::wstring VymIVoxel::GetShapeName() const
{
    return L"IVoxel";
}

bool VymIVoxel::Transform(const ON_Xform& xform, std::set<void*>& done)
{
    // A shape reached twice in one pass is moved only once; the repeat visit reports success.
    if (!done.insert(this).second)
        return true;
    // This is a copy, not a reference: SetOrigin overwrites the member, and the end points below
    // still need the old origin.
    const ON_3dPoint o = GetOrigin();
    const ON_3dPoint origin = xform * o;
    SetOrigin(origin);
    const auto& m = xform.m_xform;
    if (m[3][0] == 0.0 && m[3][1] == 0.0 && m[3][2] == 0.0 && m[3][3] == 1.0)
    {
        // An affine map carries each axis by its linear part: the same
        // vector as the difference of the moved end points, without losing
        // the axis's digits to a far placement of the volume.
        const ON_3dVector x = xform * GetVectorX();
        const ON_3dVector y = xform * GetVectorY();
        const ON_3dVector z = xform * GetVectorZ();
        SetVectors(x, y, z);
    }
    else
    {
        // With any other last row the divisor can differ from point to point, so an axis cannot be
        // mapped alone. Its end point is mapped and the moved origin subtracted.
        const ON_3dPoint endX = xform * (o + GetVectorX());
        const ON_3dPoint endY = xform * (o + GetVectorY());
        const ON_3dPoint endZ = xform * (o + GetVectorZ());
        SetVectors(endX - origin, endY - origin, endZ - origin);
    }
    // A scale with factor 0 along z turns the axis (0, 0, 1) into the zero vector and gives false
    // here.
    return !(GetVectorX().IsZero() || GetVectorY().IsZero() || GetVectorZ().IsZero());
}

// Origin, axes and offset do not reach the target, and the base result is dropped because the
// answer is false either way.
bool VymIVoxel::DeepCopy(boost::intrusive_ptr<VymIVoxel> target, VyuDuplicateMap& map) const
{
    VymShape::DeepCopy(target, map);
    return false;
}

boost::intrusive_ptr<VymModelObject> VymIVoxel::OnDuplicate(VyuDuplicateMap&, boost::intrusive_ptr<VymModel>) const
{
    // An empty copy would only be created, announced and destroyed again in
    // the target model: a voxel shape is never copied.
    return nullptr;
}

void VymIVoxel::OnTraverseChildren(VyaVisitor&) const
{
}

void VymIVoxel::Serialize(CArchive& ar)
{
    // This runs before the throw, so when storing, the shape record is already in the archive when
    // the exception leaves.
    VymShape::Serialize(ar);
    // The voxel data lives only while the program runs.
    throw std::runtime_error(kSerializeNotImplemented);
}

} // namespace Vy
