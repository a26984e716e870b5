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
// healed with a warning naming the line. So is a run the user ended: Cancel
// in the resolution dialog, Stop while healing. A result the job's own check
// finds open (free edges) is written all the same, and after the report one
// line says that it is not closed, naming the file (WasResultClosed).
//
// The resolution comes from the dialog (the remembered choice, which the
// dialog's OK remembers anew), or, when SetResolution gave one, from there
// without a dialog and without remembering it. When nobody can answer (the
// user interface is not interactive) the remembered choice is taken without
// a dialog and nothing is remembered. The report's first line says
// which it was and where it came from.
//
// The output's folder is tried before healing: a healed file that could not
// be created there is refused (the save message) before the work. The
// writer writes the file beside its name; it is put in place only once the
// result check has ended, so a run that ends before (stopped, failed) leaves
// whatever stood at the output's name as it was.
#pragma once

#include "app/heal/PolygonHealCommand.h"

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>

class ReplacingFile;

class OrvathDragAndDropCommand : public PolygonHealCommand
{
public:
    explicit OrvathDragAndDropCommand(const std::wstring& path);
    ~OrvathDragAndDropCommand() override;

    // Waits until the writer has ended (at once when no writer runs).
    void WaitForWriter();
    // Whether the healed file was written completely and put in place.
    bool WasResultWritten() const { return m_bResultWritten.load(); }
    // Whether the job's own check of the written result found it closed (no
    // free edges); false also when nothing was written.
    bool WasResultClosed() const { return m_bResultWritten.load() && !m_bResultOpen; }

    // The path given, and the resolution of the run (0 until it is known).
    const std::wstring& GetPath() const { return m_strFilePath; }
    int GetResolution() const { return m_nResolution; }

    // Heals at this resolution (one of the dialog's) without asking it and
    // without remembering it.
    void SetResolution(int resolution) { m_nPresetResolution = resolution; }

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
    bool AskResolution(const ON_BoundingBox& box, int& resolution) override;
    void OnHealStopped() override;
    std::wstring ReportHeading() const override;
    void OnResultNotClosed(const MeshCheckResult& result) override;

private:
    struct WriterRecord
    {
        OrvathDragAndDropCommand* command;
        MeshList meshes;
    };
    static void WriteHealedStl(WriterRecord record);
    // The message of a failure, the file named.
    void ShowFailure(const wchar_t* headline, const std::wstring& cause) const;

    std::wstring m_strFilePath;
    std::optional<int> m_nPresetResolution;
    int m_nResolution = 0;
    const wchar_t* m_pResolutionSource = nullptr;
    std::atomic<bool> m_bResultWritten{false};
    bool m_bResultOpen = false;
    // The healed file, written by the writer and not yet in place; the
    // writer hands it over when it ends.
    std::unique_ptr<ReplacingFile> m_pWrittenFile;
    std::shared_ptr<std::thread> m_pWriterThread;
};
