// Template 132 of the volume library: the mesh reduction dialog, in English
// and Japanese (the same identifiers and places).
#include "platform/mfc/CButton.h"
#include "platform/mfc/CSliderCtrl.h"
#include "platform/mfc/CSpinButtonCtrl.h"
#include "platform/mfc/DialogTemplate.h"
#include "platform/win32/MessageBox.h"
#include "volume/simplify/SimplifyMeshDialog.h"

// The link editor defines this symbol at the first byte of the module's own
// ELF header: the address a Windows module handle holds. Hidden, so that it
// names this library.
extern "C" const char __ehdr_start[] __attribute__((visibility("hidden")));

namespace VyDicom {

namespace {

// The graph's place uses this static control style, so the control shows an outline and no text.
constexpr DWORD SS_BLACKFRAME = 0x0007;
// Shared by the labels that have no identifier of their own, so a lookup by this id cannot tell
// them apart.
constexpr int kStaticId = -1;

// Everything in which the two templates differ. Both tables fill it by position, so a field added
// or moved here must be added or moved in each of them. The pointers refer to string literals and
// are not owned.
struct Texts {
    WORD language;
    const wchar_t* caption;
    const wchar_t* cancel;
    const wchar_t* group;
    const wchar_t* step1;
    const wchar_t* note1;
    const wchar_t* step2;
    const wchar_t* note2;
    const wchar_t* rate;
    const wchar_t* before;
    const wchar_t* arrow;
    const wchar_t* after;
    const wchar_t* distortion;
};

const Texts kEnglish{LANG_ENGLISH_US, L"Polygon Reduction", L"Cancel", L"Reduction Mode",
                     L"Step1 : Fast reduction for mega polygons",
                     L"In case of more than 1 million faces, you should lose weight first.",
                     L"Step2 : Final adjustment with GUI", L"Only available for less than 1 million faces.",
                     L"Reduction Rate", L"Number of Faces : Before Reduction", L"->", L"After Reduction",
                     L"Distortion"};

// The sixth and seventh literals have no comma between them and join into the single text note1. A
// comma there would shift each later text by one field.
const Texts kJapanese{
    LANG_JAPANESE_JP,
    L"\u30DD\u30EA\u30B4\u30F3\u7C21\u7565\u5316",
    L"\u30AD\u30E3\u30F3\u30BB\u30EB",
    L"\u7C21\u7565\u5316\u30E2\u30FC\u30C9",
    L"Step1\uFF1A\u5927\u898F\u6A21\u30E1\u30C3\u30B7\u30E5\u306E\u9AD8\u901F\u8EFD\u91CF\u5316",
    L"100\u4E07\u30DD\u30EA\u30B4\u30F3\u4EE5\u4E0A\u306E\u5834\u5408\u306F\u3001\u307E\u305A\u3053\u3061\u3089\u3067"
    L"\u5927\u307E\u304B\u306B\u7C21\u7565\u5316",
    L"Step2\uFF1A\u5909\u5F62\u91CF\u3092\u78BA\u8A8D\u3057\u306A\u304C\u3089\u6700\u7D42\u8ABF\u6574",
    L"100\u4E07\u30DD\u30EA\u30B4\u30F3\u672A\u6E80\u3067\u4F7F\u7528\u53EF",
    L"\u7C21\u7565\u5316\u7387",
    L"\u7C21\u7565\u5316\u524D\u306E\u30DD\u30EA\u30B4\u30F3\u6570",
    L"\u2192",
    L"\u7C21\u7565\u5316\u5F8C\u306E\u30DD\u30EA\u30B4\u30F3\u6570",
    L"\u5909\u5F62\u91CF",
};

// Builds one template from a set of texts. Both languages get the same rectangles, so a longer
// text has to fit the width given here.
DialogResource MakeTemplate(const Texts& t)
{
    DialogResource r;
    r.id = IDD_SIMPLIFY_MESH;
    r.language = t.language;
    r.caption = t.caption;
    r.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    r.cx = 325;
    r.cy = 162;
    // The order of the controls is also the Tab order and sets the radio group: WS_GROUP on step 1
    // opens it, step 2 joins by lacking the flag, and the slider's WS_GROUP ends it. Each spin
    // control starts at the right edge of its edit field (245 + 40 = 285 and 220 + 60 = 280). The
    // graph frame has the same rectangle as the mode group, so move or resize the two together.
    r.controls = {
        {L"Button", IDOK, L"OK", 214, 141, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0, false, {}},
        {L"Button", IDCANCEL, t.cancel, 268, 141, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0, false, {}},
        {L"Button", IDC_SIMPLIFY_MODE_GROUP, t.group, 7, 7, 311, 62, BS_GROUPBOX, 0, false, {}},
        {L"Button", IDC_SIMPLIFY_STEP1, t.step1, 14, 18, 290, 10, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0, false, {}},
        {L"Static", IDC_SIMPLIFY_STEP1_NOTE, t.note1, 26, 30, 285, 8, 0, 0, false, {}},
        {L"Button", IDC_SIMPLIFY_STEP2, t.step2, 14, 42, 290, 10, BS_AUTORADIOBUTTON, 0, false, {}},
        {L"Static", IDC_SIMPLIFY_STEP2_NOTE, t.note2, 26, 54, 285, 8, 0, 0, false, {}},
        {L"msctls_trackbar32", IDC_SIMPLIFY_SLIDER, L"", 70, 75, 170, 15, TBS_NOTICKS | WS_GROUP | WS_TABSTOP, 0, false, {}},
        {L"Edit", IDC_SIMPLIFY_RATE, L"", 245, 76, 40, 13, ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, false, {}},
        {L"msctls_updown32", IDC_SIMPLIFY_SPIN_RATE, L"", 285, 76, 10, 13, UDS_ARROWKEYS | UDS_ALIGNRIGHT, 0, false, {}},
        {L"Static", kStaticId, L"%", 300, 78, 10, 8, 0, 0, false, {}},
        {L"Static", kStaticId, t.rate, 7, 78, 60, 8, 0, 0, false, {}},
        {L"Static", kStaticId, t.before, 7, 98, 130, 8, 0, 0, false, {}},
        {L"Edit", IDC_SIMPLIFY_FACES_BEFORE, L"", 140, 96, 60, 13, ES_AUTOHSCROLL | ES_READONLY, WS_EX_CLIENTEDGE, false, {}},
        {L"Static", kStaticId, t.arrow, 204, 98, 12, 8, 0, 0, false, {}},
        {L"Static", kStaticId, t.after, 220, 86, 90, 8, 0, 0, false, {}},
        {L"Edit", IDC_SIMPLIFY_FACES_AFTER, L"", 220, 96, 60, 13, ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, false, {}},
        {L"msctls_updown32", IDC_SIMPLIFY_SPIN_FACES, L"", 280, 96, 10, 13, UDS_ARROWKEYS | UDS_ALIGNRIGHT, 0, false, {}},
        {L"Static", IDC_SIMPLIFY_DISTORTION_LABEL, t.distortion, 7, 118, 60, 8, 0, 0, false, {}},
        {L"Edit", IDC_SIMPLIFY_DISTORTION, L"", 70, 116, 80, 13, ES_AUTOHSCROLL | ES_READONLY, WS_EX_CLIENTEDGE, false, {}},
        {L"Static", IDC_SIMPLIFY_GRAPH, L"", 7, 7, 311, 62, SS_BLACKFRAME, 0, false, {}},
    };
    return r;
}

// Runs while the library's static objects are initialised, so RegisterDialogTemplate has to work
// that early. Both templates carry the same id and differ by language. The returned true only
// gives the constant something to be initialised with.
[[maybe_unused]] const bool g_templatesRegistered = [] {
    RegisterDialogTemplate(GetVyrenneDicomInstanceHandle(), MakeTemplate(kEnglish));
    RegisterDialogTemplate(GetVyrenneDicomInstanceHandle(), MakeTemplate(kJapanese));
    return true;
}();

} // namespace

// Depends on no variable that needs initialising, which lets the registration above call it during
// static initialisation.
HINSTANCE GetVyrenneDicomInstanceHandle()
{
    // The const_cast only satisfies the handle type; the header bytes are not meant to be written
    // through it.
    return reinterpret_cast<HINSTANCE>(const_cast<char*>(__ehdr_start));
}

} // namespace VyDicom
