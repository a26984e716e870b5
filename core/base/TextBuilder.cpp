/*
 * Collects text by appending to one string, m_text. The numeric appends all go through
 * AppendFormatted, which lets snprintf write straight into the string's grown tail and then cuts
 * that tail to the length produced. Plain text and line ends join the same string unchanged, so
 * the result follows the order of the calls.
 */
#include "core/base/TextBuilder.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace Vy {

ostringstream::ostringstream(int lineEndMode, size_t reserve) : m_nLineEndMode(lineEndMode)
{
    m_text.reserve(reserve);
}

ostringstream::~ostringstream() = default;

template <class T>
ostringstream& ostringstream::AppendFormatted(const char* format, T value)
{
    // First into a window of 128 bytes; a longer text is formatted again
    // into a window of its measured size.
    const size_t start = m_text.size();
    // Growing may move the buffer, so the place is kept as an offset and data() is asked again
    // after each resize.
    m_text.resize(start + 128);
    int length = std::snprintf(m_text.data() + start, 128, format, value);
    if (length < 0)
    {
        m_text.resize(start);
        return *this;
    }
    // The returned length leaves out the closing null: 127 characters fit the window, while 128
    // would lose the last one.
    if (static_cast<size_t>(length) >= 128)
    {
        m_text.resize(start + static_cast<size_t>(length) + 1);
        std::snprintf(m_text.data() + start, static_cast<size_t>(length) + 1, format, value);
    }
    m_text.resize(start + static_cast<size_t>(length));
    if constexpr (std::is_same_v<T, double>)
    {
        // A locale with another decimal point: back to '.'.
        const char* point = std::localeconv()->decimal_point;
        // Only the part from start on is rewritten, so a comma in earlier text survives while a
        // new "3,5" becomes "3.5".
        if (point && std::strcmp(point, ".") != 0 && point[0] != '\0')
        {
            const std::string pointText(point);
            std::string formatted = m_text.substr(start);
            std::string fixed;
            for (size_t i = 0; i < formatted.size();)
            {
                if (formatted.compare(i, pointText.size(), pointText) == 0)
                {
                    fixed.push_back('.');
                    i += pointText.size();
                }
                else
                    fixed.push_back(formatted[i++]);
            }
            m_text.resize(start);
            m_text += fixed;
        }
    }
    return *this;
}

ostringstream& ostringstream::Append(const char* format, unsigned char value)
{
    return AppendFormatted(format, static_cast<unsigned>(value));
}

ostringstream& ostringstream::Append(const char* format, int value)
{
    return AppendFormatted(format, value);
}

ostringstream& ostringstream::Append(const char* format, double value)
{
    return AppendFormatted(format, value);
}

ostringstream& ostringstream::Append(const std::string& text)
{
    m_text += text;
    return *this;
}

ostringstream& ostringstream::Append(const char* text)
{
    if (text)
        m_text += text;
    return *this;
}

ostringstream& ostringstream::EndLine()
{
    switch (m_nLineEndMode)
    {
    case 0: m_text += '\r'; break;
    case 1: m_text += '\n'; break;
    // Any mode other than 0 and 1 ends here, not just 2.
    default: m_text += "\r\n"; break;
    }
    return *this;
}

} // namespace Vy
