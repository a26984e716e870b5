// CFont: a GDI font, and the two GDI services the screen-font layer asks of
// it: the advance of a text (GetTextExtentPoint32W) and one character drawn
// white on black at the top-left corner of a cell (DrawText with
// DT_NOPREFIX into a memory DC), read back as a coverage mask.
//
// Fonts are found through fontconfig and rasterised by FreeType, without
// anti-aliasing (one bit per pixel, as GDI draws small text at its default
// quality). Face names: "MS UI Gothic", the user-interface face of the
// Japanese Windows, is the proportional IPA Gothic of fonts-ipafont-gothic
// ("IPAPGothic"); any other name is looked up as it is, and CreateFont fails
// when no installed font has that family name (GDI would substitute; the
// caller then falls back to "MS UI Gothic" itself). An empty name takes
// fontconfig's default sans-serif face.
//
// Heights as GDI reads them: a positive height is the cell height, met
// exactly (ascent + descent, the font's Windows metrics scaled to it, so that
// descenders and underscores lie inside the cell), a negative one the
// character height (the em size), 0 the default 16-pixel cell. A weight from
// 600 up asks for a bold face and bItalic for an italic one (a face without
// them keeps its regular form). Width, escapement, orientation, underline,
// strike-out, character set, precisions, quality and pitch change nothing.
//
// A font is used by one thread at a time; fonts on different threads are
// independent. Nothing throws except std::bad_alloc.
//
// Handles: a font's handle (HFONT) is the font object itself; FromHandle
// gives the font of a handle back. GetStockObject(DEFAULT_GUI_FONT) is the
// process's user-interface font ("MS UI Gothic", 12-pixel characters, as
// the Japanese Windows gives it; the default sans-serif face when that is
// not installed; an empty font object on a machine without fonts), made on
// first use and kept until the process ends; it is for the user-interface
// thread, like every font a window is given. Handing it out costs nothing:
// the font is looked up and its face loaded when it is first asked
// something (IsNull, a metric, a drawing), so that a window that is never
// drawn (the healing program's frame) does not pay for the font search.
#pragma once

#include "platform/win32/AtlTypes.h"
#include "platform/win32/WinTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;
inline constexpr BYTE DEFAULT_CHARSET = 1;

struct HFONT__;
using HFONT = HFONT__*;
using HGDIOBJ = void*;

// Stock objects: the default user-interface font only.
inline constexpr int DEFAULT_GUI_FONT = 17;
// The stock object of the index; null for an index that is not served.
HGDIOBJ GetStockObject(int fnObject);

class CFont
{
public:
    CFont();
    ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // Makes the font, replacing any held one; FALSE (and no font) when no
    // installed font has the face's family or the font file cannot be read.
    BOOL CreateFont(int nHeight, int nWidth, int nEscapement, int nOrientation, int nWeight, BYTE bItalic,
                    BYTE bUnderline, BYTE cStrikeOut, BYTE nCharSet, BYTE nOutPrecision, BYTE nClipPrecision,
                    BYTE nQuality, BYTE nPitchAndFamily, LPCTSTR lpszFacename);
    // Drops the font; FALSE when there was none.
    BOOL DeleteObject();
    bool IsNull() const { return !HeldFace(); }

    // The font of a handle (null for a null handle) and this font's handle
    // (null while no font is held).
    static CFont* FromHandle(HFONT hFont) { return reinterpret_cast<CFont*>(hFont); }
    HFONT GetSafeHandle() const { return IsNull() ? nullptr : reinterpret_cast<HFONT>(const_cast<CFont*>(this)); }
    operator HFONT() const { return GetSafeHandle(); }

    // The family name of the font file in use (empty without a font).
    std::wstring GetFamilyName() const;
    // Ascent + descent in pixels: the line height of the font.
    int GetCellHeight() const;
    // The baseline's distance from the cell's top in pixels.
    int GetAscent() const;

    // GetTextExtentPoint32W: cx = the sum of the characters' advances, cy =
    // the cell height. FALSE without a font or for a negative count.
    BOOL GetTextExtentPoint32W(const wchar_t* text, int count, SIZE* size) const;

    // The character drawn white on black into a width x height cell, its
    // origin at the cell's left edge and its baseline at the ascent, as
    // DrawText(DT_NOPREFIX) places a single character in the rectangle
    // (0, 0, width, height): mask holds width x height bytes, rows from the
    // top, 255 where the glyph covers a pixel and 0 elsewhere; what lies
    // outside the cell is cut off. A character the font lacks draws the
    // font's missing-glyph shape. FALSE (mask empty) without a font or for a
    // size below 1.
    BOOL DrawCharMask(wchar_t ch, int width, int height, std::vector<BYTE>& mask) const;

private:
    friend HGDIOBJ GetStockObject(int fnObject);
    struct Face;
    struct Deferred;

    // Lets `make` make the font when it is first asked something.
    void MakeOnFirstUse(std::function<void(CFont&)> make);
    // The face, once a deferred making has run; null without a font.
    const Face* HeldFace() const;
    BOOL MakeFace(int nHeight, int nWeight, BYTE bItalic, LPCTSTR lpszFacename);

    std::unique_ptr<Face> m_face;
    std::unique_ptr<Deferred> m_deferred;
};
