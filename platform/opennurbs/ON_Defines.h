// Constants, fixed-width integer names and the small enumerations of the
// openNURBS value layer.
//
// The numeric values are openNURBS's own, so that tolerances, "unset" markers
// and enumerations written to archives mean the same thing here as in files
// made by the Windows program. Header only; no state, safe from any thread.
#pragma once

#include <cfloat>
#include <cstdint>

using ON__INT8 = std::int8_t;
using ON__UINT8 = std::uint8_t;
using ON__INT16 = std::int16_t;
using ON__UINT16 = std::uint16_t;
using ON__INT32 = std::int32_t;
using ON__UINT32 = std::uint32_t;
using ON__INT64 = std::int64_t;
using ON__UINT64 = std::uint64_t;

// ON_PI radians = 180 degrees.
inline constexpr double ON_PI = 3.141592653589793238462643;
inline constexpr double ON_2PI = 2.0 * ON_PI;
inline constexpr double ON_HALFPI = 0.5 * ON_PI;
inline constexpr double ON_DEGREES_TO_RADIANS = ON_PI / 180.0;
inline constexpr double ON_RADIANS_TO_DEGREES = 180.0 / ON_PI;

// 2^-52, the spacing of doubles near 1.
inline constexpr double ON_EPSILON = DBL_EPSILON;
inline constexpr double ON_SQRT_EPSILON = 1.490116119385000000e-8;
inline constexpr double ON_DBL_MIN = DBL_MIN;
inline constexpr double ON_DBL_MAX = DBL_MAX;

// Absolute tolerance for comparing model coordinates with zero: 2^-32.
inline constexpr double ON_ZERO_TOLERANCE = 2.3283064365386962890625e-10;

// A finite value that marks "not set". Every coordinate x with
// ON_UNSET_VALUE < x < ON_UNSET_POSITIVE_VALUE is a valid coordinate; the two
// markers, infinities and NaNs are not.
inline constexpr double ON_UNSET_POSITIVE_VALUE = 1.23432101234321e+308;
inline constexpr double ON_UNSET_VALUE = -ON_UNSET_POSITIVE_VALUE;

// A packed colour value that marks "no colour".
inline constexpr unsigned int ON_UNSET_COLOR = 0xFFFFFFFFu;

// True when x is a usable coordinate: finite, not NaN and not an unset marker.
constexpr bool ON_IsValid(double x)
{
    return ON_UNSET_VALUE < x && x < ON_UNSET_POSITIVE_VALUE;
}

namespace ON {

// What an archive may do. The values are openNURBS's: every read mode has
// bit 1 set, every write mode bit 2.
enum archive_mode : unsigned int {
    unknown_archive_mode = 0,
    read = 1,
    write = 2,
    readwrite = 3,
    read3dm = 5,
    write3dm = 6
};

// The kind of an object, as ON_Object::ObjectType() reports it and as 3dm
// object records store it (bit flags, so that filters can be or-ed).
enum object_type : unsigned int {
    unknown_object_type = 0,
    point_object = 1,
    pointset_object = 2,
    curve_object = 4,
    surface_object = 8,
    brep_object = 0x10,
    mesh_object = 0x20,
    material_object = 0x80,
    annotation_object = 0x200,
    extrusion_object = 0x40000000,
    any_object = 0xFFFFFFFF
};

} // namespace ON
