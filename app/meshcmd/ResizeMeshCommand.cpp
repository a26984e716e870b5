/*
 * Turns a chosen folder's OBJ files into sets of scaled STL files, using the view's model as
 * workspace. CResizeMeshCommand::OnCommand lists the files and imports them one at a time into the
 * model, takes the single mesh found there and hands it to ResizeMeshBatch. For each pair of
 * factors the batch scales a fresh copy of that mesh, rebuilds the model around the copy, collects
 * the model's meshes again and writes them. The source mesh therefore leaves the model at the
 * first pair and lives on only through the pointers that OnCommand and the batch hold.
 */
#include "app/meshcmd/ResizeMeshCommand.h"

#include "app/exchange/ExportSTLCommand.h"
#include "app/exchange/ImportOBJCommand.h"
#include "app/frame/CollectViewMeshes.h"
#include "app/frame/CollectAllMeshes.h"
#include "core/base/FileWriteFailure.h"
#include "core/base/StringUtil.h"
#include "core/model/CreateModelObject.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/view/VyvView.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CWinThread.h"
#include "platform/mfc/CWnd.h"
#include "platform/win32/FileWriteError.h"
#include "platform/win32/MessageBox.h"
#include "ui/CFolderDialog.h"

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <sstream>
#include <system_error>

namespace {

constexpr wchar_t kFolderTitle[] = L"リサイズする足のobjデータを格納しているフォルダを選択して下さい";
constexpr double kFirstScale = 0.9;
constexpr double kLastScale = 1.1;
// With these bounds each factor takes eleven values, hence 11 * 11 = 121 files per mesh.
constexpr double kScaleStep = 0.02;

// Paths meet the file system as UTF-8 (std::filesystem's own conversion of
// wide text handles ASCII only: a folder named in Japanese failed).
std::filesystem::path NativePath(const std::wstring& path)
{
    return std::filesystem::path(CString(path.c_str()).ToNativePath());
}

std::wstring WidePath(const std::filesystem::path& path)
{
    return CString::FromNativePath(path.native()).GetString();
}

bool HasObjExtension(const std::filesystem::path& path)
{
    // extension() starts at the last dot of the file name: "a.OBJ" gives ".OBJ" and is taken,
    // "a.obj.bak" gives ".bak" and is not. A file named just ".obj" has no extension by the
    // standard's rule and is passed over.
    std::string extension = path.extension().native();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return extension == ".obj";
}

std::wstring FormatScale(double value)
{
    // Rounding to two places hides the error of the summed factors: 0.9400000000000001 is written
    // as "0.94".
    wchar_t text[32];
    std::swprintf(text, 32, L"%.2f", value);
    return text;
}

} // namespace

std::vector<std::wstring> FindObjFiles(const std::wstring& folder)
{
    std::vector<std::wstring> files;
    std::error_code error;
    // Errors go to `error` instead of being thrown: a folder that cannot be opened gives an empty
    // list, and a failure on the way ends the walk with the files found so far. Subfolders are not
    // entered.
    for (std::filesystem::directory_iterator it(NativePath(folder), error), end; !error && it != end;
         it.increment(error)) {
        std::error_code kind;
        if (it->is_regular_file(kind) && HasObjExtension(it->path()))
            files.push_back(WidePath(it->path()));
    }
    // Directory order is unspecified, so sorting fixes the order of the batch. It compares
    // character codes: "10.obj" comes before "9.obj".
    std::sort(files.begin(), files.end());
    return files;
}

std::optional<std::wstring> SelectObjFolder(std::vector<std::wstring>& objFiles)
{
    CWnd* main = AfxGetMainWnd();
    VyUI::CFolderDialog dialog(kFolderTitle, nullptr, main ? main->GetSafeHwnd() : nullptr, true);
    if (dialog.DoModal() != IDOK)
        return std::nullopt;
    std::wstring folder = dialog.GetFolderName();
    // OnCommand appends "scaling" directly to this string, so the separator has to be there.
    if (folder.empty() || folder.back() != L'/')
        folder += L'/';
    objFiles = FindObjFiles(folder);
    return folder;
}

bool GetSingleEditableMesh(boost::intrusive_ptr<Vy::VymMesh>& mesh, Vy::VyvView* view)
{
    // `mesh` is written only on success; a stopped collection, no mesh and several meshes all give
    // false and leave it alone.
    const auto meshes = CollectViewMeshesUnlessStopped(view, true);
    if (!meshes || meshes->size() != 1)
        return false;
    mesh = meshes->front();
    return true;
}

void ReplaceModelWithMesh(boost::intrusive_ptr<Vy::VymModel> model, boost::intrusive_ptr<Vy::VyaMesh> primitive)
{
    // The name is copied before Initialize resets the model, since the new instance is to carry
    // it.
    const std::wstring name = model->GetName();
    model->Initialize();
    auto instance = Vy::CreateModelObject<Vy::VymInstance>(model.get());
    instance->SetName(name);
    model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
    auto body = Vy::CreateModelObject<Vy::VymBody>(model.get());
    instance->SetChildBody(body);
    auto shape = Vy::CreateModelObject<Vy::VymMesh>(model.get());
    body->AddShape(shape);
    shape->SetPrimitive(primitive);
}

std::wstring ScaledFileName(const std::wstring& stem, double sx, double syz)
{
    // The name brings its own leading slash because the batch joins it to an output folder that
    // ends without one.
    std::wostringstream name;
    name << L"/" << stem << L"_x_" << FormatScale(sx) << L"_yz_" << FormatScale(syz) << L".stl";
    return name.str();
}

int ResizeMeshBatch(const std::wstring& outputFolder, const std::wstring& stem, boost::intrusive_ptr<Vy::VymMesh> mesh,
                    Vy::VyvView* view, std::wstring* failedPath)
{
    const boost::intrusive_ptr<Vy::VymModel> model = view ? view->GetModel() : nullptr;
    if (!mesh || !model)
        return -1;
    // Both factors accumulate in double arithmetic: 0.90, 0.92, ..., 1.10.
    for (double sx = kFirstScale; sx <= kLastScale; sx += kScaleStep) {
        // The repeated additions of 0.02 end on the same double as the literal 1.1, so <= lets the
        // eleventh value in. Another step or start may overshoot by a rounding error and lose the
        // last value; check the count when changing them.
        for (double syz = kFirstScale; syz <= kLastScale; syz += kScaleStep) {
            // Each pair starts from the unscaled mesh. Scaling one copy again and again would
            // multiply the factors: 0.90 and then 0.92 would give 0.828.
            boost::intrusive_ptr<Vy::VymMesh> copy(static_cast<Vy::VymMesh*>(mesh->Duplicate(nullptr).get()));
            const boost::intrusive_ptr<Vy::VyaMesh> primitive = copy ? copy->GetModifiablePrimitive() : nullptr;
            if (!primitive)
                return -1;
            if (const auto vertices = primitive->GetModifiableVertexArray())
                for (ON_3dPoint& p : *vertices) {
                    p.x *= sx;
                    p.y *= syz;
                    p.z *= syz;
                }
            // A non-uniform scale turns the faces: the written normals must
            // be the scaled triangles' own.
            primitive->CreateNormalPerTriangle();
            ReplaceModelWithMesh(model, primitive);

            const std::wstring path = outputFolder + ScaledFileName(stem, sx, syz);
            std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes;
            CollectAllMeshes(model, meshes);
            if (!WriteBinaryStl(meshes, path)) {
                // Files written before the failure stay on disk, and the model keeps the copy that
                // could not be written.
                if (failedPath)
                    *failedPath = path;
                return 1;
            }
        }
    }
    return 0;
}

void CResizeMeshCommand::OnCommand()
{
    std::vector<std::wstring> files;
    const std::optional<std::wstring> folder = SelectObjFolder(files);
    if (!folder)
        return;
    std::wstring unreadable;
    for (const std::wstring& path : files) {
        ImportOBJCommand import(m_pView);
        // A file that cannot be read would leave the previous file's mesh
        // in the model, to be written under this file's name.
        if (!import.Import(path.c_str(), true)) {
            unreadable += L"\n" + WidePath(NativePath(path).filename());
            continue;
        }
        boost::intrusive_ptr<Vy::VymMesh> mesh;
        // Leaves the loop instead of returning, so that the files found unreadable up to here are
        // still named below.
        if (!GetSingleEditableMesh(mesh, m_pView))
            break;
        const std::wstring output = *folder + L"scaling";
        std::error_code ignored;
        // An existing folder is no error here. If it cannot be created, the first write into it
        // fails and is reported with its path.
        std::filesystem::create_directory(NativePath(output), ignored);
        std::wstring failed;
        ClearLastFileWriteError();
        if (ResizeMeshBatch(output, WidePath(NativePath(path).stem()), mesh, m_pView, &failed) > 0) {
            Vy::ReportFileNotWritten(L"STLファイル保存に失敗しました", failed);
            return;
        }
    }
    if (!unreadable.empty())
        AfxMessageBox((L"読み込めなかったOBJファイル:" + unreadable).c_str(), MB_OK);
}
