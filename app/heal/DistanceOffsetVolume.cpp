#include "app/heal/DistanceOffsetVolume.h"

#include "app/heal/VoxelDistanceContext.h"
#include "app/heal/VoxelVolumeUtil.h"
#include "core/model/VymRasterImage3D.h"
#include "mesh/VyaMeshPrimitive.h"

#include <boost/any.hpp>

#include <utility>

boost::intrusive_ptr<Vy::VymRasterImage3D> CreateDistanceOffsetVolume(
    boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh, const boost::intrusive_ptr<Vy::VymRasterImage3D>& shell,
    VyUI::ProgressStatusBase* progress)
{
    const auto& mask = boost::any_cast<const UCharVolume&>(shell->GetAnyVolumes());
    boost::intrusive_ptr<Vy::VymRasterImage3D> out = CreateFloatVoxelLike(*shell, mask);
    auto& values = boost::any_cast<FloatVolume&>(out->GetModifiableAnyVolumes());
    VoxelDistanceContext context(std::move(mesh), out, progress, DistanceMode::Unsigned);
    VoxelDistanceContext::OffsetJob job;
    job.mask = &mask;
    job.output = &values;
    job.farValue = CalcVolumeDiagonalLength(*shell);
    context.SampleDistanceOffset(job);
    return out;
}
