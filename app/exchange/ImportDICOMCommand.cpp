/*
 * Lends a stack-built header callback to the DICOM importer, which calls EditHeader when it wants
 * the spacing confirmed. The callback outlives the ImportAsVoxel call because it is declared
 * before the importer in OnCommand. Values travel from its members into the dialog and back.
 */
#include "app/exchange/ImportDICOMCommand.h"

#include "app/exchange/ImportPlacement.h"
#include "app/frame/DicomHeaderEditDialog.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"

MyHeaderEditCallback::MyHeaderEditCallback()
{
    m_dPixelSpacing[0] = -1.0;
    m_dPixelSpacing[1] = -1.0;
    m_dSliceGap = -1.0;
}

bool MyHeaderEditCallback::EditHeader()
{
    DicomHeaderEditDialog dialog;
    dialog.m_dPixelSpacingX = m_dPixelSpacing[0];
    dialog.m_dPixelSpacingY = m_dPixelSpacing[1];
    dialog.m_dPitchZ = m_dSliceGap;
    dialog.m_strDescription = m_strMessage.c_str();
    dialog.m_bZEditable = true;
    // The dialog edits copies, so anything but OK returns before the members are written.
    if (dialog.DoModal() != IDOK)
        return false;
    m_dPixelSpacing[0] = dialog.m_dPixelSpacingX;
    m_dPixelSpacing[1] = dialog.m_dPixelSpacingY;
    m_dSliceGap = dialog.m_dPitchZ;
    return true;
}

ImportDICOMCommand::ImportDICOMCommand(Vy::VyvView* view) : m_pView(view) {}

ImportDICOMCommand::~ImportDICOMCommand() = default;

void ImportDICOMCommand::OnCommand()
{
    CWaitCursor wait;
    const boost::intrusive_ptr<Vy::VymModel> model = m_pView ? m_pView->GetModel() : nullptr;
    if (!model)
        return;
    // Asked before the importer exists, so a refusal leaves nothing to undo.
    if (!MayReplaceViewModel(m_pView))
        return;
    MyHeaderEditCallback callback;
    VyDicom::DicomImporter importer(nullptr, nullptr, nullptr);
    importer.ImportAsVoxel(model, nullptr, &callback);
}
