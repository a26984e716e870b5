// DICOM files as the converters see them: the attributes they list, the
// series groups, and pixels decoded to 16-bit words.
//
// ReadDicomHeaders reads every file that DCMTK can parse as DICOM and that
// holds pixel data; with allowInvalidHeader also files without the DICOM
// file meta header (bare data sets, ACR-NEMA style). Other files are skipped.
// The text attributes (patient ID and name, series description) are decoded
// to UTF-8: as the file's Specific Character Set declares, or without one as
// UTF-8 or else the Japanese code page (volume/import/DicomText.h); bytes
// that follow none of these are kept as stored. Values are trimmed.
//
// Every frame of a file is a slice of its own (DicomSlice::frame): a
// multi-frame file (Number of Frames above 1) gives one slice per frame,
// with the geometry and rescale of its frame where the file gives them per
// frame (enhanced images: the frame's item of the Per-frame Functional Groups
// Sequence, else the Shared Functional Groups Sequence: Plane Position,
// Plane Orientation, Pixel Measures, Pixel Value Transformation, Frame
// Content), else the file's own; a frame without a position of its own lies
// Spacing Between Slices (0018,0088) further along the normal than the one
// before it when the file gives that, else at the file's position (the
// stacking then asks for the gap). A file that claims more frames than its
// pixel data holds gives one slice that cannot be decoded (its error says
// why), before anything is made per frame.
//
// GroupSeries: one group per series instance UID, in the order in which the
// groups' first files come (files sorted by path); the slices of a group
// ordered by instance number (files without one last), then by path and
// frame.
//
// PixelDecoder: the pixels of one frame as 16-bit words, row after row:
// signed values, or for unsigned pixels (pixel representation 0) the bits of
// their unsigned values, so that all of 0..65535 is kept. Compressed pixel
// data is decoded (JPEG, JPEG-LS, RLE); stored values keep their bits-stored
// width. When DCMTK cannot decode the data and a medcon program is given,
// XMedCon converts the file instead (its signed 16-bit raw output of every
// frame, read back with its size checked). The decoder keeps the last file it
// decoded, so that the frames of one file are decoded once.
//
// The tag-list row (TagListHeader / TagListRow) holds, in this order:
// "FileName", "(0008:0018)", "(0020:000E)", "(0008:0060)", "(0028:0010)",
// "(0028:0011)", "(0028:0030)" and its second value, "(0020:0037)" and its
// five further values, "(0020:0013)", "ImageNumber" (column 16, the slice's
// 1-based place in its group), "(0020:0032)" and two further values,
// "(0028:1052)", "(0028:1053)", "(0008:0032)", "(0028:0100)", "(0028:0103)"
// (the representation of the raw words: 0 unsigned, 1 signed), "(0018:0050)"
// (slice thickness), "(0028:0120)" and "(0028:0121)" (pixel padding value
// and range limit, as the file stores them), "RAWFile"; the list writer adds
// an empty last column.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Converter {

class Progress;

struct DicomSlice
{
    std::string path;
    std::string sopInstanceUid;
    std::string seriesInstanceUid;
    std::string studyDate;
    std::string seriesNumber;
    std::string modality;
    std::string patientId;
    std::string patientName;
    std::string seriesDescription;
    std::string acquisitionTime;
    std::string instanceNumber;
    std::string sliceLocation;
    std::string rows;
    std::string columns;
    std::string pixelSpacing[2];
    std::string orientation[6];
    std::string position[3];
    std::string intercept;
    std::string slope;
    std::string bitsAllocated;
    std::string sliceThickness;
    std::string paddingValue;
    std::string paddingRangeLimit;
    long frame = 0;    // of the file, from 0
    long frames = 1;   // in the file
    std::string error; // why the slice cannot be decoded, found while reading the header
};

using SliceGroup = std::vector<const DicomSlice*>;

// Registers the decoders once and quiets DCMTK's log.
void InitializeDicom();

// False when the program asked to stop (progress: one step per file).
bool ReadDicomHeaders(const std::vector<std::string>& files, bool allowInvalidHeader, Progress& progress,
                      std::vector<DicomSlice>& slices);
std::vector<SliceGroup> GroupSeries(const std::vector<DicomSlice>& slices);

class PixelDecoder
{
public:
    // medcon: XMedCon's program, or empty; workFolder: where it may write.
    PixelDecoder(bool allowInvalidHeader, std::string medcon, std::string workFolder);
    ~PixelDecoder();
    PixelDecoder(const PixelDecoder&) = delete;
    PixelDecoder& operator=(const PixelDecoder&) = delete;

    // False with the reason when the frame cannot be decoded.
    bool Decode(const DicomSlice& slice, std::vector<int16_t>& pixels, bool& unsignedWords, std::string& error);

private:
    struct File;
    bool Load(const DicomSlice& slice, size_t framePixels, std::string& error);

    bool m_allowInvalidHeader;
    std::string m_medcon;
    std::string m_workFolder;
    std::unique_ptr<File> m_file;
};

std::vector<std::string> TagListHeader();
// unsignedWords: what PixelDecoder::Decode said of the slice's words.
std::vector<std::string> TagListRow(const DicomSlice& slice, int imageNumber, const std::string& rawFile,
                                    bool unsignedWords);

// "%XX" for every byte: the list form of the patient fields.
std::string PercentHex(const std::string& bytes);

} // namespace Converter
