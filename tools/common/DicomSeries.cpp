#include "tools/common/DicomSeries.h"

#include "platform/mfc/CString.h"
#include "platform/win32/Process.h"
#include "tools/common/ConverterCommon.h"
#include "volume/import/DicomText.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcspchrs.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <dcmtk/oflog/oflog.h>

#include <algorithm>
#include <climits>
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
        if (data.findAndGetOFStringArray(DCM_SpecificCharacterSet, declared).bad() || Trimmed(declared.c_str()).empty())
            return;
        m_declared = true;
        size_t start = 0;
        const std::string all = declared.c_str();
        for (size_t end = all.find('\\'); ; end = all.find('\\', start)) {
            m_terms.push_back(Trimmed(all.substr(start, end == std::string::npos ? std::string::npos : end - start)));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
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

E_FileReadMode ReadMode(bool allowInvalidHeader) { return allowInvalidHeader ? ERM_autoDetect : ERM_fileOnly; }

// The instance number for ordering; files without one come last.
long OrderNumber(const DicomSlice& slice)
{
    const std::optional<int> number = ParseInt(slice.instanceNumber);
    return number ? *number : LONG_MAX;
}

// XMedCon's conversion of one file to signed 16-bit little-endian raw data.
bool DecodeWithMedcon(const DicomSlice& slice, const std::string& medcon, const std::string& workFolder,
                      size_t expected, std::vector<int16_t>& pixels, std::string& error)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = fs::path(workFolder) / "medcon";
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
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() != ".bin" || fs::file_size(entry.path(), ec) != expected * 2)
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        pixels.resize(expected);
        if (in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(expected * 2)))
            return true;
    }
    error = "medcon gave no usable pixels for " + slice.path;
    return false;
}

} // namespace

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

bool ReadDicomHeaders(const std::vector<std::string>& files, bool allowInvalidHeader, Progress& progress,
                      std::vector<DicomSlice>& slices)
{
    InitializeDicom();
    progress.SetTotal(static_cast<int>(std::min<size_t>(files.size(), INT32_MAX)));
    for (const std::string& file : files) {
        DcmFileFormat format;
        if (format.loadFile(file.c_str(), EXS_Unknown, EGL_noChange, DCM_MaxReadLength, ReadMode(allowInvalidHeader))
                .good()) {
            DcmDataset& data = *format.getDataset();
            if (data.tagExists(DCM_PixelData)) {
                TextDecoder text(data);
                DicomSlice slice;
                slice.path = file;
                slice.sopInstanceUid = Value(data, DCM_SOPInstanceUID);
                slice.seriesInstanceUid = Value(data, DCM_SeriesInstanceUID);
                slice.studyDate = Value(data, DCM_StudyDate);
                slice.seriesNumber = Value(data, DCM_SeriesNumber);
                slice.modality = Value(data, DCM_Modality);
                slice.patientId = text.Text(data, DCM_PatientID, "\\");
                slice.patientName = text.Text(data, DCM_PatientName, "\\^=");
                slice.seriesDescription = text.Text(data, DCM_SeriesDescription, "\\");
                slice.acquisitionTime = Value(data, DCM_AcquisitionTime);
                slice.instanceNumber = Value(data, DCM_InstanceNumber);
                slice.sliceLocation = Value(data, DCM_SliceLocation);
                slice.rows = Value(data, DCM_Rows);
                slice.columns = Value(data, DCM_Columns);
                for (unsigned long i = 0; i < 2; ++i)
                    slice.pixelSpacing[i] = Value(data, DCM_PixelSpacing, i);
                for (unsigned long i = 0; i < 6; ++i)
                    slice.orientation[i] = Value(data, DCM_ImageOrientationPatient, i);
                for (unsigned long i = 0; i < 3; ++i)
                    slice.position[i] = Value(data, DCM_ImagePositionPatient, i);
                slice.intercept = Value(data, DCM_RescaleIntercept);
                slice.slope = Value(data, DCM_RescaleSlope);
                slice.bitsAllocated = Value(data, DCM_BitsAllocated);
                slice.pixelRepresentation = Value(data, DCM_PixelRepresentation);
                slices.push_back(std::move(slice));
            }
        }
        if (!progress.Advance())
            return false;
    }
    return true;
}

std::vector<SliceGroup> GroupSeries(const std::vector<DicomSlice>& slices)
{
    std::vector<SliceGroup> groups;
    std::map<std::string, size_t> groupOf;
    std::vector<const DicomSlice*> sorted;
    for (const DicomSlice& slice : slices)
        sorted.push_back(&slice);
    std::sort(sorted.begin(), sorted.end(), [](const DicomSlice* a, const DicomSlice* b) { return a->path < b->path; });
    for (const DicomSlice* slice : sorted) {
        const auto [it, added] = groupOf.emplace(slice->seriesInstanceUid, groups.size());
        if (added)
            groups.emplace_back();
        groups[it->second].push_back(slice);
    }
    for (SliceGroup& group : groups)
        std::stable_sort(group.begin(), group.end(), [](const DicomSlice* a, const DicomSlice* b) {
            return OrderNumber(*a) < OrderNumber(*b);
        });
    return groups;
}

bool DecodePixels(const DicomSlice& slice, bool allowInvalidHeader, const std::string& medcon,
                  const std::string& workFolder, std::vector<int16_t>& pixels, std::string& error)
{
    const std::optional<int> rows = ParseInt(slice.rows);
    const std::optional<int> columns = ParseInt(slice.columns);
    if (!rows || !columns || *rows <= 0 || *columns <= 0) {
        error = "no image size in " + slice.path;
        return false;
    }
    const size_t count = static_cast<size_t>(*rows) * static_cast<size_t>(*columns);
    DcmFileFormat format;
    if (format.loadFile(slice.path.c_str(), EXS_Unknown, EGL_noChange, DCM_MaxReadLength, ReadMode(allowInvalidHeader))
            .bad()) {
        error = "cannot read " + slice.path;
        return false;
    }
    DcmDataset& data = *format.getDataset();
    Uint16 bitsAllocated = 0, bitsStored = 0, representation = 0, samples = 1;
    data.findAndGetUint16(DCM_BitsAllocated, bitsAllocated);
    data.findAndGetUint16(DCM_BitsStored, bitsStored);
    data.findAndGetUint16(DCM_PixelRepresentation, representation);
    data.findAndGetUint16(DCM_SamplesPerPixel, samples);
    if (samples != 1 || (bitsAllocated != 8 && bitsAllocated != 16)) {
        error = "unsupported pixel layout in " + slice.path;
        return false;
    }
    if (bitsStored == 0 || bitsStored > bitsAllocated)
        bitsStored = bitsAllocated;
    const bool decoded = data.chooseRepresentation(EXS_LittleEndianExplicit, nullptr).good() &&
                         data.canWriteXfer(EXS_LittleEndianExplicit);
    if (!decoded) {
        if (!medcon.empty())
            return DecodeWithMedcon(slice, medcon, workFolder, count, pixels, error);
        error = "cannot decode the pixel data of " + slice.path;
        return false;
    }
    const uint32_t mask = (uint32_t(1) << bitsStored) - 1;
    const uint32_t signBit = uint32_t(1) << (bitsStored - 1);
    const auto convert = [&](uint32_t raw) -> int16_t {
        const uint32_t stored = raw & mask;
        long value = static_cast<long>(stored);
        if (representation == 1 && (stored & signBit))
            value -= static_cast<long>(mask) + 1;
        return static_cast<int16_t>(std::clamp<long>(value, INT16_MIN, INT16_MAX));
    };
    // The pixel data's own length is checked against rows x columns before
    // anything of that size is made: a header may claim 65535 x 65535 over a
    // few kilobytes.
    unsigned long available = 0;
    if (bitsAllocated == 16) {
        const Uint16* values = nullptr;
        if (data.findAndGetUint16Array(DCM_PixelData, values, &available).bad() || !values || available < count) {
            error = "too few pixels in " + slice.path;
            return false;
        }
        pixels.resize(count);
        for (size_t i = 0; i < count; ++i)
            pixels[i] = convert(values[i]);
    } else {
        const Uint8* values = nullptr;
        if (data.findAndGetUint8Array(DCM_PixelData, values, &available).bad() || !values || available < count) {
            error = "too few pixels in " + slice.path;
            return false;
        }
        pixels.resize(count);
        for (size_t i = 0; i < count; ++i)
            pixels[i] = convert(values[i]);
    }
    return true;
}

std::vector<std::string> TagListHeader()
{
    return {"FileName",    "(0008:0018)", "(0020:000E)", "(0008:0060)", "(0028:0010)", "(0028:0011)",
            "(0028:0030)", "",            "(0020:0037)", "",            "",            "",
            "",            "",            "(0020:0013)", "ImageNumber", "(0020:0032)", "",
            "",            "(0028:1052)", "(0028:1053)", "(0008:0032)", "(0028:0100)", "(0028:0103)",
            "RAWFile"};
}

std::vector<std::string> TagListRow(const DicomSlice& slice, int imageNumber, const std::string& rawFile)
{
    std::vector<std::string> row = {slice.path, slice.sopInstanceUid, slice.seriesInstanceUid, slice.modality,
                                    slice.rows, slice.columns, slice.pixelSpacing[0], slice.pixelSpacing[1]};
    for (const std::string& value : slice.orientation)
        row.push_back(value);
    row.push_back(slice.instanceNumber);
    row.push_back(std::to_string(imageNumber));
    for (const std::string& value : slice.position)
        row.push_back(value);
    row.insert(row.end(), {slice.intercept, slice.slope, slice.acquisitionTime, slice.bitsAllocated,
                           slice.pixelRepresentation, rawFile});
    return row;
}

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
