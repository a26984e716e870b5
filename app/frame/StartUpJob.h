// The job the application runs at start-up, once its frame exists, on the
// path given with CTarnwickApp::SetJobPath: the healing of a dropped mesh
// file. The application's frame names no command room, so the job is the
// shell's (app/shell/StartUpJob.cpp). It closes the main window when the job
// has run and waits for the job's writer, so that the result is complete
// before the message loop ends. Returns how the job ended, which is the
// program's exit status. User-interface thread only.
#pragma once

#include <string>

class CWnd;

enum StartUpJobStatus : int
{
    kJobResultWritten = 0,     // the healed file was written, and the job's check found it closed
    kJobFailed = 1,            // no healed file was written (the user has been told why)
    kJobResultNotClosed = 3,   // the healed file was written, but the job's check found free edges
};

StartUpJobStatus RunStartUpJob(const std::wstring& jobPath, CWnd& mainWindow);
