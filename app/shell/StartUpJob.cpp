#include "app/frame/StartUpJob.h"

#include "app/heal/OrvathDragAndDropCommand.h"
#include "app/shell/StartUpJobOptions.h"
#include "platform/mfc/CWnd.h"

namespace {

StartUpJobOptions g_options;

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
    job.DoCommand();
    mainWindow.PostMessage(WM_CLOSE);
    job.WaitForWriter();   // the healed file is complete before the loop ends
    if (!job.WasResultWritten())
        return kJobFailed;
    return job.WasResultClosed() ? kJobResultWritten : kJobResultNotClosed;
}
