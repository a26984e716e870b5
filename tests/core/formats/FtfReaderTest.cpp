// FTF files: records, optional lines, holes, hostile input; the geometry of
// a piece (axis, base plane, centre).
#include "core/formats/FtfReader.h"

#include "core/formats/InputFile.h"

#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "tests/core/base/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

using Pieces = std::vector<std::shared_ptr<FTF::Piece>>;

// A cuboid with an optional line, a cylinder without one, and a polygon set.
const char* const kThreePieces =
    "# made by hand\n"
    "$piece 3\n"
    "\n"
    "1 0\n"
    "100 3 1\n"
    "0 0 0\n"
    "10 20 30\n"
    "0 0 0\n"
    "# between two lines of a record\n"
    "0 0 0\n"
    "0 0 1 0\n"
    "2 0\n"
    "200 1 1\n"
    "1 2 3\n"
    "5 0 0\n"
    "5 5 0\n"
    "0 7 0\n"
    "\n"
    "3 0\n"
    "999 3 1\n"
    "0 0 1\n"
    "0 0 0\n"
    "1 0 0\n"
    "0 1 0\n";

// The base of the reader tests: it swaps in a scripted back end, so that a message the reader
// shows is recorded and can be compared, and gives each test a folder of its own for the file it
// reads.
struct FtfFile : ::testing::Test
{
    // Declared before the scope below because members are initialised in this order: the scope
    // takes a back end that already exists, and on destruction it ends before this pointer is
    // released.
    std::shared_ptr<ScriptedUiBackEnd> ui = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd scope{ui};
    VyTest::TempFolder folder;

    // Returns what the reader returns. The list is emptied first, so its size afterwards belongs
    // to this call alone, also when the read fails.
    bool Read(const std::string& text, Pieces& pieces, std::string* why = nullptr)
    {
        const auto path = folder.Path() / "pieces.ftf";
        // Binary mode keeps CR LF and LF as the test wrote them. The temporary stream is closed at
        // the end of this statement, so the text is on disk before the reader opens the same path.
        std::ofstream(path, std::ios::binary) << text;
        pieces.clear();
        return FTF::ReadFTFFile(path.wstring(), pieces, why);
    }
};

// Turns each LF into CR LF. The input must have bare LF ends, as the texts here do; one that
// already had CR LF would come out with two CRs.
std::string WithCrLf(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// One record of the given type line and body lines, after a header of one.
std::string OneRecord(const std::string& typeLine, const std::string& body)
{
    return "$PIECE 1\n1 0\n" + typeLine + "\n" + body;
}

// Body for a type line with a point count of 1: one point line, then the three vector lines. Each
// line repeats one value, so a vector read from the wrong line shows at once.
const char* const kPrismBody = "0 0 0\n1 1 1\n2 2 2\n3 3 3\n";

} // namespace

TEST_F(FtfFile, RecordsReadTheSameWithLfAndCrLf)
{
    // Both texts go through the same expectations, so a CR left on a token or on an empty line
    // would show as a failed read or a different value.
    for (const std::string& text : {std::string(kThreePieces), WithCrLf(kThreePieces)}) {
        Pieces pieces;
        ASSERT_TRUE(Read(text, pieces));
        ASSERT_EQ(pieces.size(), 3u);
        const FTF::Piece& cuboid = *pieces[0];
        EXPECT_EQ(cuboid.m_nType, 100);
        EXPECT_EQ(cuboid.m_size, ON_3dVector(10, 20, 30)) << "with an optional line all extents come from the first";
        EXPECT_EQ(cuboid.m_axis, ON_3dVector(0, 0, 1));
        const FTF::Piece& cylinder = *pieces[1];
        EXPECT_EQ(cylinder.m_nNumber, 2u);
        EXPECT_EQ(cylinder.m_origin, ON_3dPoint(1, 2, 3));
        EXPECT_EQ(cylinder.m_radiusVector, ON_3dVector(5, 5, 0)) << "second line without an optional line";
        // The order of the vector lines depends on the optional line. Without one, as here, the
        // second is the radius vector and the third the width vector; with one, as in the scaling
        // test, the second is the width and the third the radius.
        EXPECT_EQ(cylinder.m_widthVector, ON_3dVector(0, 7, 0));
        const FTF::Piece& set = *pieces[2];
        // For type 999 the count is one of triangles: a normal line and three corner lines each.
        // Corner 1 is therefore the third line of the body, 1 0 0.
        ASSERT_EQ(set.m_triangles.size(), 1u);
        EXPECT_EQ(set.m_triangles[0].m_corners[1], ON_3dPoint(1, 0, 0));
    }
}

// What makes a file unreadable, and what does not.
TEST_F(FtfFile, FormatTable)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool reads;
        // Number of pieces returned. A refused file gives none, even when good records come before
        // the bad place, as in the row announcing three records and holding two.
        size_t bodies;
    };
    // A body has as many point lines as the type line says, then three vector lines. Direction 4
    // with 3 points uses six lines, and its seventh, 0 0 2, is an optional line without an angle.
    // After the last record, three words are taken for such a line and must be numbers, while two
    // words are left alone. Type 210 needs a count of 2, as its start point follows the origin.
    // The record count of 18446744073709551615 is 2^64-1, the largest a 64-bit unsigned integer
    // holds.
    const Case cases[] = {
        {"direction 4", OneRecord("400 4 3", "0 0 0\n1 0 0\n0 1 0\n0 0 5\n0 0 0\n0 0 0\n0 0 2\n"), true, 1},
        {"direction 7", OneRecord("100 7 1", kPrismBody), false, 0},
        {"direction 0", OneRecord("100 0 1", kPrismBody), false, 0},
        {"arc prism with its start point", OneRecord("210 3 2", std::string("0 0 0\n") + kPrismBody), true, 1},
        {"arc prism without its start point", OneRecord("210 3 1", kPrismBody), false, 0},
        {"nan coordinate", OneRecord("100 3 1", "nan 0 0\n1 1 1\n2 2 2\n3 3 3\n"), false, 0},
        {"infinite extent", OneRecord("100 3 1", "0 0 0\n1 inf 1\n2 2 2\n3 3 3\n"), false, 0},
        {"overflowing real", OneRecord("100 3 1", "0 0 0\n1 1e999 1\n2 2 2\n3 3 3\n"), false, 0},
        {"count 0", OneRecord("100 3 0", kPrismBody), false, 0},
        {"hole kind -1", "$PIECE 1\n1 -1\n100 3 1\n" + std::string(kPrismBody), false, 0},
        {"header with a third token", "$PIECE 1 2\n", false, 0},
        {"file starting with an empty line", "\n$PIECE 0\n", false, 0},
        {"negative record count", "$PIECE -1\n", false, 0},
        {"no records", "$PIECE 0\n", true, 0},
        {"empty line between point lines", OneRecord("400 3 3", "0 0 0\n1 0 0\n\n0 1 0\n0 0 5\n0 0 0\n0 0 0\n"), false, 0},
        {"three records announced, two held", "$PIECE 3\n1 0\n100 3 1\n" + std::string(kPrismBody) +
                                                   "2 0\n100 3 1\n" + kPrismBody, false, 0},
        {"huge count, short file", "$PIECE 18446744073709551615\n1 0\n100 3 1\n" + std::string(kPrismBody), false, 0},
        {"huge point count, short file", OneRecord("400 3 2000000000", kPrismBody), false, 0},
        {"line of three words after the last record", OneRecord("100 3 1", std::string(kPrismBody) + "a b c\n"), false, 0},
        {"line of two words after the last record", OneRecord("100 3 1", std::string(kPrismBody) + "a b\n"), true, 1},
        {"type 999 takes no optional line", OneRecord("999 3 1", "0 0 1\n0 0 0\n1 0 0\n0 1 0\na b c\n"), true, 1},
        {"integer token with a fraction", OneRecord("100.5 3 1", kPrismBody), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pieces pieces;
        // EXPECT instead of ASSERT lets the remaining rows run after a failure, and the trace
        // names the row.
        EXPECT_EQ(Read(c.text, pieces), c.reads);
        EXPECT_EQ(pieces.size(), c.bodies);
    }
    // These refusals are told by the return value only; no row may raise a message. The hole
    // without a body, in the next test, is the case that does.
    EXPECT_TRUE(ui->GetMessageTexts().empty());
}

// A cuboid without an optional line takes x and y from the third vector
// line; the next record's header right after it is read again as a header.
TEST_F(FtfFile, CuboidWithoutOptionalLineAndHoles)
{
    Pieces pieces;
    // The second number of a record header is 0 for a body and a hole kind otherwise. Records 2
    // and 3 are holes, so they join the body before them, and three records give one piece.
    ASSERT_TRUE(Read("$PIECE 3\n"
                     "1 0\n100 3 1\n0 0 0\n1 2 30\n9 9 9\n10 20 40\n"
                     "2 1\n100 3 1\n0 0 0\n1 1 5\n0 0 0\n2 2 0\n"
                     "3 2\n200 3 1\n0 0 0\n0 0 5\n3 3 0\n0 1 0\n",
                     pieces));
    ASSERT_EQ(pieces.size(), 1u);
    const FTF::Piece& cuboid = *pieces[0];
    // The vector lines are 1 2 30, then 9 9 9, then 10 20 40. The extent takes x and y from the
    // last and z from the first, giving 10 20 30; the z left over in the last, 40, becomes the
    // width vector.
    EXPECT_EQ(cuboid.m_size, ON_3dVector(10, 20, 30));
    EXPECT_EQ(cuboid.m_widthVector, ON_3dVector(0, 0, 40));
    EXPECT_EQ(cuboid.m_radiusVector, ON_3dVector(9, 9, 9));
    ASSERT_EQ(cuboid.m_holes.size(), 2u);
    EXPECT_EQ(cuboid.m_holes[0]->m_nHoleKind, 1);
    EXPECT_EQ(cuboid.m_holes[1]->m_nType, 200);

    // A hole as the first record has no body to join, so the file is refused, this time with a
    // message.
    EXPECT_FALSE(Read("$PIECE 1\n1 2\n100 3 1\n" + std::string(kPrismBody), pieces));
    // The list covers everything shown since the fixture was built, so one entry also proves that
    // the good read above showed nothing.
    EXPECT_EQ(ui->GetMessageTexts(), std::vector<std::wstring>{FTF::kHoleBeforeBodyText});
}

TEST_F(FtfFile, ScalingLeavesNormalsAxisAndAngle)
{
    Pieces pieces;
    ASSERT_TRUE(Read("$PIECE 2\n1 0\n210 3 2\n1 2 3\n4 5 6\n1 1 1\n2 2 2\n3 3 3\n0 0 1 90\n"
                     "2 3\n999 3 1\n0 0 1\n1 0 0\n0 1 0\n0 0 1\n",
                     pieces));
    ASSERT_EQ(pieces.size(), 1u);
    FTF::Piece& arc = *pieces[0];
    // Positions and extents are lengths and must grow with the unit; the axis, the angle and the
    // normals are not and must stay. The holes belong to the piece, so one call has to reach them
    // too.
    arc.Scale(1000);
    EXPECT_EQ(arc.m_origin, ON_3dPoint(1000, 2000, 3000));
    EXPECT_EQ(arc.m_points[0], ON_3dPoint(4000, 5000, 6000));
    EXPECT_EQ(arc.m_size, ON_3dVector(1000, 1000, 1000));
    EXPECT_EQ(arc.m_widthVector, ON_3dVector(2000, 2000, 2000));
    EXPECT_EQ(arc.m_radiusVector, ON_3dVector(3000, 3000, 3000));
    EXPECT_EQ(arc.m_axis, ON_3dVector(0, 0, 1));
    EXPECT_EQ(arc.m_dAngle, 90.0);
    const FTF::Piece& hole = *arc.m_holes.at(0);
    EXPECT_EQ(hole.m_triangles[0].m_normal, ON_3dVector(0, 0, 1));
    EXPECT_EQ(hole.m_triangles[0].m_corners[0], ON_3dPoint(1000, 0, 0));
}

// No line of the format holds more than four numbers: one longer than the
// bound is refused by its number wherever it stands, also where an optional
// line may be left unread, and before it is cut into tokens.
TEST_F(FtfFile, ALineBeyondTheBoundIsRefusedByItsNumber)
{
    // Grows by two characters until the bound is passed, so the line ends at most two characters
    // beyond it. It is made of plain numbers, which leaves its length as the reason for refusal.
    std::string longLine;
    while (longLine.size() <= Vy::kMaxTextLineLength)
        longLine += "1 ";
    const struct {
        const char* what;
        std::string text;
        const char* reason;
    } cases[] = {
        {"a point line", OneRecord("100 3 1", longLine + "\n1 1 1\n2 2 2\n3 3 3\n"), "line 4 is longer than"},
        {"where the optional line may stand", OneRecord("100 3 1", std::string(kPrismBody) + longLine + "\n"),
         "line 8 is longer than"},
        {"a comment line", "# " + longLine + "\n" + OneRecord("100 3 1", kPrismBody), "line 1 is longer than"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pieces pieces;
        std::string why;
        EXPECT_FALSE(Read(c.text, pieces, &why));
        EXPECT_TRUE(pieces.empty());
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

// A file that cannot be opened is an exception, whereas one that opens but does not parse gives
// false. Callers have to handle both.
TEST_F(FtfFile, UnopenableFileThrows)
{
    Pieces pieces;
    try {
        FTF::ReadFTFFile((folder.Path() / "missing.ftf").wstring(), pieces);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cannot open FTF file.");
    }
}

TEST(FtfPiece, CuboidBasePlaneAndSweep)
{
    FTF::Piece cuboid;
    cuboid.m_nType = FTF::kCuboid;
    cuboid.m_size = ON_3dVector(10, 20, 30);
    struct Case
    {
        int direction;
        ON_3dPoint origin;
        double width, height;
        ON_3dVector sweep;
    };
    // The base is centred on the piece's origin across the sweep. Its width and height follow the
    // axes in cyclic order, so that their cross product points along the sweep: x and y for
    // direction 3, y and z for 1, z and x for 2. Hence direction 2 has width 30 and height 10,
    // with its corner at -5, 0, -15.
    const Case cases[] = {
        {3, {-5, -10, 0}, 10, 20, {0, 0, 30}},
        {1, {0, -10, -15}, 20, 30, {10, 0, 0}},
        {2, {-5, 0, -15}, 30, 10, {0, 20, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        cuboid.m_nDirection = c.direction;
        ON_Plane plane;
        double width = 0, height = 0;
        ASSERT_TRUE(cuboid.GetBasePlane(plane, width, height));
        EXPECT_EQ(plane.origin, c.origin);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(cuboid.GetAxis() * cuboid.GetHeight(), c.sweep);
        // The product of two vectors is their dot product, so a positive value means that the
        // normal and the sweep point the same way.
        EXPECT_GT(plane.zaxis * c.sweep, 0.0) << "the base faces the sweep";
    }
    cuboid.m_nDirection = 4;
    ON_Plane plane;
    double width = 0, height = 0;
    EXPECT_FALSE(cuboid.GetBasePlane(plane, width, height)) << "only polygons lie across a free axis";
}

// Direction 4 sweeps along the unit axis by the length of the extent.
TEST(FtfPiece, FreeAxisIsUnitised)
{
    FTF::Piece piece;
    piece.m_nType = FTF::kPolygonPrism;
    piece.m_nDirection = 4;
    piece.m_axis = ON_3dVector(0, 0, 5);
    // The length is the root of 9 + 16, which is 5. The z part alone would give 4, so this tells
    // the whole length from a projection on the axis.
    piece.m_size = ON_3dVector(0, 3, 4);
    EXPECT_EQ(piece.GetAxis(), ON_3dVector(0, 0, 1));
    EXPECT_EQ(piece.GetHeight(), 5.0);
    // A zero axis has no direction and comes back as zero, not as the result of a division by its
    // length.
    piece.m_axis = ON_3dVector(0, 0, 0);
    EXPECT_EQ(piece.GetAxis(), ON_3dVector(0, 0, 0));
}

// The outline's normal follows its turning sense, for a concave outline too.
TEST(FtfPiece, PolygonNormalIsTheAreaVector)
{
    // The outline turns the other way at its fourth point, -0.42, 0.68. A normal taken from that
    // corner alone would point down although the outline as a whole runs counter-clockwise.
    const std::vector<ON_3dPoint> star = {{-0.01, 0.2, 0}, {-0.04, 0.31, 0}, {-0.47, 0.83, 0}, {-0.42, 0.68, 0},
                                          {-0.74, -0.03, 0}};
    double area2 = 0;
    // Sums the cross products of neighbouring points, which gives twice the signed area, about
    // 0.514 here. The modulo closes the outline from the last point to the first.
    for (size_t i = 0; i < star.size(); ++i)
        area2 += star[i].x * star[(i + 1) % star.size()].y - star[(i + 1) % star.size()].x * star[i].y;
    ASSERT_GT(area2, 0.0) << "the outline runs counter-clockwise";

    FTF::Piece piece;
    piece.m_nType = FTF::kPolygonPrism;
    piece.m_nDirection = 3;
    // The reversed list has the same points and the opposite turning sense, so its normal must
    // point along -z.
    const std::pair<std::vector<ON_3dPoint>, double> outlines[] = {
        {star, 1.0}, {std::vector<ON_3dPoint>(star.rbegin(), star.rend()), -1.0}};
    for (const auto& [outline, normalZ] : outlines) {
        piece.m_points = outline;
        ON_Plane plane;
        double width = 0, height = 0;
        ASSERT_TRUE(piece.GetPolygonBasePlane(plane, width, height));
        EXPECT_NEAR(plane.zaxis.z, normalZ, 1e-12);
        // Every point lies in [0, width] x [0, height] of the plane, and the
        // extents are reached.
        double uMax = 0, vMax = 0;
        for (const ON_3dPoint& p : outline) {
            double u = 0, v = 0;
            ASSERT_TRUE(plane.ClosestPointTo(p, &u, &v));
            EXPECT_GE(u, -1e-12);
            EXPECT_GE(v, -1e-12);
            uMax = std::max(uMax, u);
            vMax = std::max(vMax, v);
        }
        EXPECT_NEAR(uMax, width, 1e-12);
        EXPECT_NEAR(vMax, height, 1e-12);
    }
    ON_Plane plane;
    double width = 0, height = 0;
    piece.m_points = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    // Points on one line enclose no area, so their area vector is zero and gives no normal.
    EXPECT_FALSE(piece.GetPolygonBasePlane(plane, width, height)) << "collinear";
}

TEST(FtfPiece, NamesCarryNumberAndType)
{
    auto model = Vy::VymModel::CreateModel();
    auto shape = model->Create<Vy::VymMesh>();
    auto piece = std::make_shared<FTF::Piece>();
    piece->m_nNumber = 7;
    // An unknown type such as -3 still gets a name, with its number in brackets.
    const std::pair<int, const wchar_t*> cases[] = {
        {100, L"PieceNo:7, Type:直方体(100)"},     {200, L"PieceNo:7, Type:シリンダ(200)"},
        {210, L"PieceNo:7, Type:円弧柱(210)"},     {400, L"PieceNo:7, Type:多角柱(400)"},
        {999, L"PieceNo:7, Type:ポリゴン集合(999)"}, {-3, L"PieceNo:7, Type:不明(-3)"},
    };
    for (const auto& [type, name] : cases) {
        piece->m_nType = type;
        FTF::SetPieceName(shape, piece);
        EXPECT_EQ(shape->GetName(), name);
    }
}
