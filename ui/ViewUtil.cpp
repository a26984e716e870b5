/*
 * Walks the documents of the application's templates and appends the views whose model is the very
 * object asked for, compared by address; entries already in the list stay, and without an
 * application nothing is added.
 */
#include "ui/ViewUtil.h"

#include "core/view/VyvView.h"
#include "platform/mfc/CDocTemplate.h"
#include "platform/mfc/CDocument.h"
#include "platform/mfc/CWinApp.h"

namespace VyUI::ViewUtil {

void CollectModelViews(boost::intrusive_ptr<const Vy::VymModel> model, std::vector<Vy::VyvView*>& views)
{
    CWinApp* app = AfxGetApp();
    if (!app)
        return;
    for (int t = 0; t < app->GetDocTemplateCount(); ++t) {
        const CDocTemplate* docTemplate = app->GetDocTemplate(t);
        if (!docTemplate)
            continue;
        for (const CDocument* document : docTemplate->GetDocuments()) {
            POSITION position = document->GetFirstViewPosition();
            while (position) {
                // Advances position before the checks, so continue cannot visit a view twice.
                CView* view = document->GetNextView(position);
                // The class test makes the static_cast below valid.
                if (!view || !view->IsKindOf(Vy::VyvView::GetThisClass()))
                    continue;
                auto* modelView = static_cast<Vy::VyvView*>(view);
                if (modelView->GetModel().get() == model.get())
                    views.push_back(modelView);
            }
        }
    }
}

} // namespace VyUI::ViewUtil
