/*
 * Answers encoder queries from one constant table and loads and saves an image through CImage. A
 * caller asks GetImageEncodersSize for the count and byte size, allocates that much and hands both
 * numbers back to GetImageEncoders. The class identifier picked from the result leads Image::Save
 * to the same table row, whose format goes to CImage::Save. Failures pass through Record and stay
 * there until GetLastStatus takes them.
 */
#include "platform/image/GdiPlus.h"

#include "platform/mfc/CString.h"

#include <cstring>
#include <filesystem>
#include <string_view>

namespace Gdiplus {

namespace {

struct Encoder
{
    CLSID clsid;
    GUID format;
    const wchar_t* codecName;
    const wchar_t* description;
    const wchar_t* extensions;
    const wchar_t* mimeType;
};

// The row order is the order callers see. Count and byte size are derived from the table, so a new
// row needs no other change here.
constexpr Encoder kEncoders[] = {
    {{0x557cf400, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}}, ImageFormatBMP,
     L"Built-in BMP Codec", L"BMP", L"*.BMP;*.DIB;*.RLE", L"image/bmp"},
    {{0x557cf401, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}}, ImageFormatJPEG,
     L"Built-in JPEG Codec", L"JPEG", L"*.JPG;*.JPEG;*.JPE;*.JFIF", L"image/jpeg"},
    {{0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}}, ImageFormatPNG,
     L"Built-in PNG Codec", L"PNG", L"*.PNG", L"image/png"},
};
constexpr UINT kEncoderCount = sizeof kEncoders / sizeof kEncoders[0];
constexpr DWORD kCodecEncoder = 0x1, kCodecSupportBitmap = 0x4, kCodecBuiltin = 0x10000;

// Counts the terminator too: "PNG" takes (3 + 1) * sizeof(wchar_t) bytes.
std::size_t TextBytes(const wchar_t* text) { return (std::wcslen(text) + 1) * sizeof(wchar_t); }

// Must add up exactly the four texts per row that GetImageEncoders places, or its copies would run
// past the end of the buffer.
UINT DescriptionBytes()
{
    std::size_t size = kEncoderCount * sizeof(ImageCodecInfo);
    for (const Encoder& e : kEncoders)
        size += TextBytes(e.codecName) + TextBytes(e.description) + TextBytes(e.extensions) + TextBytes(e.mimeType);
    return static_cast<UINT>(size);
}

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

} // namespace

Status GetImageEncodersSize(UINT* numEncoders, UINT* size)
{
    if (!numEncoders || !size)
        return InvalidParameter;
    *numEncoders = kEncoderCount;
    *size = DescriptionBytes();
    return Ok;
}

Status GetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders)
{
    if (!encoders || numEncoders != kEncoderCount)
        return InvalidParameter;
    if (size < DescriptionBytes())
        return InsufficientBuffer;
    // The texts begin right behind the last array element, inside the caller's buffer, and live
    // only as long as it does.
    auto* texts = reinterpret_cast<BYTE*>(encoders + kEncoderCount);
    // The cursor is captured by reference, so each call moves it past the text just copied and
    // returns where that text starts.
    const auto place = [&texts](const wchar_t* text) {
        const std::size_t bytes = TextBytes(text);
        std::memcpy(texts, text, bytes);
        const auto* placed = reinterpret_cast<const WCHAR*>(texts);
        texts += bytes;
        return placed;
    };
    for (UINT i = 0; i < kEncoderCount; ++i)
    {
        const Encoder& e = kEncoders[i];
        ImageCodecInfo& info = encoders[i];
        // Clears the signature fields, which no later line sets.
        info = ImageCodecInfo{};
        info.Clsid = e.clsid;
        info.FormatID = e.format;
        info.CodecName = place(e.codecName);
        info.DllName = nullptr;
        info.FormatDescription = place(e.description);
        info.FilenameExtension = place(e.extensions);
        info.MimeType = place(e.mimeType);
        info.Flags = kCodecEncoder | kCodecSupportBitmap | kCodecBuiltin;
        info.Version = 1;
    }
    return Ok;
}

Image::Image(const WCHAR* filename)
{
    if (!filename)
    {
        Record(InvalidParameter);
        return;
    }
    // With an error code the check reports a missing file as false instead of throwing; a
    // directory ends here as well.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(CString(filename).ToUtf8(), ec))
    {
        Record(Win32Error);
        return;
    }
    const HRESULT hr = m_image.Load(filename);
    if (FAILED(hr))
        Record(hr == E_OUTOFMEMORY ? OutOfMemory : UnknownImageFormat);
}

Status Image::Save(const WCHAR* filename, const CLSID* clsidEncoder, const EncoderParameters* encoderParams)
{
    if (!filename || !clsidEncoder || m_image.IsNull())
        return Record(InvalidParameter);
    if (encoderParams && encoderParams->Count > 0)
        return Record(NotImplemented);
    for (const Encoder& e : kEncoders)
    {
        if (SameGuid(e.clsid, *clsidEncoder))
            return Record(SUCCEEDED(m_image.Save(filename, e.format)) ? Ok : Win32Error);
    }
    return Record(InvalidParameter);
}

// Reading clears the status: a second call in a row returns Ok.
Status Image::GetLastStatus()
{
    const Status status = m_lastStatus;
    m_lastStatus = Ok;
    return status;
}

UINT Image::GetWidth() const { return static_cast<UINT>(m_image.GetWidth()); }

UINT Image::GetHeight() const { return static_cast<UINT>(m_image.GetHeight()); }

// Ok leaves an earlier failure in place. The argument is returned so that callers can record and
// return in one statement.
Status Image::Record(Status status)
{
    if (status != Ok)
        m_lastStatus = status;
    return status;
}

} // namespace Gdiplus
