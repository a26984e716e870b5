/*
 * Turns the image's 8-bit surface volume into signed distances by passing two volumes through
 * three steps. The classifier works on the markers and the float values, the context then stacks
 * distances for the band, and the sign decision comes last because it takes the markers, the
 * values and that context.
 */
#include "app/heal/DistanceVoxel.h"

#include "app/heal/BandClassifier.h"
#include "app/heal/DecideSignNearBoundary.h"
#include "app/heal/MeshSideProbe.h"
#include "app/heal/VoxelGrid.h"
#include "app/heal/VoxelDistanceContext.h"
#include "core/voxel/VoxelVolumeUtil.h"
#include "core/model/VymRasterImage3D.h"
#include "mesh/VyaMeshPrimitive.h"
#include "ui/CancelException.h"

#include <boost/any.hpp>

#include <stdexcept>

void ConvertToDistanceVoxel(boost::intrusive_ptr<const Vy::VyaMeshPrimitive> mesh,
                            boost::intrusive_ptr<Vy::VymRasterImage3D>& image, VyUI::ProgressStatusBase* progress)
{
    VyUI::ThrowIfStopRequested(progress);
    if (!mesh)
        throw std::invalid_argument("distance voxel without a mesh");
    // The casts to references give the stored volumes themselves, not copies, so marker changes
    // show in the caller's image even when a later step throws.
    auto& markers = boost::any_cast<UCharVolume&>(image->GetModifiableAnyVolumes());
    boost::intrusive_ptr<Vy::VymRasterImage3D> result = CreateFloatVoxelLike(*image, markers);
    auto& values = boost::any_cast<FloatVolume&>(result->GetModifiableAnyVolumes());
    VyUI::ThrowIfStopRequested(progress);

    const float diagonal = CalcVolumeDiagonalLength(*image);
    BandClassifier classifier(markers, values, diagonal, progress);
    const MeshSideProbe probe(*mesh);
    const VoxelGrid grid = VoxelGrid::Of(*image, VolumeExtents(markers));
    // Set before Classify; the lambda holds probe and grid by reference.
    classifier.SetRegionSide([&](std::size_t i, std::size_t j, std::size_t k) { return probe.IsOutside(grid.Center(i, j, k)); });
    classifier.Classify();
    VyUI::ThrowIfStopRequested(progress);

    VoxelDistanceContext context(mesh, result, progress, DistanceMode::Unsigned);
    context.StackBandDistances(markers);
    VyUI::ThrowIfStopRequested(progress);

    DecideSignNearBoundary(mesh, *image, markers, values, context, progress);
    VyUI::ThrowIfStopRequested(progress);

    // Assigned last, so an exception leaves the caller's pointer unchanged.
    image = result;
}
