/*
 * Settles the tessellation settings first and makes the meshes second, for commands that write a
 * file afterwards. Either function's false means the caller should end the export without writing.
 * AskExportTessellation returns true also when it showed no dialog.
 */
#include "app/exchange/ExportTessellation.h"

#include "app/frame/MeshCommandUtil.h"
#include "app/frame/CMainFrame.h"
#include "app/frame/OptionDialogs.h"
#include "app/frame/Tarnwick_BREPView.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/tessellation/VymTessellationAbortException.h"
#include "platform/win32/MessageBox.h"

bool AskExportTessellation(Vy::VyvView* view, ExportTessellation& settings)
{
    if (!view || GetFirstView<Tarnwick_BREPView>() != view)
        return true;
    CTessellateOptionDialog options;
    if (options.DoModal() != IDOK)
        return false;
    // Reached only after OK, so a cancel leaves the caller's settings untouched.
    options.GetValues(settings.distTol, settings.creaseAngle, settings.circleDivTol, settings.reCreateUV);
    return true;
}

bool TessellateForExport(const boost::intrusive_ptr<Vy::VymModel>& model, const ExportTessellation& settings,
                         std::vector<boost::intrusive_ptr<Vy::VymMesh>>& meshes)
{
    try {
        if (settings.reCreateUV && !CreateModelUVCurves(model, settings.distTol, settings.circleDivTol, true, true))
            return false;
        // Runs after the UV curves are recreated, so that the bodies are tessellated from the new
        // curves.
        CollectEditableMeshes(settings.distTol, settings.distTol, settings.creaseAngle, settings.circleDivTol, model,
                              meshes, false);
    } catch (const Vy::VymTessellationAbortException&) {
        return false;
    }
    return true;
}
