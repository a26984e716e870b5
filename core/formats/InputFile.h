#pragma once
// Opening, loading and cutting the text of outside files: the one way every
// reader of this folder (but STL, which keeps its own status record) opens a
// file, reads its lines and splits them, and how a reader says why it failed.
//
// Opening: only regular files are read (a FIFO would block for ever, a device
// such as /dev/zero never ends, a folder holds no data). The name is looked
// up once and the check is made on the file that was opened, so no other
// file can take the name's place between the check and the read. Paths reach
// the system byte for byte (CString::ToNativePath), also where they are not
// UTF-8.
//
// Reasons: a reader keeps the result its callers rely on (a truth value, a
// null pointer) and, when the caller passes a `std::string* why`, writes
// there a short English text that says what was wrong ("it is not a regular
// file", "invalid face data", "line 12: coordinate is not finite"); `why` is
// left alone on success. The text does not name the file: the command that
// reports the failure puts the file's name in front of it.
//
// Lines end at LF, CR LF or a lone CR, so files written with any of the three
// conventions read alike.
//
// No state is shared: any thread may call these.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace Vy {

// Writes `text` to *why when `why` is given; returns false, so that a reader
// can end with `return FailWith(why, "...")`.
bool FailWith(std::string* why, std::string text);

// The reason for a failed open as a text: EISDIR "it is a folder", ENXIO "it
// is not a regular file", anything else "cannot open it: " and the system's
// text for the error number.
std::string OpenFailureText(int error);

// Opens the file for reading (binary mode) when it is a regular file; false
// with the reason otherwise (an empty path included).
bool OpenInputFile(const std::wstring& path, std::ifstream& stream, std::string* why = nullptr);

// The whole content of the regular file followed by `padding` zero bytes, in
// one buffer sized once (a reader that cuts the text in place gets its
// closing NUL without a second copy). False with the reason when the file
// cannot be opened or read whole, holds more than `maxBytes`, or memory runs
// out; never throws. `bytes` is of no use after a failure.
bool LoadInputFile(const wchar_t* path, std::vector<char>& bytes, std::size_t padding, std::string* why = nullptr,
                   std::size_t maxBytes = SIZE_MAX);

// Reads one line ending at LF, CR LF or a lone CR (the end is not kept).
// False at the end of the stream with nothing read.
bool ReadTextLine(std::istream& stream, std::string& line);

// Drops the UTF-8 byte-order mark that editors saving UTF-8 put in front of
// a text file, from the file's first line; other lines are left alone.
void DropByteOrderMark(std::string& line, std::size_t lineNumber);

// The longest line the text readers of this folder take whole. No format
// they read needs more than a few hundred characters on a line (Abaqus
// allows 256, a point line of seven numbers holds about 150); the bound keeps
// one line of a hostile file from taking memory without end.
constexpr std::size_t kMaxTextLineLength = std::size_t{64} << 10;

// As ReadTextLine, keeping at most `maxLength` characters: a longer line is
// read to its end, so that reading can go on after it, its first `maxLength`
// characters are kept and `tooLong` is set (and cleared for every other line).
bool ReadTextLine(std::istream& stream, std::string& line, std::size_t maxLength, bool& tooLong);

// The reason a reader gives for a line beyond kMaxTextLineLength:
// "line N is longer than 65536 characters".
std::string TooLongLineText(std::size_t lineNumber);

// Cuts [begin, end) into lines in place: the first line starts at begin,
// whatever is there; every CR or LF byte becomes NUL, and the byte after it
// starts a line unless it is NUL, CR or LF (so blank lines and runs of line
// ends give no line after the first). *end must be a writable NUL, so every
// line is a C string. No byte outside [begin, end] is touched.
void SplitLinesInPlace(char* begin, const char* end, std::vector<char*>& lines);

// The tokens of a line: the runs of characters between any of the
// separators (runs of separators give no empty token).
std::vector<std::string_view> SplitTokens(std::string_view line, std::string_view separators);

} // namespace Vy
