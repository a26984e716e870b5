#pragma once
// The PLY polygon format (version 1.0) as the program reads and writes it:
// encodings, value types, the property names that carry meaning, and the
// first stage of reading, which splits a text buffer into lines in place and
// parses the header lines.
//
// Type names: the eight classic names (char, uchar, short, ushort, int, uint,
// float, double) and the sized names of later writers (int8, uint8, int16,
// uint16, int32, uint32, float32, float64), each matched as a whole word. A
// list's count type must be an integer type. Encoding words are matched as
// whole words too.
//
// Property roles follow from the name (case-sensitive, first test that
// holds): "x" "y" "z" position, "nx" "ny" "nz" normal, a name containing
// "red", "green", "blue" or "alpha" a colour component, "label" a label,
// "vertex_index" or "vertex_indices" the face's vertex indices, anything
// else other. Names keep no surrounding blanks.
//
// Failures are std::runtime_error with the texts "invalid header",
// "unknown format" and "unknown type". Everything here is stateless and may
// run on any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace Vy {

enum class PlyFormat
{
    Ascii,
    BinaryLittleEndian,
    BinaryBigEndian,
};

// In the order of the classic names; None marks a scalar property's count.
enum class PlyType
{
    Char,
    UChar,
    Short,
    UShort,
    Int,
    UInt,
    Float,
    Double,
    None,
};

enum class PlyPropertyRole
{
    X,
    Y,
    Z,
    NX,
    NY,
    NZ,
    Red,
    Green,
    Blue,
    Alpha,
    Label,
    VertexIndices,
    Other,
};

struct PlyProperty
{
    std::string name;
    PlyPropertyRole role = PlyPropertyRole::Other;
    PlyType valueType = PlyType::None;
    PlyType countType = PlyType::None;   // None: a scalar property

    bool IsList() const { return countType != PlyType::None; }
};

struct PlyElement
{
    std::string name;
    int64_t count = 0;   // never negative once parsed
    std::vector<PlyProperty> properties;
};

struct PlyHeader
{
    PlyFormat format = PlyFormat::Ascii;
    double version = 0.0;   // read, not checked
    std::vector<PlyElement> elements;
};

// Bytes of one binary value; 0 for None.
int PlyTypeWidth(PlyType type);
bool IsPlyFloatType(PlyType type);
// The type a word names exactly; None when it names none.
PlyType PlyTypeFromName(const char* word, size_t length);
PlyPropertyRole PlyRoleFromName(const std::string& name);

// Splits the text [start, end) in place into lines and appends the start of
// each kept line to `lines`. *end must be a writable byte that is 0 (the
// reader adds one behind the file's content), so every line is a C string.
// CR and LF bytes end lines and are overwritten by 0; empty lines and lines
// beginning with "comment" are not kept; a line of blanks is.
// Without a stop word the split runs to the end and returns `end`. With one
// it stops at the line that begins with it (followed only by blanks up to
// the line's end) and returns where the body starts: right behind that
// line's own terminator (whatever the earlier lines ended with), or `end`
// when the text ends there or inside the terminator. A line-end byte
// followed by one of the other kind (CR LF, LF CR) may be a terminator of
// two bytes, or of one with a body that starts with the other byte; then
// the start the earlier lines suggest is returned (behind both bytes when
// their first line end was such a pair, behind one otherwise) and the other
// start goes to `otherBodyStart` (when given; null when the start is
// certain). A text body may start at either; binary data needs the caller
// to choose. Only the stop line's first line-end byte is overwritten; no
// byte outside [start, end] is read or written. std::runtime_error
// "invalid header" when the stop line has other words.
char* SplitPlyLines(char* start, char* end, std::vector<char*>& lines, const char* stopWord = nullptr,
                    char** otherBodyStart = nullptr);

// Parses the header lines (the kept lines of a split with "end_header").
PlyHeader ParsePlyHeader(const std::vector<char*>& lines);

} // namespace Vy
