/*
 * Fills a table of evenly spaced hues once, then answers each lookup by turning the value into a
 * table index with the scale and offset computed in the constructor.
 */
#include "volume/simplify/CostColorScale.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace VyDicom {

CostColorScale::CostColorScale(ON_Interval hueDegrees, ON_Interval values, uint64_t steps)
    : m_intervalValue(values), m_nColorSteps(steps)
{
    if (steps == 0) {
        throw std::invalid_argument("a colour scale needs at least one step");
    }
    m_dScale = static_cast<double>(steps) / (values[1] - values[0]);
    // The half makes the floor in GetColor round to the nearest step: with 240 steps over [0, 1],
    // 0.503 gives 120.72 + 0.5, hence index 121.
    m_dOffset = 0.5 - m_dScale * values[0];
    m_arrayColor.resize(steps + 1);
    const double stepFraction = 1.0 / static_cast<double>(steps);
    const auto count = static_cast<int64_t>(steps + 1);
#pragma omp parallel for schedule(static) if (count > 4096)
    for (int64_t i = 0; i < count; ++i) {
        ON_Color color;
        color.SetHSV(hueDegrees.ParameterAt(static_cast<double>(i) * stepFraction) * 0.017453292519943295, 1.0,
                     1.0);
        color.SetAlpha(255);
        m_arrayColor[static_cast<size_t>(i)] = color;
    }
}

ON_Color CostColorScale::GetColor(double value) const
{
    // Both end tests come before the index is computed, so a range of no width, whose scale is not
    // finite, never reaches the cast.
    if (std::isnan(value) || value <= m_intervalValue[0]) {
        return m_arrayColor.front();
    }
    if (value >= m_intervalValue[1]) {
        return m_arrayColor.back();
    }
    // Inside the range the index lies in [0, steps]; the clamp guards against
    // rounding at the ends.
    const double index = std::floor(value * m_dScale + m_dOffset);
    const double last = static_cast<double>(m_nColorSteps);
    return m_arrayColor[static_cast<size_t>(std::clamp(index, 0.0, last))];
}

} // namespace VyDicom
