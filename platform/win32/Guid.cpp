/*
 * Makes random GUIDs and writes them as text. UuidCreate fills 16 bytes through ReadRandomBytes
 * and then stamps the version and variant bits over them; both text functions share FormatGuid,
 * which differs between them only in the digit table passed in. No state is kept between calls.
 */
#include "platform/win32/Guid.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace {

// Fills `size` bytes from the kernel's random source; false when none can be
// had (getrandom unavailable and /dev/urandom unreadable).
bool ReadRandomBytes(unsigned char* out, size_t size)
{
    // A call may deliver fewer bytes than asked, so the loop continues at out + done; a signal's
    // interruption is retried, and any other failure moves on to the device file.
    size_t done = 0;
    while (done < size)
    {
        const ssize_t got = getrandom(out + done, size - done, 0);
        if (got > 0)
        {
            done += static_cast<size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        break;
    }
    if (done == size)
        return true;

    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The fallback starts from the first byte again, overwriting whatever getrandom delivered.
    done = 0;
    while (done < size)
    {
        const ssize_t got = ::read(fd, out + done, size - done);
        if (got > 0)
            done += static_cast<size_t>(got);
        else if (!(got < 0 && errno == EINTR))
            break;
    }
    ::close(fd);
    return done == size;
}

// The 36 characters of the canonical text, in the given digit case.
void FormatGuid(const GUID& g, const char* digits, wchar_t* out)
{
    // Writes exactly 36 characters and no terminating zero. hex emits the highest digit first and
    // keeps leading zeros: 0x1A with count 8 gives "0000001a".
    size_t n = 0;
    auto hex = [&](uint64_t value, int count) {
        for (int shift = (count - 1) * 4; shift >= 0; shift -= 4)
            out[n++] = static_cast<wchar_t>(digits[(value >> shift) & 0xF]);
    };
    hex(g.Data1, 8);
    out[n++] = L'-';
    hex(g.Data2, 4);
    out[n++] = L'-';
    hex(g.Data3, 4);
    out[n++] = L'-';
    hex(g.Data4[0], 2);
    hex(g.Data4[1], 2);
    out[n++] = L'-';
    for (int i = 2; i < 8; ++i)
        hex(g.Data4[i], 2);
}

constexpr size_t kTextLength = 36;

} // namespace

RPC_STATUS UuidCreate(UUID* uuid)
{
    if (!uuid)
        return RPC_S_INVALID_ARG;
    unsigned char bytes[16];
    if (!ReadRandomBytes(bytes, sizeof bytes))
    {
        *uuid = GUID{};
        return RPC_S_UUID_NO_ADDRESS;
    }
    std::memcpy(uuid, bytes, sizeof bytes);
    // Version 4 (random) in the top nibble of Data3, RFC 4122 variant (binary
    // 10) in the top bits of Data4[0].
    uuid->Data3 = static_cast<uint16_t>((uuid->Data3 & 0x0FFFu) | 0x4000u);
    // The masks keep the remaining random bits: a Data3 of 0xABCD has become 0x4BCD, and a first
    // byte of 0xFF becomes 0xBF here.
    uuid->Data4[0] = static_cast<unsigned char>((uuid->Data4[0] & 0x3Fu) | 0x80u);
    return RPC_S_OK;
}

RPC_STATUS UuidToStringW(const UUID* uuid, std::wstring* text)
{
    if (!uuid || !text)
        return RPC_S_INVALID_ARG;
    wchar_t buffer[kTextLength];
    FormatGuid(*uuid, "0123456789abcdef", buffer);
    // The length is passed explicitly because the buffer has no terminating zero.
    text->assign(buffer, kTextLength);
    return RPC_S_OK;
}

int StringFromGUID2(const GUID& guid, wchar_t* buffer, int cchMax)
{
    constexpr int kNeeded = static_cast<int>(kTextLength) + 3;   // braces and zero
    if (!buffer || cchMax < kNeeded)
        return 0;
    buffer[0] = L'{';
    // The text starts after the brace, filling indexes 1 to 36; the closing brace goes to 37 and
    // the zero to 38.
    FormatGuid(guid, "0123456789ABCDEF", buffer + 1);
    buffer[kTextLength + 1] = L'}';
    buffer[kTextLength + 2] = L'\0';
    return kNeeded;
}
