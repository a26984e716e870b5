#include "platform/image/CFont.h"

#include "platform/mfc/CString.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

// Windows face names with a Debian stand-in.
constexpr struct {
    const wchar_t* windowsFace;
    const char* family;
} kFaceStandIns[] = {
    {L"MS UI Gothic", "IPAPGothic"},
};

constexpr int kDefaultCellHeight = 16;

// Fontconfig's default configuration is built on first use; one caller at a
// time keeps that and the matching safe on every fontconfig version.
std::mutex& FontconfigMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string FamilyFor(LPCTSTR face)
{
    const std::wstring name = face ? face : L"";
    for (const auto& standIn : kFaceStandIns)
        if (name == standIn.windowsFace)
            return standIn.family;
    return CString(name.c_str()).ToUtf8();
}

bool SameFamily(const std::string& a, const std::string& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

struct FontFile {
    std::string path;
    int index = 0;
    std::string family;
};

// The installed font of the family (any family for an empty name); false
// when fontconfig finds none of that family.
bool FindFontFile(const std::string& family, bool bold, bool italic, FontFile& out)
{
    std::lock_guard<std::mutex> lock(FontconfigMutex());
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return false;
    FcPatternAddString(pattern, FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(family.empty() ? "sans-serif" : family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return false;
    bool found = false;
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
        FcChar8* name = nullptr;
        for (int n = 0; FcPatternGetString(match, FC_FAMILY, n, &name) == FcResultMatch; ++n) {
            const std::string matched = reinterpret_cast<const char*>(name);
            if (n == 0)
                out.family = matched;
            if (family.empty() || SameFamily(matched, family)) {
                found = true;
                break;
            }
        }
        out.path = reinterpret_cast<const char*>(file);
        int index = 0;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch)
            out.index = index;
    }
    FcPatternDestroy(match);
    return found;
}

int RoundPixels(FT_Pos value26_6)
{
    return static_cast<int>((value26_6 + 32) >> 6);
}

// The ascent and descent of the font's cell in font units, as GDI takes them:
// the Windows metrics of the OS/2 table, which span every glyph the font
// means to show (the horizontal header's often leave the descenders of
// Latin letters, underscores and brackets below the cell), else the header's.
void CellOfFace(FT_Face face, double& ascent, double& descent)
{
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFFu && os2->usWinAscent + os2->usWinDescent > 0) {
        ascent = os2->usWinAscent;
        descent = os2->usWinDescent;
        return;
    }
    ascent = face->ascender;
    descent = -face->descender;
    if (!(ascent + descent > 0.0)) {
        ascent = face->units_per_EM;
        descent = 0.0;
    }
}

} // namespace

struct CFont::Face {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::wstring family;
    int cellHeight = 0; // pixels: ascent + descent
    int ascent = 0;     // pixels from the cell's top to the baseline

    ~Face()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }

    // Loads the glyph of ch (hinted for one-bit output), rendered when asked;
    // falls back to the missing-glyph shape.
    bool Load(wchar_t ch, bool render) const
    {
        const FT_Int32 flags = FT_LOAD_TARGET_MONO | (render ? FT_LOAD_RENDER : 0);
        if (FT_Load_Char(face, static_cast<FT_ULong>(ch), flags) == 0)
            return true;
        return FT_Load_Glyph(face, 0, flags) == 0;
    }
};

struct CFont::Deferred {
    std::once_flag once;
    std::function<void(CFont&)> make;
};

CFont::CFont() = default;

CFont::~CFont() = default;

void CFont::MakeOnFirstUse(std::function<void(CFont&)> make)
{
    m_face.reset();
    m_deferred = std::make_unique<Deferred>();
    m_deferred->make = std::move(make);
}

const CFont::Face* CFont::HeldFace() const
{
    if (m_deferred)
        std::call_once(m_deferred->once, [this] { m_deferred->make(const_cast<CFont&>(*this)); });
    return m_face.get();
}

BOOL CFont::CreateFont(int nHeight, int, int, int, int nWeight, BYTE bItalic, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE, BYTE,
                       LPCTSTR lpszFacename)
{
    m_deferred.reset();
    return MakeFace(nHeight, nWeight, bItalic, lpszFacename);
}

BOOL CFont::MakeFace(int nHeight, int nWeight, BYTE bItalic, LPCTSTR lpszFacename)
{
    m_face.reset();
    FontFile file;
    if (!FindFontFile(FamilyFor(lpszFacename), nWeight >= 600, bItalic != 0, file))
        return FALSE;
    auto face = std::make_unique<Face>();
    if (FT_Init_FreeType(&face->library) != 0)
        return FALSE;
    if (FT_New_Face(face->library, file.path.c_str(), file.index, &face->face) != 0)
        return FALSE;
    FT_Select_Charmap(face->face, FT_ENCODING_UNICODE);
    // A cell height is met exactly, as GDI meets it: the em is sized so that
    // the font's cell spans that many pixels, and every glyph is drawn
    // within them. A character height is the em size.
    double cellAscent = 0.0, cellDescent = 0.0;
    CellOfFace(face->face, cellAscent, cellDescent);
    const double unitsPerEm = face->face->units_per_EM > 0 ? face->face->units_per_EM : cellAscent + cellDescent;
    const int pixels = nHeight == 0 ? kDefaultCellHeight : std::abs(nHeight);
    const bool cellHeight = nHeight >= 0;
    const double em = cellHeight ? pixels * unitsPerEm / (cellAscent + cellDescent) : pixels;
    FT_Size_RequestRec request{};
    request.type = FT_SIZE_REQUEST_TYPE_NOMINAL;
    request.height = std::max<FT_Long>(1, std::lround(em * 64.0));
    if (FT_Request_Size(face->face, &request) != 0)
        return FALSE;
    const double scale = em / unitsPerEm;
    face->ascent = static_cast<int>(std::lround(cellAscent * scale));
    face->cellHeight = cellHeight ? pixels : face->ascent + static_cast<int>(std::lround(cellDescent * scale));
    face->family = CString::FromUtf8(file.family).GetString();
    m_face = std::move(face);
    return TRUE;
}

BOOL CFont::DeleteObject()
{
    if (!HeldFace())
        return FALSE;
    m_face.reset();
    return TRUE;
}

std::wstring CFont::GetFamilyName() const
{
    const Face* face = HeldFace();
    return face ? face->family : std::wstring();
}

int CFont::GetCellHeight() const
{
    const Face* face = HeldFace();
    return face ? face->cellHeight : 0;
}

int CFont::GetAscent() const
{
    const Face* face = HeldFace();
    return face ? face->ascent : 0;
}

BOOL CFont::GetTextExtentPoint32W(const wchar_t* text, int count, SIZE* size) const
{
    const Face* face = HeldFace();
    if (!face || count < 0 || !size || (count > 0 && !text))
        return FALSE;
    LONG width = 0;
    for (int i = 0; i < count; ++i)
        if (face->Load(text[i], false))
            width += RoundPixels(face->face->glyph->advance.x);
    size->cx = width;
    size->cy = GetCellHeight();
    return TRUE;
}

BOOL CFont::DrawCharMask(wchar_t ch, int width, int height, std::vector<BYTE>& mask) const
{
    mask.clear();
    const Face* face = HeldFace();
    if (!face || width < 1 || height < 1)
        return FALSE;
    mask.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    if (!face->Load(ch, true))
        return TRUE; // nothing the font can draw: an empty cell
    const FT_GlyphSlot glyph = face->face->glyph;
    const FT_Bitmap& bitmap = glyph->bitmap;
    const int left = glyph->bitmap_left;
    const int top = GetAscent() - glyph->bitmap_top;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
        const int y = top + static_cast<int>(row);
        if (y < 0 || y >= height)
            continue;
        const unsigned char* bits = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
        for (unsigned column = 0; column < bitmap.width; ++column) {
            const int x = left + static_cast<int>(column);
            if (x < 0 || x >= width)
                continue;
            bool covered = false;
            if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                covered = (bits[column >> 3] & (0x80u >> (column & 7u))) != 0;
            else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
                covered = bits[column] != 0;
            else if (bitmap.pixel_mode == FT_PIXEL_MODE_BGRA)
                covered = bits[column * 4u + 3u] != 0;
            if (covered)
                mask[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                    255;
        }
    }
    return TRUE;
}

HGDIOBJ GetStockObject(int fnObject)
{
    if (fnObject != DEFAULT_GUI_FONT)
        return nullptr;
    // Made once, its face when it is first asked something; without any
    // installed font it stays an empty font object.
    static CFont* const guiFont = [] {
        auto* font = new CFont;   // lives until the process ends, as stock objects do
        font->MakeOnFirstUse([](CFont& self) {
            if (!self.MakeFace(-12, FW_NORMAL, FALSE, L"MS UI Gothic"))
                self.MakeFace(-12, FW_NORMAL, FALSE, L"");
        });
        return font;
    }();
    return guiFont;
}
