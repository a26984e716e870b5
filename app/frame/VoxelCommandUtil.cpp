/*
 * Finds the volume that the voxel commands work on and gives their dialogs a module handle and a
 * way to report errors.
 */
#include "app/frame/VoxelCommandUtil.h"

#include <string>

#include "core/base/UserText.h"
#include "core/base/StringUtil.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "core/view/VyvView.h"
#include "platform/win32/MessageBox.h"

boost::intrusive_ptr<Vy::VymRasterImage3D> FindFirstRasterImage(Vy::VyvView* view)
{
    const boost::intrusive_ptr<Vy::VymModel> model = view ? view->GetModel() : nullptr;
    if (!model)
        return nullptr;
    Vy::VyaElementCollectVisitor<Vy::VymRasterImage3D> images;
    model->Traverse(images);
    // The returned pointer holds its own reference, so the image outlives the local collector.
    return images.GetElements().empty() ? nullptr : images.GetElements().front();
}

boost::intrusive_ptr<Vy::VymRasterImage3D> RequireFirstRasterImage(Vy::VyvView* view)
{
    boost::intrusive_ptr<Vy::VymRasterImage3D> image = FindFirstRasterImage(view);
    if (!image)
        AfxMessageBox(VoxelCommandText::kNoVoxel, MB_OK, 0);
    return image;
}

HINSTANCE GetVoxelCommandsInstanceHandle()
{
    // Any fixed address of this module names it.
    static const char anchor = 0;
    // The handle serves as a key by its address alone; the object behind it is const and must not
    // be written through it.
    return reinterpret_cast<HINSTANCE>(const_cast<char*>(&anchor));
}

void ReportHandlerFailure(const std::exception& error)
{
    // The temporary text lasts until the message box returns, so its c_str() stays valid
    // throughout.
    AfxMessageBox(Vy::UserText(error.what()).c_str(), MB_OK, 0);
}
