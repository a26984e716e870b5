// The cost graph of the reduction dialog: one bar per pixel column over the
// whole range of recorded steps, its height the logarithm of the largest
// collapse cost among the steps the column covers. Bars of the steps chosen
// so far take the cost colour (blue for cheap, red for costly), the others
// are white; the background is black.
//
// The picture is a 32-bit image (blue in the lowest byte, 255 in the
// highest), row 0 at the top. The value range is the mean of the finite
// column values +/- three standard deviations, capped at the largest value;
// when no column value is finite (every cost 0) or the range is not finite,
// the fixed range [0, 1] is used, which leaves every bar empty.
//
// Plain functions over the dialog's arrays; their loops run in parallel over
// disjoint pixels. No member throws except std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class CImage;

namespace VyDicom {

class CostColorScale;

// Makes `image` width x height (nothing when either is not positive), fills
// the column arrays (top row of each bar, bar colour as a pixel word) and
// draws every bar white. `stepCosts` holds the cost of each step; `maxSteps`
// of them count. Returns the colour scale of the value range.
std::unique_ptr<CostColorScale> BuildCostGraph(const std::vector<float>& stepCosts, uint32_t maxSteps, int width,
                                               int height, CImage& image, std::vector<int32_t>& columnTop,
                                               std::vector<uint32_t>& columnColor);

// The first column not yet coloured for `steps` chosen of `maxSteps`:
// steps / maxSteps x width, within [0, width] (0 without steps).
size_t FirstUncolouredColumn(int64_t steps, uint32_t maxSteps, int width);

// Draws the columns below `firstUncoloured` in their colours and the rest
// white, over black.
void PaintCostGraph(CImage& image, const std::vector<int32_t>& columnTop, const std::vector<uint32_t>& columnColor,
                    size_t firstUncoloured);

} // namespace VyDicom
