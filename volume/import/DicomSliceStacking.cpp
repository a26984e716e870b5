// Slice stacking: the converter's tag list and raw slices to one raster
// volume of unsigned 16-bit voxels placed in patient space.
//
// Geometry tags (values in the header's column and the ones after it; an
// attribute whose value columns would reach the last column is missing):
// rows (0028:0010) and columns (0028:0011), common to all slices, positive;
// pixel spacing (0028:0030), two values common to all slices, in DICOM order
// (between rows \ between columns, so the second value is the x pitch);
// orientation (0020:0037), six values; position (0020:0032), three values
// per slice; rescale intercept (0028:1052) and slope (0028:1053) per slice.
// Values must be finite numbers.
//
// Steps: sizes (throw 1006/1007 when missing or not positive) -> spacing and
// positions (an invalid spacing or position asks the callback, 1008 wins
// over 1009; without positions slice i lies at (0, 0, i g)) -> per-slice
// rescale and raw word coding -> row and column directions (from the orientation, or the
// principal direction of the positions and the plane openNURBS makes for it;
// 1011 when neither works) -> slices sorted by their position along the
// normal (then by index) -> gap = mean key distance; a zero mean asks with
// 1013, a gap deviating by more than 1 % asks with 1014; a single slice is
// as thick as its Slice Thickness (0018:0050), or else the gap the caller
// gave, or else the mean pixel spacing -> the volume:
// origin at the first slice, x = row direction * x pitch * columns, y =
// column direction * y pitch * rows, z = normal * gap * slices; voxel (c, r,
// k) from pixel r * columns + c of the k-th slice: its raw word read as the
// sheet's pixel representation (0028:0103) says (0: unsigned), a value the
// file declares padding (0028:0120, 0028:0121) becomes 0, any other p (0
// included) p * slope + intercept + offset truncated toward zero and clamped
// to 0..65535 (the clamped voxels are counted: GetClampedVoxelCount).
//
// Values outside DicomValueLimits are refused as they are read, naming
// their tag (DicomValueOutOfRange): a spacing or position out of range, a
// mean gap out of range but not 0, a slope or intercept whose rescaled 16-bit
// values reach beyond the limit. Slices with fewer than rows * columns pixels
// are refused before anything is allocated, and the volume's byte size is
// checked (std::overflow_error when it does not fit in memory addresses).

#include "volume/import/DicomImporter.h"

#include "core/base/StringUtil.h"
#include "core/geometry/VyaPointsStatistics.h"
#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "platform/opennurbs/ON_Plane.h"
#include "volume/import/DicomStrings.h"
#include "volume/import/VoxelArrayAccess.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <stdexcept>
#include <utility>

namespace VyDicom {

namespace {

// The text a slice with too few pixels raises.
constexpr const char* kSliceTooSmall = "a DICOM slice holds fewer pixels than its rows and columns";

[[noreturn]] void ThrowText(UINT id) { throw std::runtime_error(ConvertToMultiByte(Vy::LoadResourceString(id))); }

[[noreturn]] void ThrowOutOfRange(UINT id)
{
    throw DicomValueOutOfRange(ConvertToMultiByte(Vy::LoadResourceString(id)));
}

// The rescaled values of the whole 16-bit range of the words stay within the
// limit.
void CheckRescale(double slope, double intercept, bool unsignedWords)
{
    const double reach = std::fabs(slope) * (unsignedWords ? 65535.0 : 32768.0);
    if (reach + std::fabs(intercept) <= DicomValueLimits::kMaxRescaled)
        return;
    ThrowOutOfRange(reach >= std::fabs(intercept) ? IDS_RESCALE_SLOPE_OUT_OF_RANGE : IDS_RESCALE_INTERCEPT_OUT_OF_RANGE);
}

// The first value column of `tag` when its `count` values lie before the
// last column; -1 otherwise.
int FindTagColumn(const CsvRow& header, const std::wstring& tag, size_t count)
{
    for (size_t i = 0; i < header.size(); ++i)
        if (header[i] == tag)
            return i + count < header.size() ? static_cast<int>(i) : -1;
    return -1;
}

template <size_t N>
bool ParseDoubles(const CsvRow& tags, int column, std::array<double, N>& values)
{
    for (size_t i = 0; i < N; ++i) {
        const size_t at = static_cast<size_t>(column) + i;
        if (at >= tags.size() || !ParseTagDouble(tags[at], values[i]))
            return false;
    }
    return true;
}

template <size_t N>
bool ReadCommonDoubles(const CsvRow& header, const std::vector<SdxWrapper::Sheet>& sheets, const std::wstring& tag,
                       std::array<double, N>& values)
{
    const int column = FindTagColumn(header, tag, N);
    if (sheets.empty() || column < 0)
        return false;
    std::array<double, N> first{};
    if (!ParseDoubles(sheets.front().tags, column, first))
        return false;
    for (size_t s = 1; s < sheets.size(); ++s) {
        std::array<double, N> other{};
        if (!ParseDoubles(sheets[s].tags, column, other) || other != first)
            return false;
    }
    values = first;
    return true;
}

// One double per slice from its own row; `fallback` where it does not parse.
// The value of `tag` for each slice, `fallback` where the tag is missing or
// empty; a value given that is no finite number is refused with `unreadable`.
std::vector<double> ReadPerSlice(const CsvRow& header, const std::vector<SdxWrapper::Sheet>& sheets,
                                 const std::wstring& tag, double fallback, UINT unreadable)
{
    std::vector<double> values(sheets.size(), fallback);
    const int column = FindTagColumn(header, tag, 1);
    if (column < 0)
        return values;
    for (size_t s = 0; s < sheets.size(); ++s) {
        if (static_cast<size_t>(column) >= sheets[s].tags.size())
            continue;
        const std::wstring& text = sheets[s].tags[static_cast<size_t>(column)];
        if (text.find_first_not_of(L" \t") == std::wstring::npos)
            continue;
        if (!ParseTagDouble(text, values[s]))
            ThrowOutOfRange(unreadable);
    }
    return values;
}

// A raw value of a pixel, or a value of its padding, as the sheet's words
// read (the list may give a signed padding value as its unsigned bits, or
// the other way round).
bool ReadRawValue(const std::wstring& text, bool unsignedWords, long& value)
{
    int number = 0;
    if (!ParseTagInt(text, number) || number < -32768 || number > 65535)
        return false;
    value = unsignedWords ? (number < 0 ? number + 65536 : number) : (number > 32767 ? number - 65536 : number);
    return true;
}

// Each sheet's word coding from its own row: the pixel representation, and
// the padding the file declares (ignored when it is no 16-bit number).
std::vector<RawPixelCoding> ReadCoding(const CsvRow& header, const std::vector<SdxWrapper::Sheet>& sheets)
{
    std::vector<RawPixelCoding> coding(sheets.size());
    const int representation = FindTagColumn(header, L"(0028:0103)", 1);
    const int padding = FindTagColumn(header, L"(0028:0120)", 1);
    const int limit = FindTagColumn(header, L"(0028:0121)", 1);
    const auto field = [](const SdxWrapper::Sheet& sheet, int column) {
        return column >= 0 && static_cast<size_t>(column) < sheet.tags.size() ? sheet.tags[static_cast<size_t>(column)]
                                                                              : std::wstring();
    };
    for (size_t s = 0; s < sheets.size(); ++s) {
        RawPixelCoding& c = coding[s];
        c.isUnsigned = field(sheets[s], representation) == L"0";
        c.hasPadding = ReadRawValue(field(sheets[s], padding), c.isUnsigned, c.paddingLow);
        c.paddingHigh = c.paddingLow;
        long end = 0;
        if (c.hasPadding && ReadRawValue(field(sheets[s], limit), c.isUnsigned, end)) {
            c.paddingHigh = std::max(c.paddingLow, end);
            c.paddingLow = std::min(c.paddingLow, end);
        }
    }
    return coding;
}

// The thickness of a single slice as its file gives it (0018:0050); 0 when
// it gives none that makes a usable gap.
double ReadSliceThickness(const CsvRow& header, const SdxWrapper::Sheet& sheet)
{
    const int column = FindTagColumn(header, L"(0018:0050)", 1);
    double thickness = 0.0;
    if (column < 0 || static_cast<size_t>(column) >= sheet.tags.size() ||
        !ParseTagDouble(sheet.tags[static_cast<size_t>(column)], thickness) ||
        !DicomValueLimits::IsUsablePitch(thickness))
        return 0.0;
    return thickness;
}

// The voxel of a raw value: p * slope + intercept + offset truncated toward
// zero, clamped to 0..65535 (counted in `clamped`).
unsigned short RescaledVoxel(long pixel, double slope, double intercept, int offset, size_t& clamped)
{
    const double value = std::trunc(static_cast<double>(pixel) * slope + intercept + static_cast<double>(offset));
    if (value < 0.0 || value > 65535.0)
        ++clamped;
    if (!(value > 0.0))
        return 0;
    return value >= 65535.0 ? 65535 : static_cast<unsigned short>(value);
}

} // namespace

bool DicomValueLimits::IsUsablePitch(double pitch)
{
    return std::isfinite(pitch) && pitch >= kMinPitch && pitch <= kMaxPitch;
}

bool ParseTagInt(const std::wstring& text, int& value)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-'))
        negative = text[i++] == L'-';
    if (i == text.size())
        return false;
    long long number = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9')
            return false;
        number = number * 10 + (text[i] - L'0');
        if (number > 2147483648LL)
            return false;
    }
    number = negative ? -number : number;
    if (number > 2147483647LL)
        return false;
    value = static_cast<int>(number);
    return true;
}

bool ParseTagDouble(const std::wstring& text, double& value)
{
    if (text.empty() || std::iswspace(static_cast<wint_t>(text.front())))
        return false;
    // Digits, a sign, a point and an exponent only: the written forms of
    // not-a-number and infinity, hexadecimal forms and blanks do not parse.
    if (text.find_first_not_of(L"0123456789+-.eE") != std::wstring::npos)
        return false;
    wchar_t* end = nullptr;
    const double parsed = std::wcstod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

bool ReadCommonIntTag(const CsvRow& header, const std::vector<SdxWrapper::Sheet>& sheets, const std::wstring& tag,
                      int& value)
{
    const int column = FindTagColumn(header, tag, 1);
    if (sheets.empty() || column < 0)
        return false;
    int first = 0;
    const auto at = static_cast<size_t>(column);
    if (at >= sheets.front().tags.size() || !ParseTagInt(sheets.front().tags[at], first))
        return false;
    for (size_t s = 1; s < sheets.size(); ++s) {
        int other = 0;
        if (at >= sheets[s].tags.size() || !ParseTagInt(sheets[s].tags[at], other) || other != first)
            return false;
    }
    value = first;
    return true;
}

bool ReadCommonDoubleTags(const CsvRow& header, const std::vector<SdxWrapper::Sheet>& sheets, const std::wstring& tag,
                          std::array<double, 2>& values)
{
    return ReadCommonDoubles(header, sheets, tag, values);
}

bool ReadCommonDoubleTags(const CsvRow& header, const std::vector<SdxWrapper::Sheet>& sheets, const std::wstring& tag,
                          std::array<double, 6>& values)
{
    return ReadCommonDoubles(header, sheets, tag, values);
}

void DicomImporter::EditHeaderByCallback(DicomHeaderEditCallback* callback, const std::wstring& message,
                                         double pixelSpacing[2], double& sliceGap) const
{
    EditSliceHeader(callback, message, pixelSpacing, sliceGap);
}

void EditSliceHeader(DicomImporter::DicomHeaderEditCallback* callback, const std::wstring& message,
                     double pixelSpacing[2], double& sliceGap)
{
    if (!callback)
        throw std::runtime_error(ConvertToMultiByte(message));
    for (int i = 0; i < 2; ++i)
        if (!(pixelSpacing[i] > 0.0))
            pixelSpacing[i] = callback->m_dPixelSpacing[i] > 0.0 ? callback->m_dPixelSpacing[i] : 1.0;
    if (!(sliceGap > 0.0))
        sliceGap = callback->m_dSliceGap > 0.0 ? callback->m_dSliceGap : (pixelSpacing[0] + pixelSpacing[1]) / 2.0;
    callback->m_strMessage = message;
    callback->m_dPixelSpacing[0] = pixelSpacing[0];
    callback->m_dPixelSpacing[1] = pixelSpacing[1];
    callback->m_dSliceGap = sliceGap;
    if (!callback->EditHeader())
        throw std::runtime_error(ConvertToMultiByte(message));
    if (!DicomValueLimits::IsUsablePitch(callback->m_dPixelSpacing[0]) ||
        !DicomValueLimits::IsUsablePitch(callback->m_dPixelSpacing[1]))
        ThrowText(IDS_INVALID_PIXEL_SPACING);
    if (!DicomValueLimits::IsUsablePitch(callback->m_dSliceGap))
        ThrowText(IDS_INVALID_PIXEL_SIZE);
    pixelSpacing[0] = callback->m_dPixelSpacing[0];
    pixelSpacing[1] = callback->m_dPixelSpacing[1];
    sliceGap = callback->m_dSliceGap;
}

SliceStack StackDicomSlices(const CsvRow& header, const std::vector<SdxWrapper::Sheet>& sheets,
                            DicomImporter::DicomHeaderEditCallback* callback)
{
    SliceStack stack;
    int rows = 0, columns = 0;
    if (!ReadCommonIntTag(header, sheets, L"(0028:0010)", rows) || rows <= 0)
        ThrowText(IDS_MISSING_ROWS_TAG);
    if (!ReadCommonIntTag(header, sheets, L"(0028:0011)", columns) || columns <= 0)
        ThrowText(IDS_MISSING_COLUMNS_TAG);
    const size_t pixelsPerSlice = static_cast<size_t>(rows) * static_cast<size_t>(columns);
    for (const SdxWrapper::Sheet& sheet : sheets)
        if (sheet.pixels.size() < pixelsPerSlice)
            throw std::runtime_error(kSliceTooSmall);
    const size_t count = sheets.size();
    stack.shape = {static_cast<size_t>(columns), static_cast<size_t>(rows), count};
    Vy::VymIVoxel::VoxelByteSize(stack.shape, sizeof(unsigned short));

    // DICOM gives the spacing between rows first: that is the y pitch.
    std::array<double, 2> tagSpacing{-1.0, -1.0};
    double spacing[2] = {-1.0, -1.0};
    if (ReadCommonDoubleTags(header, sheets, L"(0028:0030)", tagSpacing)) {
        spacing[0] = tagSpacing[1];
        spacing[1] = tagSpacing[0];
        // A spacing that is not positive is missing and asked for below.
        for (const double pitch : spacing)
            if (pitch > 0.0 && !DicomValueLimits::IsUsablePitch(pitch))
                ThrowOutOfRange(IDS_PIXEL_SPACING_OUT_OF_RANGE);
    }
    std::array<double, 6> orientation{};
    if (!ReadCommonDoubleTags(header, sheets, L"(0020:0037)", orientation))
        orientation.fill(0.0);

    std::vector<ON_3dPoint> positions(count);
    bool positionsValid = false;
    if (const int column = FindTagColumn(header, L"(0020:0032)", 3); column >= 0) {
        positionsValid = true;
        for (size_t s = 0; s < count && positionsValid; ++s) {
            std::array<double, 3> p{};
            positionsValid = ParseDoubles(sheets[s].tags, column, p);
            positions[s] = ON_3dPoint(p[0], p[1], p[2]);
            if (positionsValid)
                for (const double c : p)
                    if (std::fabs(c) > DicomValueLimits::kMaxCoordinate)
                        ThrowOutOfRange(IDS_POSITION_OUT_OF_RANGE);
        }
    }

    // A single slice's own thickness is its gap: proposed where the user is
    // asked, taken where nobody is.
    const double thickness = count == 1 ? ReadSliceThickness(header, sheets.front()) : 0.0;
    double gap = 0.0;
    if (!(spacing[0] > 0.0) || !(spacing[1] > 0.0) || !positionsValid) {
        gap = thickness;
        EditSliceHeader(callback,
                        Vy::LoadResourceString(!positionsValid ? IDS_INVALID_POSITION_TAG : IDS_INVALID_PIXEL_SPACING_TAG),
                        spacing, gap);
        if (!positionsValid)
            for (size_t s = 0; s < count; ++s)
                positions[s] = ON_3dPoint(0.0, 0.0, static_cast<double>(s) * callback->m_dSliceGap);
    }

    stack.intercepts = ReadPerSlice(header, sheets, L"(0028:1052)", 0.0, IDS_RESCALE_INTERCEPT_OUT_OF_RANGE);
    stack.slopes = ReadPerSlice(header, sheets, L"(0028:1053)", 1.0, IDS_RESCALE_SLOPE_OUT_OF_RANGE);
    stack.coding = ReadCoding(header, sheets);
    for (size_t s = 0; s < count; ++s)
        CheckRescale(stack.slopes[s], stack.intercepts[s], stack.coding[s].isUnsigned);

    ON_3dVector rowDirection(orientation[0], orientation[1], orientation[2]);
    ON_3dVector columnDirection(orientation[3], orientation[4], orientation[5]);
    if (!rowDirection.Unitize() || !columnDirection.Unitize()) {
        ON_3dVector principal = Vy::VyaPointsStatistics(&positions).GetSem()[0];
        ON_Plane plane;
        if (!principal.Unitize() || !plane.CreateFromNormal(ON_3dPoint(0.0, 0.0, 0.0), principal))
            ThrowText(IDS_INVALID_ORIENTATION_TAG);
        rowDirection = plane.xaxis;
        columnDirection = plane.yaxis;
    }
    ON_3dVector normal = ON_CrossProduct(rowDirection, columnDirection);
    if (!normal.Unitize())
        ThrowText(IDS_INVALID_ORIENTATION_TAG);

    std::vector<std::pair<double, size_t>> keys(count);
    for (size_t s = 0; s < count; ++s)
        keys[s] = {ON_DotProduct(ON_3dVector(positions[s].x, positions[s].y, positions[s].z), normal), s};
    std::sort(keys.begin(), keys.end());

    if (count >= 2) {
        const double mean = (keys.back().first - keys.front().first) / static_cast<double>(count - 1);
        gap = mean;
        if (mean != 0.0 && !DicomValueLimits::IsUsablePitch(mean))
            ThrowOutOfRange(IDS_SLICE_GAP_OUT_OF_RANGE);
        if (mean == 0.0) {
            EditSliceHeader(callback, Vy::LoadResourceString(IDS_INVALID_PIXEL_SIZE), spacing, gap);
        } else {
            for (size_t k = 1; k < count; ++k)
                if (std::fabs(keys[k].first - keys[k - 1].first - mean) / mean > 0.01) {
                    EditSliceHeader(callback, Vy::LoadResourceString(IDS_IRREGULAR_SLICE_GAPS), spacing, gap);
                    break;
                }
        }
    }

    // One slice has no gap to other slices: it is as thick as its file says,
    // or else as the gap the import was given, or else as the pixel
    // spacing, so that the volume has room for its voxels.
    if (count == 1 && !(gap > 0.0))
        gap = thickness > 0.0 ? thickness
              : callback && DicomValueLimits::IsUsablePitch(callback->m_dSliceGap) ? callback->m_dSliceGap
                                                                                  : (spacing[0] + spacing[1]) / 2.0;

    stack.order.resize(count);
    for (size_t k = 0; k < count; ++k)
        stack.order[k] = keys[k].second;
    stack.origin = count ? positions[keys.front().second] : ON_3dPoint(0.0, 0.0, 0.0);
    stack.rowDirection = rowDirection;
    stack.columnDirection = columnDirection;
    stack.normal = normal;
    stack.pitch = {spacing[0], spacing[1]};
    stack.gap = gap;
    return stack;
}

boost::intrusive_ptr<Vy::VymRasterImage3D> DicomImporter::ConvertVoxel(boost::intrusive_ptr<Vy::VymModel> model,
                                                                       const CsvRow& header,
                                                                       const std::vector<SdxWrapper::Sheet>& sheets,
                                                                       int offset,
                                                                       DicomHeaderEditCallback* callback) const
{
    m_nClampedVoxels = 0;
    const SliceStack stack = StackDicomSlices(header, sheets, callback);
    const std::array<size_t, 3>& shape = stack.shape;
    boost::intrusive_ptr<Vy::VymRasterImage3D> volume = model->Create<Vy::VymRasterImage3D>();
    volume->SetOrigin(stack.origin);
    volume->SetVectors(stack.rowDirection * (stack.pitch[0] * static_cast<double>(shape[0])),
                       stack.columnDirection * (stack.pitch[1] * static_cast<double>(shape[1])),
                       stack.normal * (stack.gap * static_cast<double>(shape[2])));
    auto& voxels = boost::any_cast<boost::multi_array<unsigned short, 3>&>(volume->GetModifiableAnyVolumes());
    voxels.resize(boost::extents[shape[0]][shape[1]][shape[2]]);
    unsigned short* out = voxels.data();
    const bool firstIndexFastest = IsFileOrdered(voxels);
    size_t clamped = 0;
    for (size_t k = 0; k < shape[2]; ++k) {
        const size_t s = stack.order[k];
        const std::vector<short>& pixels = sheets[s].pixels;
        const RawPixelCoding& coding = stack.coding[s];
        for (size_t r = 0; r < shape[1]; ++r)
            for (size_t c = 0; c < shape[0]; ++c) {
                const long raw = coding.Value(pixels[r * shape[0] + c]);
                const unsigned short value =
                    coding.IsPadding(raw) ? 0
                                          : RescaledVoxel(raw, stack.slopes[s], stack.intercepts[s], offset, clamped);
                if (firstIndexFastest)
                    out[c + shape[0] * (r + shape[1] * k)] = value;
                else
                    voxels[c][r][k] = value;
            }
    }
    m_nClampedVoxels = clamped;
    return volume;
}

} // namespace VyDicom
