// A colour scale over a value range: hue steps between two hues at full
// saturation and value, looked up by the nearest step. The reduction dialog
// colours its cost graph with it (blue for cheap, red for costly collapses)
// and the preview colours the mesh with the same scale.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Interval.h"

namespace VyDicom {

class CostColorScale
{
public:
    // `hueDegrees` runs from the colour of the range start to that of its
    // end; the table has steps + 1 colours, each with 255 in its fourth byte.
    // Throws std::invalid_argument for zero steps.
    CostColorScale(ON_Interval hueDegrees, ON_Interval values, uint64_t steps);

    // Colour 0 at or below the start, the last colour at or above the end,
    // else the nearest step. A NaN value takes colour 0.
    ON_Color GetColor(double value) const;

    const ON_Interval& GetInterval() const { return m_intervalValue; }
    uint64_t GetColorSteps() const { return m_nColorSteps; }

private:
    ON_Interval m_intervalValue;
    uint64_t m_nColorSteps;
    double m_dScale;
    double m_dOffset;
    std::vector<uint32_t> m_arrayColor;
};

} // namespace VyDicom
