/*
 * Assigns a typed array without elements to a raster's volumes or segments; the template bodies
 * stay in this source file, so the header needs only a forward declaration of the raster class.
 */
#include "core/voxel/EmptyVoxelArrays.h"

#include "core/model/VymRasterImage3D.h"

namespace Vy {

template <class T>
void SetEmptyVoxelArray(VymRasterImage3D& raster)
{
    raster.GetModifiableAnyVolumes() = MakeVoxelArray<T>({0, 0, 0});
}

template <class T>
void SetEmptySegmentArray(VymRasterImage3D& raster)
{
    raster.GetModifiableAnySegments() = MakeVoxelArray<T>({0, 0, 0});
}

// Callers see just the declaration, so a T without its own line here compiles but fails to link;
// SetEmptySegmentArray<float> is one such case.
template void SetEmptyVoxelArray<unsigned char>(VymRasterImage3D&);
template void SetEmptyVoxelArray<unsigned short>(VymRasterImage3D&);
template void SetEmptyVoxelArray<float>(VymRasterImage3D&);
template void SetEmptyVoxelArray<double>(VymRasterImage3D&);
template void SetEmptyVoxelArray<ON_3fVector>(VymRasterImage3D&);
template void SetEmptyVoxelArray<ON_3dVector>(VymRasterImage3D&);
template void SetEmptySegmentArray<unsigned char>(VymRasterImage3D&);
template void SetEmptySegmentArray<unsigned short>(VymRasterImage3D&);

} // namespace Vy
