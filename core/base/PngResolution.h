// Rewriting the resolution record of an existing PNG file.
//
// VywModifyPngResolution sets the file's "pHYs" chunk to dpiX and dpiY dots
// per inch, stored as pixels per metre (dpi / 0.0254, truncated) with the
// metre as unit, and recomputes the chunk's CRC. Only those 17 bytes (the
// chunk's type, data and CRC) are written; nothing else in the file changes.
//
// The file is checked whole before anything is written: the PNG signature,
// then every chunk in turn (length at most 2^31 - 1 and within the file,
// type of four ASCII letters, CRC) up to IEND, with IHDR first. The result is
// false, and the file unchanged, when the file cannot be opened for reading
// and writing, is no well-formed PNG by those checks, has no pHYs chunk
// before its first IDAT chunk (a file without one gets none), has a pHYs
// chunk of another length than 9 or more than one, or when a resolution is
// negative or too large for a PNG number (above 2^31 - 1 pixels per metre).
//
// Stateless; different files may be rewritten from different threads.
// Nothing throws except std::bad_alloc.
#pragma once

namespace Vy {

bool VywModifyPngResolution(const wchar_t* path, int dpiX, int dpiY);

} // namespace Vy
