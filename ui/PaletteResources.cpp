// The palettes' resources, registered when the library loads: string tables
// (English and Japanese), dialog templates, the camera menu and the bitmaps.
#include "ui/PaletteResources.h"

#include "core/framework/StringUtil.h"
#include "platform/mfc/CBitmap.h"
#include "platform/mfc/CButton.h"
#include "platform/mfc/CTreeCtrl.h"
#include "platform/mfc/DialogTemplate.h"
#include "platform/win32/MessageBox.h"
#include "ui/UILibrary.h"

#include <cmath>

namespace VyUI {

namespace {

constexpr const wchar_t* kModuleName = L"Vyrenne_UI";

constexpr DWORD kChildPalette = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD kModalFrame = WS_POPUP | WS_CAPTION | WS_SYSMENU;

// ---- Pictures ----------------------------------------------------------------------------

// A strip of count square pictures of side n, drawn by paint(index, x, y).
template <class Paint>
BitmapResource Strip(int count, int width, int height, Paint paint)
{
    BitmapResource bitmap;
    bitmap.width = count * width;
    bitmap.height = height;
    bitmap.pixels.assign(static_cast<size_t>(bitmap.width) * height, RGB(0, 0, 0));
    for (int i = 0; i < count; ++i)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                bitmap.pixels[static_cast<size_t>(y) * bitmap.width + i * width + x] = paint(i, x, y);
    return bitmap;
}

COLORREF Folder(int x, int y)
{
    const bool tab = y >= 2 && y < 4 && x >= 1 && x < 7;
    const bool body = y >= 4 && y < 14 && x >= 1 && x < 15;
    return tab || body ? RGB(240, 200, 40) : RGB(0, 0, 0);
}

// A disc of radius 7 split by angle into the given colours.
COLORREF Disc(int x, int y, std::initializer_list<COLORREF> colours)
{
    const double dx = x - 7.5;
    const double dy = y - 7.5;
    if (dx * dx + dy * dy > 49.0)
        return RGB(0, 0, 0);
    const double angle = std::atan2(dy, dx) + M_PI;   // 0 .. 2 pi
    const size_t n = colours.size();
    const size_t sector = std::min(n - 1, static_cast<size_t>(angle / (2.0 * M_PI) * static_cast<double>(n)));
    return *(colours.begin() + static_cast<std::ptrdiff_t>(sector));
}

COLORREF CameraImage(int index, int x, int y)
{
    switch (index) {
    case 0: {   // a camera: body and lens
        const bool body = y >= 5 && y < 13 && x >= 2 && x < 14;
        const bool top = y >= 3 && y < 5 && x >= 5 && x < 9;
        const double dx = x - 8.0, dy = y - 9.0;
        if (dx * dx + dy * dy <= 5.0)
            return RGB(90, 160, 230);
        return body || top ? RGB(96, 96, 96) : RGB(0, 0, 0);
    }
    case 1: return Disc(x, y, {RGB(0, 192, 0), RGB(224, 0, 0)});
    case 2: return Disc(x, y, {RGB(0, 0, 224), RGB(0, 192, 0)});
    case 3: return Disc(x, y, {RGB(224, 0, 0), RGB(0, 0, 224)});
    case 4: return Disc(x, y, {RGB(224, 0, 0), RGB(0, 192, 0), RGB(0, 0, 224)});
    default: return Folder(x, y);
    }
}

// A grey tick in a box.
COLORREF GreyTick(int x, int y, int width, int height)
{
    if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
        return RGB(128, 128, 128);
    const int mid = width / 2 - 1;
    const bool down = x >= 2 && x <= mid && y == height / 2 + (x - 2) - 1;
    const bool up = x > mid && x <= width - 3 && y == height / 2 + (mid - 2) - (x - mid) - 1;
    return down || up ? RGB(160, 160, 160) : RGB(255, 255, 255);
}

void RegisterPictures(HINSTANCE module)
{
    RegisterBitmapResource(module, IDB_CAMERA_IMAGES, Strip(9, 16, 16, CameraImage));
    RegisterBitmapResource(module, IDB_GREY_CHECK_12, Strip(1, 12, 12, [](int, int x, int y) { return GreyTick(x, y, 12, 12); }));
    RegisterBitmapResource(module, IDB_GREY_CHECK_13, Strip(1, 13, 11, [](int, int x, int y) { return GreyTick(x, y, 13, 11); }));
    RegisterBitmapResource(module, IDB_ASSEMBLY_IMAGES, Strip(3, 16, 16, [](int index, int x, int y) {
        if (index == 2)
            return Folder(x, y);
        const bool cube = x >= 3 && x < 13 && y >= 3 && y < 13;
        const bool cut = index == 1 && x >= 8 && y < 8;
        return cube && !cut ? RGB(240, 210, 40) : RGB(0, 0, 0);
    }));
}

// ---- Dialog templates ------------------------------------------------------------------

void RegisterCameraTemplates(HINSTANCE module)
{
    constexpr DWORD treeStyle = WS_BORDER | WS_HSCROLL | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES |
                                TVS_LINESATROOT | TVS_EDITLABELS | TVS_SHOWSELALWAYS;
    DialogResource palette;
    palette.id = IDD_CAMERA_DIALOG;
    palette.style = kChildPalette;
    palette.cx = 186;
    palette.cy = 90;
    palette.controls = {
        {L"SysTreeView32", IDC_CAMERA_TREE, L"", 0, 0, 185, 68, treeStyle, WS_EX_CLIENTEDGE, false, {}},
        {L"Button", IDC_CAMERA_ADD, L"Camera registration", 99, 71, 79, 14, BS_PUSHBUTTON | WS_TABSTOP, 0, false, {}},
    };
    RegisterDialogTemplate(module, palette);
    palette.language = LANG_JAPANESE_JP;
    palette.controls[1] = {L"Button", IDC_CAMERA_ADD, L"\u30ab\u30e1\u30e9\u767b\u9332", 135, 71, 43, 14,
                           BS_PUSHBUTTON | WS_TABSTOP, 0, false, {}};
    RegisterDialogTemplate(module, palette);

    DialogResource name;
    name.id = IDD_CAMERA_NAME_DIALOG;
    name.caption = L"Set Camera name";
    name.style = kModalFrame;
    name.cx = 186;
    name.cy = 46;
    name.controls = {
        {L"Edit", IDC_CAMERA_NAME, L"", 7, 7, 107, 14, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0, false, {}},
        {L"Button", IDOK, L"OK", 129, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, false, {}},
        {L"Button", IDCANCEL, L"Cancel", 129, 24, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0, false, {}},
    };
    RegisterDialogTemplate(module, name);
    name.language = LANG_JAPANESE_JP;
    name.caption = L"\u30ab\u30e1\u30e9\u540d\u79f0\u8a2d\u5b9a";
    name.controls[2].text = L"\u30ad\u30e3\u30f3\u30bb\u30eb";
    RegisterDialogTemplate(module, name);
}

[[maybe_unused]] const bool g_registered = [] {
    const Vy::ResourceStringEntry english[] = {
        {IDS_CAMERA_XY, L"XY"},
        {IDS_CAMERA_YZ, L"YZ"},
        {IDS_CAMERA_ZX, L"ZX"},
        {IDS_CAMERA_XYZ, L"XYZ"},
        {IDS_CAMERA_USER_SETTING, L"User Setting"},
        {IDS_CAMERA_NAME_FORMAT, L"Camera%d"},
        {IDS_SEGMENT_NEW, L"New"},
        {IDS_SEGMENT_COLUMN_NAME, L"Name"},
        {IDS_CAMERA_INPUT_NAME, L"Input a name"},
        {IDS_CAMERA_DEFAULT, L"Default"},
        {IDS_VOXEL_PRESET_FILTER, L"Preset file of voxels"},
        {IDS_VOXEL_PRESET_TITLE, L"Select a preset file of voxels"},
        {IDS_VOXEL_RANGE_FORMAT, L"Range of voxel's values (%d-%d)"},
        {IDS_SEGMENT_COLUMN_DISPLAY, L"Display"},
        {IDS_SEGMENT_COLUMN_COLOR, L"Color"},
    };
    const Vy::ResourceStringEntry japanese[] = {
        {IDS_CAMERA_XY, L"XY"},
        {IDS_CAMERA_YZ, L"YZ"},
        {IDS_CAMERA_ZX, L"ZX"},
        {IDS_CAMERA_XYZ, L"XYZ"},
        {IDS_CAMERA_USER_SETTING, L"\u30e6\u30fc\u30b6\u8a2d\u5b9a"},
        {IDS_CAMERA_NAME_FORMAT, L"\u8996\u70b9%d"},
        {IDS_SEGMENT_NEW, L"\u65b0\u898f"},
        {IDS_SEGMENT_COLUMN_NAME, L"\u540d\u524d"},
        {IDS_CAMERA_INPUT_NAME, L"\u540d\u79f0\u3092\u5165\u529b\u3057\u3066\u304f\u3060\u3055\u3044"},
        {IDS_CAMERA_DEFAULT, L"\u30c7\u30d5\u30a9\u30eb\u30c8"},
        {IDS_VOXEL_PRESET_FILTER, L"\u30dc\u30af\u30bb\u30eb\u30d7\u30ea\u30bb\u30c3\u30c8\u30d5\u30a1\u30a4\u30eb"},
        {IDS_VOXEL_PRESET_TITLE,
         L"\u30dc\u30af\u30bb\u30eb\u30d7\u30ea\u30bb\u30c3\u30c8\u30d5\u30a1\u30a4\u30eb\u3092\u9078\u629e"},
        {IDS_VOXEL_RANGE_FORMAT, L"\u30dc\u30ea\u30e5\u30fc\u30e0\u5024\u306e\u7bc4\u56f2(%d\uff5e%d)"},
        {IDS_SEGMENT_COLUMN_DISPLAY, L"\u8868\u793a"},
        {IDS_SEGMENT_COLUMN_COLOR, L"\u8272"},
    };
    Vy::RegisterStringTable(kModuleName, Vy::ResourceModule::Library, Vy::ResourceLanguage::English, english);
    Vy::RegisterStringTable(kModuleName, Vy::ResourceModule::Library, Vy::ResourceLanguage::Japanese, japanese);
    const HINSTANCE module = GetVyrenneUIInstanceHandle();
    RegisterPictures(module);
    RegisterCameraTemplates(module);
    // Dialog templates follow the language of the string look-ups.
    SetResourceLanguageSelector([] {
        return Vy::GetResourceLanguage() == Vy::ResourceLanguage::Japanese ? LANG_JAPANESE_JP : LANG_ENGLISH_US;
    });
    return true;
}();

} // namespace

} // namespace VyUI
