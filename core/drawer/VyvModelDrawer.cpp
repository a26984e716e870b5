// The model drawer's settings, colour tables, segment colour encoding and
// life cycle. The pass is in VyvModelDrawerPass.cpp, the caches in
// VyvModelDrawerCaches.cpp, the shape hooks in VyvModelDrawer<Kind>.cpp.
#include "core/drawer/VyvModelDrawer.h"
#include "core/model/VymModel.h"

#include "core/model/VymAnnotation.h"
#include "core/model/VymEdge.h"
#include "core/model/VymFace.h"
#include "core/model/VymIVoxel.h"
#include "core/model/VymLineSet.h"
#include "core/model/VymMesh.h"
#include "core/model/VymPointSet.h"
#include "core/model/VymPolyline.h"
#include "core/model/VymSurface.h"
#include "core/model/VymVertex.h"
#include "core/drawer/VyvModelDrawerCaches.h"
#include "core/render/VyvRenderingContext.h"
#include "core/render/VyvTextureManager.h"
#include "platform/opennurbs/ON_Line.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Vy {

// ---- Status -------------------------------------------------------------------

VyvModelDrawerStatus::VyvModelDrawerStatus()
    : m_DrawSliceRasterImage3DPlane(ON_Plane(ON_3dPoint(0.0, 0.0, 0.0), ON_3dVector(0.0, 0.0, 0.0)),
                                    Slice::kDefaultAxis)
{
}

VyvModelDrawerStatus::~VyvModelDrawerStatus() = default;

// The copy shares no state object with the original, so a caller can edit it and hand it back
// through SetStatus.
std::shared_ptr<VyvModelDrawerStatus> VyvModelDrawerStatus::Clone() const
{
    auto copy = std::make_shared<VyvModelDrawerStatus>();
    *copy = *this;
    return copy;
}

// Compares the change counters along with the settings, so two states with the same settings
// differ once a colour table, the quantizer, the sampler or the screening operator has been
// replaced between them. Floating-point settings are compared exactly. The argument must not be
// null.
bool VyvModelDrawerStatus::IsEqual(std::shared_ptr<const VyvModelDrawerStatus> other) const
{
    const VyvModelDrawerStatus& o = *other;
    return m_bScreening == o.m_bScreening && m_bShowVertex == o.m_bShowVertex &&
           m_bForceTransparentMode == o.m_bForceTransparentMode && m_bShowFacetEdges == o.m_bShowFacetEdges &&
           m_bShowNormalVectors == o.m_bShowNormalVectors && m_dPointSetSize == o.m_dPointSetSize &&
           m_dPointSetNormalSize == o.m_dPointSetNormalSize && m_bDisableFacetLighting == o.m_bDisableFacetLighting &&
           m_bAutoLoadTexture == o.m_bAutoLoadTexture && m_bEnabledTexture == o.m_bEnabledTexture &&
           m_bEnabledBackfaceCulling == o.m_bEnabledBackfaceCulling &&
           m_bDrawMeshByShapeColor == o.m_bDrawMeshByShapeColor &&
           m_bIgnoreAlphaForSliceVoxel == o.m_bIgnoreAlphaForSliceVoxel &&
           m_bDrawSelectedSegmentBorderOnly == o.m_bDrawSelectedSegmentBorderOnly &&
           m_dRenderMeshDistTol == o.m_dRenderMeshDistTol &&
           m_nVolumeColorChangedCount == o.m_nVolumeColorChangedCount &&
           m_nSegmentColorChangedCount == o.m_nSegmentColorChangedCount &&
           m_nScreeningChangedCount == o.m_nScreeningChangedCount &&
           m_dVoxelSegmentBorderWidth == o.m_dVoxelSegmentBorderWidth &&
           static_cast<unsigned>(m_VoxelSegmentBorderColor) == static_cast<unsigned>(o.m_VoxelSegmentBorderColor) &&
           m_eDrawSliceType == o.m_eDrawSliceType &&
           m_DrawSliceRasterImage3DPlane.first == o.m_DrawSliceRasterImage3DPlane.first &&
           m_DrawSliceRasterImage3DPlane.second == o.m_DrawSliceRasterImage3DPlane.second &&
           m_bShowBoundingBox == o.m_bShowBoundingBox && m_bShowOctreeLines == o.m_bShowOctreeLines;
}

// ---- Life cycle -----------------------------------------------------------------

VyvModelDrawer::VyvModelDrawer()
    : m_Xform(ON_Xform::IdentityTransformation),
      m_VolumeColorTable(std::make_unique<ColorTable>()),
      m_SegmentColorTable(std::make_unique<ColorTable>()),
      m_pVoxelQuantizer(std::make_shared<VoxelQuantizer>())
{
}

// The caches go without OnDestory (no context is current here); their
// holders release their buffer names.
VyvModelDrawer::~VyvModelDrawer() = default;

// Needed before the setters below that count changes. The status has to exist before the default
// tables are filled, because filling each one advances a counter in it.
void VyvModelDrawer::Initialize()
{
    m_pTextureManager.reset(OnCreateTextureManager());
    m_pStatus = OnCreateStatus();
    SetDefaultVolumeColorTable();
    SetDefaultSegmentColorTable();
}

void VyvModelDrawer::Terminate(VyvRenderingContext* context)
{
    // The context is held only for the clean-up below. The guard refers to the member itself and
    // sets it back to null on every way out, an exception included, so no pointer to the caller's
    // context stays behind.
    m_pRC = context;
    struct ClearContext {
        VyvRenderingContext*& rc;
        ~ClearContext() { rc = nullptr; }
    } clear{m_pRC};
    DestroyAllDisplayCaches();
    DestroyAllTextures();
    // Each model lets the drawer go at the start of its next notice; until
    // then it stays in the set.
    for (VymModel* model : std::vector<VymModel*>(m_ListenedModels.begin(), m_ListenedModels.end()))
        model->RemoveEventListener(this);
}

std::shared_ptr<VyvModelDrawerStatus> VyvModelDrawer::OnCreateStatus() const
{
    return std::make_shared<VyvModelDrawerStatus>();
}

// Initialize hands the returned object to the member that owns it, so it must be newly allocated
// on each call.
VyvTextureManager* VyvModelDrawer::OnCreateTextureManager()
{
    return new VyvTextureManager();
}

// ---- Status and settings -----------------------------------------------------

std::shared_ptr<const VyvModelDrawerStatus> VyvModelDrawer::GetStatus() const
{
    return m_pStatus;
}

std::shared_ptr<VyvModelDrawerStatus> VyvModelDrawer::CloneStatus() const
{
    return m_pStatus->Clone();
}

bool VyvModelDrawer::SetStatus(std::shared_ptr<const VyvModelDrawerStatus> status)
{
    // Works on a private copy, so later changes to the caller's object do not reach the drawer,
    // and the counters can be adjusted without touching the caller's.
    std::shared_ptr<VyvModelDrawerStatus> copy = status->Clone();
    // The counters stamp what the drawer's tables, quantizer, sampler and
    // operator were when caches were built from them, and those stay as they
    // are here: settings saved earlier and given back must not take a counter
    // back to a stamp that caches already carry, or the next change would
    // leave those caches counting as current.
    if (m_pStatus) {
        // With the drawer at 7 and a saved status at 4, the result is 7, and the next table change
        // makes it 8, a stamp no earlier cache carries. A status that is ahead keeps its own
        // higher value.
        copy->m_nVolumeColorChangedCount =
            std::max(copy->m_nVolumeColorChangedCount, m_pStatus->m_nVolumeColorChangedCount);
        copy->m_nSegmentColorChangedCount =
            std::max(copy->m_nSegmentColorChangedCount, m_pStatus->m_nSegmentColorChangedCount);
        copy->m_nScreeningChangedCount = std::max(copy->m_nScreeningChangedCount, m_pStatus->m_nScreeningChangedCount);
    }
    m_pStatus = std::move(copy);
    return true;
}

void VyvModelDrawer::SetVolumeColorTable(const ColorTable& table)
{
    *m_VolumeColorTable = table;
    // The counter lives in the status, so a status must have been set by now. Advancing it is what
    // makes caches stamped with the old value count as outdated; changing the table without it
    // would leave them in use.
    ++m_pStatus->m_nVolumeColorChangedCount;
}

void VyvModelDrawer::SetSegmentColorTable(const ColorTable& table)
{
    *m_SegmentColorTable = table;
    ++m_pStatus->m_nSegmentColorChangedCount;
}

void VyvModelDrawer::SetVoxelQuantizer(std::shared_ptr<const VoxelQuantizer> quantizer)
{
    m_pVoxelQuantizer = std::move(quantizer);
    // The quantizer shares the counter of the volume colour table, since volume caches depend on
    // both.
    ++m_pStatus->m_nVolumeColorChangedCount;
}

void VyvModelDrawer::SetSegmentSamplerForSlice(std::shared_ptr<const VoxelSamplerBase> sampler)
{
    m_pSegmentSamplerForSlice = std::move(sampler);
    // Shares the counter of the segment colour table in the same way.
    ++m_pStatus->m_nSegmentColorChangedCount;
}

void VyvModelDrawer::SetScreeningOperator(std::shared_ptr<const ScreeningOperator> screening)
{
    m_pScreeningOperator = std::move(screening);
    ++m_pStatus->m_nScreeningChangedCount;
}

void VyvModelDrawer::SetDefaultVolumeColorTable()
{
    ColorTable& table = *m_VolumeColorTable;
#pragma omp parallel for schedule(static)
    for (int i = 0; i < 65536; ++i)
    {
        // A grey ramp in steps of 256 entries, with alpha following the grey: entries 0 to 255
        // give level 0, entry 300 gives level 1 and entry 65535 gives 255.
        const int level = i / 256;
        table[i] = ON_Color(level, level, level, level);
    }
    ++m_pStatus->m_nVolumeColorChangedCount;
}

void VyvModelDrawer::SetDefaultSegmentColorTable()
{
    ColorTable& table = *m_SegmentColorTable;
    const double pi = std::acos(-1.0);
#pragma omp parallel for schedule(static)
    for (int i = 0; i < 65536; ++i)
    {
        // The colours repeat every 256 entries.
        const int a = i % 256;
        ON_Color color;
        // 7 and 16 have no common factor, so 16 consecutive entries get 16 different hues.
        // Saturation falls by a quarter every 16 entries and brightness every 64, which makes all
        // 256 combinations distinct. Entry 17 gets hue 7 * pi / 8, saturation 0.75 and brightness
        // 1.
        color.SetHSV(((7 * a) % 16) * pi / 8.0, (4 - ((a / 16) % 4)) * 0.25, (4 - a / 64) * 0.25);
        // In the segment encoding, 250 means the entry's own colour at a fraction of 1.0; see
        // DecodeSegmentColor.
        color.SetAlpha(250);
        table[i] = color;
    }
    ++m_pStatus->m_nSegmentColorChangedCount;
}

void VyvModelDrawer::LimitCreateTextureTime(unsigned long milliseconds)
{
    m_pTextureManager->LimitCreateTextureTime(static_cast<DWORD>(milliseconds));
}

// Converts a length on the screen to world units for a parallel view. Without a context or view,
// or in perspective, where the scale changes with depth, the size comes back unchanged.
double VyvModelDrawer::ScreenSizeToWorld(double size) const
{
    if (!m_pRC || !m_pRC->HasView() || m_pRC->IsViewPerspective())
        return size;
    // Two screen points `size` apart become two sight lines. In a parallel view these run
    // parallel, so the distance from the start of one to the other line is the world length at any
    // depth.
    std::vector<ON_2dPoint> window{ON_2dPoint(0.0, 0.0), ON_2dPoint(size, 0.0)};
    std::vector<ON_Line> sight;
    m_pRC->CalcScreenToWorld(window, sight);
    return sight[0].DistanceTo(sight[1].from);
}

// Depends on the current context, so the result can differ between a call during a pass and one
// outside it.
double VyvModelDrawer::GetPointSetWorldSize() const
{
    return ScreenSizeToWorld(m_pStatus->m_dPointSetSize);
}

double VyvModelDrawer::GetPointSetNormalWorldSize() const
{
    return ScreenSizeToWorld(m_pStatus->m_dPointSetNormalSize);
}

// ---- Segment colours ----------------------------------------------------------

ON_Color VyvModelDrawer::EncodeSegmentColor(DWORD rgb, BYTE displayType, BYTE opacityType, BYTE opacity)
{
    // The alpha byte carries the display rule instead of an opacity. Display type 0 takes the
    // volume's colour and type 1 the segment's own; opacity type 0 keeps the volume's alpha (141
    // or 251), and type 1 adds a percentage to 40 or 150. Type 1 with opacity 60 gives 210, which
    // decodes to the segment's colour at 0.6. The ranges stay apart for opacities from 0 to 100.
    int code = 0;
    switch (displayType)
    {
    case 0:
    case 1:
        if (opacityType == 0)
            code = displayType == 0 ? 141 : 251;
        else if (opacityType == 1)
            code = (displayType == 0 ? 40 : 150) + opacity;
        else
            throw std::runtime_error("invalid segment opacity type");
        break;
    case 2:
        // The same code as type 0 at opacity 0, so a segment of this type decodes to the zero
        // colour; its opacity arguments are not looked at.
        code = 40;
        break;
    default:
        throw std::runtime_error("invalid segment display type");
    }
    // Opacities above 100 are not refused: they land in the next code range.
    return ON_Color(static_cast<int>(rgb & 0xFFu), static_cast<int>((rgb >> 8) & 0xFFu),
                    static_cast<int>((rgb >> 16) & 0xFFu), code & 0xFF);
}

// The inverse of EncodeSegmentColor for one voxel: the code in the entry's alpha decides whether
// colour and alpha come from the volume or from the entry.
ON_Color VyvModelDrawer::DecodeSegmentColor(const ON_Color& volumeColor, const ON_Color& segmentEntry)
{
    const int code = segmentEntry.Alpha();
    // Opacity 0 in either range. Tested first, so the ranges below start at 1 percent.
    if (code == 40 || code == 150)
        return ON_Color(0u);
    if (code >= 41 && code <= 140)
    {
        ON_Color color = volumeColor;
        // Code 100 gives 0.6 and code 140 gives 1.0. The volume's own alpha is replaced, not
        // scaled.
        color.SetFractionalAlpha((code - 40) * 0.01);
        return color;
    }
    if (code == 141)
        return volumeColor;
    if (code >= 151 && code <= 250)
    {
        // The copy still carries the code as its alpha, so the next step must overwrite it.
        ON_Color color = segmentEntry;
        color.SetFractionalAlpha((code - 150) * 0.01);
        return color;
    }
    if (code == 251)
    {
        ON_Color color = segmentEntry;
        // Colour from the segment, alpha from the volume, so the volume's alpha table still shapes
        // what is seen.
        color.SetAlpha(volumeColor.Alpha());
        return color;
    }
    // Reached by codes below 40 and above 251. A custom segment table therefore needs encoded
    // alphas; an ordinary alpha of 255 ends here.
    throw std::runtime_error("invalid segment color encoding");
}

// ---- Parts built by other layers ------------------------------------------------

void VyvModelDrawer::DrawBackGroundColor(VyvRenderingContext* context, const std::array<vector4, 4>& colors)
{
    context->DrawBackGroundColor(colors);
}

} // namespace Vy
