// The palettes' resources, registered when the library loads: string tables
// (English and Japanese), dialog templates, the camera menu and the bitmaps.
#include "ui/PaletteResources.h"

#include "core/base/StringUtil.h"
#include "platform/mfc/CBitmap.h"
#include "platform/mfc/CButton.h"
#include "platform/mfc/CComboBox.h"
#include "platform/mfc/CListCtrl.h"
#include "platform/mfc/CMenu.h"
#include "platform/mfc/CSliderCtrl.h"
#include "platform/mfc/CSpinButtonCtrl.h"
#include "platform/mfc/CTreeCtrl.h"

#include <map>
#include "platform/mfc/DialogTemplate.h"
#include "platform/win32/MessageBox.h"
#include "ui/UILibrary.h"

#include <cmath>

namespace VyUI {

namespace {

constexpr const wchar_t* kModuleName = L"Vyrenne_UI";

// A palette is embedded in another window and is visible from creation; the dialogs below use the
// popup frame, which has no WS_VISIBLE.
constexpr DWORD kChildPalette = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr DWORD kModalFrame = WS_POPUP | WS_CAPTION | WS_SYSMENU;

// ---- Pictures ----------------------------------------------------------------------------

// A strip of count square pictures of side n, drawn by paint(index, x, y).
template <class Paint>
BitmapResource Strip(int count, int width, int height, Paint paint)
{
    // The pictures lie side by side in one buffer stored row by row, while paint gets coordinates
    // local to its picture. In the strip of nine 16 by 16 pictures a row is 144 pixels long, so
    // pixel (3, 1) of picture 2 is at 1 * 144 + 2 * 16 + 3 = 179.
    BitmapResource bitmap;
    bitmap.width = count * width;
    bitmap.height = height;
    // The cast comes before the multiplication, so the product is formed in size_t and not in int.
    bitmap.pixels.assign(static_cast<size_t>(bitmap.width) * height, RGB(0, 0, 0));
    for (int i = 0; i < count; ++i)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                bitmap.pixels[static_cast<size_t>(y) * bitmap.width + i * width + x] = paint(i, x, y);
    return bitmap;
}

// A tab of 6 by 2 pixels on a body of 14 by 10, laid out for a 16 by 16 picture. Black is the
// background here as in the other 16 by 16 pictures, because the trees' image lists treat it as
// transparent; a visible part must therefore not be pure black.
COLORREF Folder(int x, int y)
{
    const bool tab = y >= 2 && y < 4 && x >= 1 && x < 7;
    const bool body = y >= 4 && y < 14 && x >= 1 && x < 15;
    return tab || body ? RGB(240, 200, 40) : RGB(0, 0, 0);
}

// A disc of radius 7 split by angle into the given colours.
COLORREF Disc(int x, int y, std::initializer_list<COLORREF> colours)
{
    // 7.5 is the middle of pixels 0 to 15, which keeps the disc symmetrical. Pixel (1, 7) gives
    // 42.25 + 0.25 = 42.5 and is inside the limit of 49, the squared radius; pixel (0, 7) gives
    // 56.5 and stays background.
    const double dx = x - 7.5;
    const double dy = y - 7.5;
    if (dx * dx + dy * dy > 49.0)
        return RGB(0, 0, 0);
    // The shift by pi makes the angle start at the left edge. As y grows downwards, it runs
    // clockwise on the screen, over the top to the right and back along the bottom.
    const double angle = std::atan2(dy, dx) + M_PI;   // 0 .. 2 pi
    const size_t n = colours.size();
    // With two colours the first fills the upper half and the second the lower. With three, pixel
    // (12, 7) has an angle of about 3.03, which is 0.48 of the circle and 1.45 after multiplying
    // by 3, so it takes colour 1. The minimum keeps a full 2 pi, which would give n, inside the
    // list; the list must not be empty, since n - 1 would wrap round.
    const size_t sector = std::min(n - 1, static_cast<size_t>(angle / (2.0 * M_PI) * static_cast<double>(n)));
    return *(colours.begin() + static_cast<std::ptrdiff_t>(sector));
}

COLORREF CameraImage(int index, int x, int y)
{
    switch (index) {
    case 0: {   // a camera: body and lens
        const bool body = y >= 5 && y < 13 && x >= 2 && x < 14;
        const bool top = y >= 3 && y < 5 && x >= 5 && x < 9;
        // The lens is tested before the body so that it covers it. The limit 5 is a squared
        // distance: (10, 10) gives 4 + 1 and belongs to the lens, (10, 11) gives 8 and does not.
        const double dx = x - 8.0, dy = y - 9.0;
        if (dx * dx + dy * dy <= 5.0)
            return RGB(90, 160, 230);
        return body || top ? RGB(96, 96, 96) : RGB(0, 0, 0);
    }
    case 1: return Disc(x, y, {RGB(0, 192, 0), RGB(224, 0, 0)});
    case 2: return Disc(x, y, {RGB(0, 0, 224), RGB(0, 192, 0)});
    case 3: return Disc(x, y, {RGB(224, 0, 0), RGB(0, 0, 224)});
    case 4: return Disc(x, y, {RGB(224, 0, 0), RGB(0, 192, 0), RGB(0, 0, 224)});
    // The strip is registered with nine pictures, so indices 5 to 8 all end here and show the same
    // folder.
    default: return Folder(x, y);
    }
}

// A grey tick in a box.
COLORREF GreyTick(int x, int y, int width, int height)
{
    // The frame is decided first, so the tick can only replace pixels of the white inside.
    if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
        return RGB(128, 128, 128);
    // Last column of the falling stroke; the rising stroke begins in the next one. Each column
    // from 2 to width - 3 gets exactly one tick pixel.
    const int mid = width / 2 - 1;
    // At 12 by 12, mid is 5 and the stroke falls from (2, 5) to (5, 8), its lowest point.
    const bool down = x >= 2 && x <= mid && y == height / 2 + (x - 2) - 1;
    // Continues one row above the lowest point so that the strokes touch diagonally: at 12 by 12
    // from (6, 7) up to (9, 4), at 13 by 11 from (6, 6) up to (10, 2).
    const bool up = x > mid && x <= width - 3 && y == height / 2 + (mid - 2) - (x - mid) - 1;
    return down || up ? RGB(160, 160, 160) : RGB(255, 255, 255);
}

void RegisterPictures(HINSTANCE module)
{
    RegisterBitmapResource(module, IDB_CAMERA_IMAGES, Strip(9, 16, 16, CameraImage));
    // The size is given twice, to the strip and to the painter, and both must agree, because the
    // painter places the right and bottom frame lines by it. The index is ignored as there is one
    // picture.
    RegisterBitmapResource(module, IDB_GREY_CHECK_12, Strip(1, 12, 12, [](int, int x, int y) { return GreyTick(x, y, 12, 12); }));
    RegisterBitmapResource(module, IDB_GREY_CHECK_13, Strip(1, 13, 11, [](int, int x, int y) { return GreyTick(x, y, 13, 11); }));
    // Picture 0 is a full square, picture 1 the same square without its upper right corner
    // (columns 8 to 12, rows 3 to 7), picture 2 the folder. Code that shows these pictures depends
    // on this order.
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
    // Unlike the assembly tree below, this one lacks TVS_DISABLEDRAGDROP, so the tree view itself
    // sends the begin-drag notification. TVS_EDITLABELS lets labels be edited in place.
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
    // The whole control is replaced because its place changes along with its text: the shorter
    // button moves right and keeps the same right edge, 135 + 43 = 99 + 79 = 178. Index 1 relies
    // on the button being second in the list above.
    palette.controls[1] = {L"Button", IDC_CAMERA_ADD, L"\u30ab\u30e1\u30e9\u767b\u9332", 135, 71, 43, 14,
                           BS_PUSHBUTTON | WS_TABSTOP, 0, false, {}};
    RegisterDialogTemplate(module, palette);

    DialogResource name;
    name.id = IDD_CAMERA_NAME_DIALOG;
    name.caption = L"Set Camera name";
    name.style = kModalFrame;
    name.cx = 186;
    name.cy = 46;
    // The buttons carry the standard IDOK and IDCANCEL, which a dialog routes to its OK and Cancel
    // handling without further code.
    name.controls = {
        {L"Edit", IDC_CAMERA_NAME, L"", 7, 7, 107, 14, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 0, false, {}},
        {L"Button", IDOK, L"OK", 129, 7, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, false, {}},
        {L"Button", IDCANCEL, L"Cancel", 129, 24, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0, false, {}},
    };
    RegisterDialogTemplate(module, name);
    name.language = LANG_JAPANESE_JP;
    name.caption = L"\u30ab\u30e1\u30e9\u540d\u79f0\u8a2d\u5b9a";
    // Index 2 is the Cancel button, so reordering the list above would translate the wrong
    // control. The OK button keeps its text in both languages.
    name.controls[2].text = L"\u30ad\u30e3\u30f3\u30bb\u30eb";
    RegisterDialogTemplate(module, name);
}

void RegisterAssemblyTemplate(HINSTANCE module)
{
    // With TVS_DISABLEDRAGDROP the tree view sends no begin-drag notification of its own, so a
    // drag in this tree has to be started by other code. TVS_CHECKBOXES puts a check box before
    // the items.
    constexpr DWORD treeStyle = WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                TVS_EDITLABELS | TVS_DISABLEDRAGDROP | TVS_SHOWSELALWAYS | TVS_CHECKBOXES;
    DialogResource palette;
    palette.id = IDD_ASSEMBLY_DIALOG;
    palette.style = kChildPalette;
    palette.cx = 186;
    palette.cy = 90;
    palette.controls = {
        {L"SysTreeView32", IDC_ASSEMBLY_TREE, L"", 0, 0, 186, 90, treeStyle, WS_EX_CLIENTEDGE, false, {}},
    };
    RegisterDialogTemplate(module, palette);
    palette.language = LANG_JAPANESE_JP;   // the same in both languages
    RegisterDialogTemplate(module, palette);
}

// The commands sit in a submenu under one top-level entry, not at the top level. Both languages
// use the same command ids in the same order, so handlers and lookups by position need not know
// the language.
void RegisterMenus(HINSTANCE module)
{
    RegisterMenuResource(module, IDR_CAMERA_MENU, LANG_ENGLISH_US,
                         {{L"Camera Menu", 0, 0,
                           {{L"Rename (&N)", IDM_CAMERA_RENAME, 0, {}}, {L"Delete (&D)", IDM_CAMERA_DELETE, 0, {}}}}});
    RegisterMenuResource(module, IDR_CAMERA_MENU, LANG_JAPANESE_JP,
                         {{L"\u30ab\u30e1\u30e9\u65b9\u5411\u30e1\u30cb\u30e5\u30fc", 0, 0,
                           {{L"\u540d\u79f0\u5909\u66f4(&N)", IDM_CAMERA_RENAME, 0, {}},
                            {L"\u524a\u9664(&D)", IDM_CAMERA_DELETE, 0, {}}}}});
}

// Declared ahead because the initializer below calls it, while its definition follows the
// constants and helpers it needs.
void RegisterVoxelTemplates(HINSTANCE module);

// The lambda runs during the library's static initialization, before the definitions further down
// are reached. The style constants there can still be used because constexpr values exist before
// any such code runs; a constant that needed run-time initialization would be read too early. For
// the same reason the registration functions must work at this stage.
[[maybe_unused]] const bool g_registered = [] {
    // Both tables list the same 16 ids, so a new string needs an entry in each.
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
        {IDS_PRESET_FILE_NOT_SAVED, L"The settings could not be saved: "},
    };
    // A translation must keep the placeholders of the English text in number, type and order, as
    // the calling code passes the same arguments for either language: one %d in the camera name (3
    // gives "Camera3" in English) and two in the voxel range.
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
        {IDS_PRESET_FILE_NOT_SAVED, L"\u8a2d\u5b9a\u3092\u4fdd\u5b58\u3067\u304d\u307e\u305b\u3093\u3067\u3057\u305f: "},
    };
    // The two tables share module name and kind and differ only in the language.
    Vy::RegisterStringTable(kModuleName, Vy::ResourceModule::Library, Vy::ResourceLanguage::English, english);
    Vy::RegisterStringTable(kModuleName, Vy::ResourceModule::Library, Vy::ResourceLanguage::Japanese, japanese);
    // Pictures, templates and menus are all registered under this one handle, so they have to be
    // looked up with the library's module and not the program's.
    const HINSTANCE module = GetVyrenneUIInstanceHandle();
    RegisterPictures(module);
    RegisterCameraTemplates(module);
    RegisterAssemblyTemplate(module);
    RegisterVoxelTemplates(module);
    RegisterMenus(module);
    // Dialog templates follow the language of the string look-ups.
    SetResourceLanguageSelector([] {
        // The current language is asked for when the selector is called, not fixed at
        // registration. Every language other than Japanese leads to the US English templates.
        return Vy::GetResourceLanguage() == Vy::ResourceLanguage::Japanese ? LANG_JAPANESE_JP : LANG_ENGLISH_US;
    });
    return true;
}();

// ---- Voxel and segment palettes, segment dialogs --------------------------------------

constexpr DWORD kGroup = BS_GROUPBOX;
constexpr DWORD kCheck = BS_AUTOCHECKBOX | WS_TABSTOP;
constexpr DWORD kPush = BS_PUSHBUTTON | WS_TABSTOP;
constexpr DWORD kEdit = ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP;
// ES_NUMBER takes typed digits only, neither a sign nor a decimal point. It suits counts and
// percentages; fields that may need other characters use kEdit.
constexpr DWORD kNumber = kEdit | ES_NUMBER;
// UDS_SETBUDDYINT makes the spin button write its position into its partner field, and
// UDS_NOTHOUSANDS keeps that text as 1000, not 1,000. There is no UDS_AUTOBUDDY, so the partner
// must be assigned by code after creation.
constexpr DWORD kSpin = UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS;
constexpr DWORD kSlider = TBS_HORZ | TBS_NOTICKS | WS_TABSTOP;
// Shared by several labels in one dialog, so a control with this id cannot be looked up
// individually.
constexpr int kLabel = -1;

DialogControlTemplate Control(const wchar_t* cls, int id, const wchar_t* text, int x, int y, int cx, int cy, DWORD style,
                              std::vector<std::wstring> items = {})
{
    // The values are matched by position, so their order must follow the members of
    // DialogControlTemplate. The extended style is fixed at 0; a control that needs one, like the
    // trees above, has to be written out in full.
    return DialogControlTemplate{cls, id, text, x, y, cx, cy, style, 0, false, std::move(items)};
}

// The Japanese version of a template: the same controls with other texts.
DialogResource Japanese(DialogResource resource, const wchar_t* caption,
                        const std::map<std::wstring, std::wstring>& texts)
{
    // The template came in by value, so the caller's English version stays as it was and can be
    // registered or translated again.
    resource.language = LANG_JAPANESE_JP;
    // A null caption keeps the one already there; the child palettes pass null as they set none.
    if (caption)
        resource.caption = caption;
    for (DialogControlTemplate& control : resource.controls) {
        // The whole text must match a key exactly. A text without a key stays as it is without any
        // error, which is how "OK" and "ID" remain; a changed English text therefore needs its key
        // changed too, or it appears in English in the Japanese dialog.
        if (auto it = texts.find(control.text); it != texts.end())
            control.text = it->second;
        // List entries go through the same map and keep their positions, so an index means the
        // same choice in both languages.
        for (std::wstring& item : control.items)
            if (auto it = texts.find(item); it != texts.end())
                item = it->second;
    }
    return resource;
}

// Adds the controls of one display region with its upper edge at top. The region must be 0 or 1,
// because the ids of a third one would run into those of other controls.
void AddRegion(std::vector<DialogControlTemplate>& c, int region, int top)
{
    // Each region has two rows, Min and Max, so region 0 takes the offsets 0 and 1 and region 1
    // takes 2 and 3. The Max row of region 1 has i = 3 and thus the edit field 3207, the spin
    // button 3307 and the opacity field 3211.
    const int base = region == 0 ? 0 : 2;
    c.push_back(Control(L"Button", 3104 + region, L"", 10, top, 170, 84, kGroup));
    c.push_back(Control(L"Button", 3501 + region, region == 0 ? L"Display Region 1" : L"Display Region 2", 14, top + 8,
                        100, 10, kCheck));
    for (int end = 0; end < 2; ++end) {
        // Rows are 16 units apart: with top = 156 they lie at 178 and 194.
        const int y = top + 22 + end * 16;
        const int i = base + end;
        // These label ids alternate between the regions, unlike the other rows' ids: region 0 has
        // 3001 and 3003, region 1 has 3002 and 3004.
        c.push_back(Control(L"Static", region == 0 ? 3001 + 2 * end : 3002 + 2 * end, end == 0 ? L"Min:" : L"Max:", 14,
                            y + 2, 20, 8, 0));
        c.push_back(Control(L"Edit", 3204 + i, L"", 36, y, 36, 12, kEdit));
        c.push_back(Control(L"msctls_updown32", 3304 + i, L"", 72, y, 10, 12, kSpin));
        c.push_back(Control(L"Button", 3605 + i, L"", 86, y, 20, 12, kPush));
        c.push_back(Control(L"Static", 3005 + i, L"Opacity:", 110, y + 2, 32, 8, 0));
        c.push_back(Control(L"Edit", 3208 + i, L"", 144, y, 30, 12, kNumber));
    }
    // The base is added to both ids, giving sliders 3401 and 3402 for region 0, 3403 and 3404 for
    // region 1. The second ends at top + 80, inside the group's height of 84.
    c.push_back(Control(L"msctls_trackbar32", 3401 + base, L"", 14, top + 56, 160, 12, kSlider));
    c.push_back(Control(L"msctls_trackbar32", 3402 + base, L"", 14, top + 68, 160, 12, kSlider));
}

void RegisterVoxelTemplates(HINSTANCE module)
{
    DialogResource voxel;
    voxel.id = IDD_VOXEL_DIALOG;
    voxel.style = kChildPalette;
    voxel.cx = 190;
    voxel.cy = 394;
    // A reference to the template's own list, so everything added here or by AddRegion goes
    // straight into the template and must be in place before it is registered.
    auto& c = voxel.controls;
    c.push_back(Control(L"Button", 3100, L"Preset", 4, 2, 182, 44, kGroup));
    // The height of 100 includes the opened list, not just the closed field. CBS_DROPDOWN also
    // lets the user type a text that is not in the list.
    c.push_back(Control(L"ComboBox", 2078, L"", 10, 12, 170, 100, CBS_DROPDOWN | CBS_SORT | CBS_AUTOHSCROLL | WS_TABSTOP));
    c.push_back(Control(L"Button", 3600, L"Register", 10, 28, 40, 14, kPush));
    c.push_back(Control(L"Button", 3601, L"Delete", 52, 28, 40, 14, kPush));
    c.push_back(Control(L"Button", 3602, L"Import", 94, 28, 40, 14, kPush));
    c.push_back(Control(L"Button", 3603, L"Export", 136, 28, 40, 14, kPush));
    c.push_back(Control(L"Button", 3101, L"Display Setting", 4, 48, 182, 280, kGroup));
    c.push_back(Control(L"Static", 3011, L"Brightness:", 10, 60, 40, 8, 0));
    c.push_back(Control(L"Edit", 3200, L"", 52, 58, 30, 12, kNumber));
    // Each spin button starts where its field ends, here at 52 + 30 = 82; moving or widening a
    // field means moving its spin button as well.
    c.push_back(Control(L"msctls_updown32", 3300, L"", 82, 58, 10, 12, kSpin));
    c.push_back(Control(L"Button", 3102, L"Range of voxel's values", 10, 74, 170, 30, kGroup));
    c.push_back(Control(L"Static", 3009, L"Min:", 14, 88, 18, 8, 0));
    c.push_back(Control(L"Edit", 3201, L"", 34, 86, 40, 12, kEdit));
    c.push_back(Control(L"msctls_updown32", 3301, L"", 74, 86, 10, 12, kSpin));
    c.push_back(Control(L"Static", 3010, L"Max:", 94, 88, 18, 8, 0));
    c.push_back(Control(L"Edit", 3202, L"", 114, 86, 40, 12, kEdit));
    c.push_back(Control(L"msctls_updown32", 3302, L"", 154, 86, 10, 12, kSpin));
    c.push_back(Control(L"Button", 3103, L"", 10, 106, 170, 48, kGroup));
    c.push_back(Control(L"Button", 3500, L"Boundary Plane Display", 14, 112, 100, 10, kCheck));
    // This text is also a key of the Japanese texts below, so the two must be changed together,
    // letter for letter.
    c.push_back(Control(L"Static", 3000, L"Thershold:", 14, 126, 34, 8, 0));
    c.push_back(Control(L"Edit", 3203, L"", 50, 124, 36, 12, kEdit));
    c.push_back(Control(L"msctls_updown32", 3303, L"", 86, 124, 10, 12, kSpin));
    c.push_back(Control(L"Button", 3604, L"", 100, 124, 20, 12, kPush));
    c.push_back(Control(L"Button", 3503, L"Invert", 128, 124, 40, 10, kCheck));
    c.push_back(Control(L"msctls_trackbar32", 3400, L"", 14, 138, 160, 12, kSlider));
    // The second region starts 86 units lower, the group height of 84 plus a gap of 2, and ends at
    // 326, within the enclosing group that ends at 328.
    AddRegion(c, 0, 156);
    AddRegion(c, 1, 242);
    c.push_back(Control(L"Button", 3106, L"Display Picked Items", 4, 332, 182, 30, kGroup));
    c.push_back(Control(L"Static", 3012, L"Hit color:", 10, 346, 36, 8, 0));
    c.push_back(Control(L"Button", 3609, L"", 48, 344, 24, 12, kPush));
    c.push_back(Control(L"Static", 3013, L"Picked color:", 90, 346, 44, 8, 0));
    c.push_back(Control(L"Button", 3610, L"", 138, 344, 24, 12, kPush));
    RegisterDialogTemplate(module, voxel);
    RegisterDialogTemplate(
        module, Japanese(voxel, nullptr,
                         {{L"Preset", L"\u30d7\u30ea\u30bb\u30c3\u30c8"},
                          {L"Register", L"\u767b\u9332"},
                          {L"Delete", L"\u524a\u9664"},
                          {L"Import", L"\u30a4\u30f3\u30dd\u30fc\u30c8"},
                          {L"Export", L"\u30a8\u30af\u30b9\u30dd\u30fc\u30c8"},
                          {L"Display Setting", L"\u8868\u793a\u8a2d\u5b9a"},
                          {L"Brightness:", L"\u660e\u308b\u3055:"},
                          {L"Range of voxel's values", L"\u30dc\u30ea\u30e5\u30fc\u30e0\u5024\u306e\u7bc4\u56f2"},
                          {L"Min:", L"\u4e0b\u9650\u5024:"},
                          {L"Max:", L"\u4e0a\u9650\u5024:"},
                          {L"Boundary Plane Display", L"\u5883\u754c\u9762\u8868\u793a"},
                          {L"Thershold:", L"\u95be\u5024:"},
                          {L"Invert", L"\u53cd\u8ee2"},
                          {L"Display Region 1", L"\u7bc4\u56f2\u8868\u793a1"},
                          {L"Display Region 2", L"\u7bc4\u56f2\u8868\u793a2"},
                          {L"Opacity:", L"\u4e0d\u900f\u660e\u5ea6:"},
                          {L"Display Picked Items", L"\u9078\u629e\u8868\u793a"},
                          {L"Hit color:", L"\u30d2\u30c3\u30c8\u8272:"},
                          {L"Picked color:", L"\u9078\u629e\u8272:"}}));

    DialogResource segments;
    segments.id = IDD_SEGMENT_DATA_DIALOG;
    segments.style = kChildPalette;
    segments.cx = 190;
    segments.cy = 150;
    // Ids are unique only within one dialog: 3012 and 3013 label colours in the voxel palette but
    // the boundary and its opacity here. The list is LVS_OWNERDATA, so it stores no row texts; it
    // is given a row count and requests each text from its parent when it draws.
    segments.controls = {
        Control(L"Button", 3107, L"Segment Display", 4, 2, 182, 144, kGroup),
        Control(L"Static", 3012, L"Boundary", 10, 16, 32, 8, 0),
        Control(L"Static", 3014, L"Width:", 44, 16, 22, 8, 0),
        Control(L"Edit", 3212, L"", 66, 14, 20, 12, kNumber),
        Control(L"Button", 3611, L"", 90, 14, 20, 12, kPush),
        Control(L"Static", 3013, L"Opacity:", 114, 16, 32, 8, 0),
        Control(L"Edit", 3213, L"", 148, 14, 30, 12, kNumber),
        Control(L"SysListView32", 2026, L"", 10, 30, 170, 110,
                LVS_REPORT | LVS_OWNERDATA | LVS_SHOWSELALWAYS | WS_BORDER | WS_TABSTOP),
    };
    RegisterDialogTemplate(module, segments);
    RegisterDialogTemplate(module, Japanese(segments, nullptr,
                                            {{L"Segment Display", L"\u30bb\u30b0\u30e1\u30f3\u30c8\u8868\u793a"},
                                             {L"Boundary", L"\u5883\u754c\u7dda"},
                                             {L"Width:", L"\u5e45:"},
                                             {L"Opacity:", L"\u4e0d\u900f\u660e\u5ea6:"}}));

    // Used by the display combo box of both segment dialogs. Those boxes have no CBS_SORT, so the
    // order here fixes the indices: 0 volume colour, 1 segment colour, 2 hidden.
    const std::vector<std::wstring> displays = {L"(V) Display volume color", L"(S) Display segment color",
                                                L"(X) Hidden"};
    // One map serves both dialogs; a key that occurs in only one of them, such as "Merge", has no
    // effect on the other.
    const std::map<std::wstring, std::wstring> segmentTexts = {
        {L"Color", L"\u8272"},
        {L"Opacity", L"\u4e0d\u900f\u660e\u5ea6"},
        {L"Same as volume", L"\u30dc\u30ea\u30e5\u30fc\u30e0\u8272\u306b\u9023\u52d5"},
        {L"Specify(0-100)", L"\u6307\u5b9a(0-100)"},
        {L"Segment name", L"\u30bb\u30b0\u30e1\u30f3\u30c8\u540d"},
        {L"Display setting", L"\u8868\u793a\u8a2d\u5b9a"},
        {L"Delete", L"\u524a\u9664"},
        {L"Merge", L"\u7d71\u5408"},
        {L"Cancel", L"\u30ad\u30e3\u30f3\u30bb\u30eb"},
        {L"(V) Display volume color", L"\uff08V\uff09\u30dc\u30ea\u30e5\u30fc\u30e0\u8272\u3067\u8868\u793a"},
        {L"(S) Display segment color", L"\uff08S\uff09\u30bb\u30b0\u30e1\u30f3\u30c8\u8272\u3067\u8868\u793a"},
        {L"(X) Hidden", L"\uff08X\uff09\u975e\u8868\u793a"},
    };
    const wchar_t* caption = L"\u30bb\u30b0\u30e1\u30f3\u30c8\u8a2d\u5b9a";

    DialogResource single;
    single.id = IDD_SEGMENT_SINGLE_DIALOG;
    single.caption = L"Segment setting";
    single.style = kModalFrame;
    single.cx = 200;
    single.cy = 150;
    // WS_GROUP on the first radio button opens a group and WS_GROUP on the edit field after it
    // closes it, so exactly 2110 and 2111 switch each other off. Ids 1 and 2 are IDOK and
    // IDCANCEL. The lock box 2042 starts without entries, unlike the one in the dialog for several
    // segments.
    single.controls = {
        Control(L"Static", kLabel, L"ID", 7, 9, 40, 8, 0),
        Control(L"ComboBox", 2041, L"", 60, 7, 80, 100, CBS_DROPDOWNLIST | CBS_SORT | WS_TABSTOP),
        Control(L"Static", kLabel, L"Color", 7, 27, 40, 8, 0),
        Control(L"Button", 2034, L"", 60, 25, 30, 12, kPush),
        Control(L"Static", 2105, L"Lock", 100, 27, 30, 8, 0),
        Control(L"ComboBox", 2042, L"", 130, 25, 60, 60, CBS_DROPDOWNLIST | CBS_SORT | WS_TABSTOP),
        Control(L"Static", kLabel, L"Opacity", 7, 45, 40, 8, 0),
        Control(L"Button", 2110, L"Same as volume", 60, 43, 70, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP),
        Control(L"Button", 2111, L"Specify(0-100)", 60, 57, 70, 10, BS_AUTORADIOBUTTON),
        Control(L"Edit", 2112, L"", 134, 55, 30, 12, kNumber | WS_GROUP),
        Control(L"Static", kLabel, L"Segment name", 7, 77, 50, 8, 0),
        Control(L"Edit", 2028, L"", 60, 75, 130, 12, kEdit),
        Control(L"Static", kLabel, L"Display setting", 7, 95, 50, 8, 0),
        Control(L"ComboBox", 2032, L"", 60, 93, 130, 60, CBS_DROPDOWNLIST | WS_TABSTOP, displays),
        Control(L"Button", 2045, L"Delete", 7, 129, 50, 14, kPush),
        Control(L"Button", 1, L"OK", 86, 129, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP),
        Control(L"Button", 2, L"Cancel", 143, 129, 50, 14, kPush),
    };
    RegisterDialogTemplate(module, single);
    RegisterDialogTemplate(module, Japanese(single, caption, segmentTexts));

    // Properties that are plain labels in the single dialog have check boxes here. Most ids mean
    // the same in both, but 2041 is the ID combo box there and the Lock check box here, so code
    // shared by the dialogs must not use it blindly.
    DialogResource multi;
    multi.id = IDD_SEGMENT_MULTI_DIALOG;
    multi.caption = L"Segment setting";
    multi.style = kModalFrame;
    multi.cx = 240;
    multi.cy = 160;
    multi.controls = {
        Control(L"Static", kLabel, L"ID", 7, 7, 40, 8, 0),
        // Ids are inserted in numeric order: sorting the zero-padded texts
        // would put 1000 before 999.
        Control(L"SysListView32", 2044, L"", 7, 17, 60, 110, LVS_SMALLICON | WS_BORDER),
        Control(L"Button", 2035, L"Color", 75, 9, 60, 10, kCheck),
        Control(L"Button", 2034, L"", 140, 7, 30, 12, kPush),
        Control(L"Button", 2036, L"Opacity", 75, 27, 60, 10, kCheck),
        Control(L"Button", 2110, L"Same as volume", 85, 41, 70, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP),
        Control(L"Button", 2111, L"Specify(0-100)", 85, 55, 70, 10, BS_AUTORADIOBUTTON),
        Control(L"Edit", 2112, L"", 160, 53, 30, 12, kNumber | WS_GROUP),
        Control(L"Button", 2037, L"Segment name", 75, 73, 60, 10, kCheck),
        Control(L"Edit", 2028, L"", 140, 71, 93, 12, kEdit),
        Control(L"Button", 2038, L"Display setting", 75, 91, 60, 10, kCheck),
        Control(L"ComboBox", 2032, L"", 140, 89, 93, 60, CBS_DROPDOWNLIST | WS_TABSTOP, displays),
        Control(L"Button", 2041, L"Lock", 75, 109, 60, 10, kCheck),
        Control(L"ComboBox", 2042, L"", 140, 107, 93, 60, CBS_DROPDOWNLIST | CBS_SORT | WS_TABSTOP,
                {L"\uff08L\uff09Lock", L"\uff08U\uff09Unlock"}),
        Control(L"Button", 2103, L"Merge", 7, 139, 50, 14, kPush),
        Control(L"Button", 2045, L"Delete", 63, 139, 50, 14, kPush),
        Control(L"Button", 1, L"OK", 126, 139, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP),
        Control(L"Button", 2, L"Cancel", 183, 139, 50, 14, kPush),
    };
    RegisterDialogTemplate(module, multi);
    // The entries of the lock box have no key in the map, so they read the same in both languages,
    // and so does the "Lock" check box.
    RegisterDialogTemplate(module, Japanese(multi, caption, segmentTexts));
}

} // namespace

} // namespace VyUI
