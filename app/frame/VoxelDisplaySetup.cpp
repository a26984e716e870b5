/*
 * Fits the drawer and the main voxel palette to the first volume of a view. UpdateVoxelDisplay
 * finds the image and takes one of two paths, for converted polygons or for imports; each picks a
 * quantizer by element type and, on request, fills a fresh palette preset. The helpers below the
 * anonymous namespace supply the value range, the label list and the direction labels those paths
 * need. The state changed lives in the view's drawer, the palette and, for converted vector
 * volumes, the image's segment array.
 */
#include "app/frame/VoxelDisplaySetup.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <stdexcept>

#include "core/voxel/VoxelVolumeAccess.h"
#include "app/frame/CMainFrame.h"
#include "app/frame/VoxelCommandUtil.h"
#include "core/volumedisplay/VoxelQuantizers.h"
#include "core/model/ModelErrors.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/view/VyvView.h"
#include "platform/opennurbs/ON_Defines.h"

using Vy::VymRasterImage3D;
using PresetData = VyUI::VoxelDialog::PresetData;
using SegmentData = VyUI::VoxelDialog::SegmentData;

// FLT_MIN widens from float to double without change, so NormalDirectionLabel can recognise this
// marker by exact comparison for both vector types.
const ON_3fVector UnsetVoxelNormal(FLT_MIN, FLT_MIN, FLT_MIN);

namespace {

// Keeps the three colour bytes and clears the top one, so an alpha value carried there does not
// reach the palette.
constexpr COLORREF kRgbMask = 0x00FFFFFF;

bool IsFloating(const VymRasterImage3D& image)
{
    return image.IsVolumeType<float>() || image.IsVolumeType<double>();
}

bool IsVector(const VymRasterImage3D& image)
{
    return image.IsVolumeType<ON_3fVector>() || image.IsVolumeType<ON_3dVector>();
}

Vy::VyvModelDrawer& DrawerOf(Vy::VyvView* view)
{
    // A missing drawer becomes an exception here, so callers use the reference without a check.
    Vy::VyvModelDrawer* drawer = view->GetModelDrawer();
    if (!drawer)
        throw std::runtime_error("the view has no model drawer");
    return *drawer;
}

void ShowPolygonToVoxelResult(Vy::VyvView* view, const boost::intrusive_ptr<VymRasterImage3D>& image,
                              bool resetPreset)
{
    // Volumes other than float and double keep 128; a distance volume takes the index its own
    // quantizer gives to distance 0, which puts the threshold on the surface.
    int threshold = 128;
    if (IsFloating(*image)) {
        auto quantizer = std::make_shared<const DistanceVoxelQuantizer>(image);
        threshold = static_cast<int>(quantizer->Quantize(0.0));
        DrawerOf(view).SetVoxelQuantizer(quantizer);
    }
    if (resetPreset) {
        PresetData preset;
        preset.nV = threshold;
        preset.colorV = static_cast<unsigned>(Vy::VymMaterial::GetDefaultDiffuse(0)) & kRgbMask;
        preset.range[0] = 0;
        preset.range[1] = 65535;
        GetMainVoxelPalette().SetParameter(preset);
    }
    // This step comes after the preset is set, because ResetNormalSegmentPalette reads the palette
    // back and replaces only its segments; setting the preset later would overwrite them. The
    // labels themselves are written even when the palette is kept.
    if (IsVector(*image)) {
        DrawerOf(view).SetVoxelQuantizer(std::make_shared<const BinarizeVectorVoxelQuantizer>());
        AssignNormalDirectionSegments(image);
        if (resetPreset)
            ResetNormalSegmentPalette();
    }
}

void ShowImportedVolume(Vy::VyvView* view, const boost::intrusive_ptr<VymRasterImage3D>& image, bool resetPreset)
{
    // The quantizer is installed before the early return, since drawing needs it whether or not
    // the palette is reset.
    if (IsFloating(*image) || IsVector(*image))
        DrawerOf(view).SetVoxelQuantizer(std::make_shared<const GeneralVoxelQuantizer>(image));
    if (!resetPreset)
        return;
    // Volumes that are neither 8-bit nor 16-bit unsigned keep the full 16-bit index range.
    std::pair<int, int> range(0, 65535);
    if (image->IsVolumeType<unsigned char>() || image->IsVolumeType<unsigned short>())
        range = CalcVoxelValueRange(*image);
    const auto [lo, hi] = range;
    PresetData preset;
    preset.bCheckV = 1;
    preset.bCheck[0] = preset.bCheck[1] = 0;
    preset.bReverse = 0;
    // The threshold starts in the middle of the range: byte values from 10 to 200 give the range 9
    // to 201 and a threshold of 105.
    preset.nV = (lo + hi) / 2;
    preset.nS[0] = preset.nS[1] = lo;
    preset.nE[0] = preset.nE[1] = hi;
    preset.colorV = RGB(152, 251, 152);
    preset.colorS[0] = preset.colorS[1] = 0;
    preset.colorE[0] = preset.colorE[1] = 0xFFFFFF;
    preset.nAlphaS[0] = preset.nAlphaS[1] = 0;
    preset.nAlphaE[0] = preset.nAlphaE[1] = 127;
    preset.range[0] = lo;
    preset.range[1] = hi;

    Vy::VyvModelDrawer& drawer = DrawerOf(view);
    // The colour table is reset first because AddSegmentsForLabels copies its colours into the
    // preset; in the other order the palette would list the colours of the previous table.
    drawer.SetDefaultSegmentColorTable();
    AddSegmentsForLabels(*image, drawer, preset.segments);
    for (SegmentData& segment : preset.segments) {
        wchar_t name[32];
        // An id has at most five digits, so the name takes ten characters and its terminator, well
        // within the buffer.
        std::swprintf(name, 32, L"セグメント%05d", static_cast<int>(segment.id));
        segment.name = name;
    }
    GetMainVoxelPalette().SetParameter(preset);
}

template <class T>
std::pair<int, int> ValueRangeOf(const VymRasterImage3D& image)
{
    const auto& volume = boost::any_cast<const boost::multi_array<T, 3>&>(image.GetAnyVolumes());
    constexpr int top = std::numeric_limits<T>::max();
    // Starting with lo at the top and hi at 0 leaves lo > hi exactly when no value was counted,
    // which the test after the loop relies on.
    int lo = top, hi = 0;
    const T* data = volume.data();
    for (size_t i = 0, n = volume.num_elements(); i < n; ++i) {
        const int value = data[i];
        if (value == 0 || value == top)
            continue;
        lo = std::min(lo, value);
        hi = std::max(hi, value);
    }
    if (lo > hi)
        return {0, top};
    // Leaving out 0 and the maximum also keeps this widening inside the type's range: for bytes
    // the extreme counted values 1 and 254 give 0 and 255.
    return {lo - 1, hi + 1};
}

template <class T>
void AppendLabels(const VymRasterImage3D& image, const Vy::VyvModelDrawer& drawer, std::vector<SegmentData>& segments)
{
    const auto& labels = boost::any_cast<const boost::multi_array<T, 3>&>(image.GetAnySegments());
    if (labels.num_elements() == 0)
        return;
    // One flag for each possible 16-bit label serves both label types. Walking the flags
    // afterwards yields each label once and in increasing order, whatever the voxel order.
    std::vector<bool> present(65536, false);
    const T* data = labels.data();
    for (size_t i = 0, n = labels.num_elements(); i < n; ++i)
        present[data[i]] = true;
    const auto& table = drawer.GetSegmentColorTable();
    for (size_t label = 0; label < present.size(); ++label) {
        if (!present[label])
            continue;
        SegmentData segment;
        segment.id = static_cast<uint16_t>(label);
        segment.color = static_cast<unsigned>(table[label]) & kRgbMask;
        segments.push_back(std::move(segment));
    }
}

template <class V>
void LabelNormals(VymRasterImage3D& image)
{
    const auto& normals = boost::any_cast<const boost::multi_array<V, 3>&>(image.GetAnyVolumes());
    const std::array<size_t, 3> extents = VolumeExtents(normals);
    auto& labels = boost::any_cast<UCharVolume&>(image.GetModifiableAnySegments());
    // Resizing replaces the array's storage, so it must precede the view taken on the labels
    // below.
    if (VolumeExtents(labels) != extents)
        labels.resize(boost::extents[extents[0]][extents[1]][extents[2]]);
    const VolumeView<const V> in(normals);
    const VolumeView<unsigned char> out(labels);
    // Each slice writes only its own labels, so the slices can run in parallel. The counter is
    // signed because older OpenMP versions accept no unsigned loop index.
    const std::ptrdiff_t nz = static_cast<std::ptrdiff_t>(extents[2]);
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t z = 0; z < nz; ++z)
        for (size_t y = 0; y < extents[1]; ++y)
            for (size_t x = 0; x < extents[0]; ++x) {
                const V& n = in(x, y, static_cast<size_t>(z));
                out(x, y, static_cast<size_t>(z)) = NormalDirectionLabel(ON_3dVector(n.x, n.y, n.z));
            }
}

} // namespace

VyUI::VoxelDialog& GetMainVoxelPalette()
{
    CMainFrame* frame = GetMainFrame();
    if (!frame)
        throw std::runtime_error("no main frame");
    return frame->GetVoxelPalette();
}

void UpdateVoxelDisplay(Vy::VyvView* view, bool fromPolygonToVoxel, bool resetPreset)
{
    const boost::intrusive_ptr<VymRasterImage3D> image = FindFirstRasterImage(view);
    if (!image)
        return;
    if (fromPolygonToVoxel)
        ShowPolygonToVoxelResult(view, image, resetPreset);
    else
        ShowImportedVolume(view, image, resetPreset);
    // The offset belongs to the image, not to the preset, so it is passed on even when the user's
    // settings are kept; a main frame is therefore needed whenever there is an image.
    GetMainVoxelPalette().SetOffset(image->GetOffset());
}

uint8_t NormalDirectionLabel(const ON_3dVector& normal)
{
    const double m = FLT_MIN;
    if (normal.IsZero() || (normal.x == m && normal.y == m && normal.z == m))
        return 0;
    const double length = normal.Length();
    // Dividing by such a length could give NaN, which clamp lets through and whose conversion to
    // int is undefined.
    if (!std::isfinite(length) || length == 0.0)
        return 0;
    // A normal a little longer than one (float rounding) must not leave
    // acos's domain.
    const double z = std::clamp(normal.z / length, -1.0, 1.0);
    // A normal 45 degrees from +z gives 0.25 * 126 = 31.5, truncated to 31, hence label 32; a
    // horizontal one gives 63, hence label 64.
    return static_cast<uint8_t>(1 + static_cast<int>(std::acos(z) / ON_PI * 126.0));
}

void AssignNormalDirectionSegments(const boost::intrusive_ptr<VymRasterImage3D>& image)
{
    if (!image)
        throw std::invalid_argument("no image");
    if (image->IsVolumeType<ON_3fVector>())
        LabelNormals<ON_3fVector>(*image);
    else if (image->IsVolumeType<ON_3dVector>())
        LabelNormals<ON_3dVector>(*image);
    else
        throw std::runtime_error(Vy::ModelErrors::kUnsupportedVoxelType);
}

void ResetNormalSegmentPalette()
{
    VyUI::VoxelDialog& palette = GetMainVoxelPalette();
    PresetData preset;
    // Reading the current settings first means that only the segment list changes.
    palette.GetParameter(preset);
    preset.segments.clear();
    for (int id = 1; id <= 127; ++id) {
        SegmentData segment;
        segment.id = static_cast<uint16_t>(id);
        segment.name.clear();
        ON_Color color;
        // SetHSV takes radians, hence the factor pi / 180. Together with NormalDirectionLabel this
        // colours +z red (id 1, 0 degrees), horizontal normals green (id 64, 120 degrees) and -z
        // blue (id 127, 240 degrees).
        color.SetHSV((id - 1) / 126.0 * 240.0 * ON_PI / 180.0, 1.0, 1.0);
        segment.color = static_cast<unsigned>(color) & kRgbMask;
        preset.segments.push_back(std::move(segment));
    }
    palette.SetParameter(preset);
}

std::pair<int, int> CalcVoxelValueRange(const VymRasterImage3D& image)
{
    if (image.IsVolumeType<unsigned char>())
        return ValueRangeOf<unsigned char>(image);
    if (image.IsVolumeType<unsigned short>())
        return ValueRangeOf<unsigned short>(image);
    throw std::runtime_error(Vy::ModelErrors::kUnsupportedVoxelType);
}

void AddSegmentsForLabels(const VymRasterImage3D& image, const Vy::VyvModelDrawer& drawer,
                          std::vector<SegmentData>& segments)
{
    if (image.IsSegmentType<unsigned char>())
        AppendLabels<unsigned char>(image, drawer, segments);
    else if (image.IsSegmentType<unsigned short>())
        AppendLabels<unsigned short>(image, drawer, segments);
}
