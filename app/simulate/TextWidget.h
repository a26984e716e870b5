#pragma once
// Two small widgets of the program's views:
//
// TextWidget: a rectangle with a text, drawn over the scene: the background
// (hot colour while the cursor is over it, else the background colour, alpha
// = the widget's visibility), the text in its own font height, colour and
// format (alpha = the visibility when the text fades, else 1), and an outline
// in the background colour. A new text widget starts at visibility 0.3.
//
// ButtonWidget: a clickable TextWidget, blue text on yellow, red under the
// cursor, centred text. A button release over it calls OnClick; a disabled
// button is never hit.
//
// Both are owned by shared pointers, as every widget. User-interface thread
// of the view only.

#include "core/view/VyvWidget.h"
#include "platform/mfc/CString.h"
#include "platform/opennurbs/ON_Color.h"

class TextWidget : public Vy::VyvWidget
{
public:
    TextWidget(const CRect& rect, const wchar_t* text, int fontHeight, const ON_Color& textColor,
               const ON_Color& backColor, const ON_Color& hotColor, bool fadeText, int textFormat);
    ~TextWidget() override;

    void OnDraw(Vy::VyvRenderingContext* context) override;

    const CString& GetText() const { return m_strText; }
    // Stores the text; the view it belongs to is repainted.
    void SetText(const wchar_t* text);

protected:
    // Whether the cursor is over the widget now.
    bool IsCursorOver();

    CString m_strText;
    int m_nFontHeight;
    ON_Color m_textColor;
    ON_Color m_backColor;
    ON_Color m_hotColor;
    int m_bFadeText;
    int m_nTextFormat;
};

class ButtonWidget : public TextWidget
{
public:
    ButtonWidget(const CRect& rect, const wchar_t* text, int fontHeight);
    ~ButtonWidget() override;

    bool OnLButtonUp(UINT flags, CPoint point) override;
    bool IsHit(CPoint point) override;

    bool IsEnabled() const { return m_bEnabled; }
    void Enable(bool enable) { m_bEnabled = enable; }

    virtual void OnClick() = 0;

protected:
    bool m_bEnabled = true;
};
