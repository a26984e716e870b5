/*
 * Turns the descriptions that come with raw voxel data into a VolumeHeader, and a VolumeHeader
 * back into text or into the array and geometry of a raster. ReadVolumeHeader picks a reader by
 * the header kind that IOPathManager reports; the data file's name is a further source with its
 * own entry point. Each reader passes the sizes through CheckShape before the caller's header
 * receives them. ApplyVolumeHeader then sets up a raster, FillVolumeHeader goes the other way, and
 * DataBlockStart turns dataOffset into a position in the data file. The functions share no state:
 * what one learns reaches the next only through the VolumeHeader.
 */
#include "volume/import/VolumeHeader.h"

#include "core/base/NumberText.h"

#include "core/base/StringUtil.h"
#include "core/model/VymRasterImage3D.h"
#include "platform/win32/RegularFile.h"
#include "platform/win32/ReplacingFile.h"
#include "volume/import/DicomStrings.h"
#include "volume/import/IOPathManager.h"
#include "volume/import/MHDReader.h"
#include "volume/import/ReadVGIParameter.h"
#include "volume/import/SdxWrapper.h"
#include "volume/import/VoxelArrayAccess.h"
#include "volume/polygonize/PolygonizeStrings.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace VyDicom {

namespace {

// Throws the exception type that standard streams use, so one handler for std::ios_base::failure
// covers both these errors and those of a stream with exceptions enabled.
[[noreturn]] void ThrowStreamFailure(const char* what) { throw std::ios_base::failure(what); }

// One line of a ".tsv" header, with what a failure on it must name.
struct TsvLine
{
    // Borrowed, not copied: the string must outlive the line. ReadTsvVolumeHeader meets this, as
    // its lines vector is local and the path belongs to its caller.
    const std::string& path;
    size_t number; // from 1
    std::string text;
};

// The stream failure of a line that does not hold what it should: the file
// and the line are named, so that the user knows where to look.
[[noreturn]] void ThrowLineFailure(const TsvLine& line, const std::string& what)
{
    ThrowStreamFailure(("volume header " + line.path + ", line " + std::to_string(line.number) + ": " + what).c_str());
}

// Runs of blanks and tabs count as one separator, and a blank line gives an empty vector, which
// NeedTokens then reports as 0 values.
std::vector<std::string> WhiteSpaceTokens(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> tokens;
    std::string token;
    while (in >> token)
        tokens.push_back(token);
    return tokens;
}

// A whole number of digits only, at most `max`.
uint64_t ReadUnsigned(const std::string& token, uint64_t max)
{
    // The largest 64-bit value, 18446744073709551615, has 20 digits, so a longer token is refused,
    // even one made long by leading zeros.
    if (token.empty() || token.size() > 20 || token.find_first_not_of("0123456789") != std::string::npos)
        throw std::runtime_error(kInvalidHeaderNumber);
    uint64_t value = 0;
    for (char c : token) {
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Tests before multiplying, because unsigned arithmetic would wrap silently. With value
        // 1844674407370955161, a next digit of 5 just fits (the limit works out to the same
        // number), while 6 lowers the limit to 1844674407370955160 and is refused.
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10)
            throw std::runtime_error(kInvalidHeaderNumber);
        value = value * 10 + digit;
    }
    if (value > max)
        throw std::runtime_error(kInvalidHeaderNumber);
    return value;
}

// The `count` values a line needs (the stream failure when it has fewer).
std::vector<std::string> NeedTokens(const TsvLine& line, size_t count)
{
    // Tokens beyond count stay in the result; callers index only the first ones, which is how
    // extra values on a line come to be ignored.
    std::vector<std::string> tokens = WhiteSpaceTokens(line.text);
    if (tokens.size() < count)
        ThrowLineFailure(line, std::to_string(tokens.size()) + " values where " + std::to_string(count) +
                                   " are needed");
    return tokens;
}

ON_3dVector ReadTriple(const TsvLine& line)
{
    const std::vector<std::string> tokens = NeedTokens(line, 3);
    double values[3];
    for (size_t i = 0; i < 3; ++i) {
        std::istringstream in(tokens[i]);
        // The classic locale fixes the decimal separator as a point. With a global locale that
        // uses a comma, "0.35" would otherwise be read differently.
        in.imbue(std::locale::classic());
        if (!(in >> values[i]))
            ThrowLineFailure(line, "\"" + tokens[i] + "\" is not a number");
    }
    return ON_3dVector(values[0], values[1], values[2]);
}

// Sizes that are positive and whose product (with the element size when the
// type is known) fits in memory addresses.
void CheckShape(const std::array<uint64_t, 3>& shape, uint32_t type)
{
    // Zero needs its own test: it makes the product 0, which can never overflow the size check
    // below.
    if (shape[0] == 0 || shape[1] == 0 || shape[2] == 0)
        throw std::runtime_error(kInvalidVolumeSize);
    const size_t elementSize = VolumeElementSize(type);
    try {
        // Called only for its overflow check; the result is dropped. A type code outside the table
        // has element size 0 and is counted as 1 byte, so the product of the three sizes is still
        // checked. Such a code is refused later, by ApplyVolumeHeader.
        Vy::VymIVoxel::VoxelByteSize({shape[0], shape[1], shape[2]}, elementSize ? elementSize : 1);
    } catch (const std::overflow_error&) {
        throw std::runtime_error(kInvalidVolumeSize);
    }
}

// Finite values only: a header with NaN or infinite geometry describes no
// volume.
ON_3dVector FiniteTriple(const ON_3dVector& v)
{
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
        throw std::runtime_error(kInvalidHeaderNumber);
    return v;
}

// Every digit the double needs to read back as itself: six digits moved a
// volume far from the origin (and its pitch) on the next import.
std::string FormatNumber(double value) { return Vy::ShortestDoubleText(value); }

// Ties a run-time type code to the C++ type T. It allocates only when the codes match, so a chain
// of these calls joined by && stops at the first match and allocates at most once.
template <class T>
bool ApplyIf(uint32_t code, uint32_t wanted, const VolumeHeader& header,
             const boost::intrusive_ptr<Vy::VymRasterImage3D>& raster)
{
    if (code != wanted)
        return false;
    AllocateVoxelArray<T>(raster, {header.shape[0], header.shape[1], header.shape[2]});
    return true;
}

// The reverse of ApplyIf: the voxel's element type selects the code. The header is written only on
// a match, so failed attempts in a chain leave it as it was.
template <class T>
bool FillIf(uint32_t code, const boost::intrusive_ptr<const Vy::VymIVoxel>& voxel, VolumeHeader& header)
{
    std::array<size_t, 3> shape{};
    if (!TryGetVoxelShape<T>(voxel, shape))
        return false;
    header.type = code;
    header.shape = {shape[0], shape[1], shape[2]};
    return true;
}

} // namespace

std::string ReadHeaderText(const std::string& path)
{
    std::string text;
    int error = 0;
    // The size limit is enforced while reading, and the error code tells the refusals apart. EFBIG
    // and ENXIO get wording of their own because the system's text for them would not say what is
    // wrong with a header file.
    if (!ReadRegularFile(path, text, kMaxVolumeHeaderBytes, &error)) {
        const char* cause = error == EFBIG   ? "larger than a header can be"
                            : error == ENXIO ? "not a regular file"
                                             : std::strerror(error);
        ThrowStreamFailure(("volume header: cannot read " + path + " (" + cause + ")").c_str());
    }
    return text;
}

size_t VolumeElementSize(uint32_t type)
{
    switch (type) {
    case VolumeUInt8: return 1;
    case VolumeUInt16: return 2;
    case VolumeFloat: return 4;
    case VolumeDouble: return 8;
    case VolumeVector3f: return 12;
    case VolumeVector3d: return 24;
    default: return 0;
    }
}

// Any negative dataOffset, not just -1, places the block at the end of the file. In a file of 1000
// bytes with a block of 800, -1 gives position 200, and 150 gives 150, leaving 50 bytes unused
// after the block.
uint64_t DataBlockStart(int64_t dataOffset, uint64_t blockBytes, uint64_t fileBytes)
{
    if (dataOffset < 0) {
        if (fileBytes < blockBytes)
            throw std::runtime_error(kVolumeFileTooShort);
        return fileBytes - blockBytes;
    }
    const auto skip = static_cast<uint64_t>(dataOffset);
    // Compares by subtraction, since skip + blockBytes could wrap. The first test must stay first:
    // it keeps fileBytes - skip from going below zero. With 1000 bytes, a skip of 300 leaves 700,
    // too few for a block of 800.
    if (fileBytes < skip || fileBytes - skip < blockBytes)
        throw std::runtime_error(kVolumeFileTooShort);
    return skip;
}

// Returns false, with the header untouched, when the paths name none of the three header kinds;
// every other problem is an exception. A missing ".vgi" raises a stream failure, but a missing
// ".mhdi" a std::runtime_error, so a caller has to handle both types.
bool ReadVolumeHeader(VolumeHeader& header, const IOPathManager& paths)
{
    const boost::optional<std::wstring> headerPath = paths.HeaderPath();
    switch (paths.GetHeaderFileType()) {
    case IOPathManager::TSV:
        // A header that is not there reads like one that cannot be opened.
        ReadTsvVolumeHeader(header, headerPath ? ConvertToMultiByte(*headerPath) : std::string());
        return true;
    case IOPathManager::VGI:
        if (!headerPath)
            ThrowStreamFailure("volume header: the description does not exist");
        ReadVgiVolumeHeader(header, *headerPath);
        return true;
    case IOPathManager::MHDI:
        if (!headerPath)
            throw std::runtime_error(kCannotReadMhdi);
        ReadMhdiVolumeHeader(header, *headerPath);
        return true;
    default:
        return false;
    }
}

void ReadTsvVolumeHeader(VolumeHeader& header, const std::string& path)
{
    // A regular file of bounded size: a FIFO, a device or an endless line
    // is refused before a line is read.
    std::istringstream in(ReadHeaderText(path));
    std::vector<TsvLine> lines;
    // All seven lines are collected before one is parsed, so a file cut short is reported as a
    // missing line even if an earlier line also holds a bad value.
    for (size_t number = 1; number <= 7; ++number) {
        TsvLine line{path, number, {}};
        if (!std::getline(in, line.text))
            ThrowLineFailure(line, "the line is missing (a header has seven lines)");
        if (!line.text.empty() && line.text.back() == '\r')
            line.text.pop_back();
        lines.push_back(std::move(line));
    }
    // Parsing works on a copy that replaces the header only at the end, so an exception on any
    // line leaves the caller's header unchanged.
    VolumeHeader read = header;
    read.type = static_cast<uint32_t>(ReadUnsigned(NeedTokens(lines[0], 1)[0], std::numeric_limits<uint32_t>::max()));
    // The limit of 65535 makes the cast to 16 bits lossless; a larger number is an error and is
    // not cut down.
    read.offset = static_cast<uint16_t>(ReadUnsigned(NeedTokens(lines[1], 1)[0], 65535));
    const std::vector<std::string> sizes = NeedTokens(lines[2], 3);
    for (size_t i = 0; i < 3; ++i)
        read.shape[i] = ReadUnsigned(sizes[i], std::numeric_limits<uint64_t>::max());
    // Has to follow the type line, because the byte size depends on the element type.
    CheckShape(read.shape, read.type);
    const ON_3dVector origin = FiniteTriple(ReadTriple(lines[3]));
    read.origin = ON_3dPoint(origin.x, origin.y, origin.z);
    read.vectorX = FiniteTriple(ReadTriple(lines[4]));
    read.vectorY = FiniteTriple(ReadTriple(lines[5]));
    read.vectorZ = FiniteTriple(ReadTriple(lines[6]));
    read.dataOffset = header.dataOffset;
    header = read;
}

// The order of the lines must match the indices that ReadTsvVolumeHeader uses, since the format
// has no field names. dataOffset is left out, so it does not survive a write and a read.
std::string FormatTsvVolumeHeader(const VolumeHeader& header)
{
    const auto triple = [](double x, double y, double z) {
        return FormatNumber(x) + "\t" + FormatNumber(y) + "\t" + FormatNumber(z) + "\r\n";
    };
    std::ostringstream text;
    text << header.type << "\r\n";
    text << header.offset << "\r\n";
    text << header.shape[0] << "\t" << header.shape[1] << "\t" << header.shape[2] << "\r\n";
    text << triple(header.origin.x, header.origin.y, header.origin.z);
    text << triple(header.vectorX.x, header.vectorX.y, header.vectorX.z);
    text << triple(header.vectorY.x, header.vectorY.y, header.vectorY.z);
    text << triple(header.vectorZ.x, header.vectorZ.y, header.vectorZ.z);
    return text.str();
}

void WriteTsvVolumeHeader(const VolumeHeader& header, const std::wstring& path)
{
    // The new text takes the target's place only at the commit, so a failure before that leaves an
    // existing header as it was.
    ReplacingFile out(ConvertToMultiByte(path));
    ThrowUnlessOpen(out);
    out.Write(FormatTsvVolumeHeader(header));
    CommitOrThrow(out);
}

void ReadMhdiVolumeHeader(VolumeHeader& header, const std::wstring& path)
{
    const std::shared_ptr<mhd::MHDReader> reader = mhd::CreateMHDReader(ConvertToMultiByte(path));
    if (!reader)
        throw std::runtime_error(kCannotReadMhdi);
    uint32_t type = 0;
    // MetaImage's numbers are not the codes of VolumeElementType: its 3 becomes VolumeUInt16,
    // which is 1, and its 4 becomes VolumeFloat, which is 2. Passing the number through would
    // select the wrong element type.
    switch (reader->GetElementType()) {
    case 1: type = VolumeUInt8; break;
    case 3: type = VolumeUInt16; break;
    case 4: type = VolumeFloat; break;
    default: throw std::runtime_error(kUnsupportedVoxelTypeDot);
    }
    const std::array<uint64_t, 3> shape = reader->GetDimSize();
    CheckShape(shape, type);
    const std::array<double, 3> spacing = reader->GetElementSpacing();
    const ON_Matrix m = reader->GetTransformMatrix();
    const std::array<double, 3> offset = reader->GetOffset();
    header.type = type;
    header.shape = shape;
    // An axis vector spans the whole volume, not one voxel: a matrix column times count times
    // spacing. With 512 voxels at 0.5 and the column (0, 1, 0), the axis is (0, 256, 0).
    const auto column = [&](int c, double length) { return ON_3dVector(m[0][c], m[1][c], m[2][c]) * length; };
    header.vectorX = FiniteTriple(column(0, static_cast<double>(shape[0]) * spacing[0]));
    header.vectorY = FiniteTriple(column(1, static_cast<double>(shape[1]) * spacing[1]));
    header.vectorZ = FiniteTriple(column(2, static_cast<double>(shape[2]) * spacing[2]));
    const ON_3dVector origin = FiniteTriple(ON_3dVector(offset[0], offset[1], offset[2]));
    header.origin = ON_3dPoint(origin.x, origin.y, origin.z);
    header.dataOffset = reader->GetHeaderSize();
}

void ReadVgiVolumeHeader(VolumeHeader& header, const std::wstring& path)
{
    const ReadVGIParameter parameter(path);
    uint32_t type = 0;
    // Only the two integer types are accepted here; anything else ends the import before the
    // header is changed.
    switch (parameter.GetVoxelType()) {
    case ReadVGIParameter::UInt8: type = VolumeUInt8; break;
    case ReadVGIParameter::UInt16: type = VolumeUInt16; break;
    default: throw std::runtime_error(kUnsupportedVoxelTypeDot);
    }
    const std::array<size_t, 3> size = parameter.GetSize();
    const std::array<uint64_t, 3> shape{size[0], size[1], size[2]};
    CheckShape(shape, type);
    const std::array<double, 3> r = parameter.GetResolution();
    header.type = type;
    header.shape = shape;
    // This form gives no rotation, so each axis lies along its own coordinate: 200 voxels at 0.5
    // give (100, 0, 0). Origin and offset are not set and keep the caller's values.
    header.vectorX = FiniteTriple(ON_3dVector(static_cast<double>(shape[0]) * r[0], 0.0, 0.0));
    header.vectorY = FiniteTriple(ON_3dVector(0.0, static_cast<double>(shape[1]) * r[1], 0.0));
    header.vectorZ = FiniteTriple(ON_3dVector(0.0, 0.0, static_cast<double>(shape[2]) * r[2]));
    header.dataOffset = static_cast<int64_t>(parameter.GetSkipHeader());
}

void ParseRawFileNameConvention(VolumeHeader& header, const IOPathManager& paths)
{
    const boost::optional<std::wstring> rawPath = paths.RawPath();
    if (!rawPath)
        throw std::runtime_error(kVolumePathMissing);
    std::wstring name = *rawPath;
    // Lower-casing lets "UInt16" match the type words below, and "512X512X300" match the
    // lower-case x in the scan pattern.
    Vy::ToLower(name);
    std::vector<std::wstring> tokens;
    size_t start = 0;
    for (;;) {
        const size_t dash = name.find(L'-', start);
        tokens.push_back(name.substr(start, dash == std::wstring::npos ? std::wstring::npos : dash - start));
        if (dash == std::wstring::npos)
            break;
        start = dash + 1;
    }
    // The bounds leave out the first and last parts, because a size needs a type word before it
    // and a spacing part after it. A name whose size is the last part therefore ends in the error
    // below the loop.
    for (size_t i = 1; i + 1 < tokens.size(); ++i) {
        int nx = 0, ny = 0, nz = 0;
        // The first part that scans as three numbers decides the outcome: if the word before it is
        // no known type, the function throws and does not search further.
        if (std::swscanf(tokens[i].c_str(), L"%dx%dx%d", &nx, &ny, &nz) != 3)
            continue;
        const std::wstring& word = tokens[i - 1];
        uint32_t type = 0;
        if (word == L"uint8" || word == L"uchar")
            type = VolumeUInt8;
        else if (word == L"uint16" || word == L"ushort")
            type = VolumeUInt16;
        else if (word == L"float32" || word == L"float")
            type = VolumeFloat;
        else if (word == L"float64" || word == L"double")
            type = VolumeDouble;
        else
            throw std::runtime_error(kTypeFromFileName);
        if (nx <= 0 || ny <= 0 || nz <= 0)
            throw std::runtime_error(kInvalidVolumeSize);
        const std::array<uint64_t, 3> shape{static_cast<uint64_t>(nx), static_cast<uint64_t>(ny),
                                            static_cast<uint64_t>(nz)};
        CheckShape(shape, type);
        // Conversion stops at the first character that cannot belong to the number, so "0.35.raw"
        // gives 0.35. Text without a number gives 0, which the next test turns into 1; its negated
        // form also catches NaN.
        double pitch = std::wcstod(tokens[i + 1].c_str(), nullptr);
        if (!(pitch > 0.0) || !std::isfinite(pitch))
            pitch = 1.0;
        header.type = type;
        header.shape = shape;
        header.vectorX = ON_3dVector(nx * pitch, 0.0, 0.0);
        header.vectorY = ON_3dVector(0.0, ny * pitch, 0.0);
        header.vectorZ = ON_3dVector(0.0, 0.0, nz * pitch);
        return;
    }
    throw std::runtime_error(kSizeFromFileName);
}

void ApplyVolumeHeader(const VolumeHeader& header, boost::intrusive_ptr<Vy::VymRasterImage3D> raster)
{
    const uint32_t t = header.type;
    // At most one call matches and allocates. If none does, the exception comes before the raster
    // has been touched.
    if (!ApplyIf<unsigned char>(t, VolumeUInt8, header, raster) && !ApplyIf<unsigned short>(t, VolumeUInt16, header, raster) &&
        !ApplyIf<float>(t, VolumeFloat, header, raster) && !ApplyIf<double>(t, VolumeDouble, header, raster) &&
        !ApplyIf<ON_3fVector>(t, VolumeVector3f, header, raster) && !ApplyIf<ON_3dVector>(t, VolumeVector3d, header, raster))
        throw std::runtime_error(kUnsupportedVoxelType);
    raster->SetOffset(header.offset);
    raster->SetOrigin(header.origin);
    raster->SetVectors(header.vectorX, header.vectorY, header.vectorZ);
}

// Never returns false: an element type without a code throws. dataOffset is not set here and keeps
// the caller's value.
bool FillVolumeHeader(VolumeHeader& header, boost::intrusive_ptr<const Vy::VymIVoxel> voxel)
{
    if (!FillIf<unsigned char>(VolumeUInt8, voxel, header) && !FillIf<unsigned short>(VolumeUInt16, voxel, header) &&
        !FillIf<float>(VolumeFloat, voxel, header) && !FillIf<double>(VolumeDouble, voxel, header) &&
        !FillIf<ON_3fVector>(VolumeVector3f, voxel, header) && !FillIf<ON_3dVector>(VolumeVector3d, voxel, header))
        throw std::runtime_error(kUnsupportedVoxelType);
    header.offset = voxel->GetOffset();
    header.origin = voxel->GetOrigin();
    header.vectorX = voxel->GetVectorX();
    header.vectorY = voxel->GetVectorY();
    header.vectorZ = voxel->GetVectorZ();
    return true;
}

} // namespace VyDicom
