/*
 * Draws and measures text from glyph cells cached in square texture pages. Reset comes first: it
 * lays out the cells and makes the font. GetCharInfo then finds a character through m_charMap or
 * has CreateCharInfo render it into a free or evicted cell. DrawTextW and DrawTextInRect split the
 * text into lines and leave the drawing of each to DrawText_impl. Measuring can create glyph
 * textures as well, so it needs the owner's GL context current just as drawing does.
 */
#include "core/render/VyvFontManager.h"

#include "core/base/StringUtil.h"
#include "core/render/VyvGLException.h"
#include "core/render/VyvRenderingContext.h"
#include "platform/gl/GLContext.h"

#include <GL/glew.h>
#include <GL/glu.h>

#include <algorithm>
#include <array>
#include <cwchar>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

namespace Vy {

namespace {

constexpr const wchar_t* kFallbackFace = L"MS UI Gothic";

// C0 and C1 control characters and DEL.
bool IsControlCharacter(wchar_t ch)
{
    return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F);
}

// A sum of screen coordinates held at the ends of the int range: text asked
// for far off screen keeps its extents there instead of wrapping round.
int Saturated(long long value)
{
    return static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                                  std::numeric_limits<int>::max()));
}

BOOL CreateScreenFont(CFont& font, int cellSize, LPCTSTR face)
{
    // In the GDI convention a positive height is that of the font's whole cell, not of the letters
    // alone.
    return font.CreateFont(cellSize, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, face);
}

// The GL state of one drawn line: depth test off, both matrices mapping window
// pixels from the viewport's top-left, texturing on; put back on destruction.
class TextDrawingState
{
public:
    TextDrawingState(const VyvRenderingContext& context, const std::array<GLint, 4>& viewport)
        : m_context(context)
    {
        // The depth bit covers the depth test but neither the matrices nor the matrix mode, so
        // those are read into members. This also takes no room on the projection stack, which GL
        // guarantees to be only two deep.
        glPushAttrib(GL_DEPTH_BUFFER_BIT);
        glGetIntegerv(GL_MATRIX_MODE, &m_matrixMode);
        glGetDoublev(GL_PROJECTION_MATRIX, m_projection.data());
        glGetDoublev(GL_MODELVIEW_MATRIX, m_modelView.data());
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Bottom and top are swapped so that y grows downwards: in a viewport of 800 by 600 at (0,
        // 0), y = 0 is the top edge and y = 600 the bottom.
        gluOrtho2D(viewport[0], viewport[0] + viewport[2], viewport[1] + viewport[3], viewport[1]);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_DEPTH_TEST);
        m_context.EnableTexture2D();
        // Modulating multiplies the texel by the vertex colour, so the white glyph texels take on
        // the text colour.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    }

    ~TextDrawingState()
    {
        m_context.DisableTexture2D();
        glPopAttrib();
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixd(m_projection.data());
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixd(m_modelView.data());
        // Comes after both matrix loads, because each of them needs its own matrix mode.
        glMatrixMode(static_cast<GLenum>(m_matrixMode));
        // The depth test came back behind the cache's back.
        const_cast<VyvRenderingContext&>(m_context).SyncCachedGLStatus(true);
    }

    TextDrawingState(const TextDrawingState&) = delete;
    TextDrawingState& operator=(const TextDrawingState&) = delete;

private:
    const VyvRenderingContext& m_context;
    GLint m_matrixMode = GL_MODELVIEW;
    std::array<GLdouble, 16> m_projection{};
    std::array<GLdouble, 16> m_modelView{};
};

} // namespace

VyvFontManager::VyvFontManager(VyvRenderingContext* context) : m_context(context) {}

VyvFontManager::~VyvFontManager()
{
    // The textures belong to the owner's GL context: delete them only there.
    GLContext* current = GLContext::GetCurrent();
    // This asks the rendering context for its GL context, so the rendering context must still be
    // usable when its font manager is destroyed.
    if (current && m_context && current == m_context->GetHRC())
        DeletePageTextures();
}

void VyvFontManager::DeletePageTextures()
{
    bool deleted = false;
    for (GLuint& name : m_pageTextures) {
        if (name != 0) {
            glDeleteTextures(1, &name);
            // A zero name marks a page without a texture, so a repeated call does not delete it
            // again.
            name = 0;
            deleted = true;
        }
    }
    if (deleted && m_context)
        m_context->SyncCachedGLStatus(true); // the cached binding may name a deleted page
}

void VyvFontManager::Reset(const CString& face, int cellSize, int pageCount)
{
    // Both argument checks precede any change, so a rejected call leaves the earlier font and
    // cells in use.
    if (cellSize < 1 || cellSize > kPageSize)
        throw std::invalid_argument("font cell size must be 1 to 1024 pixels, not " + std::to_string(cellSize));
    // Cells do not straddle page edges: size 20 gives 51 cells in a row and 2601 on a page, with 4
    // pixels left over at the end of each row.
    const int cellsPerRow = kPageSize / cellSize;
    const long long cellsPerPage = static_cast<long long>(cellsPerRow) * cellsPerRow;
    if (pageCount < 1 || cellsPerPage * pageCount > std::numeric_limits<int>::max())
        throw std::invalid_argument("font page count must be at least 1 and its cells countable, not " +
                                    std::to_string(pageCount));
    // When IsDrawing is false the call returns without effect and without an error; earlier cells,
    // if there are any, stay in use.
    if (!VyvRenderingContext::IsDrawing())
        return;

    m_nPageCount = pageCount;
    m_nCellSize = cellSize;
    DeletePageTextures();
    // Zero names only; CreateCharInfo makes a page's texture when the first glyph lands on it.
    m_pageTextures.assign(static_cast<std::size_t>(pageCount), 0);

    m_nCellsPerRow = cellsPerRow;
    m_nCellsPerPage = static_cast<int>(cellsPerPage);
    m_nTotalCells = static_cast<int>(cellsPerPage * pageCount);
    m_cells.assign(static_cast<std::size_t>(m_nTotalCells), CharInfo{});
    // Chains the cells into a free list in index order, ended by -1, so page 0 fills up before
    // page 1 needs a texture.
    for (int i = 0; i < m_nTotalCells; ++i)
        m_cells[static_cast<std::size_t>(i)].nextFree = i + 1 < m_nTotalCells ? i + 1 : -1;
    m_nFreeHead = 0;

    // The map holds cell numbers of the old layout, which no longer mean anything.
    m_charMap.clear();

    m_font.DeleteObject();
    if (!CreateScreenFont(m_font, cellSize, face.GetString()) && !CreateScreenFont(m_font, cellSize, kFallbackFace))
        CreateScreenFont(m_font, cellSize, L""); // the system's default face rather than no text at all
}

void VyvFontManager::IndexToPage(int cell, int& page, int& column, int& row) const
{
    // With 51 cells in a row and 2601 on a page, cell 2660 is number 59 on page 1: column 8, row
    // 1.
    page = cell / m_nCellsPerPage;
    const int inPage = cell % m_nCellsPerPage;
    column = inPage % m_nCellsPerRow;
    row = inPage / m_nCellsPerRow;
}

int VyvFontManager::GetNewCell()
{
    // Free cells are used up first; only Reset refills the list. After that a randomly chosen cell
    // is evicted, so no record of use is needed.
    if (m_nFreeHead >= 0) {
        const int cell = m_nFreeHead;
        m_nFreeHead = m_cells[static_cast<std::size_t>(cell)].nextFree;
        return cell;
    }
    int cell = static_cast<int>(Random(0.0, static_cast<double>(m_nTotalCells)));
    // Keeps the index valid even if Random should return its upper bound.
    cell = std::clamp(cell, 0, m_nTotalCells - 1);
    CharInfo& evicted = m_cells[static_cast<std::size_t>(cell)];
    // Without this the old character would still map to the cell and show up as the new glyph.
    if (evicted.used)
        m_charMap.erase(evicted.character);
    return cell;
}

int VyvFontManager::CreateCharInfo(wchar_t ch)
{
    const int cell = GetNewCell();
    int page = 0, column = 0, row = 0;
    IndexToPage(cell, page, column, row);
    const int c = m_nCellSize;

    // The glyph white on black from the cell's top-left, then its coverage
    // as opaque white on transparent black, bottom row first.
    // A control character (the CR of CR LF line ends, a tab) is no glyph:
    // the font would give it the missing-glyph box and its width.
    std::vector<BYTE> coverage;
    SIZE advance{0, 0};
    // A control character still gets a cell, blank and of width 0, so later lookups find it
    // without coming here again.
    if (!IsControlCharacter(ch)) {
        m_font.DrawCharMask(ch, c, c, coverage);
        m_font.GetTextExtentPoint32W(&ch, 1, &advance);
    }
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(c) * static_cast<std::size_t>(c), 0u);
    if (!coverage.empty()) {
        // Coverage row 0 is the glyph's top and goes to the last pixel row: with c = 16, y = 0
        // lands in row 15. Coverage is not graded: whatever is not 0 becomes fully opaque.
        for (int y = 0; y < c; ++y)
            for (int x = 0; x < c; ++x)
                if (coverage[static_cast<std::size_t>(y * c + x)] != 0)
                    pixels[static_cast<std::size_t>((c - 1 - y) * c + x)] = 0xFFFFFFFFu;
    }

    // A reference, so that the name made by glGenTextures is kept in m_pageTextures.
    GLuint& texture = m_pageTextures[static_cast<std::size_t>(page)];
    if (texture != 0) {
        m_context->BindTexture2D(texture);
    } else {
        glGenTextures(1, &texture);
        m_context->BindTexture2D(texture);
        // The null source allocates the page with undefined texels; a cell is written in full
        // before its glyph is drawn.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kPageSize, kPageSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    }
    glTexSubImage2D(GL_TEXTURE_2D, 0, column * c, row * c, c, c, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());

    CharInfo& info = m_cells[static_cast<std::size_t>(cell)];
    const float page1 = static_cast<float>(kPageSize);
    info.used = true;
    info.character = ch;
    info.page = page;
    info.width = advance.cx;
    // With c = 16, column 2, row 1 and width 9, U runs from 32/1024 to 41/1024 and V from 16/1024
    // to 32/1024. The top has the larger V because the bottom row was stored first.
    info.leftU = static_cast<float>(column * c) / page1;
    info.topV = static_cast<float>(row * c + c) / page1;
    info.rightU = static_cast<float>(column * c + info.width) / page1;
    info.bottomV = static_cast<float>(row * c) / page1;
    info.nextFree = -1;
    m_charMap[ch] = cell;
    return cell;
}

// The reference points into m_cells: the next glyph created may overwrite the entry, so copy what
// must outlast another lookup.
const VyvFontManager::CharInfo& VyvFontManager::GetCharInfo(wchar_t ch)
{
    const auto found = m_charMap.find(ch);
    const int cell = found != m_charMap.end() ? found->second : CreateCharInfo(ch);
    return m_cells[static_cast<std::size_t>(cell)];
}

void VyvFontManager::RequireCells() const
{
    // DrawTextW and DrawTextInRect call this before their first glyph lookup, since evicting and
    // indexing both need at least one cell.
    if (m_nTotalCells <= 0)
        throw std::logic_error("the font manager has no cells: Reset it before drawing text");
}

// Handles a single line: it walks the characters up to the end, a line feed or a limit on the
// right, and reports through outNext where it stopped. A rightLimit of 0 or less means none.
void VyvFontManager::DrawText_impl(const wchar_t* text, int x, int y, const float rgba[4], bool measureOnly,
                                   CSize& outSize, int rightLimit, const wchar_t** outNext)
{
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    const long long viewportRight = static_cast<long long>(viewport[0]) + viewport[2];
    const int c = m_nCellSize;
    // A line whose cells would pass the end of the int range lies beyond any
    // viewport: it is measured, not drawn (its corners cannot be given to GL).
    const bool drawable = !measureOnly && y <= std::numeric_limits<int>::max() - c;
    // Held in 64 bits so that adding widths to an x near the int limit does not wrap.
    long long pen = x;
    int drawnWidth = 0;
    int lineHeight = 0;
    const wchar_t* p = text;
    {
        // Lives in this inner block so that the GL state is put back before the error check at the
        // end; measuring does not touch it.
        std::optional<TextDrawingState> state;
        if (!measureOnly)
            state.emplace(*m_context, viewport);
        int boundPage = -1;
        for (; *p != L'\0' && *p != L'\n'; ++p) {
            const CharInfo info = GetCharInfo(*p); // a copy: later glyphs may take this cell
            const long long next = pen + info.width;
            if (rightLimit > 0 && next > rightLimit)
                break;
            // Only drawing stops at the viewport's edge, so a measured line can come out wider
            // than the same line drawn.
            if (next > viewportRight && !measureOnly)
                break;
            if (drawable && *p != L' ') {
                // Bound for each glyph and not only on a change of page, because GetCharInfo may
                // just have bound another page to upload a new glyph.
                m_context->BindTexture2D(m_pageTextures[static_cast<std::size_t>(info.page)]);
                if (info.page != boundPage) {
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
                    boundPage = info.page;
                }
                // One strip per glyph: the next lookup may upload a texture, which GL does not
                // allow between glBegin and glEnd.
                glBegin(GL_TRIANGLE_STRIP);
                glColor4fv(rgba);
                glTexCoord2f(info.leftU, info.topV);
                glVertex2i(static_cast<int>(pen), y);
                glTexCoord2f(info.leftU, info.bottomV);
                glVertex2i(static_cast<int>(pen), y + c);
                glTexCoord2f(info.rightU, info.topV);
                glVertex2i(static_cast<int>(next), y);
                glTexCoord2f(info.rightU, info.bottomV);
                glVertex2i(static_cast<int>(next), y + c);
                glEnd();
            }
            pen = next;
            drawnWidth += info.width;
            lineHeight = c;
        }
    }
    if (outNext)
        *outNext = p;
    // One character is enough for the full height, even one of width 0 such as a lone carriage
    // return; an empty line measures 0 by 0.
    outSize = lineHeight > 0 ? CSize(drawnWidth, lineHeight) : CSize(0, 0);
    ThrowOnGLError(VYV_GL_LOCATION);
}

void VyvFontManager::DrawTextW(const wchar_t* text, int x, int y, const float rgba[4], bool measureOnly,
                               CRect* outRect)
{
    RequireCells();
    int top = y;
    int right = x;
    int bottom = y;
    const wchar_t* line = text ? text : L"";
    for (;;) {
        CSize size;
        const wchar_t* stop = nullptr;
        DrawText_impl(line, x, top, rgba, measureOnly, size, 0, &stop);
        // An empty line adds no height itself but still moves top. With y = 100 and cells of 16,
        // one letter and a line feed end at 116; a second line feed and another letter make it
        // 148.
        bottom = std::max(bottom, Saturated(static_cast<long long>(top) + size.cy));
        right = std::max(right, Saturated(static_cast<long long>(x) + size.cx));
        // A line cut at the viewport's right edge shows up to the cut; the
        // lines after it still show.
        if (*stop != L'\0' && *stop != L'\n')
            stop = std::wcschr(stop, L'\n');
        if (!stop || *stop != L'\n' || top > std::numeric_limits<int>::max() - m_nCellSize)
            break;   // the next line would start past the int range: nothing of it can be shown
        line = stop + 1;
        top += m_nCellSize;
    }
    if (outRect)
        *outRect = CRect(x, y, right, bottom);
}

// Wraps by character, not by word: a measuring pass finds how much of the text fits the width,
// then DrawText_impl draws that line at its aligned position.
void VyvFontManager::DrawTextInRect(const wchar_t* text, const CRect& rect, const float rgba[4], unsigned long flags,
                                    bool measureOnly, CRect* outRect)
{
    RequireCells();
    // Set first, so that text of which no line fits reports an empty rectangle at the top-left
    // corner.
    if (outRect)
        *outRect = CRect(rect.left, rect.top, rect.left, rect.top);
    const int available = Saturated(static_cast<long long>(rect.right) - rect.left);
    int top = rect.top;
    bool first = true;
    const wchar_t* line = text ? text : L"";
    while (*line != L'\0') {
        // Measure the line: as many characters as fit the rectangle's width.
        int width = 0;
        const wchar_t* stop = line;
        for (; *stop != L'\0' && *stop != L'\n'; ++stop) {
            const int next = width + GetCharInfo(*stop).width;
            // With 50 available and glyphs 20 wide, two fit and the third would reach 60, so it
            // starts the next line. A width of 0 or less turns wrapping off.
            if (available > 0 && next > available)
                break;
            width = next;
        }
        // Measuring may have created glyph textures, so errors are looked for even when nothing is
        // drawn.
        ThrowOnGLError(VYV_GL_LOCATION);
        const int height = stop != line ? m_nCellSize : 0;
        // A line that does not fit in height as a whole ends the text and is left out of outRect.
        if (rect.bottom < static_cast<long long>(top) + height)
            break;

        int lineX = rect.left;
        // Bit 1 centres and wins over bit 2, which aligns right. With left 10, 100 available and a
        // width of 40, the centred line starts at 40.
        if (flags & 1u)
            lineX = rect.left + (available - width) / 2;
        else if (flags & 2u)
            lineX = rect.right - width;

        if (outRect) {
            outRect->bottom = top + height;
            if (first) {
                outRect->left = lineX;
                outRect->top = top;
                outRect->right = lineX + width;
            } else {
                outRect->left = std::min(static_cast<int>(outRect->left), lineX);
                outRect->right = std::max(static_cast<int>(outRect->right), lineX + width);
            }
        }
        first = false;

        if (!measureOnly) {
            CSize drawn;
            // The stop position is not asked for: the measuring pass decides where the next line
            // begins, even if drawing is cut at the viewport's edge.
            DrawText_impl(line, lineX, top, rgba, false, drawn, rect.right, nullptr);
        }
        // When not even one character fits, stop has not moved, and without this break the loop
        // would not end.
        if (height == 0 || *stop == L'\0')
            break;
        // A line feed is skipped, while at a wrap the character that did not fit opens the next
        // line.
        line = *stop == L'\n' ? stop + 1 : stop;
        top += height;
    }
}

} // namespace Vy
