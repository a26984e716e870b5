/*
 * Computes zlib's CRC-32 of a buffer, continuing from the remainder passed in.
 */
#include "platform/opennurbs/ON_CRC32.h"

#include <zlib.h>

#include <algorithm>

ON__UINT32 ON_CRC32(ON__UINT32 current_remainder, std::size_t sizeof_buffer, const void* buffer)
{
    // Returns the running remainder unchanged; zlib's crc32 answers 0 for a null pointer, which
    // would lose it.
    if (!buffer || sizeof_buffer == 0)
        return current_remainder;
    const Bytef* p = static_cast<const Bytef*>(buffer);
    uLong crc = current_remainder;
    // zlib takes the length as uInt; feed larger buffers in pieces.
    while (sizeof_buffer > 0) {
        const std::size_t piece = std::min<std::size_t>(sizeof_buffer, 0x40000000u);
        crc = crc32(crc, p, static_cast<uInt>(piece));
        p += piece;
        sizeof_buffer -= piece;
    }
    return static_cast<ON__UINT32>(crc);
}
