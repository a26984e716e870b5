/*
 * Turns the text of an FTF file into body pieces that own their holes, and names shapes after
 * pieces. Lines pass from LineReader through the token parsers into ReadPiece, and ReadBodies
 * attaches each hole to the latest body. Layout errors travel as false or null, while tokens that
 * do not convert travel as exceptions, which ReadBodies turns into a reason with a line number.
 * One LineReader must serve the whole read, because it holds the pushed-back line, the line count
 * and the end state that later steps rely on.
 */
#include "core/formats/FtfReader.h"

#include "core/formats/InputFile.h"
#include "core/model/VymShape.h"
#include "platform/win32/MessageBox.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>

#include <boost/lexical_cast.hpp>

namespace FTF {

// The extern declarations in the header give these constants external linkage; a const pointer
// without one would be local to this source.
const wchar_t* const kHoleBeforeBodyText = L"穴パーツの前に母体が見つかりませんでした";
const char* const kCannotOpenText = "cannot open FTF file.";

namespace {

// A token that does not convert: a bad_lexical_cast, as the interface says,
// that keeps the token and what it should have been for the reader's reason.
class BadNumber : public boost::bad_lexical_cast
{
public:
    // Text made here outlives the token, which is gone once the exception has left the parser.
    BadNumber(const std::string& token, const char* wanted) : m_text("\"" + token + "\" is not " + wanted) {}
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

// A real token converted whole in the C notation; non-finite values are
// refused like text that does not convert, so that no NaN reaches the
// builder's point ordering.
double ToReal(const std::string& token)
{
    double value = 0.0;
    // The conversion itself accepts words such as "nan" and "inf", so the finite test is needed
    // beside it.
    if (!boost::conversion::try_lexical_convert(token, value) || !std::isfinite(value))
        throw BadNumber(token, "a finite number");
    return value;
}

// A whole decimal integer token with an optional sign, within [low, high].
template <class Int>
Int ToInteger(const std::string& token)
{
    const char* first = token.data();
    const char* last = first + token.size();
    // from_chars takes no plus sign, so one is skipped: "+5" reads as 5. In "+-5" the plus stays
    // and the token is refused, as is a lone "+".
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    Int value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // Comparing the end refuses trailing text such as "12a"; overflow arrives as an error code.
    // For an unsigned type a minus sign does not convert, so "-1" is refused and does not wrap
    // round.
    if (error != std::errc() || end != last)
        throw BadNumber(token, "a whole number in range");
    return value;
}

// Shared by the three and four number forms; `count` must not exceed the four values held, and
// must be 4 for a point with a w member.
template <class Point>
bool ParseReals(const std::string& line, size_t count, Point& point)
{
    std::vector<std::string> tokens;
    SplitLine(line, tokens);
    // The count is tested before any conversion, so a line of another shape returns false without
    // raising. ReadOptionalLine depends on this when it tries the next record's header, which has
    // two tokens.
    if (tokens.size() != count)
        return false;
    double values[4] = {0, 0, 0, 0};
    // All tokens are converted before the point is written; an exception leaves the caller's point
    // as it was.
    for (size_t i = 0; i < count; ++i)
        values[i] = ToReal(tokens[i]);
    point.x = values[0];
    point.y = values[1];
    point.z = values[2];
    // Decided at compile time: types without a w member never compile this assignment.
    if constexpr (requires { point.w; })
        point.w = values[3];
    return true;
}

bool ReadPoint(LineReader& reader, ON_3dPoint& point)
{
    std::string line;
    return reader.ReadLine(line) && ParsePoint(line, point);
}

bool ReadVector(LineReader& reader, ON_3dVector& vector)
{
    std::string line;
    return reader.ReadLine(line) && ParseVector(line, vector);
}

bool EqualsNoCase(const std::string& text, const char* word)
{
    // Only `text` is raised to upper case, so `word` must be given in capitals; "$piece" then
    // matches "$PIECE".
    const std::string_view w(word);
    if (text.size() != w.size())
        return false;
    for (size_t i = 0; i < w.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != w[i])
            return false;
    }
    return true;
}

// The optional line after the vector lines decides where the second and
// third vector lines belong.
bool ReadOptionalLine(LineReader& reader, Piece& piece)
{
    std::string line;
    reader.ReadLine(line);   // at the end of the file the line stays empty
    ON_4dPoint axisAndAngle;
    ON_3dPoint axis;
    // Four numbers are an axis and its angle, three an axis alone. Since each parser demands its
    // exact count, a line can match only one of them.
    if (!line.empty() && ParseVector4(line, axisAndAngle)) {
        piece.m_axis = ON_3dVector(axisAndAngle.x, axisAndAngle.y, axisAndAngle.z);
        piece.m_dAngle = axisAndAngle.w;
        return true;
    }
    if (!line.empty() && ParsePoint(line, axis)) {
        piece.m_axis = ON_3dVector(axis.x, axis.y, axis.z);
        piece.m_dAngle = 0.0;
        return true;
    }
    // The line belongs to the next record and goes back for it. An empty line is simply dropped,
    // as ReadPiece skips blank lines before a record anyway.
    if (!line.empty())
        reader.UnreadLine(line);
    // ReadPiece stored the second vector line as width and the third as radius; without an axis
    // line their roles are the other way round.
    std::swap(piece.m_widthVector, piece.m_radiusVector);
    // A cuboid then takes its x and y size from the third vector line and keeps z from the first.
    // Lines "0 0 10", "0 0 0" and "4 6 0" give the size (4, 6, 10) and a zero width vector.
    if (piece.m_nType == kCuboid) {
        piece.m_size.x = piece.m_widthVector.x;
        piece.m_size.y = piece.m_widthVector.y;
        piece.m_widthVector.x = 0.0;
        piece.m_widthVector.y = 0.0;
    }
    return true;
}

} // namespace

// ------------------------------------------------------------------ lines

bool LineReader::ReadLine(std::string& line)
{
    // Pushed-back lines come first and are not counted again, so LinesRead keeps naming the line
    // in the file.
    if (!m_queue.empty()) {
        line = std::move(m_queue.front());
        m_queue.pop_front();
        return true;
    }
    bool tooLong = false;
    // Once m_tooLongLine is set, this condition stops all further reading from the stream, in this
    // call and in later ones.
    while (!m_tooLongLine && Vy::ReadTextLine(m_stream, line, Vy::kMaxTextLineLength, tooLong)) {
        ++m_linesRead;
        if (tooLong)
            m_tooLongLine = m_linesRead;
        else if (line.empty() || line.front() != '#')
            return true;
    }
    // Stopping at an overlong line is not the end of the file, so Ended stays false for it.
    m_ended = !m_tooLongLine;
    // ReadOptionalLine ignores the result and relies on an empty line here.
    line.clear();
    return false;
}

void LineReader::UnreadLine(const std::string& line)
{
    // Goes to the front, so that the line pushed back last is the next one read.
    m_queue.push_front(line);
}

void SplitLine(const std::string& line, std::vector<std::string>& tokens)
{
    // Callers reuse one vector for several lines, so earlier tokens must go first.
    tokens.clear();
    for (const std::string_view token : Vy::SplitTokens(line, " \t"))
        tokens.emplace_back(token);
}

bool ParsePoint(const std::string& line, ON_3dPoint& point)
{
    return ParseReals(line, 3, point);
}

bool ParseVector(const std::string& line, ON_3dVector& vector)
{
    return ParseReals(line, 3, vector);
}

bool ParseVector4(const std::string& line, ON_4dPoint& point)
{
    return ParseReals(line, 4, point);
}

// ------------------------------------------------------------------ records

void Piece::AddHole(std::shared_ptr<Piece> hole)
{
    m_holes.push_back(std::move(hole));
}

void Piece::Scale(double factor)
{
    // Works in place through the shared pointers: a second call multiplies again, and every holder
    // of a hole sees it scaled.
    for (const auto& hole : m_holes)
        hole->Scale(factor);
    m_origin = m_origin * factor;
    for (ON_3dPoint& point : m_points)
        point = point * factor;
    m_size = m_size * factor;
    m_radiusVector = m_radiusVector * factor;
    m_widthVector = m_widthVector * factor;
    for (Triangle& triangle : m_triangles)
        for (ON_3dPoint& corner : triangle.m_corners)
            corner = corner * factor;
}

std::shared_ptr<Piece> ReadPiece(LineReader& reader)
{
    auto piece = std::make_shared<Piece>();
    std::string line;
    // Blank lines are skipped only before a record. Within one, an empty line has no tokens and
    // fails the count test of whatever was expected there.
    do {
        if (!reader.ReadLine(line))
            return nullptr;
    } while (line.empty());

    std::vector<std::string> tokens;
    SplitLine(line, tokens);
    if (tokens.size() != 2)
        return nullptr;
    piece->m_nNumber = ToInteger<uint64_t>(tokens[0]);
    piece->m_nHoleKind = ToInteger<int32_t>(tokens[1]);
    // Checked before the rest of the record is read; other non-zero kinds pass and are treated as
    // holes by ReadBodies.
    if (piece->m_nHoleKind == -1)
        return nullptr;

    if (!reader.ReadLine(line))
        return nullptr;
    SplitLine(line, tokens);
    if (tokens.size() != 3)
        return nullptr;
    piece->m_nType = ToInteger<int32_t>(tokens[0]);
    piece->m_nDirection = ToInteger<int32_t>(tokens[1]);
    // Signed, so that a negative count converts and is refused below as a layout error, not raised
    // as a bad number.
    const int64_t count = ToInteger<int64_t>(tokens[2]);
    if (count < 1)
        return nullptr;

    if (piece->m_nType == kPolygonSet) {
        // Here the count is the number of triangles, four lines each: the normal and three
        // corners, so a count of 2 reads eight lines. The direction is not checked and no vector
        // or optional lines follow.
        for (int64_t i = 0; i < count; ++i) {
            Triangle triangle;
            if (!ReadVector(reader, triangle.m_normal))
                return nullptr;
            for (ON_3dPoint& corner : triangle.m_corners)
                if (!ReadPoint(reader, corner))
                    return nullptr;
            piece->m_triangles.push_back(triangle);
        }
        return piece;
    }

    // The builder sweeps along the axis the direction names; an arc prism
    // starts at its first outline point.
    if (piece->m_nDirection < 1 || piece->m_nDirection > 4)
        return nullptr;
    if (piece->m_nType == kArcPrism && count < 2)
        return nullptr;
    // The first point is the origin and only the others enter m_points: a count of 5 gives the
    // origin and four points, a count of 1 leaves m_points empty.
    if (!ReadPoint(reader, piece->m_origin))
        return nullptr;
    for (int64_t i = 1; i < count; ++i) {
        ON_3dPoint point;
        if (!ReadPoint(reader, point))
            return nullptr;
        piece->m_points.push_back(point);
    }
    // Reads stop at the first failure and must keep this order. Which of the last two vectors is
    // the width is provisional until ReadOptionalLine has looked at the next line.
    if (!ReadVector(reader, piece->m_size) || !ReadVector(reader, piece->m_widthVector) ||
        !ReadVector(reader, piece->m_radiusVector))
        return nullptr;
    ReadOptionalLine(reader, *piece);
    return piece;
}

namespace {

// "line N: " and the text, N the last line read from the file (a line
// pushed back is the last one read until it is taken again).
std::string AtLine(const LineReader& reader, const std::string& text)
{
    return "line " + std::to_string(reader.LinesRead()) + ": " + text;
}

// The records after the header, holes under the body before them; the
// reason of a failure goes to `why`.
bool ReadBodies(LineReader& reader, std::vector<std::shared_ptr<Piece>>& bodies, std::string& why)
{
    try {
        std::string line;
        // Comment lines before the header are passed over by ReadLine, but a blank line is
        // returned and fails the header test.
        if (!reader.ReadLine(line)) {
            why = "the file is empty";
            return false;
        }
        std::vector<std::string> tokens;
        SplitLine(line, tokens);
        if (tokens.size() != 2 || !EqualsNoCase(tokens[0], "$PIECE")) {
            why = AtLine(reader, "the header is not \"$PIECE\" and the record count");
            return false;
        }
        const uint64_t count = ToInteger<uint64_t>(tokens[1]);
        // The count only bounds the loop, so a huge value ends at the first record that is
        // missing. Lines after the last counted record are not turned into pieces.
        for (uint64_t i = 0; i < count; ++i) {
            std::shared_ptr<Piece> piece = ReadPiece(reader);
            if (!piece) {
                // At this point `i` is the number of complete records, while the failing one is
                // named from 1, hence i + 1 in the other text.
                why = reader.Ended() ? "the file ends after " + std::to_string(i) + " of " + std::to_string(count) +
                                           " records"
                                     : AtLine(reader, "record " + std::to_string(i + 1) +
                                                          " does not follow the FTF layout");
                return false;
            }
            if (piece->m_nHoleKind == 0) {
                bodies.push_back(std::move(piece));
                continue;
            }
            if (bodies.empty()) {
                AfxMessageBox(kHoleBeforeBodyText);
                why = "record " + std::to_string(i + 1) + " is a hole before any body";
                return false;
            }
            // The sequence body, hole, hole, body gives the first body two holes and the second
            // none.
            bodies.back()->AddHole(std::move(piece));
        }
    } catch (const BadNumber& error) {
        // This handler must precede the one for its base class, which would otherwise catch the
        // exception and lose the token's text.
        why = AtLine(reader, error.Text());
        return false;
    } catch (const boost::bad_lexical_cast&) {
        why = AtLine(reader, "a number does not read");
        return false;
    }
    return true;
}

} // namespace

bool ReadFTFFile(const std::wstring& path, std::vector<std::shared_ptr<Piece>>& pieces, std::string* why)
{
    std::ifstream stream;
    std::string reason;
    if (!Vy::OpenInputFile(path, stream, &reason)) {
        // The reason is handed over before the throw, since the exception carries only the fixed
        // text.
        Vy::FailWith(why, reason);
        throw std::runtime_error(kCannotOpenText);
    }
    LineReader reader(stream);
    std::vector<std::shared_ptr<Piece>> bodies;
    const bool read = ReadBodies(reader, bodies, reason);
    // A line beyond the bound reads as the end of the file; even where that
    // end would be taken (an optional line), the file is not read.
    if (const size_t line = reader.TooLongLine())
        return Vy::FailWith(why, Vy::TooLongLineText(line));
    if (!read)
        return Vy::FailWith(why, reason);
    // Bodies are gathered in a list of their own and appended only on success, so a failed read
    // leaves `pieces` as it was and a good one keeps what it already held.
    pieces.insert(pieces.end(), bodies.begin(), bodies.end());
    return true;
}

// ------------------------------------------------------------------ names

std::wstring PieceName(const Piece& piece)
{
    // Piece 7 of type 100 becomes "PieceNo:7, Type:直方体(100)"; an unlisted type keeps its number in
    // the text, so 300 gives 不明(300).
    std::wstring type;
    switch (piece.m_nType) {
    case kCuboid: type = L"直方体(100)"; break;
    case kCylinder: type = L"シリンダ(200)"; break;
    case kArcPrism: type = L"円弧柱(210)"; break;
    case kPolygonPrism: type = L"多角柱(400)"; break;
    case kPolygonSet: type = L"ポリゴン集合(999)"; break;
    default: type = L"不明(" + std::to_wstring(piece.m_nType) + L")"; break;
    }
    return L"PieceNo:" + std::to_wstring(piece.m_nNumber) + L", Type:" + type;
}

void SetPieceName(boost::intrusive_ptr<Vy::VymShape> shape, const std::shared_ptr<Piece>& piece)
{
    // A null shape or piece is passed over without an error.
    if (shape && piece)
        shape->SetName(PieceName(*piece));
}

} // namespace FTF
