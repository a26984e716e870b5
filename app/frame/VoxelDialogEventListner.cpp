#include "app/frame/VoxelDialogEventListner.h"

#include "core/model/PointSetSegments.h"
#include "app/frame/CMainFrame.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CDocument.h"

#include <functional>

namespace Vy {

namespace {

// Runs `edit` on the model of every 3-D view of the main frame; a view whose
// model changed marks its document modified; every view repaints.
void EditEveryViewModel(const std::function<bool(VymModel&)>& edit)
{
    std::vector<VyvView*> views;
    CollectViews(views);
    for (VyvView* view : views)
    {
        if (const boost::intrusive_ptr<VymModel> model = view->GetModel())
            if (edit(*model))
                if (CDocument* document = view->GetDocument())
                    document->SetModifiedFlag(TRUE);
        view->Invalidate(TRUE);
    }
}

} // namespace

VoxelDialogEventListner::~VoxelDialogEventListner() = default;

void VoxelDialogEventListner::OnDeleteSegments(const std::vector<std::uint16_t>& ids)
{
    const SegmentFlags listed = MakeSegmentFlags(ids);
    EditEveryViewModel([&](VymModel& model) { return DeleteSegments(model, listed); });
    InvalidatePalettes(true);
}

void VoxelDialogEventListner::OnMergeSegments(const std::vector<std::uint16_t>& ids)
{
    if (ids.size() < 2)
        return;
    EditEveryViewModel([&](VymModel& model) { return MergeSegments(model, ids); });
}

} // namespace Vy
