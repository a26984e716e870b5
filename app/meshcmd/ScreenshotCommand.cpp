#include "app/meshcmd/ScreenshotCommand.h"

#include "app/frame/CollectViewMeshes.h"
#include "core/base/StringUtil.h"
#include "core/geometry/VectorTypes.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/view/VyvView.h"
#include "core/base/FileWriteFailure.h"
#include "platform/image/CImage.h"
#include "platform/win32/MessageBox.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int kPictureSize = 256;
// The context's frame buffer takes at most the samples it offers.
constexpr char kSamples = 16;
constexpr wchar_t kDefaultName[] = L"Screenshot";

// The name without folder separators: an instance name such as "../x" or
// "/abs" stays a file name in the current folder.
std::wstring WithoutSeparators(std::wstring name)
{
    name.erase(std::remove_if(name.begin(), name.end(), [](wchar_t c) { return c == L'/' || c == L'\\'; }),
               name.end());
    return name;
}

// The path with whatever follows its last dot replaced by ".png".
std::wstring PngPath(const std::wstring& path)
{
    std::wstring stem, extension;
    Vy::SplitFileExtension(path, stem, extension, false);
    return stem + L".png";
}

} // namespace

bool GetScreenshotName(std::wstring& name, Vy::VyvView* view)
{
    const auto meshes = CollectViewMeshesUnlessStopped(view, false);
    if (!meshes || meshes->size() != 1)
        return false;
    // A body tessellation belongs to its body as a mesh shape does.
    const Vy::VymBody* body = meshes->front()->GetBodyBelongTo();
    if (!body || body->GetParentInstances().size() != 1)
        return false;
    const Vy::VymAssembly* assembly = (*body->GetParentInstances().begin())->GetParentAssembly();
    if (!assembly || assembly->GetParentInstances().size() != 1)
        return false;
    const std::wstring found = WithoutSeparators((*assembly->GetParentInstances().begin())->GetName());
    if (found.empty())
        return false;
    name = found;
    return true;
}

HRESULT SaveViewImage(const std::wstring& path, Vy::VyvView* view)
{
    if (!view)
        return E_FAIL;
    const Vy::vector4 white{1.0f, 1.0f, 1.0f, 1.0f};
    const std::shared_ptr<CImage> picture =
        view->DrawBitmap(CSize(kPictureSize, kPictureSize), kSamples, {white, white, white, white}, false);
    if (!picture)
        return E_FAIL;
    return picture->Save(PngPath(path).c_str());
}

int CScreenshotCommand::SaveScreenshot(std::wstring path)
{
    const HRESULT result = SaveViewImage(path, m_pView);
    return result == S_OK ? 0 : static_cast<int>(result);
}

bool CScreenshotCommand::SaveScreenshotOrReport(const std::wstring& path)
{
    return Vy::WriteOrReport(L"スクリーンショットを保存できませんでした", PngPath(path),
                             [&] { return SaveViewImage(path, m_pView) == S_OK; });
}

void CScreenshotCommand::OnCommand()
{
    std::wstring name = kDefaultName;
    GetScreenshotName(name, m_pView);
    SaveScreenshotOrReport(name);
}
