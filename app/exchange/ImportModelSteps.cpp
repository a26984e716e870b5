/*
 * Covers the start, middle and end of an import: a path from the user, a place in the model tree,
 * and the refresh. The functions share no state in memory; only the folder in the registry lasts
 * from one AskImportPath call to the next.
 */
#include "app/exchange/ImportModelSteps.h"

#include "app/frame/CMainFrame.h"
#include "core/base/RegistryUtil.h"
#include "core/base/StringUtil.h"
#include "core/model/CreateModelObject.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CDocument.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/win32/MessageBox.h"

#include <stdexcept>

namespace {

constexpr const wchar_t* kFolderKey = L"OldFolder";

} // namespace

std::wstring AskImportPath(const wchar_t* section, const wchar_t* defaultExtension, const wchar_t* filter,
                           const wchar_t* title)
{
    std::wstring folder;
    Vy::RegistryUtil::Load(section, kFolderKey, folder);
    CFileDialog dialog(TRUE, defaultExtension, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter);
    // The dialog structure holds a bare pointer into `folder`, so that string must stay alive and
    // unchanged until DoModal returns.
    dialog.m_ofn.lpstrInitialDir = folder.c_str();
    dialog.m_ofn.lpstrTitle = title;
    // Cancel leaves before the save, so the remembered folder stays as it was.
    if (dialog.DoModal() != IDOK)
        return {};
    const std::wstring path = dialog.GetPathName().GetString();
    std::wstring chosenFolder, name;
    Vy::SplitFileName(path, chosenFolder, name);
    Vy::RegistryUtil::Save(section, kFolderKey, chosenFolder);
    return path;
}

boost::intrusive_ptr<Vy::VymBody> AddInstanceWithEmptyBody(const boost::intrusive_ptr<Vy::VymModel>& model)
{
    // Checked before any object is created, so the exception leaves the tree untouched.
    if (!model || !model->GetRootInstance() || !model->GetRootInstance()->GetChildAssembly())
        throw std::logic_error("the model has no root assembly");
    auto instance = Vy::CreateModelObject<Vy::VymInstance>(model.get());
    auto body = Vy::CreateModelObject<Vy::VymBody>(model.get());
    model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
    instance->SetChildBody(body);
    return body;
}

void FinishImport(Vy::VyvView* view)
{
    // `view` must not be null, while a view without a document merely skips the modified flag.
    if (CDocument* document = view->GetDocument())
        document->SetModifiedFlag(TRUE);
    InvalidatePalettes(true);
    view->Fit(true, 0.03, boost::none);
}
