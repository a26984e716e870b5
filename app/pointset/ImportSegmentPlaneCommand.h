#pragma once
// ImportSegmentPlaneCommand: the plane import of the point-set menu (33122).
// It reads plane symbol files (SegmentPlaneFile.h) and puts one PlaneSymbol
// per plane into the view's model:
//
//   root assembly -> "PlaneSymbol" (found or made) -> one instance per file
//   (its file name) -> one instance per plane ("%05d" segment) -> body ->
//   symbol (colour 0, 255, 0, alpha 31)
//
// Replace mode ("新規") empties the "PlaneSymbol" group first, add mode
// ("追加") keeps it. Reflect mode ("セグメント情報反映") ties each plane to its
// palette segment (named "<file stem>.ply：%05d", else "セグメント%05d") and
// to the point set of that segment in the root instance named
// "<file stem>.ply": the symbol takes the segment id, and the rectangle is
// sized to the extents of the segment's points on the plane, centred on them.
// In reflect mode a file without planes gets no instance.
//
// A file that cannot be read whole (not a regular file, too large, not the
// plane format, a plane element that is not a plane) keeps the planes read
// before the trouble; the other files are read all the same, and the command
// then names every such file with its reason in one message
// (kPartlyReadText after each name).
//
// The folder of the files is remembered in section
// "ImportSegmentPlaneCommand", value "OldFolder". The menu item is enabled
// while the view's model holds a point set. User-interface thread only (the
// sizing runs its point loop on OpenMP threads).

#include <string>
#include <vector>

#include "app/frame/TarnwickUninterruptCommand.h"
#include "ui/VoxelPresetData.h"

namespace Vy {
class VymModel;
class VyvView;
} // namespace Vy

class ImportSegmentPlaneCommand : public TarnwickUninterruptCommand
{
public:
    struct Options
    {
        bool replace = true;
        bool reflect = false;
    };

    explicit ImportSegmentPlaneCommand(Vy::VyvView* view);
    ~ImportSegmentPlaneCommand() override;

    static const wchar_t* const kPartlyReadText;   // "の読み込みに失敗しました", after a file name

    // The import after the dialog: the files in order, the modes, and the
    // palette's segments (read in reflect mode only). Returns, for each file
    // not read whole, one line: its name, kPartlyReadText and the reason.
    static std::vector<std::wstring> Import(Vy::VymModel& model, const std::vector<std::wstring>& paths,
                                            const Options& options,
                                            const std::vector<VyUI::VoxelSegmentData>& palette);

protected:
    void OnCommand() override;
    void OnUpdateCommand(CCmdUI* item) override;

private:
    Vy::VyvView* m_pView;
};
