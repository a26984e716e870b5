/*
 * Reads a MetaImage-style text header into an MHDHeader and wraps it in a reader that hands out
 * its values. CreateMHDReader loads the file, notes its path in the header and then parses, since
 * relative data names and error texts are built from that path. ParseMetaImageHeader goes through
 * the lines once, storing the known keys as they come; with list mode on, a line is also tried as
 * a file name. Properties that would make the data unreadable are noted on the way and judged
 * after the last line, when the element type is known.
 */
#include "volume/import/MHDReader.h"

#include "platform/win32/RegularFile.h"
#include "volume/import/DicomStrings.h"

#include <cmath>
#include <filesystem>
#include <limits>
#include <locale>
#include <sstream>
#include <type_traits>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace VyDicom::mhd {

namespace fs = std::filesystem;

namespace {

// A fixed set, whatever the locale; std::isspace would also be undefined for the negative char
// values that UTF-8 bytes can have.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string Trimmed(const std::string& text)
{
    size_t first = 0, last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

std::vector<std::string> Tokens(const std::string& line)
{
    // Runs of separators give no empty tokens: "DimSize = 512, 512,300" becomes DimSize, 512, 512,
    // 300. A tab is no separator, so two numbers with just a tab between them stay one token.
    std::vector<std::string> tokens;
    std::string token;
    bool inToken = false;
    for (char c : line) {
        if (c == '=' || c == ',' || c == ' ') {
            if (inToken)
                tokens.push_back(Trimmed(token));
            token.clear();
            inToken = false;
        } else {
            token += c;
            inToken = true;
        }
    }
    if (inToken)
        tokens.push_back(Trimmed(token));
    return tokens;
}

void Require(const std::vector<std::string>& tokens, size_t values)
{
    // One more than the values, as tokens[0] is the key; after this check tokens[1] to
    // tokens[values] may be indexed. Surplus tokens pass.
    if (tokens.size() < values + 1)
        throw std::runtime_error(kUnsupportedMhd);
}

// The folder of the header path (with its trailing '/'), or "" for a bare
// name.
fs::path HeaderFolder(const std::string& headerPath) { return fs::path(headerPath).parent_path(); }

// The file extension from the last '.' of the last path element.
std::string Extension(const std::string& name)
{
    // Taking the file name first keeps a folder's dot out of the search: "a.b/c" has no extension,
    // "a.b/c.d.raw" has ".raw".
    const std::string file = fs::path(name).filename().string();
    const size_t dot = file.rfind('.');
    return dot == std::string::npos ? std::string() : file.substr(dot);
}

// "<error>: <key> <token> (<header path>)": which value of which file was
// refused.
[[noreturn]] void ThrowBadValue(const char* error, const std::string& key, const std::string& token,
                                const MHDHeader& header)
{
    throw std::runtime_error(std::string(error) + ": " + key + " " + token + " (" + header.headerPath + ")");
}

// The number a value starts with, read in the C locale (what follows it is
// ignored, as the header's readers always did); a value that does not start
// with a number of the type's range is refused.
template <class T>
T LeadingNumber(const std::string& token, const std::string& key, const char* error, const MHDHeader& header)
{
    std::istringstream in(token);
    // Keeps '.' the decimal point whatever the global locale is. "512abc" gives 512; a number
    // beyond T's range sets the fail bit, as text without a number does.
    in.imbue(std::locale::classic());
    T value{};
    if (!(in >> value))
        ThrowBadValue(error, key, token, header);
    if constexpr (std::is_floating_point_v<T>) {
        if (!std::isfinite(value))
            ThrowBadValue(error, key, token, header);
    }
    return value;
}

// A MetaImage truth value: "True", "true", "T", "1" and the like.
bool IsTrue(const std::string& value) { return !value.empty() && (value[0] == 'T' || value[0] == 't' || value[0] == '1'); }

} // namespace

MHDHeader::MHDHeader() : transformMatrix(3, 3) { transformMatrix.SetDiagonal(1.0); }

// Takes over the header, which must not be null: the getters dereference it unchecked.
MHDReader::MHDReader(std::unique_ptr<MHDHeader> header) : m_header(std::move(header)) {}

MHDReader::~MHDReader() = default;

std::array<uint64_t, 3> MHDReader::GetDimSize() const
{
    // The parser stores sizes from 1 to the int maximum, so the casts keep the value; with no
    // DimSize line the result is three zeros.
    return {static_cast<uint64_t>(m_header->dimSize[0]), static_cast<uint64_t>(m_header->dimSize[1]),
            static_cast<uint64_t>(m_header->dimSize[2])};
}

// header.headerPath must be set before the call. A repeated key overwrites the earlier value; when
// an exception leaves the function, the header keeps what was stored up to then.
void ParseMetaImageHeader(MHDHeader& header, std::istream& in)
{
    bool listMode = false;
    // Keys saying the data block is not what the import reads (host byte
    // order, one uncompressed value per voxel), with the line that said so.
    std::string bigEndian, compressed, channels;
    std::string raw;
    while (std::getline(in, raw)) {
        const std::string line = Trimmed(raw);
        const std::vector<std::string> tokens = Tokens(line);
        if (!tokens.empty()) {
            const std::string& key = tokens[0];
            if (key == "NDims") {
                Require(tokens, 1);
                if (tokens[1] != "3")
                    throw std::runtime_error(kUnsupportedMhd);
            } else if (key == "DimSize") {
                Require(tokens, 3);
                for (int i = 0; i < 3; ++i) {
                    const std::string& token = tokens[static_cast<size_t>(i) + 1];
                    // Read wider than int, so that 3000000000 arrives whole and is refused by the
                    // range check below with its key and value.
                    const long long size = LeadingNumber<long long>(token, key, kInvalidVolumeSize, header);
                    if (size > std::numeric_limits<int>::max())
                        ThrowBadValue(kInvalidVolumeSize, key, token, header);
                    if (size <= 0)
                        throw std::runtime_error(kInvalidVolumeSize);
                    header.dimSize[static_cast<size_t>(i)] = size;
                }
            } else if (key == "ElementType") {
                Require(tokens, 1);
                const std::string& value = tokens[1];
                if (value == "MET_INT" || value == "MET_UINT" || value == "MET_DOUBLE")
                    throw std::runtime_error(kUnsupportedMhd);
                // The position is the stored code, so the order matters: the byte-order check
                // after the loop takes codes 0 and 1 as the one-byte types.
                static const char* const kTypes[] = {"MET_CHAR", "MET_UCHAR", "MET_SHORT", "MET_USHORT", "MET_FLOAT"};
                for (int code = 0; code < 5; ++code)
                    if (value == kTypes[code])
                        header.elementType = code;
            } else if (key == "HeaderSize") {
                Require(tokens, 1);
                const long long size = LeadingNumber<long long>(tokens[1], key, kInvalidHeaderNumber, header);
                if (size > std::numeric_limits<int>::max())
                    ThrowBadValue(kInvalidHeaderNumber, key, tokens[1], header);
                if (size < -1)
                    throw std::runtime_error(kInvalidHeaderNumber);
                header.headerSize = static_cast<int>(size);
            } else if (key == "ElementSpacing" || key == "Offset") {
                Require(tokens, 3);
                std::array<double, 3>& target = key == "Offset" ? header.offset : header.elementSpacing;
                for (size_t i = 0; i < 3; ++i)
                    target[i] = LeadingNumber<double>(tokens[i + 1], key, kInvalidHeaderNumber, header);
            } else if (key == "TransformMatrix") {
                Require(tokens, 9);
                // Row r, column c is token 1 + 3r + c, where the 1 skips the key: row 1, column 2
                // is tokens[6].
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c)
                        header.transformMatrix[r][c] = LeadingNumber<double>(
                            tokens[static_cast<size_t>(1 + 3 * r + c)], key, kInvalidHeaderNumber, header);
            } else if (key == "BinaryDataByteOrderMSB" || key == "ElementByteOrderMSB") {
                Require(tokens, 1);
                // Just noted here, as ElementType may follow on a later line. Both keys share the
                // variable and the last line counts, so a later false value withdraws an earlier
                // true one.
                bigEndian = IsTrue(tokens[1]) ? key + " " + tokens[1] : std::string();
            } else if (key == "CompressedData") {
                Require(tokens, 1);
                compressed = IsTrue(tokens[1]) ? key + " " + tokens[1] : std::string();
            } else if (key == "ElementNumberOfChannels") {
                Require(tokens, 1);
                channels = tokens[1] != "1" ? key + " " + tokens[1] : std::string();
            } else if (key == "ElementDataFile") {
                Require(tokens, 1);
                // The whole value: data file names may hold blanks.
                const std::string value = Trimmed(line.substr(line.find('=') == std::string::npos
                                                                  ? key.size()
                                                                  : line.find('=') + 1));
                if (value == "LIST") {
                    listMode = true;
                } else {
                    // Joined without looking at the disk, so a missing file is not noticed here,
                    // unlike for list entries. With a bare header name the folder is empty and the
                    // path stays relative to the working directory.
                    const fs::path file(value);
                    header.dataFile =
                        file.is_absolute() || value.empty() ? value : (HeaderFolder(header.headerPath) / file).string();
                }
            }
        }
        // The same line has already passed the key step. List mode is not switched off again, so
        // it holds to the end of the text.
        if (!listMode || line.empty())
            continue;
        const std::string extension = Extension(line);
        // Null stands for the data file, which is a plain string and not an optional; a line with
        // an extension not tested here is skipped.
        std::optional<std::string>* target = nullptr;
        if (extension == ".seg")
            target = &header.segmentFile;
        else if (extension == ".vop")
            target = &header.presetFile;
        else if (extension == ".name")
            target = &header.nameFile;
        else if (extension != ".raw")
            continue;
        // canonical needs an existing path and reports through ec in place of throwing, so a
        // missing entry does not end the parsing; an earlier entry of the same kind stays in
        // force.
        std::error_code ec;
        const fs::path resolved = fs::canonical(fs::absolute(HeaderFolder(header.headerPath) / line, ec), ec);
        if (ec) {
            std::cout << fs::filesystem_error("cannot resolve list entry", HeaderFolder(header.headerPath) / line, ec)
                             .what()
                      << std::endl;
            continue;
        }
        if (target)
            *target = resolved.string();
        else
            header.dataFile = resolved.string();
    }
    // Read as it stands, such a block gives every voxel a wrong value (the
    // byte order matters only for values of more than one byte).
    const bool singleBytes = header.elementType == 0 || header.elementType == 1;
    // The first noted property is reported, in the order byte order, compression, channels. With
    // MET_UCHAR the byte order is passed over as a null pointer; with MET_SHORT it is refused.
    for (const std::string* refused : {singleBytes ? nullptr : &bigEndian, &compressed, &channels})
        if (refused && !refused->empty())
            throw std::runtime_error(std::string(kUnsupportedMhd) + " " + *refused + " (" + header.headerPath + ")");
}

std::shared_ptr<MHDReader> CreateMHDReader(const std::string& path)
{
    // A regular file of a header's size: a FIFO, a device or an endless
    // line is not read.
    std::string text;
    if (!ReadRegularFile(path, text, kMaxHeaderBytes))
        return nullptr;
    // A byte-order mark, as editors save UTF-8, would hide the first key.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    std::istringstream in(text);
    auto header = std::make_unique<MHDHeader>();
    header->headerPath = path;
    ParseMetaImageHeader(*header, in);
    return std::make_shared<MHDReader>(std::move(header));
}

} // namespace VyDicom::mhd
