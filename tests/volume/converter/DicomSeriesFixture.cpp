/*
 * Builds DICOM data sets in memory from Slice values and saves them as files for tests to read
 * back. AxialSeries computes positions, instance numbers and pixels without touching the disk;
 * WriteSeries then names the files and passes the slices on to WriteSlice one at a time.
 * WriteSlice registers the encoders, fills the data set, compresses it if asked and saves it.
 * Failures are reported through GoogleTest assertions, so the writing functions have to run inside
 * a test.
 */
#include "tests/volume/converter/DicomSeriesFixture.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcvrss.h>
#include <dcmtk/dcmdata/dcvrus.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpeg/djrplol.h>
#include <dcmtk/dcmjpls/djencode.h>
#include <dcmtk/dcmjpls/djrparam.h>
#include <dcmtk/oflog/oflog.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

namespace DicomFixture {

namespace {

// Compression in WriteSlice looks codecs up in DCMTK's process-wide registry, so this has to run
// before chooseRepresentation. The once_flag makes repeated calls harmless, also from several
// threads. The log level is process-wide too: after the first call DCMTK prints only fatal
// messages.
void RegisterEncoders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        OFLog::configure(OFLogger::FATAL_LOG_LEVEL);
        DJEncoderRegistration::registerCodecs();
        // Raw (not cooked) JPEG-LS encoding: the cooked path of this DCMTK
        // crashes on data sets built in memory.
        DJLSEncoderRegistration::registerCodecs(0, 0, 0, 0, OFFalse);
        DcmRLEEncoderRegistration::registerCodecs();
    });
}

// Uncompressed takes the default branch, and so would an enumerator added without its own case: it
// would get the explicit little endian syntax instead of an error.
E_TransferSyntax SyntaxOf(Encoding encoding)
{
    switch (encoding) {
    case Encoding::JpegLossless: return EXS_JPEGProcess14SV1;
    case Encoding::JpegLs: return EXS_JPEGLSLossless;
    case Encoding::Rle: return EXS_RLELossless;
    default: return EXS_LittleEndianExplicit;
    }
}

} // namespace

// A failed ASSERT_TRUE records the failure and returns from this function only, so a caller such
// as WriteSeries carries on with its next slice. The size of slice.pixels is not compared with
// rows, columns and frames; the caller has to keep them consistent.
void WriteSlice(const std::string& path, const Slice& slice, Encoding encoding)
{
    RegisterEncoders();
    DcmFileFormat format;
    DcmDataset& data = *format.getDataset();
    char uid[100];
    data.putAndInsertString(DCM_SOPClassUID, UID_CTImageStorage);
    // The instance UID is new on every call, so writing the same slice twice gives two distinct
    // instances. The study UID is fixed, and slices belong to one series when their seriesUid is
    // equal.
    data.putAndInsertString(DCM_SOPInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
    data.putAndInsertString(DCM_StudyInstanceUID, "1.2.826.0.1.3680043.2.1125.7");
    data.putAndInsertString(DCM_SeriesInstanceUID, slice.seriesUid.c_str());
    data.putAndInsertString(DCM_Modality, "CT");
    // Text is stored byte for byte, with no conversion: the caller must supply names and
    // descriptions already encoded in the declared character set.
    if (!slice.characterSet.empty())
        data.putAndInsertString(DCM_SpecificCharacterSet, slice.characterSet.c_str());
    data.putAndInsertString(DCM_PatientName, slice.patientName.c_str());
    if (!slice.seriesDescription.empty())
        data.putAndInsertString(DCM_SeriesDescription, slice.seriesDescription.c_str());
    data.putAndInsertString(DCM_PatientID, "ID42");
    data.putAndInsertString(DCM_StudyDate, "20240102");
    data.putAndInsertString(DCM_SeriesNumber, "3");
    // Unlike the optional attributes, these two have no test for empty: an empty string gives an
    // attribute that is present but has no value.
    data.putAndInsertString(DCM_InstanceNumber, slice.instanceNumber.c_str());
    data.putAndInsertString(DCM_AcquisitionTime, slice.acquisitionTime.c_str());
    data.putAndInsertUint16(DCM_SamplesPerPixel, 1);
    data.putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    data.putAndInsertUint16(DCM_Rows, static_cast<Uint16>(slice.rows));
    data.putAndInsertUint16(DCM_Columns, static_cast<Uint16>(slice.columns));
    data.putAndInsertUint16(DCM_BitsAllocated, 16);
    data.putAndInsertUint16(DCM_BitsStored, 16);
    data.putAndInsertUint16(DCM_HighBit, 15);
    data.putAndInsertUint16(DCM_PixelRepresentation, slice.signedPixels ? 1 : 0);
    // From here on an empty string leaves the attribute out of the file altogether, which differs
    // from storing it without a value.
    if (!slice.pixelSpacing.empty())
        data.putAndInsertString(DCM_PixelSpacing, slice.pixelSpacing.c_str());
    if (!slice.orientation.empty())
        data.putAndInsertString(DCM_ImageOrientationPatient, slice.orientation.c_str());
    if (!slice.position.empty())
        data.putAndInsertString(DCM_ImagePositionPatient, slice.position.c_str());
    if (!slice.intercept.empty())
        data.putAndInsertString(DCM_RescaleIntercept, slice.intercept.c_str());
    if (!slice.slope.empty())
        data.putAndInsertString(DCM_RescaleSlope, slice.slope.c_str());
    if (!slice.sliceThickness.empty())
        data.putAndInsertString(DCM_SliceThickness, slice.sliceThickness.c_str());
    if (!slice.spacingBetweenSlices.empty())
        data.putAndInsertString(DCM_SpacingBetweenSlices, slice.spacingBetweenSlices.c_str());
    if (!slice.paddingValue.empty()) {
        // Its value representation is that of the pixels.
        const int padding = std::stoi(slice.paddingValue);
        DcmElement* element = nullptr;
        // The DICOM dictionary allows either SS or US for this tag, so the element is built with
        // an explicit representation instead of through putAndInsertString. A padding of -2000 is
        // stored as -2000 with signed pixels, but as 63536 with unsigned ones.
        if (slice.signedPixels) {
            element = new DcmSignedShort(DcmTag(DCM_PixelPaddingValue, EVR_SS));
            element->putSint16(static_cast<Sint16>(padding));
        } else {
            element = new DcmUnsignedShort(DcmTag(DCM_PixelPaddingValue, EVR_US));
            element->putUint16(static_cast<Uint16>(padding));
        }
        // The data set owns the element once it is inserted, so it must not be deleted here; the
        // second argument replaces an element already present.
        ASSERT_TRUE(data.insert(element, true).good());
    }
    if (slice.frames != 1)
        data.putAndInsertString(DCM_NumberOfFrames, std::to_string(slice.frames).c_str());
    // Item f belongs to frame f. The number of positions is independent of slice.frames, so the
    // caller has to make them match. The item pointers belong to the data set.
    for (size_t f = 0; f < slice.framePositions.size(); ++f) {
        DcmItem* frame = nullptr;
        DcmItem* position = nullptr;
        ASSERT_TRUE(data.findOrCreateSequenceItem(DCM_PerFrameFunctionalGroupsSequence, frame, static_cast<long>(f)).good());
        ASSERT_TRUE(frame->findOrCreateSequenceItem(DCM_PlanePositionSequence, position, 0).good());
        position->putAndInsertString(DCM_ImagePositionPatient, slice.framePositions[f].c_str());
    }
    if (!slice.sharedPixelSpacing.empty()) {
        DcmItem* shared = nullptr;
        DcmItem* measures = nullptr;
        ASSERT_TRUE(data.findOrCreateSequenceItem(DCM_SharedFunctionalGroupsSequence, shared, 0).good());
        ASSERT_TRUE(shared->findOrCreateSequenceItem(DCM_PixelMeasuresSequence, measures, 0).good());
        measures->putAndInsertString(DCM_PixelSpacing, slice.sharedPixelSpacing.c_str());
    }
    // The conversion keeps the 16 bits of each value: -1 becomes 65535, and Pixel Representation
    // tells a reader which of the two is meant.
    std::vector<Uint16> pixels(slice.pixels.begin(), slice.pixels.end());
    data.putAndInsertUint16Array(DCM_PixelData, pixels.data(), static_cast<unsigned long>(pixels.size()));
    const E_TransferSyntax syntax = SyntaxOf(encoding);
    // The encoders are given their parameters explicitly (lossless).
    DJ_RPLossless jpegParameter(1, 0);
    // A permitted deviation of 0 together with the lossless flag keeps the pixel values exact. RLE
    // takes no parameter, so its pointer stays null.
    DJLSRepresentationParameter jpegLsParameter(0, OFTrue);
    const DcmRepresentationParameter* parameter = nullptr;
    if (encoding == Encoding::JpegLossless)
        parameter = &jpegParameter;
    else if (encoding == Encoding::JpegLs)
        parameter = &jpegLsParameter;
    // The pixels are put in uncompressed, so the plain case needs no conversion. In the others the
    // compressed form must exist before saveFile is asked for the same syntax.
    if (encoding != Encoding::Uncompressed) {
        ASSERT_TRUE(data.chooseRepresentation(syntax, parameter).good()) << "cannot compress " << path;
    }
    ASSERT_TRUE(format.saveFile(path.c_str(), syntax).good()) << "cannot write " << path;
}

// Copies base for every slice and overwrites only its position, instance number and pixels; a
// count of 0 or less gives an empty vector. A negative gap makes z decrease while the instance
// numbers still increase.
std::vector<Slice> AxialSeries(int count, double z0, double gap, Slice base)
{
    std::vector<Slice> slices;
    for (int i = 0; i < count; ++i) {
        Slice slice = base;
        char position[64];
        // With z0 = 5 and gap = 2.5, slice 2 gets "10\-20\10". %g keeps six significant digits, so
        // 1234.5678 would be written as 1234.57.
        std::snprintf(position, sizeof position, "10\\-20\\%g", z0 + gap * i);
        slice.position = position;
        slice.instanceNumber = std::to_string(i + 1);
        slice.pixels.resize(static_cast<size_t>(slice.rows * slice.columns));
        for (int r = 0; r < slice.rows; ++r)
            for (int c = 0; c < slice.columns; ++c)
                slice.pixels[static_cast<size_t>(r * slice.columns + c)] = static_cast<int16_t>(100 * i + 10 * r + c + 1);
        slices.push_back(slice);
    }
    return slices;
}

// File names follow the order of the vector, starting at IMG0001, while instance number and
// position travel with the slice. Reordering the vector therefore gives files whose name order
// differs from their spatial order.
void WriteSeries(const std::string& folder, const std::vector<Slice>& slices, Encoding encoding)
{
    std::filesystem::create_directories(folder);
    for (size_t i = 0; i < slices.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/IMG%04zu", i + 1);
        WriteSlice(folder + name, slices[i], encoding);
    }
}

} // namespace DicomFixture
