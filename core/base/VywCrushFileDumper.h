// VywCrushFileDumper: appends crash reports to a crash file.
//
// Each report is a time-stamp line, "<<<<<<<<<<<<" + local time as
// %Y%m%d_%H%M%S + ">>>>>>>>>>>>>>" (39 characters), then one line per stack
// frame (WriteCallStack); lines end with CR LF. The folders of the path are
// created when missing; a report the file cannot take (an unwritable folder,
// anything but a regular file in its place) is written to the error stream,
// with the file's name, instead.
//
// An uncaught exception is reported at once (OnDump). A fatal signal is
// recorded raw by the platform in the journal "<path>.pending" beside the
// crash file, named when the handler is installed (OnInstall) and made, with
// its folders, by the first record only (when it cannot be, the raw stack
// goes to the error stream with the crash file named); the next
// installation (the program's next start) first appends the report of every
// recorded crash, stamped with the time of the crash, and removes the
// journal once every report is in the crash file (otherwise it stays for the
// next start). Frames of modules that are no longer the same file get no symbols.
// Installing makes nothing: a run that did not crash leaves no file and no
// folder behind (when the handler is put away, a journal that recorded
// nothing is removed).
//
// The path is kept as given. Not copyable; see VywCrushDumper for threads.
#pragma once

#include "core/base/VywCrushDumper.h"

#include <ctime>
#include <string>

namespace Vy {

class VywCrushFileDumper : public VywCrushDumper
{
public:
    explicit VywCrushFileDumper(const wchar_t* path);

    void OnDump(const EXCEPTION_POINTERS* pointers) override;

protected:
    // The time stamp, then the call stack.
    void OnDumpStream(const CONTEXT* context, std::ostream& out) override;
    // The time-stamp line of the current local time.
    void WriteTimeStamp(std::ostream& out) const;
    void OnInstall() override;
    void OnUninstall() override;

private:
    // Appends a report to the crash file; when it cannot, writes it to the
    // error stream with the file's name. False then.
    bool File(const std::string& report) const;
    // Appends text to the crash file with CR LF line ends; false when it
    // could not be opened or written.
    bool Append(const std::string& text) const;
    static void WriteTimeStamp(std::ostream& out, std::time_t time);
    // The line that names the crash file on the error stream when a report
    // (or a fatal signal's record) cannot be kept.
    std::string UnwritableLine() const;

    std::wstring m_path;
};

} // namespace Vy
