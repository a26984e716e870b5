// The PLY header grammar: the split into lines with the file's terminator
// and a bounded body start, and the parse of elements, properties, types
// and roles.
#include "core/formats/PlyFormat.h"

#include "tests/core/formats/PlyTestFiles.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Vy::PlyPropertyRole;
using Vy::PlyType;

// Splits and parses text; the body start is returned as an offset.
Vy::PlyHeader Parse(std::string text, size_t* bodyOffset = nullptr)
{
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    std::vector<char*> lines;
    char* body = Vy::SplitPlyLines(buffer.data(), buffer.data() + text.size(), lines, "end_header");
    if (bodyOffset)
        *bodyOffset = static_cast<size_t>(body - buffer.data());
    return Vy::ParsePlyHeader(lines);
}

std::string ErrorOf(const std::string& text)
{
    try {
        Parse(text);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(PlyHeader, GrammarTable)
{
    struct Case
    {
        std::string text;
        std::string error;   // empty: accepted
    };
    const Case cases[] = {
        {"ply\ncomment made by hand\nformat ascii 1.0\nend_header\n", ""},
        {"ply\nobj_info x\nformat ascii 1.0\nend_header\n", "invalid header"},
        {"ply\nformat ascii 1.0\nobj_info x\nelement vertex 0\nend_header\n", ""},
        {"ply\nformat ascii 2.0\nend_header\n", ""},
        {"ply\nformat ascii\nend_header\n", "invalid header"},
        {"ply\nformat text 1.0\nend_header\n", "unknown format"},
        {"ply\nformat asciiz 1.0\nend_header\n", "unknown format"},
        {"ply\nformat ascii 1.0\nproperty float x\nend_header\n", "invalid header"},
        {"ply\nformat ascii 1.0\nelement vertex 1\nproperty half x\nend_header\n", "unknown type"},
        {"ply\nformat ascii 1.0\nelement vertex 1\nproperty int8x x\nend_header\n", "unknown type"},
        {"ply\nformat ascii 1.0\nelement face 1\nproperty list float int vertex_indices\nend_header\n",
         "invalid header"},
        {"ply\nformat ascii 1.0\nelement vertex 1\nproperty float\nend_header\n", "invalid header"},
        {"ply\nformat ascii 1.0\nelement vertex\nend_header\n", "invalid header"},
        {"ply\nformat ascii 1.0\nelement vertex -1\nend_header\n", "invalid header"},
        {"ply\nformat ascii 1.0\nelement vertex many\nend_header\n", "invalid header"},
        {"ply\nformat ascii 1.0\nelement vertex 1\n", "invalid header"},
        {"format ascii 1.0\nply\nend_header\n", "invalid header"},
        {"ply\nformat ascii 1.0\nend_headerx\n", "invalid header"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.text), c.error) << c.text;
}

// Names keep no surrounding blanks: two blanks before a count or a blank
// after a property name name the same element and property as one blank.
TEST(PlyHeader, ElementsPropertiesTypesAndRoles)
{
    const Vy::PlyHeader header = Parse(PlyTest::Header(
        "binary_big_endian",
        {"element vertex  3", "property float x ", "property uint8 diffuse_red", "property float64 confidence",
         "property int16 label", "element face 2", "property list uint16 int32 vertex_index", "obj_info x",
         "element edge 0", "property list uchar uint vertex_indices"}));
    EXPECT_EQ(header.format, Vy::PlyFormat::BinaryBigEndian);
    EXPECT_EQ(header.version, 1.0);
    ASSERT_EQ(header.elements.size(), 3u);
    const Vy::PlyElement& vertex = header.elements[0];
    EXPECT_EQ(vertex.name, "vertex");
    EXPECT_EQ(vertex.count, 3);
    ASSERT_EQ(vertex.properties.size(), 4u);
    EXPECT_EQ(vertex.properties[0].name, "x");
    EXPECT_EQ(vertex.properties[0].role, PlyPropertyRole::X);
    EXPECT_EQ(vertex.properties[1].role, PlyPropertyRole::Red);
    EXPECT_EQ(vertex.properties[1].valueType, PlyType::UChar);
    EXPECT_EQ(vertex.properties[2].role, PlyPropertyRole::Other);
    EXPECT_EQ(vertex.properties[2].valueType, PlyType::Double);
    EXPECT_EQ(vertex.properties[3].valueType, PlyType::Short);
    EXPECT_FALSE(vertex.properties[3].IsList());
    const Vy::PlyProperty& indices = header.elements[1].properties.at(0);
    EXPECT_EQ(indices.role, PlyPropertyRole::VertexIndices);
    EXPECT_EQ(indices.countType, PlyType::UShort);
    EXPECT_EQ(indices.valueType, PlyType::Int);
    EXPECT_EQ(header.elements[2].properties.at(0).role, PlyPropertyRole::VertexIndices);
}

TEST(PlyHeader, TypeNamesAreWholeWordsWithTheirOwnWidths)
{
    const std::pair<const char*, int> table[] = {
        {"char", 1},  {"uchar", 1},  {"short", 2},  {"ushort", 2}, {"int", 4},     {"uint", 4},
        {"float", 4}, {"double", 8}, {"int8", 1},   {"uint8", 1},  {"int16", 2},   {"uint16", 2},
        {"int32", 4}, {"uint32", 4}, {"float32", 4}, {"float64", 8}, {"int64", 0}, {"doubles", 0},
    };
    for (const auto& [name, width] : table)
        EXPECT_EQ(Vy::PlyTypeWidth(Vy::PlyTypeFromName(name, std::strlen(name))), width) << name;
}

// LF, CR LF, CR and LF CR give the same lines; the body starts right behind
// the "end_header" line's own terminator, whatever the first line ended
// with. Where the terminator's second byte may as well be the body's first,
// the start the first line suggests is returned and the other one is handed
// out.
TEST(PlyHeader, BodyStartsBehindTheEndHeaderLinesOwnTerminator)
{
    const std::string ends[] = {"\n", "\r\n", "\r", "\n\r"};
    for (const std::string& first : ends)
        for (const std::string& last : ends)
            for (const std::string body : {"\x01\n", "\n\x01", "\r\x01"}) {
                const std::string header = "ply" + first + "format binary_little_endian 1.0" + first +
                                           "element vertex 1" + first + "end_header";
                const std::string text = header + last + body;
                SCOPED_TRACE(testing::Message() << "first " << first.size() << " bytes " << int(first[0]) << ", last "
                                                << last.size() << " bytes " << int(last[0]) << ", body byte "
                                                << int(body[0]));
                std::vector<char> buffer(text.begin(), text.end());
                buffer.push_back(0);
                std::vector<char*> lines;
                char* other = nullptr;
                char* start = Vy::SplitPlyLines(buffer.data(), buffer.data() + text.size(), lines, "end_header",
                                                &other);
                EXPECT_EQ(Vy::ParsePlyHeader(lines).elements.at(0).name, "vertex");
                EXPECT_STREQ(lines.back(), "end_header");
                const auto at = [&](const char* p) { return static_cast<size_t>(p - buffer.data()); };
                const size_t right = header.size() + last.size();
                // The line's end is open when one byte is followed by the other kind.
                const char next = (last + body)[1];
                const bool open = (next == '\r' || next == '\n') && next != last[0];
                if (!open) {
                    EXPECT_EQ(at(start), right);
                    EXPECT_EQ(other, nullptr);
                    continue;
                }
                ASSERT_NE(other, nullptr);
                const size_t one = header.size() + 1;
                EXPECT_EQ(std::min(at(start), at(other)), one);
                EXPECT_EQ(std::max(at(start), at(other)), one + 1);
                EXPECT_EQ(at(start), first.size() == 2 ? one + 1 : one) << "the first line's suggestion";
            }
    // Text ending at "end_header" or inside its terminator: an empty body,
    // found without reading past the text.
    for (const std::string tail : {"", "\r"}) {
        const std::string text = "ply\r\nformat ascii 1.0\r\nend_header" + tail;
        size_t body = 0;
        Parse(text, &body);
        EXPECT_EQ(body, text.size());
    }
}
