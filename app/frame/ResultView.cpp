/*
 * Chooses the view that receives a command's results, empties its model and fills it with new mesh
 * shapes. A command gets its target from FindResultView, which answers null when no view
 * qualifies, and can hand it to ShowMeshesInView; that resets the model through ResetResultModel
 * before adding anything. ShowResultFrame is separate and deals with the frame windows and the
 * palette tree.
 */
#include "app/frame/ResultView.h"

#include "app/frame/CMainFrame.h"
#include "app/frame/CTarnwickDoc.h"
#include "app/frame/CTarnwickView.h"
#include "app/frame/Tarnwick_BREPView.h"
#include "core/model/VymBody.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CMDIChildWnd.h"
#include "platform/win32/MessageBox.h"
#include "ui/AssemblyDialog.h"
#include "ui/AssemblyTree.h"

const wchar_t* const kNoOtherViewMessage = L"結果を表示する別のビューがありません。";

// The null test on the target comes first because the later ones dereference it. Without a command
// view there is no source model to compare, so a target that holds a model is enough.
Tarnwick_3DViewBase* FindResultView(Vy::VyvView* commandView, CTarnwickView* view1, Tarnwick_BREPView* view2)
{
    Tarnwick_3DViewBase* target = OtherMainView(commandView, view1, view2);
    // A view of the same model would have the results replace their source.
    if (!target || target == commandView || !target->GetModel() ||
        (commandView && target->GetModel() == commandView->GetModel()))
        return nullptr;
    return target;
}

Vy::VyvView* FindResultView(Vy::VyvView* commandView)
{
    return FindResultView(commandView, GetFirstView<CTarnwickView>(), GetFirstView<Tarnwick_BREPView>());
}

void ReportMissingView() { AfxMessageBox(kNoOtherViewMessage, MB_OK); }

void ShowResultFrame(Vy::VyvView* target)
{
    CMainFrame* main = GetMainFrame();
    if (!main)
        return;
    if (CWnd* parent = target ? target->GetParent() : nullptr; parent && parent->IsKindOf(RUNTIME_CLASS(CMDIChildWnd))) {
        parent->ShowWindow(SW_SHOW);
        main->MDIActivate(parent);
    }
    // Runs even when target is null or its parent is not an MDI child frame.
    if (VyUI::AssemblyTree* tree = main->GetAssemblyPalette().GetTreeCtrl())
        tree->ExpandAll(true);
}

boost::intrusive_ptr<Vy::VymModel> ResetResultModel(Vy::VyvView* target)
{
    const boost::intrusive_ptr<Vy::VymModel> model = target ? target->GetModel() : nullptr;
    if (!model)
        return nullptr;
    model->Initialize();
    MarkModelModified(model.get());
    return model;
}

std::vector<boost::intrusive_ptr<Vy::VymMesh>> ShowMeshesInView(Vy::VyvView* target, Vy::VyvView* source,
                                                               const std::vector<boost::intrusive_ptr<Vy::VyaMesh>>& meshes)
{
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> shapes;
    const boost::intrusive_ptr<Vy::VymModel> model = ResetResultModel(target);
    if (!model)
        return shapes;
    // No mesh is skipped, so entry i of the returned list belongs to meshes[i].
    for (const auto& mesh : meshes) {
        auto shape = model->Create<Vy::VymMesh>();
        shape->SetPrimitive(mesh);
        shape->SetMaterial(model->Create<Vy::VymMaterial>());
        model->GetWorkBody()->AddShape(shape);
        shapes.push_back(shape);
    }
    // target needs no null test here: ResetResultModel returns a model only for a non-null target.
    if (source)
        target->ChangeViewDirection(source->GetModelViewMatrix(), source->GetScale(), source->GetViewAngle());
    return shapes;
}
