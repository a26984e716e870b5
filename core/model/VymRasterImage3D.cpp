/*
 * Answers type and size questions about two arrays whose element types are known only at run time.
 * A query goes through the table from get_type_check, whose overloads compare the type held in the
 * boost::any with the type of the tag argument. VoxelShape uses the same table to find the one
 * matching type before it casts and reads the extents. The table has no state of its own, so the
 * voxel shape to examine is passed with every call.
 */
#include "core/model/VymRasterImage3D.h"

#include <stdexcept>
#include <typeinfo>

#include "core/model/ModelErrors.h"
#include "core/model/VymModel.h"

namespace Vy {

IMPLEMENT_SERIAL(VymRasterImage3D, VymIVoxel, VERSIONABLE_SCHEMA | 16)

VY_IMPLEMENT_MODEL_REFCOUNT(VymRasterImage3D)

namespace {

using ModelErrors::kUnsupportedVoxelType;

using RasterTable = VymIVoxel::type_check_t<VymRasterImage3D, VymIVoxel>;

// Whether `holder` holds a boost::multi_array<T, 3> (type identity; an empty
// holder holds nothing).
template <class T>
bool Holds(const boost::any& holder)
{
    // The match is exact, with no conversion: an array of char is not one of unsigned char, and
    // float is not double. An empty boost::any reports the type void, which equals none of these.
    // Storage order is not part of the type and so is not checked.
    return holder.type() == typeid(boost::multi_array<T, 3>);
}

// The raster behind `voxel`; null for another kind of voxel shape, which the
// raster table answers with false.
const VymRasterImage3D* AsRaster(const VymIVoxel& voxel)
{
    return dynamic_cast<const VymRasterImage3D*>(&voxel);
}

template <class T>
bool HoldsVolume(const VymIVoxel& voxel)
{
    const VymRasterImage3D* raster = AsRaster(voxel);
    // The null test comes first, so a voxel shape of another kind gives false before its holder
    // would be read.
    return raster && Holds<T>(raster->GetAnyVolumes());
}

template <class T>
bool HoldsSegments(const VymIVoxel& voxel)
{
    const VymRasterImage3D* raster = AsRaster(voxel);
    return raster && Holds<T>(raster->GetAnySegments());
}

// The extents of the volume when it holds a T array; false otherwise.
template <class T>
bool ExtentsIf(const VymRasterImage3D& raster, std::array<size_t, 3>& shape)
{
    // T() serves only to pick the overload; its value is ignored. The check has to precede the
    // cast, because any_cast to a reference throws boost::bad_any_cast on another type.
    if (!raster.get_type_check().is_volume(raster, T()))
        return false;
    // Binding to a const reference avoids copying the whole volume just to read three numbers.
    const auto& volume = boost::any_cast<const boost::multi_array<T, 3>&>(raster.GetAnyVolumes());
    // The extents are written before the size check, so they are already set when that check
    // throws. With a 64-bit size_t, 4294967296 x 4294967296 x 1 would wrap to 0 elements.
    shape = {volume.shape()[0], volume.shape()[1], volume.shape()[2]};
    // boost::multi_array sizes its storage with an unchecked product, so an
    // array whose extents overflow holds fewer elements than they claim.
    VymIVoxel::VoxelByteSize(shape, sizeof(T));
    return true;
}

} // namespace

// The nine volume answers differ only in the tag type. For a given raster at most one is true,
// since its holder has a single type.
bool RasterTable::is_volume(const VymIVoxel& voxel, const ON_3dVector&) const { return HoldsVolume<ON_3dVector>(voxel); }
bool RasterTable::is_volume(const VymIVoxel& voxel, const ON_3fVector&) const { return HoldsVolume<ON_3fVector>(voxel); }
bool RasterTable::is_volume(const VymIVoxel& voxel, const double&) const { return HoldsVolume<double>(voxel); }
bool RasterTable::is_volume(const VymIVoxel& voxel, const float&) const { return HoldsVolume<float>(voxel); }
bool RasterTable::is_volume(const VymIVoxel& voxel, const unsigned int&) const { return HoldsVolume<unsigned int>(voxel); }
bool RasterTable::is_volume(const VymIVoxel& voxel, const unsigned short&) const { return HoldsVolume<unsigned short>(voxel); }
bool RasterTable::is_volume(const VymIVoxel& voxel, const short&) const { return HoldsVolume<short>(voxel); }
bool RasterTable::is_volume(const VymIVoxel& voxel, const unsigned char&) const { return HoldsVolume<unsigned char>(voxel); }
bool RasterTable::is_volume(const VymIVoxel& voxel, const char&) const { return HoldsVolume<char>(voxel); }

// The same tests against the segment holder. A raster with float volumes and unsigned char labels
// answers true to the float volume and the unsigned char segment questions.
bool RasterTable::is_segment(const VymIVoxel& voxel, const ON_3dVector&) const { return HoldsSegments<ON_3dVector>(voxel); }
bool RasterTable::is_segment(const VymIVoxel& voxel, const ON_3fVector&) const { return HoldsSegments<ON_3fVector>(voxel); }
bool RasterTable::is_segment(const VymIVoxel& voxel, const double&) const { return HoldsSegments<double>(voxel); }
bool RasterTable::is_segment(const VymIVoxel& voxel, const float&) const { return HoldsSegments<float>(voxel); }
bool RasterTable::is_segment(const VymIVoxel& voxel, const unsigned int&) const { return HoldsSegments<unsigned int>(voxel); }
bool RasterTable::is_segment(const VymIVoxel& voxel, const unsigned short&) const { return HoldsSegments<unsigned short>(voxel); }
bool RasterTable::is_segment(const VymIVoxel& voxel, const short&) const { return HoldsSegments<short>(voxel); }
bool RasterTable::is_segment(const VymIVoxel& voxel, const unsigned char&) const { return HoldsSegments<unsigned char>(voxel); }
bool RasterTable::is_segment(const VymIVoxel& voxel, const char&) const { return HoldsSegments<char>(voxel); }

// Both holders start with a typed array of no elements rather than empty, so a new raster already
// matches unsigned short volumes and VoxelShape gives 0, 0, 0 instead of throwing.
VymRasterImage3D::VymRasterImage3D()
    : m_volumes(this, boost::any(MakeVoxelArray<unsigned short>({0, 0, 0}))),
      m_segments(this, boost::any(MakeVoxelArray<unsigned char>({0, 0, 0})))
{
}

VymRasterImage3D::~VymRasterImage3D() = default;

// The count rises when the reference is taken, not when it is written through. Fetch it anew for
// each change; writes through a kept reference go uncounted.
boost::any& VymRasterImage3D::GetModifiableAnyVolumes()
{
    return m_volumes.GetModifiable();
}

boost::any& VymRasterImage3D::GetModifiableAnySegments()
{
    return m_segments.GetModifiable();
}

std::array<size_t, 3> VymRasterImage3D::VoxelShape() const
{
    std::array<size_t, 3> shape{};
    // The chain stops at the first match and a failed test leaves the extents alone, so the order
    // does not affect the result. A 4 x 5 x 6 unsigned short volume fails the first test, and the
    // second fills in 4, 5, 6.
    const bool found = ExtentsIf<unsigned char>(*this, shape) || ExtentsIf<unsigned short>(*this, shape) ||
                       ExtentsIf<float>(*this, shape) || ExtentsIf<double>(*this, shape) ||
                       ExtentsIf<ON_3fVector>(*this, shape) || ExtentsIf<ON_3dVector>(*this, shape);
    if (!found)
        throw std::runtime_error(kUnsupportedVoxelType);
    return shape;
}

const VymIVoxel::type_check_t<VymIVoxel, VymIVoxel::empty_class>& VymRasterImage3D::get_type_check() const
{
    // One table serves all rasters; it is built on the first call and lives until the program
    // ends, so the returned reference stays valid.
    static const RasterTable table;
    return table;
}

std::wstring VymRasterImage3D::GetShapeName() const
{
    return L"Voxel";
}

bool VymRasterImage3D::DeepCopy(boost::intrusive_ptr<VymRasterImage3D> target, VyuDuplicateMap& map) const
{
    // The result of the base part is dropped on purpose of the fixed answer below, and the arrays
    // of the target are left as they are.
    VymIVoxel::DeepCopy(target, map);
    return false;
}

} // namespace Vy
