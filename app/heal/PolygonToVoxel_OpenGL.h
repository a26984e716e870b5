// PolygonToVoxel_OpenGL: the voxeliser. It cuts the mesh into cross-sections
// through the voxel layers along the volume axes, draws them with OpenGL into
// off-screen pictures whose pixels are the voxels of a layer and stacks the
// pictures into the volume (methods 2 to 5, and the shells of methods 0 and
// 1), or samples the distance to the mesh at every voxel centre on the
// processor (methods 6 and 7, and the second steps of methods 0 and 1).
//
// The image's axis vectors must be mutually orthogonal (axis-aligned boxes).
// Stateless: each call makes and releases its own rendering contexts, pictures
// and threads, and joins every thread before it returns or unwinds. The
// result does not depend on thread timing.
//
// Threads: Voxelize runs on the calling thread, which must be able to make an
// OpenGL context current (headless Mesa works); two voxelisations may run at
// once on different threads.
//
// Errors (all propagate, the volume then partly written):
//  - VyUI::CancelException ("cancel") when the progress record asks to stop while
//    slicing or rendering; the distance samplers instead skip the remaining
//    slices and leave the stop request for the caller to test;
//  - std::runtime_error "cannot draw the voxel slices" when no OpenGL context
//    can draw the cross-sections; "error in tesselator\n..." when the GLU
//    tessellator reports an error; "invalid cross-section point" for a
//    cross-section point that is not finite in picture coordinates;
//  - std::invalid_argument for a null mesh or image (with a method 0..7);
//  - boost::bad_any_cast when the image holds another element type than the
//    method needs;
//  - the distance tree's texts for the distance methods ("ポリゴンが空です";
//    for methods 6 and 7, whose tree is signed, also "縮退三角形が存在します",
//    "フリーエッジが存在します" and "多重エッジが存在します"); "fail to
//    decide sign" for method 0.
#pragma once

#include "app/heal/PolygonToVoxelStrategy.h"

class HealPhaseObserver;

class PolygonToVoxel_OpenGL : public PolygonToVoxelStrategy
{
public:
    // observer (may be null, not owned): told of the slicing passes and the
    // distance sampling of the shell methods.
    explicit PolygonToVoxel_OpenGL(HealPhaseObserver* observer = nullptr)
        : m_pObserver(observer)
    {
    }

    // Width in pixels of the drawn shell: for Distance, Binary and the filled
    // and normal cross-sections, and for DistanceOffset, whose distances fill
    // the wider shell.
    static constexpr float kShellLevel = 1.0f;
    static constexpr float kOffsetShellLevel = 7.0f;

    void Voxelize(boost::intrusive_ptr<const Vy::VyaMeshPrimitive> mesh, boost::intrusive_ptr<Vy::VymRasterImage3D>& image,
                  const VoxelMethod& method, VyUI::ProgressStatusBase* progress) override;

    // The method drivers Voxelize dispatches to; the shell is drawn with lines
    // and points `level` pixels wide.
    static void VoxelizeShell(const boost::intrusive_ptr<const Vy::VyaMeshPrimitive>& mesh, Vy::VymRasterImage3D& image,
                              VyUI::ProgressStatusBase* progress, float level,
                              HealPhaseObserver* observer = nullptr);
    static void VoxelizeFilledZ(const boost::intrusive_ptr<const Vy::VyaMeshPrimitive>& mesh, Vy::VymRasterImage3D& image,
                                VyUI::ProgressStatusBase* progress);
    static void VoxelizeFilledZ16(const boost::intrusive_ptr<const Vy::VyaMeshPrimitive>& mesh, Vy::VymRasterImage3D& image,
                                  VyUI::ProgressStatusBase* progress);
    static void VoxelizeNormals(const boost::intrusive_ptr<const Vy::VyaMeshPrimitive>& mesh, Vy::VymRasterImage3D& image,
                                VyUI::ProgressStatusBase* progress);

private:
    HealPhaseObserver* m_pObserver;
};
