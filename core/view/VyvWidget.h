// VyvWidget: an element drawn inside a 3-D view (a button, a bar, a marker).
//
// So far only what the view's scene box asks of a widget: its rectangle in
// the view's client pixels (given at construction) and the box it stands for
// in model space (Get3DBox, through the protected OnGet3DBox: none in the
// base). Drawing, input and visibility belong to the widget layer, which is
// not built yet. Held by shared pointer (shared from this); not copyable.
// User-interface thread only; nothing throws.
#pragma once

#include "platform/win32/AtlTypes.h"

#include <memory>

class ON_BoundingBox;

namespace Vy {

class VyvWidget : public std::enable_shared_from_this<VyvWidget>
{
public:
    explicit VyvWidget(const CRect& rect);
    virtual ~VyvWidget();
    VyvWidget(const VyvWidget&) = delete;
    VyvWidget& operator=(const VyvWidget&) = delete;

    const CRect& GetRect() const { return m_rect; }
    // True, and the box, when the widget stands for something in model space.
    bool Get3DBox(ON_BoundingBox& box) const { return OnGet3DBox(box); }

protected:
    virtual bool OnGet3DBox(ON_BoundingBox& box) const;

private:
    CRect m_rect;
};

} // namespace Vy
