// The tessellation settings of the interactive exports (STL, VRML) and the
// step that makes their meshes.
//
// The commands start from the defaults below; only in the program's first
// B-rep view do they ask the user with the tessellation option dialog. Then
// they make sure every visible B-rep body has a tessellation for these
// settings (recreating the UV curves first when asked), which the writers
// take. User-interface thread only.
#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

namespace Vy {
class VymMesh;
class VymModel;
class VyvView;
} // namespace Vy

struct ExportTessellation
{
    double distTol = 0.1;
    double creaseAngle = 0.5;   // radians
    double circleDivTol = 8.0;
    bool reCreateUV = false;
};

// In the first B-rep view shows the tessellation option dialog and takes its
// values; false when the user cancelled it. In any other view the settings
// stay as they are and nothing is shown.
bool AskExportTessellation(Vy::VyvView* view, ExportTessellation& settings);

// Recreates the model's UV curves when asked and collects its visible meshes,
// B-rep bodies tessellated with the settings (their tessellations stay on the
// bodies). False, with the list as collected so far, when the user stopped
// the tessellation.
bool TessellateForExport(const boost::intrusive_ptr<Vy::VymModel>& model, const ExportTessellation& settings,
                         std::vector<boost::intrusive_ptr<Vy::VymMesh>>& meshes);
