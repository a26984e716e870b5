/*
 * Reads the whole file into a list of meshes first and changes the model's tree only after that
 * succeeded. Import then hangs an assembly with the meshes under an instance named after the file.
 * OnCommand wraps it with the file dialog, a forced reset and the closing refresh or failure
 * message. A direct caller of Import gets the notices about dropped faces and libraries but has to
 * refresh the view itself.
 */
#include "app/exchange/ImportOBJCommand.h"

#include "app/exchange/ImportPlacement.h"
#include "app/frame/RememberedFolder.h"
#include "core/base/StringUtil.h"
#include "core/formats/InputFile.h"
#include "core/formats/VyxObjImporter.h"
#include "core/model/CreateModelObject.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"
#include "ui/CFileDialogXP.h"

#include <vector>

namespace {

constexpr const wchar_t* kFilter = L"Wavefront OBJ Files (*.obj)|*.obj|All Files (*.*)|*.*||";

} // namespace

const wchar_t* const ImportOBJCommand::kMissingLibrariesText = L"の読み込みで、マテリアルファイルを開けませんでした";

ImportOBJCommand::ImportOBJCommand(Vy::VyvView* view) : m_pView(view) {}

ImportOBJCommand::~ImportOBJCommand() = default;

bool ImportOBJCommand::Import(const wchar_t* path, bool initializeModel, std::string* why)
{
    const boost::intrusive_ptr<Vy::VymModel> model = m_pView ? m_pView->GetModel() : nullptr;
    if (!model || !path)
        return Vy::FailWith(why, "there is no model to import into");
    // Tested only when appending, since with a reset the present tree is about to be replaced. The
    // text is wide and is converted because `why` is a narrow string.
    if (!initializeModel && !GetRootAssembly(model))
        return Vy::FailWith(why, Vy::CreateMBSString(kNoRootAssemblyText));

    std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes;
    Vy::VyxObjImporter importer;
    if (!importer.Import(path, model, meshes, why))
        return false;
    // The place of this reset matters: before the read, a bad file would cost the user the old
    // tree; after the append below, it would take the new instance with it.
    if (initializeModel)
        model->Initialize();

    const boost::intrusive_ptr<Vy::VymInstance> fileInstance = AppendNamedInstance(model, ImportedFileName(path));
    const boost::intrusive_ptr<Vy::VymAssembly> assembly = Vy::CreateModelObject<Vy::VymAssembly>(model.get());
    fileInstance->SetChildAssembly(assembly);
    // With an empty list the loop adds nothing, and the named instance keeps an empty assembly.
    for (const boost::intrusive_ptr<Vy::VymMesh>& mesh : meshes)
        AppendShapeInstance(model, assembly, mesh);
    // The faces dropped and the libraries not found are told, whoever
    // called the import.
    if (importer.GetDroppedFaceCount() > 0)
        ReportSkippedFaces(path, importer.GetDroppedFaceCount());
    if (!importer.GetMissingLibraries().empty())
        AfxMessageBox(MissingLibrariesText(path, importer.GetMissingLibraries()).c_str());
    return true;
}

std::wstring ImportOBJCommand::MissingLibrariesText(const std::wstring& path, const std::vector<std::wstring>& libraries)
{
    std::wstring names;
    // The separator is chosen while `names` still holds the earlier entries, so the first one gets
    // none: a.mtl and b.mtl become "a.mtl, b.mtl".
    for (const std::wstring& library : libraries)
        names += (names.empty() ? L"" : L", ") + ImportedFileName(library);
    return ImportedFileName(path) + kMissingLibrariesText + L" (" + names + L")";
}

bool ImportOBJCommand::ChooseObjFile(CString& path, const std::wstring& title)
{
    VyUI::CFileDialogXP dialog(TRUE, L"obj", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter);
    std::wstring chosen;
    // On Cancel the caller's `path` is left as it was.
    if (!AskPathInRememberedFolder(dialog, L"ImportOBJCommand", title.c_str(), chosen))
        return false;
    path = chosen.c_str();
    return true;
}

void ImportOBJCommand::OnCommand()
{
    CString path;
    if (!ChooseObjFile(path, L"Choose Wavefront OBJ file"))
        return;
    CWaitCursor wait;
    std::string why;
    // The reset is always asked for here, so each run of the command replaces the model's content
    // once the file was read.
    if (Import(path.GetString(), true, &why))
        FinishImportInView(m_pView);
    else
        ReportFailedImport(path.GetString(), why);
}

void ImportOBJCommand::OnUpdateCommand(CCmdUI* item)
{
    item->Enable(TRUE);
}
