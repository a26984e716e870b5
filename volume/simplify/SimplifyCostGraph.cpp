/*
 * Turns the costs of the reduction's steps into a bar picture. BuildCostGraph takes one logarithm
 * per pixel column, derives a value range from their mean and spread, and from it the top and
 * colour of each bar. PaintCostGraph later redraws the picture from those two column arrays, split
 * into coloured and white bars where FirstUncolouredColumn says. The arrays must therefore be kept
 * with the image they were built for.
 */
#include "volume/simplify/SimplifyCostGraph.h"

#include "platform/image/CImage.h"
#include "volume/simplify/CostColorScale.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace VyDicom {

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr double kHueStart = 240.0;   // blue
constexpr double kHueEnd = 0.0;       // red
// One step for each degree between the two hues.
constexpr uint64_t kColorSteps = 240;

// A colour word (red lowest) as a pixel word (blue lowest).
uint32_t ToPixel(uint32_t color)
{
    // Green and the top byte stay, red and blue change places: 0xFF0000FF becomes 0xFFFF0000.
    return (color & 0xFF00FF00u) | ((color & 0xFFu) << 16) | ((color >> 16) & 0xFFu);
}

// log10 of the largest cost among the steps of column c; minus infinity for
// a cost of 0 (and for anything that is not a number).
float ColumnValue(const std::vector<float>& costs, uint32_t steps, int width, int c)
{
    if (steps == 0) {
        return -std::numeric_limits<float>::infinity();
    }
    // With 10 steps on 4 columns these are steps 0-1, 2-4, 5-6 and 7-9. With more columns than
    // steps the clamp still leaves each column one step, so neighbours repeat it.
    const auto begin = static_cast<uint64_t>(static_cast<double>(c) / width * steps);
    auto end = static_cast<uint64_t>(static_cast<double>(c + 1) / width * steps);
    const uint64_t first = std::min<uint64_t>(begin, steps - 1);
    end = std::clamp<uint64_t>(end, first + 1, steps);
    float largest = costs[first];
    for (uint64_t s = first + 1; s < end; ++s) {
        largest = std::max(largest, costs[s]);
    }
    const float value = std::log10(largest);
    return std::isnan(value) ? -std::numeric_limits<float>::infinity() : value;
}

void FillPixels(CImage& image, const std::vector<int32_t>& columnTop, const std::vector<uint32_t>& columnColor,
                size_t firstUncoloured)
{
    if (image.IsNull()) {
        return;
    }
    const int width = image.GetWidth();
    const int height = image.GetHeight();
#pragma omp parallel for schedule(static) if (height >= 64)
    for (int r = 0; r < height; ++r) {
        auto* row = static_cast<uint32_t*>(image.GetPixelAddress(0, r));
        for (int c = 0; c < width; ++c) {
            const bool bar = columnTop[c] < r;
            row[c] = !bar ? kBlack : static_cast<size_t>(c) < firstUncoloured ? columnColor[c] : kWhite;
        }
    }
}

} // namespace

std::unique_ptr<CostColorScale> BuildCostGraph(const std::vector<float>& stepCosts, uint32_t maxSteps, int width,
                                               int height, CImage& image, std::vector<int32_t>& columnTop,
                                               std::vector<uint32_t>& columnColor)
{
    const uint32_t steps = static_cast<uint32_t>(std::min<size_t>(maxSteps, stepCosts.size()));
    const int w = std::max(width, 0);
    columnTop.assign(static_cast<size_t>(w), 0);
    columnColor.assign(static_cast<size_t>(w), kWhite);
    // Released first, so that a size that is not positive leaves a null image, which FillPixels
    // skips.
    image.Destroy();
    if (width > 0 && height > 0) {
        image.Create(width, height, 32);
    }

    std::vector<float> values(static_cast<size_t>(w));
#pragma omp parallel for schedule(static) if (w >= 256)
    for (int c = 0; c < w; ++c) {
        values[c] = ColumnValue(stepCosts, steps, w, c);
    }

    // Statistics over the finite values (a cost of 0 does not count).
    double top = 0.0;
    double sum = 0.0;
    double squares = 0.0;
    size_t n = 0;
    for (const float v : values) {
        if (!std::isfinite(v)) {
            continue;
        }
        top = std::max(top, static_cast<double>(v));
        sum += v;
        squares += static_cast<double>(v) * v;
        ++n;
    }
    double start = 0.0;
    double end = 1.0;
    if (n > 0) {
        const double mean = sum / static_cast<double>(n);
        // Rounding can leave the variance a hair below 0.
        const double deviation = std::sqrt(std::max(0.0, squares / static_cast<double>(n) - mean * mean));
        const double upper = mean + 3.0 * deviation;
        if (std::isfinite(mean) && std::isfinite(upper)) {
            start = mean - 3.0 * deviation;
            // A mean of 2, a deviation of 0.5 and a top of 3 give [0.5, 3]; a top of 5 would give
            // [0.5, 3.5], and the outlier's bar is cut at full height.
            end = top > upper ? upper : top;
        }
    }
    auto scale = std::make_unique<CostColorScale>(ON_Interval(kHueStart, kHueEnd), ON_Interval(start, end),
                                                  kColorSteps);

#pragma omp parallel for schedule(static) if (w >= 256)
    for (int c = 0; c < w; ++c) {
        // Minus infinity is clamped to the start, which gives an empty bar.
        const double value = std::clamp(static_cast<double>(values[c]), start, std::max(start, end));
        const double t = end > start ? (value - start) / (end - start) : 0.0;
        // The top row itself stays black: for a height of 101, t = 0.5 gives row 50 and a bar on
        // rows 51 to 100, and t = 0 gives row 100 and no bar.
        columnTop[c] = height - static_cast<int32_t>(t * (height - 1)) - 1;
        columnColor[c] = ToPixel(scale->GetColor(value));
    }
    FillPixels(image, columnTop, columnColor, 0);
    return scale;
}

size_t FirstUncolouredColumn(int64_t steps, uint32_t maxSteps, int width)
{
    if (maxSteps == 0 || width <= 0 || steps <= 0) {
        return 0;
    }
    // For 500 of 2000 steps and a width of 400 this is 100; a column reached only in part is cut
    // off and stays white.
    const double column = static_cast<double>(steps) / maxSteps * width;
    return static_cast<size_t>(std::min(column, static_cast<double>(width)));
}

// Repaints the whole picture, so the number of coloured columns may fall as well as rise between
// calls.
void PaintCostGraph(CImage& image, const std::vector<int32_t>& columnTop, const std::vector<uint32_t>& columnColor,
                    size_t firstUncoloured)
{
    if (!image.IsNull() && columnTop.size() < static_cast<size_t>(image.GetWidth())) {
        return;   // the columns were not built for this picture
    }
    FillPixels(image, columnTop, columnColor, firstUncoloured);
}

} // namespace VyDicom
