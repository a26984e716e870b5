/*
 * Reads DICOM headers into one DicomSlice per frame, sorts the slices into series, decodes their
 * pixels to 16-bit words and builds the rows of a tag list. Data flows from ReadDicomHeaders
 * through GroupSeries to PixelDecoder::Decode. The groups hold pointers into the slice vector,
 * which must therefore stay alive and unchanged while they are used. A fault found while reading
 * headers travels in the slice's error text and comes out when that slice is decoded. The decoder
 * keeps one file loaded, so frames of the same file are best decoded in succession.
 * InitializeDicom must have run before compressed data is decoded; ReadDicomHeaders calls it, the
 * decoder does not.
 */
#include "tools/common/DicomSeries.h"

#include "platform/mfc/CString.h"
#include "platform/win32/Process.h"
#include "tools/common/ConverterCommon.h"
#include "volume/import/DicomText.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcspchrs.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <dcmtk/oflog/oflog.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>

namespace Converter {

namespace {

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// `position` picks one of the values separated by backslashes. A missing tag and a blank value
// both come back as empty text, so callers cannot tell them apart.
std::string Value(DcmDataset& data, const DcmTagKey& tag, unsigned long position = 0)
{
    OFString value;
    if (data.findAndGetOFString(tag, value, position).bad())
        return {};
    return Trimmed(value.c_str());
}

// The text attributes of one file in UTF-8: as its Specific Character Set
// declares (DCMTK's conversion, or DICOM's Japanese code extensions, which
// that conversion does not know), or, where it declares none, as UTF-8 or
// the Japanese code page (DicomText.h). Bytes that follow none of these are
// kept as stored.
class TextDecoder
{
public:
    explicit TextDecoder(DcmDataset& data)
    {
        OFString declared;
        // A blank declaration counts as none: m_declared stays false and Text takes the path for
        // undeclared text.
        if (data.findAndGetOFStringArray(DCM_SpecificCharacterSet, declared).bad() || Trimmed(declared.c_str()).empty())
            return;
        m_declared = true;
        size_t start = 0;
        const std::string all = declared.c_str();
        // Splits at each backslash and keeps empty terms, because a term's place has meaning:
        // "\ISO 2022 IR 87" gives an empty first term, which stands for the default character set,
        // and then "ISO 2022 IR 87". The last term has no backslash after it and ends the loop.
        for (size_t end = all.find('\\'); ; end = all.find('\\', start)) {
            m_terms.push_back(Trimmed(all.substr(start, end == std::string::npos ? std::string::npos : end - start)));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        // When DCMTK refuses the declared sets, Text skips its converter and goes straight to the
        // Japanese decoder with m_terms.
        m_converterReady = m_converter.selectCharacterSet(declared, "ISO_IR 192").good();
    }

    // The whole value (all its values, as stored) of a text attribute;
    // `delimiters` are those of its value representation.
    std::string Text(DcmDataset& data, const DcmTagKey& tag, const char* delimiters)
    {
        OFString value;
        if (data.findAndGetOFStringArray(tag, value).bad())
            return {};
        const std::string bytes = value.c_str();
        if (!m_declared)
            return Trimmed(CString(VyDicom::DecodeUndeclaredText(bytes).c_str()).ToNativePath());
        OFString converted;
        if (m_converterReady && m_converter.convertString(value, converted, delimiters).good())
            return Trimmed(converted.c_str());
        if (const std::optional<std::wstring> text = VyDicom::DecodeIso2022Japanese(bytes, m_terms))
            return Trimmed(CString(text->c_str()).ToNativePath());
        return Trimmed(bytes);
    }

private:
    bool m_declared = false;
    std::vector<std::string> m_terms;
    DcmSpecificCharacterSet m_converter;
    bool m_converterReady = false;
};

// ERM_fileOnly refuses a file without the DICOM file meta header; ERM_autoDetect also accepts a
// bare data set.
E_FileReadMode ReadMode(bool allowInvalidHeader) { return allowInvalidHeader ? ERM_autoDetect : ERM_fileOnly; }

// The instance number for ordering; files without one come last.
long OrderNumber(const DicomSlice& slice)
{
    // ParseInt refuses blank or fractional text, so such slices get LONG_MAX and sort to the end,
    // where the stable sort in GroupSeries keeps them by path and frame.
    const std::optional<int> number = ParseInt(slice.instanceNumber);
    return number ? *number : LONG_MAX;
}

// XMedCon's conversion of one file to signed 16-bit little-endian raw data
// (every frame, one after the other: `expected` words in all).
bool DecodeWithMedcon(const DicomSlice& slice, const std::string& medcon, const std::string& workFolder,
                      size_t expected, std::vector<int16_t>& pixels, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = fs::path(workFolder) / "medcon";
    // The folder is emptied first so that output left from an earlier slice cannot be taken for
    // this one's. Whatever else lies in the "medcon" folder of the work folder is deleted with it.
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    const std::string base = (folder / "slice").string();
    DWORD exitCode = 0;
    ULONGLONG peak = 0;
    const std::vector<std::wstring> argv = {
        CString(medcon.c_str()).GetString(), L"-f", CString(slice.path.c_str()).GetString(), L"-c", L"bin",
        L"-b16", L"-n", L"-little", L"-w", L"-o", CString(base.c_str()).GetString()};
    if (!CreateProcessAndWait(argv, nullptr, exitCode, peak) || exitCode != 0) {
        error = "medcon could not convert " + slice.path;
        return false;
    }
    // The output is recognised by its extension and exact size, not by its full name. One frame of
    // 512 x 512 is 262144 words, so only a .bin file of 524288 bytes is accepted.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() != ".bin" || fs::file_size(entry.path(), ec) != expected * 2)
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        pixels.resize(expected);
        // The bytes go straight into the int16_t values, which is right only on a little-endian
        // machine, as the words were requested in that order.
        if (in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(expected * 2)))
            return true;
    }
    error = "medcon gave no usable pixels for " + slice.path;
    return false;
}

// The value of `tag` for one frame in the functional group `group`: in the
// frame's item of the Per-frame Functional Groups Sequence, else in the
// Shared Functional Groups Sequence; nothing when neither holds it.
std::optional<std::string> GroupValue(DcmDataset& data, long frame, const DcmTagKey& group, const DcmTagKey& tag,
                                      unsigned long position = 0)
{
    // The per-frame sequence has an item for each frame and is indexed by `frame`; the shared one
    // has a single item, hence index 0. The order gives a frame's own value precedence over the
    // shared one.
    const std::pair<DcmTagKey, long> places[] = {{DCM_PerFrameFunctionalGroupsSequence, frame},
                                                 {DCM_SharedFunctionalGroupsSequence, 0}};
    for (const auto& [sequence, index] : places) {
        DcmItem* groups = nullptr;
        DcmItem* macro = nullptr;
        OFString value;
        if (data.findAndGetSequenceItem(sequence, groups, index).good() && groups &&
            groups->findAndGetSequenceItem(group, macro, 0).good() && macro &&
            macro->findAndGetOFString(tag, value, position).good())
            return Trimmed(value.c_str());
    }
    return std::nullopt;
}

std::string FrameValue(DcmDataset& data, long frame, const DcmTagKey& group, const DcmTagKey& tag,
                       unsigned long position = 0)
{
    // Adds a third place to the two of GroupValue: the top level of the data set, where a file
    // without functional groups keeps these values.
    return GroupValue(data, frame, group, tag, position).value_or(Value(data, tag, position));
}

// The time of a DICOM date-time (YYYYMMDDHHMMSS.FFFFFF&ZZXX); empty when it
// holds none.
std::string TimeOf(const std::string& dateTime)
{
    // The first 8 characters are the date, so a text no longer than that has no time.
    // "YYYYMMDD123456.5+0100" gives "123456.5": the zone offset is cut off, not applied.
    if (dateTime.size() <= 8)
        return {};
    const std::string time = dateTime.substr(8);
    return time.substr(0, time.find_first_of("+-"));
}

// How many frames the pixel data holds: its length over one frame's bytes,
// or for compressed data its fragments (a fragment never holds parts of two
// frames).
long FramesHeld(DcmDataset& data, const DicomSlice& slice)
{
    DcmElement* element = nullptr;
    if (data.findAndGetElement(DCM_PixelData, element).bad() || !element)
        return 0;
    // The transfer syntax the file was read with decides how to count; only encapsulated data has
    // fragments.
    const E_TransferSyntax syntax = data.getOriginalXfer();
    if (DcmXfer(syntax).isEncapsulated()) {
        auto* pixelData = dynamic_cast<DcmPixelData*>(element);
        DcmPixelSequence* fragments = nullptr;
        if (!pixelData || pixelData->getEncapsulatedRepresentation(syntax, nullptr, fragments).bad() || !fragments)
            return 0;
        // The first item of the sequence is the offset table, not image data: 11 items mean 10
        // fragments. One frame may be spread over several fragments, so this is an upper limit on
        // the frames.
        return fragments->card() > 0 ? static_cast<long>(fragments->card() - 1) : 0;
    }
    const std::optional<int> rows = ParseInt(slice.rows);
    const std::optional<int> columns = ParseInt(slice.columns);
    const std::optional<int> bits = ParseInt(slice.bitsAllocated);
    if (!rows || !columns || !bits || *rows <= 0 || *columns <= 0 || *bits <= 0)
        return 0;
    Uint16 samples = 1;
    data.findAndGetUint16(DCM_SamplesPerPixel, samples);
    using Size = unsigned long long;
    // The product is formed in 64 bits, as 65535 x 65535 pixels of 2 bytes do not fit in 32. Bits
    // round up to whole bytes: 12 bits take 2, so a 512 x 512 frame has 524288 bytes and 5242880
    // bytes hold 10 frames. The lower limit of 1 on the samples keeps the divisor from being zero.
    const Size frameBytes = static_cast<Size>(*rows) * static_cast<Size>(*columns) * std::max<Uint16>(samples, 1) *
                            static_cast<Size>((*bits + 7) / 8);
    return static_cast<long>(std::min<Size>(element->getLength() / frameBytes, LONG_MAX));
}

// A frame without a position of its own: `frame` steps of Spacing Between
// Slices along the normal from the file's position, when the file gives
// all three; otherwise the file's position.
void StepPosition(DcmDataset& data, long frame, DicomSlice& slice)
{
    // Everything is parsed and checked before slice.position is first written, so the position is
    // either stepped in all three coordinates or left as it was.
    const std::optional<double> spacing = ParseDouble(Value(data, DCM_SpacingBetweenSlices));
    double p[3], o[6];
    for (int i = 0; i < 3; ++i) {
        const std::optional<double> value = ParseDouble(slice.position[i]);
        if (!value)
            return;
        p[i] = *value;
    }
    for (int i = 0; i < 6; ++i) {
        const std::optional<double> value = ParseDouble(slice.orientation[i]);
        if (!value)
            return;
        o[i] = *value;
    }
    // The normal is the cross product of the row and column directions. Rows along (1,0,0) and
    // columns along (0,1,0) give (0,0,1); with a spacing of 2.5, frame 4 of a file at z = 10 then
    // lies at z = 20.
    const double n[3] = {o[1] * o[5] - o[2] * o[4], o[2] * o[3] - o[0] * o[5], o[0] * o[4] - o[1] * o[3]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // Written as !(x > 0.0) so that NaN is refused along with zero and negative numbers. Parallel
    // or zero direction vectors give length 0 and would otherwise divide by zero below.
    if (!spacing || !(*spacing > 0.0) || !std::isfinite(*spacing) || !(length > 0.0) || !std::isfinite(length))
        return;
    for (int i = 0; i < 3; ++i) {
        char text[32];
        // Dividing by the length makes the step right for direction vectors that are not of unit
        // length. Seventeen digits let ParseDouble get the same double back.
        std::snprintf(text, sizeof text, "%.17g", p[i] + static_cast<double>(frame) * *spacing * n[i] / length);
        slice.position[i] = text;
    }
}

// The values of one frame that the file may give per frame.
void ReadFrame(DcmDataset& data, long frame, DicomSlice& slice)
{
    slice.frame = frame;
    for (unsigned long i = 0; i < 2; ++i)
        slice.pixelSpacing[i] = FrameValue(data, frame, DCM_PixelMeasuresSequence, DCM_PixelSpacing, i);
    slice.sliceThickness = FrameValue(data, frame, DCM_PixelMeasuresSequence, DCM_SliceThickness);
    for (unsigned long i = 0; i < 6; ++i)
        slice.orientation[i] = FrameValue(data, frame, DCM_PlaneOrientationSequence, DCM_ImageOrientationPatient, i);
    // True only if all three coordinates come from a functional group, per-frame or shared. If one
    // is missing, its value comes from the top level of the data set and the position counts as
    // the file's.
    bool ownPosition = true;
    for (unsigned long i = 0; i < 3; ++i) {
        const std::optional<std::string> value =
            GroupValue(data, frame, DCM_PlanePositionSequence, DCM_ImagePositionPatient, i);
        ownPosition = ownPosition && value.has_value();
        slice.position[i] = value.value_or(Value(data, DCM_ImagePositionPatient, i));
    }
    // StepPosition reads slice.orientation and slice.position, so both must be filled before this
    // call. Frame 0 lies at the file's position and needs no step.
    if (!ownPosition && frame > 0)
        StepPosition(data, frame, slice);
    slice.intercept = FrameValue(data, frame, DCM_PixelValueTransformationSequence, DCM_RescaleIntercept);
    slice.slope = FrameValue(data, frame, DCM_PixelValueTransformationSequence, DCM_RescaleSlope);
    const std::string time = TimeOf(GroupValue(data, frame, DCM_FrameContentSequence, DCM_FrameAcquisitionDateTime)
                                        .value_or(std::string()));
    // Without a time of its own, the frame keeps the file's Acquisition Time, which the slice
    // already carries.
    if (!time.empty())
        slice.acquisitionTime = time;
}

// One slice per frame of the file (DicomSeries.h).
void AddFrames(DcmDataset& data, DicomSlice slice, std::vector<DicomSlice>& slices)
{
    // A missing, unreadable, zero or negative frame count is treated as a single frame.
    const std::optional<int> claimed = ParseInt(Value(data, DCM_NumberOfFrames));
    slice.frames = claimed && *claimed > 1 ? *claimed : 1;
    if (slice.frames > 1) {
        const long held = FramesHeld(data, slice);
        // Too little pixel data does not shorten the stack silently: the file becomes one slice
        // with an error, which Decode reports. It also keeps a huge false frame count from
        // creating that many slices.
        if (held < slice.frames) {
            slice.error = slice.path + " claims " + std::to_string(slice.frames) + " frames; its pixel data holds " +
                          std::to_string(held);
            slice.frames = 1;
        }
    }
    // Each frame starts as a fresh copy of the file's slice and is then changed in place, so a
    // value found for one frame, such as its time, does not carry over to the next.
    for (long f = 0; f < slice.frames; ++f) {
        slices.push_back(slice);
        ReadFrame(data, f, slices.back());
    }
}

} // namespace

// Registers the JPEG, JPEG-LS and RLE decoders that chooseRepresentation needs in Load. The once
// flag lets it be called repeatedly and from several threads. Logging is cut to fatal messages, so
// DCMTK's complaints about odd files do not reach the output.
void InitializeDicom()
{
    static std::once_flag once;
    std::call_once(once, [] {
        OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
        DJDecoderRegistration::registerCodecs();
        DJLSDecoderRegistration::registerCodecs();
        DcmRLEDecoderRegistration::registerCodecs();
    });
}

// Returns false only when the program asked to stop; the slices read until then stay in `slices`,
// which is appended to, not cleared. A file that is no DICOM image is passed over without an
// error.
bool ReadDicomHeaders(const std::vector<std::string>& files, bool allowInvalidHeader, Progress& progress,
                      std::vector<DicomSlice>& slices)
{
    InitializeDicom();
    progress.SetTotal(static_cast<int>(std::min<size_t>(files.size(), INT32_MAX)));
    for (const std::string& file : files) {
        DcmFileFormat format;
        // DCMTK leaves values longer than DCM_MaxReadLength in the file until they are asked for,
        // so this pass does not have to load all the pixel data.
        const OFCondition read =
            format.loadFile(file.c_str(), EXS_Unknown, EGL_noChange, DCM_MaxReadLength, ReadMode(allowInvalidHeader));
        DcmDataset& data = *format.getDataset();
        // A file that breaks off after naming its series (cut short, damaged
        // on the way) is a slice of that series that cannot be decoded: left
        // out, the stack would close its gap and the volume or surface come
        // out short without a word. A file that names no series is no slice.
        const bool damaged = read.bad() && !Value(data, DCM_SeriesInstanceUID).empty();
        if (read.good() || damaged) {
            // A damaged file may break off before its pixel data, so the tag is required only of
            // files that were read whole.
            if (damaged || data.tagExists(DCM_PixelData)) {
                TextDecoder text(data);
                DicomSlice slice;
                slice.path = file;
                slice.sopInstanceUid = Value(data, DCM_SOPInstanceUID);
                slice.seriesInstanceUid = Value(data, DCM_SeriesInstanceUID);
                slice.studyDate = Value(data, DCM_StudyDate);
                slice.seriesNumber = Value(data, DCM_SeriesNumber);
                slice.modality = Value(data, DCM_Modality);
                slice.patientId = text.Text(data, DCM_PatientID, "\\");
                // Names are also divided at '^' and '=', where DICOM text returns to its first
                // character set, so the converter has to know these delimiters as well.
                slice.patientName = text.Text(data, DCM_PatientName, "\\^=");
                slice.seriesDescription = text.Text(data, DCM_SeriesDescription, "\\");
                slice.acquisitionTime = Value(data, DCM_AcquisitionTime);
                slice.instanceNumber = Value(data, DCM_InstanceNumber);
                slice.sliceLocation = Value(data, DCM_SliceLocation);
                slice.rows = Value(data, DCM_Rows);
                slice.columns = Value(data, DCM_Columns);
                slice.bitsAllocated = Value(data, DCM_BitsAllocated);
                slice.paddingValue = Value(data, DCM_PixelPaddingValue);
                slice.paddingRangeLimit = Value(data, DCM_PixelPaddingRangeLimit);
                // The frame data of a damaged file cannot be relied on, so it becomes one slice
                // without going through AddFrames.
                if (damaged) {
                    slice.error = "cannot read " + file + ": " + read.text();
                    slices.push_back(std::move(slice));
                } else
                    AddFrames(data, std::move(slice), slices);
            }
        }
        // Skipped files count as steps too, so the count reaches the total set from files.size().
        if (!progress.Advance())
            return false;
    }
    return true;
}

// Returns one group per Series Instance UID; slices without a UID share a group. The groups come
// in the order of their first path, which does not depend on the order of `slices`.
std::vector<SliceGroup> GroupSeries(const std::vector<DicomSlice>& slices)
{
    std::vector<SliceGroup> groups;
    std::map<std::string, size_t> groupOf;
    std::vector<const DicomSlice*> sorted;
    for (const DicomSlice& slice : slices)
        sorted.push_back(&slice);
    std::sort(sorted.begin(), sorted.end(), [](const DicomSlice* a, const DicomSlice* b) {
        return a->path != b->path ? a->path < b->path : a->frame < b->frame;
    });
    for (const DicomSlice* slice : sorted) {
        // groups.size() is the index a new series would get. For a known series emplace changes
        // nothing and returns the entry with the index of its group.
        const auto [it, added] = groupOf.emplace(slice->seriesInstanceUid, groups.size());
        if (added)
            groups.emplace_back();
        groups[it->second].push_back(slice);
    }
    // The stable sort is essential: frames of one file share its instance number, and only the
    // path and frame order made above keeps them in sequence.
    for (SliceGroup& group : groups)
        std::stable_sort(group.begin(), group.end(), [](const DicomSlice* a, const DicomSlice* b) {
            return OrderNumber(*a) < OrderNumber(*b);
        });
    return groups;
}

// One loaded file with its pixels for all frames. words16 and words8 point into memory owned by
// `format`, so they are valid only as long as this object lives. At most one of them is set, and
// neither when XMedCon did the decoding.
struct PixelDecoder::File
{
    std::string path;
    DcmFileFormat format;
    const Uint16* words16 = nullptr;   // the decoded pixel data, every frame
    const Uint8* words8 = nullptr;
    size_t available = 0;               // values of words16 or words8
    Uint16 bitsStored = 16;
    bool signedValues = false;
    std::vector<int16_t> medconWords;   // XMedCon's signed words, when it decoded the file
    bool fromMedcon = false;
};

PixelDecoder::PixelDecoder(bool allowInvalidHeader, std::string medcon, std::string workFolder)
    : m_allowInvalidHeader(allowInvalidHeader), m_medcon(std::move(medcon)), m_workFolder(std::move(workFolder))
{
}

PixelDecoder::~PixelDecoder() = default;

bool PixelDecoder::Load(const DicomSlice& slice, size_t framePixels, std::string& error)
{
    // Dropping the old file first means two files are never held at once, and after a failed load
    // no stale file is left for Decode to use.
    m_file.reset();
    auto file = std::make_unique<File>();
    file->path = slice.path;
    if (file->format
            .loadFile(slice.path.c_str(), EXS_Unknown, EGL_noChange, DCM_MaxReadLength, ReadMode(m_allowInvalidHeader))
            .bad()) {
        error = "cannot read " + slice.path;
        return false;
    }
    DcmDataset& data = *file->format.getDataset();
    Uint16 bitsAllocated = 0, representation = 0, samples = 1;
    data.findAndGetUint16(DCM_BitsAllocated, bitsAllocated);
    data.findAndGetUint16(DCM_BitsStored, file->bitsStored);
    data.findAndGetUint16(DCM_PixelRepresentation, representation);
    data.findAndGetUint16(DCM_SamplesPerPixel, samples);
    if (samples != 1 || (bitsAllocated != 8 && bitsAllocated != 16)) {
        error = "unsupported pixel layout in " + slice.path;
        return false;
    }
    // Keeps bitsStored between 1 and bitsAllocated, as the shifts in Decode depend on it. A
    // missing value falls back to all the allocated bits.
    if (file->bitsStored == 0 || file->bitsStored > bitsAllocated)
        file->bitsStored = bitsAllocated;
    file->signedValues = representation == 1;
    // Converts the pixel data in memory to uncompressed little-endian form; data that is not
    // compressed needs no decoder. Failure here means no registered decoder could handle it, and
    // XMedCon is tried if a path to it was given.
    const bool decoded = data.chooseRepresentation(EXS_LittleEndianExplicit, nullptr).good() &&
                         data.canWriteXfer(EXS_LittleEndianExplicit);
    if (!decoded) {
        if (m_medcon.empty()) {
            error = "cannot decode the pixel data of " + slice.path;
            return false;
        }
        // XMedCon converts the whole file at once, so the size to expect covers all frames, and
        // later frames are taken from medconWords without running it again.
        if (!DecodeWithMedcon(slice, m_medcon, m_workFolder, framePixels * static_cast<size_t>(slice.frames),
                              file->medconWords, error))
            return false;
        file->fromMedcon = true;
    } else {
        // The pixel data's own length is checked against each frame before
        // anything of a frame's size is made: a header may claim 65535 x
        // 65535 over a few kilobytes.
        unsigned long available = 0;
        const bool found =
            bitsAllocated == 16
                ? data.findAndGetUint16Array(DCM_PixelData, file->words16, &available).good() && file->words16
                : data.findAndGetUint8Array(DCM_PixelData, file->words8, &available).good() && file->words8;
        // Pixel data that cannot be fetched is no failure here; it leaves 0 values available, and
        // Decode then reports too few pixels.
        file->available = found ? available : 0;
    }
    // The file is handed over only when it is complete; each earlier return leaves m_file empty.
    m_file = std::move(file);
    return true;
}

bool PixelDecoder::Decode(const DicomSlice& slice, std::vector<int16_t>& pixels, bool& unsignedWords,
                          std::string& error)
{
    if (!slice.error.empty()) {
        error = slice.error;
        return false;
    }
    const std::optional<int> rows = ParseInt(slice.rows);
    const std::optional<int> columns = ParseInt(slice.columns);
    if (!rows || !columns || *rows <= 0 || *columns <= 0) {
        error = "no image size in " + slice.path;
        return false;
    }
    const size_t count = static_cast<size_t>(*rows) * static_cast<size_t>(*columns);
    // The path identifies the loaded file, so the frames of a multi-frame file are read and
    // decompressed once as long as no slice of another file comes between them.
    if ((!m_file || m_file->path != slice.path) && !Load(slice, count, error))
        return false;
    const File& file = *m_file;
    // Frames lie one after the other: frame 3 of a 512 x 512 file starts at value 786432.
    const size_t first = static_cast<size_t>(slice.frame) * count;
    if (file.fromMedcon) {
        if (file.medconWords.size() < first + count) {
            error = "medcon gave no usable pixels for " + slice.path;
            return false;
        }
        pixels.assign(file.medconWords.begin() + static_cast<std::ptrdiff_t>(first),
                      file.medconWords.begin() + static_cast<std::ptrdiff_t>(first + count));
        // XMedCon was asked for signed words, so this holds whatever the file's own pixel
        // representation says.
        unsignedWords = false;
        return true;
    }
    if (file.available < first + count) {
        error = "too few pixels in " + slice.path;
        return false;
    }
    // Bits above bitsStored may hold something other than the pixel value and are masked off. For
    // 12 bits the mask is 4095 and the sign bit 2048. The 32-bit type keeps the shift by 16 valid.
    const uint32_t mask = (uint32_t(1) << file.bitsStored) - 1;
    const uint32_t signBit = uint32_t(1) << (file.bitsStored - 1);
    const bool signedValues = file.signedValues;
    const auto convert = [&](uint32_t raw) -> int16_t {
        const uint32_t stored = raw & mask;
        // Extends the sign from the stored width to 16 bits: with 12 bits, 4095 becomes 4095 -
        // 4095 - 1 = -1 and 2048 becomes -2048.
        if (signedValues && (stored & signBit))
            return static_cast<int16_t>(static_cast<long>(stored) - static_cast<long>(mask) - 1);
        // An unsigned 16-bit value of 40000 is held as -25536; unsignedWords tells the caller to
        // read the words back as unsigned.
        return static_cast<int16_t>(static_cast<uint16_t>(stored));   // unsigned: the bits of the value
    };
    pixels.resize(count);
    for (size_t i = 0; i < count; ++i)
        pixels[i] = convert(file.words16 ? file.words16[first + i] : file.words8[first + i]);
    unsignedWords = !signedValues;
    return true;
}

// The 28 names must match the fields of TagListRow one for one. A tag with several values has its
// name over the first and blanks over the others, as with the six numbers of the orientation.
std::vector<std::string> TagListHeader()
{
    return {"FileName",    "(0008:0018)", "(0020:000E)", "(0008:0060)", "(0028:0010)", "(0028:0011)",
            "(0028:0030)", "",            "(0020:0037)", "",            "",            "",
            "",            "",            "(0020:0013)", "ImageNumber", "(0020:0032)", "",
            "",            "(0028:1052)", "(0028:1053)", "(0008:0032)", "(0028:0100)", "(0028:0103)",
            "(0018:0050)", "(0028:0120)", "(0028:0121)", "RAWFile"};
}

std::vector<std::string> TagListRow(const DicomSlice& slice, int imageNumber, const std::string& rawFile,
                                    bool unsignedWords)
{
    std::vector<std::string> row = {slice.path, slice.sopInstanceUid, slice.seriesInstanceUid, slice.modality,
                                    slice.rows, slice.columns, slice.pixelSpacing[0], slice.pixelSpacing[1]};
    for (const std::string& value : slice.orientation)
        row.push_back(value);
    row.push_back(slice.instanceNumber);
    row.push_back(std::to_string(imageNumber));
    for (const std::string& value : slice.position)
        row.push_back(value);
    // The "0" or "1" describes the words as decoded, not the file's header: pixels from XMedCon
    // are listed as signed even if the file declares them unsigned.
    row.insert(row.end(), {slice.intercept, slice.slope, slice.acquisitionTime, slice.bitsAllocated,
                           unsignedWords ? "0" : "1", slice.sliceThickness, slice.paddingValue,
                           slice.paddingRangeLimit, rawFile});
    return row;
}

// Writes each byte as '%' and two hex digits, letters and digits included: "A b" becomes
// "%41%20%62". The loop variable is unsigned so that a byte such as E9 prints as two digits and is
// not widened as a negative number. Each piece fills the buffer exactly, with the closing zero.
std::string PercentHex(const std::string& bytes)
{
    std::string text;
    char piece[4];
    for (unsigned char c : bytes) {
        std::snprintf(piece, sizeof piece, "%%%02X", c);
        text += piece;
    }
    return text;
}

} // namespace Converter
