#pragma once
// Vy::ostringstream: the text builder the system's text writers share: a
// string and the line end its writer uses (mode 0 CR, 1 LF, 2 CR LF).
//
// The formatted appends format one value with a printf format (the value is
// passed as the type named, so the format must match it) directly at the end
// of the text and return the builder. A value formats completely whatever
// its size (a real number of 300 digits included); real numbers always use
// '.' as decimal point, whatever the locale.
//
// A builder belongs to one thread at a time; nothing throws except
// std::bad_alloc.

#include <cstddef>
#include <string>

namespace Vy {

class ostringstream
{
public:
    ostringstream(int lineEndMode, size_t reserve);
    virtual ~ostringstream();

    // The byte's low 8 bits (an unsigned value) with `format`.
    ostringstream& Append(const char* format, unsigned char value);
    ostringstream& Append(const char* format, int value);
    ostringstream& Append(const char* format, double value);
    // Text as it is.
    ostringstream& Append(const std::string& text);
    ostringstream& Append(const char* text);
    // The mode's line end.
    ostringstream& EndLine();

    int GetLineEndMode() const { return m_nLineEndMode; }
    const std::string& str() const { return m_text; }

private:
    template <class T>
    ostringstream& AppendFormatted(const char* format, T value);

    std::string m_text;
    int m_nLineEndMode;
};

} // namespace Vy
