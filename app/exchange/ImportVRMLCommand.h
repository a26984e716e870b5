// ImportVRMLCommand: reads one VRML 2.0 file (plain or gzip-compressed) into
// the view's model: the reading runs on a worker thread under a progress
// dialog with Stop, the conversion into model objects on the caller's thread.
//
// It has no menu entry: the facet import builds it and calls Import with
// the unit factor 1 (millimetres). Import with a negative factor asks the
// file's unit ("ImportVRMLCommand" / "OldUnit", "millimeters" at first) and
// scales by millimetres per that unit. initModel resets the model once the
// file was read, so a failed or stopped read leaves the user's model as it
// was; without it a model that has no root assembly to append to is refused
// before reading. A failed or stopped read shows "読み込みに失敗しました",
// the file's path and the reader's log; so does a file whose shared nodes
// (DEF and USE) would expand beyond what the conversion takes, refused
// before the model is reset. The converted top instance is named after the file
// (extension included).
//
// OnCommand asks for one file ("OldFolder" remembered in the same section),
// imports it into a reset model with the unit question, then, when it was
// read, marks, refreshes and fits. User-interface thread only (the worker is
// its own).
#pragma once

#include "app/frame/TarnwickUninterruptCommand.h"
#include "core/exchange/VRMLImporter.h"
#include "platform/mfc/CString.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

namespace Vy {
class VyvView;
}

// The record one VRML import shares between the user-interface thread and
// its reading thread. The worker writes current, total, result and finished
// and reads cancel; the user-interface thread writes cancel and reads the
// rest; each field is atomic, no lock is taken. The importer belongs to the
// worker until finished is set, then to the user-interface thread.
struct ImportVRMLStatus : public Vy::VRMLImporterNS::VRMLImporterProgressObserver
{
    std::atomic<uint64_t> current{0};
    std::atomic<uint64_t> total{100};
    std::string path;
    Vy::VRMLImporterNS::VRMLImporter importer;
    std::atomic<bool> result{false};
    std::atomic<bool> outOfMemory{false};   // the read ran out of memory
    std::atomic<bool> cancel{false};

    // Stores the position; false (stop reading) once cancel is set.
    bool OnProgress(const std::pair<uint64_t, uint64_t>& position) override;
};

class ImportVRMLCommand : public TarnwickUninterruptCommand
{
public:
    static const wchar_t* const kReadFailedText;   // "読み込みに失敗しました"
    // Closes the failure message of a read that ran out of memory.
    static const wchar_t* const kOutOfMemoryText;
    // Opens the notice of what a file read holds and the import did not read
    // (the imports' common kUnreadContentText).
    static const wchar_t* const kNotReadText;

    explicit ImportVRMLCommand(Vy::VyvView* view);
    ~ImportVRMLCommand() override;

    // True when the file was read and converted.
    bool Import(const wchar_t* path, double unitScale, bool initModel);
    // The open dialog with the remembered folder; true and the chosen path
    // when the user confirmed (the folder is remembered then).
    bool ChooseFile(CString& path, const std::wstring& title);

protected:
    void OnCommand() override;
    void OnUpdateCommand(CCmdUI* item) override;

private:
    Vy::VyvView* m_pView;
};
