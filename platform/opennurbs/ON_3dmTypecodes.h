// Chunk typecodes of the openNURBS archive format (the TCODE_* values of
// 3dm files) that the archive layer itself uses.
//
// A typecode is 32 bits. TCODE_SHORT marks a short chunk, whose 32-bit value
// is the whole payload; every other chunk is long: its value is the byte
// length of the data that follows. A long chunk whose typecode has the
// TCODE_CRC bit ends with a 32-bit CRC of its data (counted in the length).
// Header only; constants.
#pragma once

#include "platform/opennurbs/ON_Defines.h"

inline constexpr ON__UINT32 TCODE_SHORT = 0x80000000u;
inline constexpr ON__UINT32 TCODE_CRC = 0x00008000u;

// Categories (high bits).
inline constexpr ON__UINT32 TCODE_OPENNURBS_OBJECT = 0x00020000u;
inline constexpr ON__UINT32 TCODE_DISPLAY = 0x00400000u;
inline constexpr ON__UINT32 TCODE_INTERFACE = 0x02000000u;
inline constexpr ON__UINT32 TCODE_TABLEREC = 0x20000000u;
inline constexpr ON__UINT32 TCODE_USER = 0x40000000u;

inline constexpr ON__UINT32 TCODE_ANONYMOUS_CHUNK = TCODE_USER | TCODE_CRC | 0x0000u;

// The frame ON_BinaryArchive::WriteObject puts around an object:
//   TCODE_OPENNURBS_CLASS (long, no CRC)
//     TCODE_OPENNURBS_CLASS_UUID (long, CRC): the class uuid
//     TCODE_OPENNURBS_CLASS_DATA (long, CRC): the object's Write()
//     TCODE_OPENNURBS_CLASS_USERDATA (long, optional, repeated)
//     TCODE_OPENNURBS_CLASS_END (short, value 0)
inline constexpr ON__UINT32 TCODE_OPENNURBS_CLASS = TCODE_OPENNURBS_OBJECT | 0x7FFAu;
inline constexpr ON__UINT32 TCODE_OPENNURBS_CLASS_UUID = TCODE_OPENNURBS_OBJECT | TCODE_CRC | 0x7FFBu;
inline constexpr ON__UINT32 TCODE_OPENNURBS_CLASS_DATA = TCODE_OPENNURBS_OBJECT | TCODE_CRC | 0x7FFCu;
inline constexpr ON__UINT32 TCODE_OPENNURBS_CLASS_USERDATA = TCODE_OPENNURBS_OBJECT | 0x7FFDu;
inline constexpr ON__UINT32 TCODE_OPENNURBS_CLASS_END = TCODE_OPENNURBS_OBJECT | TCODE_SHORT | 0x7FFFu;

// Short chunks whose 32-bit value is unsigned (every other short chunk value
// is signed).
inline constexpr ON__UINT32 TCODE_RGB = TCODE_SHORT | TCODE_DISPLAY | 0x0001u;
inline constexpr ON__UINT32 TCODE_RGBDISPLAY = TCODE_SHORT | TCODE_DISPLAY | 0x0006u;
inline constexpr ON__UINT32 TCODE_PROPERTIES_OPENNURBS_VERSION = TCODE_TABLEREC | TCODE_SHORT | 0x0026u;
inline constexpr ON__UINT32 TCODE_OBJECT_RECORD_TYPE = TCODE_INTERFACE | TCODE_SHORT | 0x0071u;
