/*
 * Fills a raster image from a mesh by the method the caller names. Voxelize checks its arguments
 * and dispatches; the slicing drivers cast the image's volume to the element type they need, set
 * the progress total and run SliceAndStack once per axis. Where several axes are drawn, the x pass
 * must come first, because it overwrites while the later ones merge into its result. The two
 * shell-based distance methods run a second step on the drawn shell, and the signed ones sample
 * through a VoxelDistanceContext without drawing.
 */
#include "app/heal/PolygonToVoxel_OpenGL.h"

#include "app/heal/DistanceOffsetVolume.h"
#include "app/heal/DistanceVoxel.h"
#include "app/heal/HealPhaseObserver.h"
#include "app/heal/SliceAndStack.h"
#include "app/heal/SliceStacking.h"
#include "app/heal/VoxelDistanceContext.h"
#include "core/voxel/VoxelVolumeAccess.h"
#include "core/model/VymRasterImage3D.h"
#include "mesh/VyaMeshPrimitive.h"
#include "ui/CancelException.h"

#include <boost/any.hpp>

#include <stdexcept>
#include <utility>

using Vy::VyaMeshPrimitive;
using Vy::VymRasterImage3D;

namespace {

// Each layer counts twice because SliceAndStack steps once after cutting it and once after drawing
// it. A volume of 100 x 100 x 50 gives 500 steps over all axes and 100 for z alone.
template <class Array>
void SetTotalSteps(VyUI::ProgressStatusBase* progress, const Array& volume, bool allAxes)
{
    if (!progress)
        return;
    const std::size_t layers = allAxes ? volume.shape()[0] + volume.shape()[1] + volume.shape()[2] : volume.shape()[2];
    progress->SetTotalSteps(2 * layers);
}

// Filled z cross-sections into a volume of element type T.
template <class T>
void FillZ(const boost::intrusive_ptr<const VyaMeshPrimitive>& mesh, VymRasterImage3D& image,
           VyUI::ProgressStatusBase* progress)
{
    auto& volume = boost::any_cast<boost::multi_array<T, 3>&>(image.GetModifiableAnyVolumes());
    SetTotalSteps(progress, volume, false);
    // The two false arguments ask for filled contours and for overwriting. One pass has no later
    // axis to reuse its pictures, so no SlicePictures is passed.
    SliceAndStack<T>(mesh, image, volume, SliceAxis::Z, false, false, progress, PolygonToVoxel_OpenGL::kShellLevel);
}

} // namespace

void PolygonToVoxel_OpenGL::Voxelize(boost::intrusive_ptr<const VyaMeshPrimitive> mesh,
                                     boost::intrusive_ptr<VymRasterImage3D>& image, const VoxelMethod& method,
                                     VyUI::ProgressStatusBase* progress)
{
    // Tested before the pointers, so an unknown method returns quietly even with a null mesh or
    // image.
    if (method < Distance || method > SignedDistanceDouble)
        return; // not a method: the image stays as it is
    if (!mesh)
        throw std::invalid_argument("no mesh to voxelize");
    if (!image)
        throw std::invalid_argument("no raster image to voxelize into");
    switch (method) {
    case Distance: {
        VoxelizeShell(mesh, *image, progress, kShellLevel, m_pObserver);
        // Opened after the shell is finished, because VoxelizeShell reports its own three phases
        // to the same observer. It closes at the end of the case, also when the conversion throws.
        const HealPhaseScope phase(m_pObserver, HealPhase::Distance);
        ConvertToDistanceVoxel(mesh, image, progress);
        break;
    }
    case DistanceOffset: {
        // The distance volume's memory is touched while the shell is drawn.
        OffsetVolumeInAdvance distances(*image);
        // Seven pixels reach about 3.5 voxels to each side of the contour, against half a voxel
        // for kShellLevel.
        VoxelizeShell(mesh, *image, progress, kOffsetShellLevel, m_pObserver);
        const HealPhaseScope phase(m_pObserver, HealPhase::Distance);
        // Replaces the caller's pointer with the returned volume, so a reference to the old image
        // taken before the call does not see the distances.
        image = CreateDistanceOffsetVolume(mesh, image, progress, &distances);
        break;
    }
    case Binary:
        VoxelizeShell(mesh, *image, progress, kShellLevel, m_pObserver);
        break;
    case FilledZ:
        VoxelizeFilledZ(mesh, *image, progress);
        break;
    case FilledZ16:
        VoxelizeFilledZ16(mesh, *image, progress);
        break;
    case Normal:
        VoxelizeNormals(mesh, *image, progress);
        break;
    case SignedDistance: {
        // The observer is not told of the signed methods; they differ from each other just in the
        // sampling call.
        VoxelDistanceContext context(mesh, image, progress, DistanceMode::Signed);
        context.SampleSignedDistance();
        break;
    }
    case SignedDistanceDouble: {
        VoxelDistanceContext context(mesh, image, progress, DistanceMode::Signed);
        context.SampleSignedDistanceDouble();
        break;
    }
    }
}

void PolygonToVoxel_OpenGL::VoxelizeShell(const boost::intrusive_ptr<const VyaMeshPrimitive>& mesh, VymRasterImage3D& image,
                                          VyUI::ProgressStatusBase* progress, float level,
                                          HealPhaseObserver* observer)
{
    auto& volume = boost::any_cast<UCharVolume&>(image.GetModifiableAnyVolumes());
    SetTotalSteps(progress, volume, true);
    // The x pass overwrites every slice it draws; y and z add to it.
    constexpr std::pair<SliceAxis, HealPhase> kPasses[] = {
        {SliceAxis::X, HealPhase::SliceX}, {SliceAxis::Y, HealPhase::SliceY}, {SliceAxis::Z, HealPhase::SliceZ}};
    // Lives across the three passes so that workers of the next axis can take over the rendering
    // contexts already made. A picture whose size differs gets a new bitmap but keeps its context.
    SlicePictures pictures;
    for (const auto& [axis, phase] : kPasses) {
        const HealPhaseScope scope(observer, phase);
        // Merging is off for x alone, which ties the order of kPasses to this argument. The 0
        // leaves the number of workers to SliceAndStack: at most four, and one per 32 layers, so
        // 100 layers start up to three.
        SliceAndStack<unsigned char>(mesh, image, volume, axis, true, axis != SliceAxis::X, progress, level, 0,
                                     &pictures);
    }
}

void PolygonToVoxel_OpenGL::VoxelizeFilledZ(const boost::intrusive_ptr<const VyaMeshPrimitive>& mesh,
                                            VymRasterImage3D& image, VyUI::ProgressStatusBase* progress)
{
    FillZ<unsigned char>(mesh, image, progress);
}

void PolygonToVoxel_OpenGL::VoxelizeFilledZ16(const boost::intrusive_ptr<const VyaMeshPrimitive>& mesh,
                                              VymRasterImage3D& image, VyUI::ProgressStatusBase* progress)
{
    FillZ<unsigned short>(mesh, image, progress);
}

void PolygonToVoxel_OpenGL::VoxelizeNormals(const boost::intrusive_ptr<const VyaMeshPrimitive>& mesh,
                                            VymRasterImage3D& image, VyUI::ProgressStatusBase* progress)
{
    auto& volume = boost::any_cast<NormalVolume&>(image.GetModifiableAnyVolumes());
    SetTotalSteps(progress, volume, true);
    SlicePictures pictures;
    // Overwrites what the volume held, so the sums of the y and z passes start from this pass
    // alone.
    SliceAndStack<ON_3fVector>(mesh, image, volume, SliceAxis::X, false, false, progress, kShellLevel, 0, &pictures);
    SliceAndStack<ON_3fVector>(mesh, image, volume, SliceAxis::Y, false, true, progress, kShellLevel, 0, &pictures);
    SliceAndStack<ON_3fVector>(mesh, image, volume, SliceAxis::Z, false, true, progress, kShellLevel, 0, &pictures);
    if (progress) {
        // A stop seen here leaves by exception with the merged values not yet normalised.
        VyUI::ThrowIfStopRequested(progress);
        progress->SetStatusText(L"法線を正規化中...");
    }
    // Must follow all three passes, since normalising earlier would change the weight of what
    // later axes add. The elements of a multi_array lie contiguously, so one flat range covers
    // them in any storage order.
    NormalizeVoxelNormals(volume.data(), volume.data() + volume.num_elements());
}
