#include "app/frame/StartUpJob.h"

#include "app/heal/HealJobMessages.h"
#include "app/heal/OrvathDragAndDropCommand.h"
#include "app/shell/StartUpJobOptions.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CWnd.h"
#include "platform/win32/TemporaryFiles.h"
#include "platform/win32/UiBackEnd.h"

#include <atomic>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

StartUpJobOptions g_options;

// The job while it runs.
std::atomic<const OrvathDragAndDropCommand*> g_runningJob{nullptr};

// A library that ends the process through exit() while the job runs (the
// OpenMP run time does when it cannot start a thread: "libgomp: Thread
// creation failed") leaves no temporary file, tells the run's end in the
// program's words and ends the process at once with status 1: the other
// threads still run, and the objects exit() would destroy after this are
// still theirs.
void EndForALibrary()
{
    const OrvathDragAndDropCommand* job = g_runningJob.load();
    if (!job)
        return;
    RemoveAllTemporaryFiles();
    const std::string text =
        CString(HealJobText::Compose(HealJobText::kHealFailed, job->GetPath(),
                                     HealJobText::DescribeLibraryExit(job->GetResolution()))
                    .c_str())
            .ToNativePath() +
        "\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
    ::_exit(kJobFailed);
}

} // namespace

void SetStartUpJobOptions(const StartUpJobOptions& options)
{
    g_options = options;
}

StartUpJobStatus RunStartUpJob(const std::wstring& jobPath, CWnd& mainWindow)
{
    OrvathDragAndDropCommand job(jobPath);
    if (g_options.resolution)
        job.SetResolution(*g_options.resolution);
    job.SetPhaseObserver(g_options.phaseObserver);
    // Registered once the user-interface back end exists, so that exit()
    // runs this before it destroys the back end the job's threads use.
    GetUiBackEnd();
    static const bool registered = std::atexit(EndForALibrary) == 0;
    (void)registered;
    g_runningJob = &job;
    job.DoCommand();
    mainWindow.PostMessage(WM_CLOSE);
    job.WaitForWriter();   // the healed file is complete before the loop ends
    g_runningJob = nullptr;
    if (!job.WasResultWritten())
        return kJobFailed;
    return job.WasResultClosed() ? kJobResultWritten : kJobResultNotClosed;
}
