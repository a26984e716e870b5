// Window and system utilities of the framework: reading and writing
// Truevision TGA images, starting other programs, device contexts that
// release themselves, GDI+ encoders and saving, the processor count and the
// input-method status of a window. (The active MDI child frame and view are
// in ActiveFrame.h.)
//
// ---- TGA images
//
// LoadTGA reads these image types into `image` (made for the file: bottom-up
// rows, no alpha flag, pixel values copied as stored):
//   1 colour-mapped, 9 its run-length form: 8-bit indices, a colour map
//     (required) of at most 256 entries of 24 bits (blue, green, red) or
//     32 bits (blue, green, red, ignored byte), which becomes the colour table
//     from index 0 on;
//   2 true colour, 10 its run-length form: 16 (5-5-5), 24 or 32 bits per
//     pixel; a colour map present is skipped;
//   3 grey: 8 bits, given a grey ramp colour table; a colour map is skipped.
// Descriptor bit 0x20 set means the first stored row is the picture's top
// row, clear the bottom row; run-length packets may run on into the next row.
// Any other image type reads nothing further and yields true with the image
// left as it was. False for a file that cannot be opened or is not a regular
// file (a FIFO fails at once, without waiting), a header that is
// short or does not fit its type (pixel depth, colour-map type or entry size,
// a colour map over 256 entries), a width or height that is not between 1 and
// 32767, data that ends before the picture is complete (also found before the
// bitmap is made, from the bytes the file holds) or an image that cannot be
// created. After false the image may hold a partly filled bitmap.
//
// SaveTGA writes an 8, 16, 24 or 32-bit image: an 8-bit image as type 1 with
// its colour table as 256 entries of 32 bits, the others as type 2
// (descriptor 8 for 32 bits), rows from the bottom row up, then the 26-byte
// TGA 2.0 footer. Every file it writes loads again with LoadTGA. False, with
// no file created, for a null image or one wider or taller than 32767 pixels;
// false when the file cannot be created or any write, the flush or the close
// fails (a partly written file may remain).
//
// Both keep no state and may be called from any thread for different images.
// Neither throws.
//
// ---- Other programs
// Every launcher passes its arguments as an argument vector: no shell ever
// reads them, so blanks, quotes, ';', '$' and non-ASCII text arrive as given.
// The program is the first argument (or `program` for the spawn form); a name
// without '/' is looked up in the absolute folders of PATH only, never in the
// current folder. Exit codes are the program's exit status; a program ended
// by signal N gives 128 + N. All of them block until the program ends (the
// spawn form only in wait mode) and keep no state.
//  - CallExternalProgram(program, arguments, wait): wait true gives the exit
//    code, false the new process's id at once (wait for it with _cwait of
//    platform/win32/Process.h). Throws std::runtime_error "cannot launch
//    program(errno=N): " followed by each argument and a blank when the
//    program cannot be started for errno 2, 7, 8, 12 or 22 (no such program,
//    arguments too long, no executable format, no memory, invalid argument);
//    returns -1 for any other failure.
//  - CallExternalProgram(arguments, showWindow),
//    CallExternalProgramWithGetMemoryInfo(arguments, peakMemoryKiB) and
//    CallExternalProgramWithRedirect(arguments, errorFile): the exit code, or
//    4294967295 when the program cannot be started (no arguments, not found,
//    not executable). showWindow has no meaning without a desktop. The memory
//    form stores the program's peak resident memory in KiB through the pointer
//    when it is not null. The redirect form sends the program's standard error
//    to errorFile, created or emptied first (when it cannot be opened the
//    program is not started).
//
// ---- Device contexts, GDI+, processors, input method
//  - GetAutoReleaseDC(window): the window's device context, given back to the
//    window (ReleaseDC) when the last owner lets go; the window must outlive
//    it. Empty for a null window.
//  - GetAutoReleaseDC(image): the image's device context (CImage::GetDC, one
//    user more), given back (CImage::ReleaseDC) when the last owner of this
//    pointer lets go; several may be held at once. Empty for a null image.
//    The image must outlive them.
//  - GetEncoderClsid(mimeType, clsid): the index of the GDI+ encoder whose MIME
//    type equals mimeType exactly (case-sensitive), its class identifier
//    written to *clsid; -1 (and *clsid unchanged) when none matches.
//  - LoadResorucePNG(id, module, image): the module's PNG resource id
//    (platform/image/PngResource.h) decoded into image, replacing it; false, with
//    the image unchanged, when the module has no such resource or it does
//    not decode.
//  - SaveGdiplusImageAndWaitUntilComplete: saves the image through the encoder
//    (a failure is the image's last status and is returned), then waits until
//    the written file can be opened exclusively, retrying every millisecond
//    for at most kExclusiveAccessWait; Win32Error when it never can.
//  - GetNumberOfProcessors: the logical processors online in the machine.
//  - SetImmOpenStatus(window, open): sets the open status of the window's
//    input context and returns the status it had; FALSE, changing nothing,
//    for a window without an input context.
#pragma once

#include "platform/win32/WinTypes.h"

#include <chrono>
#include <list>
#include <string>

class CDC;
class CImage;
class CWnd;
struct GUID;
struct HDC__;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
struct HWND__;
using HWND = HWND__*;
namespace boost {
template <class T>
class shared_ptr;
}
namespace Gdiplus {
class Image;
struct EncoderParameters;
enum Status : int;
}

namespace Vy {

bool LoadTGA(const std::wstring& path, CImage& image);
bool SaveTGA(const std::wstring& path, const CImage& image);

LONGLONG CallExternalProgram(const std::wstring& program, const std::list<std::wstring>& arguments, bool wait);
LONGLONG CallExternalProgram(const std::list<std::wstring>& arguments, bool showWindow);
LONGLONG CallExternalProgramWithGetMemoryInfo(const std::list<std::wstring>& arguments, ULONGLONG* peakMemoryKiB);
LONGLONG CallExternalProgramWithRedirect(const std::list<std::wstring>& arguments, const std::wstring& errorFile);

boost::shared_ptr<CDC> GetAutoReleaseDC(CWnd* window);
boost::shared_ptr<HDC__> GetAutoReleaseDC(const CImage& image);

int GetEncoderClsid(const wchar_t* mimeType, GUID* clsid);
bool LoadResorucePNG(UINT resourceId, HINSTANCE module, CImage& image);

inline constexpr std::chrono::milliseconds kExclusiveAccessWait{3000};
Gdiplus::Status SaveGdiplusImageAndWaitUntilComplete(Gdiplus::Image& image, const wchar_t* path, const GUID& encoder,
                                                     const Gdiplus::EncoderParameters* parameters);

UINT GetNumberOfProcessors();

BOOL SetImmOpenStatus(HWND window, BOOL open);

}  // namespace Vy
