/*
 * Draws a tinted picture with a frame, choosing the colours afresh at each drawing. OnDraw asks
 * the virtual OnSelectColor for both colours, passes one to OnDrawTexture and draws the frame
 * last, over the picture's edge. The resource variant decodes its image in the constructor, but a
 * texture needs a rendering context, so it waits for the first drawing and is given up in
 * OnEndWidget.
 */
#include "core/view/VyvTextureWidget.h"

#include "core/render/VyvRenderingContext.h"
#include "core/view/VyvView.h"
#include "core/view/VyvViewOperation.h"
#include "platform/image/CImage.h"
#include "platform/image/PngResource.h"
#include "platform/win32/WinUser.h"

#include <span>

namespace Vy {

namespace {
vector4 Fractions(const ON_Color& c)
{
    return vector4(c.Red() / 255.0f, c.Green() / 255.0f, c.Blue() / 255.0f, c.Alpha() / 255.0f);
}
} // namespace

VyvTextureWidget::VyvTextureWidget(const CRect& rect) : VyvWidget(rect) {}

VyvTextureWidget::~VyvTextureWidget() = default;

bool VyvTextureWidget::IsCursorOver()
{
    VyvView* view = GetView();
    if (!view)
        return false;
    // GetCursorPos reports screen coordinates, while the widget's rectangle is in the view's
    // client coordinates.
    CPoint cursor;
    ::GetCursorPos(&cursor);
    view->ScreenToClient(&cursor);
    return IsHit(cursor);
}

void VyvTextureWidget::OnSelectColor(ON_Color& picture, ON_Color& frame)
{
    const bool over = IsCursorOver();
    picture = over ? m_colors.hoveredPicture : m_colors.picture;
    frame = over ? m_colors.hoveredFrame : m_colors.frame;
}

void VyvTextureWidget::OnDraw(VyvRenderingContext* context)
{
    ON_Color picture, frame;
    OnSelectColor(picture, frame);
    OnDrawTexture(context, picture);
    context->DisableTexture2D();
    const CRect& r = GetRect();
    const CPoint lt(r.left, r.top), rt(r.right, r.top), rb(r.right, r.bottom), lb(r.left, r.bottom);
    const vector4 color = Fractions(frame);
    context->DrawScreenLines({{lt, rt}, {rt, rb}, {rb, lb}, {lb, lt}}, {color, color, color, color}, nullptr);
}

VyvResourceTextureWidget::VyvResourceTextureWidget(const CRect& rect, HINSTANCE module, UINT bitmapId)
    : VyvTextureWidget(rect)
{
    std::span<const BYTE> bytes;
    // Only the low 16 bits select the resource: 0x10065 looks up 0x65, which is 101.
    if (!AfxFindPngResource(module, bitmapId & 0xFFFFu, bytes))
        return;
    auto image = std::make_shared<CImage>();
    // The member is set only after a successful decode, so a null m_image is the one sign of
    // failure that drawing has to test.
    if (image->LoadFromMemory(bytes.data(), bytes.size()) == S_OK && !image->IsNull())
        m_image = image;
}

VyvResourceTextureWidget::~VyvResourceTextureWidget() = default;

void VyvResourceTextureWidget::OnDrawTexture(VyvRenderingContext* context, const ON_Color& color)
{
    if (!m_image)
        return;
    // Zero means no texture yet; after a failed creation the next drawing tries again.
    if (m_nTexture == 0)
        m_nTexture = context->CreateTexture(*m_image, false);
    if (m_nTexture == 0)
        return;
    context->DrawScreenTexture(GetRect(), Fractions(color), m_nTexture, nullptr, nullptr);
}

void VyvResourceTextureWidget::OnEndWidget()
{
    if (m_nTexture != 0) {
        if (VyvView* view = GetView(); view && view->GetWindowRenderingContext())
            view->GetWindowRenderingContext()->SetUnusedTexture(m_nTexture);
        // Clearing the name prevents handing the same texture back twice and lets a later drawing
        // make a new one from the kept image.
        m_nTexture = 0;
    }
    VyvTextureWidget::OnEndWidget();
}

VyvWidgetViewOperation::VyvWidgetViewOperation(const CRect& rect, HINSTANCE module, UINT bitmapId,
                                               std::shared_ptr<VyvViewOperation> operation)
    : VyvResourceTextureWidget(rect, module, bitmapId), m_operation(std::move(operation))
{
}

VyvWidgetViewOperation::~VyvWidgetViewOperation() = default;

bool VyvWidgetViewOperation::OnLButtonUp(UINT, CPoint)
{
    VyvView* view = GetView();
    if (m_operation && m_operation->OnIsEnable(view)) {
        m_operation->OnExecute(view);
        if (view)
            view->InvalidateRect(nullptr, TRUE);
    }
    return true;
}

void VyvWidgetViewOperation::OnSelectColor(ON_Color& picture, ON_Color& frame)
{
    VyvView* view = GetView();
    int r = 255, g = 255, b = 255;
    // The order sets the precedence: a disabled button stays grey under the cursor, and a running
    // one turns red there instead of yellow.
    if (!m_operation || !m_operation->OnIsEnable(view))
        r = g = b = 127;
    else if (IsCursorOver())
        g = b = 0;
    else if (m_operation->OnIsRunning(view))
        b = 0;
    // The cast truncates: a visibility of 0.5 gives 127.
    const int alpha = static_cast<int>(GetVisibility() * 255.0f);
    picture = ON_Color(r, g, b, alpha);
    frame = picture;
}

} // namespace Vy
