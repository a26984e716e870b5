/*
 * Gives all exports one entry: a model with volumes goes to the raw volume export, and any other
 * model gets one file dialog whose chosen type selects the writer. The dialog's listener shows
 * only the controls that fit the type, and OnCommand reads their values back once the dialog has
 * closed. Tolerances come from the application's settings and are not asked for.
 */
#include "app/exchange/ExportShapeCommand.h"

#include "app/frame/CustomFileDialog.h"
#include "app/exchange/ExportPLYCommand.h"
#include "app/exchange/ExportRhinoCommand.h"
#include "app/exchange/ExportSTLCommand.h"
#include "app/frame/RememberedFolder.h"
#include "app/exchange/VrmlWriter.h"
#include "app/frame/AppSetting.h"
#include "app/frame/CMainFrame.h"
#include "app/frame/CTarnwickApp.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"
#include "volume/import/ExportRawCommand.h"

namespace {

// The position of each pair is the index the dialog returns, so this list and the FileType values
// must change together.
constexpr const wchar_t* kFilter = L"Rhino Files (*.3dm)|*.3dm|VRML2.0 Files (*.wrl)|*.wrl|VRML2.0 Files "
                                   L"(*.wrz)|*.wrz|STL Files (*.stl)|*.stl|PLY Files (*.ply)|*.ply||";

// The file types in filter order (1-based).
enum FileType : DWORD { kRhino = 1, kVrml = 2, kVrmlCompressed = 3, kStl = 4, kPly = 5 };

// Shows the controls that fit the selected file type.
class Listener : public CustomFileDialog::Listener
{
public:
    Listener(bool showBinaryAtStart, bool hasPointSets)
        : m_bShowBinaryAtStart(showBinaryAtStart), m_bHasPointSets(hasPointSets)
    {
    }

    void OnInitDialog(CustomFileDialog* dialog) override
    {
        dialog->GetRadio0()->SetWindowText(L"メッシュ");
        dialog->GetRadio1()->SetWindowText(L"点群");
        dialog->GetOptionCheck()->SetWindowText(L"バイナリ出力");
        dialog->GetRadio0()->ShowWindow(SW_HIDE);
        dialog->GetRadio1()->ShowWindow(SW_HIDE);
        dialog->GetOptionCheck()->ShowWindow(m_bShowBinaryAtStart ? SW_SHOW : SW_HIDE);
        dialog->GetRadio1()->EnableWindow(m_bHasPointSets);
        // The binary box starts ticked even while it is hidden, so STL and PLY files are binary
        // unless the user unticks it.
        dialog->m_nOption = 1;
        dialog->m_nRadio = m_bHasPointSets ? 1 : 0;
        dialog->UpdateData(FALSE);
    }

    void OnTypeChange(CustomFileDialog* dialog, DWORD filterIndex) override
    {
        // Reads the user's current choices into the members first. Without this, the
        // UpdateData(FALSE) below would put older values back into the controls at each change of
        // type.
        if (!dialog->UpdateData(TRUE))
            return;
        const int radios = filterIndex == kPly ? SW_SHOW : SW_HIDE;
        dialog->GetRadio0()->ShowWindow(radios);
        dialog->GetRadio1()->ShowWindow(radios);
        // Both STL and PLY have a binary form, while the choice between meshes and point sets
        // above exists for PLY alone.
        dialog->GetOptionCheck()->ShowWindow(filterIndex == kStl || filterIndex == kPly ? SW_SHOW : SW_HIDE);
        dialog->UpdateData(FALSE);
    }

private:
    bool m_bShowBinaryAtStart;
    bool m_bHasPointSets;
};

} // namespace

ExportShapeCommand::ExportShapeCommand(Vy::VyvView* view) : m_pView(view) {}

ExportShapeCommand::~ExportShapeCommand() = default;

void ExportShapeCommand::OnUpdateCommand(CCmdUI* item)
{
    item->Enable(HasShapes(m_pView));
}

// Returns true when the command is finished, which includes the case where only a message was
// shown, and false when the shape export should go on.
bool ExportShapeCommand::ExportVolume()
{
    const boost::intrusive_ptr<Vy::VymModel> model = m_pView ? m_pView->GetModel() : nullptr;
    if (!model)
        return false;
    Vy::VyaElementCollectVisitor<Vy::VymRasterImage3D> volumes;
    model->Traverse(volumes);
    if (volumes.GetElements().empty())
        return false;
    // The model has volumes but no single one can be picked. Returning true keeps the shape dialog
    // from opening after the message.
    if (!VyDicom::FindOnlyVoxel(m_pView)) {
        AfxMessageBox(kSeveralVolumesText);
        return true;
    }
    CMainFrame* frame = GetMainFrame();
    // Without a main frame the raw export is given a null palette.
    VyDicom::ExportRawCommand(m_pView, frame ? &frame->GetVoxelPalette() : nullptr).DoCommand();
    return true;
}

void ExportShapeCommand::OnCommand()
{
    if (ExportVolume())
        return;

    CustomFileDialog dialog(FALSE, L"", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter);
    // The binary box starts hidden; OnTypeChange shows it once a type that uses it is selected.
    dialog.m_listener = std::make_shared<Listener>(false, HasPointSets(m_pView));
    std::wstring path;
    if (!AskPathInRememberedFolder(dialog, L"ExportShapeCommand", L"3DM/メッシュ/点群エクスポート", path))
        return;
    const bool binary = dialog.m_nOption != 0;
    const bool meshes = dialog.m_nRadio == 0;
    CWaitCursor wait;

    const AppSetting settings = GetAppSetting(GetTarnwickApp());
    switch (dialog.m_ofn.nFilterIndex) {
    case kRhino:
        // Always writes version 4, without the version dialog of ExportRhinoCommand. Export copes
        // with a null view itself.
        ExportRhinoCommand(m_pView).Export(path, 4);
        break;
    case kVrml:
    // Both VRML types make the same call; the path is the only thing that can tell them apart.
    case kVrmlCompressed:
        if (m_pView)
            WriteVrml(m_pView->GetModel(), settings.m_dDistTol, settings.m_dCircleDivTol, path);
        break;
    case kStl:
        ExportSTLCommand(m_pView).Export(binary, settings.m_dDistTol, settings.m_dCreaseAngle,
                                         settings.m_dCircleDivTol, settings.m_bReCreateUV, path);
        break;
    case kPly:
        // The check box means binary in this dialog, so there is no choice about hidden elements
        // and only visible ones are written.
        ExportPlyOrReport(path, m_pView ? m_pView->GetModel() : nullptr, binary, meshes, true);
        break;
    default:
        break;
    }
}
