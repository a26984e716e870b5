// The part of GDI+ that the system uses: the list of image encoders and an
// image that is saved through one of them.
//
// The encoders are those the platform's image class can write, in this
// order, with GDI+'s class identifiers and MIME types: BMP ("image/bmp"),
// JPEG ("image/jpeg"), PNG ("image/png"). GetImageEncodersSize gives their
// number and the byte size of their descriptions (the array followed by its
// texts); GetImageEncoders fills a buffer of that size, the texts pointing
// into it.
//
// Image loads a PNG, JPEG or BMP file (see CImage) and saves it through an
// encoder. Every call records its status; GetLastStatus returns the last
// status that was not Ok and resets it. Encoder parameters are not supported:
// a non-empty list gives NotImplemented. An image is used by one thread at a
// time; the functions are thread-safe. Nothing throws except std::bad_alloc.
#pragma once

#include "platform/image/CImage.h"
#include "platform/win32/Guid.h"
#include "platform/win32/WinTypes.h"

using CLSID = GUID;

namespace Gdiplus {

enum Status : int
{
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13
};

struct ImageCodecInfo
{
    CLSID Clsid;
    GUID FormatID;
    const WCHAR* CodecName;
    const WCHAR* DllName;
    const WCHAR* FormatDescription;
    const WCHAR* FilenameExtension;
    const WCHAR* MimeType;
    DWORD Flags;
    DWORD Version;
    DWORD SigCount;
    DWORD SigSize;
    const BYTE* SigPattern;
    const BYTE* SigMask;
};

struct EncoderParameter
{
    GUID Guid;
    DWORD NumberOfValues;
    DWORD Type;
    void* Value;
};

struct EncoderParameters
{
    UINT Count;
    EncoderParameter Parameter[1];
};

Status GetImageEncodersSize(UINT* numEncoders, UINT* size);
// InsufficientBuffer when size is smaller than GetImageEncodersSize says,
// InvalidParameter when numEncoders differs or encoders is null.
Status GetImageEncoders(UINT numEncoders, UINT size, ImageCodecInfo* encoders);

class Image
{
public:
    // Loads the file: Win32Error when it cannot be opened, UnknownImageFormat
    // when it is no image that can be read, InvalidParameter for null.
    explicit Image(const WCHAR* filename);
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // InvalidParameter for a null name, an unknown encoder or an image that
    // did not load; Win32Error when the file cannot be written.
    Status Save(const WCHAR* filename, const CLSID* clsidEncoder, const EncoderParameters* encoderParams = nullptr);
    Status GetLastStatus();
    UINT GetWidth() const;
    UINT GetHeight() const;

private:
    Status Record(Status status);

    CImage m_image;
    Status m_lastStatus = Ok;
};

} // namespace Gdiplus
