#include "core/exchange/VRMLTokenizer.h"

#include <algorithm>
#include <istream>

#include <boost/token_iterator.hpp>

#include "core/base/StringUtil.h"

namespace Vy {
namespace VRMLImporterNS {

namespace {

using Iterator = vrml_separator::Iterator;

// Length of the sequence a lead byte begins; 0 for a byte that begins none.
int SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead < 0xC0)
        return 0;
    if (lead < 0xE0)
        return 2;
    if (lead < 0xF0)
        return 3;
    if (lead < 0xF8)
        return 4;
    if (lead < 0xFC)
        return 5;
    if (lead < 0xFE)
        return 6;
    return 0;
}

bool IsContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0u) == 0x80u;
}

// Decodes the character at next and moves past its bytes (next != end).
// A lead byte whose sequence is broken by a byte that continues no sequence
// (text in Latin-1 or Shift-JIS) is a character by itself, as a stray byte
// is, and the bytes after it are read on their own: a line feed, blank or
// quote there still ends a comment, word or string.
wchar_t Decode(Iterator& next, Iterator end)
{
    static constexpr unsigned char kMask[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
    const char lead = *next++;
    int length = SequenceLength(static_cast<unsigned char>(lead));
    for (int i = 1; i < length && next + (i - 1) != end; ++i)
        if (!IsContinuation(*(next + (i - 1))))
            length = 0;
    if (length == 0)
        return static_cast<wchar_t>(static_cast<unsigned short>(static_cast<short>(static_cast<signed char>(lead))));
    unsigned value = static_cast<unsigned char>(lead) & kMask[length];
    for (int i = 1; i < length && next != end; ++i)
        value = (value << 6) | (static_cast<unsigned char>(*next++) & 0x3Fu);
    return static_cast<wchar_t>(value & 0xFFFFu);
}

// The character at next without consuming it.
wchar_t PeekChar(Iterator next, Iterator end)
{
    return Decode(next, end);
}

} // namespace

vrml_separator::vrml_separator(wchar_t comment, std::wstring kept, std::wstring dropped, wchar_t quote)
    : m_comment(comment), m_kept(std::move(kept)), m_dropped(std::move(dropped)), m_quote(quote)
{
}

bool vrml_separator::is_delimiter(wchar_t c) const
{
    return c == m_comment || m_kept.find(c) != std::wstring::npos || m_dropped.find(c) != std::wstring::npos;
}

bool vrml_separator::operator()(Iterator& next, Iterator end, std::wstring& token) const
{
    token.clear();
    // Skip comments and dropped delimiters up to the token's first character.
    for (;;)
    {
        if (next == end)
            return false;
        const wchar_t c = Decode(next, end);
        if (c == m_quote)
        {
            token.push_back(c);
            bool escaped = false;
            while (next != end)
            {
                const wchar_t s = Decode(next, end);
                if (s == L'\\' && !escaped)
                {
                    escaped = true;
                    continue;
                }
                token.push_back(s);
                if (!escaped && s == m_quote)
                    return true;
                escaped = false;
            }
            return true; // an unterminated string runs to the end
        }
        if (c == m_comment)
        {
            // A comment ends at LF or CR: files with CR-only line ends must
            // not read as one long comment.
            while (next != end && *next != '\n' && *next != '\r')
                Decode(next, end);
            continue;
        }
        if (m_kept.find(c) != std::wstring::npos)
        {
            token.push_back(c);
            return true;
        }
        if (m_dropped.find(c) != std::wstring::npos)
        {
            while (next != end && m_dropped.find(PeekChar(next, end)) != std::wstring::npos)
                Decode(next, end);
            continue;
        }
        token.push_back(c);
        break;
    }
    // A word: up to the next delimiter, which stays unread.
    while (next != end)
    {
        Iterator at = next;
        const wchar_t c = Decode(at, end);
        if (is_delimiter(c))
            return true;
        token.push_back(c);
        next = at;
    }
    return true;
}

// The scan position of the token iterator over the buffer.
struct VRMLTokenizer::Scan
{
    boost::token_iterator<vrml_separator, Iterator, std::wstring> it;
    Iterator begin;
};

namespace {

vrml_separator MakeSeparator()
{
    return vrml_separator(L'#', L"{}[]", L" ,\t\n\r", L'"');
}

} // namespace

VRMLTokenizer::VRMLTokenizer() = default;

VRMLTokenizer::~VRMLTokenizer() = default;

void VRMLTokenizer::ReadStream(std::istream& stream)
{
    stream.unsetf(std::ios::skipws);
    stream.clear();
    stream.seekg(0, std::ios::end);
    const std::streamoff size = stream.tellg();
    stream.seekg(0, std::ios::beg);
    m_buffer.clear();
    if (size > 0)
    {
        m_buffer.resize(static_cast<size_t>(size));
        stream.read(m_buffer.data(), size);
        m_buffer.resize(static_cast<size_t>(stream.gcount()));
    }
    Restart();
}

void VRMLTokenizer::SetBuffer(const std::deque<unsigned char>& bytes)
{
    m_buffer.assign(bytes.begin(), bytes.end());
    Restart();
}

void VRMLTokenizer::Restart()
{
    m_queue.clear();
    const Iterator begin = m_buffer.cbegin();
    // Scanning starts after a byte-order mark; read positions still count
    // from the first byte.
    const bool marked = std::string_view(m_buffer.data(), m_buffer.size()).substr(0, 3) == kUtf8ByteOrderMark;
    m_scan.reset(new Scan{boost::token_iterator<vrml_separator, Iterator, std::wstring>(
                              MakeSeparator(), marked ? begin + 3 : begin, m_buffer.cend()),
                          begin});
}

void VRMLTokenizer::FetchToken()
{
    if (!m_scan || m_scan->it.at_end())
        throw reach_eof();
    m_queue.push_back(*m_scan->it);
    ++m_scan->it;
}

bool VRMLTokenizer::HasMoreTokens()
{
    if (!m_queue.empty())
        return true;
    try
    {
        FetchToken();
        return true;
    }
    catch (const reach_eof&)
    {
        return false;
    }
}

std::wstring VRMLTokenizer::GetToken()
{
    if (m_queue.empty())
        FetchToken();
    std::wstring token = std::move(m_queue.front());
    m_queue.pop_front();
    return token;
}

std::wstring VRMLTokenizer::PeekToken()
{
    if (m_queue.empty())
        FetchToken();
    return m_queue.front();
}

void VRMLTokenizer::SkipToken()
{
    if (m_queue.empty())
        FetchToken();
    m_queue.pop_front();
}

size_t VRMLTokenizer::GetReadPosition() const
{
    if (!m_scan)
        return 0;
    return static_cast<size_t>(m_scan->it.base() - m_scan->begin);
}

size_t VRMLTokenizer::LineOfLastToken(const std::wstring& token) const
{
    const auto scan = m_buffer.begin() + std::ptrdiff_t(std::min(GetReadPosition(), m_buffer.size()));
    const std::string bytes = CreateMBSString(token);
    const auto at = bytes.empty() ? scan : std::find_end(m_buffer.begin(), scan, bytes.begin(), bytes.end());
    const bool feeds = std::find(m_buffer.begin(), m_buffer.end(), '\n') != m_buffer.end();
    return 1 + static_cast<size_t>(std::count(m_buffer.begin(), at, feeds ? '\n' : '\r'));
}

} // namespace VRMLImporterNS
} // namespace Vy
