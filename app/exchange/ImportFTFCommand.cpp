#include "app/exchange/ImportFTFCommand.h"

#include "app/exchange/FtfPieceBuilder.h"
#include "app/exchange/ImportPlacement.h"
#include "app/frame/MeshCommandUtil.h"
#include "app/frame/AppSetting.h"
#include "app/frame/CTarnwickApp.h"
#include "app/frame/RememberedFolder.h"
#include "app/frame/UnitTable.h"
#include "core/exchange/UnreadContentNotice.h"
#include "core/formats/FtfReader.h"
#include "core/base/StringUtil.h"
#include "core/model/CreateModelObject.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/tessellation/VymTessellationAbortException.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/win32/MessageBox.h"

#include <exception>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t* kSection = L"ImportFTFCommand";

// Trim curves and display meshes with the settings' tolerances; a stop by
// the user leaves the display meshes incomplete and the import stands.
void TessellateForDisplay(const boost::intrusive_ptr<Vy::VymModel>& model)
{
    const AppSetting settings = GetAppSetting(GetTarnwickApp());
    try {
        CreateModelUVCurves(model, settings.GetDistTol(), settings.GetCircleDivTol(), true, false);
        std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes;
        CollectEditableMeshes(settings.GetDistTol(), settings.GetDistTol(), settings.GetCreaseAngle(),
                              settings.GetCircleDivTol(), model, meshes, false);
    } catch (const Vy::VymTessellationAbortException&) {
    }
}

// The notice of the pieces that gave no shape: the file's name and the
// pieces' names, the first kNamedPieces of them and how many more.
std::wstring NotBuiltText(const std::wstring& path, const std::vector<std::wstring>& pieces)
{
    std::wstring text = std::wstring(ImportFTFCommand::kNotBuiltText) + L"\n\n" + ImportedFileName(path) + L":";
    for (size_t k = 0; k < pieces.size() && k < ImportFTFCommand::kNamedPieces; ++k)
        text += L"\n" + pieces[k];
    if (pieces.size() > ImportFTFCommand::kNamedPieces)
        text += L"\n他 " + std::to_wstring(pieces.size() - ImportFTFCommand::kNamedPieces) + L" 個";
    return text;
}

} // namespace

const wchar_t* const ImportFTFCommand::kNotFtfText = L"このファイルは FTF 形式として読めません";
const wchar_t* const ImportFTFCommand::kNotBuiltText = Vy::kUnreadContentText;

void ImportFTFCommand::OnCommand()
{
    CFileDialog dialog(TRUE, L"txt", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                       L"FTF Files (*.ftf; *.txt)|*.ftf;*.txt|All Files (*.*)|*.*||");
    std::wstring path;
    if (AskPathInRememberedFolder(dialog, kSection, L"Choose FTF file", path))
        Import(path);
}

void ImportFTFCommand::Import(const std::wstring& path)
{
    // The reader's reason for a file it could not open or read.
    std::string why;
    try {
        // Cancel ends the import: the model it would replace stays.
        const std::optional<double> scale = AskImportUnitScale(kSection);
        if (!scale)
            return;
        const double factor = *scale;

        std::vector<std::shared_ptr<FTF::Piece>> bodies;
        if (!FTF::ReadFTFFile(path, bodies, &why)) {
            if (why.empty())
                AfxMessageBox(kNotFtfText);
            else
                ReportFailedImport(path, why, kNotFtfText);
            return;
        }
        const auto model = m_pView ? m_pView->GetModel() : nullptr;
        if (!model)
            throw std::logic_error("ImportFTFCommand: the view has no model");
        // The pieces take the place of the whole model, which the document
        // saves: unsaved work is asked about first (Cancel keeps it).
        if (!MayReplaceViewModel(m_pView))
            return;
        model->Initialize();
        const auto body = Vy::CreateModelObject<Vy::VymBody>(model.get());
        AppendNamedInstance(model, std::wstring())->SetChildBody(body);
        std::vector<std::wstring> notBuilt;
        for (const auto& piece : bodies) {
            piece->Scale(factor);
            std::vector<std::shared_ptr<FTF::Piece>> unbuiltHoles;
            if (!FTF::AddPieceToBody(body, piece, &unbuiltHoles))
                notBuilt.push_back(FTF::PieceName(*piece));
            for (const auto& hole : unbuiltHoles)
                notBuilt.push_back(FTF::PieceName(*hole));
        }
        TessellateForDisplay(model);
        FinishImportInView(m_pView);
        if (!notBuilt.empty())
            AfxMessageBox(NotBuiltText(path, notBuilt).c_str());
    } catch (const std::exception& error) {
        if (why.empty())
            AfxMessageBox(ImportExceptionText(error).c_str());
        else
            AfxMessageBox(ImportFailureText(path, why, ImportExceptionText(error).c_str()).c_str());
    }
}
