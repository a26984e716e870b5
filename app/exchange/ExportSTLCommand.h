// ExportSTLCommand and the program's STL writers.
//
// WriteBinaryStl and WriteAsciiStl write all triangles of a list of mesh
// shapes as one STL solid (binary: the "stl binary output" header, one
// 32-bit count over all meshes, 50-byte records ending in 0x20 0x00; text:
// CR LF lines "solid <name>" ... "endsolid <name>", numbers as %g in the C
// locale, the name in UTF-8). The facet normal is the triangle's normal, or
// the sum of its three corner normals, unitised (zero stays zero); a mesh
// without a normal for each triangle has them all from the corners. They are
// Vy::VyxStlExporter's writers over the shapes' primitives, so the file is
// written under a temporary name and renamed over the target when complete:
// they return true only when the whole file is in place, and false, leaving
// the target as it was, when a write, the close or the rename fails, when
// the file cannot be created, when the list holds a null shape, or when a
// mesh's corners cannot be written (a vertex index past the vertices, a
// coordinate not finite in single precision: nothing is written then). A
// shape without a primitive has no triangles. They never throw.
//
// ExportSTLCommand (menu id 32898, reached through the export dispatcher)
// turns the visible contents of its view's model into meshes with chosen
// tessellation tolerances and writes them with one of the writers. Its own
// body asks for the tolerances (only in the first B-rep view), the file and
// the binary choice, remembering the folder in "ExportSTLCommand" /
// "OldFolder". A file the writer could not write is reported to the user
// (Vy::WriteOrReport: "STLエクスポートに失敗しました", the path, the reason)
// by Export, whichever command called it; a mesh shown under a placement
// that cannot be applied is told (ShownPlacementText::kNotFinite), and one
// whose corners no STL file holds is reported with the reason
// StlExportText::kCornersNotWritable, before anything is written.
// User-interface thread only.
#pragma once

#include "app/frame/TarnwickUninterruptCommand.h"

#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

namespace Vy {
class VymMesh;
class VyvView;
} // namespace Vy

// Why a mesh was not written: the reason line of the failure report.
namespace StlExportText {
inline constexpr const wchar_t* kCornersNotWritable =
    L"頂点の座標が単精度の有限の数で表せないか、頂点番号が頂点の数を超えているメッシュがあります";
} // namespace StlExportText

bool WriteBinaryStl(const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& meshes, const std::wstring& path);
bool WriteAsciiStl(const std::wstring& solidName, const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& meshes,
                   const std::wstring& path);

class ExportSTLCommand : public TarnwickUninterruptCommand
{
public:
    explicit ExportSTLCommand(Vy::VyvView* view);
    ~ExportSTLCommand() override;

    // Recreates the model's UV curves when asked, collects the visible meshes
    // (B-rep bodies tessellated with distTol, creaseAngle in radians and
    // circleDivTol), writes them where the view shows them (each under the
    // placement of the instances above its body; a mirroring one turns the
    // triangles, so a solid still faces out) and then drops the tessellations that do
    // not match the application's tolerances. False, with nothing written,
    // when the user stops the tessellation or the view has no model; false
    // when a mesh's corners cannot be written or the writer fails, told to
    // the user (the tessellations are kept then).
    bool Export(bool binary, double distTol, double creaseAngle, double circleDivTol, bool reCreateUV,
                const std::wstring& path);

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};
