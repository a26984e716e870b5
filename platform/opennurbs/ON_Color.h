// ON_Color: an RGBA colour packed into one 32-bit value, openNURBS's layout.
//
// The packed value is r | g<<8 | b<<16 | a<<24 (the Windows COLORREF byte
// order, red in the lowest byte). The fourth byte is TRANSPARENCY, not
// opacity: 0 is opaque, 255 fully transparent. A default-constructed colour
// is 0: opaque black. Setters clamp their arguments into range. Plain value;
// no member throws.
#pragma once

#include "platform/opennurbs/ON_Defines.h"

class ON_Color {
public:
    // Opaque black (packed value 0).
    constexpr ON_Color() = default;
    // Alpha (transparency) 0.
    ON_Color(int red, int green, int blue);
    ON_Color(int red, int green, int blue, int alpha);
    // From the packed value (e.g. a COLORREF).
    constexpr ON_Color(unsigned int packed) : m_color(packed) {}

    static const ON_Color UnsetColor; // packed 0xFFFFFFFF
    static const ON_Color Black;
    static const ON_Color White;

    // The packed value.
    constexpr operator unsigned int() const { return m_color; }
    bool operator==(const ON_Color& c) const { return m_color == c.m_color; }
    bool operator!=(const ON_Color& c) const { return m_color != c.m_color; }

    int Red() const { return static_cast<int>(m_color & 0xFFu); }
    int Green() const { return static_cast<int>((m_color >> 8) & 0xFFu); }
    int Blue() const { return static_cast<int>((m_color >> 16) & 0xFFu); }
    int Alpha() const { return static_cast<int>((m_color >> 24) & 0xFFu); }

    // Components as fractions of 255, 0.0 to 1.0.
    double FractionRed() const { return Red() / 255.0; }
    double FractionGreen() const { return Green() / 255.0; }
    double FractionBlue() const { return Blue() / 255.0; }
    double FractionAlpha() const { return Alpha() / 255.0; }

    // Sets red, green and blue (each clamped to 0..255) and alpha to 0.
    void SetRGB(int red, int green, int blue);
    // Fractions clamped to 0..1 and rounded to the nearest 1/255; alpha 0.
    void SetFractionalRGB(double red, double green, double blue);
    // All four as fractions, each clamped to 0..1 and rounded to the nearest
    // 1/255 (NaN gives 0); the alpha fraction is transparency.
    void SetFractionalRGBA(double red, double green, double blue, double alpha);
    // Transparency, clamped to 0..255; the other components are kept.
    void SetAlpha(int alpha);
    // Transparency as a fraction, clamped to 0..1 and rounded to the nearest
    // 1/255; the other components are kept.
    void SetFractionalAlpha(double alpha);
    // From hue (radians, any value: taken modulo 2 pi), saturation and value
    // (fractions 0..1, clamped when converted), by the standard six-sector
    // hexcone rule; alpha 0. 0 is red, 2 pi / 3 green, 4 pi / 3 blue. A
    // saturation of at most 1/256 gives grey.
    void SetHSV(double hue, double saturation, double value);
    void SetRGBA(int red, int green, int blue, int alpha);

private:
    unsigned int m_color = 0;
};
