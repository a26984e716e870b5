#include "core/formats/PointSetText.h"

#include "core/formats/InputFile.h"
#include "platform/opennurbs/ON_Point.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace Vy {

namespace {

// The leading number of the token as atof reads it, whatever the process's
// locale: a sign, digits with a point, an exponent, "inf", "nan"; 0 when the
// token does not begin with a number.
float Number(std::string_view token)
{
    const char* first = token.data();
    const char* last = first + token.size();
    if (first != last && *first == '+' && (last - first < 2 || first[1] != '-'))
        ++first;
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc::result_out_of_range)
        value = std::strtod(std::string(first, last).c_str(), nullptr);   // as atof: inf or 0
    else if (error != std::errc())
        return 0.0f;
    return static_cast<float>(value);
}

std::ifstream OpenOrThrow(const std::wstring& path)
{
    std::ifstream stream;
    if (!OpenInputFile(path, stream))
        throw std::runtime_error(kCannotOpenPointSetText);
    return stream;
}

} // namespace

bool ReadNptsFile(const std::wstring& path, std::vector<ON_3fPoint>& points, std::vector<ON_3fVector>& normals)
{
    std::ifstream stream = OpenOrThrow(path);
    std::string line;
    while (ReadTextLine(stream, line)) {
        const std::vector<std::string_view> t = SplitTokens(line, " ");
        if (t.size() < 6)
            break;
        points.emplace_back(Number(t[0]), Number(t[1]), Number(t[2]));
        normals.emplace_back(Number(t[3]), Number(t[4]), Number(t[5]));
    }
    return !stream.bad();
}

bool ReadPtsFile(const std::wstring& path, std::vector<ON_3fPoint>& points)
{
    std::ifstream stream = OpenOrThrow(path);
    std::string line;
    while (ReadTextLine(stream, line)) {
        const std::vector<std::string_view> t = SplitTokens(line, " ,");
        if (t.size() != 3)
            break;
        points.emplace_back(Number(t[0]), Number(t[1]), Number(t[2]));
    }
    return !stream.bad();
}

} // namespace Vy
