// Where the DICOM converters and XMedCon are, and whether the graphics driver
// can show volume renderings.
//
// FindMedconPathFromRegistry: the full path of XMedCon's `medcon` program as
// starting it by name would run it (the absolute folders of PATH, in order;
// Process.h), empty when there is none; it does not fail.
// The default converter paths: the running program's folder followed by
// "SliceDump" (SLICEDUMP) or "SLICEHULL"; they do not look at the disk.
//
// IsSupportedGLVersionForVolumeRendering: makes the view's window context
// current on a device context of the view (keeping its drawing state), asks
// whether the driver offers OpenGL 2.1 and releases it without swapping.
// Without 2.1 the message is IDS_OPENGL21_WARNING's text and the driver's
// description (GLDriverInfo.h), each line ended by a line feed; with it the
// message is empty. A null view, or one whose context cannot be made
// current, gives the warning line alone. The message is stored when asked;
// true exactly when it is empty. User-interface thread only.
#pragma once

#include <string>

namespace Vy {
class VyvView;
}

namespace VyDicom::DicomUtils {

std::wstring FindMedconPathFromRegistry();
std::wstring GetDefaultRawConverterPath();
std::wstring GetDefaultMeshConverterPath();
bool IsSupportedGLVersionForVolumeRendering(Vy::VyvView* view, std::wstring* message);

} // namespace VyDicom::DicomUtils
