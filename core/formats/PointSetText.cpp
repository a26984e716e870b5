#include "core/formats/PointSetText.h"

#include "core/formats/InputFile.h"
#include "platform/opennurbs/ON_Point.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace Vy {

namespace {

// The token as a number the way atof reads it, whatever the process's
// locale (a sign, digits with a point, an exponent, "inf", "nan"), but only
// when the number is the whole token.
bool WholeNumber(std::string_view token, float& number)
{
    const char* first = token.data();
    const char* last = first + token.size();
    if (first != last && *first == '+' && (last - first < 2 || first[1] != '-'))
        ++first;
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (end != last || first == last)
        return false;
    if (error == std::errc::result_out_of_range)
        value = std::strtod(std::string(first, last).c_str(), nullptr);   // as atof: inf or 0
    else if (error != std::errc())
        return false;
    number = static_cast<float>(value);
    return true;
}

// One whole number alone: the count that PTS files put before each scan.
bool IsCountLine(const std::vector<std::string_view>& tokens)
{
    return tokens.size() == 1 &&
           std::all_of(tokens[0].begin(), tokens[0].end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::ifstream OpenOrThrow(const std::wstring& path)
{
    std::ifstream stream;
    if (!OpenInputFile(path, stream))
        throw std::runtime_error(kCannotOpenPointSetText);
    return stream;
}

// Reads the file line by line: a line whose first N tokens (between
// `separators`) are numbers goes to `take`; blank and count lines are passed
// over; every other line is counted in `skipped`.
template <size_t N, class Take>
bool ReadNumberLines(const std::wstring& path, std::string_view separators, Take take, PointTextSkips* skipped)
{
    std::ifstream stream = OpenOrThrow(path);
    PointTextSkips skips;
    std::string line;
    bool tooLong = false;
    for (size_t number = 1; ReadTextLine(stream, line, kMaxTextLineLength, tooLong); ++number) {
        DropByteOrderMark(line, number);
        std::array<float, N> values{};
        bool point = false;
        if (!tooLong) {
            const std::vector<std::string_view> tokens = SplitTokens(line, separators);
            if (tokens.empty() || IsCountLine(tokens))
                continue;
            point = tokens.size() >= N;
            for (size_t i = 0; point && i < N; ++i)
                point = WholeNumber(tokens[i], values[i]);
        }
        if (point) {
            take(values);
        } else if (skips.lines++ == 0) {
            skips.firstLine = number;
        }
    }
    if (skipped)
        *skipped = skips;
    return !stream.bad();
}

} // namespace

bool ReadNptsFile(const std::wstring& path, std::vector<ON_3fPoint>& points, std::vector<ON_3fVector>& normals,
                  PointTextSkips* skipped)
{
    return ReadNumberLines<6>(
        path, " \t",
        [&](const std::array<float, 6>& v) {
            points.emplace_back(v[0], v[1], v[2]);
            normals.emplace_back(v[3], v[4], v[5]);
        },
        skipped);
}

bool ReadPtsFile(const std::wstring& path, std::vector<ON_3fPoint>& points, PointTextSkips* skipped)
{
    return ReadNumberLines<3>(
        path, " \t,", [&](const std::array<float, 3>& v) { points.emplace_back(v[0], v[1], v[2]); }, skipped);
}

} // namespace Vy
