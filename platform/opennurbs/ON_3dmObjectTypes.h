// Object kinds of 3dm tables that ON::object_type does not list by name,
// with openNURBS's values (bit flags, like the others).
#pragma once

#include "platform/opennurbs/ON_Defines.h"

namespace ON {

inline constexpr object_type layer_object = static_cast<object_type>(0x40u);
inline constexpr object_type instance_definition = static_cast<object_type>(0x800u);
inline constexpr object_type instance_reference = static_cast<object_type>(0x1000u);

} // namespace ON
