// The PLY2 reader: the tetrahedron in several line-end styles, and a table
// of files that must give no mesh (counts checked before allocating,
// indices in range).
#include "core/formats/Ply2Reader.h"

#include "tests/core/base/TempFolder.h"

#include <gtest/gtest.h>

namespace {

using TI = Vy::VyaMeshPrimitive::TriangleIndex;

// The buffer ends at the text's last character, with no zero after it, so these tests also cover a
// caller that passes no terminator.
boost::intrusive_ptr<Vy::VyaMesh> Read(const std::string& text)
{
    return Vy::ReadPly2MeshBytes(std::vector<char>(text.begin(), text.end()));
}

// Vertex count, face count, then one line per vertex and one per face; a face line starts with its
// corner count, here 3.
const char* const kTetrahedron = "4\n4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n";

} // namespace

TEST(Ply2Reader, TetrahedronInEveryLineEndStyle)
{
    std::string crlf, blank;
    // Doubling each line end puts an empty line after every line, so that text passes only if the
    // reader skips blank lines between records.
    for (const char* p = kTetrahedron; *p; ++p) {
        crlf += *p == '\n' ? std::string("\r\n") : std::string(1, *p);
        blank += *p == '\n' ? std::string("\n\n") : std::string(1, *p);
    }
    std::vector<std::string> texts(1, kTetrahedron);
    texts.push_back(crlf);
    texts.push_back(blank);
    // The fourth text has a line beyond the 2 + 4 + 4 that the counts call for, and it must not
    // change the mesh.
    texts.push_back(texts.front());
    texts.back().append("trailing words\n");
    for (const std::string& text : texts) {
        const auto mesh = Read(text);
        ASSERT_TRUE(mesh);
        EXPECT_EQ(*mesh->GetVertexArray(), (std::vector<ON_3dPoint>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
        EXPECT_EQ(*mesh->GetVertexIndexArray(), (std::vector<TI>{TI(0, 2, 1), TI(0, 1, 3), TI(0, 3, 2), TI(1, 2, 3)}));
    }
    // Words set off by a blank after the third coordinate are ignored, and a face may repeat one
    // vertex.
    const auto words = Read("1\n1\n1.5 2.5 3.5 extra\n3 0 0 0\n");
    ASSERT_TRUE(words);
    EXPECT_EQ(words->GetVertexArray()->front(), ON_3dPoint(1.5, 2.5, 3.5));

    VyTest::TempFolder folder;
    const std::string path = folder.File("t.ply2");
    VyTest::WriteBytes(path, kTetrahedron);
    // Widening the path char by char is right only while it is plain ASCII.
    EXPECT_TRUE(Vy::ReadPly2Mesh(std::wstring(path.begin(), path.end()).c_str()));
    EXPECT_FALSE(Vy::ReadPly2Mesh(folder.Path().wstring().c_str()));
}

TEST(Ply2Reader, FilesThatGiveNoMesh)
{
    // Several values would pass a weaker check. The two largest signed 64-bit counts wrap to -2
    // when added, which is below any line count; 4294967296 cut to 32 bits is 0, a valid index;
    // 1e1 read only up to the e is 1, valid with two vertices.
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"one line", "4\n"},
        {"a leading line break", "\n4\n4\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 2 1\n3 0 1 3\n3 0 3 2\n3 1 2 3\n"},
        {"no faces", "1\n0\n0 0 0\n"},
        {"a negative count", "-1\n1\n3 0 0 0\n"},
        {"a count beyond the lines", "1000000000000\n1\n0 0 0\n3 0 0 0\n"},
        {"counts whose sum overflows", "9223372036854775807\n9223372036854775807\n0 0 0\n"},
        {"one line short", "1\n2\n0 0 0\n3 0 0 0\n"},
        {"a quad", "1\n1\n0 0 0\n4 0 0 0\n"},
        {"two indices", "1\n1\n0 0 0\n3 0 0\n"},
        {"an index past the vertices", "1\n1\n0 0 0\n3 0 0 1\n"},
        {"a negative index", "1\n1\n0 0 0\n3 0 -1 0\n"},
        {"an index beyond 32 bits", "1\n1\n0 0 0\n3 0 0 4294967296\n"},
        {"a vertex of two numbers", "1\n1\n0 0\n3 0 0 0\n"},
        {"a NaN coordinate", "1\n1\n0 nan 0\n3 0 0 0\n"},
        {"an infinite coordinate", "1\n1\n-inf 0 0\n3 0 0 0\n"},
        {"a coordinate beyond double range", "1\n1\n0 0 1e999\n3 0 0 0\n"},
        // A number runs to a blank or the line's end: what is glued to it
        // makes it no number.
        {"junk glued to the last index", "2\n1\n0 0 0\n1 0 0\n3 1 0 1e1\n"},
        {"junk glued to an index", "2\n1\n0 0 0\n1 0 0\n3 1x 0 1\n"},
        {"junk glued to the corner count", "2\n1\n0 0 0\n1 0 0\n3.0 1 0 1\n"},
        {"junk glued to the last coordinate", "2\n1\n0 0 0\n1 0 0z\n3 1 0 1\n"},
    };
    for (const auto& [what, text] : cases) {
        // A fresh string for each case, so a reason left by an earlier one cannot satisfy the
        // check.
        std::string why;
        EXPECT_FALSE(Vy::ReadPly2MeshBytes(std::vector<char>(text.begin(), text.end()), &why)) << what;
        EXPECT_FALSE(why.empty()) << what << ": the reason is given";
    }
    std::string why;
    const std::string nanVertex = "1\n1\nnan 0 0\n3 0 0 0\n";
    // Only the message matters here, since the table above already covers the refusal of a NaN.
    Vy::ReadPly2MeshBytes(std::vector<char>(nanVertex.begin(), nanVertex.end()), &why);
    EXPECT_EQ(why, "a vertex line does not hold three finite numbers");
}
