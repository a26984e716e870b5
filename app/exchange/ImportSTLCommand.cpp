/*
 * Turns the meshes of an STL file into named instances of the view's model. Import does the
 * reading and placing and leaves the view alone; OnCommand wraps it with the file dialog, the
 * refresh and the failure message. The two share the failure text through `why`, which stays empty
 * when Import has nothing to say or has already shown its own message.
 */
#include "app/exchange/ImportSTLCommand.h"

#include "app/exchange/ImportPlacement.h"
#include "app/frame/RememberedFolder.h"
#include "core/base/StringUtil.h"
#include "core/formats/InputFile.h"
#include "core/formats/VyxStlImporter.h"
#include "core/model/CreateModelObject.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"
#include "ui/CFileDialogXP.h"

#include <exception>
#include <vector>

namespace {

constexpr const wchar_t* kSection = L"ImportSTLCommand";
constexpr const wchar_t* kFilter = L"STL Files (*.stl)|*.stl|All Files (*.*)|*.*||";

} // namespace

ImportSTLCommand::ImportSTLCommand(Vy::VyvView* view) : m_pView(view) {}

ImportSTLCommand::~ImportSTLCommand() = default;

bool ImportSTLCommand::Import(const wchar_t* path, bool initModel, std::string* why)
{
    try {
        std::vector<boost::intrusive_ptr<Vy::VyaMesh>> meshes;
        Vy::VyxStlReadStatus status;
        if (!path)
            return false;
        // Blank lines after the last solid break the grammar but lose nothing:
        // a read whose every solid was read is a model, as the healing job
        // takes it.
        if (!Vy::VyxStlImporter::ImportSTL(path, meshes, status) &&
            status.problem != Vy::VyxStlReadStatus::Problem::BlankLinesAtEnd)
            return Vy::FailWith(why, Vy::DescribeStlReadProblem(status));
        // Reading is over at this point, so a refused file returns before the model is looked up
        // or reset.
        const std::wstring name = ImportedFileName(path);
        const boost::intrusive_ptr<Vy::VymModel> model = m_pView ? m_pView->GetModel() : nullptr;
        if (!model)
            return false;
        if (initModel)
            model->Initialize();
        // Each mesh gets an instance of its own, all with the same name: a file "part.stl" with
        // three solids gives three instances named "part.stl". An empty list adds nothing and
        // still counts as success.
        for (const boost::intrusive_ptr<Vy::VyaMesh>& mesh : meshes) {
            const boost::intrusive_ptr<Vy::VymInstance> instance = AppendNamedInstance(model, name);
            const boost::intrusive_ptr<Vy::VymMesh> shape = Vy::CreateModelObject<Vy::VymMesh>(model.get());
            PutShapeInNewBody(model, instance, shape);
            shape->SetPrimitive(mesh);
        }
        return true;
    } catch (const std::exception& e) {
        // The exception is shown here and `why` is left unset, so OnCommand does not report the
        // same failure a second time.
        AfxMessageBox(ImportExceptionText(e).c_str());
        return false;
    }
}

void ImportSTLCommand::OnCommand()
{
    VyUI::CFileDialogXP dialog(TRUE, L"stl", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter);
    std::wstring path;
    if (!AskPathInRememberedFolder(dialog, kSection, L"Choose STL file", path))
        return;
    CWaitCursor wait;
    std::string why;
    // A false result with an empty `why` means a null path, a missing model or an exception
    // already shown, and none of these gets a message here.
    if (Import(path.c_str(), true, &why))
        FinishImportInView(m_pView);
    else if (!why.empty())
        ReportFailedImport(path, why);
}

void ImportSTLCommand::OnUpdateCommand(CCmdUI* item)
{
    item->Enable(TRUE);
}
