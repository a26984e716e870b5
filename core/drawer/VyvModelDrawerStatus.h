// VyvModelDrawerStatus: the drawing settings of one model drawer.
//
// A plain copyable value with every default the drawer starts with. Three
// fields are change counters (volume colours, segment colours, screening):
// they only grow, and a display cache built from a colour table, the voxel
// quantizer, the segment sampler or the screening operator keeps the counter
// it was built with and is rebuilt when it moved. Drawers never share a
// status: the drawer stores a clone of what it is given and hands out clones.
// Two settings (forced transparency, disabled facet lighting) are stored,
// copied and compared but read by no drawing code.
#pragma once

#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Plane.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace Vy {

// The slice interface of the volume display. Slice type 2 draws volumes as
// voxels by the renderer, other values as slices; the values of both
// enumerations besides these defaults are the volume display's.
namespace Slice {
enum Type : std::int32_t {};
enum Axis : std::int32_t {};
constexpr Type kDrawVolumeAsVoxels = Type(2);
constexpr Axis kDefaultAxis = Axis(2);
} // namespace Slice

class VyvModelDrawerStatus
{
public:
    VyvModelDrawerStatus();
    virtual ~VyvModelDrawerStatus();
    VyvModelDrawerStatus(const VyvModelDrawerStatus&) = default;
    VyvModelDrawerStatus& operator=(const VyvModelDrawerStatus&) = default;

    // A new status assigned from this one (derived statuses override it to
    // copy their own class).
    virtual std::shared_ptr<VyvModelDrawerStatus> Clone() const;
    // Every field equal: doubles by value, the border colour as its packed
    // value, the slice plane by plane equality and equal axis.
    virtual bool IsEqual(std::shared_ptr<const VyvModelDrawerStatus> other) const;

    bool m_bScreening = false;
    bool m_bShowVertex = false;
    bool m_bForceTransparentMode = false;
    bool m_bShowFacetEdges = false;
    bool m_bShowNormalVectors = false;
    double m_dPointSetSize = 1.0;        // pixels
    double m_dPointSetNormalSize = 10.0; // pixels
    bool m_bDisableFacetLighting = false;
    bool m_bAutoLoadTexture = true;
    bool m_bEnabledTexture = true;
    bool m_bEnabledBackfaceCulling = false;
    bool m_bDrawMeshByShapeColor = false;
    bool m_bIgnoreAlphaForSliceVoxel = true;
    bool m_bDrawSelectedSegmentBorderOnly = false;
    double m_dRenderMeshDistTol = 0.05;
    std::uint64_t m_nVolumeColorChangedCount = 1;
    std::uint64_t m_nSegmentColorChangedCount = 1;
    std::uint64_t m_nScreeningChangedCount = 1;
    double m_dVoxelSegmentBorderWidth = 1.0;
    ON_Color m_VoxelSegmentBorderColor{255, 0, 0, 127};
    Slice::Type m_eDrawSliceType = Slice::kDrawVolumeAsVoxels;
    std::pair<ON_Plane, Slice::Axis> m_DrawSliceRasterImage3DPlane;
    bool m_bShowBoundingBox = true;
    bool m_bShowOctreeLines = true;
};

} // namespace Vy
