// Small PLY files built in the tests: a header from its lines and a body of
// values encoded as an encoding and a type ask.
#pragma once

#include "core/formats/PlyFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace PlyTest {

// The header: "ply", the format line, the given lines and "end_header",
// each ended by `eol`.
inline std::string Header(const std::string& format, const std::vector<std::string>& lines,
                          const std::string& eol = "\n")
{
    std::string text = "ply" + eol + "format " + format + " 1.0" + eol;
    for (const std::string& line : lines)
        text += line + eol;
    return text + "end_header" + eol;
}

// One value as `type` in a binary body (little or big endian).
inline std::string Binary(Vy::PlyType type, double value, bool bigEndian = false)
{
    char bytes[8] = {};
    int width = 0;
    auto put = [&](auto v) {
        width = sizeof v;
        std::memcpy(bytes, &v, sizeof v);
    };
    switch (type) {
    case Vy::PlyType::Char: put(static_cast<int8_t>(value)); break;
    case Vy::PlyType::UChar: put(static_cast<uint8_t>(value)); break;
    case Vy::PlyType::Short: put(static_cast<int16_t>(value)); break;
    case Vy::PlyType::UShort: put(static_cast<uint16_t>(value)); break;
    case Vy::PlyType::Int: put(static_cast<int32_t>(value)); break;
    case Vy::PlyType::UInt: put(static_cast<uint32_t>(value)); break;
    case Vy::PlyType::Float: put(static_cast<float>(value)); break;
    case Vy::PlyType::Double: put(value); break;
    case Vy::PlyType::None: break;
    }
    if (bigEndian)
        std::reverse(bytes, bytes + width);
    return std::string(bytes, static_cast<size_t>(width));
}

inline std::vector<char> Bytes(const std::string& text)
{
    return std::vector<char>(text.begin(), text.end());
}

} // namespace PlyTest
