// Small DICOM series made at test time with DCMTK: CT-like slices with
// chosen sizes, spacing, orientation, positions, rescale and pixels, stored
// uncompressed or compressed (JPEG lossless, JPEG-LS, RLE).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DicomFixture {

enum class Encoding
{
    Uncompressed,
    JpegLossless,
    JpegLs,
    Rle
};

struct Slice
{
    int rows = 4;
    int columns = 5;
    std::string pixelSpacing = "0.5\\0.8";   // between rows \ between columns
    std::string orientation = "1\\0\\0\\0\\1\\0";
    std::string position = "0\\0\\0";        // empty: no position attribute
    std::string intercept = "-1024";
    std::string slope = "1";
    std::string instanceNumber = "1";
    std::string acquisitionTime = "101500";
    std::string seriesUid = "1.2.826.0.1.3680043.2.1125.1";
    std::string patientName = "Test^Patient";   // bytes as stored
    std::string characterSet;                    // Specific Character Set; empty: none declared
    std::string seriesDescription;               // bytes as stored; empty: none
    bool signedPixels = true;
    std::vector<int16_t> pixels;              // rows x columns, row after row, frame after frame (16-bit words)
    std::string sliceThickness;               // Slice Thickness; empty: none
    std::string spacingBetweenSlices;         // Spacing Between Slices; empty: none
    std::string paddingValue;                 // Pixel Padding Value (SS or US as the pixels); empty: none
    int frames = 1;                           // Number of Frames, written when not 1
    // One Plane Position per frame in the Per-frame Functional Groups
    // Sequence, and the pixel spacing in the Shared Functional Groups
    // Sequence (an enhanced multi-frame image); empty: none.
    std::vector<std::string> framePositions;
    std::string sharedPixelSpacing;
};

// Writes the slice as a DICOM file (with its file meta header).
void WriteSlice(const std::string& path, const Slice& slice, Encoding encoding = Encoding::Uncompressed);

// A series of `count` axial slices of `base` (4 x 5 unless changed) at z =
// z0 + i gap, written in the folder as "IMGnnnn" (no extension) in the order
// given by `order` (file i holds slice order[i]); pixel (r, c) of slice i is
// 100 i + 10 r + c + 1.
std::vector<Slice> AxialSeries(int count, double z0, double gap, Slice base = Slice());
void WriteSeries(const std::string& folder, const std::vector<Slice>& slices, Encoding encoding = Encoding::Uncompressed);

} // namespace DicomFixture
