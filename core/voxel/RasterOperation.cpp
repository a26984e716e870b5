/*
 * Builds result rasters and moves placement and arrays between rasters. In-place operations fill a
 * temporary through their new-raster form, then swap its arrays in here, so a failure before the
 * swap leaves the caller's arrays untouched.
 */
#include "core/voxel/RasterOperation.h"

namespace Vy::detail {

boost::intrusive_ptr<VymRasterImage3D> CreateResultRaster(boost::intrusive_ptr<VymModel>& model,
                                                          boost::intrusive_ptr<VymRasterImage3D>& result)
{
    model = VymModel::CreateModel();
    result = model->Create<VymRasterImage3D>();
    return result;
}

void CopyPlacement(const VymIVoxel& from, VymIVoxel& to)
{
    to.SetOrigin(from.GetOrigin());
    to.SetVectors(from.GetVectorX(), from.GetVectorY(), from.GetVectorZ());
    to.SetOffset(from.GetOffset());
}

void ExchangeArrays(VymRasterImage3D& temporary, VymRasterImage3D& raster)
{
    {
        boost::any& mine = temporary.GetModifiableAnyVolumes();
        boost::any& theirs = raster.GetModifiableAnyVolumes();
        // Swapping the holders copies no voxels, and each element type travels with its array.
        mine.swap(theirs);
    }
    boost::any& mine = temporary.GetModifiableAnySegments();
    boost::any& theirs = raster.GetModifiableAnySegments();
    mine.swap(theirs);
}

} // namespace Vy::detail
