#include "app/exchange/ImportVoxelCommand.h"

#include "app/exchange/ImportPlacement.h"
#include "app/frame/CustomFileDialog.h"
#include "app/frame/RememberedFolder.h"
#include "app/frame/CMainFrame.h"
#include "app/frame/CTarnwickDoc.h"
#include "app/frame/VoxelDisplaySetup.h"
#include "core/base/StringUtil.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "volume/import/ImportRawCommand.h"
#include "volume/import/ImportVGCommand.h"

#include <stdexcept>
#include <string>

namespace {

constexpr const wchar_t* kSection = L"ImportVoxelCommand";
constexpr const wchar_t* kFilter =
    L"raw files (*.raw)|*.raw|vg studio max files (*.vgi)|*.vgi|All files (*.*)|*.*||";

// No radio buttons; the check box asks for the polygon-to-voxel display.
class Listener : public CustomFileDialog::Listener
{
public:
    void OnInitDialog(CustomFileDialog* dialog) override
    {
        dialog->GetRadio0()->ShowWindow(SW_HIDE);
        dialog->GetRadio1()->ShowWindow(SW_HIDE);
        dialog->GetOptionCheck()->SetWindowText(L"PolygonToVoxelの生成結果");
    }
};

bool IsVgDescription(const std::wstring& path)
{
    return path.size() > 4 && Vy::CreateCIString(path.substr(path.size() - 4), false) == L".vgi";
}

// The instances at the top of the view's model: the import places its volume
// in a new one, and leaves them as they were when it reads nothing. They are
// held, so that no new instance can take the place of one the import let go.
Vy::VymAssembly::ChildList TopInstances(Vy::VyvView* view)
{
    const auto model = view ? view->GetModel() : nullptr;
    const auto root = model ? model->GetRootInstance() : nullptr;
    const auto assembly = root ? root->GetChildAssembly() : nullptr;
    return assembly ? assembly->GetChildInstances() : Vy::VymAssembly::ChildList{};
}

} // namespace

ImportVoxelCommand::ImportVoxelCommand(Vy::VyvView* view) : m_pView(view) {}

ImportVoxelCommand::~ImportVoxelCommand() = default;

void ImportVoxelCommand::ChooseVoxelFile(CString& path, bool& polygonToVoxelResult)
{
    CustomFileDialog dialog(TRUE, L"Voxel", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter);
    dialog.m_listener = std::make_shared<Listener>();
    std::wstring chosen;
    path = L"";
    if (!AskPathInRememberedFolder(dialog, kSection, L"Choose Voxel file", chosen))
        return;
    path = chosen.c_str();
    polygonToVoxelResult = dialog.m_nOption != 0;
}

void ImportVoxelCommand::OnCommand()
{
    CString chosen;
    bool polygonToVoxelResult = false;
    ChooseVoxelFile(chosen, polygonToVoxelResult);
    const std::wstring path = chosen.GetString();
    if (path.empty() || !MayReplaceViewModel(m_pView))
        return;
    bool updatePalette = true;
    const Vy::VymAssembly::ChildList before = TopInstances(m_pView);
    if (IsVgDescription(path)) {
        VyDicom::ImportVGCommand command(m_pView);
        command.m_strPath = path.c_str();
        command.DoCommand();
    } else {
        CMainFrame* frame = GetMainFrame();
        if (!frame)
            throw std::runtime_error("no main frame");
        VyDicom::ImportRawCommand command(m_pView, &frame->GetVoxelPalette());
        command.m_strPath = path;
        command.DoCommand();
        updatePalette = !command.m_option.bPreset;
    }
    // The volume read in is an edit of the document like any import: closing
    // asks before it is lost.
    if (TopInstances(m_pView) != before)
        MarkModelModified(m_pView->GetModel().get());
    UpdateVoxelDisplay(m_pView, polygonToVoxelResult, updatePalette);
    if (m_pView)
        m_pView->Fit(true, 0.03, boost::none);
}
