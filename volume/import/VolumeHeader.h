// VolumeHeader: what describes a volume file set in memory, and the readers
// and writers of its header forms.
//
// Element type codes (also the first line of a ".tsv"): 0 unsigned 8-bit,
// 1 unsigned 16-bit, 2 float, 3 double, 4 ON_3fVector, 5 ON_3dVector. The
// element data (".raw", and the label files) is nx * ny * nz elements, the
// first index fastest, host byte order (little-endian), nothing else; the
// block starts `dataOffset` bytes into the file (a ".vgi" SkipHeader, a
// MetaImage HeaderSize; -1: the block ends the file).
//
// ".tsv": seven lines ended by CR LF: type; offset (0-65535); nx ny nz
// (tabs between); origin; vectorX; vectorY; vectorZ (three numbers each,
// each the shortest text that reads back as the same double). Reading accepts LF too and any white space
// between values; values after the needed ones are ignored. Whole numbers
// are digits only: a sign (so "-1" in an unsigned field), a value beyond its
// field's range or a size of 0 is an error, as is a size product that does
// not fit in memory addresses, and so is an origin or axis that is not
// finite (in every header form).
//
// The readers fill only the fields they know: ReadTsvVolumeHeader all but
// dataOffset; ReadMhdiVolumeHeader type (MetaImage 1, 3, 4), shape, origin,
// axes (the unrotated extents times the transform matrix) and dataOffset;
// ReadVgiVolumeHeader type (VG 1, 3), shape, axes and dataOffset;
// ParseRawFileNameConvention type, shape and axes from a name such as
// "knee-uint16-512x512x300-0.35.raw" (ASCII letters lower-cased; the type
// word, the sizes and the spacing are three consecutive '-'-separated parts;
// a spacing of 0, or none, is 1). ApplyVolumeHeader gives a raster a
// zero-filled array of the header's type and shape and its geometry;
// FillVolumeHeader reads all fields from a voxel shape (octrees: float).
//
// Errors (texts in DicomStrings.h): the standard stream failure for a
// ".tsv" that cannot be opened or lacks a line or a number (a line that
// holds a word or "nan" where a number should be), naming the file and the
// line ("volume header <path>, line 5: \"nan\" is not a number"); "cannot write
// <path>" for one that cannot be written (all or nothing); "invalid number in volume header"; "invalid volume size"; "can not
// read mhdi file."; "unsupported voxel type." (readers);
// "unsupported voxel type" (apply, fill); "volume path does not exist.";
// "cannot dicide voxel type from file name"; "cannot dicide voxel size from
// file name". Model thread for the last two; the others any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "platform/opennurbs/ON_Point.h"

namespace Vy {
class VymIVoxel;
class VymRasterImage3D;
void intrusive_ptr_add_ref(const VymIVoxel* object);
void intrusive_ptr_release(const VymIVoxel* object);
void intrusive_ptr_add_ref(const VymRasterImage3D* object);
void intrusive_ptr_release(const VymRasterImage3D* object);
} // namespace Vy

namespace VyDicom {

class IOPathManager;

enum VolumeElementType : uint32_t
{
    VolumeUInt8 = 0,
    VolumeUInt16 = 1,
    VolumeFloat = 2,
    VolumeDouble = 3,
    VolumeVector3f = 4,
    VolumeVector3d = 5
};

// Headers are small text files; a larger one is refused unread.
inline constexpr size_t kMaxVolumeHeaderBytes = size_t(1) << 20;

// The whole text of a header file (".tsv", ".mhdi", ".vgi"): regular files of
// at most kMaxVolumeHeaderBytes only, so a FIFO, a device or an endless line
// never holds the reader; the standard stream failure "volume header: cannot
// read <path> (<cause>)" otherwise.
std::string ReadHeaderText(const std::string& path);

// Bytes per element of a type code; 0 for a code outside the table.
size_t VolumeElementSize(uint32_t type);

struct VolumeHeader
{
    uint32_t type = 0;
    uint16_t offset = 0;
    std::array<uint64_t, 3> shape{0, 0, 0};
    ON_3dPoint origin{0.0, 0.0, 0.0};
    ON_3dVector vectorX{0.0, 0.0, 0.0};
    ON_3dVector vectorY{0.0, 0.0, 0.0};
    ON_3dVector vectorZ{0.0, 0.0, 0.0};
    // Bytes before the element block in the data file; -1: the block is the
    // end of the file. Not written to ".tsv" files (their data starts at 0).
    int64_t dataOffset = 0;
};

bool ReadVolumeHeader(VolumeHeader& header, const IOPathManager& paths);
void ReadTsvVolumeHeader(VolumeHeader& header, const std::string& path);
void WriteTsvVolumeHeader(const VolumeHeader& header, const std::wstring& path);
// The text WriteTsvVolumeHeader writes.
std::string FormatTsvVolumeHeader(const VolumeHeader& header);
void ReadMhdiVolumeHeader(VolumeHeader& header, const std::wstring& path);
void ReadVgiVolumeHeader(VolumeHeader& header, const std::wstring& path);
void ParseRawFileNameConvention(VolumeHeader& header, const IOPathManager& paths);
void ApplyVolumeHeader(const VolumeHeader& header, boost::intrusive_ptr<Vy::VymRasterImage3D> raster);
bool FillVolumeHeader(VolumeHeader& header, boost::intrusive_ptr<const Vy::VymIVoxel> voxel);

// The byte position of an element block of `blockBytes` in a file of
// `fileBytes` with the header's dataOffset; std::runtime_error "volume file
// is shorter than its data block" when it does not fit.
uint64_t DataBlockStart(int64_t dataOffset, uint64_t blockBytes, uint64_t fileBytes);

} // namespace VyDicom
