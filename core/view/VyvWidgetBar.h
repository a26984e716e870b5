// VyvWidgetBar: a holder that lines its children up in a row or a column
// over a fading background bar.
//
// Each child added is moved behind the previous one at a gap of the spacing
// (the first at origin + spacing), and the bar grows to keep a margin of the
// spacing around them; children are not moved again later. Fading the bar
// in starts the background at once and the children from the centre
// outwards; fading out starts the outer children first and the background
// after the last child has started; a child moved beyond the bar's ends
// fades as one at the end. Drawn as a filled rectangle (alpha times
// the visibility, doubled under the mouse) scaled about its centre along the
// bar by the visibility, its outline, then the children. A bar without length
// but with children fades them all at once. User-interface thread only.
#pragma once

#include "core/geometry/VectorTypes.h"
#include "core/view/VyvWidgetHolder.h"

namespace Vy {

class VyvWidgetBar : public VyvWidgetHolder
{
public:
    VyvWidgetBar(const CPoint& origin, int spacing, const vector4& color, bool vertical);
    ~VyvWidgetBar() override;

    void OnDraw(VyvRenderingContext* context) override;
    void AddWidget(std::shared_ptr<VyvWidget> widget) override;

    int GetSpacing() const { return m_nSpacing; }
    const vector4& GetColor() const { return m_color; }
    bool IsVertical() const { return m_bVertical; }

protected:
    void OnChangeVisibility(float target, DWORD duration) override;

private:
    int m_nSpacing;
    vector4 m_color;
    bool m_bVertical;
};

} // namespace Vy
