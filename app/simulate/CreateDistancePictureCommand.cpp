#include "app/simulate/CreateDistancePictureCommand.h"

#include "app/exchange/ImportFacetCommand.h"
#include "app/exchange/ImportPlacement.h"
#include "app/exchange/ImportSTLCommand.h"
#include "app/frame/CollectViewMeshes.h"
#include "app/meshcmd/OwnMeshArrays.h"
#include "app/meshcmd/PolygonDistanceCommand.h"
#include "app/meshcmd/ResizeMeshCommand.h"
#include "app/meshcmd/ScreenshotCommand.h"
#include "core/base/UserText.h"
#include "core/model/EraseShapeAndEmptyParents.h"
#include "app/simulate/CStretchMeshCommand.h"
#include "core/base/StringUtil.h"
#include "core/geometry/VyaPolygonSlicer.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/nurbs/MeshUtil.h"
#include "core/view/VyvView.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CWinThread.h"
#include "platform/mfc/CWnd.h"
#include "platform/win32/MessageBox.h"
#include "ui/CFolderDialog.h"

#include <algorithm>
#include <cwchar>
#include <exception>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

const wchar_t* const CCreateDistancePictureCommand::kNoTrianglesText = L"参照形状に三角形がありません";

namespace {

using MeshList = std::vector<boost::intrusive_ptr<Vy::VymMesh>>;

constexpr wchar_t kFolderTitle[] = L"足のstlデータを保存しているフォルダを選択して下さい";
// The longest file name the common Linux file systems take, in UTF-8 bytes.
constexpr size_t kMaxNameBytes = 255;

boost::intrusive_ptr<Vy::VyaMesh> FirstEditablePrimitive(Vy::VyvView* view)
{
    const MeshList meshes = CollectViewMeshesUpToStop(view, true);
    return meshes.empty() ? nullptr : meshes.front()->GetModifiablePrimitive();
}

size_t TriangleCount(const Vy::VyaMeshPrimitive* mesh)
{
    const auto triangles = mesh ? mesh->GetVertexIndexArray() : nullptr;
    return triangles ? triangles->size() : 0;
}

size_t TriangleCount(const boost::intrusive_ptr<Vy::VyaMesh>& mesh) { return TriangleCount(mesh.get()); }

enum class Prepared { NoMesh, NoTriangles, Ready };

// What PrepareReferenceMesh will find, without changing the model.
Prepared CheckReferenceMesh(Vy::VyvView* view)
{
    const MeshList meshes = CollectViewMeshesUpToStop(view, false);
    if (meshes.empty())
        return Prepared::NoMesh;
    return TriangleCount(meshes.front()->GetPrimitive().get()) == 0 ? Prepared::NoTriangles : Prepared::Ready;
}

// True when the reference is ready; a reference without triangles is
// reported.
bool ReferenceReady(Prepared prepared)
{
    if (prepared == Prepared::NoTriangles)
        AfxMessageBox(CCreateDistancePictureCommand::kNoTrianglesText, MB_OK);
    return prepared == Prepared::Ready;
}

// Reduces the reference to its largest edge-connected piece. The pieces share
// the whole vertex array, so they are compared by triangles, and the kept one
// drops the vertices it does not use.
Prepared PrepareReferenceMesh(Vy::VyvView* view)
{
    boost::intrusive_ptr<Vy::VyaMesh> primitive = FirstEditablePrimitive(view);
    if (!primitive)
        return Prepared::NoMesh;
    if (TriangleCount(primitive) == 0)
        return Prepared::NoTriangles;
    // The reference is edited in place below; another mesh that shares its
    // arrays keeps them as they are.
    OwnAllArrays(*primitive);
    primitive->MergeSameData();
    std::vector<boost::intrusive_ptr<Vy::VyaMesh>> parts;
    Vy::MeshUtil::DivideMeshPrimitivesByGroup(primitive, parts);
    boost::intrusive_ptr<Vy::VyaMesh> largest;
    for (const auto& part : parts)
        if (!largest || TriangleCount(part) > TriangleCount(largest))
            largest = part;
    if (TriangleCount(largest) == 0)
        return Prepared::NoTriangles;
    if (parts.size() != 1) {
        parts.clear();
        primitive.reset();
        ReplaceModelWithMesh(view->GetModel(), largest);
        largest->DeleteUnusedVertices();
        if (const auto kept = FirstEditablePrimitive(view))
            kept->MergeSameData();
    }
    return Prepared::Ready;
}

bool HasStlExtension(const std::filesystem::path& path)
{
    std::string extension = path.extension().native();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return extension == ".stl";
}

// The file's name without its folder, taken from the wide text itself: a
// path conversion would need a locale that can encode every name.
std::wstring FileNameOf(const std::wstring& path) { return path.substr(path.find_last_of(L'/') + 1); }

bool ChooseFootFiles(std::vector<std::wstring>& paths)
{
    CWnd* main = AfxGetMainWnd();
    VyUI::CFolderDialog dialog(kFolderTitle, nullptr, main ? main->GetSafeHwnd() : nullptr, true);
    if (dialog.DoModal() != IDOK)
        return false;
    paths.clear();
    // The names meet the file system as UTF-8: std::filesystem's own
    // conversion of wide text handles ASCII only.
    const std::filesystem::path folder(CString(dialog.GetFolderName()).ToNativePath());
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        if (it->is_regular_file(kind) && HasStlExtension(it->path()))
            paths.push_back(CString::FromNativePath(it->path().native()).GetString());
    }
    std::sort(paths.begin(), paths.end());
    return true;
}

void HideShapeInstance(const boost::intrusive_ptr<Vy::VymMesh>& shape)
{
    Vy::VymBody* body = shape->GetBodyBelongTo();
    if (body && body->GetParentInstances().size() == 1)
        (*body->GetParentInstances().begin())->SetVisible(false);
}

std::wstring Format2(const wchar_t* format, double a, double b, double c)
{
    wchar_t text[256];
    std::swprintf(text, 256, format, a, b, c);
    return text;
}

size_t Utf8Bytes(const std::wstring& text)
{
    size_t bytes = 0;
    for (wchar_t c : text) {
        const auto code = static_cast<unsigned long>(c);
        bytes += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    }
    return bytes;
}

// One foot: import, colour, measure, unfold, picture. The model is set back
// to the uncoloured reference afterwards, also when the foot fails, so the
// next foot again finds the reference alone.
void ProcessFootFile(const std::wstring& path, Vy::VyvView* view, double X)
{
    const MeshList before = CollectViewMeshesUpToStop(view, true);
    if (before.size() != 1)
        return;
    const auto copy = boost::dynamic_pointer_cast<Vy::VymMesh>(before.front()->Duplicate(nullptr));
    const auto saved = copy ? copy->GetModifiablePrimitive() : nullptr;
    if (!saved)
        return;
    try {
        // A file the reader refuses is named with the reason; the batch goes
        // on with the next.
        std::string why;
        if (!ImportSTLCommand(view).Import(path.c_str(), false, &why) && !why.empty())
            ReportFailedImport(path, why);
        const MeshList meshes = CollectViewMeshesUpToStop(view, true);
        if (meshes.size() == 2) {
            const auto& reference = meshes[0];
            const auto& foot = meshes[1];
            const double a = CPolygonDistanceCommand(view).Execute();
            const SectionSize F = MeasureSection(foot, a);
            const SectionSize R = MeasureSection(reference, a);
            const std::wstring name = PictureName(path, X, a, R, F);
            HideShapeInstance(foot);
            CStretchMeshCommand(view).Unfold();
            CScreenshotCommand(view).SaveScreenshotOrReport(name);
        }
    } catch (const std::exception& e) {
        // A foot the distance colouring refuses gets no picture; the batch goes on.
        AfxMessageBox((FileNameOf(path) + L"\n" + Vy::UserText(e.what())).c_str(), MB_OK);
    }
    ReplaceModelWithMesh(view->GetModel(), saved);
}

} // namespace

SectionSize MeasureSection(const boost::intrusive_ptr<Vy::VymMesh>& mesh, double a)
{
    SectionSize size;
    const auto primitive = mesh ? mesh->GetPrimitive() : nullptr;
    const auto points = primitive ? primitive->GetVertexArray() : nullptr;
    const auto triangles = primitive ? primitive->GetVertexIndexArray() : nullptr;
    if (!points || !triangles || triangles->empty())
        return size;
    const Vy::VyaPolygonSlicer slicer(0.0, *points, *triangles,
                                      ON_Plane(ON_3dPoint(0.75 * a, 0, 0), ON_3dVector(1, 0, 0)));
    double maxY = 0.0;
    double minY = std::numeric_limits<double>::max();
    for (const auto& polyline : slicer.GetPolyline())
        for (const auto& point : polyline.first) {
            size.height = std::max(size.height, point.m_point.z);
            maxY = std::max(maxY, point.m_point.y);
            minY = std::min(minY, point.m_point.y);
        }
    // A cut that meets nothing has no width rather than minus the largest double.
    size.width = minY <= maxY ? maxY - minY : 0.0;
    return size;
}

std::wstring LengthLabel(double X, double a)
{
    if (a < 0.96 * X)
        return L"xLOOSE";
    if (a > X)
        return L"xTIGHT";
    return L"xMEDIUM";
}

std::wstring SectionLabel(const SectionSize& reference, const SectionSize& foot)
{
    const double sF = foot.width + foot.height;
    const double sR = reference.width + reference.height;
    if (sF > sR)
        return L"yzTIGHT";
    if (sF < 0.96 * sR)
        return L"yzLOOSE";
    return L"yzMEDIUM";
}

std::wstring PictureName(const std::wstring& footPath, double X, double a, const SectionSize& reference,
                         const SectionSize& foot)
{
    const std::wstring head = LengthLabel(X, a) + L"-" + SectionLabel(reference, foot) + L"_" +
                              Format2(L"%.2f_%.2f_%.2f", a, foot.height, foot.width) +
                              Format2(L"_(%.2f_%.2f_%.2f)_", X, reference.height, reference.width);
    const std::wstring tail = L".png";
    std::wstring stem = FileNameOf(footPath);
    if (const size_t dot = stem.find_last_of(L'.'); dot != std::wstring::npos && dot > 0)
        stem.erase(dot);
    while (!stem.empty() && Utf8Bytes(head) + Utf8Bytes(stem) + Utf8Bytes(tail) > kMaxNameBytes)
        stem.pop_back();
    return head + stem + tail;
}

void CCreateDistancePictureCommand::OnCommand()
{
    ImportFacetCommand(m_pView).DoCommand();
    RunAfterImport();
}

void CCreateDistancePictureCommand::RunAfterImport()
{
    // The reference is only looked at until the user has chosen the folder
    // of feet: cancelling the folder leaves the model as the import left it.
    if (!ReferenceReady(CheckReferenceMesh(m_pView)))
        return;
    std::vector<std::wstring> paths;
    if (!ChooseFootFiles(paths))
        return;
    if (!ReferenceReady(PrepareReferenceMesh(m_pView)))
        return;
    const MeshList meshes = CollectViewMeshesUpToStop(m_pView, true);
    if (meshes.empty())
        return;
    const double X = GetMaxVertexX(meshes.front());
    for (const std::wstring& path : paths)
        ProcessFootFile(path, m_pView, X);
}
