// ON_CRC32: the 32-bit CRC that 3dm archives append to chunks (zlib's
// crc32: reflected polynomial 0xEDB88320, initial value 0, final xor
// 0xFFFFFFFF handled inside).
//
// Feed a buffer in pieces by passing the previous result as
// current_remainder; start with 0. Pure function, thread safe.
#pragma once

#include "platform/opennurbs/ON_Defines.h"

#include <cstddef>

ON__UINT32 ON_CRC32(ON__UINT32 current_remainder, std::size_t sizeof_buffer, const void* buffer);
