// MD5 message digests (RFC 1321) of bytes, narrow text and wide text.
//
// Every overload digests a byte sequence and writes the 16-byte digest, or its
// 32 lower-case hexadecimal digits ("%02x" per byte, in digest byte order),
// into the output, which is emptied first:
//   - narrow text: its characters up to the first NUL character;
//   - wide text: every character as UTF-16 code units, each unit as two bytes,
//     low byte first, as the Windows program digests its wide strings (so
//     L"a" is the digest of the bytes 61 00); the whole string is digested,
//     NUL characters included, and a character above U+FFFF becomes its
//     surrogate pair;
//   - raw bytes: exactly `length` bytes at `data` (data may be null only when
//     length is 0).
// Byte counts are 32-bit, as on Windows: text longer than 4 GiB - 1 bytes is
// refused with std::length_error rather than digested in part. A wide
// character that is not a Unicode code point (above U+10FFFF) throws
// std::invalid_argument; a null `data` with a non-zero length throws
// std::invalid_argument. The functions keep no state; any thread may call them.
#pragma once

#include <boost/array.hpp>

#include <string>

namespace Vy::Md5 {

void GetMD5(const std::string& text, std::string& hex);
void GetMD5(const std::string& text, boost::array<unsigned char, 16>& out);
void GetMD5(const std::wstring& text, std::wstring& hex);
void GetMD5(const unsigned char* data, unsigned int length, boost::array<unsigned char, 16>& out);
void GetMD5(const unsigned char* data, unsigned int length, std::string& hex);
void GetMD5(const unsigned char* data, unsigned int length, std::wstring& hex);

} // namespace Vy::Md5
