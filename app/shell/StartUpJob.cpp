#include "app/frame/StartUpJob.h"

#include "app/heal/OrvathDragAndDropCommand.h"
#include "platform/mfc/CWnd.h"

bool RunStartUpJob(const std::wstring& jobPath, CWnd& mainWindow)
{
    OrvathDragAndDropCommand job(jobPath);
    job.DoCommand();
    mainWindow.PostMessage(WM_CLOSE);
    job.WaitForWriter();   // the healed file is complete before the loop ends
    return job.WasResultWritten();
}
