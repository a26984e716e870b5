/*
 * Turns a path into an open stream or a filled buffer, and cuts text into lines and tokens.
 * LoadInputFile opens through OpenInputFile, measures the stream, then fills one buffer that
 * SplitLinesInPlace can cut when it was padded with at least one zero byte. Text can instead be
 * pulled line by line from a stream with ReadTextLine. Failures to open or load pass through
 * FailWith, so the reason and the false result are set together.
 */
#include "core/formats/InputFile.h"

#include "platform/mfc/CString.h"
#include "platform/win32/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

namespace Vy {

bool FailWith(std::string* why, std::string text)
{
    if (why)
        *why = std::move(text);
    return false;
}

std::string OpenFailureText(int error)
{
    if (error == EISDIR)
        return "it is a folder";
    if (error == ENXIO)
        return "it is not a regular file";
    return std::string("cannot open it: ") + std::strerror(error);
}

bool OpenInputFile(const std::wstring& path, std::ifstream& stream, std::string* why)
{
    int error = 0;
    if (!OpenRegularInput(CString(path.c_str()).ToNativePath(), stream, &error))
        return FailWith(why, OpenFailureText(error));
    return true;
}

bool LoadInputFile(const wchar_t* path, std::vector<char>& bytes, std::size_t padding, std::string* why,
                   std::size_t maxBytes)
{
    try {
        std::ifstream stream;
        if (!OpenInputFile(path ? path : L"", stream, why))
            return false;
        stream.seekg(0, std::ios::end);
        const std::streamoff length = stream.tellg();
        stream.seekg(0, std::ios::beg);
        // A failed tellg gives -1, so this test must come before the casts to unsigned, where -1
        // would turn into a huge length.
        if (length < 0 || !stream)
            return FailWith(why, "cannot read it");
        if (static_cast<unsigned long long>(length) > maxBytes)
            return FailWith(why, "it is larger than " + std::to_string(maxBytes) + " bytes");
        // Written as a subtraction because size + padding could wrap around and give a buffer
        // smaller than the file.
        if (static_cast<unsigned long long>(length) > std::numeric_limits<std::size_t>::max() - padding)
            return FailWith(why, "it is too large to read");
        const auto size = static_cast<std::size_t>(length);
        bytes.assign(size + padding, 0);
        constexpr std::size_t kPiece = std::size_t{1} << 30;
        for (std::size_t done = 0; done < size;) {
            const std::size_t piece = std::min(kPiece, size - done);
            stream.read(bytes.data() + done, static_cast<std::streamsize>(piece));
            // A short count means the file shrank after it was measured; bytes added since then
            // are not noticed.
            if (static_cast<std::size_t>(stream.gcount()) != piece)
                return FailWith(why, "cannot read it whole (it changed while it was read)");
            done += piece;
        }
        return true;
    } catch (const std::bad_alloc&) {
        return FailWith(why, "not enough memory to read it");
    } catch (const std::exception& e) {
        return FailWith(why, std::string("cannot read it: ") + e.what());
    }
}

void DropByteOrderMark(std::string& line, std::size_t lineNumber)
{
    // On a line shorter than three bytes compare looks at what is there and finds it unequal, so
    // an empty first line is fine.
    if (lineNumber == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
        line.erase(0, 3);
}

bool ReadTextLine(std::istream& stream, std::string& line)
{
    bool tooLong = false;
    return ReadTextLine(stream, line, std::string::npos, tooLong);
}

bool ReadTextLine(std::istream& stream, std::string& line, std::size_t maxLength, bool& tooLong)
{
    line.clear();
    tooLong = false;
    bool any = false;
    std::streambuf& buffer = *stream.rdbuf();
    for (;;) {
        // Reading straight from the buffer bypasses the stream's own bookkeeping, so the end of
        // input has to be recorded in its state by hand.
        const int c = buffer.sbumpc();
        if (c == std::char_traits<char>::eof()) {
            // A last line without a terminator still counts: "ab" at the end returns true with
            // eofbit alone, and the next call returns false with failbit too.
            stream.setstate(any ? std::ios::eofbit : std::ios::eofbit | std::ios::failbit);
            return any;
        }
        if (c == '\n')
            return true;
        if (c == '\r') {
            if (buffer.sgetc() == '\n')
                buffer.sbumpc();
            return true;
        }
        any = true;
        if (line.size() < maxLength)
            line.push_back(static_cast<char>(c));
        else
            tooLong = true;
    }
}

std::string TooLongLineText(std::size_t lineNumber)
{
    return "line " + std::to_string(lineNumber) + " is longer than " + std::to_string(kMaxTextLineLength) +
           " characters";
}

void SplitLinesInPlace(char* begin, const char* end, std::vector<char*>& lines)
{
    if (begin >= end)
        return;
    lines.push_back(begin);
    for (char* p = begin; p < end; ++p) {
        if (*p != '\r' && *p != '\n')
            continue;
        *p = 0;
        // At the last byte p[1] is *end, which is why that must be readable. "a\r\n\nb" gives
        // lines at offsets 0 and 4 only.
        const char next = p[1];
        if (p + 1 < end && next != 0 && next != '\r' && next != '\n')
            lines.push_back(p + 1);
    }
}

std::vector<std::string_view> SplitTokens(std::string_view line, std::string_view separators)
{
    std::vector<std::string_view> tokens;
    size_t start = line.find_first_not_of(separators);
    while (start != std::string_view::npos) {
        // min turns npos into the line's length for the last token. With "a,,b" and "," the tokens
        // are [0, 1) and [3, 4). They are views, valid only as long as the text behind line.
        const size_t end = std::min(line.find_first_of(separators, start), line.size());
        tokens.push_back(line.substr(start, end - start));
        start = line.find_first_not_of(separators, end);
    }
    return tokens;
}

} // namespace Vy
