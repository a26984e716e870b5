// The reader of MetaImage-style headers (".mhdi" volume file sets).
//
// A header is text, one "Key = value" line after another. Each line is
// trimmed, split into tokens at runs of '=', ',' and ' ' (tabs are trimmed
// off the tokens) and its first token compared case-sensitively with:
//   NDims            must be exactly "3" (otherwise "unsupported mhd file type.");
//   DimSize          three whole numbers (int range), each positive
//                    ("invalid volume size" otherwise);
//   ElementType      MET_CHAR 0, MET_UCHAR 1, MET_SHORT 2, MET_USHORT 3,
//                    MET_FLOAT 4; MET_INT, MET_UINT and MET_DOUBLE are
//                    refused ("unsupported mhd file type."); any other value
//                    keeps the code;
//   HeaderSize       a whole number of bytes to skip before the data; -1
//                    means the data block ends the file (kept as -1); other
//                    negative values are "invalid number in volume header";
//   ElementSpacing, Offset   three numbers; TransformMatrix nine, row by row;
//   ElementDataFile  the rest of the line after '=', trimmed (so a name with
//                    blanks is kept whole), resolved against the header's
//                    folder when relative; "LIST" switches list mode on.
// In list mode every line (the LIST line included) also names a file: the
// whole trimmed line, resolved against the header's folder to its canonical
// absolute path (it must exist; otherwise the system's message is written to
// the standard output and the line is no entry), kept by extension (exact
// case): ".raw" the data file, ".seg" the segment file, ".vop" the preset,
// ".name" the names file; later entries win.
// A data block the import would misread is refused ("unsupported mhd file
// type. <key> <value> (<header path>)"): BinaryDataByteOrderMSB or
// ElementByteOrderMSB true (T..., t..., 1...) for values of more than one
// byte, CompressedData true, ElementNumberOfChannels other than 1.
// A key line with fewer values than its key needs is "unsupported mhd file
// type."; a value that does not start with a number of its field's range
// (DimSize and HeaderSize int, the others finite doubles: "nan" and "inf"
// are refused) raises std::runtime_error "invalid volume size: <key>
// <value> (<header path>)" for DimSize, "invalid number in volume header:
// <key> <value> (<header path>)" for the others. Only a regular file of at
// most kMaxHeaderBytes is read (a FIFO, a device or an endless line gives
// no reader). Without their lines: sizes 0
// (refused by the volume header reader), spacing 1, offset 0, identity
// matrix, header size 0, type 0.
//
// A reader is made, parsed once and then only read (any thread). Paths are
// narrow strings in the system code page (UTF-8).
#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string>

#include "platform/opennurbs/ON_Matrix.h"

namespace VyDicom::mhd {

// Largest header text read.
inline constexpr size_t kMaxHeaderBytes = size_t(1) << 20;

struct MHDHeader
{
    std::string headerPath;
    int32_t elementType = 0;
    std::array<int64_t, 3> dimSize{0, 0, 0};
    std::array<double, 3> elementSpacing{1.0, 1.0, 1.0};
    int32_t headerSize = 0;
    std::array<double, 3> offset{0.0, 0.0, 0.0};
    ON_Matrix transformMatrix;
    std::string dataFile;
    std::optional<std::string> segmentFile;
    std::optional<std::string> presetFile;
    std::optional<std::string> nameFile;

    MHDHeader();
};

class MHDReader
{
public:
    explicit MHDReader(std::unique_ptr<MHDHeader> header);
    ~MHDReader();
    MHDReader(const MHDReader&) = delete;
    MHDReader& operator=(const MHDReader&) = delete;

    int GetElementType() const { return m_header->elementType; }
    std::array<uint64_t, 3> GetDimSize() const;
    std::array<double, 3> GetElementSpacing() const { return m_header->elementSpacing; }
    std::array<double, 3> GetOffset() const { return m_header->offset; }
    ON_Matrix GetTransformMatrix() const { return m_header->transformMatrix; }
    // Bytes before the data block; -1: the block ends the file.
    int32_t GetHeaderSize() const { return m_header->headerSize; }
    std::string GetElementDataFile() const { return m_header->dataFile; }
    std::optional<std::string> GetSegmentFile() const { return m_header->segmentFile; }
    std::optional<std::string> GetPresetFile() const { return m_header->presetFile; }
    std::optional<std::string> GetNameFile() const { return m_header->nameFile; }

private:
    std::unique_ptr<MHDHeader> m_header;
};

// Null when the file cannot be opened; the parser's exceptions pass on.
std::shared_ptr<MHDReader> CreateMHDReader(const std::string& path);
void ParseMetaImageHeader(MHDHeader& header, std::istream& in);

} // namespace VyDicom::mhd
