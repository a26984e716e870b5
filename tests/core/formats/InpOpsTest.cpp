// Abaqus decks: outer faces of solid elements become triangles, one
// edge-marked mesh per part; hostile decks fail without a mesh.
#include "core/formats/InpOps.h"

#include "core/formats/EdgeMarkedMesh.h"
#include "core/formats/InputFile.h"
#include "core/model/VymBody.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Defines.h"
#include "tests/core/base/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace {

// The unit cube: nodes 1 to 4 go round the bottom and 5 to 8 lie above them in the same order,
// which is the order the C3D8 elements list them in. Its volume is 1.
const char* const kHexNodes =
    "*Node\n"
    "1, 0, 0, 0\n2, 1, 0, 0\n3, 1, 1, 0\n4, 0, 1, 0\n"
    "5, 0, 0, 1\n6, 1, 0, 1\n7, 1, 1, 1\n8, 0, 1, 1\n";

// What one import left behind. The mesh pointers do not own anything; the model is kept beside
// them so that the meshes live as long as the result does.
struct Imported
{
    // Stays false when the import throws, so a test of a refused deck need not know whether it was
    // refused by return value or by exception.
    bool ok = false;
    std::string why;   // the reader's reason, or the text it threw
    std::vector<const EdgeMarkedMesh*> meshes;
    boost::intrusive_ptr<Vy::VymModel> model;

    // The bounds-checked access throws when there is no such mesh, instead of reading past the end
    // of the list.
    size_t Triangles(size_t i = 0) const { return meshes.at(i)->GetVertexIndexArray()->size(); }
    size_t Vertices(size_t i = 0) const { return meshes.at(i)->GetVertexArray()->size(); }
    // The volume comes from the triangles' orientation as well as their size, so a positive value
    // of the right size also tells that the faces point outwards.
    double Volume(size_t i = 0) const { return meshes.at(i)->CalcVolume(ON_3dPoint(0, 0, 0)); }
};

struct InpDeck : ::testing::Test
{
    VyTest::TempFolder folder;

    // Writes in binary, so that the line ends reach the reader as given, and closes the file
    // before returning its path. A name may contain a folder, but that folder has to exist
    // already.
    std::wstring Write(const std::string& text, const char* name = "deck.inp")
    {
        std::ofstream(folder.Path() / name, std::ios::binary) << text;
        return (folder.Path() / name).wstring();
    }

    // Imports the text into a fresh model, so nothing carries over between calls even though each
    // one overwrites the same deck file. A runtime error becomes the reason; other exceptions fail
    // the test.
    Imported Import(const std::string& text, bool cornersOnly = false, bool splitQuads = false, double scale = 1.0)
    {
        Imported result;
        result.model = Vy::VymModel::CreateModel();
        auto body = result.model->GetWorkBody();
        try {
            result.ok = ImportInpFile(cornersOnly, splitQuads, Write(text), body, scale, &result.why);
        } catch (const std::runtime_error& e) {
            result.why = e.what();
        }
        // The shapes are collected after a failure too; that is how the tests see that a refused
        // deck left no mesh in the body.
        for (const auto& shape : body->GetShapes()) {
            auto* mesh = dynamic_cast<Vy::VymMesh*>(shape.get());
            EXPECT_TRUE(mesh);
            // A shape of another kind is reported and left out of the list, so the loop does not
            // follow a null pointer.
            auto* marked = mesh ? dynamic_cast<const EdgeMarkedMesh*>(mesh->GetPrimitive().get()) : nullptr;
            EXPECT_TRUE(marked) << "not an edge-marked mesh";
            if (marked)
                result.meshes.push_back(marked);
        }
        return result;
    }
};

} // namespace

TEST(InpFaceKey, OneFaceGivesOneKeyFromAnyStartInEitherDirection)
{
    // The key starts at the smallest node and goes on towards the smaller of its two neighbours.
    // For 7, 9, 5, 2 the smallest is 2, between 5 and 7, so the key is 2, 5, 9, 7. Two elements
    // sharing a face list it in opposite directions and from different corners, and one key lets
    // the two be matched.
    const std::vector<uint64_t> key{2, 5, 9, 7};
    for (const std::vector<uint64_t>& face : std::vector<std::vector<uint64_t>>{
             {2, 5, 9, 7}, {5, 9, 7, 2}, {7, 2, 5, 9}, {7, 9, 5, 2}, {2, 7, 9, 5}, {9, 5, 2, 7}})
        EXPECT_EQ(MakeInpFaceKey(face), key);
    // Here 2 lies between 9 and 7, not between 5 and 7, so this is a different face. Comparing
    // sorted node numbers would take the two for one.
    EXPECT_NE(MakeInpFaceKey({2, 9, 5, 7}), key) << "another cycle through the same nodes";
}

TEST(InpFields, NumbersAreWholeFieldsInRange)
{
    // Empty fields are dropped, both between two commas and after the last one. White space inside
    // a field stays, so 3 and 4 with a tab between them are one field, which then fails to parse
    // as a number.
    EXPECT_EQ(SplitInpFields(" 1,2 ,, 3\t4,"), (std::vector<std::string>{"1", "2", "3\t4"}));
    // White space around a field is no part of it, as atoi and atof skip it.
    EXPECT_EQ(SplitInpFields("1,\t0,\t0,\t0\t"), (std::vector<std::string>{"1", "0", "0", "0"}));
    // A field of nothing but tabs counts as empty and is dropped, and a CR left at the end of a
    // line is trimmed like other white space.
    EXPECT_EQ(SplitInpFields("\t7 ,\t\t, 8\r"), (std::vector<std::string>{"7", "8"}));
    std::vector<int64_t> ints;
    EXPECT_TRUE(ParseInpInts({"+7", "-3", "2000000000"}, ints));
    EXPECT_EQ(ints, (std::vector<int64_t>{7, -3, 2000000000}));
    // Each of these must fail as a whole: a number followed by other characters, a value beyond 64
    // bits (the largest is about 9.2e18), an empty field and a sign without digits.
    for (const char* bad : {"1.5", "12a", "99999999999999999999", "", "+"})
        EXPECT_FALSE(ParseInpInts({bad}, ints)) << bad;
    std::vector<double> reals;
    EXPECT_TRUE(ParseInpDoubles({"1.", "-.5", "+2e3", "7"}, reals));
    EXPECT_EQ(reals, (std::vector<double>{1.0, -0.5, 2000.0, 7.0}));
    // The C function strtod takes the words nan and inf and hexadecimal values, so these must be
    // refused on top of what it checks. 1e999 overflows a double, and the exponent letter D is not
    // taken.
    for (const char* bad : {"nan", "inf", "-Infinity", "1e999", "1,0", "0x10", "1.0D+00"})
        EXPECT_FALSE(ParseInpDoubles({bad}, reals)) << bad;
}

// Counts of triangles and vertices for small decks outside any part.
TEST_F(InpDeck, OuterFacesBecomeTriangles)
{
    const std::string hex = std::string(kHexNodes) + "*Element, type=C3D8\n1, 1,2,3,4,5,6,7,8\n";
    // The second brick shares nodes 2, 3, 6 and 7 with the first. That face lies inside the solid
    // and must vanish from both.
    const std::string twoHexes = std::string(kHexNodes) +
                                 "9, 2, 0, 0\n10, 2, 1, 0\n11, 2, 1, 1\n12, 2, 0, 1\n"
                                 "*Element, type=C3D8R\n1, 1,2,3,4,5,6,7,8\n2, 2,9,10,3,6,12,11,7\n";
    const std::string tets = "*Node\n1,0,0,0\n2,1,0,0\n3,0,1,0\n4,0,0,1\n5,1,1,1\n"
                             "*Element, type=C3D4\n1, 1,2,3,4\n2, 2,3,4,5\n";
    // The keyword and the type are in other cases here, and the type carries the suffix m; all of
    // it must be read as a ten-node tetrahedron.
    const std::string tet10 = "*Node\n1,0,0,0\n2,2,0,0\n3,0,2,0\n4,0,0,2\n5,1,0,0\n6,1,1,0\n7,0,1,0\n"
                              "8,0,0,1\n9,1,0,1\n10,0,1,1\n*element, TYPE=c3d10m\n1,1,2,3,4,5,6,7,8,9,10\n";
    const std::string unused = std::string(kHexNodes) + "99, 5, 5, 5\n*Element, type=C3D8\n1, 1,2,3,4,5,6,7,8\n";
    struct Case
    {
        const char* what;
        std::string deck;
        bool cornersOnly, splitQuads;
        size_t triangles, vertices;
        double volume;
    };
    // A hexahedron has 6 faces of 2 triangles, 12 in all. Two sharing a face keep 12 - 2 = 10
    // faces, so 20. Two tetrahedra keep 8 - 2 = 6. Splitting around centres gives 6 * 4 = 24
    // triangles and 8 + 6 = 14 vertices. A second-order tetrahedron has 4 triangles on each of its
    // 4 faces, 16 in all, or 4 through the corners. With edges of 2 its volume is 2 * 2 * 2 / 6.
    const Case cases[] = {
        {"one hexahedron", hex, false, false, 12, 8, 1.0},
        {"two hexahedra sharing a face", twoHexes, false, false, 20, 12, 2.0},
        {"two tetrahedra sharing a face", tets, false, false, 6, 5, 1.0 / 6 + 1.0 / 3},
        {"quadrilaterals split around their centre", hex, false, true, 24, 14, 1.0},
        {"second-order tetrahedron", tet10, false, false, 16, 10, 8.0 / 6},
        {"second-order tetrahedron, corners only", tet10, true, false, 4, 10, 8.0 / 6},   // mid-side nodes stay vertices
        {"a node on no face gets no vertex", unused, false, false, 12, 8, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Imported result = Import(c.deck, c.cornersOnly, c.splitQuads);
        EXPECT_TRUE(result.ok);
        // Stops this test when there is not exactly one mesh, as the checks below read the first.
        ASSERT_EQ(result.meshes.size(), 1u);
        EXPECT_EQ(result.Triangles(), c.triangles);
        EXPECT_EQ(result.Vertices(), c.vertices);
        EXPECT_NEAR(result.Volume(), c.volume, 1e-12) << "faces point outwards";
    }
}

// Decks that must fail the import as a whole: no mesh is built.
TEST_F(InpDeck, MalformedDecksBuildNothing)
{
    // All twenty nodes exist, so the two C3D20 rows can only fail by how their element lines are
    // cut. The positions, all on one line, do not matter as no mesh is built.
    const std::string c3d20Nodes = [] {
        std::string nodes = "*Node\n";
        for (int i = 1; i <= 20; ++i)
            nodes += std::to_string(i) + ", " + std::to_string(i) + ", 0, 0\n";
        return nodes;
    }();
    const char* const hexElement = "*Element, type=C3D8\n1, 1,2,3,4,5,6,7,8\n";
    struct Case
    {
        const char* what;
        std::string deck;
    };
    // The first C3D20 row does name 20 nodes, but its first line stops after 15 fields without a
    // trailing comma, and so ends the element early. A line of 16 fields may go on without the
    // comma, as the wedge and brick test shows; in the second row that full line is there but the
    // rest is not. The last two rows give a frame with no direction: two equal points, and three
    // points on one line.
    const Case cases[] = {
        {"C3D20 first line of 15 fields",
         c3d20Nodes + "*Element, type=C3D20\n1, 1,2,3,4,5,6,7,8,9,10,11,12,13,14\n15,16,17,18,19,20\n"},
        {"C3D20 cut after its first line", c3d20Nodes + "*Element, type=C3D20\n1, 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15\n"},
        {"element naming a missing node", std::string(kHexNodes) + "*Element, type=C3D8\n1, 1,2,3,4,5,6,7,80\n"},
        {"element before any node", std::string(hexElement)},
        {"negative node number", std::string(kHexNodes) + "-9, 0, 0, 0\n" + hexElement},
        {"non-finite coordinate", std::string(kHexNodes) + "9, nan, 0, 0\n" + hexElement},
        {"coordinate that is not a number", std::string(kHexNodes) + "9, 1x, 0, 0\n" + hexElement},
        {"system whose axis point is its origin", "*System\n1,1,1, 1,1,1\n" + std::string(kHexNodes) + hexElement},
        {"system whose third point lies on its axis", "*System\n0,0,0, 1,0,0, 2,0,0\n" + std::string(kHexNodes) + hexElement},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Imported result = Import(c.deck);
        // Import turns an exception into false, so either way of refusing passes here. What
        // matters is that no shape is left in the body.
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.meshes.empty());
    }
}

// Calls the reader directly, because Import would catch the exceptions this test is about. A file
// that is no deck at all throws; a deck with bad contents is refused by return value.
TEST_F(InpDeck, UnreadableFilesThrow)
{
    // The model owns its work body: it must outlive every use of it.
    const auto model = Vy::VymModel::CreateModel();
    auto body = model->GetWorkBody();
    try {
        // A data line stands before the first keyword line, so there is no keyword it could belong
        // to.
        ImportInpFile(false, false, Write("1, 0, 0, 0\n*Node\n"), body, 1.0);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "unknown format");
    }
    EXPECT_THROW(ImportInpFile(false, false, (folder.Path() / "missing.inp").wstring(), body, 1.0),
                 std::runtime_error);
    EXPECT_THROW(ImportInpFile(false, false, folder.Path().wstring(), body, 1.0), std::runtime_error)
        << "a folder is not a deck";
    EXPECT_TRUE(body->GetShapes().empty());
}

// A huge node number costs one map entry, not a table up to that number.
TEST_F(InpDeck, HugeNodeNumbersStayCheap)
{
    // The four nodes must become four vertices numbered one after another, whatever their numbers
    // in the deck. Memory follows the count of nodes, not the largest number.
    const Imported result = Import("*Node\n1,0,0,0\n2,1,0,0\n3,0,1,0\n2000000000,0,0,1\n"
                                   "*Element, type=C3D4\n1, 1,2,3,2000000000\n");
    EXPECT_TRUE(result.ok);
    ASSERT_EQ(result.meshes.size(), 1u);
    EXPECT_EQ(result.Triangles(), 4u);
    EXPECT_EQ(result.Vertices(), 4u);
}

// Nodes given in a *System frame come out in world coordinates with their
// distances kept, for the three-point and the two-point forms.
TEST_F(InpDeck, SystemFramesKeepDistances)
{
    // The edges from the first node have lengths 3, 4 and 5, so an axis swapped or stretched by
    // the frame changes some distance. The volume is 3 * 4 * 5 / 6 = 10.
    const std::string tet = "*Node\n1,0,0,0\n2,3,0,0\n3,0,4,0\n4,0,0,5\n*Element, type=C3D4\n1, 1,2,3,4\n";
    const Imported plain = Import(tet);
    ASSERT_EQ(plain.meshes.size(), 1u);
    const auto& reference = *plain.meshes[0]->GetVertexArray();
    // The third frame gives an origin and nothing else, so it can only move the nodes.
    for (const char* system : {"*System\n10,20,30, 11,21,30.5, 9,22,31\n", "*System\n10,20,30, 13,24,99\n",
                               "*System\n1,2,3\n"}) {
        SCOPED_TRACE(system);
        const Imported framed = Import(system + tet);
        ASSERT_EQ(framed.meshes.size(), 1u);
        const auto& points = *framed.meshes[0]->GetVertexArray();
        ASSERT_EQ(points.size(), reference.size());
        // Compares vertices by index, which relies on both imports listing them in the same order.
        // Each pair is visited once.
        for (size_t i = 0; i < points.size(); ++i)
            for (size_t j = 0; j < i; ++j)
                EXPECT_NEAR(points[i].DistanceTo(points[j]), reference[i].DistanceTo(reference[j]), 1e-12);
        // A mirrored solid has the same distances, so only the sign of the volume can tell it from
        // a turned one.
        EXPECT_NEAR(framed.Volume(), plain.Volume(), 1e-9) << "no mirroring";
    }
    // Distances do not show where the solid went. Node 1 lies at 0, 0, 0 in the frame, so it must
    // land on the frame's origin 10, 20, 30; the check relies on node 1 being the first vertex.
    const Imported moved = Import("*System\n10,20,30, 10,21,30, 9,20,30\n" + tet);
    EXPECT_TRUE(moved.meshes[0]->GetVertexArray()->front().DistanceTo(ON_3dPoint(10, 20, 30)) < 1e-12);
}

// Two *Node blocks of one deck fill one table; LF, CR LF and CR decks, and
// fields with tabs around them, read the same; parts and instances choose
// the meshes; the body is scaled.
TEST_F(InpDeck, PartsNodeBlocksAndLineEnds)
{
    // The element names nodes from both blocks, so a second *Node that started a new table would
    // leave it with missing nodes. The heading and the comment line must be passed over.
    const std::string split = "*Heading\n** a comment\n*Node\n1, 0, 0, 0\n2, 1, 0, 0\n3, 1, 1, 0\n4, 0, 1, 0\n"
                              "*NODE, NSET=TOP\n5, 0, 0, 1\n6, 1, 0, 1\n7, 1, 1, 1\n8, 0, 1, 1\n"
                              "*Element, type=C3D8\n1, 1,2,3,4,5,6,7,8\n";
    const Imported lf = Import(split);
    ASSERT_TRUE(lf.ok);
    ASSERT_EQ(lf.meshes.size(), 1u);
    EXPECT_EQ(lf.Triangles(), 12u);
    std::string crlf, cr, tabs;
    // Builds three variants of the same deck: CR LF ends, CR ends, and tabs in place of the blanks
    // with one more tab before each LF, so that the keyword lines end in white space too.
    for (char c : split) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        cr += c == '\n' ? '\r' : c;
        tabs += c == ' ' ? std::string("\t") : c == '\n' ? std::string("\t\n") : std::string(1, c);
    }
    const Imported others[] = {Import(crlf), Import(cr), Import(tabs)};
    for (const Imported& r : others) {
        EXPECT_TRUE(r.ok);
        ASSERT_EQ(r.meshes.size(), 1u);
        EXPECT_EQ(r.Triangles(), 12u);
        EXPECT_NEAR(r.Volume(), 1.0, 1e-12);
        // Exact comparison: the same numbers must be read from each variant, and the vertices must
        // come in the same order.
        EXPECT_EQ(*lf.meshes[0]->GetVertexArray(), *r.meshes[0]->GetVertexArray());
    }

    // A is placed twice and B never. C is placed but empty, and the shell element at the end
    // belongs to the deck outside the parts although it follows the assembly.
    const std::string parts = "*Part, name=A\n" + std::string(kHexNodes) +
                              "*Element, type=C3D8\n1, 1,2,3,4,5,6,7,8\n*End Part\n"
                              "*Part, name=B\n" + kHexNodes + "*Element, type=C3D4\n1, 1,2,4,5\n*End Part\n"
                              "*Part, name=C\n*End Part\n"
                              "*Assembly, name=X\n*Instance, name=a1, part=A\n*End Instance\n"
                              "*Instance, name=a2, part=A\n5, 0, 0\n*End Instance\n"
                              "*Instance, name=c1, part=C\n*End Instance\n*End Assembly\n"
                              "*Element, type=S3R\n1, 1, 2, 3\n";
    const Imported placed = Import(parts, false, false, 1000.0);
    EXPECT_TRUE(placed.ok);
    // The meshes come in a fixed order, the deck outside parts first and then the instances as
    // they stand in the deck. The indices below depend on it.
    ASSERT_EQ(placed.meshes.size(), 4u) << "the deck outside parts, a1, a2 and c1; B is never placed";
    EXPECT_EQ(placed.Triangles(0), 0u) << "shell elements give nothing";
    EXPECT_EQ(placed.Triangles(1), 12u);
    EXPECT_EQ(placed.Triangles(2), 12u) << "the second instance of A is a mesh of its own";
    // A scale of 1000 multiplies a volume by 1000^3. The tolerance of 1e-3 on 1e9 is a relative
    // one of 1e-12.
    EXPECT_NEAR(placed.Volume(1), 1e9, 1e-3) << "metres to millimetres";
    // The shift of 5 is in the deck's unit and must be scaled with the nodes: 5 * 1000 = 5000.
    // Left unscaled, the second instance would overlap the first.
    EXPECT_EQ(placed.meshes[2]->GetVertexArray()->front().x, placed.meshes[1]->GetVertexArray()->front().x + 5000.0)
        << "placed 5 m further along x";
    // An instance of an empty part still gives a mesh, one without triangles, so the meshes keep
    // step with the instances.
    EXPECT_EQ(placed.Triangles(3), 0u);
}

// The deck outside parts is one scope: nodes before a part, an empty part,
// and elements after it still meet; a part's own nodes stay its own.
TEST_F(InpDeck, TheDeckOutsidePartsSharesOneNodeTable)
{
    const char* const hexElement = "*Element, type=C3D8\n1, 1,2,3,4,5,6,7,8\n";
    // In the second row the part has a node 1 at 9, 9, 9. Were it to reach the deck's table, the
    // brick would lose its shape and its volume of 1. The third row is the other direction: a part
    // does not see the nodes outside it, so its element names missing ones.
    const struct {
        const char* what;
        std::string deck;
        bool ok;
    } cases[] = {
        {"nodes, an empty part, elements", std::string(kHexNodes) + "*Part, name=P\n*End Part\n" + hexElement, true},
        {"nodes, a part with its own nodes, elements",
         std::string(kHexNodes) + "*Part, name=P\n*Node\n1, 9, 9, 9\n*End Part\n" + hexElement, true},
        {"elements of a part naming the deck's nodes",
         std::string(kHexNodes) + "*Part, name=P\n" + hexElement + "*End Part\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Imported result = Import(c.deck);
        EXPECT_EQ(result.ok, c.ok);
        // A refused deck has no mesh to measure.
        if (!c.ok)
            continue;
        ASSERT_EQ(result.meshes.size(), 1u);
        EXPECT_EQ(result.Triangles(), 12u);
        EXPECT_NEAR(result.Volume(), 1.0, 1e-12) << "the deck's own nodes, not the part's";
    }
}

// An *Instance is translated first and then turned about its axis.
TEST(InpInstance, TheTranslationComesBeforeTheRotation)
{
    // The block is filled by hand in the form the parser expects: the keyword without its star,
    // the parameters after the first comma with their leading blank, and the data lines as text.
    InpKeywordBlock block;
    block.m_keyword = "Instance";
    block.m_parameters = " name=a, part=P";
    // The second line holds two points of the axis, here the z axis, and the angle in degrees.
    block.m_lines = {"10, 0, 0", "0, 0, 0, 0, 0, 1, 90"};
    ON_Xform xform;
    std::string part;
    ASSERT_TRUE(block.ParseInstance(xform, part));
    EXPECT_EQ(part, "P");
    // The origin moves to 10, 0, 0 and a quarter turn about z takes it to 0, 10, 0. Turning first
    // would leave the origin where it is and end at 10, 0, 0.
    EXPECT_LT((xform * ON_3dPoint(0, 0, 0)).DistanceTo(ON_3dPoint(0, 10, 0)), 1e-12);
    EXPECT_LT((xform * ON_3dPoint(1, 0, 0)).DistanceTo(ON_3dPoint(0, 11, 0)), 1e-12);
    // Without a rotation line the result is the shift alone. The same matrix is passed again, so
    // the turn from the first call must not remain in it.
    block.m_lines = {"1, 2, 3"};
    ASSERT_TRUE(block.ParseInstance(xform, part));
    EXPECT_LT((xform * ON_3dPoint(1, 1, 1)).DistanceTo(ON_3dPoint(2, 3, 4)), 1e-12);
}

// Wedges (C3D6, C3D15) and the 20-node brick import whole: every face
// outwards, the second-order ones with their mid-side nodes, as the whole
// faces or through the corners only.
TEST_F(InpDeck, WedgesAndSecondOrderBricksImport)
{
    // Nodes of the unit wedge over the triangle (0,0) (1,0) (0,1), then the
    // mid-side nodes of its edges in the element's numbering.
    const std::vector<ON_3dPoint> wedge = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}};
    // Pairs of corner numbers counted from 1. Their order is the numbering: the first pair gives
    // node 7 and the last node 15, so swapping two entries would bend the faces through the wrong
    // points.
    const std::vector<std::pair<int, int>> wedgeEdges = {{1, 2}, {2, 3}, {3, 1}, {4, 5}, {5, 6}, {6, 4},
                                                         {1, 4}, {2, 5}, {3, 6}};
    const std::vector<ON_3dPoint> brick = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                           {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    // As for the wedge, in the order of nodes 9 to 20: the bottom edges, the top edges, then the
    // upright ones.
    const std::vector<std::pair<int, int>> brickEdges = {{1, 2}, {2, 3}, {3, 4}, {4, 1}, {5, 6}, {6, 7},
                                                         {7, 8}, {8, 5}, {1, 5}, {2, 6}, {3, 7}, {4, 8}};
    // Takes the corners by value and appends the midpoint of each edge, then writes the list as a
    // *Node block numbered from 1. An empty edge list gives the first-order element.
    const auto nodes = [](std::vector<ON_3dPoint> corners, const std::vector<std::pair<int, int>>& edges) {
        for (const auto& [a, b] : edges) {
            // These references are read only while the arguments of the call below are worked out.
            // The append may move the vector's storage, after which they no longer hold.
            const ON_3dPoint& p = corners[size_t(a - 1)];
            const ON_3dPoint& q = corners[size_t(b - 1)];
            corners.emplace_back(0.5 * (p.x + q.x), 0.5 * (p.y + q.y), 0.5 * (p.z + q.z));
        }
        std::string text = "*Node\n";
        // to_string writes six decimals, which is exact for the values used here, 0, 0.5 and 1.
        for (size_t i = 0; i < corners.size(); ++i)
            text += std::to_string(i + 1) + ", " + std::to_string(corners[i].x) + ", " + std::to_string(corners[i].y) +
                    ", " + std::to_string(corners[i].z) + "\n";
        return text;
    };
    // Each number has a comma before it, so the text can follow the element number directly.
    const auto numbers = [](int from, int to) {
        std::string text;
        for (int i = from; i <= to; ++i)
            text += ", " + std::to_string(i);
        return text;
    };
    const std::string c3d6 = nodes(wedge, {}) + "*Element, type=C3D6\n1" + numbers(1, 6) + "\n";
    const std::string c3d15 = nodes(wedge, wedgeEdges) + "*Element, type=C3D15\n1" + numbers(1, 15) + "\n";
    // The first line carries 16 fields, the element number and 15 nodes, and goes on without a
    // trailing comma. The next line must start with a number, so the two leading characters are
    // cut off.
    const std::string c3d20 = nodes(brick, brickEdges) + "*Element, type=C3D20R\n1" + numbers(1, 15) + "\n" +
                              numbers(16, 20).substr(2) + "\n";
    // A wedge has 2 triangular faces and 3 quadrilateral ones. With mid-side nodes a triangular
    // face gives 4 triangles and a quadrilateral 8 around an added centre: 2 * 4 + 3 * 8 = 32
    // triangles and 15 + 3 = 18 vertices. Through the corners only it is 2 * 1 + 3 * 4 = 14, and
    // the vertices stay the same. The brick has 6 such quadrilaterals, hence 48 or 24 triangles
    // and 20 + 6 vertices.
    const struct {
        const char* what;
        std::string deck;
        bool cornersOnly;
        size_t triangles, vertices;
        double volume;
    } cases[] = {
        {"C3D6", c3d6, false, 2 + 3 * 2, 6, 0.5},
        {"C3D15", c3d15, false, 2 * 4 + 3 * 8, 15 + 3, 0.5},
        {"C3D15, corners only", c3d15, true, 2 * 1 + 3 * 4, 15 + 3, 0.5},
        {"C3D20", c3d20, false, 6 * 8, 20 + 6, 1.0},
        {"C3D20, corners only", c3d20, true, 6 * 4, 20 + 6, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Imported result = Import(c.deck, c.cornersOnly);
        EXPECT_TRUE(result.ok);
        ASSERT_EQ(result.meshes.size(), 1u);
        EXPECT_EQ(result.Triangles(), c.triangles);
        EXPECT_EQ(result.Vertices(), c.vertices);
        EXPECT_NEAR(result.Volume(), c.volume, 1e-9) << "faces point outwards";
    }
}

// Decks as Abaqus, CalculiX and mesh generators write them: blanks and any
// case on keyword lines, element data continued after a trailing comma, a
// 20-node element on one line, blank lines, a byte-order mark.
TEST_F(InpDeck, DecksAsOtherProgramsWriteThemImport)
{
    const std::string tetNodes = "*Node\n1,0,0,0\n2,1,0,0\n3,0,1,0\n4,0,0,1\n5,1,1,1\n";
    const std::string tet10Nodes = "*Node\n1,0,0,0\n2,2,0,0\n3,0,2,0\n4,0,0,2\n5,1,0,0\n6,1,1,0\n7,0,1,0\n"
                                   "8,0,0,1\n9,1,0,1\n10,0,1,1\n";
    std::string brickNodes = "*Node\n";
    {
        // Corners of the unit cube, then the mid-side nodes in the element's numbering.
        const double p[20][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1},
                                 {0, 1, 1}, {.5, 0, 0}, {1, .5, 0}, {.5, 1, 0}, {0, .5, 0}, {.5, 0, 1}, {1, .5, 1},
                                 {.5, 1, 1}, {0, .5, 1}, {0, 0, .5}, {1, 0, .5}, {1, 1, .5}, {0, 1, .5}};
        // Row i of the table becomes node i + 1, as decks count from 1.
        for (int i = 0; i < 20; ++i)
            brickNodes += std::to_string(i + 1) + ", " + std::to_string(p[i][0]) + ", " + std::to_string(p[i][1]) +
                          ", " + std::to_string(p[i][2]) + "\n";
    }
    // The triangle counts show whether everything was read: 4 for a tetrahedron, 6 for two sharing
    // a face, 16 for the ten-node one, 48 for the brick. A blank line must not end the element
    // block, or the second tetrahedron would be lost. In the quoted row Part1 is not the part
    // named with a blank, so only the second instance places it: 4 triangles, not 8, and the
    // unmatched instance does not refuse the deck.
    const struct {
        const char* what;
        std::string deck;
        size_t triangles;
    } cases[] = {
        {"blanks around '='", tetNodes + "*Element, type = C3D4\n1, 1,2,3,4\n", 4},
        {"blanks and case everywhere on the keyword line",
         tetNodes + "*ELEMENT , TYPE = c3d4 , ELSET = Solid\n1, 1,2,3,4\n", 4},
        {"blanks before the star", "  " + tetNodes + "  *Element, type=C3D4\n1, 1,2,3,4\n", 4},
        {"a keyword line continued after a trailing comma", tetNodes + "*Element, type=C3D4,\nelset=E1\n1, 1,2,3,4\n", 4},
        {"C3D10 continued after a trailing comma", tet10Nodes + "*Element, type=C3D10\n1, 1, 2, 3, 4, 5,\n6, 7, 8, 9, 10\n",
         16},
        {"C3D10 continued over three lines", tet10Nodes + "*Element, type=C3D10\n1,\n1, 2, 3, 4, 5,\n6, 7, 8, 9, 10\n",
         16},
        {"C3D20 continued after a trailing comma",
         brickNodes + "*Element, type=C3D20\n1, 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,\n16,17,18,19,20\n", 48},
        {"C3D20 on one line", brickNodes + "*Element, type=C3D20R\n1, 1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20\n",
         48},
        {"a blank line inside an element block", tetNodes + "*Element, type=C3D4\n1, 1,2,3,4\n\n2, 2,3,4,5\n", 6},
        {"blank lines after an element block", tetNodes + "*Element, type=C3D4\n1, 1,2,3,4\n  \n\t\n*Step\n", 4},
        {"a UTF-8 byte-order mark", "\xEF\xBB\xBF" + tetNodes + "*Element, type=C3D4\n1, 1,2,3,4\n", 4},
        {"a blank first line", "\n" + tetNodes + "*Element, type=C3D4\n1, 1,2,3,4\n", 4},
        {"part names with blanks, keywords with blanks left out",
         "*Part, name = Part 1\n" + tetNodes + "*Element, type=C3D4\n1, 1,2,3,4\n*EndPart\n"
                                               "*Assembly, name=A\n*Instance, name=I1, part=Part 1\n*End Instance\n",
         4},
        {"a quoted part name keeps its blanks",
         "*Part, name=\"Part 1\"\n" + tetNodes + "*Element, type=C3D4\n1, 1,2,3,4\n*End Part\n"
                                                 "*Instance, name=I1, part=Part1\n*Instance, name=I2, part=\"Part 1\"\n",
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Imported result = Import(c.deck);
        EXPECT_TRUE(result.ok) << result.why;
        size_t triangles = 0;
        // Adds up all the meshes, since the rows with instances need not give their triangles in
        // the first one.
        for (size_t i = 0; i < result.meshes.size(); ++i)
            triangles += result.Triangles(i);
        EXPECT_EQ(triangles, c.triangles);
    }
}

// A deck that would give no triangle is refused with the reason, naming the
// element types the reader does not take; element data that stays short or
// runs over its element is refused as before.
TEST_F(InpDeck, DecksThatGiveNothingAreRefusedWithTheirReason)
{
    const std::string tetNodes = "*Node\n1,0,0,0\n2,1,0,0\n3,0,1,0\n4,0,0,1\n";
    // Shells beside solids are passed over, but a deck of shells alone would give an empty result
    // and is refused. The last two rows are the limits of continuing after a comma: the first has
    // two of four nodes when the deck ends, the second comes to five.
    const struct {
        const char* what;
        std::string deck;
        const char* reason;   // a part of the reason
    } cases[] = {
        {"shell elements only", tetNodes + "*Element, type=S3\n1, 1,2,3\n*Element, type=S4R\n2, 1,2,3,4\n",
         "element types not read: S3 (1 element), S4R (1 element)"},
        {"an element block without a type", tetNodes + "*Element\n1, 1,2,3,4\n", "element types not read: (none given)"},
        {"nodes only", tetNodes, "no element"},
        {"a part never placed", "*Part, name=P\n" + tetNodes + "*Element, type=C3D4\n1, 1,2,3,4\n*End Part\n",
         "no *Instance"},
        {"an element continued but never ended", tetNodes + "*Element, type=C3D4\n1, 1,2,\n", "C3D4"},
        {"an element running over its node count", tetNodes + "*Element, type=C3D4\n1, 1,2,3,\n4, 1\n", "C3D4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Imported result = Import(c.deck);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.meshes.empty());
        // Looks for a part of the text only, so the wording around it may change while the type
        // names and counts may not.
        EXPECT_NE(result.why.find(c.reason), std::string::npos) << result.why;
    }
}

// One line longer than any deck holds (Abaqus allows 256 characters) is
// refused by its number before it is cut into fields.
TEST_F(InpDeck, ALineBeyondTheBoundIsRefusedByItsNumber)
{
    // Stops at the first length beyond the bound. The fields are all plain numbers, so nothing but
    // the length stands out.
    std::string longLine;
    while (longLine.size() <= Vy::kMaxTextLineLength)
        longLine += "1,";
    // The long line is the third in both decks, once as data and once as a keyword line, so the
    // bound holds for either kind.
    for (const std::string& deck : {"*Node\n1,0,0,0\n" + longLine + "\n", "*Node\n1,0,0,0\n*Element, type=C3D4," + longLine + "\n"}) {
        const Imported result = Import(deck);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.meshes.empty());
        EXPECT_NE(result.why.find("line 3 is longer than"), std::string::npos) << result.why;
    }
}

namespace {

// A unit brick at `at` as the nodes 1-8 (first = 1 + offset) and one C3D8
// element numbered `element`.
std::string Brick(int offset, int element, double x = 0, double y = 0, double z = 0)
{
    // Writes its own *Node and *Element blocks, so several bricks can be joined into one deck.
    // They then share one node table, so each needs its own offset: 0 gives nodes 1 to 8, 8 gives
    // 9 to 16.
    std::string text = "*Node\n";
    const double corners[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                                  {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (int i = 0; i < 8; ++i)
        text += std::to_string(offset + i + 1) + ", " + std::to_string(x + corners[i][0]) + ", " +
                std::to_string(y + corners[i][1]) + ", " + std::to_string(z + corners[i][2]) + "\n";
    text += "*Element, type=C3D8\n" + std::to_string(element);
    for (int i = 0; i < 8; ++i)
        text += ", " + std::to_string(offset + i + 1);
    return text + "\n";
}

// Sums over however many meshes there are, and gives 0 for none. A mesh turned inside out would
// lower the sum.
double TotalVolume(const Imported& result)
{
    double volume = 0.0;
    for (size_t i = 0; i < result.meshes.size(); ++i)
        volume += result.Volume(i);
    return volume;
}

} // namespace

// *Include brings in the lines of another file, named relative to the
// deck's own folder, where the keyword stands; an include that cannot be
// read (missing, or including itself without end) refuses the deck, naming
// the file.
TEST_F(InpDeck, IncludedFilesAreReadWhereTheyStand)
{
    // Opening a file for writing does not create its folder, so this has to come before the nested
    // file is written.
    std::filesystem::create_directories(folder.Path() / "parts");
    // Uses nodes 9 to 16 and element 2 and stands 5 along x, so it neither overwrites nor touches
    // the deck's brick. Both read gives a volume of 2, one alone gives 1.
    Write(Brick(8, 2, 5, 0, 0), "second.inp");
    // The path leads to second.inp from the folder of this file, not from that of the deck, so a
    // nested include is found relative to the file that holds it.
    Write("*Include, input=../second.inp\n", "parts/nested.inp");
    // Names itself, so reading it would never end unless the reader notices.
    Write("*Include, input=loop.inp\n", "loop.inp");
    const struct {
        const char* what;
        std::string deck;
        double volume;      // 0: refused
        const char* named;  // in the reason
    } cases[] = {
        {"an include beside the deck", Brick(0, 1) + "*Include, input=second.inp\n", 2.0, ""},
        {"an include in quotes, upper case", Brick(0, 1) + "*INCLUDE, INPUT=\"second.inp\"\n", 2.0, ""},
        {"an include through a folder", Brick(0, 1) + "*Include, input=parts/nested.inp\n", 2.0, ""},
        {"a missing include", Brick(0, 1) + "*Include, input=absent.inp\n", 0.0, "absent.inp"},
        {"an include without a file", Brick(0, 1) + "*Include\n", 0.0, "*Include"},
        {"an include of itself", Brick(0, 1) + "*Include, input=loop.inp\n", 0.0, "loop.inp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Imported result = Import(c.deck);
        // The zero is a mark written in the table and not a computed value, so the exact
        // comparison holds.
        if (c.volume == 0.0) {
            EXPECT_FALSE(result.ok);
            EXPECT_TRUE(result.meshes.empty());
            EXPECT_NE(result.why.find(c.named), std::string::npos) << result.why;
            continue;
        }
        EXPECT_TRUE(result.ok) << result.why;
        EXPECT_NEAR(TotalVolume(result), c.volume, 1e-9);
    }
}

// Nodes given in cylindrical (r, angle in degrees, z) or spherical (r,
// longitude, latitude in degrees) coordinates are converted; another
// system is refused.
TEST_F(InpDeck, NodesInCylindricalAndSphericalCoordinatesAreConverted)
{
    // The brick stands off the z axis, so each corner has a radius above zero and an angle of its
    // own. A corner on the axis would have no definite angle, and one at the origin would divide
    // by zero below.
    const double corners[8][3] = {{0.5, 0.5, 0}, {1.5, 0.5, 0}, {1.5, 1.5, 0}, {0.5, 1.5, 0},
                                  {0.5, 0.5, 1}, {1.5, 0.5, 1}, {1.5, 1.5, 1}, {0.5, 1.5, 1}};
    const double degrees = 180.0 / ON_PI;
    std::string cylindrical = "*Node, system=C\n", spherical = "*NODE, SYSTEM=S\n", rectangular = "*Node, system=R\n";
    char line[200];
    for (int i = 0; i < 8; ++i) {
        const double x = corners[i][0], y = corners[i][1], z = corners[i][2];
        // r is the distance from the z axis, rho the one from the origin. Corner 0.5, 0.5, 1 has r
        // = 0.707 and an angle of 45 degrees, or rho = 1.225 and a latitude of 54.7 degrees.
        const double r = std::hypot(x, y), rho = std::sqrt(x * x + y * y + z * z);
        // Seventeen significant digits bring a double back unchanged. The six decimals of
        // to_string would miss the tolerance of 1e-9 below.
        std::snprintf(line, sizeof line, "%d, %.17g, %.17g, %.17g\n", i + 1, r, std::atan2(y, x) * degrees, z);
        cylindrical += line;
        std::snprintf(line, sizeof line, "%d, %.17g, %.17g, %.17g\n", i + 1, rho, std::atan2(y, x) * degrees,
                      std::asin(z / rho) * degrees);
        spherical += line;
        std::snprintf(line, sizeof line, "%d, %.17g, %.17g, %.17g\n", i + 1, x, y, z);
        rectangular += line;
    }
    const std::string element = "*Element, type=C3D8\n1, 1,2,3,4,5,6,7,8\n";
    for (const std::string& nodes : {cylindrical, spherical, rectangular}) {
        SCOPED_TRACE(nodes.substr(0, nodes.find('\n')));
        const Imported result = Import(nodes + element);
        ASSERT_TRUE(result.ok) << result.why;
        EXPECT_NEAR(result.Volume(), 1.0, 1e-9);
        const auto& vertices = *result.meshes.at(0)->GetVertexArray();
        // Starts out empty; TRUE makes each call grow the box to take in the point instead of
        // replacing it.
        ON_BoundingBox box;
        for (const ON_3dPoint& p : vertices)
            box.Set(p, TRUE);
        // The volume would be the same if the brick had been turned about the axis, for instance
        // by angles counted from another direction. The lowest corner fixes its place.
        EXPECT_LT(box.m_min.DistanceTo(ON_3dPoint(0.5, 0.5, 0)), 1e-9);
    }
    // The reason has to name the system as the deck gives it.
    const Imported other = Import("*Node, system=Z\n1, 0, 0, 0\n" + element);
    EXPECT_FALSE(other.ok);
    EXPECT_NE(other.why.find("system=Z"), std::string::npos) << other.why;
}

// Every instance places its part as the deck says (a translation, then a
// turn about an axis), a second instance of a part is a second mesh, and an
// instance whose data lines are not numbers refuses the deck.
TEST_F(InpDeck, EveryInstanceIsPlacedAsTheDeckSays)
{
    // Leaves the assembly open, so that each deck below adds its own instances. The part alone
    // would give no mesh.
    const std::string part = "*Part, name=P\n" + Brick(0, 1) + "*End Part\n*Assembly, name=A\n";
    // The second instance needs its line of zeros, since the first data line is the shift and the
    // turn can only come second. The third has no data and stays in place.
    const Imported placed = Import(part +
                                   "*Instance, name=I1, part=P\n10, 0, 0\n*End Instance\n"
                                   "*Instance, name=I2, part=P\n0, 0, 0\n0, 0, 0, 0, 0, 1, 90\n*End Instance\n"
                                   "*Instance, name=I3, part=P\n*End Instance\n*End Assembly\n");
    ASSERT_TRUE(placed.ok) << placed.why;
    ASSERT_EQ(placed.meshes.size(), 3u);
    // Box of one placed mesh, built anew on each call.
    const auto box = [&](size_t i) {
        ON_BoundingBox b;
        for (const ON_3dPoint& p : *placed.meshes[i]->GetVertexArray())
            b.Set(p, TRUE);
        return b;
    };
    EXPECT_LT(box(0).m_min.DistanceTo(ON_3dPoint(10, 0, 0)), 1e-9);
    // A quarter turn about z takes x, y to -y, x. The cube from 0 to 1 then covers -1 to 0 in x
    // and 0 to 1 in y, which the two corners check together.
    EXPECT_LT(box(1).m_min.DistanceTo(ON_3dPoint(-1, 0, 0)), 1e-9);
    EXPECT_LT(box(1).m_max.DistanceTo(ON_3dPoint(0, 1, 1)), 1e-9);
    EXPECT_LT(box(2).m_min.DistanceTo(ON_3dPoint(0, 0, 0)), 1e-9);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(placed.Volume(i), 1.0, 1e-9) << "instance " << i << " keeps its faces outwards";

    // Words in place of numbers, a shift of two numbers, and a turn of three where two points and
    // an angle take seven.
    for (const char* lines : {"abc, def, ghi\n", "1, 2\n", "1, 2, 3\n1, 2, 3\n"}) {
        SCOPED_TRACE(lines);
        const Imported refused = Import(part + "*Instance, name=I1, part=P\n" + lines + "*End Instance\n");
        EXPECT_FALSE(refused.ok);
        EXPECT_TRUE(refused.meshes.empty());
        EXPECT_NE(refused.why.find("*Instance"), std::string::npos) << refused.why;
    }
}

// Elements the reader does not take beside the solids it does (shells such
// as S4R, beams) are named in the import's note; the solids are read.
TEST_F(InpDeck, ElementTypesNotReadAreNamedBesideWhatIsRead)
{
    // The shells and the beam use nodes of the brick, so their type is the only thing that keeps
    // them out.
    const std::string deck = Brick(0, 1) + "*Element, type=S4R\n2, 1,2,3,4\n3, 5,6,7,8\n*Element, type=B31\n4, 1,2\n";
    // Kept in a variable because the body handed to the reader belongs to it.
    const auto model = Vy::VymModel::CreateModel();
    std::string why, note;
    // Called directly, as Import does not pass a note on.
    ASSERT_TRUE(ImportInpFile(false, false, Write(deck), model->GetWorkBody(), 1.0, &why, &note)) << why;
    EXPECT_NE(note.find("S4R"), std::string::npos) << note;
    EXPECT_NE(note.find("B31"), std::string::npos) << note;
    // The note counts the elements of each type over its block, and the word follows the count: 2
    // elements, 1 element.
    EXPECT_NE(note.find("S4R (2 elements)"), std::string::npos) << note;
    EXPECT_NE(note.find("B31 (1 element)"), std::string::npos) << note;
    const std::string solid = Brick(0, 1);
    // Filled beforehand to show that an import with nothing to report empties the note and does
    // not just leave it alone.
    note = "stale";
    // The temporary model lives until this whole expression is done, which covers the call; its
    // body is not used afterwards.
    ASSERT_TRUE(ImportInpFile(false, false, Write(solid), Vy::VymModel::CreateModel()->GetWorkBody(), 1.0, &why, &note));
    EXPECT_TRUE(note.empty()) << note;
}
