/*
 * Two menu commands check first that there is somewhere to put the result, then pass the view's
 * meshes to PolygonToVoxelUtil. The first makes one conversion call and times it. The second
 * collects the merged mesh, asks for the voxel size and the file, and writes that same mesh, so
 * the user meets no dialog when there is nothing to convert.
 */
#include "app/voxel/PolygonToVoxelCommand.h"

#include <chrono>

#include "app/frame/CMainFrame.h"
#include "app/frame/CTarnwickApp.h"
#include "app/frame/CTarnwickView.h"
#include "app/frame/Tarnwick_BREPView.h"
#include "app/frame/RememberedValueDialog.h"
#include "app/frame/ResultView.h"
#include "app/frame/ElapsedTime.h"
#include "core/model/VymModel.h"
#include "mesh/VyaMeshPrimitive.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/win32/MessageBox.h"

namespace {

// False, after telling the user, when there is no view for the result.
bool HasResultTarget(Vy::VyvView* view, const boost::intrusive_ptr<Vy::VymModel>& model)
{
    // A caller's model is enough by itself; a view is looked for only when none was given.
    if (model || FindResultView(view))
        return true;
    AfxMessageBox(PolygonToVoxelCommandText::kNoTargetView, MB_OK, 0);
    return false;
}

} // namespace

std::wstring StripVoxelFileExtension(const std::wstring& path)
{
    static const std::wstring kExtension = L".txt";
    // Keeps the unsigned subtraction below from wrapping when the path is shorter than four
    // characters.
    if (path.size() < kExtension.size())
        return path;
    const size_t at = path.size() - kExtension.size();
    for (size_t i = 0; i < kExtension.size(); ++i) {
        wchar_t c = path[at + i];
        // Only ASCII capitals are folded, so the locale has no influence: "part.TXT" gives "part",
        // while "part.txt.bak" comes back whole.
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
        if (c != kExtension[i])
            return path;
    }
    return path.substr(0, at);
}

bool PolygonToVoxelCommand::Run(PolygonToVoxelBatchParam* batch, boost::intrusive_ptr<Vy::VymModel> model)
{
    const auto start = std::chrono::steady_clock::now();
    if (!HasResultTarget(m_pView, model))
        return true;
    auto* view = dynamic_cast<Tarnwick_3DViewBase*>(m_pView);
    if (PolygonToVoxelUtil().PolygonToVoxel(view, batch, model, GetTarnwickApp(), GetFirstView<CTarnwickView>(),
                                            GetFirstView<Tarnwick_BREPView>())) {
        ReportElapsedSeconds(SecondsSince(start));
    }
    // A missing target or a failed conversion also ends in true; success shows only in the
    // reported time.
    return true;
}

void PolygonToVoxelCommand::OnCommand() { Run(nullptr, nullptr); }

bool DivisionVoxelCommand::Run(PolygonToVoxelBatchParam* batch, boost::intrusive_ptr<Vy::VymModel> model)
{
    if (!HasResultTarget(m_pView, model))
        return false;
    auto* view = dynamic_cast<Tarnwick_3DViewBase*>(m_pView);
    PolygonToVoxelUtil util;
    bool open = false;
    boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh =
        util.CollectMergedMeshForVoxel(view, batch, GetTarnwickApp(), open);
    if (!mesh)
        return false;
    DivisionVoxelDialog dialog;
    if (dialog.DoModal() != IDOK)
        return false;
    CFileDialog file(FALSE, L"txt", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, L"Voxel Files (*.txt)|*.txt|");
    file.m_ofn.lpstrTitle = L"ボクセルエクスポート";
    if (file.DoModal() != IDOK)
        return false;
    // Only a file is written: the B-rep bodies stay as they are.
    const std::wstring basePath = StripVoxelFileExtension(file.GetPathName().GetString());
    // Resolved after the dialogs, by the same lookup the check at the top used.
    if (!model) {
        Vy::VyvView* target = FindResultView(m_pView);
        model = target ? target->GetModel() : nullptr;
    }
    // The mesh collected above is the one written: collecting again would
    // warn about it twice.
    return util.PolygonToSubVoxelMeshAsFile(batch, model, mesh, dialog.m_dThickness, basePath);
}

void DivisionVoxelCommand::OnCommand() { Run(nullptr, nullptr); }
