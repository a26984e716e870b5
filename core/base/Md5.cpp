/*
 * Computes MD5 digests of raw bytes, narrow strings and wide strings, and hands them out as 16
 * bytes or as hexadecimal text. Each public overload turns its input into a byte range, Compute
 * runs that range through a local Md5Context, and ToHex spells out the digest where text is
 * wanted. The context gathers input into 64-byte blocks and folds each full block into four state
 * words; Final comes once, after the last Update of message data. The digest is finished before
 * the caller's output is touched, so an exception from digesting leaves the output unchanged, and
 * input and output may be the same string.
 */
#include "core/base/Md5.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

namespace Vy::Md5 {
namespace {

using Digest = boost::array<unsigned char, 16>;

// Additive constants: the integer part of 2^32 * |sin(i + 1)|, i = 0..63.
constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Left-rotation amounts, four per round.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr std::uint32_t RotateLeft(std::uint32_t x, int n)
{
    // n must lie in 1..31, because shifting a 32-bit value by 32 is undefined. The amounts in
    // kShift run from 4 to 23.
    return (x << n) | (x >> (32 - n));
}

// Overwrites memory in a way the optimiser may not drop, so that no trace of
// the digested data stays on the stack.
void Wipe(void* p, std::size_t n)
{
    // Writes through a volatile pointer count as observable behaviour and must be kept; a plain
    // memset on memory about to go out of scope could be removed.
    volatile unsigned char* bytes = static_cast<volatile unsigned char*>(p);
    while (n--)
        *bytes++ = 0;
}

class Md5Context
{
public:
    ~Md5Context()
    {
        Wipe(m_state, sizeof m_state);
        Wipe(m_block, sizeof m_block);
        Wipe(&m_bitCount, sizeof m_bitCount);
        Wipe(&m_blockFill, sizeof m_blockFill);
    }

    void Update(const unsigned char* data, std::size_t length)
    {
        m_bitCount += static_cast<std::uint64_t>(length) << 3;   // modulo 2^64, as RFC 1321 says
        while (length > 0)
        {
            // m_blockFill is below 64 here, so take is at least 1 and the loop advances. With 60
            // bytes waiting and 10 arriving, 4 complete the block, it is transformed, and the
            // other 6 start the next one.
            const std::size_t take = std::min(length, sizeof m_block - m_blockFill);
            std::memcpy(m_block + m_blockFill, data, take);
            m_blockFill += take;
            data += take;
            length -= take;
            if (m_blockFill == sizeof m_block)
            {
                Transform();
                m_blockFill = 0;
            }
        }
    }

    // The padding runs through Update and changes m_state, so the context can neither take more
    // data nor give the digest again afterwards.
    void Final(Digest& out)
    {
        // Append the bit 1, zeros up to 56 bytes modulo 64, then the message
        // length in bits as a little-endian 64-bit number.
        unsigned char lengthBytes[8];
        // The length is captured before padding, because Update adds the padding bytes to
        // m_bitCount as well.
        for (int i = 0; i < 8; ++i)
            lengthBytes[i] = static_cast<unsigned char>(m_bitCount >> (8 * i));
        const std::uint64_t savedCount = m_bitCount;
        static const unsigned char kPadding[64] = {0x80};
        // Gives 1 to 64 bytes. With 55 bytes waiting one byte is enough; with 56 the length would
        // no longer fit in this block, so 64 are added and the length ends the next one. Either
        // way the second Update below fills a block exactly and so triggers the last Transform.
        const std::size_t padLength = (m_blockFill < 56) ? (56 - m_blockFill) : (120 - m_blockFill);
        Update(kPadding, padLength);
        Update(lengthBytes, sizeof lengthBytes);
        m_bitCount = savedCount;
        for (int i = 0; i < 4; ++i)
            for (int b = 0; b < 4; ++b)
                out[static_cast<std::size_t>(4 * i + b)] = static_cast<unsigned char>(m_state[i] >> (8 * b));
        Wipe(lengthBytes, sizeof lengthBytes);
    }

private:
    void Transform()
    {
        std::uint32_t x[16];
        // Building each word from single bytes, low byte first, makes the digest independent of
        // the host's byte order: 01 02 03 04 becomes 0x04030201.
        for (int i = 0; i < 16; ++i)
            x[i] = static_cast<std::uint32_t>(m_block[4 * i]) | (static_cast<std::uint32_t>(m_block[4 * i + 1]) << 8) |
                   (static_cast<std::uint32_t>(m_block[4 * i + 2]) << 16) |
                   (static_cast<std::uint32_t>(m_block[4 * i + 3]) << 24);
        std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
        for (int i = 0; i < 64; ++i)
        {
            const int round = i / 16;
            std::uint32_t f = 0;
            int k = 0;
            // f is the round's mixing function and k the message word it uses. Each round visits
            // all sixteen words once in its own order; round 1, for example, begins with words 1,
            // 6 and 11.
            switch (round)
            {
            case 0: f = (b & c) | (~b & d); k = i; break;
            case 1: f = (b & d) | (c & ~d); k = (5 * i + 1) % 16; break;
            case 2: f = b ^ c ^ d; k = (3 * i + 5) % 16; break;
            default: f = c ^ (b | ~d); k = (7 * i) % 16; break;
            }
            // The additions must wrap modulo 2^32, hence the unsigned type. The old a is used up
            // here, before the four registers move along by one place.
            const std::uint32_t rotated = RotateLeft(a + f + x[k] + kSine[i], kShift[round][i % 4]);
            a = d;
            d = c;
            c = b;
            b = b + rotated;
        }
        m_state[0] += a;
        m_state[1] += b;
        m_state[2] += c;
        m_state[3] += d;
        Wipe(x, sizeof x);
    }

    std::uint32_t m_state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    unsigned char m_block[64] = {};
    std::size_t m_blockFill = 0;
    std::uint64_t m_bitCount = 0;
};

Digest Compute(const unsigned char* data, std::size_t length)
{
    // A null pointer with length 0 passes: the loop in Update does not run, so the pointer is
    // never read.
    if (data == nullptr && length != 0)
        throw std::invalid_argument("GetMD5: null data with a non-zero length");
    Md5Context context;
    context.Update(data, length);
    Digest out{};
    context.Final(out);
    return out;
}

// Windows passes byte counts as 32-bit values; a longer text would be
// digested in part, so it is refused instead.
void CheckLength(std::size_t bytes)
{
    if (bytes > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("GetMD5: text longer than 4 GiB - 1 bytes");
}

// Writes the high half of each byte first, so 0xd4 becomes "d4". The digits are ASCII, so the cast
// serves both char and wchar_t strings.
template <class String>
void ToHex(const Digest& digest, String& hex)
{
    static const char kDigits[] = "0123456789abcdef";
    hex.clear();
    hex.reserve(32);
    for (unsigned char byte : digest)
    {
        hex.push_back(static_cast<typename String::value_type>(kDigits[byte >> 4]));
        hex.push_back(static_cast<typename String::value_type>(kDigits[byte & 0x0F]));
    }
}

Digest DigestNarrow(const std::string& text)
{
    const std::size_t length = std::char_traits<char>::length(text.c_str());   // up to the first NUL
    CheckLength(length);
    return Compute(reinterpret_cast<const unsigned char*>(text.data()), length);
}

// The UTF-16LE bytes of a wide text held as one code point per wchar_t.
// Surrogate code units already in the text pass through unchanged, as a
// Windows string may hold them.
Digest DigestWide(const std::wstring& text)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(2 * text.size());
    auto pushUnit = [&bytes](std::uint32_t unit) {
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    };
    for (wchar_t ch : text)
    {
        const std::uint32_t cp = static_cast<std::uint32_t>(ch);
        if (cp <= 0xFFFF)
            pushUnit(cp);
        else if (cp <= 0x10FFFF)
        {
            // U+1F600 less 0x10000 is 0xF600; its upper bits give 0xD83D and its low ten bits
            // 0xDE00, stored as the bytes 3D D8 00 DE.
            pushUnit(0xD800 + ((cp - 0x10000) >> 10));
            pushUnit(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
        else
            throw std::invalid_argument("GetMD5: wide text holds a value that is not a Unicode code point");
    }
    // The limit applies to the converted bytes, not the characters: 2^31 characters of two bytes
    // each are already refused.
    CheckLength(bytes.size());
    const Digest digest = Compute(bytes.data(), bytes.size());
    if (!bytes.empty())
        Wipe(bytes.data(), bytes.size());
    return digest;
}

} // namespace

void GetMD5(const std::string& text, std::string& hex)
{
    ToHex(DigestNarrow(text), hex);
}

void GetMD5(const std::string& text, boost::array<unsigned char, 16>& out)
{
    out = DigestNarrow(text);
}

void GetMD5(const std::wstring& text, std::wstring& hex)
{
    ToHex(DigestWide(text), hex);
}

void GetMD5(const unsigned char* data, unsigned int length, boost::array<unsigned char, 16>& out)
{
    // No CheckLength is needed here, as the parameter type already holds the length to the range
    // of an unsigned int.
    out = Compute(data, length);
}

void GetMD5(const unsigned char* data, unsigned int length, std::string& hex)
{
    ToHex(Compute(data, length), hex);
}

void GetMD5(const unsigned char* data, unsigned int length, std::wstring& hex)
{
    ToHex(Compute(data, length), hex);
}

} // namespace Vy::Md5
