#pragma once
// SymbolModelDrawer: the model drawer of the program's 3-D views (document
// model and symbol model alike). Over the library drawer it
// - draws plane symbols as translucent rectangles with a grid: deferred to
//   the end of the frame (so they blend over the opaque model), the whole
//   rectangle faintly without depth test and its visible part at full
//   alpha; a symbol with a segment takes the segment's palette colour with
//   its own alpha and is neither drawn nor picked while the segment is
//   hidden; a symbol of width and height 0 is sized to the model's box
//   diagonal about the box centre, and follows the model's box;
// - picks plane symbols only in passes run with a SymbolPickFilter whose
//   symbol switch is on, with the depth test, so that of a symbol and what
//   overlaps it under the cursor the nearest is picked; a pick of the
//   front-most element draws the border too, so that a symbol seen edge-on
//   is picked on the line it shows as;
// - labels a highlighted plane symbol, or a whole single-segment point set,
//   with its segment's palette name;
// - screens very large shapes while the view moves: meshes and point sets
//   beyond a million elements keep a hundredth of the rest, voxel volumes a
//   tenth.
//
// User-interface thread only, inside the view's paint and pick calls.

#include <cstdint>
#include <string>

#include "core/drawer/VyvModelDrawer.h"

namespace Vy {

class SymbolModelDrawer : public VyvModelDrawer
{
public:
    // How many elements are drawn while screening.
    static unsigned ScreenedCount(int kind, unsigned count);

    SymbolModelDrawer();
    ~SymbolModelDrawer() override;

    // The library's, then the screening operator above.
    void Initialize() override;
    std::wstring CreateHighligtedElementText(const VyvSelectionInfo& element, bool body) const override;

protected:
    void OnDrawShape(boost::intrusive_ptr<VymShape> shape) override;
    // Draws at once in pick passes and while drawing a selected element;
    // otherwise defers the drawing to the end of the frame.
    virtual void OnDrawPlaneSymbol(boost::intrusive_ptr<VymShape> shape);
    virtual void DrawPlaneSymbol(const VymShape* shape);
};

} // namespace Vy
