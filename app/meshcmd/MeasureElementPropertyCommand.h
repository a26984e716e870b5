#pragma once
// MeasureElementPropertyCommand ("計測" menu, 32985, "要素のプロパティ(&P)"):
// the user picks one vertex, edge, mesh or point set in the view (only mesh
// triangles while the view's facet pick is the tool), and its properties
// are shown as text in the report dialog while the element stays marked in
// the view's symbol model. Esc ends it without a report; the marker leaves
// the symbol model when the report closes.
//
// FormatElementProperties: the report of a picked shape (lines end with
// "\r\n"): a whole mesh (triangle and vertex counts, box, its diagonal), one
// of its triangles (triangle >= 0: its corners in index order), a point set
// (count, box), a B-rep vertex (its point) or a B-rep edge (start and end
// as the first co-edge runs, length; a curve within 0.001 of a line is a
// line, else one within 0.1 of a circular arc an arc, with its centre,
// radius, axis, reference direction and angle in degrees; others are free). An edge without curve
// says so and has length 0; a missing vertex is replaced by the curve's end,
// and with neither the point reads "なし". A mesh without primitive, an
// empty point set's box and shapes of other kinds give no text (or line).
//
// User-interface thread only.

#include "app/frame/TarnwickUninterruptCommand.h"

#include <string>

#include <boost/intrusive_ptr.hpp>

namespace Vy {
class VymShape;
class VyvView;
} // namespace Vy

std::wstring FormatElementProperties(const boost::intrusive_ptr<Vy::VymShape>& shape, int triangle);

class MeasureElementPropertyCommand : public TarnwickUninterruptCommand
{
public:
    explicit MeasureElementPropertyCommand(Vy::VyvView* view) : m_pView(view) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};
