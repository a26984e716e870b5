#include "app/exchange/ImportAbaqusCommand.h"

#include "app/exchange/ImportPlacement.h"
#include "app/exchange/ReaderReasonText.h"
#include "app/frame/OptionDialogs.h"
#include "app/frame/RememberedFolder.h"
#include "app/frame/UnitTable.h"
#include "core/exchange/UnreadContentNotice.h"
#include "core/formats/InpOps.h"
#include "core/base/RegistryUtil.h"
#include "core/model/CreateModelObject.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"

namespace {

constexpr const wchar_t* kSection = L"ImportAbaqusCommand";
constexpr const wchar_t* kUnitKey = L"OldUnit";
constexpr const wchar_t* kDivModeKey = L"OldDivMode";
constexpr const wchar_t* kKeepTopologyKey = L"OldKeepTopology";
// Radio button order of the option dialog: polyline through the mid-side
// nodes, or the straight line between the corners.
constexpr int kCornersOnlyRadio = 1;

} // namespace

const wchar_t* const ImportAbaqusCommand::kNotInpText = L"このファイルは Abaqus の入力形式として読めません";
const wchar_t* const ImportAbaqusCommand::kNotReadText = Vy::kUnreadContentText;

void ImportAbaqusCommand::OnCommand()
{
    CFileDialog dialog(TRUE, L"inp", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       L"Inp Files (*.inp)|*.inp|All Files (*.*)|*.*||");
    std::wstring path;
    if (!AskPathInRememberedFolder(dialog, kSection, L"Choose Inp file", path))
        return;
    CWaitCursor wait;
    try {
        Import(path.c_str(), true);
    } catch (const std::runtime_error& e) {
        // A file that cannot be opened or is no deck at all: named with the reason.
        ReportFailedImport(path, e.what());
    }
}

bool ImportAbaqusCommand::Import(const wchar_t* path, bool initModel)
{
    std::wstring unit = L"millimeters";
    bool cornersOnly = false, splitQuads = false;
    Vy::RegistryUtil::Load(kSection, kUnitKey, unit);
    Vy::RegistryUtil::Load(kSection, kDivModeKey, cornersOnly);
    Vy::RegistryUtil::Load(kSection, kKeepTopologyKey, splitQuads);

    // The dialog has only OK; however it closes, its values count.
    AbaqusImportOptionDialog dialog;
    dialog.m_strUnit = unit;
    dialog.m_nDivisionMode = cornersOnly ? kCornersOnlyRadio : 0;
    dialog.m_bKeepTopology = splitQuads ? TRUE : FALSE;
    dialog.DoModal();
    unit = dialog.m_strUnit;
    cornersOnly = dialog.m_nDivisionMode == kCornersOnlyRadio;
    splitQuads = dialog.m_bKeepTopology != FALSE;
    const double scale = GetMetersPerUnit(unit) * 1000.0;
    Vy::RegistryUtil::Save(kSection, kUnitKey, unit);
    Vy::RegistryUtil::Save(kSection, kDivModeKey, cornersOnly);
    Vy::RegistryUtil::Save(kSection, kKeepTopologyKey, splitQuads);

    const auto model = m_pView ? m_pView->GetModel() : nullptr;
    if (!model)
        throw std::logic_error("ImportAbaqusCommand: the view has no model");
    // The deck is read into a body of the model that is not in its tree yet,
    // so that a deck that cannot be read leaves the user's model as it was.
    const auto body = Vy::CreateModelObject<Vy::VymBody>(model.get());
    std::string why, note;
    if (!ImportInpFile(cornersOnly, splitQuads, path, body, scale, &why, &note)) {
        if (why.empty())
            AfxMessageBox(kNotInpText);
        else
            ReportFailedImport(path, why, kNotInpText);
        return false;
    }
    if (initModel)
        model->Initialize();
    AppendNamedInstance(model, std::wstring())->SetChildBody(body);
    FinishImportInView(m_pView);
    // What the deck holds beside what was read (shells, beams) is named.
    if (!note.empty())
        AfxMessageBox((std::wstring(kNotReadText) + L"\n\n" + ImportedFileName(path) + L": " + ReaderReasonText(note))
                          .c_str());
    return true;
}
