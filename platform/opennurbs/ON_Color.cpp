/*
 * Converts colour components given as bytes, fractions or hue, saturation and value into the
 * packed 32-bit form. The setters that replace the whole colour end in SetRGBA, which clamps and
 * packs; fractions pass through FractionToByte first.
 */
#include "platform/opennurbs/ON_Color.h"

#include <cmath>

#include "platform/opennurbs/ON_Defines.h"

namespace {

unsigned int ClampByte(int v)
{
    return static_cast<unsigned int>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

int FractionToByte(double f)
{
    if (!(f > 0.0)) // also catches NaN
        return 0;
    if (f >= 1.0)
        return 255;
    const double scaled = 255.0 * f;
    int b = static_cast<int>(scaled);
    // Rounds halves up: 0.5 scales to 127.5 and becomes 128.
    if (scaled - b >= 0.5)
        ++b;
    return b;
}

} // namespace

// The constructor from a packed value is constexpr, so these constants are ready before dynamic
// initialisation of other files runs.
const ON_Color ON_Color::UnsetColor(ON_UNSET_COLOR);
const ON_Color ON_Color::Black(0u);
const ON_Color ON_Color::White(0x00FFFFFFu);

ON_Color::ON_Color(int red, int green, int blue)
{
    SetRGBA(red, green, blue, 0);
}

ON_Color::ON_Color(int red, int green, int blue, int alpha)
{
    SetRGBA(red, green, blue, alpha);
}

void ON_Color::SetRGB(int red, int green, int blue)
{
    SetRGBA(red, green, blue, 0);
}

void ON_Color::SetFractionalRGB(double red, double green, double blue)
{
    SetRGBA(FractionToByte(red), FractionToByte(green), FractionToByte(blue), 0);
}

void ON_Color::SetFractionalRGBA(double red, double green, double blue, double alpha)
{
    SetRGBA(FractionToByte(red), FractionToByte(green), FractionToByte(blue), FractionToByte(alpha));
}

void ON_Color::SetAlpha(int alpha)
{
    // The old top byte must be cleared first, or its bits would mix with the new ones.
    m_color = (m_color & 0x00FFFFFFu) | (ClampByte(alpha) << 24);
}

void ON_Color::SetFractionalAlpha(double alpha)
{
    SetAlpha(FractionToByte(alpha));
}

void ON_Color::SetRGBA(int red, int green, int blue, int alpha)
{
    m_color = ClampByte(red) | (ClampByte(green) << 8) | (ClampByte(blue) << 16) | (ClampByte(alpha) << 24);
}

void ON_Color::SetHSV(double hue, double saturation, double value)
{
    if (saturation <= 1.0 / 256.0 || !std::isfinite(hue))
    {
        SetFractionalRGB(value, value, value);
        return;
    }
    double sector = std::fmod(hue * 3.0 / ON_PI, 6.0);
    // fmod keeps the sign of the hue: -pi/3 gives -1, which becomes sector 5.
    if (sector < 0.0)
        sector += 6.0;
    // A tiny negative sector plus 6.0 can round to exactly 6.0; the remainder takes it back to
    // sector 0.
    const int i = static_cast<int>(std::floor(sector)) % 6;
    const double f = sector - std::floor(sector);
    // Here p is the lowest component, q falls and t rises across the sector. Hue pi/2 with
    // saturation and value 1 gives sector 1.5, so i = 1, f = 0.5, and the colour is (q, value, p)
    // = (0.5, 1, 0).
    const double p = value * (1.0 - saturation);
    const double q = value * (1.0 - saturation * f);
    const double t = value * (1.0 - saturation * (1.0 - f));
    switch (i)
    {
    case 0: SetFractionalRGB(value, t, p); break;
    case 1: SetFractionalRGB(q, value, p); break;
    case 2: SetFractionalRGB(p, value, t); break;
    case 3: SetFractionalRGB(p, q, value); break;
    case 4: SetFractionalRGB(t, p, value); break;
    default: SetFractionalRGB(value, p, q); break;
    }
}
