// OrvathDragAndDropCommand: the job the program runs at start-up on the file
// named on its command line.
//
// It checks that the path names an STL file (".stl" in any letter case),
// reads it, runs the healing pipeline of PolygonHealCommand without a view and
// writes the healed meshes as one binary STL file beside the input, named
//   <directory and stem>_heal<healer suffix>_<counts><extension as typed>
// where the counts are one number when the three grid counts are equal and
// "XxYxZ" otherwise ("part.STL" at 200, 133, 87 gives
// "part_heal_200x133x87.STL"). The file is written on a thread of the
// command's own; destroying the command waits for it, and so does the report
// (a failed write is not followed by a report).
//
// What is written, and what the report counts, is the healed mesh as the
// file holds it: coordinates in single precision, vertices that single
// precision does not tell apart made one (RoundToStlPrecision). A grid whose
// voxels are narrower than kMinStepsPerVoxel steps of single precision at the
// model's coordinates is refused before healing.
//
// Every failure is one message naming the file and the cause
// (HealJobMessages.h); a text file that broke off after some solids is
// healed with a warning naming the line.
#pragma once

#include "app/heal/PolygonHealCommand.h"

#include <array>
#include <atomic>
#include <string>

class OrvathDragAndDropCommand : public PolygonHealCommand
{
public:
    explicit OrvathDragAndDropCommand(const std::wstring& path);
    ~OrvathDragAndDropCommand() override;

    // Waits until the healed file is written (at once when no writer runs).
    void WaitForWriter();
    // Whether the healed file was written completely; meaningful once the
    // writer has been waited for.
    bool WasResultWritten() const { return m_bResultWritten.load(); }

    // Fewest steps of single precision a voxel must span where the healed
    // surface lies.
    static constexpr double kMinStepsPerVoxel = 2.0;

    // The output name's parts.
    static std::wstring HealerTypeSuffix(int healerType);
    static std::wstring FormatHealSizeText(const std::array<int32_t, 3>& counts);
    // The output path for the input path, healer type and counts.
    static std::wstring HealedFilePath(const std::wstring& path, int healerType, const std::array<int32_t, 3>& counts);

protected:
    void OnCommand() override;
    void OnUpdateCommand(CCmdUI* item) override;
    ShapeList CollectInput() override;
    ShapeList StoreResult(MeshList healed, Vy::VyvView*& view) override;
    void CheckHealGrid(const ON_BoundingBox& box) override;
    bool FinishStore() override;

private:
    struct WriterRecord
    {
        OrvathDragAndDropCommand* command;
        MeshList meshes;
    };
    static void WriteHealedStl(WriterRecord record);

    std::wstring m_strFilePath;
    std::atomic<bool> m_bResultWritten{false};
    std::shared_ptr<std::thread> m_pWriterThread;
};
