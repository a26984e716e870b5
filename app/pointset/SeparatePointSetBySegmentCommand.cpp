/*
 * Runs the split by segment value on the model of a view and ties the command's state to that view
 * holding a point set.
 */
#include "app/pointset/SeparatePointSetBySegmentCommand.h"

#include "app/pointset/HasPointSet.h"
#include "core/model/PointSetSegments.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/mfc/CDocument.h"

SeparatePointSetBySegmentCommand::SeparatePointSetBySegmentCommand(Vy::VyvView* view) : m_pView(view)
{
}

SeparatePointSetBySegmentCommand::~SeparatePointSetBySegmentCommand() = default;

void SeparatePointSetBySegmentCommand::OnCommand()
{
    if (!m_pView)
        return;
    const boost::intrusive_ptr<Vy::VymModel> model = m_pView->GetModel();
    // The split's result decides: without a change, or without a document, no modified flag is
    // set.
    if (model && Vy::SeparatePointSetsBySegment(*model))
        if (CDocument* document = m_pView->GetDocument())
            document->SetModifiedFlag(TRUE);
}

void SeparatePointSetBySegmentCommand::OnUpdateCommand(CCmdUI* item)
{
    item->Enable(Vy::HasPointSet(m_pView));
}
