#include "app/heal/DistanceVoxel.h"

#include "app/heal/BandClassifier.h"
#include "app/heal/DecideSignNearBoundary.h"
#include "app/heal/VoxelDistanceContext.h"
#include "app/heal/VoxelVolumeUtil.h"
#include "core/model/VymRasterImage3D.h"
#include "mesh/VyaMeshPrimitive.h"
#include "ui/ProgressStatusBase.h"

#include <boost/any.hpp>

#include <stdexcept>

namespace {

void ThrowIfStopped(const VyUI::ProgressStatusBase* progress)
{
    if (progress && progress->IsRequestStop())
        throw std::runtime_error("cancel");
}

} // namespace

void ConvertToDistanceVoxel(boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh,
                            boost::intrusive_ptr<Vy::VymRasterImage3D>& image, VyUI::ProgressStatusBase* progress)
{
    ThrowIfStopped(progress);
    auto& markers = boost::any_cast<UCharVolume&>(image->GetModifiableAnyVolumes());
    boost::intrusive_ptr<Vy::VymRasterImage3D> result = CreateFloatVoxelLike(*image, markers);
    auto& values = boost::any_cast<FloatVolume&>(result->GetModifiableAnyVolumes());
    ThrowIfStopped(progress);

    const float diagonal = CalcVolumeDiagonalLength(*image);
    BandClassifier(markers, values, diagonal, progress).Classify();
    ThrowIfStopped(progress);

    VoxelDistanceContext context(mesh, result, progress, 1);
    context.StackBandDistances(markers);
    ThrowIfStopped(progress);

    DecideSignNearBoundary(mesh, *image, markers, values, context, progress);
    ThrowIfStopped(progress);

    image = result;
}
