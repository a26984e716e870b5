// VyvFontManager: screen text in an OpenGL context, drawn from a glyph cache.
//
// Each character is rasterised once (white on black, one bit per pixel) into
// a square cell of c x c pixels of a 1024 x 1024 RGBA page texture; text is
// then drawn as one textured quad per character in window pixels (origin at
// the viewport's top left, y downwards), modulated by the text colour. The
// cache never grows: with every cell in use, a new character takes the cell
// of a randomly chosen earlier one. Pages are made by the first glyph placed
// on them.
//
// The rendering context makes one manager per screen font height (face
// "MS UI Gothic", that height as cell size, one page) and forwards its
// DrawScreenText / DrawScreenTextInRect here. Characters are full wchar_t
// code points (32 bits here).
//
// Threads and GL: the thread on which the owning context is current. Reset
// and the drawing members need that context current; the destructor deletes
// the page textures only while it is (otherwise they go with the context).
//
// Errors: Reset refuses a cell size outside 1..1024 or a page count below 1
// (std::invalid_argument, the manager unchanged); drawing or measuring before
// the first Reset throws std::logic_error "the font manager has no cells";
// a GL error after a line throws VyvGLException, the GL state restored first.
#pragma once

#include "platform/image/CFont.h"
#include "platform/mfc/CString.h"
#include "platform/win32/AtlTypes.h"

#include "core/render/GLTypes.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Vy {

class VyvRenderingContext;

class VyvFontManager
{
public:
    // One cell of the cache. Texture coordinates of a glyph in column x, row
    // y, advance w: left u = x c / 1024, top v = (y c + c) / 1024, right
    // u = (x c + w) / 1024, bottom v = y c / 1024 (the glyph's top row is the
    // cell's last texture row).
    struct CharInfo {
        bool used = false;
        wchar_t character = 0;
        int32_t page = 0;
        float leftU = 0.0f;
        float topV = 0.0f;
        float rightU = 0.0f;
        float bottomV = 0.0f;
        int32_t width = 0;     // advance in pixels
        int32_t nextFree = -1; // next cell of the free list, -1 at its end
    };

    static constexpr int kPageSize = 1024;

    // No GL work; not usable before Reset.
    explicit VyvFontManager(VyvRenderingContext* context);
    virtual ~VyvFontManager();
    VyvFontManager(const VyvFontManager&) = delete;
    VyvFontManager& operator=(const VyvFontManager&) = delete;

    // Drops every glyph and page texture and starts over with the face, a
    // cell size of c pixels (also the line height; 1024 / c cells per page
    // row) and the number of pages. A face that cannot be made falls back to
    // "MS UI Gothic". Does nothing while no GL context is current.
    void Reset(const CString& face, int cellSize, int pageCount);

    // Text of one or more lines ('\n'), its top-left corner at window pixel
    // (x, y). outRect (optional) receives (x, y, right, bottom) of what was
    // laid out. Drawing stops at the viewport's right edge (the rest of the
    // text is dropped); measuring goes on. With measureOnly nothing is drawn.
    void DrawTextW(const wchar_t* text, int x, int y, const float rgba[4], bool measureOnly, CRect* outRect);
    // Text wrapped at character boundaries inside rect, line after line while
    // a line fits above rect.bottom; an empty line ends the text. flags bit 0
    // centres each line, bit 1 (without bit 0) right-aligns it. outRect
    // receives the bounds of the laid-out lines (the empty rectangle at
    // rect's top-left when none).
    void DrawTextInRect(const wchar_t* text, const CRect& rect, const float rgba[4], unsigned long flags,
                        bool measureOnly, CRect* outRect);

    // What the cache holds (for callers that watch it).
    int GetCellSize() const { return m_nCellSize; }
    int GetPageCount() const { return m_nPageCount; }
    int GetTotalCells() const { return m_nTotalCells; }
    std::size_t GetCachedCharCount() const { return m_charMap.size(); }
    bool IsCached(wchar_t ch) const { return m_charMap.count(ch) != 0; }
    // The family name of the face in use (empty before Reset).
    std::wstring GetFaceName() const { return m_font.GetFamilyName(); }

private:
    int CreateCharInfo(wchar_t ch);
    const CharInfo& GetCharInfo(wchar_t ch);
    int GetNewCell();
    void IndexToPage(int cell, int& page, int& column, int& row) const;
    // One line from text; see DrawTextW. rightLimit > 0 stops before a
    // character whose right edge would pass it.
    void DrawText_impl(const wchar_t* text, int x, int y, const float rgba[4], bool measureOnly, CSize& outSize,
                       int rightLimit, const wchar_t** outNext);
    void DeletePageTextures();
    void RequireCells() const;

    int m_nFreeHead = -1;
    std::vector<GLuint> m_pageTextures;
    std::vector<CharInfo> m_cells;
    std::unordered_map<wchar_t, int> m_charMap;
    int m_nPageCount = 0;
    int m_nCellSize = 0;
    int m_nCellsPerRow = 0;
    int m_nCellsPerPage = 0;
    int m_nTotalCells = 0;
    CFont m_font;
    VyvRenderingContext* m_context;
};

} // namespace Vy
