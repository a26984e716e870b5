#pragma once
// DragPointSetCommand: the point-set drag of the point-set menu (33120).
// The user picks a plane symbol as the constraint plane; then every segment
// of every point set gets a point set, a body and an instance of its own
// (named "%05d" after the segment; bodies of B-rep faces stay whole), and the
// user drags segments in that plane (turning, or sliding with Shift) until
// Esc. A drag given up before the plane is picked changes nothing. The view's tool is put back on
// every way out. Enabled while the view's model holds a point set and a
// plane symbol. User-interface thread only.

#include <string>

#include "app/frame/TarnwickUninterruptCommand.h"
#include "core/model/VymIntrusivePtr.h"

namespace Vy {
class VymShape;
class VyvView;
} // namespace Vy

class DragPointSetCommand : public TarnwickUninterruptCommand
{
public:
    explicit DragPointSetCommand(Vy::VyvView* view);
    ~DragPointSetCommand() override;

    // The name of a separated shape's instance: a single-segment point set's
    // segment as "%05d", else the shape's own name.
    static std::wstring SegmentInstanceName(const boost::intrusive_ptr<Vy::VymShape>& shape);

protected:
    void OnCommand() override;
    void OnUpdateCommand(CCmdUI* item) override;

private:
    Vy::VyvView* m_pView;
};
