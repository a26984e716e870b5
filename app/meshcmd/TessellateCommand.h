#pragma once
// TessellateCommand (main frame, 32988, "再テセレート"): tessellates the B-rep
// bodies of the source (B-rep) view's model again with the tolerances of
// CTessellateOptionDialog (re-creating the UV curves first when asked),
// replaces the target (mesh) view's model by independent plain copies of
// the tessellations (one instance, body and mesh each, in order), each
// where the source view shows its body (see ShownPlacements), marks
// both documents modified, fits both views, drops the source's
// tessellations of other tolerances and reports the time and the number of
// faces left without a tessellation when there are any.
//
// The program opens no B-rep view of its own (its document template makes
// only mesh views, and the program runs the healing job with the frame
// hidden), so there it always finds no source view: without a source or
// target view the command says so before the dialog and changes nothing. Cancel,
// a stopped tessellation or no mesh leave both models as they were. The
// item is always enabled while no command runs. User-interface thread only.

#include "app/frame/TarnwickUninterruptCommand.h"

namespace Vy {
class VymModel;
class VyvView;
} // namespace Vy

#include <boost/intrusive_ptr.hpp>

// The visible faces of the model (under visible instances, themselves
// visible: those the tessellation is asked for) in a body that has no
// tessellation for the tolerances (distance, circle division) covering them.
int CountUntessellatedFaces(boost::intrusive_ptr<Vy::VymModel> model, double distTol, double circleDivTol);

class TessellateCommand : public TarnwickUninterruptCommand
{
public:
    TessellateCommand(Vy::VyvView* target, Vy::VyvView* source) : m_pTarget(target), m_pSource(source) {}

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pTarget;
    Vy::VyvView* m_pSource;
};
