/*
 * Turns plain colour settings into finished tables with one entry per voxel value or segment
 * label. The volume builder works in a scratch table of doubles: it either splits the values at
 * the threshold, or paints the two regions separately, composites them and then colours the
 * transparent gaps. Apart from the colours at the gap ends, fractions are cut off only in the
 * final copy. The segment builder writes in layers (base entry, segments, selection), each
 * overriding the one before. Nothing is kept between calls.
 */
#include "ui/VoxelColorTables.h"

#include "core/drawer/VyvModelDrawer.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace VyUI {

namespace {

// Opacity shares the 0 to 255 scale of the colours. As a double, an opacity of 0.4 still differs
// from the exact 0 that marks a gap.
struct Rgba {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 0.0;
};

Rgba FromColor(COLORREF c, int alpha)
{
    return Rgba{static_cast<double>(GetRValue(c)), static_cast<double>(GetGValue(c)),
                static_cast<double>(GetBValue(c)), static_cast<double>(alpha)};
}

int Channel(double v)
{
    return std::clamp(static_cast<int>(v), 0, 255);   // truncated towards zero, then clamped
}

ON_Color ToColor(const Rgba& c) { return ON_Color(Channel(c.r), Channel(c.g), Channel(c.b), Channel(c.a)); }

bool IsZero(const ON_Color& c) { return c.Red() == 0 && c.Green() == 0 && c.Blue() == 0 && c.Alpha() == 0; }

// Paints a region's ramp into its own table; painted marks the values.
void PaintRegion(const VolumeColorRegion& region, double exponent, std::vector<Rgba>& table,
                 std::vector<bool>& painted)
{
    // A region that is off, or has an end outside 0 to 65535, paints nothing and leaves its marks
    // false; its ends are not clamped into the table.
    if (!region.on)
        return;
    int s = region.lower;
    int e = region.upper;
    if (s < 0 || s > 65535 || e < 0 || e > 65535)
        return;
    Rgba start = FromColor(region.lowerColor, region.lowerAlpha);
    Rgba end = FromColor(region.upperColor, region.upperAlpha);
    // Ends given in reverse still paint: lower 200 in red and upper 100 in blue become a ramp from
    // blue at 100 to red at 200.
    if (s > e) {
        std::swap(s, e);
        std::swap(start, end);
    }
    for (int v = s; v <= e; ++v) {
        // A region of one value takes t = 0.5, which avoids 0 / 0. Brightness 2 gives exponent
        // 0.5, so a quarter of the way along t = 0.25 bends to w = 0.5.
        const double t = s == e ? 0.5 : static_cast<double>(v - s) / static_cast<double>(e - s);
        const double w = std::pow(t, exponent);
        Rgba& out = table[static_cast<size_t>(v)];
        out.r = start.r + (end.r - start.r) * w;
        out.g = start.g + (end.g - start.g) * w;
        out.b = start.b + (end.b - start.b) * w;
        out.a = start.a + (end.a - start.a) * w;
        painted[static_cast<size_t>(v)] = true;
    }
}

} // namespace

void BuildVolumeColorTable(const VolumeColorParameters& p, ColorTable65536& table)
{
    const double exponent = 1.0 / static_cast<double>(std::max(p.brightness, 1));
    const double lo = p.rangeLower;
    const double hi = p.rangeUpper;
    const auto grey = [&](int v) {
        if (v < lo)
            return 0.0;
        if (v > hi)
            return 255.0;
        // Equal limits would divide by zero, so the single value that gets here is white. For
        // range 0 to 100 and brightness 2, v = 25 gives 255 * 0.5 = 127.5.
        return hi > lo ? 255.0 * std::pow((v - lo) / (hi - lo), exponent) : 255.0;
    };
    std::vector<Rgba> work(65536);

    if (p.threshold) {
        const int k = std::clamp(p.thresholdValue, 0, 65535);
        const Rgba entry = FromColor(p.thresholdColor, 255);
        for (int v = 0; v < 65536; ++v) {
            const bool coloured = p.invert ? v <= k : v >= k;
            if (coloured) {
                work[static_cast<size_t>(v)] = entry;
            } else {
                const double g = grey(v);
                work[static_cast<size_t>(v)] = Rgba{g, g, g, 0.0};
            }
        }
    } else {
        std::vector<Rgba> first(65536);
        std::vector<Rgba> second(65536);
        std::vector<bool> paintedFirst(65536, false);
        std::vector<bool> paintedSecond(65536, false);
        PaintRegion(p.regions[0], exponent, first, paintedFirst);
        PaintRegion(p.regions[1], exponent, second, paintedSecond);
        for (size_t v = 0; v < 65536; ++v) {
            if (paintedFirst[v] && paintedSecond[v]) {
                const double a1 = first[v].a / 255.0;
                const double a2 = second[v].a / 255.0;
                // Opacities of 0.5 and 0.5 give a = 0.75, with the colours weighted 2/3 and 1/3.
                // If both are 0 the entry stays zero, which avoids dividing by a and leaves it to
                // the gap pass.
                const double a = a1 + a2 * (1.0 - a1);
                if (a == 0.0)
                    continue;
                const auto mix = [&](double c1, double c2) { return (a1 * c1 + a2 * (1.0 - a1) * c2) / a; };
                work[v] = Rgba{mix(first[v].r, second[v].r), mix(first[v].g, second[v].g),
                               mix(first[v].b, second[v].b), 255.0 * a};
            } else if (paintedFirst[v]) {
                work[v] = first[v];
            } else if (paintedSecond[v]) {
                work[v] = second[v];
            }
        }
        // The transparent gaps take colours from their neighbours.
        size_t v = 0;
        while (v < 65536) {
            if (work[v].a != 0.0) {
                ++v;
                continue;
            }
            // The gap is the whole run of entries with opacity exactly 0. That includes painted
            // ones, such as the end of a ramp that starts at opacity 0, whose painted colour is
            // replaced.
            size_t end = v;
            while (end + 1 < 65536 && work[end + 1].a == 0.0)
                ++end;
            ON_Color lower = v == 0 ? ON_Color(0, 0, 0, 0) : ToColor(work[v - 1]);
            ON_Color upper = end == 65535 ? ON_Color(0, 0, 0, 0) : ToColor(work[end + 1]);
            if (IsZero(lower) && IsZero(upper))
                break;
            // With colour on one side only, both ends take it, so the gap gets one constant colour
            // instead of fading to black.
            if (IsZero(lower))
                lower = upper;
            else if (IsZero(upper))
                upper = lower;
            // The ramp is anchored on the neighbours, not on the gap's own ends: for a gap 101 to
            // 199 between red 200 and red 100, from = 100 and to = 200, so entry 150 gets red 150.
            const double from = v == 0 ? 0.0 : static_cast<double>(v - 1);
            const double to = end == 65535 ? 65535.0 : static_cast<double>(end + 1);
            for (size_t g = v; g <= end; ++g) {
                const double t = to > from ? (static_cast<double>(g) - from) / (to - from) : 0.0;
                work[g].r = lower.Red() + (upper.Red() - lower.Red()) * t;
                work[g].g = lower.Green() + (upper.Green() - lower.Green()) * t;
                work[g].b = lower.Blue() + (upper.Blue() - lower.Blue()) * t;
                work[g].a = 0.0;
            }
            v = end + 1;
        }
    }
    for (size_t v = 0; v < 65536; ++v)
        table[v] = ToColor(work[v]);
}

void BuildSegmentColorTable(const std::vector<VoxelSegmentData>& segments, COLORREF pickedColor, const bool* selected,
                            ColorTable65536& table)
{
    table.fill(Vy::VyvModelDrawer::EncodeSegmentColor(RGB(255, 255, 255), 0, 0, 100));
    for (const VoxelSegmentData& segment : segments)
        table[segment.id] = segment.EncodeColor();
    if (!selected)
        return;
    // Written last, so a selected label shows the picked colour in place of its segment's own
    // entry.
    const ON_Color picked = Vy::VyvModelDrawer::EncodeSegmentColor(pickedColor, 1, 1, 100);
    for (size_t label = 0; label < 65536; ++label)
        if (selected[label])
            table[label] = picked;
}

} // namespace VyUI
