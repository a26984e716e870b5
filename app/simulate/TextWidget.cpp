/*
 * Draws a text box over the scene and builds a clickable button on top of it. Nothing stores a
 * hover state: each draw asks for the cursor position and picks the background from it. That
 * question goes through the virtual IsHit, so a button's enabled flag governs its hot colour as
 * well as its clicks.
 */
#include "app/simulate/TextWidget.h"

#include "core/geometry/VectorTypes.h"
#include "core/render/VyvRenderingContext.h"
#include "core/view/VyvView.h"
#include "platform/win32/WinUser.h"

namespace {

using Vy::vector4;

// Scales each channel from 0..255 to 0..1, for example 51 to 0.2. The colour's own alpha is not
// used; the caller's value takes its place.
vector4 Fractions(const ON_Color& color, float alpha)
{
    return vector4(color.Red() / 255.0f, color.Green() / 255.0f, color.Blue() / 255.0f, alpha);
}

} // namespace

TextWidget::TextWidget(const CRect& rect, const wchar_t* text, int fontHeight, const ON_Color& textColor,
                       const ON_Color& backColor, const ON_Color& hotColor, bool fadeText, int textFormat)
    : VyvWidget(rect), m_strText(text), m_nFontHeight(fontHeight), m_textColor(textColor), m_backColor(backColor),
      m_hotColor(hotColor), m_bFadeText(fadeText ? 1 : 0), m_nTextFormat(textFormat)
{
    ChangeVisibility(0.3f, 0);
}

TextWidget::~TextWidget() = default;

void TextWidget::SetText(const wchar_t* text)
{
    m_strText = text;
    if (Vy::VyvView* view = GetView())
        view->InvalidateEX();
}

// GetCursorPos gives screen coordinates, while the hit test works in those of the view, hence the
// conversion. A widget without a view counts as not hovered.
bool TextWidget::IsCursorOver()
{
    Vy::VyvView* view = GetView();
    if (!view)
        return false;
    CPoint cursor;
    ::GetCursorPos(&cursor);
    view->ScreenToClient(&cursor);
    return IsHit(cursor);
}

void TextWidget::OnDraw(Vy::VyvRenderingContext* context)
{
    const float visibility = GetVisibility();
    const ON_Color& back = IsCursorOver() ? m_hotColor : m_backColor;
    const CRect& r = GetRect();
    context->FillScreenRect(r, Fractions(back, visibility));

    // The font height is a setting of the context, shared with whatever is drawn next, so it is
    // saved here and put back after the text.
    const int fontHeight = context->GetScreenFontHeight();
    context->SetScreenFontHeight(m_nFontHeight);
    const vector4 text = Fractions(m_textColor, m_bFadeText ? visibility : 1.0f);
    const float rgba[4] = {text.x, text.y, text.z, text.w};
    context->DrawScreenTextInRect(m_strText, r, rgba, static_cast<DWORD>(m_nTextFormat), false, nullptr);
    context->SetScreenFontHeight(fontHeight);

    // Four segments run round the rectangle and back to the first corner, with one colour per
    // segment. Their alpha is 1, so the outline stays solid while the fill follows the visibility.
    const CPoint lt(r.left, r.top), rt(r.right, r.top), rb(r.right, r.bottom), lb(r.left, r.bottom);
    const vector4 edge = Fractions(back, 1.0f);
    context->DrawScreenLines({{lt, rt}, {rt, rb}, {rb, lb}, {lb, lt}}, {edge, edge, edge, edge}, nullptr);
}

ButtonWidget::ButtonWidget(const CRect& rect, const wchar_t* text, int fontHeight)
    : TextWidget(rect, text, fontHeight, ON_Color(0, 0, 255), ON_Color(255, 255, 0), ON_Color(255, 0, 0), false, 1)
{
}

ButtonWidget::~ButtonWidget() = default;

// IsCursorOver comes through here too, so a disabled button keeps its normal background under the
// cursor.
bool ButtonWidget::IsHit(CPoint point)
{
    return m_bEnabled && VyvWidget::IsHit(point);
}

bool ButtonWidget::OnLButtonUp(UINT, CPoint)
{
    OnClick();
    return true;
}
