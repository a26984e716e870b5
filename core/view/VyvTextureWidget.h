// Texture widgets: a picture tinted by a colour that changes while the mouse
// is over it, inside a one-pixel frame.
//
// VyvTextureWidget chooses the picture and frame colours (normal or hovered,
// by the cursor position at drawing time), draws the picture through
// OnDrawTexture and then the frame. VyvResourceTextureWidget takes its
// picture from a bitmap resource of a module (here a PNG compiled into the
// module, AfxFindPngResource); without one it draws only its frame. Its GL
// texture is made at the first drawing while attached and handed back to the
// view's rendering context when it leaves its view. VyvWidgetViewOperation is
// a button for a view operation: a release over it runs the operation when
// it is enabled; grey when disabled, red under the cursor, yellow while the
// operation runs, white otherwise, its alpha following its visibility.
// User-interface thread only; nothing throws.
#pragma once

#include "core/view/VyvWidget.h"
#include "platform/opennurbs/ON_Color.h"

#include <memory>

class CImage;
struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;

namespace Vy {

class VyvViewOperation;

class VyvTextureWidget : public VyvWidget
{
public:
    struct ColorSet {
        ON_Color picture{127, 127, 127, 230};
        ON_Color hoveredPicture{255, 255, 255, 255};
        ON_Color frame{0, 0, 0, 255};
        ON_Color hoveredFrame{0, 0, 0, 255};
    };

    explicit VyvTextureWidget(const CRect& rect);
    ~VyvTextureWidget() override = 0;

    void SetColorSet(const ColorSet& colors) { m_colors = colors; }
    const ColorSet& GetColorSet() const { return m_colors; }
    void OnDraw(VyvRenderingContext* context) override;

protected:
    virtual void OnDrawTexture(VyvRenderingContext* context, const ON_Color& color) = 0;
    virtual void OnSelectColor(ON_Color& picture, ON_Color& frame);
    // Whether the cursor is over the widget now.
    bool IsCursorOver();

private:
    ColorSet m_colors;
};

class VyvResourceTextureWidget : public VyvTextureWidget
{
public:
    VyvResourceTextureWidget(const CRect& rect, HINSTANCE module, UINT bitmapId);
    ~VyvResourceTextureWidget() override;

    bool HasImage() const { return static_cast<bool>(m_image); }
    unsigned GetTexture() const { return m_nTexture; }

protected:
    void OnEndWidget() override;
    void OnDrawTexture(VyvRenderingContext* context, const ON_Color& color) override;

private:
    std::shared_ptr<CImage> m_image;
    unsigned m_nTexture = 0;
};

class VyvWidgetViewOperation : public VyvResourceTextureWidget
{
public:
    VyvWidgetViewOperation(const CRect& rect, HINSTANCE module, UINT bitmapId,
                           std::shared_ptr<VyvViewOperation> operation);
    ~VyvWidgetViewOperation() override;

    // Runs the operation when it is enabled; always handled.
    bool OnLButtonUp(UINT flags, CPoint point) override;

protected:
    void OnSelectColor(ON_Color& picture, ON_Color& frame) override;

private:
    std::shared_ptr<VyvViewOperation> m_operation;
};

} // namespace Vy
