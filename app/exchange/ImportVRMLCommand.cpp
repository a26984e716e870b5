#include "app/exchange/ImportVRMLCommand.h"

#include "app/exchange/ImportPlacement.h"
#include "app/frame/RememberedFolder.h"
#include "app/frame/UnitTable.h"
#include "core/base/StringUtil.h"
#include "core/exchange/UnreadContentNotice.h"
#include "core/exchange/VRMLToVyModelConverter.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "core/render/VyvAllViewLocker.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/mfc/CWinThread.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/WinUser.h"
#include "ui/CFileDialogXP.h"
#include "ui/ProgressDialogPoll.h"
#include "ui/ShowProgressDialog.h"

#include <memory>
#include <new>
#include <utility>

namespace {

constexpr const wchar_t* kSection = L"ImportVRMLCommand";
constexpr const wchar_t* kFilter = L"VRML2.0 Files (*.wrl,;*.wrz)|*.wrl;*.wrz|All Files (*.*)|*.*||";

// The worker: reads the file into the record's importer.
void ReadVrml(ImportVRMLStatus& status)
{
    try {
        status.result = status.importer.Import(status.path.c_str(), status);
    } catch (const std::bad_alloc&) {
        // Said by the failure message on the user-interface thread.
        status.outOfMemory = true;
        status.result = false;
    } catch (...) {
        status.result = false;
    }
}

// One line per kind of content the file holds and the conversion did not
// read (its node type and count; faces naming points the file lacks); empty
// when everything was read.
std::wstring NotReadText(const Vy::VRMLImporterNS::VRMLImporter& importer)
{
    std::wstring text;
    for (const auto& [type, count] : importer.GetUnreadNodes())
        text += L"\n" + type + L" " + std::to_wstring(count);
    if (const size_t faces = importer.GetDroppedFaceCount())
        text += L"\n存在しない点を指す面 " + std::to_wstring(faces);
    return text;
}

} // namespace

const wchar_t* const ImportVRMLCommand::kReadFailedText = L"読み込みに失敗しました";
const wchar_t* const ImportVRMLCommand::kOutOfMemoryText = L"メモリが足りません";
const wchar_t* const ImportVRMLCommand::kNotReadText = Vy::kUnreadContentText;

bool ImportVRMLStatus::OnProgress(const std::pair<uint64_t, uint64_t>& position)
{
    current = position.first;
    total = position.second;
    return !cancel;
}

ImportVRMLCommand::ImportVRMLCommand(Vy::VyvView* view) : m_pView(view) {}

ImportVRMLCommand::~ImportVRMLCommand() = default;

bool ImportVRMLCommand::Import(const wchar_t* path, double unitScale, bool initModel)
{
    const boost::intrusive_ptr<Vy::VymModel> model = m_pView ? m_pView->GetModel() : nullptr;
    if (!model || !path)
        return false;
    if (unitScale < 0) {
        // Cancel ends the import before anything is read or replaced.
        const std::optional<double> scale = AskImportUnitScale(kSection);
        if (!scale)
            return false;
        unitScale = *scale;
    }
    if (!initModel && !GetRootAssembly(model)) {
        ReportNoRootAssembly();
        return false;
    }

    auto dialog = std::make_unique<VyUI::ShowProgressDialog>(AfxGetMainWnd(), true, false, false);
    dialog->Create();
    dialog->SetStatusText(L"VRMLファイルを読み込んでいます...");
    dialog->ShowWindow(SW_SHOW);
    Vy::VyvAllViewLocker locker;

    ImportVRMLStatus status;
    status.path = Vy::CreateMBSString(path);
    VyUI::RunPolledWork(*dialog, [&status] { ReadVrml(status); },
                        {[&status] { return std::pair<uint64_t, uint64_t>(status.current, status.total); },
                         [&status] { status.cancel = true; }});
    dialog->DestroyWindow();

    // The file is named: it may be one of several the user chose.
    const auto refuse = [&](const std::wstring& reason) {
        AfxMessageBox((std::wstring(kReadFailedText) + L"\r\n\r\n" + path + L"\r\n" + reason).c_str());
        return false;
    };
    if (!status.result)
        return refuse(status.importer.GetErrLog() +
                      (status.outOfMemory ? L"\r\n" + std::wstring(kOutOfMemoryText) : std::wstring()));
    // A scene whose shared nodes would expand beyond what the conversion
    // takes is refused before the model is reset.
    try {
        Vy::VRMLImporterNS::VRMLToVyModelConverter::CheckExpansion(&status.importer);
    } catch (const std::exception& e) {
        return refuse(Vy::CreateUnicodeString(e.what()));
    }
    // Reset only now: a file that cannot be read leaves the user's model.
    if (initModel)
        model->Initialize();
    Vy::VRMLImporterNS::VRMLToVyModelConverter converter;
    converter.SetUnit(unitScale);
    const boost::intrusive_ptr<Vy::VymInstance> top = converter.Convert(&status.importer, model);
    if (top)
        top->SetName(ImportedFileName(path));
    locker.UnlockAll();
    const std::wstring notRead = NotReadText(status.importer);
    if (!notRead.empty())
        AfxMessageBox((std::wstring(kNotReadText) + L"\n\n" + ImportedFileName(path) + L":" + notRead).c_str());
    return true;
}

bool ImportVRMLCommand::ChooseFile(CString& path, const std::wstring& title)
{
    VyUI::CFileDialogXP dialog(TRUE, L"wrl", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter);
    std::wstring chosen;
    if (!AskPathInRememberedFolder(dialog, kSection, title.c_str(), chosen))
        return false;
    path = chosen.c_str();
    return true;
}

void ImportVRMLCommand::OnCommand()
{
    CString path;
    if (!ChooseFile(path, L"Choose VRML2.0 file"))
        return;
    CWaitCursor wait;
    if (Import(path.GetString(), -1.0, true))
        FinishImportInView(m_pView);
}

void ImportVRMLCommand::OnUpdateCommand(CCmdUI* item)
{
    item->Enable(TRUE);
}
