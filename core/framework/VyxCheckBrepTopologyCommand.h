#pragma once
// VyxCheckBrepTopologyCommand: checks how the B-rep edges of the model in a
// view are used by their co-edges and shows the suspicious ones.
//
// The bodies checked are those reached from the model's root instance
// through visible instances only (a body reached along several visible paths
// is checked once per path). Each distinct edge of a body's faces falls into
// at most one class: free (one co-edge), used twice in the same direction
// (two co-edges with equal reverse-3D flags), multiple (more than two). When
// no class holds an edge, a message box says so (text 7028). Otherwise each
// non-empty class is shown in turn (free 7030, same direction 7032, multiple
// 7034): its edges drawn in red in the view with the count in the guide
// text; Enter moves on, Esc ends the run. Edges without geometry are counted
// but not drawn. The model is not changed.
//
// The view is not owned and must outlive the command; a null view, or one
// without a model, checks nothing (message 7028). Exceptions reach the
// command base, which reports them. User-interface thread only.

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "core/framework/VycUninterruptCommand.h"

namespace Vy {

class VymBody;
class VymEdge;
class VymModel;
class VyvView;

// The edges of the three classes, each in identity order per body, bodies in
// the order given.
struct BrepEdgeUse
{
    std::vector<boost::intrusive_ptr<VymEdge>> free;
    std::vector<boost::intrusive_ptr<VymEdge>> sameDirection;
    std::vector<boost::intrusive_ptr<VymEdge>> multiple;

    bool IsEmpty() const { return free.empty() && sameDirection.empty() && multiple.empty(); }
};

// The bodies under visible instances, in depth-first order, once per path.
std::vector<boost::intrusive_ptr<VymBody>> CollectVisibleBodies(boost::intrusive_ptr<VymModel> model);
// Sorts the edges of the bodies' faces into the three classes.
BrepEdgeUse ClassifyEdgeUse(const std::vector<boost::intrusive_ptr<VymBody>>& bodies);

class VyxCheckBrepTopologyCommand : public VycUninterruptCommand
{
public:
    explicit VyxCheckBrepTopologyCommand(VyvView* view);
    ~VyxCheckBrepTopologyCommand() override;

protected:
    void OnCommand() override;

private:
    void CheckEdgeMultiplicity(const std::vector<boost::intrusive_ptr<VymBody>>& bodies);

    VyvView* m_pView;
};

} // namespace Vy
