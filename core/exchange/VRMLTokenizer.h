#pragma once
// VRMLTokenizer: the token source of the VRML 2.0 reader.
//
// Holds the whole file as bytes and cuts it into tokens on the fly, one at a
// time, with a look-ahead queue of at most one token. Characters are decoded
// from UTF-8 as the Windows program decodes them (see vrml_separator); tokens
// are wide strings holding 16-bit character values.
//
// Token rules (vrml_separator with the tokenizer's settings): '#' starts a
// comment that runs to the next line feed; each of "{}[]" is a token by
// itself; blank, comma, tab, line feed and carriage return separate tokens
// and are dropped; a double quote that begins a token begins a quoted string,
// one token that keeps both quotes and everything between them, in which a
// backslash makes the next character literal and is itself dropped (an
// unterminated string runs to the end of the text); any other run of
// characters up to the next delimiter or '#' is one word (a quote inside a
// word is an ordinary character).
//
// Demanding a token at the end of the input throws reach_eof; malformed UTF-8
// never fails. One tokenizer serves one import on one thread.

#include <cstddef>
#include <deque>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Vy {
namespace VRMLImporterNS {

// The UTF-8 byte-order mark that editors may put before the header; the
// header check and the scan both start after it.
inline constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Thrown by value when a token is demanded and the input is exhausted.
struct reach_eof
{
};

// The token function: comment character, kept delimiters (tokens of their
// own), dropped delimiters and quote character. Scans one token from next
// (moving it past what it consumed); false when the input ends before a token
// starts. Character decoding: the lead byte gives the sequence length (1 for
// 0x00-0x7F, 2 for 0xC0-0xDF, 3 for 0xE0-0xEF, 4 for 0xF0-0xF7, 5 for
// 0xF8-0xFB, 6 for 0xFC-0xFD); a stray byte (0x80-0xBF, 0xFE, 0xFF), and a
// lead byte followed by a byte that continues no sequence (not 10xxxxxx: text
// in Latin-1 or Shift-JIS), is one character, sign-extended to 16 bits, and
// takes no byte after it; a sequence cut off by the end keeps the bits
// gathered; every value keeps its low 16 bits (no surrogate pairs).
class vrml_separator
{
public:
    using Iterator = std::vector<char>::const_iterator;

    vrml_separator(wchar_t comment, std::wstring kept, std::wstring dropped, wchar_t quote);

    bool operator()(Iterator& next, Iterator end, std::wstring& token) const;
    void reset() {}

private:
    bool is_delimiter(wchar_t c) const;

    wchar_t m_comment;
    std::wstring m_kept;
    std::wstring m_dropped;
    wchar_t m_quote;
};

class VRMLTokenizer
{
public:
    VRMLTokenizer();
    virtual ~VRMLTokenizer();
    VRMLTokenizer(const VRMLTokenizer&) = delete;
    VRMLTokenizer& operator=(const VRMLTokenizer&) = delete;

    // Reads the whole stream from its very beginning into the buffer (the
    // header line is read again), then Restart.
    void ReadStream(std::istream& stream);
    // Copies the bytes (the inflated text of a gzip file), then Restart.
    void SetBuffer(const std::deque<unsigned char>& bytes);
    // The reader's names for the two.
    void SetInput(std::istream& stream) { ReadStream(stream); }
    void SetInput(const std::deque<unsigned char>& bytes) { SetBuffer(bytes); }
    // Places the scan on the first token of the whole buffer, queue emptied.
    void Restart();

    // True when a token is queued or one can be fetched.
    bool HasMoreTokens();
    // The front token, removed; reach_eof at the end.
    std::wstring GetToken();
    std::wstring NextToken() { return GetToken(); }
    // The front token, left queued; reach_eof at the end.
    std::wstring PeekToken();
    // Removes the front token; reach_eof at the end.
    void SkipToken();
    // Appends the scanned token to the queue and scans the next one;
    // reach_eof when there is none.
    void FetchToken();

    const std::vector<char>& GetBuffer() const { return m_buffer; }
    // Byte offset of the scan: just past the token after the queued one.
    size_t GetReadPosition() const;
    // The line (from 1) of `token`, the one just taken or peeked: the scan
    // stands past the token after it, so the token is its last appearance
    // before the scan. A text with carriage returns only counts those.
    size_t LineOfLastToken(const std::wstring& token) const;

private:
    struct Scan;

    std::deque<std::wstring> m_queue;
    std::unique_ptr<Scan> m_scan;
    std::vector<char> m_buffer;
};

} // namespace VRMLImporterNS
} // namespace Vy
