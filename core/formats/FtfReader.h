#pragma once
// FTF files: numbered solid pieces (cuboids, cylinders, arc prisms, polygon
// prisms and polygon sets), each a body or a hole of the body read before it.
//
// ReadFTFFile reads a file into body records (FTF::Piece) with their holes;
// the piece builder turns them into B-rep faces and meshes. The file is
// outside input: lines may end in LF, CR LF or CR, no line may be longer
// than Vy::kMaxTextLineLength, every line has an exact token count, numbers are whole tokens, non-finite reals are refused, and
// nothing is reserved from a count read in the file. The geometry members of a piece
// (axis, base box and plane, centre) are defined for the builder here too.
// User-interface thread only.

#include <cstdint>
#include <deque>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Plane.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {
class VymShape;
} // namespace Vy

namespace FTF {

// Piece types and the texts of the reader.
constexpr int kCuboid = 100;
constexpr int kCylinder = 200;
constexpr int kArcPrism = 210;
constexpr int kPolygonPrism = 400;
constexpr int kPolygonSet = 999;
// Shown by the reader when a hole record comes before any body.
extern const wchar_t* const kHoleBeforeBodyText;
// The runtime_error text of a file that cannot be opened.
extern const char* const kCannotOpenText;

struct Triangle
{
    ON_3dVector m_normal{0, 0, 0};
    ON_3dPoint m_corners[3] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
};

// One record of the file. Members the record's layout does not set are zero
// (the axis and angle without an optional line, the prism members of a
// polygon set).
class Piece
{
public:
    uint64_t m_nNumber = 0;
    std::vector<std::shared_ptr<Piece>> m_holes;
    int32_t m_nType = 0;
    int32_t m_nDirection = 0;     // 1 X, 2 Y, 3 Z, 4 along m_axis
    ON_3dPoint m_origin{0, 0, 0};
    std::vector<ON_3dPoint> m_points;
    ON_3dVector m_size{0, 0, 0};
    ON_3dVector m_radiusVector{0, 0, 0};
    ON_3dVector m_widthVector{0, 0, 0};
    ON_3dVector m_axis{0, 0, 0};
    double m_dAngle = 0.0;        // degrees
    int32_t m_nHoleKind = 0;      // 0 a body; else a hole (1-3 choose its colour)
    std::vector<Triangle> m_triangles;

    void AddHole(std::shared_ptr<Piece> hole);
    // Multiplies positions, extents, radius and width vectors and triangle
    // corners by `factor`, holes first; normals, axis and angle stay.
    void Scale(double factor);

    // The unit X, Y or Z axis for directions 1 to 3; for direction 4 m_axis
    // unitised (zero when it has no direction), so that the sweep (axis times
    // height) has the length of m_size.
    ON_3dVector GetAxis() const;
    // The extent of the piece along its axis: the matching component of
    // m_size, its length for direction 4.
    double GetHeight() const;
    // The box of the base outline, flat along the axis; empty (invalid) for
    // types without one.
    ON_BoundingBox GetBaseBoundingBox() const;
    // The plane of the base outline with the outline's extent in its axes;
    // false when there is none (direction 4 for types other than 400,
    // unknown types, polygons without an area).
    bool GetBasePlane(ON_Plane& plane, double& width, double& height) const;
    // Type 400: the plane through the outline with the Newell normal (a
    // counter-clockwise outline seen from the normal's side), its origin at
    // the outline's smallest plane coordinates.
    bool GetPolygonBasePlane(ON_Plane& plane, double& width, double& height) const;
    // The centre of the base box moved half the height along the axis.
    ON_3dPoint GetCenter() const;
};

// The line source of one read: the stream and the lines pushed back.
class LineReader
{
public:
    explicit LineReader(std::istream& stream) : m_stream(stream) {}
    // The front pushed-back line, or the next line of the stream that is
    // empty or does not start with '#'; false at the end with nothing read,
    // and from a line longer than Vy::kMaxTextLineLength on (TooLongLine
    // then gives its number).
    bool ReadLine(std::string& line);
    void UnreadLine(const std::string& line);
    // The number of the line beyond the bound, 0 while there is none.
    size_t TooLongLine() const { return m_tooLongLine; }
    // The lines taken from the stream so far (comments included): the number
    // of the last one read.
    size_t LinesRead() const { return m_linesRead; }
    // Whether a read found the end of the stream.
    bool Ended() const { return m_ended; }

private:
    std::istream& m_stream;
    std::deque<std::string> m_queue;
    size_t m_linesRead = 0;
    size_t m_tooLongLine = 0;
    bool m_ended = false;
};

// Tokens: runs of characters other than blank and tab.
void SplitLine(const std::string& line, std::vector<std::string>& tokens);
// False unless the line has exactly three (four) tokens; a token that is not
// a finite real raises boost::bad_lexical_cast.
bool ParsePoint(const std::string& line, ON_3dPoint& point);
bool ParseVector(const std::string& line, ON_3dVector& vector);
bool ParseVector4(const std::string& line, ON_4dPoint& point);

// One record, or null on any format error (wrong token count, a count below
// 1, hole kind -1, a direction outside 1-4, an arc prism without its start
// point). Conversion errors raise boost::bad_lexical_cast.
std::shared_ptr<Piece> ReadPiece(LineReader& reader);
// The bodies of the file with their holes; false on any format error (the
// list is then left empty). std::runtime_error kCannotOpenText when the file
// cannot be opened. The reason of either goes to `why` when given: where
// the file could not be opened (a folder, a FIFO, no permission), the line
// and what was wrong there ("line 7: \"nan\" is not a finite number",
// "line 9: record 2 does not follow the FTF layout"), or that the file ends
// before its records do.
bool ReadFTFFile(const std::wstring& path, std::vector<std::shared_ptr<Piece>>& pieces, std::string* why = nullptr);

// "PieceNo:<number>, Type:<type text>", the name of the piece's shapes.
std::wstring PieceName(const Piece& piece);
// Names the shape PieceName(piece).
void SetPieceName(boost::intrusive_ptr<Vy::VymShape> shape, const std::shared_ptr<Piece>& piece);

} // namespace FTF
