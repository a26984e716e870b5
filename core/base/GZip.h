// Whole-file gzip compression and decompression, and the gzip signature test.
//
// Files are gzip files (RFC 1952) as zlib writes and reads them. Narrow paths
// are in the "ANSI code page" (UTF-8 here); the wide forms convert their paths
// with ConvertUnicode2MBS. A path holding a NUL character names no file.
//
// Every function reports failure as false and never throws (except
// std::bad_alloc). Outputs are complete or absent: a file result is written
// to a temporary file beside the destination and renamed over it only after
// every write and the close succeeded, so a failed call leaves the
// destination as it was and never leaves a partial file; the queue form
// removes what it appended when it fails.
//
// Input files are hostile: a corrupt, truncated or otherwise undecodable gzip
// stream makes decompression fail. zlib passes a file that is not gzip data
// through unchanged; callers that must tell the two apart ask
// IsGzipCompressedFile first.
//
// The functions keep no state; any thread may call them (on distinct files).
#pragma once

#include "platform/win32/WinTypes.h"

#include <cstddef>
#include <deque>
#include <string>

namespace Vy {

// Compresses the file src into the gzip file dst at level 0 (stored) to 9
// (smallest). A level outside 0..9 gives false and creates nothing. src and
// dst may be the same path: the file is then replaced by its gzip form.
bool GZipCompress(const std::string& src, const std::string& dst, int level);
bool GZipCompress(const std::wstring& src, const std::wstring& dst, int level);

// Inflates the gzip file src into the file dst (created or replaced). src and
// dst may be the same path.
bool GZipDecompress(const std::string& src, const std::string& dst);

// Default bound of the in-memory form: 1 GiB of inflated bytes.
inline constexpr std::size_t kGZipDecompressDefaultLimit = std::size_t{1} << 30;

// Inflates the gzip file src and appends its bytes to out (which is not
// emptied first). A stream that inflates to more than maxBytes bytes is
// refused (false, and *tooLarge set when given), so that a hostile file
// cannot exhaust memory. On failure out holds exactly what it held before
// the call.
bool GZipDecompress(const std::string& src, std::deque<BYTE>& out,
                    std::size_t maxBytes = kGZipDecompressDefaultLimit, bool* tooLarge = nullptr);

// True when the file begins with the gzip signature 0x1F 0x8B; false for a
// shorter file or one that cannot be opened.
bool IsGzipCompressedFile(const std::string& path);

} // namespace Vy
