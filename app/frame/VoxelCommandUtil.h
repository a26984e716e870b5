#pragma once
// What the voxel commands share: their user texts, the first raster image of
// a view's model, the module handle under which their dialog templates are
// registered, and the report of a dialog handler's failure.
//
// User-interface thread only.

#include <exception>

#include <boost/intrusive_ptr.hpp>

#include "platform/mfc/AfxModuleState.h"

namespace Vy {
class VymRasterImage3D;
class VyvView;
} // namespace Vy

namespace VoxelCommandText {
inline constexpr const wchar_t* kNoVoxel = L"ボクセルが存在しません";
} // namespace VoxelCommandText

// The first raster image of the view's model in traversal order; null when
// there is none (or no view or model).
boost::intrusive_ptr<Vy::VymRasterImage3D> FindFirstRasterImage(Vy::VyvView* view);
// The same, after showing kNoVoxel when there is none.
boost::intrusive_ptr<Vy::VymRasterImage3D> RequireFirstRasterImage(Vy::VyvView* view);

// The module of the voxel commands' dialog templates (switch MFC's resource
// handle to it while such a dialog is created: Vy::ResourceHandleSwapper).
HINSTANCE GetVoxelCommandsInstanceHandle();

// Shows the failure's text in a message box, as the command base reports a
// command's failure. The modal message pump of a modeless dialog drops a
// handler's exception (the wait just ends as cancelled), so handlers that can
// fail catch and report through this, and the dialog stays open.
void ReportHandlerFailure(const std::exception& error);
