#pragma once
// CScreenshotCommand (33132, "スクリーンショット"): renders the command's view
// off-screen, 256 x 256 pixels on white with up to 16 samples per pixel (as
// many as the rendering context offers), and saves the picture as a PNG file.
//
// The menu command names the file after the instance that places the view
// model's only mesh (the body's one parent instance, its assembly's one
// parent instance: for an imported OBJ file the instance named after the
// file), "Screenshot" otherwise, in the process's current folder. Folder
// separators are taken out of that name, so a picture never lands outside
// the current folder; the meshes are only read to find it (nothing is made
// editable). When the picture cannot be made or written it says so.
//
// SaveScreenshot is the distance-picture batch's entry: it saves to the
// path given, its extension (the text after the path's last dot) replaced
// by ".png".
//
// User-interface thread only (it renders through the view's GL context).

#include "app/frame/TarnwickUninterruptCommand.h"
#include "platform/win32/WinTypes.h"

#include <string>

namespace Vy {
class VyvView;
} // namespace Vy

class CScreenshotCommand : public TarnwickUninterruptCommand
{
public:
    explicit CScreenshotCommand(Vy::VyvView* view) : m_pView(view) {}

    // Renders the view and saves the picture; 0 when the file was written,
    // otherwise the failure's code (E_FAIL when the view could not render
    // off-screen). Exceptions of the rendering pass through.
    int SaveScreenshot(std::wstring path);
    // SaveScreenshot, telling the user which picture was not written and why
    // (Vy::WriteOrReport: "スクリーンショットを保存できませんでした", the file, the
    // reason); true when it was written.
    bool SaveScreenshotOrReport(const std::wstring& path);

protected:
    void OnCommand() override;

private:
    Vy::VyvView* m_pView;
};

// The picture's name from the view's model (see above); true when `name`
// was replaced.
bool GetScreenshotName(std::wstring& name, Vy::VyvView* view);

// Renders `view` (256 x 256, white, up to 16 samples) and saves it as PNG at
// `path` with its extension replaced by ".png": S_OK, E_FAIL without a
// picture, or the image writer's code.
HRESULT SaveViewImage(const std::wstring& path, Vy::VyvView* view);
